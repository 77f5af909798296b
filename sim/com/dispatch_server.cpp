#include "sim/com/dispatch_server.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/com/com_dispatch.h"
#include "host/com/com_object.h"
#include "host/com/variant_com.h"
#include "host/identifiers.h"
#include "platform/ascii.h"
#include "platform/text_win32.h"
#include "sim/com/event_points.h"

namespace kestrel::sim {

namespace {

using com::com_ptr;
using com::unique_bstr;

constexpr wchar_t kErrorSource[] = L"nanoCAD 5";
constexpr std::string_view kNewEnum = "_NewEnum";

// Member ids, one per name whatever the letter case, the same for every object of the process,
// so that an id a client looked up on one object means the same member on any other.
class MemberIds {
 public:
  DISPID IdOf(const std::string& name) {
    std::string key = name;
    for (char& c : key) c = AsciiLower(c);
    const std::lock_guard lock(mutex_);
    const auto [it, added] = ids_.try_emplace(key, static_cast<DISPID>(names_.size() + 1));
    if (added) names_.push_back(name);
    return it->second;
  }
  // The name as first asked for; empty for an id never given out.
  std::string NameOf(DISPID id) {
    const std::lock_guard lock(mutex_);
    if (id < 1 || static_cast<std::size_t>(id) > names_.size()) return {};
    return names_[static_cast<std::size_t>(id - 1)];
  }

 private:
  std::mutex mutex_;
  std::map<std::string, DISPID> ids_;
  std::vector<std::string> names_;
};

std::function<void(std::string_view)>& IncomingHook() {
  static std::function<void(std::string_view)> hook;
  return hook;
}

std::vector<std::string>& HiddenMembers() {
  static std::vector<std::string> names;
  return names;
}

com_ptr<ITypeInfo>& Described() {
  static com_ptr<ITypeInfo> info;
  return info;
}

MemberIds& Ids() {
  static MemberIds ids;
  return ids;
}

// The live server objects of this process, by the Dispatch each serves: one COM object per
// Dispatch, so an object handed back and forth stays the same COM object.
class DispatchServer;
struct Registry {
  std::mutex mutex;
  std::map<const Dispatch*, DispatchServer*> objects;
  std::map<const IDispatch*, DispatchServer*> byPointer;
};
Registry& Live() {
  static Registry registry;
  return registry;
}

class ServerBridge final : public com::ObjectBridge {
 public:
  DispatchPtr FromCom(IDispatch* object) const override {
    if (object == nullptr) return nullptr;
    if (DispatchPtr ours = ServedDispatchOf(object)) return ours;
    return com::WrapDispatch(object);
  }
  com_ptr<IDispatch> ToCom(const DispatchPtr& object) const override {
    if (object == nullptr) return {};
    if (IDispatch* theirs = com::ComObjectOf(*object)) return com_ptr<IDispatch>::Share(theirs);
    return ServeDispatch(object);
  }
};

const ServerBridge kBridge;

// A failure of a plain COM interface's call, described for the client through the thread's
// error object, as Invoke describes one in its EXCEPINFO.
HRESULT Failed(HRESULT code, const std::string& description) {
  com_ptr<ICreateErrorInfo> create;
  if (SUCCEEDED(CreateErrorInfo(create.Put()))) {
    const unique_bstr text = unique_bstr::FromUtf8(description);
    create->SetDescription(text.get());
    create->SetSource(const_cast<LPOLESTR>(kErrorSource));
    com_ptr<IErrorInfo> info;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(info.Put())))) {
      SetErrorInfo(0, info.get());
    }
  }
  return code;
}

// A collection's enumerator as COM's IEnumVARIANT over the simulated one, whose Next gives an
// array: one round trip for many items. It starts where the collection's _NewEnum made it and
// goes forward only.
class EnumServer final : public com::ComObject<EnumServer, IEnumVARIANT, IID_IEnumVARIANT> {
 public:
  explicit EnumServer(DispatchPtr items) : items_(std::move(items)) {}

  HRESULT STDMETHODCALLTYPE Next(ULONG asked, VARIANT* out, ULONG* fetched) override {
    if (fetched != nullptr) *fetched = 0;
    if (out == nullptr || (asked > 1 && fetched == nullptr)) return E_POINTER;
    if (asked == 0) return S_OK;
    ULONG n = 0;
    try {
      if (IncomingHook()) IncomingHook()("Next");
      std::array<Variant, 1> args{Variant(static_cast<std::int32_t>(
          std::min<ULONG>(asked, static_cast<ULONG>(std::numeric_limits<std::int32_t>::max()))))};
      const Variant given = items_->Call("Next", args);
      for (const Variant& item : given.Array().elements) {
        if (n == asked) break;
        com::ToComVariant(item, kBridge).MoveTo(&out[n]);
        ++n;
      }
    } catch (const HostError& e) {
      Clear(out, n);
      return Failed(static_cast<HRESULT>(e.code()), e.detail().empty() ? e.what() : e.detail());
    } catch (const std::exception& e) {
      Clear(out, n);
      return Failed(E_FAIL, std::string("Next: ") + e.what());
    }
    if (fetched != nullptr) *fetched = n;
    return n == asked ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    std::vector<VARIANT> skipped(count);
    ULONG n = 0;
    const HRESULT hr = Next(count, skipped.data(), &n);
    Clear(skipped.data(), n);
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** out) override {
    if (out != nullptr) *out = nullptr;
    return E_NOTIMPL;
  }

 private:
  static void Clear(VARIANT* items, ULONG n) {
    for (ULONG i = 0; i < n; ++i) VariantClear(&items[i]);
  }
  DispatchPtr items_;
};

class DispatchServer final : public com::ComObject<DispatchServer, IDispatch, IID_IDispatch> {
 public:
  // Registered by the caller, under the registry's lock.
  explicit DispatchServer(DispatchPtr object) : object_(std::move(object)) {}
  ~DispatchServer() {
    const std::lock_guard lock(Live().mutex);
    Live().byPointer.erase(this);
    const auto it = Live().objects.find(object_.get());
    if (it != Live().objects.end() && it->second == this) Live().objects.erase(it);
  }
  DispatchServer(const DispatchServer&) = delete;
  DispatchServer& operator=(const DispatchServer&) = delete;

  [[nodiscard]] const DispatchPtr& object() const noexcept { return object_; }

  // Beside IDispatch, the host's own interfaces the object answers to.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    const HRESULT own = ComObject::QueryInterface(iid, out);
    if (own != E_NOINTERFACE) return own;
    // The document's events, through a container of its connection points.
    if (iid == IID_IConnectionPointContainer && RaisesEvents(*object_)) {
      *out = ServeEventPoints(this, object_).Detach();
      return S_OK;
    }
    const Guid id = com::FromGuid(iid);
    bool hostInterface = false;
    // The host's own interfaces that a cast may ask for; other identifiers are refused at once.
    for (const ids::HostInterface& known : ids::kHostInterfaces) {
      hostInterface = hostInterface || *known.iid == id;
    }
    if (!hostInterface) return E_NOINTERFACE;
    try {
      const DispatchPtr cast = object_->Query(id);
      if (cast == object_) {
        AddRef();
        *out = static_cast<IDispatch*>(this);
      } else {
        *out = ServeDispatch(cast).Detach();
      }
      return S_OK;
    } catch (const std::exception&) {
      return E_NOINTERFACE;
    }
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = Described() ? 1 : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (info == nullptr) return E_POINTER;
    *info = nullptr;
    if (!Described()) return E_NOTIMPL;
    if (index != 0) return DISP_E_BADINDEX;
    *info = Described().get();
    (*info)->AddRef();
    return S_OK;
  }
  // Every name gets an id: whether the object has the member is its answer to the call.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* idsOut) override {
    if (names == nullptr || idsOut == nullptr) return E_POINTER;
    if (count != 1) return DISP_E_UNKNOWNNAME;  // no named arguments
    const std::string name = Utf8FromWide(names[0]);
    for (const std::string& hidden : HiddenMembers()) {
      if (EqualsIgnoreAsciiCase(hidden, name)) {
        idsOut[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
      }
    }
    idsOut[0] = Ids().IdOf(name);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* info, UINT* argError) override {
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    const std::string name = id == DISPID_NEWENUM ? std::string(kNewEnum) : Ids().NameOf(id);
    if (name.empty()) return DISP_E_MEMBERNOTFOUND;
    if (params == nullptr) return E_INVALIDARG;
    if (IncomingHook()) IncomingHook()(name);
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    const UINT named = params->cNamedArgs;
    if (put ? named != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT : named != 0) {
      return DISP_E_NONAMEDARGS;
    }
    const UINT total = params->cArgs;
    if (total < named) return E_INVALIDARG;
    // Positional arguments follow the named one, last argument first.
    const auto slot = [&](std::size_t i) -> VARIANT& { return params->rgvarg[total - 1 - i]; };
    std::vector<Variant> args(total - named);
    Variant value;
    try {
      for (std::size_t i = 0; i < args.size(); ++i) {
        if (argError != nullptr) *argError = static_cast<UINT>(total - 1 - i);
        args[i] = com::FromComVariant(slot(i), kBridge);
      }
      if (put) {
        if (argError != nullptr) *argError = 0;
        value = com::FromComVariant(params->rgvarg[0], kBridge);
      }
    } catch (const com::ConversionError&) {
      return DISP_E_TYPEMISMATCH;
    }
    const std::vector<Variant> before = args;
    try {
      Variant answer;
      if (put) {
        object_->Put(name, value, args);
      } else if ((flags & DISPATCH_METHOD) != 0) {
        answer = object_->Call(name, args);
      } else if ((flags & DISPATCH_PROPERTYGET) != 0) {
        answer = object_->Get(name, args);
      } else {
        return E_INVALIDARG;
      }
      // What the object wrote into an argument goes back to a caller who passed a reference.
      for (std::size_t i = 0; i < args.size(); ++i) {
        VARIANT& target = slot(i);
        if (target.vt != (VT_BYREF | VT_VARIANT) || args[i] == before[i]) continue;
        com::unique_variant written = com::ToComVariant(args[i], kBridge);
        VariantClear(target.pvarVal);
        written.MoveTo(target.pvarVal);
      }
      if (result != nullptr) {
        // A collection's enumerator goes out as IEnumVARIANT, by whichever id it was asked.
        if (EqualsIgnoreAsciiCase(name, kNewEnum) && answer.IsDispatch()) {
          VariantInit(result);
          result->vt = VT_UNKNOWN;
          result->punkVal = new EnumServer(answer.ToDispatch());
        } else {
          com::ToComVariant(answer, kBridge).MoveTo(result);
        }
      }
      return S_OK;
    } catch (const HostError& e) {
      if (e.code() == HostErrorCode::kUnknownName) return DISP_E_UNKNOWNNAME;
      return Raise(info, static_cast<HRESULT>(e.code()),
                   e.detail().empty() ? e.what() : e.detail());
    } catch (const com::ConversionError& e) {
      return Raise(info, static_cast<HRESULT>(e.code()), name + ": " + e.what());
    } catch (const std::exception& e) {
      return Raise(info, E_FAIL, name + ": " + e.what());
    }
  }

 private:
  static HRESULT Raise(EXCEPINFO* info, HRESULT code, const std::string& description) {
    if (info == nullptr) return code;
    *info = EXCEPINFO{};
    info->scode = code;
    info->bstrSource = unique_bstr(kErrorSource).Detach();
    info->bstrDescription = unique_bstr::FromUtf8(description).Detach();
    return DISP_E_EXCEPTION;
  }

  DispatchPtr object_;
};

}  // namespace

com_ptr<IDispatch> ServeDispatch(DispatchPtr object) {
  if (object == nullptr) return {};
  const std::lock_guard lock(Live().mutex);
  DispatchServer*& slot = Live().objects[object.get()];
  if (slot != nullptr && slot->AddRefIfAlive()) return com_ptr<IDispatch>::Adopt(slot);
  slot = new DispatchServer(std::move(object));
  Live().byPointer[slot] = slot;
  return com_ptr<IDispatch>::Adopt(slot);
}

DispatchPtr ServedDispatchOf(IDispatch* object) {
  const std::lock_guard lock(Live().mutex);
  const auto it = Live().byPointer.find(object);
  return it != Live().byPointer.end() ? it->second->object() : nullptr;
}

void OnIncomingCall(std::function<void(std::string_view member)> hook) {
  IncomingHook() = std::move(hook);
}

long LiveServerObjects() noexcept {
  const std::lock_guard lock(Live().mutex);
  return static_cast<long>(Live().objects.size());
}

void HideMembers(std::vector<std::string> names) { HiddenMembers() = std::move(names); }

void DescribeMembers(com_ptr<ITypeInfo> info) { Described() = std::move(info); }

DISPID ServedMemberId(const std::string& name) { return Ids().IdOf(name); }

}  // namespace kestrel::sim
