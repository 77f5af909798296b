#pragma once

#include <string>

#include "host/host_objects.h"
#include "platform/services.h"

namespace kestrel {

// The visible geometry of one block definition in the block's own coordinates.
bool BlockDefExtents(Services& services, const HostDocument& doc, const std::string& blockName,
                     Variant& lower, Variant& upper);
// A block reference's outline: a CoordList 0..7 of four x, y corners, counter-clockwise in the
// block's frame (lower-left, lower-right, upper-right, upper-left).
bool BlockOutline(Services& services, const HostDocument& doc, const Variant& blockRef,
                  Variant& outline, double margin);
bool BlockOutlineIntf(Services& services, const HostDocument& doc,
                      const HostBlockReference& blockRef, Variant& outline, double margin);

}  // namespace kestrel
