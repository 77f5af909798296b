/*
 * Dispatches member calls made by name to the handlers in each class's member table. Get, Put,
 * Call and Query take the same path: Enter looks the member up, counts the call and lets a planted
 * fault fire, then Guarded runs the handler and turns its exceptions into HostErrors. Handlers
 * refuse without knowing which member they serve, so they have to run inside Guarded, which adds
 * the name.
 */
#include "sim/sim_object.h"

#include <stdexcept>

#include "host/identifiers.h"
#include "platform/ascii.h"
#include "sim/core.h"

namespace kestrel::sim {

namespace {

constexpr std::string_view kQueryName = "QueryInterface";

}  // namespace

void Refuse(HostErrorCode code, std::string detail, int argIndex) {
  throw Refusal{code, std::move(detail), argIndex};
}

bool CaseLess::operator()(std::string_view a, std::string_view b) const noexcept {
  return LessIgnoreAsciiCase(a, b);
}

SimObject::SimObject(std::shared_ptr<Core> core, bool ofHost)
    : core_(std::move(core)), ofHost_(ofHost) {
  // Paired with the destructor's decrement; the shared core_ is still held there, so the count
  // outlives each object.
  ++core_->liveObjects;
}

SimObject::~SimObject() { --core_->liveObjects; }

bool SimObject::Accepts(const Guid&) const { return false; }

const MemberFns* SimObject::Enter(std::string_view member, std::string& name) {
  const MemberTable& table = Members();
  const auto it = table.find(member);
  // The table's spelling becomes the name, so "COUNT" and "Count" share one tally and one set of
  // faults. An unknown member keeps the caller's spelling.
  name = it != table.end() ? it->first : std::string(member);
  if (ofHost_ && !core_->HostAlive()) {
    // Bypasses Count: the call shows in calls but does not move the lifetime tally, so no planted
    // fault is used up by it.
    core_->calls[name]++;
    throw HostError(HostErrorCode::kServerUnavailable, name, "the host is not running");
  }
  core_->Count(name);
  return it != table.end() ? &it->second : nullptr;
}

// Every failure leaves through here as HostError naming the member that was called.
template <class F>
auto SimObject::Guarded(const std::string& name, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const Refusal& r) {
    throw HostError(r.code, name, r.detail, r.argIndex);
  } catch (const HostError& e) {
    // An error already under this name passes unchanged. One from a nested call to another member
    // is renamed to the member the caller used, keeping its code and argument index.
    if (e.member() == name) throw;
    throw HostError(e.code(), name, e.what(), e.argIndex());
  } catch (const std::invalid_argument& e) {
    // Has to stand before the std::exception handler, its base class, or bad arguments would be
    // reported as kFailed.
    throw HostError(HostErrorCode::kInvalidArgument, name, e.what());
  } catch (const std::exception& e) {
    throw HostError(HostErrorCode::kFailed, name, e.what());
  }
}

Variant SimObject::Get(std::string_view member, std::span<Variant> args) {
  std::string name;
  const MemberFns* m = Enter(member, name);
  return Guarded(name, [&]() -> Variant {
    // Comes before the lookup result is judged, so an object that fails this check reports that
    // even for an unknown member.
    CheckAlive();
    if (m == nullptr) Refuse(HostErrorCode::kUnknownName, "unknown member");
    // Late-bound callers ask for a property and a method alike.
    if (m->get) return m->get(*this, args);
    if (m->call) return m->call(*this, args);
    Refuse(HostErrorCode::kFailed, "write-only member");
  });
}

void SimObject::Put(std::string_view member, const Variant& value, std::span<Variant> args) {
  std::string name;
  const MemberFns* m = Enter(member, name);
  Guarded(name, [&] {
    CheckAlive();
    if (m == nullptr) Refuse(HostErrorCode::kUnknownName, "unknown member");
    if (!m->put) Refuse(HostErrorCode::kFailed, "read-only member");
    m->put(*this, value, args);
  });
}

Variant SimObject::Call(std::string_view member, std::span<Variant> args) {
  std::string name;
  const MemberFns* m = Enter(member, name);
  return Guarded(name, [&]() -> Variant {
    CheckAlive();
    if (m == nullptr) Refuse(HostErrorCode::kUnknownName, "unknown member");
    // The reverse of Get's order: a method first, then a property of that name.
    if (m->call) return m->call(*this, args);
    if (m->get) return m->get(*this, args);
    Refuse(HostErrorCode::kFailed, "write-only member");
  });
}

DispatchPtr SimObject::Query(const Guid& iid) {
  std::string name;
  (void)Enter(kQueryName, name);
  return Guarded(name, [&]() -> DispatchPtr {
    CheckAlive();
    if (iid == ids::kIidDispatch || iid == ids::kIidUnknown || Accepts(iid))
      return shared_from_this();
    Refuse(HostErrorCode::kNoInterface, "interface " + iid.ToString() + " not supported");
  });
}

const Variant& Arg(Args args, std::size_t i) {
  // Static, so the reference returned for an omitted argument stays valid after the call.
  static const Variant missing = Variant::MissingParam();
  return i < args.size() ? args[i] : missing;
}

// Only the omitted-parameter marker leaves an optional argument out; an empty value is a value.
bool Given(const Variant& v) noexcept { return !v.IsMissing(); }

Vec3 ToVec3(const Variant& point, int argIndex) {
  if (!point.IsArray() || point.Array().elements.size() != 3) {
    Refuse(HostErrorCode::kInvalidArgument, "expected a point of three doubles", argIndex);
  }
  // Counts from the array's own lower bound, so arrays indexed 0 to 2 and 1 to 3 both read as x,
  // y, z.
  const std::int32_t lb = point.LowerBound();
  return {point.DoubleAt(lb), point.DoubleAt(lb + 1), point.DoubleAt(lb + 2)};
}

Variant FromVec3(const Vec3& p) { return MakePoint3(p.x, p.y, p.z); }

}  // namespace kestrel::sim
