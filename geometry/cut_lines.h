#pragma once

#include <string>

#include "host/host_objects.h"
#include "platform/services.h"

namespace kestrel {

// Cuts every line that enters the block reference's outline back to it. Never lets a failure out.
void CutLinesAtBlock(Services& services, const HostDocument& doc, const std::string& handle);
[[nodiscard]] bool PointInPolygon(const Variant& point, const Variant& polygon);

}  // namespace kestrel
