// Waiting for the user's host command to end, and the single line taken from it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "interact/wait_for_command.h"
#include "tests/support/form_fixture.h"

namespace kestrel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The text is captured by copy because the callback runs long after this call has returned. The
// host is captured by reference and has to outlive its schedule. An empty text stands for a bare
// Enter, which ends the running line command.
void TypeAt(sim::SimHost& host, std::uint32_t ms, const std::string& text) {
  host.At(ms, [&host, text] { host.TypeCommandInput(text); });
}

// The user draws one segment of the running line command.
void DrawOneSegment(sim::SimHost& host) {
  // Both times fall between the 100 ms passes of the wait. The first point is in place at the pass
  // at 200 ms, and the segment made by the second is noticed at 300 ms.
  TypeAt(host, 150, "0,0");
  TypeAt(host, 250, "10,0");
}

// One row is a scripted user together with the wait's expected answer and duration. Result and
// time are both checked, since a right answer given a pass too late would still be wrong.
struct WaitCase {
  const char* name;
  bool startLine;  // a line command waits for input when the wait begins
  bool watchAdded;
  // The limit is in whole seconds while the wait moves in 100 ms passes. A limit of 1 is expected
  // to end at 1100 ms, one pass after the full second.
  std::uint32_t timeoutSeconds;
  std::uint32_t startTick;
  std::function<void(sim::SimHost&)> user;
  std::int32_t result;
  std::uint32_t returnsAtMs;  // virtual time the wait took
  // GoogleTest uses this to name the row in its messages; without it the struct would be printed
  // as raw bytes.
  friend void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }
};

class WaitForCommandCase : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitForCommandCase, EndsForTheFirstReasonOfThePass) {
  const WaitCase& c = GetParam();
  sim::HostConfig config;
  config.startTick = c.startTick;
  sim::SimHost host(config);
  const HostDocument doc = HostApplication(host.application()).ActiveDocument();
  // The line command goes on waiting for points, which keeps the host from being idle. Without it
  // the wait would end at its first pass, as the idle case shows.
  if (c.startLine) doc.SendCommand("line\r");
  // The user's actions are scheduled before the wait, because WaitForCommand returns only when it
  // is over and virtual time moves on inside it.
  c.user(host);
  const std::uint32_t begin = host.now();

  EXPECT_EQ(WaitForCommand(host.services(), doc, c.watchAdded, c.timeoutSeconds), c.result);
  EXPECT_EQ(host.now() - begin, c.returnsAtMs);
}

constexpr std::uint32_t kDefaultTick = 1000;
// This is 4294966796, so the 32-bit tick count passes through zero 500 ms into the wait. Elapsed
// time must come from unsigned subtraction, which stays right across the wrap; comparing with a
// precomputed end tick would go wrong.
constexpr std::uint32_t kNearWrap = std::numeric_limits<std::uint32_t>::max() - 499;

INSTANTIATE_TEST_SUITE_P(
    WaitForCommand, WaitForCommandCase,
    ::testing::Values(
        WaitCase{"IdleHostAnswersAfterTheFirstPause", false, true, 60, kDefaultTick,
                 [](sim::SimHost&) {}, kWaitIdle, 100},
        WaitCase{"EntityAdded", true, true, 60, kDefaultTick, DrawOneSegment, kWaitEntityAdded,
                 300},
        WaitCase{"NotWatchingNeverSeesAddedEntities", true, false, 60, kDefaultTick,
                 [](sim::SimHost& host) {
                   // Segments appear at 250 and 350 ms but are ignored because watchAdded is
                   // false. The empty input at 450 ms ends the command, and the pass at 500 ms
                   // reports idle.
                   DrawOneSegment(host);
                   TypeAt(host, 350, "20,0");
                   TypeAt(host, 450, "");
                 },
                 kWaitIdle, 500},
        WaitCase{"Escape", true, true, 60, kDefaultTick,
                 [](sim::SimHost& host) { host.At(250, [&host] { host.SetEscape(true); }); },
                 kWaitEscape, 300},
        WaitCase{"TimeOut", true, true, 1, kDefaultTick, [](sim::SimHost&) {}, kWaitTimeout, 1100},
        WaitCase{"TickWrapDoesNotEndTheWaitEarly", true, true, 1, kNearWrap, [](sim::SimHost&) {},
                 kWaitTimeout, 1100},
        // Within one pass: an added entity before Escape before the idle flag.
        WaitCase{"AddedBeatsEscapeAndIdle", true, true, 60, kDefaultTick,
                 [](sim::SimHost& host) {
                   // Everything happens in one callback, so the pass at 200 ms finds a new entity,
                   // Escape and an idle host together. The result then depends only on the order
                   // in which the wait tests them.
                   host.At(150, [&host] {
                     host.TypeCommandInput("0,0");
                     host.TypeCommandInput("10,0");
                     host.TypeCommandInput("");
                     host.SetEscape(true);
                   });
                 },
                 kWaitEntityAdded, 200},
        WaitCase{"EscapeBeatsIdle", true, false, 60, kDefaultTick,
                 [](sim::SimHost& host) {
                   host.At(150, [&host] {
                     // Ending the command makes the host idle at the same moment as Escape goes
                     // down. No entity is involved, so this isolates the order of the other two
                     // reasons.
                     host.TypeCommandInput("");
                     host.SetEscape(true);
                   });
                 },
                 kWaitEscape, 200},
        WaitCase{"HostFailingInsideTheWaitIsATimeOut", true, true, 60, kDefaultTick,
                 [](sim::SimHost& host) { host.FailCall("IsQuiescent", 1); }, kWaitTimeout, 100}),
    [](const ::testing::TestParamInfo<WaitCase>& p) { return std::string(p.param.name); });

// A host failure during the passes counts as a time-out, but one while taking the starting count
// is thrown to the caller. The clock still at 0 shows that no pause came first.
TEST(WaitForCommand, ModelSpaceUnreadableBeforeTheWaitReachesTheCaller) {
  sim::SimHost host;
  const HostDocument doc = HostApplication(host.application()).ActiveDocument();
  host.FailCall("Count", 1);
  EXPECT_THROW((void)WaitForCommand(host.services(), doc, true, 60), HostError);
  EXPECT_EQ(host.now(), 0u);
}

// The shared loop: one 100 ms pause per pass, the rule asked after each, the pass limit kept.
TEST(PauseUntil, PausesOncePerPassUntilTheRuleOrTheLimitEndsIt) {
  struct Case {
    const char* name;
    // Passes are counted from 1, so 0 can never equal the counter and leaves the limit to end the
    // loop.
    int stopAtPass;  // 0: the rule never stops
    std::optional<int> maxPasses;
    WaitEnd end;
    std::uint32_t ms;
  };
  // With stop and limit both at 5 the rule wins, so the rule must be asked before the limit is
  // applied. The unlimited case runs 700 passes, more than the 600 used as a limit elsewhere in
  // the table.
  for (const Case& c : {Case{"rule on the first pass", 1, 600, WaitEnd::kEscape, 100},
                        Case{"rule before the limit", 3, 600, WaitEnd::kEscape, 300},
                        Case{"rule on the last pass", 5, 5, WaitEnd::kEscape, 500},
                        Case{"limit first", 0, 5, WaitEnd::kPassesUsed, 500},
                        Case{"no limit", 700, std::nullopt, WaitEnd::kEscape, 70000}}) {
    SCOPED_TRACE(c.name);
    sim::SimHost host;
    int asked = 0;
    const WaitEnd end = PauseUntil(
        host.services(),
        [&]() -> std::optional<WaitEnd> {
          ++asked;
          if (asked == c.stopAtPass) return WaitEnd::kEscape;
          return std::nullopt;
        },
        c.maxPasses);
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(host.now(), c.ms);
    // Each pause is followed by exactly one question: 300 ms means 3. A rule asked before the
    // first pause, or again after the last, would break this.
    EXPECT_EQ(asked, static_cast<int>(c.ms / 100));
  }
}

// Button23: one line drawn with the host's line command.
struct Button23Case {
  const char* name;
  std::function<void(sim::SimHost&)> user;
  // The first line is the wait's result as text. The class name follows only when an entity was
  // added.
  std::vector<std::string> memo;
  // The cancel "^C" is expected only after a drawn segment, since the line command would otherwise
  // go on asking for points. After Escape, a time-out or a failure nothing more is sent.
  std::vector<std::string> commands;
  friend void PrintTo(const Button23Case& c, std::ostream* os) { *os << c.name; }
};

// FormFixture already brings GoogleTest's Test base, as its use with TEST_F shows.
// WithParamInterface adds only the parameter, where TestWithParam would add a second Test base.
class Button23Outcome : public FormFixture, public ::testing::WithParamInterface<Button23Case> {};

TEST_P(Button23Outcome, ShowsTheResultAndRestoresTheWindow) {
  const Button23Case& c = GetParam();
  c.user(host);
  form.Button23Click();
  EXPECT_EQ(memo(), c.memo);
  EXPECT_EQ(host.commandsSent(), c.commands);
  ExpectMinimisedAndRestored();
}

INSTANTIATE_TEST_SUITE_P(
    Button23, Button23Outcome,
    ::testing::Values(
        Button23Case{"OneSegment", DrawOneSegment, {"2", "AcDbLine"}, {"line\r", "^C"}},
        Button23Case{"EndedWithoutDrawing",
                     [](sim::SimHost& host) { TypeAt(host, 150, ""); },
                     {"1"},
                     {"line\r"}},
        Button23Case{"Escape",
                     [](sim::SimHost& host) { host.At(150, [&host] { host.SetEscape(true); }); },
                     {"-1"},
                     {"line\r"}},
        Button23Case{"NothingFor60Seconds", [](sim::SimHost&) {}, {"0"}, {"line\r"}},
        Button23Case{"HostFailingInsideTheWait",
                     [](sim::SimHost& host) { host.FailCall("IsQuiescent", 1); },
                     {"0"},
                     {"line\r"}}),
    [](const ::testing::TestParamInfo<Button23Case>& p) { return std::string(p.param.name); });

using Button23Test = FormFixture;

TEST_F(Button23Test, NewLineGetsColourFourAndTheCommandEnds) {
  DrawOneSegment(host);
  form.Button23Click();
  ASSERT_EQ(Live<sim::LineGeom>().size(), 1u);
  // New entities are appended to the space's members, so the last one is the newest.
  const sim::Entity& line = drawing().entity(drawing().space(sim::kModelSpace).members.back());
  EXPECT_EQ(line.color, 4);
  EXPECT_TRUE(host.idle());
  // This wait takes three passes, so fetching the state object in every pass would count 3.
  EXPECT_EQ(host.calls().at("GetAcadState"), 1);  // once for the whole wait
}

TEST_F(Button23Test, TimeOutLeavesTheLineCommandRunning) {
  form.Button23Click();
  // The check is a lower bound because the wait ends on a pass, not exactly at the limit.
  EXPECT_GE(host.now(), 60000u);
  // No cancel is sent after a time-out, so the person can still finish the line.
  EXPECT_FALSE(host.idle());
  EXPECT_THAT(Live<sim::LineGeom>(), IsEmpty());
}

// The wait reports any added entity, not just a line. The handler must therefore look at the class
// before it recolours: the circle keeps colour 256, where a line would get 4.
TEST_F(Button23Test, NewestEntityNotALineIsOnlyNamed) {
  host.At(150, [this] { drawing().Add(sim::kModelSpace, sim::CircleGeom{{5, 5, 0}, 2}); });
  form.Button23Click();
  EXPECT_THAT(memo(), ElementsAre("2", "AcDbCircle"));
  EXPECT_EQ(drawing().entity(drawing().space(sim::kModelSpace).members.back()).color, 256);
}

// A failure before the restoring step leaves the window minimised and writes nothing.
TEST(Button23, FailureBeforeTheWaitLeavesTheWindowMinimised) {
  // Both calls come ahead of the first pause: one starts the line command, the other takes the
  // starting count.
  for (const char* member : {"SendCommand", "Count"}) {
    SCOPED_TRACE(member);
    sim::SimHost failing;
    TForm72 f(failing.services(), failing.objects());
    // The failure is armed after the form is built, so only the click can meet it. An exception
    // leaving the click would fail the test, so the handler has to absorb it.
    failing.FailCall(member, 1);
    f.Button23Click();
    EXPECT_THAT(f.Memo1.Lines(), IsEmpty());
    EXPECT_EQ(f.WindowState(), TWindowState::kMinimised);
  }
}

TEST(Button23, WithoutHostDoesNothing) {
  sim::HostConfig config;
  config.running = false;
  sim::SimHost none(config);
  TForm72 f(none.services(), none.objects());
  f.Button23Click();
  EXPECT_THAT(f.Memo1.Lines(), IsEmpty());
  EXPECT_EQ(f.WindowState(), TWindowState::kNormal);
  EXPECT_THAT(none.commandsSent(), IsEmpty());
}

// No button is disabled while a handler waits: a second one runs to its end inside the wait.
TEST_F(Button23Test, SecondHandlerClickedDuringTheWaitRunsInsideIt) {
  bool clicked = false;
  host.onProcessMessages = [this, &clicked] {
    // The hook runs on every pass, so the flag keeps the click to one. Holding back until 200 ms
    // makes sure the outer wait is under way.
    if (clicked || host.now() < 200) return;
    // Set before the click, so that messages processed during the nested handler cannot start it
    // again.
    clicked = true;
    EXPECT_TRUE(form.Click("Button1"));
    // Button1 asks for no input: it leaves the waiting task's window minimised.
    EXPECT_EQ(form.WindowState(), TWindowState::kMinimised);
  };
  // The points come after the nested click at 200 ms, so the outer wait still has work to do when
  // Button1 returns.
  TypeAt(host, 350, "0,0");
  TypeAt(host, 450, "10,0");
  form.Button23Click();
  ASSERT_TRUE(clicked);
  // Button1's two lines stay in front of the outer result, so the waiting task must not clear the
  // memo once its wait is over.
  EXPECT_THAT(memo(),
              ElementsAre(host.config().programPath, host.config().fullName, "2", "AcDbLine"));
  // One pair only: the nested handler neither minimises nor restores the window a second time.
  EXPECT_THAT(windowStates, ElementsAre(TWindowState::kMinimised, TWindowState::kNormal));
}

// The window closed while a task waits for the person: the wait ends as a cancel at its next
// pass, and the host hears nothing more of the task, even when the person draws afterwards.
TEST(ClosedWindow, EndsTheWaitWithNoFurtherHostCall) {
  struct Case {
    const char* name;
    void (TForm72::*click)();
  };
  for (const Case& c :
       {Case{"Button23", &TForm72::Button23Click}, Case{"Button24", &TForm72::Button24Click},
        Case{"Button2", &TForm72::Button2Click}}) {
    SCOPED_TRACE(c.name);
    sim::SimHost host;
    TForm72 form(host.services(), host.objects());
    bool closed = false;
    std::map<std::string, int> callsAtClose;
    std::vector<std::string> commandsAtClose;
    std::uint64_t closedAt = 0;
    host.onProcessMessages = [&] {
      if (closed || host.now() < 200) return;
      // Set first, so that later passes neither destroy the form again nor overwrite the figures
      // taken below.
      closed = true;
      try {
        form.FormDestroy();
      } catch (const std::runtime_error&) {
        // The placement file's folder is not this test's concern.
      }
      // The snapshot is taken after FormDestroy, so host calls made by the closing itself are not
      // held against the task.
      callsAtClose = host.calls();
      commandsAtClose = host.commandsSent();
      closedAt = host.now();
    };
    // These points lie beyond the close at about 200 ms. A wait that wrongly went on would see the
    // finished line and act on it, which would change the recorded calls or commands.
    TypeAt(host, 400, "0,0");
    TypeAt(host, 500, "10,0");
    (form.*c.click)();
    // Without this check the comparisons below could run against snapshots that were never taken.
    ASSERT_TRUE(closed);
    EXPECT_EQ(host.calls(), callsAtClose);
    EXPECT_EQ(host.commandsSent(), commandsAtClose);
    // One pause is allowed, as the wait can notice the close only at its next pass.
    EXPECT_LE(host.now() - closedAt, 100u) << "the wait went on after the window closed";
  }
}

// A second click inside the wait that cuts a line adds pieces to the drawing: none of them is
// the line the person then draws with the host's command.
TEST(NestedTask, ItsPiecesAreNotTheDrawnLine) {
  for (void (TForm72::*click)() : {&TForm72::Button23Click, &TForm72::Button24Click}) {
    sim::SimHost host;
    TForm72 form(host.services(), host.objects());
    sim::Drawing& d = host.drawing();
    // The wire lies at y = 50 and the person draws at y = 0, so the start point alone tells a
    // piece from the drawn line.
    const sim::EntityId wire = d.Add(sim::kModelSpace, sim::LineGeom{{0, 50, 0}, {40, 50, 0}});
    bool nested = false;
    host.onProcessMessages = [&] {
      if (nested || host.now() < 200) return;
      nested = true;
      // What a nested cut leaves: the wire split in two new pieces.
      d.Erase(wire);
      // One entity goes and two come, so the space holds more than when the wait began. A wait
      // that only compared with its starting count would take the second piece for the drawn line.
      d.Add(sim::kModelSpace, sim::LineGeom{{0, 50, 0}, {10, 50, 0}});
      d.Add(sim::kModelSpace, sim::LineGeom{{30, 50, 0}, {40, 50, 0}});
      EXPECT_TRUE(form.Click("Button1"));
    };
    TypeAt(host, 350, "0,0");
    TypeAt(host, 450, "10,0");
    (form.*click)();
    ASSERT_TRUE(nested);
    const sim::Entity& newest = d.entity(d.space(sim::kModelSpace).members.back());
    // get_if gives null for any other geometry, and the ASSERT below stops the test before the
    // pointer is used.
    const auto* line = std::get_if<sim::LineGeom>(&newest.geom);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->start.y, 0.0) << "the task took a piece of the nested cut";
    // One start and one cancel: the nested click neither restarted the line command nor ended it
    // early.
    EXPECT_EQ(host.commandsSent(), (std::vector<std::string>{"line\r", "^C"}));
  }
}

}  // namespace
}  // namespace kestrel::testing
