// Typing commands into the host and watching the user's line command; reading the history.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "interact/command_line.h"
#include "tests/support/form_fixture.h"

namespace kestrel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What one click sends, in order: two Ctrl+C characters, the two diagonals of a 420 by 297 frame,
// and a circle at its centre (210,148.5) with radius 148.5, half the height. "\r" stands for
// Enter. The last "line\r" has no points, which leaves the command open for the user.
const std::vector<std::string> kFrameCommands{"\003\003", "line\r0,0\r420,297\r\r",
                                              "line\r0,297\r420,0\r\r",
                                              "circle\r210,148.5\r148.5\r", "line\r"};

// n may be negative, as the case with a deleted entity shows.
std::string Created(int n) { return std::to_string(n) + " 個の図形が作成されました."; }

// The user's line command: two segments, then Enter.
void DrawTwoSegmentsThenEnter(sim::SimHost& host) {
  // These inputs are only scheduled here and take effect while Button2Click waits, so this must be
  // called before the click. The first point starts the line and the next two each add a segment;
  // the empty input is the Enter that ends the command at 550.
  host.At(250, [&host] { host.TypeCommandInput("500,0"); });
  host.At(350, [&host] { host.TypeCommandInput("600,0"); });
  host.At(450, [&host] { host.TypeCommandInput("600,100"); });
  host.At(550, [&host] { host.TypeCommandInput(""); });
}

// How the user's line command ends, and what the host shows for it.
struct WaitCase {
  const char* name;
  // Schedules what the user does; runs before the click.
  std::function<void(sim::SimHost&)> user;
  std::vector<std::string> messages;
  // GoogleTest finds this by argument lookup and prints the name in place of the raw bytes of the
  // struct.
  friend void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }
};

// Takes WithParamInterface and not TestWithParam, because FormFixture already brings the test base
// class and a second one would be ambiguous.
class Button2Outcome : public FormFixture, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(Button2Outcome, ShowsWhyTheWaitEndedThenTheCount) {
  const WaitCase& c = GetParam();
  c.user(host);
  form.Button2Click();

  // Compared in order: the reason comes before the count, and where the wait ended without a
  // reason to show, the count stands alone.
  EXPECT_EQ(host.hostMessages(), c.messages);
  // The same list in every case: however the wait ends, nothing further is sent.
  EXPECT_EQ(host.commandsSent(), kFrameCommands);
  EXPECT_THAT(memo(), IsEmpty());
  EXPECT_THAT(host.messageBoxes(), IsEmpty());
  EXPECT_THAT(windowStates, ElementsAre(TWindowState::kMinimised, TWindowState::kNormal));
}

// The count is a net change over the wait: two segments give 2, nothing drawn gives 0, and an
// entity deleted with nothing drawn gives -1.
INSTANTIATE_TEST_SUITE_P(
    Button2, Button2Outcome,
    ::testing::Values(
        WaitCase{
            "TwoSegmentsThenEnter", DrawTwoSegmentsThenEnter, {"COMMAND Terminated!", Created(2)}},
        WaitCase{"Escape",
                 [](sim::SimHost& host) { host.At(300, [&host] { host.SetEscape(true); }); },
                 {"COMMAND Cancelled!", Created(0)}},
        WaitCase{"NothingForTheWholeWait", [](sim::SimHost&) {}, {Created(0)}},
        WaitCase{"EntityDeletedDuringTheWait",
                 [](sim::SimHost& host) {
                   // Added before the click, so it is already there when the wait begins and its
                   // loss at 300 takes the count to -1.
                   const sim::EntityId id =
                       host.drawing().Add(sim::kModelSpace, sim::LineGeom{{0, 0, 0}, {1, 1, 0}});
                   // The handle is captured by value below, since this function has returned by
                   // the time the deletion runs.
                   const sim::Handle h = host.drawing().entity(id).handle;
                   host.At(300, [&host, h] { host.DeleteEntity(h); });
                 },
                 {Created(-1)}}),
    [](const ::testing::TestParamInfo<WaitCase>& p) { return std::string(p.param.name); });

using CommandLineTest = FormFixture;

TEST_F(CommandLineTest, Button2DrawsTheFrameAndCountsOnlyTheUsersEntities) {
  DrawTwoSegmentsThenEnter(host);
  form.Button2Click();
  // Two diagonals, the circle and the user's two segments.
  EXPECT_EQ(Live<sim::LineGeom>().size(), 4u);
  // Five entities are live, yet the same input shows a count of 2 in the cases above: the three of
  // the frame are left out.
  EXPECT_EQ(Live<sim::CircleGeom>().size(), 1u);
}

TEST_F(CommandLineTest, Button2GivesUpAfterAboutAMinuteLeavingTheLineCommandRunning) {
  form.Button2Click();
  // 600 passes of 100 ms make 60000 ms; a lower bound, so time spent outside the passes does no
  // harm.
  EXPECT_GE(host.now(), 60000u);
  // The last "line\r" is still waiting for its first point.
  EXPECT_FALSE(host.idle());
  // The state object is asked for in every pass.
  EXPECT_EQ(host.calls().at("GetAcadState"), 600);
  EXPECT_EQ(host.calls().at("IsQuiescent"), 600);
}

TEST_F(CommandLineTest, Button2ShowsErrorWhenTheHostClosesDuringTheWait) {
  // Falls within the wait, after all commands were sent. The error replaces both the reason and
  // the count, and the window must still come back.
  host.At(300, [this] { host.CloseHost(); });
  form.Button2Click();
  EXPECT_THAT(host.messageBoxes(), ElementsAre("ERROR"));
  EXPECT_THAT(host.hostMessages(), IsEmpty());
  EXPECT_THAT(memo(), IsEmpty());
  ExpectMinimisedAndRestored();
}

TEST_F(CommandLineTest, Button2RefusedCommandSkipsTheRestAndShowsError) {
  // The first SendCommand is the cancel, so the second, which draws the first diagonal, is
  // refused.
  host.FailCall("SendCommand", 2);
  form.Button2Click();
  EXPECT_THAT(host.messageBoxes(), ElementsAre("ERROR"));
  EXPECT_THAT(host.hostMessages(), IsEmpty());
  // Checks just the final state, not whether the window was minimised on the way.
  EXPECT_EQ(form.WindowState(), TWindowState::kNormal);
  EXPECT_LT(host.now(), 100u);  // no wait began
}

TEST_F(CommandLineTest, Button2WithoutHostDoesNothing) {
  // The form already exists at this point, so the host is looked up at the click. Finding none
  // must end the click before the window is minimised.
  host.config().running = false;
  form.Button2Click();
  EXPECT_THAT(host.commandsSent(), IsEmpty());
  EXPECT_THAT(host.messageBoxes(), IsEmpty());
  EXPECT_THAT(windowStates, IsEmpty());
}

// Button18 and the window chain it reads.
struct HistoryCase {
  const char* name;
  // Applied to the configuration before the host is built from it.
  std::function<void(sim::HostConfig&)> configure;
  std::vector<std::string> lines;
  friend void PrintTo(const HistoryCase& c, std::ostream* os) { *os << c.name; }
};

// Builds its own host and form from each case's configuration, so it does not use FormFixture.
class Button18History : public ::testing::TestWithParam<HistoryCase> {};

TEST_P(Button18History, ReplacesMemoWithTheHistory) {
  sim::HostConfig config;
  GetParam().configure(config);
  sim::SimHost host(config);
  // Declared after host, and so destroyed before it, because it is given the host's services and
  // objects.
  TForm72 form(host.services(), host.objects());
  form.Button18Click();
  EXPECT_EQ(form.Memo1.Lines(), GetParam().lines);
  EXPECT_TRUE(host.calls().empty());  // the window system only, no automation call
}

// "\r\n", a lone "\r" and a lone "\n" each end one line; were "\r\n" taken as two breaks, an empty
// line would follow "line". An empty history gives no lines at all, not one empty line.
INSTANTIATE_TEST_SUITE_P(
    Button18, Button18History,
    ::testing::Values(HistoryCase{"MixedLineBreaks",
                                  [](sim::HostConfig& c) {
                                    c.history = "line\r\nSpecify first point:\rok\nend";
                                  },
                                  {"line", "Specify first point:", "ok", "end"}},
                      HistoryCase{"JapaneseText",
                                  [](sim::HostConfig& c) { c.history = "コマンド: line\r\n始点:"; },
                                  {"コマンド: line", "始点:"}},
                      HistoryCase{"EmptyHistory", [](sim::HostConfig& c) { c.history = ""; }, {}},
                      HistoryCase{"NoCommandLineWindow",
                                  [](sim::HostConfig& c) {
                                    // The history is filled in all the same, so the empty memo can
                                    // only come from the window that is absent.
                                    c.history = "line";
                                    c.commandLine = false;
                                  },
                                  {}},
                      HistoryCase{"NoHost",
                                  [](sim::HostConfig& c) {
                                    c.history = "line";
                                    c.running = false;
                                  },
                                  {}},
                      HistoryCase{"OtherHostTitle",
                                  [](sim::HostConfig& c) {
                                    c.history = "line";
                                    // Begins with "nanoCAD 5" but goes on, so a window whose title
                                    // merely starts with that text must not be taken for the host.
                                    c.title = "nanoCAD 5 - plan.dwg";
                                  },
                                  {}}),
    [](const ::testing::TestParamInfo<HistoryCase>& p) { return std::string(p.param.name); });

TEST(ReadWindowText, GivesTheWholeTextOrNothing) {
  sim::SimHost host;
  Services& s = host.services();
  const WindowHandle main = s.FindTopLevelWindow("nanoCAD 5");
  EXPECT_EQ(ReadWindowText(s, main), "nanoCAD 5");
  EXPECT_EQ(ReadWindowText(s, 0), "");
}

}  // namespace
}  // namespace kestrel::testing
