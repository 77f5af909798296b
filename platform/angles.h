#pragma once

// A full turn. Header-only, so the geometry kernels on both sides of the host seam share it
// without linking the platform library.

#include <numbers>

namespace kestrel {

inline constexpr double kTwoPi = 2 * std::numbers::pi;  // exact: doubling only moves the exponent

}  // namespace kestrel
