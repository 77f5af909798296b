/*
 * Carries calls made by member name over to a COM object's IDispatch and turns what fails into a
 * HostError. A call looks up the name's DISPID, converts the arguments to VARIANTs, invokes the
 * object under RetryWhileBusy, and converts the result, and for method calls the arguments too,
 * back to Variant. Asking a collection for _NewEnum takes a separate path that ends in a second
 * kind of Dispatch, which hands out items in batches. Conversions share the ClientBridge, and
 * HostErrorFromHresult chooses the code and wording for failed calls.
 */
#include "host/com/com_dispatch.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "host/com/com_events.h"
#include "host/com/message_filter.h"
#include "host/com/variant_com.h"
#include "host/get_host_app.h"
#include "platform/ascii.h"
#include "platform/text_win32.h"

namespace kestrel::com {

namespace {

// The exception a call raised, freed whatever happens to it.
struct ExceptionInfo {
  // Zeroed, so that when no exception was raised the destructor passes null strings, which
  // SysFreeString accepts.
  EXCEPINFO info{};
  ExceptionInfo() = default;
  // A copy would hold the same three strings and free them a second time.
  ExceptionInfo(const ExceptionInfo&) = delete;
  ExceptionInfo& operator=(const ExceptionInfo&) = delete;
  ~ExceptionInfo() {
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
  }
  // An object may put off writing its texts until they are asked for, so this must run before the
  // strings are read. Clearing the callback keeps a second call from running it again.
  const EXCEPINFO* Filled() {
    if (info.pfnDeferredFillIn != nullptr) {
      info.pfnDeferredFillIn(&info);
      info.pfnDeferredFillIn = nullptr;
    }
    return &info;
  }
};

// Gives the system's text without its line end and full stop, so that the code can follow it:
// "Access is denied." for 0x80070005 becomes "Access is denied (0x80070005)". A code the system
// has no text for gives "failed with" and the code.
std::string SystemText(HRESULT hr) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the function writes a pointer to its own buffer through the text
  // argument, hence the cast, and LocalFree must release it. IGNORE_INSERTS is needed because no
  // values are passed for placeholders in the message.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message(text != nullptr ? text : L"", n);
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  return message.empty() ? std::string("failed with ") + code
                         : Utf8FromWide(message) + " (" + code + ")";
}

// QueryInterface, made again while a busy host rejects it; a refusal is a HostError.
template <class T>
com_ptr<T> Cast(IUnknown* object, REFIID iid) {
  // The result is written through a void**, so the compiler cannot check that iid is the interface
  // of T; the caller must pass a matching pair.
  com_ptr<T> cast;
  const HRESULT hr = RetryWhileBusy(
      [&] { return object->QueryInterface(iid, reinterpret_cast<void**>(cast.Put())); });
  if (FAILED(hr)) throw HostErrorFromHresult(hr, "QueryInterface");
  return cast;
}

constexpr std::string_view kNewEnum = "_NewEnum";
constexpr std::string_view kNext = "Next";

// The description a failed call of a plain COM interface left, when it left one.
std::string ErrorDescription() {
  // GetErrorInfo hands over the thread's error object and clears it, so the text can be read once
  // for each failure.
  com_ptr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Put()) != S_OK || !info) return {};
  BSTR text = nullptr;
  if (FAILED(info->GetDescription(&text))) return {};
  std::string description = Utf8FromBstr(text);
  SysFreeString(text);
  return description;
}

// A collection's enumerator, called as an object with one method: Next(n) gives an array of the
// following items, n or fewer (fewer only at the end), in one round trip.
class ComEnumerator final : public Dispatch {
 public:
  explicit ComEnumerator(com_ptr<IEnumVARIANT> items) : items_(std::move(items)) {}

  Variant Get(std::string_view member, std::span<Variant> args) override {
    return Call(member, args);
  }
  void Put(std::string_view member, const Variant&, std::span<Variant>) override {
    throw HostError(HostErrorCode::kUnknownName, std::string(member), "unknown member");
  }
  Variant Call(std::string_view member, std::span<Variant> args) override {
    if (!EqualsIgnoreAsciiCase(member, kNext)) {
      throw HostError(HostErrorCode::kUnknownName, std::string(member), "unknown member");
    }
    // No argument means one item. A count below 1 is refused before it becomes a size, since a
    // negative one would turn into a huge allocation.
    const std::int32_t asked = args.empty() ? 1 : args[0].ToInt32();
    if (asked < 1) throw HostError(HostErrorCode::kInvalidArgument, std::string(kNext), "count");
    std::vector<VARIANT> slots(static_cast<std::size_t>(asked));
    for (VARIANT& slot : slots) VariantInit(&slot);
    ULONG fetched = 0;
    const HRESULT hr = RetryWhileBusy([&] {
      // Drops an error object left by an earlier call, so that the text read after a failure
      // belongs to this one. It is done within the lambda so that each retry starts afresh.
      SetErrorInfo(0, nullptr);
      fetched = 0;
      return items_->Next(static_cast<ULONG>(asked), slots.data(), &fetched);
    });
    // Ownership is taken before the result is checked, so items delivered by a failing call are
    // released too. The count is capped at the slots that exist. Asking for 10 with 3 left gives
    // S_FALSE and 3 items, which is no failure: the array simply has 3.
    std::vector<unique_variant> owned(std::min<std::size_t>(fetched, slots.size()));
    // The VARIANT is moved bit by bit without a copy; slots never clears its entries, so each item
    // has one owner.
    for (std::size_t i = 0; i < owned.size(); ++i) *owned[i].Put() = slots[i];
    if (FAILED(hr)) {
      const std::string text = ErrorDescription();
      if (text.empty()) throw HostErrorFromHresult(hr, std::string(kNext));
      throw HostError(static_cast<HostErrorCode>(hr), std::string(kNext), text);
    }
    std::vector<Variant> given;
    try {
      for (const unique_variant& item : owned)
        given.push_back(FromComVariant(item.get(), ClientBridge()));
    } catch (const ConversionError& e) {
      throw HostError(e.code(), std::string(kNext), e.what());
    }
    return MakeArray(VarType::kVariant, 0, std::move(given));
  }
  DispatchPtr Query(const Guid&) override {
    throw HostError(HostErrorCode::kNoInterface, "QueryInterface", "an enumerator takes no cast");
  }

 private:
  com_ptr<IEnumVARIANT> items_;
};

// Any object may be the host's document: whether it raises events is its connection points' answer.
class ComDispatch final : public Dispatch, public HostEventSource {
 public:
  explicit ComDispatch(com_ptr<IDispatch> object) : object_(std::move(object)) {}

  Variant Get(std::string_view member, std::span<Variant> args) override {
    // Only a request without arguments is taken as one for the enumerator; with arguments the name
    // is looked up like any other.
    if (args.empty() && EqualsIgnoreAsciiCase(member, kNewEnum)) return NewEnum();
    return Invoke(member, DISPATCH_PROPERTYGET, args, nullptr);
  }

  void Put(std::string_view member, const Variant& value, std::span<Variant> args) override {
    (void)Invoke(member, DISPATCH_PROPERTYPUT, args, &value);
  }

  // A member that is a property to the object may be called as a method, as automation
  // clients do.
  Variant Call(std::string_view member, std::span<Variant> args) override {
    if (args.empty() && EqualsIgnoreAsciiCase(member, kNewEnum)) return NewEnum();
    // The method flag also makes Invoke pass arguments by reference and write them back, which Get
    // and Put do not do.
    return Invoke(member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, nullptr);
  }

  DispatchPtr Query(const Guid& iid) override {
    // The object is asked for the wanted interface first, and that answer is then asked for
    // IDispatch. The new Dispatch starts with an empty id cache, so ids learnt on this one are not
    // carried over.
    const auto cast = Cast<IUnknown>(object_.get(), ToGuid(iid));
    // The host's interfaces are automation interfaces: the cast object is called by name.
    return WrapDispatch(Cast<IDispatch>(cast.get(), IID_IDispatch));
  }

  std::unique_ptr<HostEventConnection> Advise(std::shared_ptr<HostEventSink> sink) override {
    return AdviseComEvents(object_.get(), std::move(sink));
  }

  [[nodiscard]] IDispatch* object() const noexcept { return object_.get(); }

 private:
  DISPID IdOf(std::string_view member) {
    // The cache goes by exact spelling: "Name" and "name" get an entry each. A failed lookup is
    // not kept, so an unknown name is asked for again next time.
    const auto it = ids_.find(member);
    if (it != ids_.end()) return it->second;
    const std::wstring wide = WideFromUtf8(member);
    LPOLESTR names[] = {const_cast<LPOLESTR>(wide.c_str())};
    DISPID id = DISPID_UNKNOWN;
    const HRESULT hr = RetryWhileBusy(
        [&] { return object_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id); });
    if (FAILED(hr)) throw HostErrorFromHresult(hr, std::string(member));
    ids_.emplace(std::string(member), id);
    return id;
  }

  // The collection's enumerator, by the id automation gives it whatever the member's name.
  Variant NewEnum() {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    unique_variant result;
    ExceptionInfo exception;
    UINT argError = 0;
    const HRESULT hr = RetryWhileBusy([&] {
      return object_->Invoke(DISPID_NEWENUM, IID_NULL, LOCALE_USER_DEFAULT,
                             DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, result.Put(),
                             &exception.info, &argError);
    });
    if (FAILED(hr)) throw HostErrorFromHresult(hr, std::string(kNewEnum), exception.Filled());
    const VARIANT& given = result.get();
    // The enumerator may come under either pointer type. This pointer is borrowed: result holds
    // the reference until Cast has obtained one of its own. A null pointer is refused below just
    // like a wrong type.
    IUnknown* object = given.vt == VT_UNKNOWN    ? given.punkVal
                       : given.vt == VT_DISPATCH ? given.pdispVal
                                                 : nullptr;
    if (object == nullptr) {
      throw HostError(HostErrorCode::kTypeMismatch, std::string(kNewEnum), "no enumerator");
    }
    com_ptr<IEnumVARIANT> items;
    try {
      items = Cast<IEnumVARIANT>(object, IID_IEnumVARIANT);
    } catch (const HostError& e) {
      // Cast names "QueryInterface" as the failed member; the error is thrown again under the name
      // the caller used, with code and detail kept.
      throw HostError(e.code(), std::string(kNewEnum), e.detail());
    }
    return Variant(DispatchPtr(std::make_shared<ComEnumerator>(std::move(items))));
  }

  // Arguments go in reversed order. A method's arguments go by reference, so that the object
  // can write into them; what it wrote is copied back into args.
  Variant Invoke(std::string_view member, WORD flags, std::span<Variant> args,
                 const Variant* putValue) {
    const DISPID id = IdOf(member);
    const std::size_t n = args.size();
    const bool byRef = (flags & DISPATCH_METHOD) != 0;
    // A property put carries its new value as one more argument, in slot 0. For arguments a, b and
    // value v, count is 3 and values becomes v, b, a.
    const std::size_t count = n + (putValue != nullptr ? 1 : 0);
    std::vector<unique_variant> values(count);
    std::vector<VARIANT> slots(count);
    try {
      for (std::size_t i = 0; i < n; ++i) values[count - 1 - i] = ToComVariant(args[i], bridge());
      if (putValue != nullptr) values[0] = ToComVariant(*putValue, bridge());
    } catch (const ConversionError& e) {
      throw HostError(e.code(), std::string(member), e.what());
    }
    for (std::size_t i = 0; i < count; ++i) {
      VARIANT& value = values[i].get();
      // The omitted-parameter marker is a value, never a reference.
      if (byRef && value.vt != VT_ERROR) {
        VariantInit(&slots[i]);
        slots[i].vt = VT_BYREF | VT_VARIANT;
        // Points into values, which must therefore not be resized or moved before the call
        // returns.
        slots[i].pvarVal = &value;
      } else {
        slots[i] = value;  // a view: values[i] still owns it
      }
    }
    // Automation requires the new value of a put to be a named argument with this id, and named
    // arguments stand first in the array, which is why it has slot 0.
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{slots.data(), putValue != nullptr ? &putId : nullptr,
                      static_cast<UINT>(count), putValue != nullptr ? 1U : 0U};
    unique_variant result;
    ExceptionInfo exception;
    UINT argError = 0;
    const HRESULT hr = RetryWhileBusy([&] {
      return object_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                             putValue != nullptr ? nullptr : result.Put(), &exception.info,
                             &argError);
    });
    if (FAILED(hr)) {
      int argIndex = -1;
      // The object reports a position in the reversed array, and only for these two codes. With
      // three arguments, position 0 is the last one, so 3 - 1 - 0 gives index 2. In a put,
      // position 0 is the new value and gives n, one past the arguments.
      if ((hr == DISP_E_TYPEMISMATCH || hr == DISP_E_PARAMNOTFOUND) && argError < count) {
        argIndex = static_cast<int>(count - 1 - argError);
      }
      throw HostErrorFromHresult(hr, std::string(member), exception.Filled(), argIndex);
    }
    try {
      // Done before the result is converted, so args already hold what the object wrote even if
      // that conversion fails.
      if (byRef) WriteBack(args, values);
      return putValue != nullptr ? Variant() : FromComVariant(result.get(), bridge());
    } catch (const ConversionError& e) {
      throw HostError(e.code(), std::string(member), e.what());
    }
  }

  // An object the host handed back unchanged keeps its Dispatch (and its looked-up ids).
  void WriteBack(std::span<Variant> args, std::vector<unique_variant>& values) {
    const std::size_t n = args.size();
    for (std::size_t i = 0; i < n; ++i) {
      // Undoes the reversal: argument 0 is in the last slot.
      const VARIANT& after = values[values.size() - 1 - i].get();
      if (after.vt == VT_ERROR) continue;
      if (after.vt == VT_DISPATCH && args[i].IsDispatch()) {
        const DispatchPtr before = ObjectOrNothing(args[i]);
        // Compared by raw pointer, with null standing for no object, so an empty reference that
        // stayed empty is also left alone.
        if ((before ? ComObjectOf(*before) : nullptr) == after.pdispVal) continue;
      }
      args[i] = FromComVariant(after, bridge());
    }
  }

  static const ObjectBridge& bridge() { return ClientBridge(); }

  com_ptr<IDispatch> object_;
  // Belongs to this wrapper alone; std::less<> allows lookup by string_view without building a
  // string.
  std::map<std::string, DISPID, std::less<>> ids_;
};

}  // namespace

DispatchPtr WrapDispatch(com_ptr<IDispatch> object) {
  if (!object) return nullptr;
  return std::make_shared<ComDispatch>(std::move(object));
}

DispatchPtr WrapRunning(IUnknown* object) {
  return WrapDispatch(Cast<IDispatch>(object, IID_IDispatch));
}

DispatchPtr WrapDispatch(IDispatch* object) {
  return WrapDispatch(com_ptr<IDispatch>::Share(object));
}

IDispatch* ComObjectOf(const Dispatch& object) noexcept {
  // The pointer is lent without an added reference, so it is good only while the Dispatch lives.
  const auto* com = dynamic_cast<const ComDispatch*>(&object);
  return com != nullptr ? com->object() : nullptr;
}

HostError HostErrorFromHresult(HRESULT hr, std::string member, const EXCEPINFO* info,
                               int argIndex) {
  // Wine lets the call run on once the filter cancelled it and fails it when the host answers
  // (0x800706BE): either way it is the call the tool cancelled.
  if (FAILED(hr) && CallOutCancelled()) {
    return HostError(HostErrorCode::kCallCancelled, std::move(member),
                     std::string(kHostWindowTitle) + " did not answer; the call was cancelled");
  }
  switch (hr) {
    case DISP_E_EXCEPTION:
      if (info != nullptr) {
        // An object may raise an exception without setting scode; E_FAIL then keeps the error from
        // carrying a success code.
        const HRESULT code = info->scode != 0 ? info->scode : E_FAIL;
        std::string text = Utf8FromBstr(info->bstrDescription);
        if (text.empty()) text = SystemText(code);
        return HostError(static_cast<HostErrorCode>(code), std::move(member), std::move(text),
                         argIndex);
      }
      break;
    case DISP_E_UNKNOWNNAME:
    case DISP_E_MEMBERNOTFOUND:
      return HostError(HostErrorCode::kUnknownName, std::move(member), "unknown member");
    case RPC_E_CALL_REJECTED:
    case RPC_E_SERVERCALL_RETRYLATER: {
      // Said as the person sees it: how long the tool went on asking.
      const auto bound = ThreadBusyBound();
      // The division drops the remainder: a count of 4500 reads as "4 s".
      return HostError(
          HostErrorCode::kHostBusy, std::move(member),
          std::string(kHostWindowTitle) +
              (bound ? " stayed busy for " + std::to_string(bound->count() / 1000) + " s"
                     : " was busy and did not take the call"));
    }
    case RPC_E_CALL_CANCELED:
      return HostError(HostErrorCode::kHostBusy, std::move(member),
                       std::string(kHostWindowTitle) + " was busy; the retries were stopped");
    default:
      break;
  }
  return HostError(static_cast<HostErrorCode>(hr), std::move(member), SystemText(hr), argIndex);
}

}  // namespace kestrel::com
