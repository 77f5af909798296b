// The host's objects as the tool's wrappers see them: members, value types and the drawing behind.

#include "sim/model/kernel.h"
#include "sim_fixture.h"

namespace kestrel::sim::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

TEST_F(SimFixture, ApplicationReportsItsWindowPathAndState) {
  const HostApplication app = App();
  EXPECT_EQ(app.FullName(), host.config().programPath);
  // The handle is compared with the one the window services find by title, so both ways to the
  // window must agree.
  EXPECT_EQ(app.HWND(), services().FindTopLevelWindow("nanoCAD 5"));
  EXPECT_EQ(app.WindowState(), 1);
  app.SetWindowState(3);
  EXPECT_EQ(host.windowState(), 3);
  // A state outside the accepted values is refused as a bad argument.
  EXPECT_EQ(ErrorOf([&] { app.SetWindowState(7); }), HostErrorCode::kInvalidArgument);

  // Read by name and not through a typed wrapper, since the test is about the raw value's type.
  const Variant idle = app.GetAcadState().dispatch()->Get("IsQuiescent");
  EXPECT_EQ(idle.type(), VarType::kBool);
  // Automation's true has all bits set and reads as -1; code that compares with 1 would take an
  // idle host for a busy one.
  EXPECT_EQ(idle.ToInt32(), -1);

  app.ZoomWindow(MakePoint3(420, 297, 0), MakePoint3(0, 0, 0));
  ASSERT_EQ(host.zoomWindows().size(), 1u);
  // The corners stay in the order given, although the first is the larger.
  EXPECT_EQ(host.zoomWindows()[0].first, (Vec3{420, 297, 0}));
  EXPECT_EQ(host.zoomWindows()[0].second, (Vec3{0, 0, 0}));
}

TEST_F(SimFixture, DocumentNamesItsFileAndApplication) {
  const HostDocument doc = Doc();
  EXPECT_EQ(doc.FullName(), host.config().fullName);
  EXPECT_EQ(doc.Application().FullName(), host.config().programPath);
  EXPECT_NO_THROW(doc.Activate());
  EXPECT_NO_THROW(doc.Regen(1));
}

TEST_F(SimFixture, ExtentVariablesFollowTheDrawing) {
  const HostDocument doc = Doc();
  // An empty drawing reports its extents inside out, the minimum at 1e20 and the maximum at -1e20,
  // so a caller can tell it by a minimum above the maximum.
  EXPECT_THAT(Xyz(doc.GetVariable("extmin")), ElementsAre(1e20, 1e20, 1e20));
  EXPECT_THAT(Xyz(doc.GetVariable("extmax")), ElementsAre(-1e20, -1e20, -1e20));
  (void)doc.ModelSpace().AddLine(MakePoint3(-2, 1, 0), MakePoint3(5, 7, 0));
  // Variable names ignore letter case, and the values follow the line just added without a
  // regeneration.
  EXPECT_THAT(Xyz(doc.GetVariable("EXTMIN")), ElementsAre(-2, 1, 0));
  EXPECT_THAT(Xyz(doc.GetVariable("extmax")), ElementsAre(5, 7, 0));
}

TEST_F(SimFixture, AddedEntitiesAppearInModelSpaceAtOnceInOrder) {
  int changes = 0;
  // Counts the notifications the drawing sends; the total is checked before the deletion further
  // down.
  host.onDrawingChanged = [&] { ++changes; };
  const HostBlock space = Doc().ModelSpace();
  EXPECT_EQ(space.Name(), "*Model_Space");
  const HostLine line = space.AddLine(MakePoint3(1, 2, 3), MakePoint3(4, 5, 6));
  EXPECT_EQ(space.Count(), 1);
  (void)space.AddCircle(MakePoint3(0, 0, 0), 2.5);
  // A light polyline takes flat x, y pairs without z, so these six numbers are three vertices.
  const HostPolyline poly =
      space.AddLightWeightPolyline(MakeCoordList({100, 200, 300, 200, 300, 0}));
  poly.SetClosed(true);
  EXPECT_EQ(space.Count(), 3);
  // Three entities added and one polyline closed make four changes.
  EXPECT_EQ(changes, 4);

  EXPECT_THAT(Xyz(line.StartPoint()), ElementsAre(1, 2, 3));
  EXPECT_THAT(Xyz(line.EndPoint()), ElementsAre(4, 5, 6));
  EXPECT_EQ(space.Item(0).ObjectName(), "AcDbLine");
  EXPECT_EQ(space.Item(1).ObjectName(), "AcDbCircle");
  EXPECT_EQ(space.Item(2).ObjectName(), "AcDbPolyline");
  EXPECT_TRUE(poly.Closed());
  // Reads the model itself, not the wrapper. Ids count from zero here, so 2 is the third entity
  // added.
  const auto& g = std::get<PolylineGeom>(host.drawing().entity(2).geom);
  EXPECT_THAT(g.vertices, ElementsAre(Vec2{100, 200}, Vec2{300, 200}, Vec2{300, 0}));
  EXPECT_TRUE(g.closed);

  line.Delete();
  EXPECT_EQ(space.Count(), 2) << "a deleted entity still counts";
  // Deletion closes the gap: the circle moves from index 1 to 0. Code that deletes while it walks
  // by index has to allow for this; a selection set behaves otherwise.
  EXPECT_EQ(space.Item(0).ObjectName(), "AcDbCircle");
}

TEST_F(SimFixture, EntityPropertiesReadAndWriteThroughTheDrawing) {
  host.drawing().AddLayer("TEST");
  const EntityId id = AddLine({0, 0, 0}, {10, 0, 0});
  const HostLine line = HostLine::From(EntityOf(id));
  EXPECT_EQ(line.Handle(), HandleText(HandleOf(id)));
  // Reads by name through a variant, as late-bound code does, and must reach the same object.
  EXPECT_EQ(LateGet(line.AsVariant(), "EntityName").ToText(), "AcDbLine");
  EXPECT_EQ(line.Linetype(), "ByLayer");

  // The layer is found without regard to case, and the entity stores the name as the layer table
  // spells it.
  line.SetLayer("test");
  line.SetColor(4);
  line.SetVisible(false);
  line.SetEndPoint(MakePoint3(3, 4, 0));
  // Refers to the entity in the drawing, so the checks see what the writes stored and not what the
  // wrapper would report.
  const Entity& e = host.drawing().entity(id);
  EXPECT_EQ(e.layer, "TEST");
  EXPECT_EQ(e.color, 4);
  EXPECT_FALSE(e.visible);
  EXPECT_EQ(std::get<LineGeom>(e.geom).end, (Vec3{3, 4, 0}));
  EXPECT_EQ(line.dispatch()->Get("Visible").type(), VarType::kBool);
  // A layer has to exist before an entity can be put on it; the write does not create one.
  EXPECT_EQ(ErrorOf([&] { line.SetLayer("MISSING"); }), HostErrorCode::kInvalidArgument);

  // The copy is a new entity with its own handle, and it takes over the geometry and layer as
  // changed above, not those the line was created with.
  const HostLine copy = HostLine::From(line.Copy());
  EXPECT_NE(copy.Handle(), line.Handle());
  EXPECT_THAT(Xyz(copy.EndPoint()), ElementsAre(3, 4, 0));
  EXPECT_EQ(copy.Layer(), "TEST");
}

// The result is a flat array of doubles, three per point, so a caller has (upper bound + 1) / 3
// points.
TEST_F(SimFixture, IntersectWithGivesTriplesOrAnEmptyArray) {
  const HostEntity a = EntityOf(AddLine({0, 0, 0}, {10, 0, 0}));
  const HostEntity crossing = EntityOf(AddLine({5, -5, 0}, {5, 5, 0}));
  const HostEntity apart = EntityOf(AddLine({0, 3, 0}, {10, 3, 0}));

  const Variant hit = a.IntersectWith(crossing, 0);
  EXPECT_EQ(hit.Array().elementType, VarType::kDouble);
  EXPECT_EQ(hit.LowerBound(), 0);
  // One crossing at (5,0,0) fills indexes 0 to 2.
  EXPECT_EQ(hit.UpperBound(), 2);
  EXPECT_THAT(ToDoubles(hit), ElementsAre(5, 0, 0));

  const Variant none = a.IntersectWith(apart, 0);
  // No crossing still gives an array, with an upper bound of -1, so callers can take the bounds
  // without testing for a missing value first.
  ASSERT_TRUE(none.IsArray());
  EXPECT_EQ(none.LowerBound(), 0);
  EXPECT_EQ(none.UpperBound(), -1);

  // By name, the way the tool asks a block reference: the other entity goes by reference.
  std::array<Variant, 2> args{crossing.AsVariant(), Variant(0)};
  EXPECT_EQ(a.dispatch()->Call("IntersectWith", args).UpperBound(), 2);
}

TEST_F(SimFixture, BlockReferenceBoundsAndExplode) {
  Drawing& d = host.drawing();
  const SpaceId sym = d.AddBlock("SYM");
  // The definition's order matters: the parts of the exploded reference are checked as line first,
  // circle second.
  d.Add(sym, LineGeom{{0, 0, 0}, {2, 0, 0}});
  d.Add(sym, CircleGeom{{1, 0.5, 0}, 0.5});
  const HostBlockReference ref =
      Doc().ModelSpace().InsertBlock(MakePoint3(10, 20, 0), "sym", 2, 3, 1, 0.5);
  // Inserted as "sym", but the reference reports the definition's own spelling.
  EXPECT_EQ(ref.Name(), "SYM");
  EXPECT_THAT(Xyz(ref.InsertionPoint()), ElementsAre(10, 20, 0));
  EXPECT_EQ(ref.XScaleFactor(), 2);
  EXPECT_EQ(ref.YScaleFactor(), 3);
  EXPECT_EQ(ref.Rotation(), 0.5);
  EXPECT_EQ(HostBlockReference::From(ref).Name(), "SYM");

  // Both start empty and are filled by the call, as output arguments.
  Variant lo, hi;
  ref.GetBoundingBox(lo, hi);
  // Finds the same entity in the model by its handle and asks the kernel for its box. The test
  // thus checks that the wrapper passes the kernel's result on, not that the box itself is right.
  const auto box = BoundingBox(d, d.entity(*d.FindByHandle(*ParseHandle(ref.Handle()))));
  ASSERT_TRUE(box.has_value());
  EXPECT_THAT(Xyz(lo), ElementsAre(box->min.x, box->min.y, box->min.z));
  EXPECT_THAT(Xyz(hi), ElementsAre(box->max.x, box->max.y, box->max.z));

  const Variant parts = ref.Explode();
  // The parts come as an array of variants, each holding an object, unlike the arrays of doubles
  // that carry points.
  EXPECT_EQ(parts.Array().elementType, VarType::kVariant);
  ASSERT_EQ(parts.UpperBound(), 1);
  EXPECT_EQ(LateGet(parts.At(0), "EntityName").ToText(), "AcDbLine");
  // The circle stays a circle although the reference is scaled by 2 along x and 3 along y.
  EXPECT_EQ(LateGet(parts.At(1), "EntityName").ToText(), "AcDbCircle");
  // One reference and its two parts make three; exploding does not remove the reference, so a
  // caller who wants it gone has to delete it.
  EXPECT_EQ(Doc().ModelSpace().Count(), 3) << "the reference stays beside its parts";
  LateCall(parts.At(0), "Delete");
  EXPECT_EQ(Doc().ModelSpace().Count(), 2);
}

TEST_F(SimFixture, BlocksHoldTheSpacesFirstThenTheDefinitions) {
  Drawing& d = host.drawing();
  const SpaceId a = d.AddBlock("ACON2H-1");
  AttdefGeom tag;
  tag.tag = "NAME";
  AttdefGeom fixed;
  fixed.tag = "KIND";
  // constant() gives access to the flag itself, which is why it can be assigned to.
  fixed.constant() = true;
  d.Add(a, tag);
  d.Add(a, fixed);
  d.AddBlock("OTHER");

  const HostBlocks blocks = Doc().Blocks();
  // Model space and paper space come before the two definitions added above, so the first
  // definition is at index 2.
  ASSERT_EQ(blocks.Count(), 4);
  std::vector<std::string> names;
  names.reserve(4);
  for (int i = 0; i < blocks.Count(); ++i) names.push_back(blocks.Item(i).Name());
  EXPECT_THAT(names, ElementsAre("*Model_Space", "*Paper_Space", "ACON2H-1", "OTHER"));
  EXPECT_EQ(blocks.Item(1).Count(), 0);

  // Attribute definitions are ordinary members of their block and come in the order they were
  // added, the variable one first.
  const HostBlock def = blocks.Item(2);
  ASSERT_EQ(def.Count(), 2);
  const HostAttributeDefinition first = HostAttributeDefinition::From(def.Item(0));
  EXPECT_EQ(def.Item(0).ObjectName(), "AcDbAttributeDefinition");
  EXPECT_EQ(first.TagString(), "NAME");
  EXPECT_FALSE(first.Constant());
  EXPECT_EQ(first.dispatch()->Get("Constant").type(), VarType::kBool);
  EXPECT_TRUE(HostAttributeDefinition::From(def.Item(1)).Constant());
}

// Item by name finds a definition or a layer without regard to letter case and gives it as
// the drawing names it; a name the drawing lacks is refused.
TEST_F(SimFixture, BlocksAndLayersFindNamesWithoutRegardToCase) {
  host.drawing().AddBlock("Acon2H-1");
  host.drawing().AddLayer("Wires").on = false;
  const HostBlocks blocks = Doc().Blocks();
  const HostLayers layers = Doc().Layers();
  // Every name is asked of both collections, so a row also shows that blocks and layers do not
  // answer for each other.
  struct Row {
    const char* asked;
    const char* blockFound;  // nullptr: refused
    const char* layerFound;
  };
  // Model space is found among the blocks by its name, and layer 0 exists without being added. The
  // last row is the beginning of a block's name and is refused: only whole names match.
  const Row rows[] = {
      {"Acon2H-1", "Acon2H-1", nullptr},
      {"ACON2H-1", "Acon2H-1", nullptr},
      {"acon2h-1", "Acon2H-1", nullptr},
      {"WIRES", nullptr, "Wires"},
      {"wires", nullptr, "Wires"},
      {"*model_space", "*Model_Space", nullptr},
      {"0", nullptr, "0"},
      {"Acon2H", nullptr, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.asked);
    if (r.blockFound != nullptr) {
      // Item also takes an index; the string makes this the lookup by name.
      EXPECT_EQ(blocks.Item(std::string(r.asked)).Name(), r.blockFound);
    } else {
      EXPECT_THROW((void)blocks.Item(std::string(r.asked)), HostError);
    }
    if (r.layerFound != nullptr) {
      const HostLayer layer = layers.Item(std::string(r.asked));
      EXPECT_EQ(layer.Name(), r.layerFound);
      // Wires is the only layer here switched off.
      EXPECT_EQ(layer.LayerOn(), std::string(r.layerFound) != "Wires");
    } else {
      EXPECT_THROW((void)layers.Item(std::string(r.asked)), HostError);
    }
  }
}

TEST_F(SimFixture, LayersReportTheirFlagsAsBooleans) {
  host.drawing().AddLayer("OFF").on = false;
  host.drawing().AddLayer("ICE").frozen = true;
  const HostLayers layers = Doc().Layers();
  // Layer 0 is there from the start and comes first, then the two added ones in order.
  ASSERT_EQ(layers.Count(), 3);
  struct Row {
    std::string name;
    bool on, frozen;
  };
  std::vector<Row> rows;
  for (int i = 0; i < layers.Count(); ++i) {
    const HostLayer l = layers.Item(i);
    // Checked on the raw value, because the wrapper's bool would hide a number sent in its place.
    EXPECT_EQ(l.dispatch()->Get("LayerOn").type(), VarType::kBool);
    rows.push_back({l.Name(), l.LayerOn(), l.Freeze()});
  }
  EXPECT_EQ(rows[0].name, "0");
  EXPECT_TRUE(rows[0].on && !rows[0].frozen);
  EXPECT_EQ(rows[1].name, "OFF");
  EXPECT_FALSE(rows[1].on);
  EXPECT_EQ(rows[2].name, "ICE");
  EXPECT_TRUE(rows[2].frozen);
}

// Four entities around a 4 by 4 square: a line within it, a line from x = -5 to 5 that cuts
// through it on layer TEST, a circle within it, and a line far away.
class SelectionTest : public SimFixture {
 protected:
  SelectionTest() {
    host.drawing().AddLayer("TEST");
    inside = AddLine({1, 1, 0}, {2, 2, 0});
    crossing = AddLine({-5, 1, 0}, {5, 1, 0}, "TEST");
    circle = host.drawing().Add(kModelSpace, CircleGeom{{1, 1, 0}, 0.5});
    outside = AddLine({20, 20, 0}, {30, 30, 0});
  }
  // Gives the handles of the active set in order. It reads Handle from every member, so it throws
  // if one has been erased; a test that erases a member must use the set directly.
  [[nodiscard]] std::vector<std::string> Members() {
    const HostSelectionSet set = Doc().ActiveSelectionSet();
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(set.Count()));
    for (int i = 0; i < set.Count(); ++i) out.push_back(set.Item(i).Handle());
    return out;
  }
  [[nodiscard]] std::string H(EntityId id) { return HandleText(HandleOf(id)); }

  EntityId inside{}, crossing{}, circle{}, outside{};
  // Corners as flat x, y, z triples, the first not repeated at the end.
  const Variant square = MakeCoordList({0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0});
};

TEST_F(SelectionTest, PolygonSelectionByModeAndFilter) {
  const HostSelectionSet set = Doc().ActiveSelectionSet();
  // Mode 6 takes only what lies wholly inside, so the line cutting through the square is left out.
  set.SelectByPolygon(6, square);
  EXPECT_THAT(Members(), ElementsAre(H(inside), H(circle)));
  // Selecting adds to the set, so without this the circle would remain from the first selection.
  set.Clear();
  const TypeFilter lines = MakeTypeFilter({{0, "LINE"}});
  // Mode 7 also takes what crosses the edge. The filter for lines then drops the circle, which the
  // polygon alone would have taken.
  set.SelectByPolygon(7, square, lines.types, lines.data);
  EXPECT_THAT(Members(), ElementsAre(H(inside), H(crossing)));
  // A mode the host does not accept for polygons is refused as a bad argument.
  EXPECT_EQ(ErrorOf([&] { set.SelectByPolygon(5, square); }), HostErrorCode::kInvalidArgument);
}

TEST_F(SelectionTest, OnScreenSelectionTakesTheUsersPicksThroughTheFilter) {
  // Lies on layer 0 and is a line, so it passes the filter; it must be left out because it is
  // invisible.
  const EntityId hidden = AddLine({1, 2, 0}, {2, 3, 0});
  host.drawing().props(hidden).visible = false;
  // The answer has to be queued before the call, which takes it from the script instead of waiting
  // for a person.
  host.script().Push(
      SelectEntities{{HandleOf(inside), HandleOf(crossing), HandleOf(circle), HandleOf(hidden)}});
  // Both conditions must hold. A comma separates alternatives and * stands for any text, so LINE
  // matches "*LINE". The circle is on an accepted layer but fails on its type.
  const TypeFilter filter = MakeTypeFilter({{8, "0,TEST"}, {0, "TEXT,*LINE"}});
  Doc().ActiveSelectionSet().SelectOnScreen(filter.types, filter.data);
  EXPECT_THAT(Members(), ElementsAre(H(inside), H(crossing)));
  ASSERT_EQ(host.script().prompts().size(), 1u);
  EXPECT_EQ(host.script().prompts()[0].kind, PromptKind::kSelection);
  EXPECT_EQ(ErrorOf([&] { Doc().ActiveSelectionSet().SelectOnScreen(); }),
            HostErrorCode::kCancelled)
      << "an empty script cancels";
}

TEST_F(SelectionTest, SetPersistsAddsWithoutDuplicatesAndKeepsErasedMembersInPlace) {
  // The point is the start of one line, lies on the second and is the circle's centre, so all
  // three are taken. The repeated pick goes through a newly fetched wrapper and adds nothing: the
  // set lives in the host.
  Doc().ActiveSelectionSet().SelectAtPoint(MakePoint3(1, 1, 0));
  Doc().ActiveSelectionSet().SelectAtPoint(MakePoint3(1, 1, 0));
  EXPECT_THAT(Members(), ElementsAre(H(inside), H(crossing), H(circle)));

  host.DeleteEntity(HandleOf(crossing));
  const HostSelectionSet set = Doc().ActiveSelectionSet();
  // Unlike model space, the set keeps the erased member's place: the count stays 3, the circle
  // stays at index 2, and only reading the erased member fails.
  EXPECT_EQ(set.Count(), 3);
  EXPECT_EQ(ErrorOf([&] { (void)set.Item(1).Handle(); }), HostErrorCode::kObjectErased);
  EXPECT_EQ(set.Item(2).Handle(), H(circle));
  set.Clear();
  EXPECT_EQ(Doc().ActiveSelectionSet().Count(), 0);
}

// A collection's items through its enumerator, a chunk a round trip; by Count and Item when the
// host refuses the enumerator or its first chunk; a later chunk's refusal stops the walk there.
TEST(ItemWalk, GivesTheCollectionsItemsInOrderAChunkACall) {
  // One collection size with its injected faults, followed by how many items the walk must give
  // and how many calls of every kind it may spend.
  struct Row {
    const char* name;
    int items;
    // Member name and which call of it fails, counted from the moment the fault is set.
    std::vector<std::pair<const char*, int>> faults;
    int walked;  // items given before the walk ends or stops
    int newEnum, next, count, item;
    bool stops;  // the walk ends with the refusal
  };
  constexpr int kChunk = HostItemWalk::kChunk;
  // A chunk that is not full ends the walk. With 2 * kChunk + 7 items two full chunks and one of 7
  // take three calls, while exactly kChunk items need a second call to find nothing more.
  const Row rows[] = {
      {"none", 0, {}, 0, 1, 1, 0, 0, false},
      {"a few", 3, {}, 3, 1, 1, 0, 0, false},
      // A full chunk may have more behind it: one call more finds the end.
      {"one chunk exactly", kChunk, {}, kChunk, 1, 2, 0, 0, false},
      {"more than two chunks", 2 * kChunk + 7, {}, 2 * kChunk + 7, 1, 3, 0, 0, false},
      {"the enumerator refused", 5, {{"_NewEnum", 1}}, 5, 1, 0, 1, 5, false},
      {"its first chunk refused", 5, {{"Next", 1}}, 5, 1, 1, 1, 5, false},
      {"a later chunk refused", kChunk + 3, {{"Next", 2}}, kChunk, 1, 2, 0, 0, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The same expectations hold for both kinds of collection, so every row runs for each.
    for (const bool definition : {true, false}) {
      SCOPED_TRACE(definition ? "a block definition's members" : "a selection set's");
      Session s;
      const SpaceId def = s.host.drawing().AddBlock("MANY");
      const SpaceId space = definition ? def : kModelSpace;
      for (int i = 0; i < r.items; ++i) {
        // Every line has its own y, equal to its index. The factor 1.0 makes the value a double,
        // since braces do not allow narrowing from an int variable.
        s.host.drawing().Add(space, LineGeom{{0, 1.0 * i, 0}, {1, 1.0 * i, 0}});
      }
      if (definition) {
        // An erased member is no member of the definition.
        s.host.drawing().Erase(s.host.drawing().Add(def, LineGeom{{0, 0, 0}, {2, 0, 0}}));
      }
      const HostDocument doc = s.Doc();
      const HostObject collection =
          definition ? HostObject(doc.Blocks().Item("MANY")) : HostObject(doc.ActiveSelectionSet());
      if (!definition) {
        // The polygon reaches from y = -1 to the item count. With 5 items the lines lie at y = 0
        // to 4, all below the top edge at 5, and with none it still has an area.
        doc.ActiveSelectionSet().SelectByPolygon(
            HostSelectionSet::kCrossingPolygon,
            MakeCoordList({-1, -1, 0, 3, -1, 0, 3, 1.0 * r.items, 0, -1, 1.0 * r.items, 0}));
      }
      // The items as Count and Item give them.
      std::vector<std::string> handles;
      const std::int32_t n = collection.dispatch()->Get("Count").ToInt32();
      for (std::int32_t i = 0; i < n; ++i) {
        std::array<Variant, 1> at{Variant(i)};
        handles.push_back(
            HostEntity(collection.dispatch()->Call("Item", at).ToDispatch()).Handle());
      }
      // Guards the setup and also the comparison below, which steps r.walked places into this
      // list.
      ASSERT_EQ(n, r.items);
      // The reference list above was read with Count, Item and Handle, so the tallies are cleared
      // before the walk. The faults come after it too, or that reading would use them up.
      s.host.ResetCalls();
      for (const auto& [member, nth] : r.faults) s.host.FailCall(member, nth);
      HostItemWalk walk(collection);
      std::vector<std::string> walked;
      // The zero value stands for no refusal, which the check below relies on.
      HostErrorCode stopped{};
      try {
        while (const std::optional<HostEntity> item = walk.Next()) walked.push_back(item->Handle());
      } catch (const HostError& e) {
        stopped = e.code();
      }
      EXPECT_EQ(stopped, r.stops ? HostErrorCode::kFailed : HostErrorCode{});
      // Also after a refusal the items already given must be the first ones, in order and without
      // repeats.
      EXPECT_EQ(walked, std::vector<std::string>(handles.begin(), handles.begin() + r.walked));
      EXPECT_EQ(s.Calls("_NewEnum"), r.newEnum);
      EXPECT_EQ(s.Calls("Next"), r.next);
      EXPECT_EQ(s.Calls("Count"), r.count);
      EXPECT_EQ(s.Calls("Item"), r.item);
      // One Handle read per item comes from the loop above; the walk itself reads none.
      EXPECT_EQ(s.Calls("Handle"), r.walked);
    }
  }
}

TEST_F(SimFixture, PointPromptsGoToTheUserWithTheirBase) {
  // Answers are used in the order they are queued: the first for GetPoint, the second for
  // GetCorner.
  host.script().Push(PickPoint{{100, 50, 0}});
  host.script().Push(PickPoint{{-0.5, 0.125, 0}});
  const HostUtility u = Doc().Utility();
  const Variant p1 = u.GetPoint(Variant::MissingParam(), "first:");
  EXPECT_THAT(Xyz(p1), ElementsAre(100, 50, 0));
  // The first point is passed on as the base of the corner, which the recorded prompt must show
  // below.
  EXPECT_THAT(Xyz(u.GetCorner(p1, "second:")), ElementsAre(-0.5, 0.125, 0));

  const auto& prompts = host.script().prompts();
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_EQ(prompts[0].kind, PromptKind::kPoint);
  EXPECT_EQ(prompts[0].text, "first:");
  // The omitted argument arrives as no base at all, not as a base at the origin.
  EXPECT_FALSE(prompts[0].base.has_value());
  EXPECT_EQ(prompts[1].kind, PromptKind::kCorner);
  EXPECT_EQ(prompts[1].base, (Vec3{100, 50, 0}));

  // The first call below meets this queued cancel, the second an empty script; the tool sees the
  // same code for both.
  host.script().Push(Cancel{});
  EXPECT_EQ(ErrorOf([&] { (void)u.GetPoint(Variant::MissingParam(), "x"); }),
            HostErrorCode::kCancelled);
  EXPECT_EQ(ErrorOf([&] { (void)u.GetPoint(Variant::MissingParam(), "x"); }),
            HostErrorCode::kCancelled)
      << "no answer left is a cancel";
}

// Only the omitted-parameter marker leaves an optional argument out: a tool that passed an
// empty value instead would be refused, as the host refuses a value of the wrong kind.
TEST_F(SimFixture, AnEmptyValueIsNotAnOmittedArgument) {
  // With an answer waiting, the refusal below can only come from the argument; an empty script
  // would give kCancelled instead.
  host.script().Push(PickPoint{{1, 2, 0}});
  const HostUtility u = Doc().Utility();
  EXPECT_EQ(ErrorOf([&] { (void)u.GetPoint(Variant(), "x"); }), HostErrorCode::kInvalidArgument);
  const HostSelectionSet set = Doc().ActiveSelectionSet();
  // Asks only that the call fails, with whatever code.
  EXPECT_NE(ErrorOf([&] { set.SelectAtPoint(MakePoint3(0, 0, 0), Variant(), Variant()); }),
            HostErrorCode{});
  EXPECT_NO_THROW(set.SelectAtPoint(MakePoint3(0, 0, 0)));
}

TEST_F(SimFixture, EntityPickFillsBothReferences) {
  const EntityId line = AddLine({3, 4, 0}, {9, 4, 0});
  const EntityId circle = host.drawing().Add(kModelSpace, CircleGeom{{20, 0, 0}, 2});
  host.script().Push(PickEntity{HandleOf(line)});
  // Picked by position: the circle has its centre at x = 20 and radius 2, so (22,0) lies on it.
  // Nothing lies at (50,50).
  host.script().Push(PickEntityAt{{22, 0, 0}});
  host.script().Push(PickEntityAt{{50, 50, 0}});
  const HostUtility u = Doc().Utility();

  // One variable starts as a number and the other empty; the call replaces both, whatever they
  // held.
  Variant object(std::int32_t{0}), point;
  u.GetEntity(object, point, "pick");
  EXPECT_EQ(LateGet(object, "Handle").ToText(), HandleText(HandleOf(line)));
  EXPECT_THAT(Xyz(point), ElementsAre(3, 4, 0)) << "picked at the line's start";

  // The same variables are used again, so the second pick also has to overwrite an object from an
  // earlier one.
  u.GetEntity(object, point, "pick");
  EXPECT_EQ(LateGet(object, "Handle").ToText(), HandleText(HandleOf(circle)));
  EXPECT_THAT(Xyz(point), ElementsAre(22, 0, 0));

  Variant untouched(std::int32_t{0});
  EXPECT_EQ(ErrorOf([&] { u.GetEntity(untouched, point, "pick"); }), HostErrorCode::kFailed)
      << "a pick that finds nothing";
  // A failed pick leaves the caller's variable as it was, still the integer, so a tool can tell by
  // its type that nothing was picked.
  EXPECT_EQ(untouched.type(), VarType::kInt32);
}

TEST_F(SimFixture, MessagesDialogsAndLaunchesAreRecorded) {
  const HostUtility u = Doc().Utility();
  u.Prompt("COMMAND Terminated!");
  EXPECT_THAT(host.hostMessages(), ElementsAre("COMMAND Terminated!"));

  host.script().Push(ChooseFile{"C:\\drawings\\other.dwg"});
  EXPECT_EQ(u.GetFileName("Select an DWG file", "*.dwg", 12, "C:\\drawings\\"),
            "C:\\drawings\\other.dwg");
  // The script has no second answer, so this dialog is cancelled. It is recorded all the same,
  // which is why two are expected below.
  EXPECT_EQ(ErrorOf([&] { (void)u.GetFileName("t", "f", 12, ""); }), HostErrorCode::kCancelled);
  ASSERT_EQ(host.fileDialogs().size(), 2u);
  EXPECT_EQ(host.fileDialogs()[0].title, "Select an DWG file");
  EXPECT_EQ(host.fileDialogs()[0].flags, 12);
  EXPECT_EQ(host.fileDialogs()[0].dir, "C:\\drawings\\");

  // The launch is kept as a record, so the test can compare the arguments one by one.
  u.ShellExecute("open", "NotePad", "C:\\nCad.cfg", "", 1);
  ASSERT_EQ(host.launched().size(), 1u);
  const Launch& l = host.launched()[0];
  EXPECT_EQ(l.verb, "open");
  EXPECT_EQ(l.program, "NotePad");
  EXPECT_EQ(l.args, "C:\\nCad.cfg");
  EXPECT_EQ(l.show, 1);
}

}  // namespace
}  // namespace kestrel::sim::testing
