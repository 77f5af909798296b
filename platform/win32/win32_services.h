#pragma once

// Windows only: the services over the operating system itself.

#include <memory>

#include "platform/services.h"

namespace kestrel {

// Windows, keyboard, clock and message pump of the calling thread; the user's locale. The host's
// objects come from host/com's factory.
[[nodiscard]] std::unique_ptr<Services> MakeWin32Services();

}  // namespace kestrel
