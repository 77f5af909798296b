#pragma once

// The base of every simulated automation object: one place where a call by member name is
// counted, made to fail on request, refused when the host is gone, and turned into HostError.

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/dispatch.h"
#include "sim/model/drawing.h"

namespace kestrel::sim {

struct Core;

using Args = std::span<Variant>;

// What a member lambda throws to refuse a call; the boundary turns it into HostError with the
// member's name.
struct Refusal {
  HostErrorCode code;
  std::string detail;
  int argIndex = -1;
};
[[noreturn]] void Refuse(HostErrorCode code, std::string detail, int argIndex = -1);

class SimObject;

struct MemberFns {
  std::function<Variant(SimObject&, Args)> get;
  std::function<void(SimObject&, const Variant&, Args)> put;
  std::function<Variant(SimObject&, Args)> call;
};

// Member names compare without regard to ASCII case, as automation name look-up does.
struct CaseLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept;
};
using MemberTable = std::map<std::string, MemberFns, CaseLess>;

// Fills a member table with lambdas that take the concrete object type.
template <class T>
class TableBuilder {
 public:
  explicit TableBuilder(MemberTable base = {}) : table_(std::move(base)) {}
  TableBuilder& Get(const std::string& name, std::function<Variant(T&, Args)> f) {
    table_[name].get = [f = std::move(f)](SimObject& o, Args a) {
      return f(static_cast<T&>(o), a);
    };
    return *this;
  }
  TableBuilder& Put(const std::string& name, std::function<void(T&, const Variant&, Args)> f) {
    table_[name].put = [f = std::move(f)](SimObject& o, const Variant& v, Args a) {
      f(static_cast<T&>(o), v, a);
    };
    return *this;
  }
  TableBuilder& Call(const std::string& name, std::function<Variant(T&, Args)> f) {
    table_[name].call = [f = std::move(f)](SimObject& o, Args a) {
      return f(static_cast<T&>(o), a);
    };
    return *this;
  }
  [[nodiscard]] MemberTable Build() { return std::move(table_); }

 private:
  MemberTable table_;
};

class SimObject : public Dispatch, public std::enable_shared_from_this<SimObject> {
 public:
  SimObject(std::shared_ptr<Core> core, bool ofHost);
  ~SimObject() override;
  SimObject(const SimObject&) = delete;
  SimObject& operator=(const SimObject&) = delete;

  Variant Get(std::string_view member, std::span<Variant> args = {}) final;
  void Put(std::string_view member, const Variant& value, std::span<Variant> args = {}) final;
  Variant Call(std::string_view member, std::span<Variant> args = {}) final;
  DispatchPtr Query(const Guid& iid) final;

  [[nodiscard]] Core& core() const noexcept { return *core_; }
  [[nodiscard]] const std::shared_ptr<Core>& corePtr() const noexcept { return core_; }

 protected:
  [[nodiscard]] virtual const MemberTable& Members() const = 0;
  // Interfaces beyond IUnknown and IDispatch that the object answers.
  [[nodiscard]] virtual bool Accepts(const Guid& iid) const;
  // Throws when the object can no longer be called (an erased entity).
  virtual void CheckAlive() const {}

 private:
  // Counts the call, applies faults and the host's liveness; the member, or null when unknown.
  const MemberFns* Enter(std::string_view member, std::string& name);
  template <class F>
  auto Guarded(const std::string& name, F&& f) -> decltype(f());

  std::shared_ptr<Core> core_;
  bool ofHost_;  // false for objects of other programs (the spreadsheet), which outlive the host
};

// Argument helpers for member lambdas.
[[nodiscard]] const Variant& Arg(Args args, std::size_t i);
[[nodiscard]] bool Given(const Variant& v) noexcept;  // not the omitted-parameter marker
[[nodiscard]] Vec3 ToVec3(const Variant& point, int argIndex);
[[nodiscard]] Variant FromVec3(const Vec3& p);

}  // namespace kestrel::sim
