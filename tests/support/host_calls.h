#pragma once

// How often the tool called one member of the simulated host.

#include <string>

#include "sim/sim_host.h"

namespace kestrel::testing {

// Calls of `member` since the host started or last reset its count; 0 when it was never called.
[[nodiscard]] inline int CallCount(const sim::SimHost& host, const std::string& member) {
  const auto it = host.calls().find(member);
  return it == host.calls().end() ? 0 : it->second;
}

}  // namespace kestrel::testing
