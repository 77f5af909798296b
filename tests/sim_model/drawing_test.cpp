// The drawing database: handles, names, copies, erasure, and the spatial index kept current.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <numbers>
#include <random>
#include <stdexcept>

#include "sim/model/drawing.h"
#include "sim/model/kernel.h"
#include "tests/sim_model/shapes.h"

namespace kestrel::sim {
namespace {

using testing::Line;
using testing::Ref;

// Drives a Drawing through its public calls and compares the answers with values worked by hand or
// with a plain scan of its entities. The handle tests follow an entity from its first handle
// through copying, rehandling and erasure. The name and copy tests check what is matched, shared
// or left behind. Several index tests query before they edit, so that an index already in use has
// to follow the change. The random tests take their edits from a fixed seed and let the slow scan
// give the expected answer, order included. No Drawing is shared between tests.
TEST(Handles, TextIsUpperCaseHexWithoutLeadingZeros) {
  struct Row {
    Handle h;
    const char* text;
  } rows[] = {{0, "0"},
              {0x20, "20"},
              {0x2a, "2A"},
              {0xABCDEF, "ABCDEF"},
              {0xFFFFFFFFFFFFFFFF, "FFFFFFFFFFFFFFFF"}};
  for (const Row& r : rows) EXPECT_EQ(HandleText(r.h), r.text);
}

// The optional result tells bad text apart from handle 0. The whole text has to be hex digits, so
// the G in "2G" refuses all of it instead of leaving 2. The overflow row needs 65 bits and must be
// refused, not cut down to the low 64.
TEST(Handles, ParseIsCaseInsensitiveAndRejectsWhatIsNoHandle) {
  struct Row {
    const char* name;
    const char* text;
    std::optional<Handle> want;
  } rows[] = {
      {"upper", "2A", 0x2A},
      {"lower", "2a", 0x2A},
      {"leading zeros", "002A", 0x2A},
      {"empty", "", std::nullopt},
      {"prefix", "0x2A", std::nullopt},
      {"not hex", "2G", std::nullopt},
      {"sign", "-1", std::nullopt},
      {"space", " 2A", std::nullopt},
      {"overflow", "1FFFFFFFFFFFFFFFF", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(ParseHandle(r.text), r.want) << r.name;
}

// A file's handles: given ones are found, one in use (live or erased) is refused, new ones
// follow the seed, and an entity given a new handle is found by it only.
TEST(Handles, GivenByAFileAndFollowedByNewOnes) {
  Drawing d;
  const EntityId counted = d.Add(kModelSpace, Line(0, 0, 1, 0));  // handle 20
  d.Erase(counted);
  // The erased line still sits in the entity table with handle 20. Accepting the number again
  // would leave two entries with one handle.
  EXPECT_THROW((void)d.Add(kModelSpace, Line(0, 0, 1, 0), "0", 0x20), std::invalid_argument);
  const EntityId given = d.Add(kModelSpace, Line(0, 0, 1, 0), "0", 0x5A);
  EXPECT_EQ(d.FindByHandle(0x5A), given);
  EXPECT_THROW((void)d.Add(kModelSpace, Line(0, 0, 1, 0), "0", 0x5A), std::invalid_argument);
  // A given handle moves the counter past itself: after 5A the next one made is 5B, not the 21
  // that would have followed 20.
  EXPECT_EQ(d.entity(d.Add(kModelSpace, Line(0, 0, 1, 0))).handle, 0x5Bu);
  // The seed is the very next handle handed out, so the copy gets 100 and the Rehandle after it
  // gets 101.
  d.SetHandleSeed(0x100);
  EXPECT_EQ(d.entity(d.Copy(given)).handle, 0x100u);
  d.Rehandle(given);
  EXPECT_EQ(d.entity(given).handle, 0x101u);
  EXPECT_FALSE(d.FindByHandle(0x5A));
  EXPECT_EQ(d.FindByHandle(0x101), given);
  // The copy names its source by EntityId, so the link does not depend on the source's handle,
  // which has just changed.
  EXPECT_EQ(d.entity(d.Copy(given)).copyOf, given);
}

// The spaces draw on one counter, and adding a block takes no number from it: the line in SYM gets
// 21 straight after the model space line's 20.
TEST(Handles, StartAt20AndIncreaseAcrossSpacesAndCopies) {
  Drawing d;
  const EntityId a = d.Add(kModelSpace, Line(0, 0, 1, 0));
  const SpaceId blk = d.AddBlock("SYM");
  const EntityId b = d.Add(blk, Line(0, 0, 1, 1));
  const EntityId c = d.Copy(a);
  EXPECT_EQ(d.entity(a).handle, 0x20u);
  EXPECT_EQ(d.entity(b).handle, 0x21u);
  EXPECT_EQ(d.entity(c).handle, 0x22u);
  EXPECT_EQ(d.FindByHandle(0x21), b);
  EXPECT_EQ(d.FindByHandle(0x23), std::nullopt);
}

TEST(Handles, ErasedEntityKeepsItsPlaceButIsNoLongerFound) {
  Drawing d;
  const EntityId a = d.Add(kModelSpace, Line(0, 0, 1, 0));
  const EntityId b = d.Add(kModelSpace, Line(0, 1, 1, 1));
  // Erase only marks the entity. Its id, its handle and its place among the members stay, so ids
  // held elsewhere keep their meaning, and callers that want live entities must test the erased
  // flag.
  d.Erase(a);
  d.Erase(a);  // a second erase changes nothing
  EXPECT_TRUE(d.entity(a).erased);
  EXPECT_EQ(d.FindByHandle(d.entity(a).handle), std::nullopt);
  EXPECT_EQ(d.FindByHandle(d.entity(b).handle), b);
  EXPECT_EQ(d.space(kModelSpace).members, (std::vector<EntityId>{a, b}));
  // Copy and SetGeometry refuse an erased entity. The refused Copy uses up no handle either, since
  // the next Add still gets 22.
  EXPECT_THROW(d.Copy(a), std::invalid_argument);
  EXPECT_THROW(d.SetGeometry(a, Line(0, 0, 2, 0)), std::invalid_argument);
  // A new entity never reuses the erased one's handle.
  EXPECT_EQ(d.entity(d.Add(kModelSpace, Line(0, 0, 1, 0))).handle, 0x22u);
}

// Through many given handles, new ones, copies, handles given anew and additions taken back,
// every live entity is found by its handle and nothing by one that no live entity holds, as a
// walk over the table finds them.
TEST(Handles, FoundAsAWalkFindsThemThroughRandomEdits) {
  Drawing d;
  std::mt19937 rng(7);
  // Of the ten values, 0 to 4 add with a given handle, 5 and 6 add with a new one, 7 copies, 8
  // rehandles and 9 erases. Additions outnumber erasures, so the table keeps growing.
  std::uniform_int_distribution<int> op(0, 9);
  std::uniform_int_distribution<Handle> given(0x21, 0x8000);
  const auto addGiven = [&] {
    try {
      d.Add(kModelSpace, Line(0, 0, 1, 0), "0", given(rng));
    } catch (const std::invalid_argument&) {
      // in use: refused, as a file's second object of one handle is
    }
  };
  // Builds the expected answer from the table alone, then asks for handles in two ways: those of
  // every entity, erased ones included, and 200 random ones that may belong to nothing. A failed
  // ASSERT leaves only this lambda, so the edits after it still run.
  const auto check = [&] {
    std::map<Handle, EntityId> live;
    for (EntityId id = 0; id < d.entityCount(); ++id) {
      if (!d.entity(id).erased) live[d.entity(id).handle] = id;
    }
    for (EntityId id = 0; id < d.entityCount(); ++id) {
      const Handle h = d.entity(id).handle;
      // The contains test comes first because operator[] would insert a missing handle into the
      // map, and later lookups would then take it for a live one.
      ASSERT_EQ(d.FindByHandle(h), live.contains(h) ? std::optional(live[h]) : std::nullopt)
          << HandleText(h);
    }
    for (int i = 0; i < 200; ++i) {
      const Handle h = given(rng);
      ASSERT_EQ(d.FindByHandle(h), live.contains(h) ? std::optional(live[h]) : std::nullopt)
          << HandleText(h);
    }
  };
  for (int step = 1; step <= 6000; ++step) {
    const int what = op(rng);
    if (what < 5) {
      addGiven();
    } else if (what < 7 || d.entityCount() == 0) {
      d.Add(kModelSpace, Line(0, 0, 1, 0));
    } else {
      // The entityCount test above keeps this remainder from dividing by zero: an empty drawing
      // gets an addition instead.
      const auto id = static_cast<EntityId>(rng() % d.entityCount());
      if (what == 7 && !d.entity(id).erased) {
        (void)d.Copy(id);
      } else if (what == 8) {
        // The entity may be erased here, as nothing filters it. Its new handle must then find
        // nothing, which check sees because it asks for the handles of erased entities too.
        d.Rehandle(id);
      } else {
        // A 7 that picked an erased entity also lands here. That is harmless, because a second
        // erase changes nothing.
        d.Erase(id);
      }
    }
    // True at steps 1000, 3000 and 5000. Each is also a multiple of 500, so check runs straight
    // after the additions are dropped.
    if (step % 2000 == 1000) {  // a file read halfway and taken back
      const Drawing::Additions mark = d.Mark();
      // Some of the 40 may be refused as already in use, so the number to take back varies and has
      // to come from the mark.
      for (int i = 0; i < 40; ++i) addGiven();
      d.DropAdditions(mark);
    }
    if (step % 500 == 0) check();
  }
}

// Default-made geometries are enough, since both names depend on the kind held and not on its
// values. The two need not match in wording: an AcDbPolyline is an LWPOLYLINE in DXF.
TEST(Names, ClassAndTypeNamesOfEveryKind) {
  struct Row {
    Geometry g;
    const char* cls;
    const char* dxf;
  } rows[] = {
      {LineGeom{}, "AcDbLine", "LINE"},
      {CircleGeom{}, "AcDbCircle", "CIRCLE"},
      {ArcGeom{}, "AcDbArc", "ARC"},
      {PolylineGeom{}, "AcDbPolyline", "LWPOLYLINE"},
      {TextGeom{}, "AcDbText", "TEXT"},
      {InsertGeom{}, "AcDbBlockReference", "INSERT"},
      {AttdefGeom{}, "AcDbAttributeDefinition", "ATTDEF"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(ClassName(r.g), r.cls);
    EXPECT_EQ(DxfTypeName(r.g), r.dxf);
  }
}

// What only some entities have (a reference's scale, turn, attributes and cells, a polyline's
// arcs, a text's words, an attribute definition's prompt) is held apart from the record: a copy
// owns its own, and a part asked for but left at its default is the same geometry as none.
TEST(Geometry, PartsHeldApartAreValuesOfTheirEntity) {
  struct Row {
    const char* name;
    Geometry plain;
    std::function<void(Geometry&)> change;
    // Takes a non-const Geometry, so it goes through the same accessors that change writes
    // through, but stores nothing.
    std::function<void(Geometry&)> askOnly;  // the parts asked for to change, left as they are
  } rows[] = {
      {"reference", InsertGeom{"B", {1, 2, 0}},
       [](Geometry& g) {
         auto& r = std::get<InsertGeom>(g);
         r.sx() = -2;
         r.rotation() = 0.5;
         r.columns() = 3;
         r.columnSpacing() = 4;
         r.attributes().push_back({"TAG", "V1", {1, 2, 0}, 2.5, true});
       },
       [](Geometry& g) { (void)std::get<InsertGeom>(g).attributes(); }},
      {"polyline", PolylineGeom{{{0, 0}, {1, 0}, {1, 1}}, false, 0},
       [](Geometry& g) {
         // One bulge for each of the three vertices, with a zero between two curved ones.
         std::get<PolylineGeom>(g).bulges() = {0.5, 0, -1};
       },
       [](Geometry& g) { (void)std::get<PolylineGeom>(g).bulges(); }},
      {"text", TextGeom{{0, 0, 0}, "", 2.5},
       [](Geometry& g) { std::get<TextGeom>(g).text() = "K1"; },
       [](Geometry& g) { (void)std::get<TextGeom>(g).text(); }},
      {"attribute definition", AttdefGeom{{0, 0, 0}, "TAG"},
       [](Geometry& g) {
         auto& a = std::get<AttdefGeom>(g);
         a.prompt() = "Name?";
         a.defaultText() = "n/a";
         a.constant() = true;
       },
       [](Geometry& g) { (void)std::get<AttdefGeom>(g).prompt(); }},
  };
  for (const Row& r : rows) {
    Geometry asked = r.plain;
    r.askOnly(asked);
    EXPECT_EQ(asked, r.plain) << r.name;
    Geometry changed = r.plain;
    // The inequality below guards the other checks: if comparison overlooked the parts held apart,
    // every equality in this loop would pass without proving anything.
    r.change(changed);
    EXPECT_NE(changed, r.plain) << r.name;

    Drawing d;
    const EntityId original = d.Add(kModelSpace, changed);
    const EntityId copy = d.Copy(original);
    // Overwrites the original after the copy was made. If the two shared their parts, the copy
    // would lose its values here.
    d.SetGeometry(original, asked);
    EXPECT_EQ(d.entity(original).geom, r.plain) << r.name;
    EXPECT_EQ(d.entity(copy).geom, changed) << r.name << ": the copy keeps its own";
    // A value copied out of the drawing must not change when the entity it came from gets new
    // geometry on the next line.
    const Geometry taken = d.entity(copy).geom;
    d.SetGeometry(copy, r.plain);
    EXPECT_EQ(taken, changed) << r.name << ": a value taken stays as it was taken";
  }
}

TEST(Names, LayersAndBlocksMatchWithoutRegardToCase) {
  Drawing d;
  // AddLayer returns the layer itself, so it can be changed in place. Adding the name again in
  // another case returns that same layer with its first spelling and its off state kept.
  d.AddLayer("Walls").on = false;
  EXPECT_EQ(d.AddLayer("WALLS").name, "Walls");
  ASSERT_NE(d.FindLayer("walls"), nullptr);
  EXPECT_FALSE(d.FindLayer("walls")->on);
  EXPECT_EQ(d.layers().size(), 2u);  // "0" and "Walls"
  // An entity on a differently spelt name joins the existing layer under its own spelling.
  const EntityId e = d.Add(kModelSpace, Line(0, 0, 1, 0), "wAlLs");
  EXPECT_EQ(d.entity(e).layer, "Walls");
  // Add creates a layer the drawing lacks.
  d.Add(kModelSpace, Line(0, 0, 1, 0), "NEW");
  EXPECT_NE(d.FindLayer("new"), nullptr);
  const SpaceId sym = d.AddBlock("Sym", {1, 2, 0});
  // Adding a block that exists returns its SpaceId instead of failing, so callers may add before
  // use without looking first.
  EXPECT_EQ(d.AddBlock("SYM"), sym);
  EXPECT_EQ(d.FindBlock("sym"), sym);
  EXPECT_EQ(d.FindBlock("other"), std::nullopt);
  // Model space answers to a block name as well, matched without regard to case like the others.
  EXPECT_EQ(d.FindBlock("*model_space"), kModelSpace);
  EXPECT_THROW(d.AddLayer(""), std::invalid_argument);
  EXPECT_THROW(d.AddBlock(""), std::invalid_argument);
}

TEST(Copy, SameSpacePropertiesAndGeometryNewHandleAtTheEnd) {
  Drawing d;
  const EntityId a = d.Add(kModelSpace, Line(0, 0, 1, 0), "TEST");
  d.props(a).color = 1;
  d.props(a).linetype = "DASHED";
  d.props(a).visible = false;
  d.props(a).id = "w1";
  // A second entity puts the source away from the end, so the copy's place as last member differs
  // from a place next to its source. It also lies outside the box queried below.
  d.Add(kModelSpace, Line(5, 5, 6, 6));
  const EntityId c = d.Copy(a);
  // Taken after the Copy and with no addition following, because an addition may invalidate
  // references to entities.
  const Entity& e = d.entity(c);
  EXPECT_EQ(e.owner, kModelSpace);
  EXPECT_EQ(e.layer, "TEST");
  EXPECT_EQ(e.color, 1);
  EXPECT_EQ(e.linetype, "DASHED");
  EXPECT_FALSE(e.visible);
  EXPECT_EQ(e.id, "");  // the scenario's name stays with the original
  EXPECT_EQ(std::get<LineGeom>(e.geom).end, (Vec3{1, 0, 0}));
  EXPECT_EQ(d.space(kModelSpace).members.back(), c);
  EXPECT_EQ(d.Query({{0.4, -0.1}, {0.6, 0.1}}), (std::vector<EntityId>{a, c}));
}

TEST(Index, FollowsGeometryChangesCopiesAndErasure) {
  Drawing d;
  const EntityId a = d.Add(kModelSpace, Line(0, 0, 1, 0));
  const EntityId b = d.Add(kModelSpace, Line(0, 5, 1, 5));
  const Box nearOrigin{{-0.5, -0.5}, {0.5, 0.5}};
  const Box far{{99, 99}, {101, 101}};
  // This first query makes the index exist before the edits, so each step below tests an update
  // and not a fresh build.
  EXPECT_EQ(d.Query(nearOrigin), std::vector<EntityId>{a});
  d.SetGeometry(a, Line(99, 100, 101, 100));
  EXPECT_TRUE(d.Query(nearOrigin).empty());
  EXPECT_EQ(d.Query(far), std::vector<EntityId>{a});
  const EntityId c = d.Copy(a);
  EXPECT_EQ(d.Query(far), (std::vector<EntityId>{a, c}));
  d.Erase(a);
  EXPECT_EQ(d.Query(far), std::vector<EntityId>{c});
  d.Erase(c);
  EXPECT_TRUE(d.Query(far).empty());
  // The line at y = 5 was never edited and must still be found after its neighbours moved or went.
  EXPECT_EQ(d.Query({{-10, -10}, {10, 10}}), std::vector<EntityId>{b});
}

TEST(Index, OnlyModelSpaceIsIndexedAndReferencesFollowTheirDefinition) {
  Drawing d;
  const SpaceId sym = d.AddBlock("SYM");
  d.Add(sym, Line(0, 0, 1, 0));
  const EntityId ref = d.Add(kModelSpace, Ref("SYM", {10, 10, 0}));
  // The line inside SYM lies within this box in the block's own coordinates, but only its drawn
  // reference counts, and that is at (10, 10).
  EXPECT_EQ(d.Query({{-1, -1}, {2, 2}}), std::vector<EntityId>{});  // the definition itself
  EXPECT_EQ(d.Query({{10.5, 9.9}, {10.6, 10.1}}), std::vector<EntityId>{ref});
  // Growing the definition moves the reference's bounds.
  d.Add(sym, CircleGeom{{50, 0, 0}, 1});
  // The circle at (50, 0) with radius 1 lands at (60, 10) through the insertion point, so it
  // covers x 59 to 61 and y 9 to 11. The reference itself was not touched, so a change to a block
  // has to reach the index entries of its references.
  EXPECT_EQ(d.Query({{59, 9}, {61, 11}}), std::vector<EntityId>{ref});
  // A reference drawn before its definition exists is found once the definition arrives.
  const EntityId early = d.Add(kModelSpace, Ref("LATE", {-20, 0, 0}));
  EXPECT_TRUE(d.Query({{-21, -1}, {-19, 1}}).empty());
  d.Add(d.AddBlock("LATE"), Line(0, 0, 0.5, 0));
  EXPECT_EQ(d.Query({{-21, -1}, {-19, 1}}), std::vector<EntityId>{early});
}

TEST(Index, ExtentsFollowTheLiveModelSpace) {
  Drawing d;
  EXPECT_EQ(d.Extents(), std::nullopt);
  const EntityId a = d.Add(kModelSpace, Line(-5, 0, 1, 2));
  d.Add(d.AddBlock("FAR"), Line(1000, 1000, 2000, 2000));  // definitions do not count
  const EntityId b = d.Add(kModelSpace, CircleGeom{{10, 10, 0}, 2});
  auto ext = d.Extents();
  ASSERT_TRUE(ext);
  EXPECT_EQ(ext->min, (Vec2{-5, 0}));
  EXPECT_EQ(ext->max, (Vec2{12, 12}));
  // Erasing the circle must shrink the extents from (12, 12) back to the line's (1, 2), so a box
  // that only ever grows would not do.
  d.Erase(b);
  ext = d.Extents();
  ASSERT_TRUE(ext);
  EXPECT_EQ(ext->max, (Vec2{1, 2}));
  d.Erase(a);
  EXPECT_EQ(d.Extents(), std::nullopt);
}

// Add accepts such entities, and only the index leaves them out. NaN compares false with
// everything, so a box holding it could not be placed, and a reference to an undefined block has
// no box at all.
TEST(Index, EntitiesWithoutFiniteBoundsStayOutOfTheIndex) {
  Drawing d;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  d.Add(kModelSpace, Line(nan, 0, 1, 0));
  d.Add(kModelSpace, Ref("NONE", {}));
  const EntityId ok = d.Add(kModelSpace, Line(0, 0, 1, 0));
  EXPECT_EQ(d.Query({{-1e300, -1e300}, {1e300, 1e300}}), std::vector<EntityId>{ok});
}

// The index answers as a scan of every entity would, through a random run of edits.
TEST(Index, SelectionAgreesWithAScanThroughRandomEdits) {
  Drawing d;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> pos(0, 100), len(-5, 5);
  auto randomLine = [&] {
    const double x = pos(rng), y = pos(rng);
    return Line(x, y, x + len(rng), y + len(rng));
  };
  for (int i = 0; i < 1500; ++i) d.Add(kModelSpace, randomLine());
  // Ids count up from 0 and the drawing holds nothing but these 1500 lines, so 0 to 1499 are
  // exactly the ids in use.
  std::uniform_int_distribution<int> pick(0, 1499);
  for (int i = 0; i < 300; ++i) {
    const auto id = static_cast<EntityId>(pick(rng));
    // SetGeometry throws on an erased entity, so one picked before must be passed over.
    if (d.entity(id).erased) continue;
    if (i % 3 == 0) {
      d.Erase(id);
    } else {
      d.SetGeometry(id, randomLine());
    }
  }
  for (int round = 0; round < 20; ++round) {
    const double x = pos(rng), y = pos(rng), r = 3 + round;
    // A four-sided shape whose left corner is only half as far out as the others. For r = 4 it
    // reaches from x - 2 to x + 4, so a selection that stopped at the polygon's box would take in
    // too much.
    const Vec2 poly[] = {{x, y - r}, {x + r, y}, {x, y + r}, {x - r * 0.5, y}};
    for (PolygonMode mode : {PolygonMode::kCrossing, PolygonMode::kWindow}) {
      std::vector<EntityId> scan;
      // Walking the members fixes the expected order too: the selection has to list ids as the
      // space does.
      for (EntityId id : d.space(kModelSpace).members) {
        if (!d.entity(id).erased && EntityMeetsPolygon(d, d.entity(id), poly, mode)) {
          scan.push_back(id);
        }
      }
      EXPECT_EQ(SelectByPolygon(d, poly, mode), scan) << "round " << round;
    }
  }
}

// Packed at the first question, then kept current one edit at a time: after every few edits the
// index and the live members answer as a scan would.
TEST(Index, IndexAndLiveMembersAgreeWithAScanWhileEditing) {
  Drawing d;
  const SpaceId sym = d.AddBlock("SYM");
  d.Add(sym, Line(0, 0, 1, 1));
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> pos(0, 100), len(-5, 5);
  auto randomLine = [&] {
    const double x = pos(rng), y = pos(rng);
    return Line(x, y, x + len(rng), y + len(rng));
  };
  for (int i = 0; i < 500; ++i) d.Add(kModelSpace, randomLine());
  d.Add(kModelSpace, Ref("SYM", {50, 50, 0}));
  for (int round = 0; round < 60; ++round) {
    for (int edit = 0; edit < 10; ++edit) {
      // Made anew for each edit because copies and additions raise entityCount. It may pick
      // entities of SYM, which the next test skips.
      std::uniform_int_distribution<EntityId> pick(0, static_cast<EntityId>(d.entityCount() - 1));
      const EntityId id = pick(rng);
      if (d.entity(id).erased || d.entity(id).owner != kModelSpace) continue;
      // A round of ten makes at most three erasures, so sixty rounds remove at most 180 of the 501
      // entities first put in model space. The live list therefore never runs empty, and
      // live.size() - 1 below cannot wrap round.
      switch (edit % 4) {
        case 0:
          d.Erase(id);
          break;
        case 1:
          d.SetGeometry(id, randomLine());
          break;
        case 2:
          d.Copy(id);
          break;
        default:
          d.Add(kModelSpace, randomLine());
          break;
      }
    }
    // Where the reference at (50, 50) is still live, its right edge moves from 51 to 72 with no
    // edit to the reference itself.
    if (round == 30) d.Add(sym, CircleGeom{{20, 0, 0}, 2});  // the reference grows
    std::vector<EntityId> live;
    for (EntityId id : d.space(kModelSpace).members) {
      if (!d.entity(id).erased) live.push_back(id);
    }
    ASSERT_EQ(d.LiveCount(kModelSpace), live.size());
    // Samples every 37th live member to keep the rounds quick. The last one is asked for
    // separately, since the step usually misses it.
    for (std::size_t i = 0; i < live.size(); i += 37) {
      EXPECT_EQ(d.LiveMember(kModelSpace, i), live[i]) << "round " << round;
    }
    EXPECT_EQ(d.LiveMember(kModelSpace, live.size() - 1), live.back()) << "round " << round;
    const double x = pos(rng), y = pos(rng);
    const Box box{{x - 10, y - 10}, {x + 10, y + 10}};
    std::vector<EntityId> scan;
    for (EntityId id : live) {
      // An entity without bounds is left out of the expected list, just as the index leaves it
      // out.
      const std::optional<Box> b = Bounds(d, d.entity(id));
      if (b && b->Intersects(box)) scan.push_back(id);
    }
    EXPECT_EQ(d.Query(box), scan) << "round " << round;
  }
  // Positions count from 0, so the count itself is the first one past the end and must throw.
  EXPECT_THROW((void)d.LiveMember(kModelSpace, d.LiveCount(kModelSpace)), std::out_of_range);
}

}  // namespace
}  // namespace kestrel::sim
