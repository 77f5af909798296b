// Polylines with arcs (bulges) and arrays of references, as the kernel measures them: boxes,
// IntersectWith, Explode, selection, and finding definitions by name in a large drawing.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "sim/model/drawing.h"
#include "sim/model/kernel.h"
#include "tests/sim_model/expect_geometry.h"
#include "tests/sim_model/shapes.h"

namespace kestrel::sim {
namespace {

// Builds small drawings and compares what the kernel measures in them with results worked out by
// hand: boxes, meeting points, selections and exploded pieces. One fixture holds a drawing with
// shortcuts for adding and measuring, and a second extends it with a block to repeat in arrays.
// Rows of a table add to the same drawing, so results are asked for by entity id. The last tests
// make drawings of their own to check block names and very deep or very wide nesting.
constexpr double kPi = std::numbers::pi;

using testing::Line;
using testing::Rect;
using testing::Ref;

using testing::ExpectBox;
using testing::ExpectPoints;

// A bulge is the tangent of a quarter of the arc's sweep, positive when counter-clockwise: 0 is
// straight and 1 a half circle. Entry i bends the segment that leaves vertex i, so the last entry
// matters only when the polyline is closed.
PolylineGeom Bulged(std::vector<Vec2> v, std::vector<double> bulges, bool closed = false) {
  return PolylineGeom{std::move(v), closed, 0, std::move(bulges)};
}

// The upper half of the unit circle, from (1, 0) counter-clockwise to (-1, 0).
PolylineGeom TopHalf() { return Bulged({{1, 0}, {-1, 0}}, {1, 0}); }

// Spacings run along the reference's own axes, so a rotation turns the whole grid and not just
// each cell.
InsertGeom Array(std::string block, Vec3 at, std::uint32_t columns, std::uint32_t rows,
                 double columnSpacing, double rowSpacing, double rotation = 0) {
  InsertGeom g = Ref(std::move(block), at, 1, 1, rotation);
  g.columns() = columns;
  g.rows() = rows;
  g.columnSpacing() = columnSpacing;
  g.rowSpacing() = rowSpacing;
  return g;
}

struct Shapes : ::testing::Test {
  Drawing d;
  EntityId Add(Geometry g, SpaceId space = kModelSpace) { return d.Add(space, std::move(g)); }
  std::optional<Box> BoundsOf(EntityId id) const { return Bounds(d, d.entity(id)); }
  std::vector<Vec3> Meet(EntityId a, EntityId b) const {
    return IntersectWith(d, d.entity(a), d.entity(b));
  }
};

TEST_F(Shapes, ArcSegmentsAreBoxedByTheirSweepNotTheirChord) {
  // The points (s, -s) and (s, s) lie on the unit circle at -45 and 45 degrees. The quarter
  // between them has the bulge tan(90/4 degrees), which is tan(kPi / 8), and reaches x = 1, while
  // its chord stays at 0.707.
  const double s = std::sqrt(0.5);
  const SpaceId half = d.AddBlock("HALF");
  Add(TopHalf(), half);
  const SpaceId donut = d.AddBlock("DONUT");
  // The second bulge bends the closing segment, so two vertices make a full circle of radius 1.
  // Scaled by 2 and placed at x = 10, it spans 8 to 12.
  Add(Bulged({{-1, 0}, {1, 0}}, {1, 1}, true), donut);
  struct Row {
    const char* name;
    Geometry g;
    Box want;
  } rows[] = {
      {"half circle counter-clockwise", TopHalf(), {{-1, 0}, {1, 1}}},
      {"half circle clockwise", Bulged({{1, 0}, {-1, 0}}, {-1, 0}), {{-1, -1}, {1, 0}}},
      {"quarter across the quadrant point at 0",
       Bulged({{s, -s}, {s, s}}, {std::tan(kPi / 8), 0}),
       {{s, -s}, {1, s}}},
      {"three quarters across three quadrant points",
       Bulged({{1, 0}, {0, -1}}, {std::tan(3 * kPi / 8), 0}),
       {{-1, -1}, {1, 1}}},
      {"closed two vertices with two half circles",
       Bulged({{-1, 0}, {1, 0}}, {1, 1}, true),
       {{-1, -1}, {1, 1}}},
      {"rectangle with one side bowed out",
       Bulged({{0, 0}, {2, 0}, {2, 1}, {0, 1}}, {0, 1, 0, 0}, true),
       {{0, 0}, {2.5, 1}}},
      {"closing segment bowed out",
       Bulged({{0, 0}, {2, 0}, {2, 1}, {0, 1}}, {0, 0, 0, 1}, true),
       {{-0.5, 0}, {2, 1}}},
      {"donut in a scaled reference", Ref("DONUT", {10, 0, 0}, 2, 2), {{8, -2}, {12, 2}}},
      {"half circle mirrored in Y", Ref("HALF", {0, 5, 0}, 1, -1), {{-1, 4}, {1, 5}}},
      {"half circle mirrored in X", Ref("HALF", {0, 5, 0}, -1, 1), {{-1, 5}, {1, 6}}},
      {"half circle turned a quarter", Ref("HALF", {0, 0, 0}, 1, 1, kPi / 2), {{-1, -1}, {0, 1}}},
  };
  for (const Row& r : rows) ExpectBox(BoundsOf(Add(r.g)), r.want, r.name);
}

TEST_F(Shapes, LinesMeetArcSegmentsOnTheArc) {
  // Half the chord of the unit circle at height 0.5: the square root of 1 - 0.25, about 0.866.
  const double h = std::sqrt(0.75);
  struct Row {
    const char* name;
    Geometry other;
    LineGeom line;
    std::vector<Vec2> want;
  } rows[] = {
      {"through the top, not the chord", TopHalf(), Line(0, -2, 0, 2), {{0, 1}}},
      {"across twice, in the line's direction",
       TopHalf(),
       Line(-2, 0.5, 2, 0.5),
       {{-h, 0.5}, {h, 0.5}}},
      {"the other way along", TopHalf(), Line(2, 0.5, -2, 0.5), {{h, 0.5}, {-h, 0.5}}},
      {"tangent at the top", TopHalf(), Line(-2, 1, 2, 1), {{0, 1}}},
      {"across the chord only", TopHalf(), Line(0.5, -0.5, 0.5, 0.5), {}},
      {"clockwise arc below", Bulged({{1, 0}, {-1, 0}}, {-1, 0}), Line(0, -2, 0, 2), {{0, -1}}},
      {"vertex shared by an arc and a straight segment counts once",
       Bulged({{1, 0}, {-1, 0}, {-1, -2}}, {1, 0, 0}),
       Line(-3, 0, 3, 0),
       {{-1, 0}, {1, 0}}},
      {"line ending on the arc ends there exactly", TopHalf(), Line(0, 1, 0, 3), {{0, 1}}},
      {"closing arc of a bowed rectangle",
       Bulged({{0, 0}, {2, 0}, {2, 1}, {0, 1}}, {0, 0, 0, 1}, true),
       Line(-1, 0.5, 3, 0.5),
       {{2, 0.5}, {-0.5, 0.5}}},
  };
  for (const Row& r : rows) {
    const EntityId other = Add(r.other);
    const EntityId line = Add(r.line);
    // Points come segment by segment along the polyline, and within one arc in the line's
    // direction. That is why the bowed rectangle gives x = 2 before x = -0.5, although the line
    // runs from left to right.
    ExpectPoints(Meet(line, other), r.want, r.name);
    // Swapping the arguments must change neither the points nor their order.
    ExpectPoints(Meet(other, line), r.want, std::string(r.name) + ", arguments swapped");
  }
}

TEST_F(Shapes, SelectionSeesTheArcNotTheChord) {
  const EntityId arc = Add(TopHalf());
  struct Row {
    const char* name;
    Box rect;
    bool crossing;
    bool found;
  } rows[] = {
      {"crossing at the top", {{-0.1, 0.95}, {0.1, 1.05}}, true, true},
      {"crossing at the chord's middle", {{-0.1, -0.05}, {0.1, 0.05}}, true, false},
      {"window over the chord only", {{-1.01, -0.01}, {1.01, 0.5}}, false, false},
      {"window over the whole arc", {{-1.01, -0.01}, {1.01, 1.01}}, false, true},
  };
  for (const Row& r : rows) {
    // A crossing selection takes whatever touches the rectangle, a window only what lies wholly
    // inside. The window over the chord ends at y = 0.5 and so misses the arc's top at y = 1.
    const std::vector<EntityId> got = SelectInRect(d, r.rect, r.crossing);
    EXPECT_EQ(got, r.found ? std::vector<EntityId>{arc} : std::vector<EntityId>{}) << r.name;
  }
}

TEST_F(Shapes, ExplodedArcsKeepTheirBulgesTurnedByAMirror) {
  const SpaceId half = d.AddBlock("HALF");
  Add(TopHalf(), half);
  const EntityId plain = Add(Ref("HALF", {3, 0, 0}));
  // Mirroring reverses the arc's direction, so the exploded piece needs the opposite bulge. Kept
  // at 1, it would cover y from 0 to 1 where the reference covers -1 to 0.
  const EntityId mirrored = Add(Ref("HALF", {0, 0, 0}, 1, -1));
  for (const EntityId ref : {plain, mirrored}) {
    const Box want = *BoundsOf(ref);
    const std::vector<EntityId> parts = Explode(d, ref);
    ASSERT_EQ(parts.size(), 1u);
    ExpectBox(BoundsOf(parts[0]), want, "the exploded piece covers what the reference did");
  }
}

// A block "SYM": the rectangle (0,0)-(2,1) and a text inside it.
struct Arrays : Shapes {
  // Initialised after the base, so the drawing exists by then, and before the constructor body,
  // which fills the block.
  SpaceId sym = d.AddBlock("SYM");
  Arrays() {
    Add(Rect(0, 0, 2, 1), sym);
    Add(TextGeom{{0, 0, 0}, "K1", 0.5}, sym);
  }
};

TEST_F(Arrays, OneEntityCoversEveryCell) {
  struct Row {
    const char* name;
    InsertGeom g;
    Box want;
  } rows[] = {
      {"3 x 2", Array("SYM", {0, 0, 0}, 3, 2, 5, 4), {{0, 0}, {12, 5}}},
      {"negative spacings", Array("SYM", {0, 0, 0}, 2, 2, -5, -4), {{-5, -4}, {2, 1}}},
      {"turned a quarter: columns up, rows to the left",
       Array("SYM", {0, 0, 0}, 3, 2, 5, 4, kPi / 2),
       {{-5, 0}, {0, 12}}},
      {"one cell", Array("SYM", {1, 1, 0}, 1, 1, 5, 4), {{1, 1}, {3, 2}}},
  };
  for (const Row& r : rows) {
    const EntityId id = Add(r.g);
    // For 3 x 2 cells the width is 2 steps of 5 plus a cell of 2, which is 12, and the height one
    // step of 4 plus 1, which is 5. A quarter turn maps (x, y) to (-y, x), giving -5 to 0 and 0 to
    // 12.
    ExpectBox(BoundsOf(id), r.want, r.name);
    EXPECT_EQ(ClassName(d.entity(id).geom),
              IsArray(r.g) ? "AcDbMInsertBlock" : "AcDbBlockReference")
        << r.name;
    // The spatial index holds the whole array: a query at the far cell finds it.
    const Box far{{r.want.max.x - 0.1, r.want.max.y - 0.1}, r.want.max};
    // Arrays from earlier rows stay in the drawing and may cover the same corner, so the query can
    // return several ids; the newest is expected last.
    EXPECT_EQ(d.Query(far).back(), id) << r.name;
  }
}

TEST_F(Arrays, ALineMeetsEveryCellItCrosses) {
  const EntityId array = Add(Array("SYM", {0, 0, 0}, 3, 2, 5, 4));
  const EntityId row0 = Add(Line(-1, 0.5, 13, 0.5));
  // Cells follow one another along the row, and in each cell the right side's point comes before
  // the left's.
  ExpectPoints(Meet(row0, array), {{2, 0.5}, {0, 0.5}, {7, 0.5}, {5, 0.5}, {12, 0.5}, {10, 0.5}},
               "along the first row, cell by cell");
  const EntityId column1 = Add(Line(6, -1, 6, 6));
  ExpectPoints(Meet(column1, array), {{6, 0}, {6, 1}, {6, 4}, {6, 5}}, "up the second column");
  // Rows cover y from 0 to 1 and from 4 to 5. This line runs through the array's overall box but
  // through no cell, so testing the box alone would not do.
  const EntityId between = Add(Line(-1, 2.5, 13, 2.5));
  EXPECT_TRUE(Meet(between, array).empty());
}

TEST_F(Arrays, ExplodeGivesEveryCellsEntities) {
  const EntityId array = Add(Array("SYM", {10, 0, 0}, 3, 2, 5, 4));
  const std::vector<EntityId> parts = Explode(d, array);
  // Six cells of two entities each, the rectangle and the text.
  ASSERT_EQ(parts.size(), 12u);
  std::vector<Vec2> corners;
  for (const EntityId id : parts) {
    if (const auto* p = std::get_if<PolylineGeom>(&d.entity(id).geom)) {
      corners.push_back(p->vertices.front());
    }
  }
  // The first vertex of each rectangle marks its cell's corner. Columns advance fastest, then
  // rows.
  const std::vector<Vec2> want = {{10, 0}, {15, 0}, {20, 0}, {10, 4}, {15, 4}, {20, 4}};
  EXPECT_EQ(corners, want);
  // Explode adds the pieces and leaves the reference itself in the drawing.
  EXPECT_FALSE(d.entity(array).erased);
}

TEST(BlockNames, FoundWithoutRegardToCaseAfterEveryChange) {
  Drawing d;
  const SpaceId a = d.AddBlock("Door");
  EXPECT_EQ(d.FindBlock("DOOR"), a);
  // Adding a name that exists in another case gives back the existing block instead of a second
  // one.
  EXPECT_EQ(d.AddBlock("dOOR"), a);
  const Drawing::Additions mark = d.Mark();
  const SpaceId b = d.AddBlock("Window");
  // Redefining renames the block: the old name must stop leading to it, and the new one must lead
  // to the same id.
  d.DefineBlock(b, "Casement", {});
  EXPECT_FALSE(d.FindBlock("window"));
  EXPECT_EQ(d.FindBlock("CASEMENT"), b);
  // Takes back what was added since the mark, so the second block goes together with its new name,
  // while the first, added earlier, is still found.
  d.DropAdditions(mark);
  EXPECT_FALSE(d.FindBlock("Casement"));
  EXPECT_EQ(d.FindBlock("door"), a);
  EXPECT_EQ(d.FindBlock("*model_space"), kModelSpace);
}

TEST(BlockNames, AChainOfManyNestedDefinitionsMeasuresWithoutOverflow) {
  // Each block inserts the next: the walk goes no deeper than it can, and every name is found
  // by an index, not a scan over the definitions.
  Drawing d;
  constexpr int kBlocks = 30001;
  for (int i = 0; i < kBlocks; ++i) d.AddBlock("B" + std::to_string(i));
  // Stops one short, since the last block has no successor; it gets the line instead.
  for (int i = 0; i + 1 < kBlocks; ++i) {
    d.Add(*d.FindBlock("B" + std::to_string(i)), Ref("B" + std::to_string(i + 1), {1, 0, 0}));
  }
  d.Add(*d.FindBlock("B" + std::to_string(kBlocks - 1)), Line(0, 0, 1, 1));
  const EntityId top = d.Add(kModelSpace, Ref("B0", {0, 0, 0}));
  EXPECT_FALSE(Bounds(d, d.entity(top)));  // the line lies deeper than any host follows
  // This is B29998, which inserts B29999, which inserts B30000 with the line. Each of the two
  // steps shifts by 1 in x, so the unit line lands at 2 to 3.
  const EntityId near = d.Add(kModelSpace, Ref("B" + std::to_string(kBlocks - 3), {0, 0, 0}));
  ExpectBox(Bounds(d, d.entity(near)), {{2, 0}, {3, 1}}, "three levels from the line");
}

TEST(BlockNames, AFanOutOfDefinitionsIsMeasuredOnceADefinition) {
  // Each level inserts the next twice, one unit apart: 2^40 leaves, 41 definitions. A walk over
  // every use would never end; the box is 41 units wide. Under a quarter turn the same.
  Drawing d;
  constexpr int kLevels = 40;
  for (int i = 0; i <= kLevels; ++i) d.AddBlock("L" + std::to_string(i));
  for (int i = 0; i < kLevels; ++i) {
    const SpaceId level = *d.FindBlock("L" + std::to_string(i));
    d.Add(level, Ref("L" + std::to_string(i + 1), {0, 0, 0}));
    d.Add(level, Ref("L" + std::to_string(i + 1), {1, 0, 0}));
  }
  d.Add(*d.FindBlock("L" + std::to_string(kLevels)), Line(0, 0, 1, 1));
  const EntityId plain = d.Add(kModelSpace, Ref("L0", {0, 0, 0}));
  ExpectBox(Bounds(d, d.entity(plain)), {{0, 0}, {41, 1}}, "plain");
  const EntityId mirrored = d.Add(kModelSpace, Ref("L0", {0, 0, 0}, -2, 1));
  ExpectBox(Bounds(d, d.entity(mirrored)), {{-82, 0}, {0, 1}}, "mirrored and stretched");
  const EntityId turned = d.Add(kModelSpace, Ref("L0", {0, 0, 0}, 1, 1, kPi / 2));
  const std::optional<Box> b = Bounds(d, d.entity(turned));
  ASSERT_TRUE(b);
  // A quarter turn sends the height of 1 to x = -1 and the width of 41 to y. The cosine of kPi / 2
  // is not exactly zero in floating point, hence the tolerance.
  EXPECT_NEAR(b->min.x, -1, 1e-9);
  EXPECT_NEAR(b->max.y, 41, 1e-9);
}

}  // namespace
}  // namespace kestrel::sim
