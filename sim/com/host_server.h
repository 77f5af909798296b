#pragma once

// Windows only: the simulated host of one scenario, served to other processes over COM.

#include <windows.h>

#include <iosfwd>
#include <string>

namespace kestrel::sim {

struct ServerOptions {
  std::wstring scenario;    // empty: none (with demo only)
  bool demo = false;        // the run command's host and drawing, the scenario on top
  int rejectCalls = 0;      // incoming calls refused as busy first; -1: all of them
  std::wstring readyEvent;  // set once the server takes calls
  DWORD parent = 0;         // the server ends with this process
  std::wstring stall;       // the first call of this member is answered only after kStallMs
};

// How long a stalled call keeps its caller waiting: a frozen host, as a test needs one.
inline constexpr DWORD kStallMs = 4000;

// Runs the server on the calling thread until it is told to quit. 0, or 2 with one line on err
// when the scenario is not valid or the server cannot start.
int RunServer(const ServerOptions& options, std::ostream& err);

}  // namespace kestrel::sim
