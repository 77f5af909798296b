#pragma once

// A fresh simulated host reached the way the tool reaches it: the factory of its services and the
// typed wrappers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_objects.h"
#include "host/identifiers.h"
#include "sim/sim_host.h"
#include "tests/support/host_calls.h"
#include "tests/support/host_errors.h"

namespace kestrel::sim::testing {

// A host and the tool's way into it; usable as a fixture and inside table loops.
struct Session {
  explicit Session(HostConfig config = {}) : host(std::move(config)) {}

  [[nodiscard]] Services& services() { return host.services(); }
  [[nodiscard]] ObjectFactory& objects() { return host.objects(); }
  [[nodiscard]] HostApplication App() {
    return HostApplication(objects().CreateInstance(ids::kClsidApplication, ids::kIidApplication));
  }
  [[nodiscard]] HostDocument Doc() { return App().ActiveDocument(); }
  [[nodiscard]] HostEntity EntityOf(EntityId id) {
    return Doc().HandleToObject(HandleText(host.drawing().entity(id).handle));
  }
  EntityId AddLine(Vec3 a, Vec3 b, std::string layer = "0") {
    return host.drawing().Add(kModelSpace, LineGeom{a, b}, std::move(layer));
  }
  [[nodiscard]] Handle HandleOf(EntityId id) { return host.drawing().entity(id).handle; }
  [[nodiscard]] int Calls(const std::string& member) {
    return kestrel::testing::CallCount(host, member);
  }

  SimHost host;
};

class SimFixture : public ::testing::Test, public Session {};

// The three doubles of a Point3, after checking its shape.
inline std::vector<double> Xyz(const Variant& p) {
  EXPECT_TRUE(p.IsArray());
  EXPECT_EQ(p.Array().elementType, VarType::kDouble);
  EXPECT_EQ(p.LowerBound(), 0);
  EXPECT_EQ(p.UpperBound(), 2);
  return ToDoubles(p);
}

using kestrel::testing::ErrorOf;

}  // namespace kestrel::sim::testing
