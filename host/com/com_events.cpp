#include "host/com/com_events.h"

#include <ocidl.h>
#include <olectl.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "host/com/com_dispatch.h"
#include "host/com/com_object.h"
#include "host/com/com_owners.h"
#include "host/com/message_filter.h"
#include "host/com/variant_com.h"
#include "platform/ascii.h"

namespace kestrel::com {

namespace {

constexpr const char* kMember = "Advise";

// The interface's name and its members' names with their DISPIDs, as its type information has
// them (restricted members, the base interfaces' plumbing, left out).
struct Described {
  std::string name;
  std::vector<std::pair<std::string, std::int32_t>> members;
};

std::optional<Described> Describe(ITypeInfo* info) {
  TYPEATTR* attr = nullptr;
  if (FAILED(info->GetTypeAttr(&attr))) return std::nullopt;
  const WORD functions = attr->cFuncs;
  info->ReleaseTypeAttr(attr);
  Described d;
  BSTR name = nullptr;
  if (SUCCEEDED(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr))) {
    d.name = Utf8FromBstr(unique_bstr::Adopt(name).get());
  }
  for (UINT i = 0; i < functions; ++i) {
    FUNCDESC* f = nullptr;
    if (FAILED(info->GetFuncDesc(i, &f))) continue;
    const MEMBERID id = f->memid;
    const bool restricted = (f->wFuncFlags & FUNCFLAG_FRESTRICTED) != 0;
    info->ReleaseFuncDesc(f);
    if (restricted) continue;
    BSTR member = nullptr;
    if (FAILED(info->GetDocumentation(id, &member, nullptr, nullptr, nullptr))) continue;
    d.members.emplace_back(Utf8FromBstr(unique_bstr::Adopt(member).get()), id);
  }
  return d;
}

// The library that describes the object's own type: where a host describes the interfaces of
// its events too. Null when the object gives no type information.
com_ptr<ITypeLib> LibraryOf(IDispatch* object) {
  UINT count = 0;
  if (FAILED(RetryWhileBusy([&] { return object->GetTypeInfoCount(&count); })) || count == 0) {
    return {};
  }
  com_ptr<ITypeInfo> info;
  if (FAILED(RetryWhileBusy(
          [&] { return object->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.Put()); }))) {
    return {};
  }
  com_ptr<ITypeLib> library;
  UINT index = 0;
  if (FAILED(RetryWhileBusy([&] { return info->GetContainingTypeLib(library.Put(), &index); }))) {
    return {};
  }
  return library;
}

struct Point {
  com_ptr<IConnectionPoint> point;
  IID iid{};
  std::optional<Described> described;
};

// The interfaces described so far, by IID: an IID names one interface for good, so that a later
// subscription (one after every task that changed the drawing) reads no type information again.
// Each reading is a dozen calls into the host.
class KnownInterfaces {
 public:
  std::optional<Described> Find(const IID& iid) {
    const std::lock_guard lock(mutex_);
    const auto it = known_.find(iid);
    if (it == known_.end()) return std::nullopt;
    return it->second;
  }
  void Add(const IID& iid, const Described& d) {
    const std::lock_guard lock(mutex_);
    known_.emplace(iid, d);
  }

 private:
  struct Less {
    bool operator()(const IID& a, const IID& b) const noexcept {
      return std::memcmp(&a, &b, sizeof(IID)) < 0;
    }
  };
  std::mutex mutex_;
  std::map<IID, Described, Less> known_;
};

KnownInterfaces& Known() {
  static KnownInterfaces known;
  return known;
}

// The object's connection points with their interfaces; none when it is no container.
std::vector<Point> PointsOf(IDispatch* object) {
  com_ptr<IConnectionPointContainer> container;
  const HRESULT cast = RetryWhileBusy([&] {
    return object->QueryInterface(IID_IConnectionPointContainer,
                                  reinterpret_cast<void**>(container.Put()));
  });
  if (cast == E_NOINTERFACE) return {};
  if (FAILED(cast)) throw HostErrorFromHresult(cast, kMember);
  com_ptr<IEnumConnectionPoints> points;
  const HRESULT listed =
      RetryWhileBusy([&] { return container->EnumConnectionPoints(points.Put()); });
  if (FAILED(listed)) throw HostErrorFromHresult(listed, "EnumConnectionPoints");
  // Asked for only when an interface is not known yet.
  std::optional<com_ptr<ITypeLib>> library;
  std::vector<Point> found;
  for (;;) {
    com_ptr<IConnectionPoint> point;
    ULONG fetched = 0;
    const HRESULT next = RetryWhileBusy([&] { return points->Next(1, point.Put(), &fetched); });
    if (FAILED(next)) throw HostErrorFromHresult(next, "EnumConnectionPoints");
    if (next != S_OK || fetched != 1) break;
    Point p{std::move(point), {}, std::nullopt};
    if (FAILED(RetryWhileBusy([&] { return p.point->GetConnectionInterface(&p.iid); }))) continue;
    p.described = Known().Find(p.iid);
    if (!p.described) {
      if (!library) library = LibraryOf(object);
      com_ptr<ITypeInfo> info;
      if (*library && SUCCEEDED(RetryWhileBusy(
                          [&] { return (*library)->GetTypeInfoOfGuid(p.iid, info.Put()); }))) {
        p.described = Describe(info.get());
        if (p.described) Known().Add(p.iid, *p.described);
      }
    }
    found.push_back(std::move(p));
  }
  return found;
}

// The event each DISPID of the interface raises, found by the members' names.
std::map<DISPID, HostEventKind> KindsOf(const Described& described) {
  std::map<DISPID, HostEventKind> kinds;
  for (const auto& [name, id] : described.members) {
    for (const HostEventMember& m : kHostEventMembers) {
      if (EqualsIgnoreAsciiCase(m.name, name)) kinds.emplace(id, m.kind);
    }
  }
  return kinds;
}

// The sink the host calls: each call is turned into a HostEvent for the tool's sink, by the
// member's DISPID as the interface's type information names it. Members it does not know are
// answered and ignored, as a sink must for a host that raises more than the tool hears.
class EventSink final : public ComObject<EventSink, IDispatch, IID_IDispatch> {
 public:
  EventSink(IID source, std::map<DISPID, HostEventKind> kinds, std::shared_ptr<HostEventSink> sink)
      : source_(source), kinds_(std::move(kinds)), sink_(std::move(sink)) {}

  // No more events reach the tool's sink, whatever calls are still on their way.
  void Detach() noexcept { sink_.reset(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out != nullptr && iid == source_) {
      AddRef();
      *out = static_cast<IDispatch*>(this);
      return S_OK;
    }
    return ComObject::QueryInterface(iid, out);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info != nullptr) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                   EXCEPINFO*, UINT*) override {
    const auto kind = kinds_.find(id);
    if (kind == kinds_.end() || !sink_) return S_OK;
    HostEvent event{kind->second, {}, {}};
    try {
      if (params != nullptr && params->cArgs > 0) {
        // The first argument comes last.
        const Variant first = FromComVariant(params->rgvarg[params->cArgs - 1], ClientBridge());
        if (first.IsDispatch()) {
          if (DispatchPtr object = ObjectOrNothing(first))
            event.object = HostObject(std::move(object));
        } else {
          event.text = first.ToText();
        }
      }
      // The tool's sink is kept while it hears the event, should the event end the connection.
      const std::shared_ptr<HostEventSink> sink = sink_;
      sink->OnHostEvent(event);
    } catch (const std::exception&) {
      // An event the tool cannot read is one it does not hear; the host is not to be failed.
    }
    return S_OK;
  }

 private:
  IID source_;
  std::map<DISPID, HostEventKind> kinds_;
  std::shared_ptr<HostEventSink> sink_;
};

class ComEventConnection final : public HostEventConnection {
 public:
  ComEventConnection(com_ptr<IConnectionPoint> point, com_ptr<EventSink> sink, DWORD cookie)
      : point_(std::move(point)), sink_(std::move(sink)), cookie_(cookie) {}
  ~ComEventConnection() override {
    sink_->Detach();
    // A host that is gone has nothing left to unsubscribe.
    (void)RetryWhileBusy([&] { return point_->Unadvise(cookie_); });
  }
  ComEventConnection(const ComEventConnection&) = delete;
  ComEventConnection& operator=(const ComEventConnection&) = delete;

 private:
  com_ptr<IConnectionPoint> point_;
  com_ptr<EventSink> sink_;
  DWORD cookie_;
};

}  // namespace

std::unique_ptr<HostEventConnection> AdviseComEvents(IDispatch* document,
                                                     std::shared_ptr<HostEventSink> sink) {
  for (Point& p : PointsOf(document)) {
    if (!p.described) continue;
    std::map<DISPID, HostEventKind> kinds = KindsOf(*p.described);
    if (kinds.empty()) continue;
    auto events =
        com_ptr<EventSink>::Adopt(new EventSink(p.iid, std::move(kinds), std::move(sink)));
    DWORD cookie = 0;
    const HRESULT hr = RetryWhileBusy([&] { return p.point->Advise(events.get(), &cookie); });
    if (FAILED(hr)) {
      events->Detach();
      throw HostErrorFromHresult(hr, kMember);
    }
    return std::make_unique<ComEventConnection>(std::move(p.point), std::move(events), cookie);
  }
  throw HostError(HostErrorCode::kNoInterface, kMember, "the document raises no events");
}

std::vector<ProbeEventSource> DescribeEventSources(IDispatch* object) {
  std::vector<ProbeEventSource> sources;
  for (Point& p : PointsOf(object)) {
    ProbeEventSource s{FromGuid(p.iid).ToString(), {}, {}};
    if (p.described) {
      s.name = std::move(p.described->name);
      s.members = std::move(p.described->members);
    }
    sources.push_back(std::move(s));
  }
  return sources;
}

}  // namespace kestrel::com
