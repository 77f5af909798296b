#pragma once

// Checks the kernel tests share: a box and a list of points equal to what they should be, to
// within the rounding of a few operations.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sim/model/drawing.h"

namespace kestrel::sim::testing {

inline constexpr double kGeometryNear = 1e-12;

inline void ExpectBox(const std::optional<Box>& got, Box want, const std::string& name) {
  ASSERT_TRUE(got) << name;
  EXPECT_NEAR(got->min.x, want.min.x, kGeometryNear) << name;
  EXPECT_NEAR(got->min.y, want.min.y, kGeometryNear) << name;
  EXPECT_NEAR(got->max.x, want.max.x, kGeometryNear) << name;
  EXPECT_NEAR(got->max.y, want.max.y, kGeometryNear) << name;
}

inline void ExpectPoints(const std::vector<Vec3>& got, const std::vector<Vec2>& want,
                         const std::string& name) {
  ASSERT_EQ(got.size(), want.size()) << name;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, kGeometryNear) << name << " point " << i;
    EXPECT_NEAR(got[i].y, want[i].y, kGeometryNear) << name << " point " << i;
  }
}

}  // namespace kestrel::sim::testing
