#pragma once

#include <string>

#include "platform/services.h"

namespace kestrel {

// The host's command history, read from its window tree; empty when it cannot be reached.
[[nodiscard]] std::string ReadCommandHistory(Services& services);
[[nodiscard]] std::string ReadWindowText(Services& services, WindowHandle window);

}  // namespace kestrel
