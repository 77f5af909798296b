#pragma once

#include <functional>
#include <string>

#include "host/host_objects.h"
#include "interact/wait_for_command.h"
#include "platform/services.h"

namespace kestrel {

// The host's command history, read from its window tree; empty when it cannot be reached.
[[nodiscard]] std::string ReadCommandHistory(Services& services);
[[nodiscard]] std::string ReadWindowText(Services& services, WindowHandle window);

// The frame of the drawing typed into the host's command line, then the line command for the
// user: a wait of up to a minute until the host is idle or Escape is down, and what was made
// told at the host's prompt. `beforeInput` runs just before the line command starts. A closed
// tool window ends the wait with nothing more asked. A failure shows the error message box and
// goes no further.
void DrawFrameAndLine(Services& sys, HostApplication& app, const ToolActivity& tool,
                      const std::function<void()>& beforeInput);

}  // namespace kestrel
