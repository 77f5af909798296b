// The host's undo: what one step holds, what u, undo and redo say and do, and a drawing that stays
// whole (handles, member lists, the spatial index) through every step back and forth.

#include <functional>
#include <utility>

#include "sim/model/kernel.h"
#include "sim_fixture.h"
#include "tests/support/drawing_snapshot.h"

namespace kestrel::sim::testing {
namespace {

using kestrel::testing::Snapshot;
using ::testing::EndsWith;

// Two lines and a block reference; usable as a fixture and inside table loops.
struct UndoSession : Session {
  // The entities go straight into the drawing, not through the automation or a command, so the
  // undo history starts empty and the tests can count steps from 0. The reference to SYM explodes
  // into two parts, a line and a circle.
  explicit UndoSession(HostConfig config = {}) : Session(std::move(config)) {
    const SpaceId sym = host.drawing().AddBlock("SYM");
    host.drawing().Add(sym, LineGeom{{0, 0, 0}, {2, 0, 0}});
    host.drawing().Add(sym, CircleGeom{{1, 0, 0}, 1});
    a = AddLine({0, 0, 0}, {10, 0, 0});
    b = AddLine({0, 5, 0}, {10, 5, 0});
    ref = host.drawing().Add(kModelSpace, InsertGeom{"SYM", {20, 0, 0}});
  }
  void Type(const std::string& command) { host.TypeCommandInput(command); }
  [[nodiscard]] std::string LastHistoryLine() {
    const std::string& h = host.commandHistory();
    const std::size_t cut = h.rfind('\n');
    return cut == std::string::npos ? h : h.substr(cut + 1);
  }

  EntityId a = 0, b = 0, ref = 0;
};

// GoogleTest builds a new object for each test, so no edits or steps carry over. The table loops
// make an UndoSession per case for the same reason.
class Undo : public ::testing::Test, public UndoSession {};

TEST_F(Undo, EachAutomationEditIsOneStepThatUndoTakesBackAndRedoBringsForward) {
  struct Case {
    const char* name;
    std::function<void(UndoSession&)> edit;
  };
  const Case cases[] = {
      {"add a line",
       [](UndoSession& t) {
         (void)t.Doc().ModelSpace().AddLine(MakePoint3(1, 1, 0), MakePoint3(2, 2, 0));
       }},
      {"add a polyline",
       [](UndoSession& t) {
         (void)t.Doc().ModelSpace().AddLightWeightPolyline(MakeCoordList({0, 0, 1, 0, 1, 1}));
       }},
      {"move an end",
       [](UndoSession& t) { HostLine::From(t.EntityOf(t.a)).SetEndPoint(MakePoint3(7, 7, 0)); }},
      {"colour", [](UndoSession& t) { t.EntityOf(t.a).SetColor(3); }},
      {"visibility", [](UndoSession& t) { t.EntityOf(t.b).SetVisible(false); }},
      {"delete", [](UndoSession& t) { t.EntityOf(t.a).Delete(); }},
      {"copy", [](UndoSession& t) { (void)t.EntityOf(t.b).Copy(); }},
      {"explode: every part at once", [](UndoSession& t) { (void)t.EntityOf(t.ref).Explode(); }},
      {"a person deletes in the host",
       [](UndoSession& t) { t.host.DeleteEntity(t.HandleOf(t.b)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new session per case: with a shared one, the expected count of exactly one step would hold
    // for the first case only.
    UndoSession t;
    const auto before = Snapshot(t.host.drawing());
    c.edit(t);
    const auto after = Snapshot(t.host.drawing());
    // An edit that changed nothing would let the undo and redo comparisons pass without proving
    // anything, so the case stops here.
    ASSERT_NE(after, before);
    EXPECT_EQ(t.host.undoSteps(), 1u);
    t.Type("u");
    EXPECT_EQ(Snapshot(t.host.drawing()), before);
    EXPECT_EQ(t.LastHistoryLine(), "UNDO 1 step");
    t.Type("redo");
    EXPECT_EQ(Snapshot(t.host.drawing()), after);
    EXPECT_EQ(t.LastHistoryLine(), "REDO 1 step");

    // A host without an undo history makes the same edit and keeps no step of it.
    HostConfig config;
    config.undoHistory = false;
    UndoSession batch(config);
    c.edit(batch);
    // Both sessions are built alike, so the same edit must lead to the same snapshot whether or
    // not a step of it is kept.
    EXPECT_EQ(Snapshot(batch.host.drawing()), after);
    EXPECT_EQ(batch.host.undoSteps(), 0u);
    batch.Type("u");
    EXPECT_EQ(batch.LastHistoryLine(), "Nothing to undo.");
    EXPECT_EQ(Snapshot(batch.host.drawing()), after);
  }
}

// The marks nest by depth: 1, 2, back to 1, then 0. The colour, the delete and the circle all fall
// between the outer pair and become one step when the depth returns to 0. The inner end must not
// close that step, or a nested task would split the undo of the task around it.
TEST_F(Undo, EditsBetweenMarksAreOneStepAndOnlyTheOutermostEndCloses) {
  const auto before = Snapshot(host.drawing());
  const HostDocument doc = Doc();
  doc.StartUndoMark();
  EntityOf(a).SetColor(1);
  doc.StartUndoMark();  // a task run inside another's mark
  EntityOf(b).Delete();
  doc.EndUndoMark();
  (void)doc.ModelSpace().AddCircle(MakePoint3(0, 0, 0), 2);
  EXPECT_EQ(host.undoSteps(), 0u);  // still open
  doc.EndUndoMark();
  // The surplus end must leave the depth at 0, so that the colour change below still becomes a
  // step of its own.
  doc.EndUndoMark();  // one too many does nothing
  EXPECT_EQ(host.undoSteps(), 1u);
  EntityOf(a).SetColor(2);  // after the mark: a step of its own
  EXPECT_EQ(host.undoSteps(), 2u);
  // The first u takes back the colour set after the mark, the second everything inside the mark at
  // once.
  Type("u");
  Type("u");
  EXPECT_EQ(Snapshot(host.drawing()), before);
  EXPECT_EQ(host.undoSteps(), 0u);
  EXPECT_EQ(host.redoSteps(), 2u);
}

TEST_F(Undo, MarksMakeAStepWhateverStayedAndACommandThatChangedNothingMakesNone) {
  const auto before = Snapshot(host.drawing());
  const HostDocument doc = Doc();
  // An edit taken back leaves one step to redo, so the check after the first mark can see that
  // closing it drops that step.
  EntityOf(a).SetColor(1);
  Type("u");
  ASSERT_EQ(host.redoSteps(), 1u);
  doc.StartUndoMark();
  HostEntity temporary = doc.ModelSpace().AddLine(MakePoint3(0, 0, 0), MakePoint3(1, 0, 0));
  // Nothing of the line remains in the drawing, yet the mark still makes a step.
  temporary.Delete();
  doc.EndUndoMark();
  EXPECT_EQ(host.redoSteps(), 0u);
  doc.StartUndoMark();
  doc.EndUndoMark();
  // The line command is cancelled before it has a point, and copybase only copies. Neither changes
  // the drawing, so the two steps counted below come from the two marks, the second of them empty.
  Doc().SendCommand("line\r^C");
  Doc().SendCommand("copybase\rlast\r\r0,0\r");
  EXPECT_EQ(host.undoSteps(), 2u);
  Type("u");
  Type("u");
  EXPECT_EQ(LastHistoryLine(), "UNDO 1 step");
  EXPECT_EQ(Snapshot(host.drawing()), before);
  Type("u");
  EXPECT_EQ(LastHistoryLine(), "Nothing to undo.");
}

TEST_F(Undo, EachHostCommandIsOneStep) {
  struct Case {
    const char* name;
    std::vector<std::string> typed;
    // Counts what stays in the model space. Three segments on top of the three entities give 6;
    // pasting copies of all three also gives 6. The entities inside the block SYM are not counted.
    std::size_t liveAfter;  // three to begin with
  };
  const Case cases[] = {
      {"line of three segments", {"line", "30,0", "40,0", "40,10", "30,10", ""}, 6},
      {"circle", {"circle", "5,5", "2"}, 4},
      {"erase two picked at points, then Enter", {"erase", "0,0", "0,5", ""}, 1},
      {"erase the last", {"erase", "last", ""}, 2},
      {"erase all", {"erase", "all", ""}, 0},
      {"paste twice copied", {"copybase", "all", "", "0,0", "pasteclip", "100,100"}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UndoSession t;
    const auto before = Snapshot(t.host.drawing());
    for (const std::string& text : c.typed) t.Type(text);
    // A command still waiting for input has not closed its step yet, so the count below would mean
    // nothing.
    ASSERT_TRUE(t.host.idle());
    const auto after = Snapshot(t.host.drawing());
    EXPECT_EQ(after.size(), c.liveAfter);
    // In the paste case two commands run, but copybase changes nothing and so only pasteclip adds
    // a step.
    EXPECT_EQ(t.host.undoSteps(), 1u);
    t.Type("u");
    EXPECT_EQ(Snapshot(t.host.drawing()), before);
    t.Type("redo");
    EXPECT_EQ(Snapshot(t.host.drawing()), after);
  }
}

TEST_F(Undo, EraseWithNothingSelectedChangesNothing) {
  Type("erase");
  EXPECT_EQ(LastHistoryLine(), "Select objects:");
  // No entity lies at this point, so the pick selects nothing and the command waits on until Enter
  // ends it.
  Type("500,500");
  Type("");
  EXPECT_TRUE(host.idle());
  EXPECT_EQ(host.undoSteps(), 0u);
  EXPECT_EQ(Snapshot(host.drawing()).size(), 3u);
}

TEST_F(Undo, UndoTakesACountAndSaysHowManyStepsWentBack) {
  const auto start = Snapshot(host.drawing());
  // Three colour changes make three steps. Undoing 2 leads back to colour 1, and the default of 1
  // then leads to the start.
  EntityOf(a).SetColor(1);
  const auto one = Snapshot(host.drawing());
  EntityOf(a).SetColor(2);
  EntityOf(a).SetColor(3);
  Type("undo");
  EXPECT_EQ(host.commandPrompt().text, "Enter the number of operations to undo <1>:");
  EXPECT_EQ(host.commandPrompt().kind, CommandPrompt::Kind::kNumber);
  // A wrong answer does not end the command: it says what it needs, prints the prompt again and
  // waits, so the 2 typed next still answers the same undo.
  Type("x");
  EXPECT_THAT(host.commandHistory(),
              EndsWith("Requires a positive whole number.\r\n" + host.commandPrompt().text));
  EXPECT_FALSE(host.idle());
  Type("2");
  EXPECT_TRUE(host.idle());
  EXPECT_THAT(host.commandHistory(), EndsWith("UNDO 2 steps"));
  EXPECT_EQ(Snapshot(host.drawing()), one);
  Type("undo");
  Type("");  // the default: one step
  EXPECT_EQ(Snapshot(host.drawing()), start);
  EXPECT_THAT(host.commandHistory(), EndsWith("UNDO 1 step"));
  Type("redo");
  Type("redo");
  Type("redo");
  // Three steps were taken back, so this fourth redo finds nothing left and must leave the colour
  // at 3.
  Type("redo");
  EXPECT_EQ(LastHistoryLine(), "Nothing to redo.");
  EXPECT_EQ(host.drawing().entity(a).color, 3);
  Type("undo");
  // A count above the number of steps is cut to what there is, and the message gives the 3 steps
  // really taken back.
  Type("9");  // more than there are
  EXPECT_THAT(host.commandHistory(), EndsWith("UNDO 3 steps"));
  EXPECT_EQ(Snapshot(host.drawing()), start);
}

TEST_F(Undo, ANewEditAfterAnUndoDropsWhatCouldHaveBeenRedone) {
  EntityOf(a).SetColor(1);
  EntityOf(a).SetColor(2);
  Type("u");
  EXPECT_EQ(host.redoSteps(), 1u);
  // Redoing colour 2 on top of this edit would lead to a drawing that never existed, so a new edit
  // empties the redo list even when it touches another entity.
  EntityOf(b).SetColor(5);
  EXPECT_EQ(host.redoSteps(), 0u);
  Type("redo");
  EXPECT_EQ(LastHistoryLine(), "Nothing to redo.");
  EXPECT_EQ(host.drawing().entity(a).color, 1);
}

TEST_F(Undo, RestoredEntitiesKeepTheirHandlesAndAreFoundByThem) {
  const std::string handleA = HandleText(HandleOf(a));
  EntityOf(a).Delete();
  // Looking up the handle of an erased entity fails as a call. A wrapper obtained before the erase
  // reports kObjectErased instead, as checked below.
  EXPECT_EQ(ErrorOf([&] { (void)Doc().HandleToObject(handleA); }), HostErrorCode::kFailed);
  Type("u");
  EXPECT_EQ(Doc().HandleToObject(handleA).Handle(), handleA);

  const HostEntity added = Doc().ModelSpace().AddLine(MakePoint3(0, 0, 0), MakePoint3(1, 1, 0));
  const std::string handleNew = added.Handle();
  Type("u");
  EXPECT_EQ(ErrorOf([&] { (void)added.Handle(); }), HostErrorCode::kObjectErased);
  Type("redo");
  EXPECT_EQ(Doc().HandleToObject(handleNew).Handle(), handleNew);
  // Handles given later never repeat one that undo may bring back.
  Type("u");
  const std::string later =
      Doc().ModelSpace().AddLine(MakePoint3(0, 0, 0), MakePoint3(1, 1, 0)).Handle();
  // The line taken back can no longer be redone after this edit, but its handle stays used up all
  // the same.
  EXPECT_NE(later, handleNew);
}

// The model space as the tool sees it (Count and Item) and as the spatial index finds it.
std::vector<std::string> HandlesByItem(Session& s) {
  const HostModelSpace space = s.Doc().ModelSpace();
  const std::int32_t count = space.Count();
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(count));
  // The order is kept as Item gives it, so comparing two lists also checks that an entity returns
  // to its old place among the members.
  for (std::int32_t i = 0; i < count; ++i) out.push_back(space.Item(i).Handle());
  return out;
}
std::vector<std::string> HandlesBySelection(Session& s, double x0, double y0, double x1,
                                            double y1) {
  const HostSelectionSet set = s.Doc().ActiveSelectionSet();
  // The set may still hold the hits of an earlier call; without clearing it they would be counted
  // again.
  set.Clear();
  // The polygon is the box's four corners as x, y, 0 triples. A crossing polygon also takes
  // entities lying partly inside, such as a line that only starts in the box.
  set.SelectByPolygon(HostSelectionSet::kCrossingPolygon,
                      MakeCoordList({x0, y0, 0, x1, y0, 0, x1, y1, 0, x0, y1, 0}));
  const std::int32_t count = set.Count();
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) out.push_back(set.Item(i).Handle());
  // Sorted because only the set of hits matters here; the order in which they are found may differ
  // after an undo.
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(Undo, MemberListsAndSelectionsStayRightThroughEveryStep) {
  // Five steps: a move, a delete in the middle, an add, a copy changed at once, a person's erase.
  const HostDocument doc = Doc();
  // Entry 0 holds the state before the edits and entry k the state after k of them, so five edits
  // give six entries. The two boxes cover the places that the edits move entities out of and into.
  std::vector<std::vector<std::string>> items{HandlesByItem(*this)};
  std::vector<std::vector<std::string>> nearOrigin{HandlesBySelection(*this, -1, -1, 1, 1)};
  std::vector<std::vector<std::string>> far{HandlesBySelection(*this, 90, 90, 110, 110)};
  const std::vector<std::function<void()>> edits{
      [&] { HostLine::From(EntityOf(a)).SetStartPoint(MakePoint3(100, 100, 0)); },
      [&] { EntityOf(b).Delete(); },
      [&] { (void)doc.ModelSpace().AddCircle(MakePoint3(0, 0, 0), 0.5); },
      [&] {
        // Copying and then moving the end are two edits. The mark joins them, so that each entry
        // in the list takes exactly one u and the indexes below stay in line.
        doc.StartUndoMark();
        const HostLine copy = HostLine::From(EntityOf(a).Copy());
        copy.SetEndPoint(MakePoint3(105, 105, 0));
        doc.EndUndoMark();
      },
      [&] { host.DeleteEntity(HandleOf(ref)); },
  };
  for (const auto& edit : edits) {
    edit();
    items.push_back(HandlesByItem(*this));
    nearOrigin.push_back(HandlesBySelection(*this, -1, -1, 1, 1));
    far.push_back(HandlesBySelection(*this, 90, 90, 110, 110));
  }
  // The test and decrement in one let an unsigned counter run from 4 down to 0. Taking back edit 4
  // must give entry 4, the state just before that edit, and so on to entry 0.
  for (std::size_t step = edits.size(); step-- > 0;) {
    SCOPED_TRACE("after taking back edit " + std::to_string(step));
    Type("u");
    EXPECT_EQ(HandlesByItem(*this), items[step]);
    EXPECT_EQ(HandlesBySelection(*this, -1, -1, 1, 1), nearOrigin[step]);
    EXPECT_EQ(HandlesBySelection(*this, 90, 90, 110, 110), far[step]);
  }
  // Here the counter starts at 1: the first redo brings edit 0 forward, which leads to entry 1.
  for (std::size_t step = 1; step <= edits.size(); ++step) {
    SCOPED_TRACE("after bringing forward edit " + std::to_string(step - 1));
    Type("redo");
    EXPECT_EQ(HandlesByItem(*this), items[step]);
    EXPECT_EQ(HandlesBySelection(*this, -1, -1, 1, 1), nearOrigin[step]);
    EXPECT_EQ(HandlesBySelection(*this, 90, 90, 110, 110), far[step]);
  }
}

TEST_F(Undo, AMarkOpenedWhileACommandRunsIsAStepOfItsOwn) {
  // A task nested inside another's wait: the outer task's line command runs meanwhile.
  const HostDocument doc = Doc();
  // The command stays open across the mark, which must neither close the command's step nor be
  // taken into it.
  doc.SendCommand("line\r");
  Type("0,20");
  Type("10,20");
  doc.StartUndoMark();
  EntityOf(a).SetColor(6);
  doc.EndUndoMark();
  Type("20,20");
  // Cancelling ends the command but keeps the two segments already drawn. Its step is recorded
  // now, after that of the mark, so it is the first to be taken back.
  doc.SendCommand("^C");
  EXPECT_EQ(host.undoSteps(), 2u);
  Type("u");  // the line command, ended last, goes first: both of its segments
  EXPECT_EQ(Snapshot(host.drawing()).size(), 3u);
  EXPECT_EQ(host.drawing().entity(a).color, 6);
  Type("u");
  // 256 is the colour that the line had when it was added without one.
  EXPECT_EQ(host.drawing().entity(a).color, 256);
}

}  // namespace
}  // namespace kestrel::sim::testing
