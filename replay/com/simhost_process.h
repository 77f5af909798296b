#pragma once

// Windows only: kestrel-simhost.exe in a process of its own, started and ended by its client
// (the scenario runner, or a test of the tool against it).

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "host/dispatch.h"

namespace kestrel::replay {

struct SimHostOptions {
  std::filesystem::path scenario;  // empty: none (the demo's host alone)
  bool demo = false;               // the run command's host and drawing under the scenario
  int rejectCalls = 0;             // the first N incoming calls refused as busy; -1: every call
  std::wstring stall;              // the member whose first call is answered late
  std::wstring more;               // further arguments as they are (--hide-member ...)
};

class SimHostProcess {
 public:
  // Starts the server at `server`, told to end with this process, and waits until it takes
  // calls. Its complaints go to this process's standard error. Throws std::runtime_error when
  // it cannot be started (Wine's passing refusals are tried again), ends at its start or does
  // not come up within a minute.
  SimHostProcess(const std::filesystem::path& server, const SimHostOptions& options);
  // Told to quit (through its control object when one is held, else by a thread message, which
  // a server that refuses every call still reads) and ended by force when it does not.
  ~SimHostProcess();
  SimHostProcess(const SimHostProcess&) = delete;
  SimHostProcess& operator=(const SimHostProcess&) = delete;

  // kestrel-simhost.exe in this program's folder, where the build puts both.
  [[nodiscard]] static std::filesystem::path BesideThisProgram();

  // The server's control object (sim/com/control.h). Another server registered in the same
  // Wine session would answer in this one's place: then this one is ended and std::runtime_error
  // thrown, so that no run drives another host.
  [[nodiscard]] const DispatchPtr& Control();
  [[nodiscard]] DWORD Id() const { return id_; }
  // The exit code once it has ended within the bound; STILL_ACTIVE otherwise.
  DWORD Wait(std::chrono::milliseconds bound) const;
  // Ends it as a crash would, its registrations left behind.
  void EndByForce();

 private:
  void End();

  HANDLE process_ = nullptr;
  DWORD id_ = 0;
  DWORD thread_ = 0;
  DispatchPtr control_;
};

}  // namespace kestrel::replay
