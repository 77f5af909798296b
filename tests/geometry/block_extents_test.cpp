// Block extents: the measured definition, the outline carried onto a reference, and the three
// handlers that draw outlines.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "geometry/block_extents.h"
#include "host/host_objects.h"
#include "platform/ascii.h"
#include "tests/support/form_fixture.h"

namespace kestrel::testing {
namespace {

using Lines = std::vector<std::string>;
// A quarter turn in radians, the unit of the rotations and arc angles here.
constexpr double kHalfPi = std::numbers::pi / 2;
// Turned corners go through sine and cosine, so 0 can come out as a tiny remainder; exact
// comparison would fail on it.
constexpr double kTol = 1e-9;

struct XY {
  double x, y;
};

// Compares a flat list x0, y0, x1, y1 and so on with corner pairs. The order counts: the same
// rectangle started at another corner fails. The size check leaves only this helper, before an
// index could run past the end; the calling test goes on.
void ExpectOutline(const std::vector<double>& got, const std::vector<XY>& want) {
  ASSERT_EQ(got.size(), 2 * want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("vertex " + std::to_string(i));
    EXPECT_NEAR(got[2 * i], want[i].x, kTol);
    EXPECT_NEAR(got[2 * i + 1], want[i].y, kTol);
  }
}

// The polyline must be closed, so its four corners are expected without the first one repeated at
// the end.
void ExpectPolyline(const sim::PolylineGeom& p, const std::vector<XY>& want) {
  EXPECT_TRUE(p.closed);
  std::vector<double> got;
  for (const sim::Vec2& v : p.vertices) {
    got.push_back(v.x);
    got.push_back(v.y);
  }
  ExpectOutline(got, want);
}

class BlockExtentsTest : public FormFixture {
 protected:
  // "SYM": the frame (0,0)-(2,1) as a line and a polyline, a circle inside it, and a text.
  sim::SpaceId AddSymbol(const std::string& name = "SYM") {
    // The id is returned so that a test can add more entities to the same definition. The circle
    // and the line stay within the frame and the text is not measured, so the extents are
    // (0,0)-(2,1) from three of the four entities.
    const sim::SpaceId b = drawing().AddBlock(name);
    drawing().Add(b, sim::LineGeom{{0, 0, 0}, {2, 0, 0}});
    drawing().Add(b, sim::PolylineGeom{{{0, 0}, {2, 0}, {2, 1}, {0, 1}}, true, 0});
    drawing().Add(b, sim::CircleGeom{{1, 0.5, 0}, 0.25});
    drawing().Add(b, sim::TextGeom{{0, 0, 0}, "K1"});
    return b;
  }
  sim::Handle Insert(const std::string& block, sim::Vec3 at, double sx = 1, double sy = 1,
                     double rotation = 0) {
    // The Z scale is fixed at 1; the rotation is in radians.
    return HandleOf(
        drawing().Add(sim::kModelSpace, sim::InsertGeom{block, at, sx, sy, 1, rotation}));
  }
  // Fetches the entity through the document by the text of its handle, so the test works on the
  // host's object and not on the simulation's record.
  HostBlockReference Reference(sim::Handle h) {
    return HostBlockReference::From(Document().HandleToObject(sim::HandleText(h)));
  }
  // Live model-space entities other than block references and polylines: exploded leftovers.
  int Leftovers() {
    // Polylines are left out because a handler's own outline is one. A copied polyline left behind
    // therefore does not show here; the tests catch it by counting the live polylines as well.
    int n = 0;
    for (const sim::Entity& e : LiveEntities()) {
      if (!std::holds_alternative<sim::InsertGeom>(e.geom) &&
          !std::holds_alternative<sim::PolylineGeom>(e.geom))
        ++n;
    }
    return n;
  }
};

// --- Definition extents
// ---------------------------------------------------------------------------

TEST_F(BlockExtentsTest, DefinitionExtentsCoverVisibleContributingClassesOnly) {
  struct Case {
    const char* name;
    std::vector<std::pair<sim::Geometry, std::string>> entities;
    // What Extents returns. When false, the corner values are not looked at and both results must
    // stay empty.
    bool expected;
    XY lower, upper;
  };
  // The flags are set through the reference AddLayer returns. Entities below name these layers as
  // "HIDDEN" and "ice" too, and must be left out just the same.
  drawing().AddLayer("Hidden").on = false;
  drawing().AddLayer("Ice").frozen = true;
  const sim::LineGeom frame{{0, 0, 0}, {2, 1, 0}};
  // In the first case each side comes from a different entity: the polyline gives the lower corner
  // (-1,-2), the arc about (3,0) with radius 1 reaches x = 4, and the circle about (1,1) with
  // radius 0.5 reaches y = 1.5.
  const Case cases[] = {
      {"all four classes",
       {{sim::LineGeom{{0, 0, 0}, {2, 0, 0}}, "0"},
        {sim::CircleGeom{{1, 1, 0}, 0.5}, "0"},
        {sim::ArcGeom{{3, 0, 0}, 1, 0, kHalfPi}, "0"},
        {sim::PolylineGeom{{{-1, -2}, {0, -1}}, false, 0}, "0"}},
       true,
       {-1, -2},
       {4, 1.5}},
      {"text and attribute definitions do not count",
       {{frame, "0"},
        {sim::TextGeom{{-50, -50, 0}, "far"}, "0"},
        {sim::AttdefGeom{{60, 60, 0}, "TAG", "", "", false, 2.5}, "0"}},
       true,
       {0, 0},
       {2, 1}},
      {"text only", {{sim::TextGeom{{0, 0, 0}, "K1"}, "0"}}, false, {}, {}},
      {"layer off and layer frozen",
       {{frame, "0"},
        {sim::CircleGeom{{10, 10, 0}, 1}, "Hidden"},
        {sim::CircleGeom{{-10, -10, 0}, 1}, "Ice"}},
       true,
       {0, 0},
       {2, 1}},
      {"layer differing in case only",
       {{frame, "0"}, {sim::CircleGeom{{10, 10, 0}, 1}, "HIDDEN"}},
       true,
       {0, 0},
       {2, 1}},
      {"only hidden geometry", {{frame, "ice"}}, false, {}, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one drawing, so each definition gets a name of its own, B0, B1 and so on.
    const std::string name = "B" + std::to_string(n++);
    const sim::SpaceId b = drawing().AddBlock(name);
    for (const auto& [g, layer] : c.entities) drawing().Add(b, g, layer);
    // New for each case; otherwise the corners of an earlier case would make the emptiness check
    // fail.
    Variant lower, upper;
    ASSERT_EQ(BlockDefinitions(host.services()).Extents(Document(), name, nullptr, lower, upper),
              c.expected);
    if (!c.expected) {
      EXPECT_TRUE(lower.IsEmpty());
      EXPECT_TRUE(upper.IsEmpty());
      continue;
    }
    EXPECT_NEAR(lower.DoubleAt(0), c.lower.x, kTol);
    EXPECT_NEAR(lower.DoubleAt(1), c.lower.y, kTol);
    EXPECT_NEAR(upper.DoubleAt(0), c.upper.x, kTol);
    EXPECT_NEAR(upper.DoubleAt(1), c.upper.y, kTol);
  }
}

// The definition's own geometry decides, wherever the drawing lies: the drawing's extents used to
// be the start values, which clipped a definition lying outside them.
TEST_F(BlockExtentsTest, DefinitionExtentsDoNotDependOnTheDrawingsExtents) {
  struct Case {
    const char* name;
    sim::Vec3 drawingFrom, drawingTo;
  };
  const Case cases[] = {
      {"drawing encloses the definition", {-100, -100, 0}, {100, 100, 0}},
      {"drawing far up and right", {1000, 1000, 0}, {1010, 1010, 0}},
      {"drawing far down and left", {-1010, -1010, 0}, {-1000, -1000, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A host for each case, so that the call counts below start from zero and the line in model
    // space alone decides where the drawing lies.
    sim::SimHost fresh;
    const sim::SpaceId b = fresh.drawing().AddBlock("SYM");
    fresh.drawing().Add(b, sim::LineGeom{{0, 0, 3}, {2, 1, 3}});
    fresh.drawing().Add(sim::kModelSpace, sim::LineGeom{c.drawingFrom, c.drawingTo});
    const HostDocument doc = HostApplication(fresh.application()).ActiveDocument();
    Variant lower, upper;
    ASSERT_TRUE(BlockDefinitions(fresh.services()).Extents(doc, "SYM", nullptr, lower, upper));
    // Compared exactly, as these whole numbers are only passed through. The height 3 shows that Z
    // is carried along as well.
    EXPECT_EQ(ToDoubles(lower), (std::vector<double>{0, 0, 3}));
    EXPECT_EQ(ToDoubles(upper), (std::vector<double>{2, 1, 3}));
    // The drawing's extents would be read as a host variable; no such call may be made.
    EXPECT_EQ(fresh.calls().count("GetVariable"), 0u);
    // The member's layer, and that layer's flags by name: nothing of the layer table besides.
    EXPECT_EQ(fresh.calls().at("Layer"), 1);
    EXPECT_EQ(fresh.calls().at("LayerOn"), 1);
    // The definition's members in one round trip, with no count.
    EXPECT_EQ(fresh.calls().count("Count"), 0u);
    EXPECT_EQ(fresh.calls().at("_NewEnum"), 1);
    EXPECT_EQ(fresh.calls().at("Next"), 1);
  }
}

// Unlike layer names, a definition's name is matched with its letter case, and the beginning of a
// name is not enough.
TEST_F(BlockExtentsTest, DefinitionNamesMatchExactly) {
  AddSymbol("Sym");
  Variant lower, upper;
  EXPECT_FALSE(BlockDefinitions(host.services()).Extents(Document(), "SYM", nullptr, lower, upper));
  EXPECT_FALSE(BlockDefinitions(host.services()).Extents(Document(), "Sy", nullptr, lower, upper));
  EXPECT_TRUE(BlockDefinitions(host.services()).Extents(Document(), "Sym", nullptr, lower, upper));
}

TEST_F(BlockExtentsTest, DefinitionFailureIsLetOutAndLeavesTheCornersAlone) {
  AddSymbol();
  // The second box is refused, when one entity has already been measured. That partial result must
  // not reach the caller's corners, and here the error leaves as an exception, where the outline
  // routines return false.
  host.FailCall("GetBoundingBox", 2);
  Variant lower, upper;
  EXPECT_THROW(
      (void)BlockDefinitions(host.services()).Extents(Document(), "SYM", nullptr, lower, upper),
      HostError);
  EXPECT_TRUE(lower.IsEmpty());
  EXPECT_TRUE(upper.IsEmpty());
}

// A host whose block collection holds two definitions of one name (the simulated drawing keeps
// names unique), to show that only the first is measured.
class FakeObject : public Dispatch {
 public:
  // std::less<> lets find take the string_view directly, without building a std::string for each
  // lookup.
  std::map<std::string, Variant, std::less<>> props;
  std::vector<DispatchPtr> items;
  // The two corners handed out by GetBoundingBox, lower first; left empty on objects that stand
  // for collections or documents.
  Variant box[2];

  Variant Get(std::string_view m, std::span<Variant>) override {
    // The count is taken from the items and is not a stored property; a name found nowhere throws
    // the host's own kind of error.
    if (m == "Count") return Variant(static_cast<std::int32_t>(items.size()));
    const auto it = props.find(m);
    if (it == props.end()) throw HostError(HostErrorCode::kUnknownName, std::string(m));
    return it->second;
  }
  // Refuses each write, so code that changes an object while measuring it would fail the test.
  void Put(std::string_view m, const Variant&, std::span<Variant>) override {
    throw HostError(HostErrorCode::kUnknownName, std::string(m));
  }
  Variant Call(std::string_view m, std::span<Variant> args) override {
    if (m == "Item" && args[0].IsText()) {
      // As a host that allows two definitions of one name finds it: the first, in any case.
      for (const DispatchPtr& item : items) {
        // Returns the first match without regard to case, so a lookup of "SYM" may give "Sym". The
        // caller has to check the spelling itself.
        if (EqualsIgnoreAsciiCase(item->Get("Name").ToText(), args[0].ToText())) {
          return Variant(item);
        }
      }
      throw HostError(HostErrorCode::kInvalidArgument, "Item", "no such name");
    }
    // Indexes start at 0. A number out of range throws from at(), and so does a negative one,
    // since it turns into a very large size.
    if (m == "Item") return Variant(items.at(static_cast<std::size_t>(args[0].ToInt32())));
    if (m == "GetBoundingBox") {
      // The span refers to the caller's own arguments, so assigning to its elements is how the
      // corners get back; the return value stays empty. The caller must pass two arguments.
      args[0] = box[0];
      args[1] = box[1];
      return {};
    }
    throw HostError(HostErrorCode::kUnknownName, std::string(m));
  }
  DispatchPtr Query(const Guid&) override { throw HostError(HostErrorCode::kNoInterface, "Query"); }
};

// A definition holding a single line whose box is simply stated: no geometry is computed, so a and
// b must be given as lower and upper corner.
std::shared_ptr<FakeObject> FakeDefinition(const std::string& name, XY a, XY b) {
  auto line = std::make_shared<FakeObject>();
  line->props["ObjectName"] = Variant("AcDbLine");
  line->props["Layer"] = Variant("0");
  line->box[0] = MakePoint3(a.x, a.y, 0);
  line->box[1] = MakePoint3(b.x, b.y, 0);
  auto def = std::make_shared<FakeObject>();
  def->props["Name"] = Variant(name);
  def->items = {line};
  return def;
}

// The collection finds a name without regard to letter case, and gives the first of two; the
// definition measured is the first of exactly the name asked.
TEST_F(BlockExtentsTest, OnlyTheFirstDefinitionOfTheNameIsMeasured) {
  // The boxes differ so that the result tells which definition was used. In the second case the
  // lookup by name yields "Sym" with (-9,-9)-(9,9), so the search has to go on to the first "SYM",
  // and must stop before the one with (-5,-5)-(5,5).
  struct Case {
    const char* name;
    std::vector<std::shared_ptr<FakeObject>> definitions;
  };
  const Case cases[] = {
      {"two of one name",
       {FakeDefinition("OTHER", {-9, -9}, {9, 9}), FakeDefinition("SYM", {0, 0}, {2, 1}),
        FakeDefinition("SYM", {-5, -5}, {5, 5})}},
      {"another spelling first",
       {FakeDefinition("Sym", {-9, -9}, {9, 9}), FakeDefinition("SYM", {0, 0}, {2, 1}),
        FakeDefinition("SYM", {-5, -5}, {5, 5})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = std::make_shared<FakeObject>();
    // Left without items: the line's layer "0" is not in the collection, and the line must be
    // measured nevertheless.
    auto layers = std::make_shared<FakeObject>();
    auto blocks = std::make_shared<FakeObject>();
    // Copies the pointers as DispatchPtr, the element type of items; the objects themselves are
    // shared with the case table.
    blocks->items.assign(c.definitions.begin(), c.definitions.end());
    doc->props["Layers"] = Variant(DispatchPtr(layers));
    doc->props["Blocks"] = Variant(DispatchPtr(blocks));

    Variant lower, upper;
    ASSERT_TRUE(
        BlockDefinitions(host.services()).Extents(HostDocument(doc), "SYM", nullptr, lower, upper));
    EXPECT_EQ(ToDoubles(lower), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(ToDoubles(upper), (std::vector<double>{2, 1, 0}));
  }
}

// --- BlockOutline and BlockOutlineIntf ----------------------------------------------------------

struct OutlineCase {
  const char* name;
  sim::Vec3 at;
  double sx, sy, rotation, margin;
  // The corners in the definition's order: lower left, lower right, upper right, upper left, each
  // then transformed. They are not sorted again after a turn or a mirroring.
  std::vector<XY> expected;
};

// Scale first, then margin, then rotation, then the move. In the half turn, corner (2,1) is scaled
// to (4,1), turned to (-4,-1) and moved by (1,1) to (-3,0). The margin is added after scaling:
// with X scale -1 the first edge goes to -0.5, not 0.5.
const OutlineCase kOutlineCases[] = {
    {"identity", {0, 0, 0}, 1, 1, 0, 0, {{0, 0}, {2, 0}, {2, 1}, {0, 1}}},
    {"quarter turn at (10,10)",
     {10, 10, 0},
     1,
     1,
     kHalfPi,
     0,
     {{10, 10}, {10, 12}, {9, 12}, {9, 10}}},
    {"scaled and moved", {5, 5, 7}, 2, 3, 0, 0, {{5, 5}, {9, 5}, {9, 8}, {5, 8}}},
    {"margin widens",
     {0, 0, 0},
     1,
     1,
     0,
     0.5,
     {{-0.5, -0.5}, {2.5, -0.5}, {2.5, 1.5}, {-0.5, 1.5}}},
    // Mirrored in X: the corners are not re-sorted, so the margin moves the X edges inward.
    {"negative X scale with margin",
     {0, 0, 0},
     -1,
     1,
     0,
     0.5,
     {{-0.5, -0.5}, {-1.5, -0.5}, {-1.5, 1.5}, {-0.5, 1.5}}},
    {"half turn, scaled", {1, 1, 0}, 2, 1, std::numbers::pi, 0, {{1, 1}, {-3, 1}, {-3, 0}, {1, 0}}},
};

TEST_F(BlockExtentsTest, OutlineIsScaledWidenedRotatedAndMovedByBothRoutines) {
  AddSymbol();
  for (const OutlineCase& c : kOutlineCases) {
    SCOPED_TRACE(c.name);
    const sim::Handle h = Insert("SYM", c.at, c.sx, c.sy, c.rotation);
    const HostBlockReference ref = Reference(h);
    // Filled by the two routines for the same reference: one is given it as a Variant, the other
    // as the typed object.
    Variant late, early;
    BlockDefinitions defs(host.services());
    ASSERT_TRUE(BlockOutline(defs, Document(), ref.AsVariant(), late, c.margin));
    ASSERT_TRUE(BlockOutlineIntf(defs, Document(), ref, early, c.margin));
    EXPECT_EQ(late.LowerBound(), 0);
    // Eight numbers, four pairs of x and y. The insertion height, 7 in the scaled case, does not
    // appear.
    EXPECT_EQ(late.UpperBound(), 7);
    ExpectOutline(ToDoubles(late), c.expected);
    // Exact, without tolerance: both routines have to do the same arithmetic in the same order.
    EXPECT_EQ(ToDoubles(early), ToDoubles(late));
  }
}

TEST_F(BlockExtentsTest, OutlineFailsQuietlyAndLeavesTheOutlineAlone) {
  struct Case {
    const char* name;
    const char* block;
    const char* failMember;  // null: no fault
  };
  AddSymbol();
  const sim::SpaceId textOnly = drawing().AddBlock("TXT");
  drawing().Add(textOnly, sim::TextGeom{{0, 0, 0}, "K1"});
  const Case cases[] = {
      {"text-only block", "TXT", nullptr},
      {"rotation refused", "SYM", "Rotation"},
      {"insertion point refused", "SYM", "InsertionPoint"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reference is fetched before the fault is set, so the refusal meets the outline routine
    // and not the preparation.
    const HostBlockReference ref = Reference(Insert(c.block, {0, 0, 0}));
    if (c.failMember) host.FailCall(c.failMember, 1);
    Variant late, early;
    BlockDefinitions defs(host.services());
    EXPECT_FALSE(BlockOutline(defs, Document(), ref.AsVariant(), late, 0));
    // A fault is kept for the caller; a block that shows nothing is no fault.
    EXPECT_EQ(defs.failure != nullptr, c.failMember != nullptr);
    // Set anew because the first routine has used the fault up; the count starts at the moment it
    // is set.
    if (c.failMember) host.FailCall(c.failMember, 1);
    EXPECT_FALSE(BlockOutlineIntf(defs, Document(), ref, early, 0));
    EXPECT_EQ(defs.failure != nullptr, c.failMember != nullptr);
    if (c.failMember) {
      // The kept error can be thrown later by a caller that wants to report it, although the
      // routine itself only returned false.
      EXPECT_THROW(defs.RethrowFailure(), HostError);
    }
    EXPECT_TRUE(late.IsEmpty());
    EXPECT_TRUE(early.IsEmpty());
  }
}

// --- Button11: oriented outline ----------------------------------------------------------------

TEST_F(BlockExtentsTest, Button11DrawsTheRotatedOutlineAsAClosedPolyline) {
  AddSymbol();
  // The reference is inserted and its pick queued before the click. It is the quarter turn at
  // (10,10) from the outline table, so the same four corners are expected.
  host.script().Push(sim::PickEntity{Insert("SYM", {10, 10, 0}, 1, 1, kHalfPi)});

  form.Button11Click();

  const auto polylines = Live<sim::PolylineGeom>();
  // The polyline inside the definition is not in model space and does not count, so the one found
  // is what the handler drew.
  ASSERT_EQ(polylines.size(), 1u);
  ExpectPolyline(polylines[0], {{10, 10}, {10, 12}, {9, 12}, {9, 10}});
  EXPECT_TRUE(memo().empty());
  ExpectMinimisedAndRestored();
  ASSERT_EQ(host.script().prompts().size(), 1u);
  EXPECT_EQ(host.script().prompts()[0].text, "ブロックを選択");
}

TEST_F(BlockExtentsTest, Button11DrawsNothingWithoutAMeasurableBlock) {
  const sim::SpaceId textOnly = drawing().AddBlock("TXT");
  drawing().Add(textOnly, sim::TextGeom{{0, 0, 0}, "K1"});
  struct Case {
    const char* name;
    sim::Answer pick;
  };
  // The picked entities are inserted while this table is built, so they are all in the drawing
  // from the first round on.
  const Case cases[] = {
      {"text-only block", sim::PickEntity{Insert("TXT", {0, 0, 0})}},
      {"a line", sim::PickEntity{AddLine({0, 5, 0}, {5, 5, 0})}},
      {"cancelled", sim::Cancel{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The states add up over clicks; without clearing, the check at the end of the round would see
    // those of earlier rounds as well.
    windowStates.clear();
    host.script().Push(c.pick);
    form.Button11Click();
    EXPECT_TRUE(Live<sim::PolylineGeom>().empty());
    EXPECT_TRUE(memo().empty());
    ExpectMinimisedAndRestored();
  }
}

// --- Button9: axis-aligned outline by explosion ------------------------------------------------

const std::regex kTimeLine("[0-9]+msec");

// Exploding gives five copies: the four of the symbol and the circle on the hidden layer. Line,
// polyline and inner circle are measured, hence cnt=3; the text and the hidden circle are not. The
// far circle at (50,50) would spoil the outline if it were, and it still has to be deleted.
TEST_F(BlockExtentsTest, Button9MeasuresVisibleExplodedCopiesAndDeletesThemAll) {
  drawing().AddLayer("Hidden").on = false;
  const sim::SpaceId b = AddSymbol();                                       // 4 entities
  drawing().Add(b, sim::CircleGeom{{50, 50, 0}, 1}, "HIDDEN");              // layer off
  drawing().Add(b, sim::AttdefGeom{{0, 0, 0}, "TAG", "", "", false, 2.5});  // dropped by explode
  host.script().Push(sim::PickEntity{Insert("SYM", {10, 20, 0})});

  form.Button9Click();

  ASSERT_EQ(memo().size(), 3u);
  EXPECT_EQ(memo()[0], "4");  // five exploded entities: bounds 0..4
  EXPECT_EQ(memo()[1], "cnt=3");
  // The elapsed time differs from run to run, so only the form of the line is checked.
  EXPECT_TRUE(std::regex_match(memo()[2], kTimeLine)) << memo()[2];
  const auto polylines = Live<sim::PolylineGeom>();
  ASSERT_EQ(polylines.size(), 1u);
  ExpectPolyline(polylines[0], {{10, 20}, {12, 20}, {12, 21}, {10, 21}});
  EXPECT_EQ(Leftovers(), 0);
  EXPECT_EQ(Calls("Delete"), 5);
  ExpectMinimisedAndRestored();
}

TEST_F(BlockExtentsTest, Button9WithNothingContributingPrintsCountZeroAndDrawsNothing) {
  const sim::SpaceId textOnly = drawing().AddBlock("TXT");
  drawing().Add(textOnly, sim::TextGeom{{0, 0, 0}, "K1"});
  host.script().Push(sim::PickEntity{Insert("TXT", {0, 0, 0})});

  form.Button9Click();

  ASSERT_EQ(memo().size(), 3u);
  // One copy, so the upper bound is 0. The text measures nothing but was copied all the same, and
  // must be gone at the end.
  EXPECT_EQ(memo()[0], "0");
  EXPECT_EQ(memo()[1], "cnt=0");
  EXPECT_TRUE(std::regex_match(memo()[2], kTimeLine)) << memo()[2];
  EXPECT_TRUE(Live<sim::PolylineGeom>().empty());
  EXPECT_EQ(Leftovers(), 0);
}

// A refused call in the middle of the loop used to leave the copies not yet reached behind.
TEST_F(BlockExtentsTest, Button9RemovesEveryExplodedCopyWhenACallFails) {
  struct Case {
    const char* name;
    const char* member;
    // Which call of the member is refused, counted from the moment the fault is set.
    int nth;
  };
  // The faults strike at different stages: while classifying, filtering by layer, measuring,
  // deleting and reading the drawing's extents. Clean-up has to work from each of them.
  const Case cases[] = {
      {"second bounding box", "GetBoundingBox", 2},
      {"second copy's class (first is the pick's)", "EntityName", 3},
      {"first delete", "Delete", 1},
      {"third layer", "Layer", 3},
      {"drawing extents", "GetVariable", 1},
  };
  AddSymbol();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    windowStates.clear();
    host.script().Push(sim::PickEntity{Insert("SYM", {10, 20, 0})});
    host.FailCall(c.member, c.nth);
    form.Button9Click();
    // Holds for the refused delete as well, so one refusal must not leave that copy in the
    // drawing. References from earlier rounds stay but are not counted.
    EXPECT_EQ(Leftovers(), 0);
    // Covers two things at once: no outline was drawn from an unfinished measurement, and the
    // exploded copy of the symbol's own polyline is gone.
    EXPECT_TRUE(Live<sim::PolylineGeom>().empty());
    ExpectMinimisedAndRestored();
  }
}

// --- Button13: the host's own bounding box -----------------------------------------------------

TEST_F(BlockExtentsTest, Button13OutlinesTheHostsBoundingBox) {
  const sim::SpaceId b = drawing().AddBlock("B13");
  drawing().Add(b, sim::PolylineGeom{{{0, 0}, {2, 0}, {2, 1}, {0, 1}}, true, 0});
  drawing().AddLayer("Hidden").on = false;
  // The circle spans x from 2.5 to 3.5 and y from 0 to 1, so it moves only the right edge:
  // inserted at (10,20), the box ends at 13.5 where the frame alone would end at 12.
  drawing().Add(b, sim::CircleGeom{{3, 0.5, 0}, 0.5}, "Hidden");  // hidden layers count here
  host.script().Push(sim::PickEntity{Insert("B13", {10, 20, 0})});

  form.Button13Click();

  const auto polylines = Live<sim::PolylineGeom>();
  ASSERT_EQ(polylines.size(), 1u);
  ExpectPolyline(polylines[0], {{10, 20}, {13.5, 20}, {13.5, 21}, {10, 21}});
  ASSERT_EQ(memo().size(), 1u);
  EXPECT_TRUE(std::regex_match(memo()[0], kTimeLine)) << memo()[0];
  ExpectMinimisedAndRestored();
}

TEST_F(BlockExtentsTest, Button13IgnoresAnythingButABlockReference) {
  host.script().Push(sim::PickEntity{AddLine({0, 0, 0}, {5, 5, 0})});

  form.Button13Click();

  EXPECT_TRUE(Live<sim::PolylineGeom>().empty());
  // Not even the time is written, so the handler has to give up before it reports anything; the
  // window must still be restored.
  EXPECT_TRUE(memo().empty());
  ExpectMinimisedAndRestored();
}

}  // namespace
}  // namespace kestrel::testing
