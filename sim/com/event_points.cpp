/*
 * Carries a served object's events to COM clients through the standard connection point
 * interfaces. RaisesEvents tells whether an object qualifies, ServeEventPoints wraps it in a
 * container, and the container makes an EventPoint on request. Advise there wraps the client's
 * sink in a ForwardingSink and subscribes it to the HostEventSource, so a host event becomes an
 * Invoke on the client. Points also register in one mutex-guarded set, through which
 * DropEventConnections reaches them when the server ends.
 */
#include "sim/com/event_points.h"

#include <olectl.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "host/com/com_object.h"
#include "host/com/variant_com.h"
#include "sim/com/dispatch_server.h"
#include "sim/com/host_ids.h"

namespace kestrel::sim {

namespace {

using com::com_ptr;

// Passes each event on to a client's sink as a call of the event member. The host does not wait
// on a sink that is gone or fails: the event is the host's news, not a question.
class ForwardingSink final : public HostEventSink {
 public:
  explicit ForwardingSink(com_ptr<IDispatch> client) : client_(std::move(client)) {}

  void OnHostEvent(const HostEvent& event) override {
    std::size_t member = 0;
    // The place found here selects the DISPID, and the ids run against the order: with three
    // members the first would get 0x203 and the last 0x201. A kind not in the list leaves member
    // at the size, which wraps to 0x200, just below the members' ids.
    while (member < std::size(kHostEventMembers) && kHostEventMembers[member].kind != event.kind) {
      ++member;
    }
    com::unique_variant argument;
    VARIANT& v = argument.get();
    // An event with an object sends only the object, not its text. ServeDispatch reuses a COM
    // object that is still alive, so the sink sees the same one as other calls return. The variant
    // owns the reference or string until Invoke is over.
    if (event.object.dispatch()) {
      v.vt = VT_DISPATCH;
      v.pdispVal = ServeDispatch(event.object.dispatch()).Detach();
    } else {
      v.vt = VT_BSTR;
      v.bstrVal = com::unique_bstr::FromUtf8(event.text).Detach();
    }
    DISPPARAMS params{&v, nullptr, 1, 0};
    (void)client_->Invoke(DocumentEventId(member), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                          &params, nullptr, nullptr, nullptr);
  }

 private:
  com_ptr<IDispatch> client_;
};

class EventPoint;

// Plain pointers that hold no reference: the constructor enters a point and the destructor takes
// it out.
struct Points {
  std::mutex mutex;
  std::set<EventPoint*> live;
};
Points& LivePoints() {
  static Points points;
  return points;
}

// Null if the object raises no events. Advise uses the result unchecked, so a container may only
// be made for an object that passed RaisesEvents.
HostEventSource* SourceOf(const DispatchPtr& object) {
  return dynamic_cast<HostEventSource*>(object.get());
}

class EventPoints;

// The document's one connection point; each Advise is one subscription to the host's events.
class EventPoint final : public com::ComObject<EventPoint, IConnectionPoint, IID_IConnectionPoint> {
 public:
  EventPoint(com_ptr<IDispatch> owner, DispatchPtr source)
      : owner_(std::move(owner)), source_(std::move(source)) {
    const std::lock_guard lock(LivePoints().mutex);
    LivePoints().live.insert(this);
  }
  ~EventPoint() {
    {
      // The lock ends before Drop, since releasing a sink can run other code, and a second point
      // destroyed there would need this same non-recursive mutex.
      const std::lock_guard lock(LivePoints().mutex);
      LivePoints().live.erase(this);
    }
    Drop();
  }
  EventPoint(const EventPoint&) = delete;
  EventPoint& operator=(const EventPoint&) = delete;

  // The map is emptied before its connections are destroyed, so an Unadvise that arrives during a
  // release finds no entry instead of changing a map in the middle of its clearing.
  void Drop() noexcept { std::exchange(connections_, {}).clear(); }

  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override {
    if (iid == nullptr) return E_POINTER;
    *iid = com::ToGuid(ids::kIidDocumentEvents);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** out) override;
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override {
    if (sink == nullptr || cookie == nullptr) return E_POINTER;
    *cookie = 0;
    com_ptr<IDispatch> client;
    if (FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(client.Put())))) {
      return CONNECT_E_CANNOTCONNECT;
    }
    try {
      // A cookie is taken only after the host accepts the sink, so a failure uses none up and
      // leaves 0 with the client. Cookies start at 1 and are not reused when a connection ends.
      auto connection = SourceOf(source_)->Advise(std::make_shared<ForwardingSink>(client));
      *cookie = next_++;
      connections_.emplace(*cookie, std::move(connection));
      return S_OK;
    } catch (const HostError& e) {
      return static_cast<HRESULT>(e.code());
    } catch (const std::exception&) {
      return E_FAIL;
    }
  }
  // A cookie counts only on the point that gave it out. FindConnectionPoint makes a new point each
  // time, so the client keeps the one it advised; releasing it ends its subscriptions.
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override {
    return connections_.erase(cookie) == 1 ? S_OK : CONNECT_E_NOCONNECTION;
  }
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** out) override {
    if (out != nullptr) *out = nullptr;
    return E_NOTIMPL;
  }

 private:
  com_ptr<IDispatch> owner_;
  DispatchPtr source_;
  std::map<DWORD, std::unique_ptr<HostEventConnection>> connections_;
  DWORD next_ = 1;
};

// The one point, listed.
class PointList final
    : public com::ComObject<PointList, IEnumConnectionPoints, IID_IEnumConnectionPoints> {
 public:
  PointList(com_ptr<IConnectionPoint> point, ULONG at) : point_(std::move(point)), at_(at) {}

  HRESULT STDMETHODCALLTYPE Next(ULONG count, IConnectionPoint** out, ULONG* fetched) override {
    if (out == nullptr || (count > 1 && fetched == nullptr)) return E_POINTER;
    ULONG n = 0;
    // Next(3) on a fresh list gives the one point, sets fetched to 1 and returns S_FALSE; a
    // further Next(1) gives none.
    if (count > 0 && at_ == 0) {
      point_->AddRef();
      out[0] = point_.get();
      n = 1;
      at_ = 1;
    }
    if (fetched != nullptr) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    // Worked out before at_ moves: from 0, Skip(1) is S_OK and Skip(2) S_FALSE; from 1, only
    // Skip(0) is S_OK.
    const bool all = count <= 1 - at_;
    at_ = count > 0 ? 1 : at_;
    return all ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    at_ = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumConnectionPoints** out) override {
    if (out == nullptr) return E_POINTER;
    *out = new PointList(point_, at_);
    return S_OK;
  }

 private:
  com_ptr<IConnectionPoint> point_;
  ULONG at_;
};

// Made for each cast of the document to a container; its identity is the document's.
class EventPoints final
    : public com::ComObject<EventPoints, IConnectionPointContainer, IID_IConnectionPointContainer> {
 public:
  EventPoints(com_ptr<IDispatch> owner, DispatchPtr source)
      : owner_(std::move(owner)), source_(std::move(source)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    // COM compares objects by their IUnknown, so the owner's is given and container and document
    // count as one object.
    if (out != nullptr && iid == IID_IUnknown) return owner_->QueryInterface(iid, out);
    return ComObject::QueryInterface(iid, out);
  }
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** out) override {
    if (out == nullptr) return E_POINTER;
    *out = new PointList(MakePoint(), 0);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid != com::ToGuid(ids::kIidDocumentEvents)) return CONNECT_E_NOCONNECTION;
    *out = MakePoint().Detach();
    return S_OK;
  }

 private:
  com_ptr<IConnectionPoint> MakePoint() {
    return com_ptr<IConnectionPoint>::Adopt(new EventPoint(owner_, source_));
  }

  com_ptr<IDispatch> owner_;
  DispatchPtr source_;
};

// Defined here because EventPoints must be complete. The container is a new one, yet its IUnknown
// is still the owner's.
HRESULT EventPoint::GetConnectionPointContainer(IConnectionPointContainer** out) {
  if (out == nullptr) return E_POINTER;
  *out = new EventPoints(owner_, source_);
  return S_OK;
}

}  // namespace

bool RaisesEvents(const Dispatch& object) noexcept {
  return dynamic_cast<const HostEventSource*>(&object) != nullptr;
}

com_ptr<IConnectionPointContainer> ServeEventPoints(IDispatch* owner, DispatchPtr source) {
  return com_ptr<IConnectionPointContainer>::Adopt(
      new EventPoints(com_ptr<IDispatch>::Share(owner), std::move(source)));
}

// The list is copied so that no sink is released under the mutex. A dropped point stays
// registered, as a client may still hold it.
void DropEventConnections() noexcept {
  std::set<EventPoint*> points;
  {
    const std::lock_guard lock(LivePoints().mutex);
    points = LivePoints().live;
  }
  for (EventPoint* p : points) p->Drop();
}

}  // namespace kestrel::sim
