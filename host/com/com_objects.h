#pragma once

// Windows only: the host's objects made and found over COM.

#include <memory>

#include "host/object_factory.h"

namespace kestrel::com {

// CoCreateInstance and the running object table of the calling thread's apartment (the thread
// must have entered one); every object handed out is a Dispatch over its IDispatch.
[[nodiscard]] std::unique_ptr<ObjectFactory> MakeComObjectFactory();

}  // namespace kestrel::com
