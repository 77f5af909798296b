#pragma once

#include <optional>

#include "host/host_objects.h"
#include "platform/services.h"

namespace kestrel {

// Finds the running host ("nanoCAD 5", enabled), creates its application object and, when asked,
// brings it to the front. False: the caller does nothing further; app is then untouched (no usable
// window or creation failed) or already set (a failure after creation).
bool GetHostApp(Services& services, std::optional<HostApplication>& app, bool bringToFront);

}  // namespace kestrel
