#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "platform/guid.h"
#include "platform/host_error.h"
#include "platform/variant.h"

namespace kestrel {

// One automation object of the host. Every host call of the tool goes through these four
// operations: one place counts calls, injects faults and, on Windows, becomes IDispatch::Invoke.
// A failed call, an unknown member or a refused cast throws HostError.
class Dispatch {
 public:
  virtual ~Dispatch() = default;
  virtual Variant Get(std::string_view member, std::span<Variant> args = {}) = 0;
  virtual void Put(std::string_view member, const Variant& value, std::span<Variant> args = {}) = 0;
  // By-reference arguments are written back into args.
  virtual Variant Call(std::string_view member, std::span<Variant> args = {}) = 0;
  // A cast: the same object under another interface.
  virtual DispatchPtr Query(const Guid& iid) = 0;
};

}  // namespace kestrel
