#pragma once

// The host calls a benchmarked run made, of every member together.

#include "sim/sim_host.h"

namespace kestrel::bench {

[[nodiscard]] inline int TotalCalls(const sim::SimHost& host) {
  int calls = 0;
  for (const auto& [member, count] : host.calls()) calls += count;
  return calls;
}

}  // namespace kestrel::bench
