#pragma once

// Windows only: a scenario's host in a process of its own (kestrel-simhost.exe), reached over COM.

#include <memory>
#include <string>

#include "replay/session.h"

namespace kestrel::replay {

// Starts the host server for the scenario file and waits until it takes calls; throws
// std::runtime_error when it does not start. local: the same scenario read in this process, which
// plays the person at the tool (virtual clock, Escape key, message boxes, screen); windows and
// objects are the server's, found and called through the system. The server is told to quit when
// the HostSide goes.
// demo: the server starts from the run command's host and drawing, as local did.
[[nodiscard]] std::unique_ptr<HostSide> StartRemoteHost(const std::filesystem::path& scenario,
                                                        ScenarioHost& local, bool demo = false);

// The served objects that are still alive in the server beyond its own, after a session.
[[nodiscard]] int ObjectsLeftInServer(HostSide& remote);

// Why the tool never reached the server's host in a session whose scenario has it running and
// registered (its application could not be made); empty when it did.
[[nodiscard]] std::string HostUnreached(HostSide& remote);

}  // namespace kestrel::replay
