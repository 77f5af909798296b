#pragma once

#include "platform/variant.h"

namespace kestrel {

// The planar distance of the two points of an intersection list that lie farthest apart.
double PointListSpan(const Variant& list, Variant& first, Variant& second);

}  // namespace kestrel
