// The status line of a task that changed the drawing says "undone" while the host's undo has
// taken the task's step back, counted from the document's command events: the person's own later
// steps come first, a redo brings the task back, and what cannot be counted is never said.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/geometry/box_block.h"
#include "tests/support/form_fixture.h"
#include "tests/support/test_names.h"

namespace kestrel::testing {
namespace {

enum class Shown { kPlain, kMarked };

// Lines typed into the host's command line, one command with its answers, and what the status
// line shows afterwards.
struct Typed {
  std::vector<std::string> lines;
  Shown shown;
};

const std::vector<std::string> kOwnLine{"line", "30,0", "40,0", ""};

struct Row {
  const char* name;
  const char* control;
  std::vector<Typed> typed;
  // What the marked status puts before the task's own: "Button21 undone: 1 line cut ...".
  const char* mark = "Button21 undone: ";
  UiLanguage language = UiLanguage::kEnglish;
  const char* failing = "";  // a host call that fails after the task's first edit
};

const Row kRows[] = {
    {"a u takes the cut back and a redo brings it",
     "Button21",
     {{{"u"}, Shown::kMarked}, {{"redo"}, Shown::kPlain}, {{"u"}, Shown::kMarked}}},
    {"the person's own later line is taken back first",
     "Button21",
     {{kOwnLine, Shown::kPlain},
      {{"u"}, Shown::kPlain},
      {{"u"}, Shown::kMarked},
      {{"redo"}, Shown::kPlain},
      {{"redo"}, Shown::kPlain},
      {{"u"}, Shown::kPlain},
      {{"u"}, Shown::kMarked}}},
    {"a command that changed nothing is no step",
     "Button21",
     {{{"line", ""}, Shown::kPlain}, {{"u"}, Shown::kMarked}}},
    {"a new step after the undo leaves nothing to redo",
     "Button21",
     {{{"u"}, Shown::kMarked}, {kOwnLine, Shown::kMarked}, {{"redo"}, Shown::kMarked}}},
    {"undo with its count is not counted",
     "Button21",
     {{{"undo", ""}, Shown::kPlain}, {{"redo"}, Shown::kPlain}, {{"u"}, Shown::kPlain}}},
    {"a further u keeps the mark until a redo that may bring the task back",
     "Button21",
     {{{"u"}, Shown::kMarked}, {{"u"}, Shown::kMarked}, {{"redo"}, Shown::kPlain}}},
    {"the line drawn for the task is a step before the task's",
     "Button24",
     {{{"u"}, Shown::kMarked}, {{"u"}, Shown::kMarked}},
     "Button24 undone: "},
    {"in Japanese",
     "Button21",
     {{{"u"}, Shown::kMarked}},
     "Button21 は元に戻されました: ",
     UiLanguage::kJapanese},
    {"a task stopped after its first cut",
     "Button21",
     {{{"u"}, Shown::kMarked}, {{"redo"}, Shown::kPlain}},
     "undone: ",
     UiLanguage::kEnglish,
     "IntersectWith"},
};

// BOX at (10, 10), outline x 10..14, y 10..12, and two lines across it.
class UndoneStatus : public FormFixture {
 protected:
  UndoneStatus() : box(InsertBox(drawing())) {
    AddLine({0, 11, 0}, {20, 11, 0});
    AddLine({0, 11.5, 0}, {20, 11.5, 0});
  }
  void Type(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) host.TypeCommandInput(line);
  }
  void PickBox() { host.script().Push(sim::PickEntity{HandleOf(box)}); }
  // Button24's line, drawn by the person in the host's line command while the task waits.
  void DrawAcross() {
    host.At(150, [this] { host.TypeCommandInput("12,0"); });
    host.At(250, [this] { host.TypeCommandInput("12,20"); });
  }

  sim::EntityId box;
};

class UndoneStatusRows : public UndoneStatus, public ::testing::WithParamInterface<Row> {};

TEST_P(UndoneStatusRows, FollowsTheHostsUndoAndRedo) {
  const Row& row = GetParam();
  form.SetLanguage(row.language);
  if (std::string(row.control) == "Button24") {
    DrawAcross();
  } else {
    PickBox();
  }
  if (*row.failing != '\0') host.FailCall(row.failing, 2);
  form.Click(row.control);
  const std::string plain = form.Status.Text();
  ASSERT_FALSE(plain.empty());
  const std::string marked = row.mark + plain;
  for (const Typed& t : row.typed) {
    Type(t.lines);
    EXPECT_EQ(form.Status.Text(), t.shown == Shown::kMarked ? marked : plain)
        << "after " << ::testing::PrintToString(t.lines);
  }
}

INSTANTIATE_TEST_SUITE_P(Undo, UndoneStatusRows, ::testing::ValuesIn(kRows), CaseName<Row>);

TEST_F(UndoneStatus, WithoutTheHostsEventsTheStatusStaysAsItIs) {
  PickBox();
  host.FailCall("Advise", 1);
  form.Click("Button21");
  const std::string plain = form.Status.Text();
  Type({"u"});
  EXPECT_EQ(form.Status.Text(), plain);
  EXPECT_EQ(Calls("Advise"), 1);
}

TEST_F(UndoneStatus, ATaskThatChangedNothingHearsNothing) {
  host.script().Push(sim::PickEntity{HandleOf(AddLine({0, 30, 0}, {5, 30, 0}))});
  form.Click("Button21");
  EXPECT_EQ(form.Status.Text(), "the pick was not a block reference");
  EXPECT_EQ(Calls("Advise"), 0);
}

TEST_F(UndoneStatus, AStatusSetSinceAndTheNextTaskAreLeftAsTheyAre) {
  PickBox();
  form.Click("Button21");
  form.Click("CheckBox1");
  ASSERT_EQ(form.Status.Text(), "live: on");
  Type({"u"});
  EXPECT_EQ(form.Status.Text(), "live: on");

  // The next task's status replaces the mark, and its own step is followed from then on.
  form.Click("CheckBox1");
  PickBox();
  form.Click("Button21");
  const std::string next = form.Status.Text();
  Type(kOwnLine);
  Type({"u"});
  EXPECT_EQ(form.Status.Text(), next);
  Type({"u"});
  EXPECT_EQ(form.Status.Text(), "Button21 undone: " + next);
}

}  // namespace
}  // namespace kestrel::testing
