// Entity selection: on screen, on screen through a layer/type filter, and one picked entity.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/form_fixture.h"

namespace kestrel::testing {
namespace {

using Lines = std::vector<std::string>;

// The helpers return handles rather than ids, because handles are what the scripted answers
// SelectEntities and PickEntity carry. Everything lands in model space, on layer "0" unless a test
// names another.
class SelectTest : public FormFixture {
 protected:
  sim::Handle Add(sim::Geometry g, std::string layer = "0") {
    return HandleOf(drawing().Add(sim::kModelSpace, std::move(g), std::move(layer)));
  }
  sim::Handle AddLineAt(double y, std::string layer = "0") {
    return Add(sim::LineGeom{{0, y, 0}, {5, y, 0}}, std::move(layer));
  }
  sim::Handle AddCircleAt(double x, std::string layer = "0") {
    return Add(sim::CircleGeom{{x, 20, 0}, 1}, std::move(layer));
  }
};

TEST_F(SelectTest, Button4ListsClassNamesInTheOrderOfTheSet) {
  const sim::Handle l1 = AddLineAt(0), l2 = AddLineAt(1), c = AddCircleAt(10), l3 = AddLineAt(2);
  // The answer has to be queued before the click, because the handler asks for its selection while
  // it runs.
  host.script().Push(sim::SelectEntities{{l1, l2, c, l3}});
  // Entities and script are ready by now, so the counts checked below belong to the click alone.
  host.ResetCalls();

  form.Button4Click();

  // The circle stays in third place, which shows that the names follow the set and are not grouped
  // by class.
  EXPECT_EQ(memo(), (Lines{"AcDbLine", "AcDbLine", "AcDbCircle", "AcDbLine"}));
  ExpectMinimisedAndRestored();
  ASSERT_EQ(host.script().prompts().size(), 1u);
  EXPECT_EQ(host.script().prompts()[0].kind, sim::PromptKind::kSelection);
  EXPECT_EQ(Calls("Clear"), 1);
  EXPECT_EQ(Calls("SelectOnScreen"), 1);
  EXPECT_EQ(Calls("Count"), 2);  // tested, then read again as the loop's end
  EXPECT_EQ(Calls("Item"), 4);
  EXPECT_EQ(Calls("ObjectName"), 4);
}

// A set kept from the first click would make the second one list both AcDbLine and AcDbCircle.
TEST_F(SelectTest, Button4EmptiesTheSetBeforeEachSelection) {
  const sim::Handle l1 = AddLineAt(0), c = AddCircleAt(10);
  host.script().Push(sim::SelectEntities{{l1}});
  host.script().Push(sim::SelectEntities{{c}});

  form.Button4Click();
  form.Button4Click();

  EXPECT_EQ(memo(), (Lines{"AcDbCircle"}));
}

TEST_F(SelectTest, Button4WithNothingSelectedLeavesMemoEmpty) {
  AddLineAt(0);
  host.script().Push(sim::SelectEntities{{}});
  host.ResetCalls();

  form.Button4Click();

  EXPECT_TRUE(memo().empty());
  ExpectMinimisedAndRestored();
  // The zero count ends the work at the first test, so Count is not read again as a loop end and
  // no Item is fetched.
  EXPECT_EQ(Calls("Count"), 1);
  EXPECT_EQ(Calls("Item"), 0);
}

TEST_F(SelectTest, Button4CancelledIsSilentAndRestores) {
  // With an entity in the drawing, the empty memo comes from the cancel and not from an empty
  // drawing.
  AddLineAt(0);
  host.script().Push(sim::Cancel{});

  form.Button4Click();

  EXPECT_TRUE(memo().empty());
  ExpectMinimisedAndRestored();
}

// Both halves of the filter are tried: lineOther has an accepted type on a refused layer,
// circleTest an accepted layer and a refused type. Only the text and the line on layer "0" meet
// both.
TEST_F(SelectTest, Button6KeepsTextsAndLinesOnLayerZeroOrTest) {
  const sim::Handle text = Add(sim::TextGeom{{0, 5, 0}, "K1"});
  const sim::Handle line0 = AddLineAt(0);
  const sim::Handle lineOther = AddLineAt(1, "OTHER");
  const sim::Handle circleTest = AddCircleAt(10, "TEST");
  host.script().Push(sim::SelectEntities{{text, line0, lineOther, circleTest}});

  form.Button6Click();

  EXPECT_EQ(memo(), (Lines{"AcDbText", "AcDbLine"}));
  ExpectMinimisedAndRestored();
}

// The polyline is on an accepted layer and passes by the ending of its type name. The circle, on
// layer "0", fails by type alone.
TEST_F(SelectTest, Button6ListsPolylinesThroughTheLineSuffixPattern) {
  const sim::Handle poly = Add(sim::PolylineGeom{{{0, 0}, {2, 0}, {2, 1}}, false, 0}, "TEST");
  const sim::Handle circle = AddCircleAt(10);
  host.script().Push(sim::SelectEntities{{poly, circle}});

  form.Button6Click();

  EXPECT_EQ(memo(), (Lines{"AcDbPolyline"}));
}

TEST_F(SelectTest, Button5ListsThePickedEntitysClass) {
  struct Case {
    const char* name;
    sim::Geometry geom;
    const char* expected;
  };
  // The block needs to exist by name before the InsertGeom below refers to it. Its line goes into
  // the block's own space, not model space.
  const sim::SpaceId sym = drawing().AddBlock("SYM");
  drawing().Add(sym, sim::LineGeom{{0, 0, 0}, {2, 0, 0}});
  const Case cases[] = {
      {"line", sim::LineGeom{{0, 0, 0}, {5, 0, 0}}, "AcDbLine"},
      {"circle", sim::CircleGeom{{30, 0, 0}, 1}, "AcDbCircle"},
      {"block reference", sim::InsertGeom{"SYM", {50, 0, 0}}, "AcDbBlockReference"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // States recorded for the previous case are dropped, so the window check judges this click
    // only.
    windowStates.clear();
    host.script().Push(sim::PickEntity{Add(c.geom)});
    form.Button5Click();
    EXPECT_EQ(memo(), (Lines{c.expected}));
    ExpectMinimisedAndRestored();
  }
  // Calling back() on an empty vector is undefined, hence an ASSERT here and not an EXPECT.
  ASSERT_FALSE(host.script().prompts().empty());
  EXPECT_EQ(host.script().prompts().back().kind, sim::PromptKind::kEntity);
  EXPECT_EQ(host.script().prompts().back().text, "図形を選択");
}

TEST_F(SelectTest, Button5CancelledLeavesMemoEmptyAndRestores) {
  AddLineAt(0);
  host.script().Push(sim::Cancel{});

  form.Button5Click();

  EXPECT_TRUE(memo().empty());
  ExpectMinimisedAndRestored();
}

TEST_F(SelectTest, NoHostMeansNothingHappens) {
  struct Case {
    const char* name;
    void (TForm72::*click)();
  };
  const Case cases[] = {{"Button4", &TForm72::Button4Click},
                        {"Button5", &TForm72::Button5Click},
                        {"Button6", &TForm72::Button6Click}};
  // The host goes away after the form was built, so each handler has to notice it at click time.
  // It must do so before minimising the window, as windowStates stays empty.
  host.config().running = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (form.*c.click)();
    EXPECT_TRUE(memo().empty());
    EXPECT_TRUE(windowStates.empty());
    EXPECT_TRUE(host.script().prompts().empty());
  }
}

}  // namespace
}  // namespace kestrel::testing
