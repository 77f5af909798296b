#pragma once

// Windows only: the services over the operating system itself.

#include <memory>

#include "platform/services.h"

namespace kestrel {

// Windows, keyboard, clock and message pump of the calling thread; the object factory over COM
// (the thread must have entered an apartment); the user's locale.
[[nodiscard]] std::unique_ptr<Services> MakeWin32Services();

}  // namespace kestrel
