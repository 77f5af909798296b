// Every task that changes the drawing is one step of the host's undo: undo takes the whole task
// back, handles and all; redo brings its result again; a task stopped by a failing host call is
// taken back whole too; the marks cost exactly two calls, and only tasks that change something
// make them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/geometry/box_block.h"
#include "tests/support/drawing_snapshot.h"
#include "tests/support/form_fixture.h"

namespace kestrel::testing {
namespace {

using Lines = std::vector<std::string>;

// A drawing every task finds something to do in: BOX at (10, 10) (outline x 10..14, y 10..12), a
// line across it, two cut pieces beside it, two collinear lines away from it, and "ACON2H-1".
struct Scene {
  explicit Scene(sim::SimHost& host) {
    sim::Drawing& d = host.drawing();
    box = InsertBox(d);
    across = d.Add(sim::kModelSpace, sim::LineGeom{{0, 11, 0}, {20, 11, 0}});
    pieceA = d.Add(sim::kModelSpace, sim::LineGeom{{0, 11.5, 0}, {10, 11.5, 0}});
    pieceB = d.Add(sim::kModelSpace, sim::LineGeom{{14, 11.5, 0}, {20, 11.5, 0}});
    left = d.Add(sim::kModelSpace, sim::LineGeom{{0, 30, 0}, {5, 30, 0}});
    right = d.Add(sim::kModelSpace, sim::LineGeom{{5, 30, 0}, {10, 30, 0}});
    const sim::SpaceId acon = d.AddBlock("ACON2H-1");
    d.Add(acon, sim::CircleGeom{{0, 0, 0}, 1});
    d.Add(acon, sim::AttdefGeom{{0, 2, 0}, "NAME", "Name", "CN1", false, 1});
  }
  sim::EntityId box = 0, across = 0, pieceA = 0, pieceB = 0, left = 0, right = 0;
};

struct TaskCase {
  const char* name;
  const char* control;
  // The user's part: answers to prompts and timed input to the host's commands.
  std::function<void(sim::SimHost&, const Scene&)> user;
  int hostSteps = 0;  // the host's own commands that the task started (line, paste)
  // The host's command came first (the line drawn for Button23 and 24): the first undo leaves it.
  bool commandFirst = false;
  // A host call that fails part-way, after the task has changed something.
  const char* failing = "";
  int failingCall = 0;
};

sim::Handle H(sim::SimHost& host, sim::EntityId id) { return host.drawing().entity(id).handle; }

void PickBox(sim::SimHost& h, const Scene& s) { h.script().Push(sim::PickEntity{H(h, s.box)}); }
void PickTwoPoints(sim::SimHost& h, const Scene&) {
  h.script().Push(sim::PickPoint{{1, 2, 0}});
  h.script().Push(sim::PickPoint{{3, 4, 0}});
}
void SelectCollinear(sim::SimHost& h, const Scene& s) {
  h.script().Push(sim::SelectEntities{{H(h, s.left), H(h, s.right)}});
}
// Two collinear pairs: a join whose deletion is refused is taken back, the first one stays.
void SelectTwoCollinearPairs(sim::SimHost& h, const Scene& s) {
  h.script().Push(
      sim::SelectEntities{{H(h, s.pieceA), H(h, s.pieceB), H(h, s.left), H(h, s.right)}});
}
void DrawAcross(sim::SimHost& h, const Scene&) {
  h.At(150, [&h] { h.TypeCommandInput("12,0"); });
  h.At(250, [&h] { h.TypeCommandInput("12,20"); });
}
void Nothing(sim::SimHost&, const Scene&) {}

const TaskCase kTasks[] = {
    {"Button3 line and circle", "Button3", PickTwoPoints},
    {"Button7 two polylines", "Button7", Nothing},
    {"Button9 exploded box", "Button9", PickBox},
    {"Button11 outline", "Button11", PickBox},
    {"Button12 pasted copy", "Button12",
     [](sim::SimHost& h, const Scene&) { h.At(250, [&h] { h.TypeCommandInput("40,40"); }); }, 1},
    {"Button13 bounding box", "Button13", PickBox},
    {"Button19 join", "Button19", SelectCollinear},
    {"Button20 circles at crossings", "Button20",
     [](sim::SimHost& h, const Scene& s) {
       h.script().Push(sim::PickEntity{H(h, s.across)});
       PickBox(h, s);
     }},
    {"Button21 cut", "Button21", PickBox},
    {"Button22 join across", "Button22", PickBox},
    {"Button23 coloured line", "Button23", DrawAcross, 1, true},
    {"Button24 drawn line cut", "Button24", DrawAcross, 1, true},
};

const TaskCase kStopped[] = {
    {"Button3 circle refused", "Button3", PickTwoPoints, 0, false, "AddCircle", 1},
    {"Button7 second polyline refused", "Button7", Nothing, 0, false, "AddLightWeightPolyline", 2},
    {"Button19 second delete refused", "Button19", SelectTwoCollinearPairs, 0, false, "Delete", 2},
    {"Button21 second line refused", "Button21", PickBox, 0, false, "IntersectWith", 2},
    {"Button24 second split refused", "Button24", DrawAcross, 1, true, "Copy", 2},
};

std::string RowName(const ::testing::TestParamInfo<TaskCase>& info) {
  std::string name = info.param.name;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

class TaskUndo : public FormFixture, public ::testing::WithParamInterface<TaskCase> {
 protected:
  TaskUndo() : scene(host) {}
  void Type(const std::string& text) { host.TypeCommandInput(text); }
  Scene scene;
};

TEST_P(TaskUndo, OneUndoTakesTheTaskBackAndRedoBringsItAgain) {
  const TaskCase& c = GetParam();
  const Lines before = Snapshot(drawing());
  c.user(host, scene);
  ASSERT_TRUE(form.Click(c.control));
  const Lines after = Snapshot(drawing());
  ASSERT_NE(after, before);
  ASSERT_TRUE(host.idle());
  const int steps = 1 + c.hostSteps;
  EXPECT_EQ(host.undoSteps(), static_cast<std::size_t>(steps));

  Type("u");
  if (c.commandFirst) {
    // The tool's step is gone; the line the person drew with the host's command is still there,
    // as drawn, and the next undo takes it.
    const Lines drawn = Snapshot(drawing());
    ASSERT_EQ(drawn.size(), before.size() + 1);
    EXPECT_EQ(Lines(drawn.begin(), drawn.end() - 1), before);
    EXPECT_THAT(drawn.back(), ::testing::HasSubstr("256 (12,0,0)(12,20,0)"));
    Type("u");
  }
  EXPECT_EQ(Snapshot(drawing()), before);
  // Button12's own step, under its paste: the temporary reference came and went in it.
  while (host.undoSteps() > 0) Type("u");
  EXPECT_EQ(Snapshot(drawing()), before);
  for (int i = 0; i < steps; ++i) Type("redo");
  EXPECT_EQ(Snapshot(drawing()), after);
}

TEST_P(TaskUndo, TheMarksCostTwoCallsAndARefusedMarkChangesNothingElse) {
  const TaskCase& c = GetParam();
  std::map<std::string, int> withMarks, refused;
  Lines drawnWith, drawnRefused;
  for (const bool refuse : {false, true}) {
    sim::SimHost h;
    const Scene s(h);
    TForm72 f(h.services(), h.objects());
    c.user(h, s);
    if (refuse) h.FailCall("StartUndoMark", 1);
    f.Click(c.control);
    (refuse ? refused : withMarks) = h.calls();
    (refuse ? drawnRefused : drawnWith) = Snapshot(h.drawing());
  }
  EXPECT_EQ(withMarks["StartUndoMark"], 1);
  EXPECT_EQ(withMarks["EndUndoMark"], 1);
  EXPECT_EQ(refused["StartUndoMark"], 1);
  EXPECT_EQ(refused.count("EndUndoMark"), 0u);
  withMarks.erase("EndUndoMark");
  // Following the step's undo costs one subscription; a task without a step makes none.
  EXPECT_LE(withMarks["Advise"], 1);
  EXPECT_EQ(refused.count("Advise"), 0u);
  withMarks.erase("Advise");
  EXPECT_EQ(withMarks, refused);
  EXPECT_EQ(drawnWith, drawnRefused);
}

INSTANTIATE_TEST_SUITE_P(Tasks, TaskUndo, ::testing::ValuesIn(kTasks), RowName);

using StoppedTaskUndo = TaskUndo;

TEST_P(StoppedTaskUndo, OneUndoTakesBackWhatTheTaskDidBeforeItStopped) {
  const TaskCase& c = GetParam();
  const Lines before = Snapshot(drawing());
  c.user(host, scene);
  host.FailCall(c.failing, c.failingCall);
  form.Click(c.control);
  ASSERT_NE(Snapshot(drawing()), before);
  EXPECT_EQ(Calls("StartUndoMark"), 1);
  EXPECT_EQ(Calls("EndUndoMark"), 1);
  EXPECT_EQ(host.undoSteps(), static_cast<std::size_t>(1 + c.hostSteps));
  EXPECT_THAT(form.Status.Text(),
              ::testing::EndsWith(std::string(c.failing) + " failed: injected fault; one undo "
                                                           "takes back what it changed"));
  for (int i = 0; i <= c.hostSteps; ++i) Type("u");
  EXPECT_EQ(Snapshot(drawing()), before);
}

INSTANTIATE_TEST_SUITE_P(Tasks, StoppedTaskUndo, ::testing::ValuesIn(kStopped), RowName);

class TaskUndoTest : public FormFixture {
 protected:
  TaskUndoTest() : scene(host) {}
  Scene scene;
};

TEST_F(TaskUndoTest, TwoTasksAreTwoUndos) {
  const Lines start = Snapshot(drawing());
  form.Click("Button7");
  const Lines afterFirst = Snapshot(drawing());
  PickBox(host, scene);
  form.Click("Button21");
  host.TypeCommandInput("u");
  EXPECT_EQ(Snapshot(drawing()), afterFirst);
  host.TypeCommandInput("u");
  EXPECT_EQ(Snapshot(drawing()), start);
}

TEST_F(TaskUndoTest, ATaskRunInsideAnothersWaitIsAStepOfItsOwn) {
  // Button21 is clicked while Button23 waits for the person to draw. It moves the end of a line
  // that ends inside a second box: an added entity would end the wait for the drawn line.
  const sim::EntityId farBox = InsertBox(drawing(), 0.0, {50, 50, 0});
  AddLine({52, 51, 0}, {70, 51, 0});
  host.script().Push(sim::PickEntity{HandleOf(farBox)});
  bool nested = false;
  host.onProcessMessages = [&] {
    if (std::exchange(nested, true)) return;
    form.Click("Button21");
  };
  const Lines start = Snapshot(drawing());
  DrawAcross(host, scene);
  form.Click("Button23");
  host.onProcessMessages = nullptr;
  EXPECT_EQ(Calls("StartUndoMark"), 2);
  EXPECT_EQ(Calls("EndUndoMark"), 2);
  ASSERT_EQ(host.undoSteps(), 3u);  // the cut, the drawn line, its colour
  host.TypeCommandInput("undo");
  host.TypeCommandInput("2");
  const Lines cutOnly = Snapshot(drawing());
  ASSERT_EQ(cutOnly.size(), start.size());
  EXPECT_THAT(cutOnly.back(), ::testing::HasSubstr("(54,51,0)(70,51,0)"));
  host.TypeCommandInput("u");
  EXPECT_EQ(Snapshot(drawing()), start);
}

TEST_F(TaskUndoTest, ATaskRunInsideAnothersOpenStepEndsOnlyItsOwnMark) {
  const Lines start = Snapshot(drawing());
  int endsWhileOuterRan = -1;
  form.RunTask([&](HostApplication& app) {
    const HostDocument doc = app.ActiveDocument();
    form.EditMark(doc).Start();
    doc.ModelSpace().AddCircle(MakePoint3(0, 0, 0), 1).SetColor(1);
    form.Click("Button7");  // as if clicked while this task waits
    endsWhileOuterRan = Calls("EndUndoMark");
    doc.ModelSpace().AddCircle(MakePoint3(0, 0, 0), 2).SetColor(2);
  });
  EXPECT_EQ(endsWhileOuterRan, 1);
  EXPECT_EQ(Calls("StartUndoMark"), 2);
  EXPECT_EQ(Calls("EndUndoMark"), 2);
  // The host nests marks: the inner pair lies inside the outer one, and one undo takes all.
  EXPECT_EQ(host.undoSteps(), 1u);
  host.TypeCommandInput("u");
  EXPECT_EQ(Snapshot(drawing()), start);
}

TEST_F(TaskUndoTest, TasksThatChangeNothingMakeNoMarks) {
  struct Case {
    const char* name;
    const char* control;
    std::function<void(sim::SimHost&, const Scene&)> user;
  };
  const Case cases[] = {
      {"Button1 reads names", "Button1", Nothing},
      {"Button5 picks", "Button5", PickBox},
      {"Button11 cancelled pick", "Button11", Nothing},
      {"Button19 nothing collinear", "Button19",
       [](sim::SimHost& h, const Scene& s) {
         h.script().Push(sim::SelectEntities{{H(h, s.left), H(h, s.across)}});
       }},
      {"Button20 a line that misses the block", "Button20",
       [](sim::SimHost& h, const Scene& s) {
         h.script().Push(sim::PickEntity{H(h, s.left)});
         PickBox(h, s);
       }},
      {"Button21 a line picked, not a block", "Button21",
       [](sim::SimHost& h, const Scene& s) { h.script().Push(sim::PickEntity{H(h, s.left)}); }},
      {"Button23 nothing drawn", "Button23",
       [](sim::SimHost& h, const Scene&) { h.At(150, [&h] { h.TypeCommandInput(""); }); }},
      {"Button25 counts", "Button25", PickBox},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimHost h;
    const Scene s(h);
    TForm72 f(h.services(), h.objects());
    const Lines before = Snapshot(h.drawing());
    c.user(h, s);
    f.Click(c.control);
    EXPECT_EQ(Snapshot(h.drawing()), before);
    EXPECT_EQ(CallCount(h, "StartUndoMark"), 0);
    EXPECT_EQ(h.undoSteps(), 0u);
  }
}

}  // namespace
}  // namespace kestrel::testing
