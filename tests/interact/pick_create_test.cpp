// Point picking and entity creation: picked points in both number formats, the fixed polylines,
// the block handed to the host's paste, and the count of what lies at a picked block.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/form_fixture.h"
#include "tests/support/test_names.h"

namespace kestrel::testing {
namespace {

using Lines = std::vector<std::string>;

class PickCreateTest : public FormFixture {
 protected:
  const std::vector<sim::Prompt>& prompts() { return host.script().prompts(); }
};

// ---------------------------------------------------------------------------------------------
// Button3: two picks, the first shown twice, a line between them, a circle and the two corners.

struct PointCase {
  const char* name;
  sim::Vec3 p1;
  char separator;
  Lines memo;
};

class Button3Formats : public PickCreateTest, public ::testing::WithParamInterface<PointCase> {};

TEST_P(Button3Formats, FirstPointInGeneralThenThreeDecimals) {
  const PointCase& c = GetParam();
  host.SetDecimalSeparator(c.separator);
  host.script().Push(sim::PickPoint{c.p1});
  host.script().Push(sim::PickPoint{{7, 8, 0}});

  form.Click("Button3");

  EXPECT_EQ(memo(), c.memo);
}

INSTANTIATE_TEST_SUITE_P(
    Points, Button3Formats,
    ::testing::Values(
        PointCase{"Whole", {100, 50, 0}, '.', {"100, 50", "100.000, 50.000"}},
        PointCase{"NegativeFraction", {-0.5, 0.125, 0}, '.', {"-0.5, 0.125", "-0.500, 0.125"}},
        PointCase{"RoundedInSecondLineOnly",
                  {1.23456, 2.71828, 9},
                  '.',
                  {"1.23456, 2.71828", "1.235, 2.718"}},
        PointCase{"RegionalSeparator", {-0.5, 0.125, 0}, ',', {"-0,5, 0,125", "-0,500, 0,125"}}),
    CaseName<PointCase>);

TEST_F(PickCreateTest, Button3DrawsLineCircleAndZooms) {
  host.script().Push(sim::PickPoint{{100, 50, 0}});
  host.script().Push(sim::PickPoint{{-20, 30, 0}});
  host.ResetCalls();

  form.Click("Button3");

  ASSERT_EQ(prompts().size(), 2u);
  EXPECT_EQ(prompts()[0].kind, sim::PromptKind::kPoint);
  EXPECT_EQ(prompts()[0].text, "始点を指示:");
  EXPECT_FALSE(prompts()[0].base.has_value());
  EXPECT_EQ(prompts()[1].text, "終点を指示:");
  EXPECT_EQ(prompts()[1].base, (sim::Vec3{100, 50, 0}));

  const auto live = LiveEntities();
  ASSERT_EQ(live.size(), 2u);
  const auto* line = std::get_if<sim::LineGeom>(&live[0].geom);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->start, (sim::Vec3{100, 50, 0}));
  EXPECT_EQ(line->end, (sim::Vec3{-20, 30, 0}));
  EXPECT_EQ(live[0].color, 4);
  const auto* circle = std::get_if<sim::CircleGeom>(&live[1].geom);
  ASSERT_NE(circle, nullptr);
  EXPECT_EQ(circle->center, (sim::Vec3{420, 297, 0}));
  EXPECT_EQ(circle->radius, 210.0);
  ASSERT_EQ(host.zoomWindows().size(), 1u);
  EXPECT_EQ(host.zoomWindows()[0].first, (sim::Vec3{420, 297, 0}));
  EXPECT_EQ(host.zoomWindows()[0].second, (sim::Vec3{0, 0, 0}));
  ExpectMinimisedAndRestored();
  EXPECT_EQ(Calls("GetPoint"), 2);
  EXPECT_EQ(Calls("Utility"), 2);
  EXPECT_EQ(Calls("ModelSpace"), 2);
  EXPECT_EQ(Calls("Color"), 1);
}

struct CancelCase {
  const char* name;
  std::vector<sim::Answer> answers;
  Lines memo;
};

class Button3Cancel : public PickCreateTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(Button3Cancel, DrawsNothingAndRestores) {
  for (const sim::Answer& a : GetParam().answers) host.script().Push(a);

  form.Click("Button3");

  EXPECT_EQ(memo(), GetParam().memo);
  EXPECT_TRUE(LiveEntities().empty());
  EXPECT_TRUE(host.zoomWindows().empty());
  ExpectMinimisedAndRestored();
}

INSTANTIATE_TEST_SUITE_P(Picks, Button3Cancel,
                         ::testing::Values(CancelCase{"AtFirstPoint", {sim::Cancel{}}, {}},
                                           CancelCase{"AtSecondPoint",
                                                      {sim::PickPoint{{100, 50, 0}}, sim::Cancel{}},
                                                      {"100, 50", "100.000, 50.000"}}),
                         CaseName<CancelCase>);

// ---------------------------------------------------------------------------------------------
// Button7: two closed squares, colours 4 and 2, without asking the user anything.

TEST_F(PickCreateTest, Button7TwiceAddsFourClosedSquares) {
  form.Click("Button7");
  form.Click("Button7");

  const std::vector<sim::Vec2> first{{100, 200}, {300, 200}, {300, 0}, {100, 0}};
  const std::vector<sim::Vec2> second{{200, 100}, {200, 300}, {0, 300}, {0, 100}};
  const auto live = LiveEntities();
  ASSERT_EQ(live.size(), 4u);
  for (std::size_t i = 0; i < live.size(); ++i) {
    SCOPED_TRACE(i);
    const auto* pl = std::get_if<sim::PolylineGeom>(&live[i].geom);
    ASSERT_NE(pl, nullptr);
    EXPECT_TRUE(pl->closed);
    EXPECT_EQ(pl->vertices, i % 2 == 0 ? first : second);
    EXPECT_EQ(live[i].color, i % 2 == 0 ? 4 : 2);
  }
  EXPECT_TRUE(memo().empty());
  EXPECT_TRUE(windowStates.empty());
  EXPECT_TRUE(prompts().empty());
}

// ---------------------------------------------------------------------------------------------
// Button12: the attribute definitions of "ACON2H-1", then the copy handed to the host's paste.

class Button12Test : public PickCreateTest {
 protected:
  // A definition with three attribute definitions, the second constant, around a line.
  void AddBlock(const std::string& name) {
    const sim::SpaceId b = drawing().AddBlock(name);
    drawing().Add(b, sim::AttdefGeom{{0, 0, 0}, "NAME", "", "", false});
    drawing().Add(b, sim::LineGeom{{0, 0, 0}, {2, 0, 0}});
    drawing().Add(b, sim::AttdefGeom{{0, 1, 0}, "FIXED", "", "", true});
    drawing().Add(b, sim::AttdefGeom{{0, 2, 0}, "SIZE", "", "", false});
  }
  std::vector<sim::InsertGeom> References() { return Live<sim::InsertGeom>(); }
};

const Lines kSent{"^C^C", "copybase\rlast\r\r0,0,0\r", "pasteclip\r"};

TEST_F(Button12Test, ListsVariableAttributesAndPastesWhereTheUserPlacesIt) {
  AddBlock("acon2h-1");  // found although spelt in lower case
  host.At(250, [this] { host.TypeCommandInput("5,6"); });
  host.ResetCalls();
  // Commands sent and references in the drawing when the window changed state: minimised once the
  // copy is made and its reference deleted, just before the paste.
  std::vector<std::pair<std::size_t, std::size_t>> seenAtChange;
  form.onWindowStateChange = [this, &seenAtChange](TWindowState state) {
    windowStates.push_back(state);
    seenAtChange.emplace_back(host.commandsSent().size(), References().size());
  };

  form.Click("Button12");

  EXPECT_EQ(memo(), (Lines{"NAME", "SIZE"}));
  EXPECT_EQ(host.commandsSent(), kSent);
  // Only the user's copy stays: the reference made for copying is gone.
  const auto refs = References();
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0].at, (sim::Vec3{5, 6, 0}));
  EXPECT_EQ(Calls("InsertBlock"), 1);
  EXPECT_EQ(Calls("Delete"), 1);
  EXPECT_EQ(Calls("GetAcadState"), 3);  // idle found in the third pass
  ExpectMinimisedAndRestored();
  EXPECT_EQ(seenAtChange, (std::vector<std::pair<std::size_t, std::size_t>>{{2, 0}, {3, 1}}));
  EXPECT_EQ(host.liveObjects(), 0);
}

// The definition is asked for by its name: however many others the drawing holds, and wherever
// it stands among them, the click costs the same calls.
TEST(Button12, FindsTheDefinitionByNameAmongOthers) {
  struct Case {
    const char* name;
    int before, after;  // other definitions before and after it
  };
  const Case cases[] = {{"alone", 0, 0}, {"last of 300", 299, 0}, {"first of 300", 0, 299}};
  std::optional<int> calls;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimHost host;
    TForm72 form(host.services(), host.objects());
    sim::Drawing& d = host.drawing();
    for (int i = 0; i < c.before; ++i) d.AddBlock("B" + std::to_string(i));
    const sim::SpaceId b = d.AddBlock("Acon2h-1");
    d.Add(b, sim::AttdefGeom{{0, 0, 0}, "NAME", "", "", false});
    d.Add(b, sim::LineGeom{{0, 0, 0}, {2, 0, 0}});
    for (int i = 0; i < c.after; ++i) d.AddBlock("A" + std::to_string(i));
    host.SetEscape(true);  // no paste: the wait ends at its first pass
    host.ResetCalls();

    form.Button12Click();

    EXPECT_EQ(form.Memo1.Lines(), (std::vector<std::string>{"NAME"}));
    int total = 0;
    for (const auto& [member, count] : host.calls()) total += count;
    if (!calls) calls = total;
    EXPECT_EQ(total, *calls);
    EXPECT_EQ(host.calls().at("Name"), 1);  // the definition's own, to be sure of it
  }
}

TEST_F(Button12Test, FullWidthLetterIsNotTheBlock) {
  AddBlock("ACON2Ｈ-1");
  host.ResetCalls();

  form.Click("Button12");

  EXPECT_TRUE(memo().empty());
  EXPECT_TRUE(host.commandsSent().empty());
  EXPECT_TRUE(References().empty());
  EXPECT_TRUE(windowStates.empty());
  EXPECT_EQ(Calls("InsertBlock"), 0);
}

TEST_F(Button12Test, EscapeDuringPasteStopsWaitingAtOnce) {
  AddBlock("ACON2H-1");
  host.At(250, [this] { host.SetEscape(true); });
  host.ResetCalls();

  form.Click("Button12");

  // Passes at 100 and 200 ms asked for the idle flag; the third saw Escape first.
  EXPECT_EQ(Calls("GetAcadState"), 2);
  EXPECT_EQ(Calls("IsQuiescent"), 2);
  EXPECT_EQ(host.now(), 300u);
  ExpectMinimisedAndRestored();
}

TEST_F(Button12Test, StopsWaitingAfterSixHundredPasses) {
  AddBlock("ACON2H-1");
  host.ResetCalls();
  const auto t0 = host.now();

  form.Click("Button12");

  EXPECT_EQ(Calls("GetAcadState"), 600);
  EXPECT_EQ(host.now() - t0, 60000u);
  EXPECT_FALSE(host.idle());  // the paste still waits for its point
  ExpectMinimisedAndRestored();
}

// Regression: a refused command text between inserting and deleting left the reference at the
// origin, an entity the user never asked for.
class Button12CommandFault : public Button12Test, public ::testing::WithParamInterface<int> {};

TEST_P(Button12CommandFault, LeavesNoReferenceBehind) {
  AddBlock("ACON2H-1");
  host.FailCall("SendCommand", GetParam());

  form.Click("Button12");

  EXPECT_EQ(memo(), (Lines{"NAME", "SIZE"}));
  EXPECT_TRUE(References().empty());
  EXPECT_TRUE(windowStates.empty());  // ended before the paste
  EXPECT_EQ(host.commandsSent().size(), static_cast<std::size_t>(GetParam() - 1));
}

INSTANTIATE_TEST_SUITE_P(CancelOrCopy, Button12CommandFault, ::testing::Values(1, 2));

TEST_F(Button12Test, ReferenceThatWillNotGoIsDeletedAtTheSecondTryOrReported) {
  AddBlock("ACON2H-1");
  host.FailCall("Delete", 1);
  form.Click("Button12");
  EXPECT_TRUE(References().empty());
  EXPECT_EQ(form.Status.Text(), "");

  host.FailCall("Delete", 1);
  host.FailCall("Delete", 2);
  form.Click("Button12");
  EXPECT_EQ(References().size(), 1u);  // it stays, and the task says so
  EXPECT_EQ(form.Status.Text(),
            "Button12 stopped: Delete failed: injected fault; one undo takes back what it changed");
}

// ---------------------------------------------------------------------------------------------
// Button25: cancel, pick a block reference, count what lies at the picked point.

class Button25Test : public PickCreateTest {
 protected:
  void SetUp() override {
    const sim::SpaceId b = drawing().AddBlock("SYM");
    drawing().Add(b, sim::LineGeom{{0, 0, 0}, {2, 0, 0}});
    ref = HandleOf(drawing().Add(sim::kModelSpace, sim::InsertGeom{"SYM", {10, 10, 0}}));
    crossing = HandleOf(AddLine({10, 5, 0}, {10, 15, 0}));
    AddLine({50, 50, 0}, {60, 50, 0});  // far away
  }
  sim::Handle ref = 0, crossing = 0;
};

TEST_F(Button25Test, CountsEverythingAtThePickedBlock) {
  host.script().Push(sim::PickEntity{ref});
  host.ResetCalls();

  form.Click("Button25");

  EXPECT_EQ(memo(), (Lines{"2"}));
  EXPECT_EQ(host.commandsSent(), (Lines{"C^C"}));
  ASSERT_EQ(prompts().size(), 1u);
  EXPECT_EQ(prompts()[0].text, "移動するブロックを選択");
  EXPECT_EQ(Calls("Clear"), 1);
  EXPECT_EQ(Calls("SelectAtPoint"), 1);
  ExpectMinimisedAndRestored();
}

struct Pick25Case {
  const char* name;
  bool pickLine;  // false: cancel
};

class Button25NoBlock : public Button25Test, public ::testing::WithParamInterface<Pick25Case> {};

TEST_P(Button25NoBlock, SelectsAndWritesNothing) {
  if (GetParam().pickLine) {
    host.script().Push(sim::PickEntity{crossing});
  } else {
    host.script().Push(sim::Cancel{});
  }
  host.ResetCalls();

  form.Click("Button25");

  EXPECT_TRUE(memo().empty());
  EXPECT_EQ(Calls("SelectAtPoint"), 0);
  ExpectMinimisedAndRestored();
}

INSTANTIATE_TEST_SUITE_P(Picks, Button25NoBlock,
                         ::testing::Values(Pick25Case{"Line", true}, Pick25Case{"Cancel", false}),
                         CaseName<Pick25Case>);

// ---------------------------------------------------------------------------------------------

TEST_F(PickCreateTest, WithoutHostNothingHappens) {
  host.config().running = false;
  for (auto click : {&TForm72::Button3Click, &TForm72::Button7Click, &TForm72::Button12Click,
                     &TForm72::Button25Click}) {
    (form.*click)();
    EXPECT_TRUE(memo().empty());
  }
  EXPECT_TRUE(LiveEntities().empty());
  EXPECT_TRUE(host.commandsSent().empty());
  EXPECT_TRUE(windowStates.empty());
  EXPECT_TRUE(host.calls().empty());
}

}  // namespace
}  // namespace kestrel::testing
