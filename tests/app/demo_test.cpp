/*
 * Builds the demo drawing in a new simulated host and inspects its model directly, without a form.
 * It checks the layers, the attribute definitions of one block, and then the lines and inserts of
 * model space, which are collected once and reused for the crossing check.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "sim/demo.h"
#include "sim/model/kernel.h"
#include "sim/sim_host.h"

namespace kestrel {
namespace {

// The run command opens this drawing; every task needs something in it to work on.
TEST(DemoDrawing, HoldsWhatTheTasksWorkOn) {
  sim::SimHost host;
  sim::BuildDemoDrawing(host);
  const sim::Drawing& d = host.drawing();

  ASSERT_NE(d.FindLayer("0"), nullptr);
  ASSERT_NE(d.FindLayer("TEST"), nullptr);
  int off = 0, frozen = 0;
  for (const sim::Layer& l : d.layers()) {
    off += l.on ? 0 : 1;
    frozen += l.frozen ? 1 : 0;
  }
  EXPECT_EQ(off, 1);
  EXPECT_EQ(frozen, 1);

  const auto acon = d.FindBlock("ACON2H-1");
  // Asserted rather than expected, because the loop below dereferences the result.
  ASSERT_TRUE(acon.has_value());
  int attdefs = 0, constants = 0;
  for (sim::EntityId id : d.space(*acon).members) {
    if (const auto* a = std::get_if<sim::AttdefGeom>(&d.entity(id).geom)) {
      ++attdefs;
      constants += a->constant() ? 1 : 0;
    }
  }
  EXPECT_EQ(attdefs, 3);
  EXPECT_EQ(constants, 1);

  // These point into the drawing, so the drawing must not be changed while they are in use.
  std::vector<const sim::Entity*> lines, inserts;
  for (sim::EntityId id : d.space(sim::kModelSpace).members) {
    const sim::Entity& e = d.entity(id);
    if (std::holds_alternative<sim::LineGeom>(e.geom)) lines.push_back(&e);
    if (std::holds_alternative<sim::InsertGeom>(e.geom)) inserts.push_back(&e);
  }
  int rotated = 0, scaled = 0;
  for (const sim::Entity* r : inserts) {
    const auto& g = std::get<sim::InsertGeom>(r->geom);
    // An insert refers to its block by name, so a misspelt name would otherwise go unnoticed.
    ASSERT_TRUE(d.FindBlock(g.block).has_value()) << g.block;
    rotated += g.rotation() != 0 ? 1 : 0;
    scaled += g.sx() != 1 ? 1 : 0;
  }
  EXPECT_GE(rotated, 2);
  EXPECT_GE(scaled, 2);

  // One crossing per layer is enough; the set absorbs repeats.
  std::set<std::string> crossingLayers;
  for (const sim::Entity* l : lines) {
    for (const sim::Entity* r : inserts) {
      if (!sim::IntersectWith(d, *l, *r).empty()) crossingLayers.insert(l->layer);
    }
  }
  EXPECT_TRUE(crossingLayers.contains("0"));
  EXPECT_TRUE(crossingLayers.contains("TEST"));
}

}  // namespace
}  // namespace kestrel
