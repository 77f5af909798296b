#pragma once

// The host server's private control object: what the scenario runner does to the host from
// outside the tool (the person's input, the host going away) and what it reads back (the host's
// records, the objects still alive). The tool never sees it: it is reached through the running
// object table under its own class, not through the host's automation model.

#include <functional>
#include <memory>

#include "host/dispatch.h"

namespace kestrel::scenario {
class ScenarioHost;
}

namespace kestrel::sim {

// Members (by name, as any Dispatch):
//   Call TypeCommandInput(text), SetEscape(bool), CloseHost(), DeleteEntity(handle as text),
//        ResetCalls(), Finish() -> text (JSON), Quit()
//   Get  Record -> text (JSON), ObjectsHeld -> 32-bit integer
struct ControlHooks {
  std::function<void()> hostClosed;  // after CloseHost: the host's window goes
  std::function<int()> objectsHeld;  // served objects that others still hold
  std::function<void()> quit;
};

[[nodiscard]] DispatchPtr MakeControl(scenario::ScenarioHost& host, ControlHooks hooks);

}  // namespace kestrel::sim
