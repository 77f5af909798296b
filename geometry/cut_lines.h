#pragma once

#include <string>

#include "host/host_objects.h"
#include "host/undo_mark.h"
#include "platform/services.h"

namespace kestrel {

// Cuts every line that enters the block reference's outline back to it. Never lets a failure out.
// The mark, when given, is started before the first edit.
void CutLinesAtBlock(Services& services, const HostDocument& doc, const std::string& handle,
                     UndoMark* mark = nullptr);
[[nodiscard]] bool PointInPolygon(const Variant& point, const Variant& polygon);

}  // namespace kestrel
