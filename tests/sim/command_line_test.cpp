// The host's command line as the tool drives it: sent texts, the user's typed input, cancels.

#include "sim_fixture.h"

namespace kestrel::sim::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Plain copies of the geometry, in the order in which the entities stand in model space, so tests
// can compare whole lists without handles or ids.
struct Drawn {
  std::vector<std::pair<Vec3, Vec3>> lines;
  std::vector<std::pair<Vec3, double>> circles;
};

// An erased entity keeps its place among the members and is only marked, so it has to be skipped
// here. Entities other than lines and circles are left out, which means an empty result does not
// prove an empty drawing.
Drawn Live(const Drawing& d) {
  Drawn out;
  for (EntityId id : d.space(kModelSpace).members) {
    const Entity& e = d.entity(id);
    if (e.erased) continue;
    if (const auto* l = std::get_if<LineGeom>(&e.geom)) out.lines.emplace_back(l->start, l->end);
    if (const auto* c = std::get_if<CircleGeom>(&e.geom))
      out.circles.emplace_back(c->center, c->radius);
  }
  return out;
}

TEST(SimCommandLine, InterpretsTheTextsTheToolSends) {
  struct Case {
    const char* name;
    // Each string is one SendCommand call and \r stands for Enter. Where a text is cut matters:
    // "line\r^" followed by "C" must still cancel, so the host has to remember a caret from one
    // call to the next.
    std::vector<std::string> sent;
    std::vector<std::string> typed;  // the user's input afterwards; "" is Enter
    std::size_t lines, circles;
    bool idle;
  };
  // Lines are counted per segment. Three points and Enter give two lines, and a single point gives
  // none. A line command stays open until an empty answer or a cancel, while a circle ends by
  // itself once it has its radius. A cancel with nothing running, as in "C^C", changes nothing.
  const Case cases[] = {
      {"line ended by an empty answer", {"line\r0,0\r420,297\r\r"}, {}, 1, 0, true},
      {"line waits for its first point", {"line\r"}, {}, 0, 0, false},
      {"two segments typed then Enter", {"line\r"}, {"0,0", "10,0", "10,10", ""}, 2, 0, true},
      {"each point after the first adds a segment", {"line\r0,0\r1,0\r"}, {}, 1, 0, false},
      {"three-coordinate points", {"line\r0,0,0\r1,2,3\r\r"}, {}, 1, 0, true},
      {"relative point", {"line\r5,5\r@1,0\r\r"}, {}, 1, 0, true},
      {"invalid point is asked again", {"line\rabc\r0,0\r1,1\r\r"}, {}, 1, 0, true},
      {"circle by centre and radius", {"circle\r210,148.5\r148.5\r"}, {}, 0, 1, true},
      {"code 3 cancels the running command", {"line\r0,0\r", "\003\003"}, {}, 0, 0, true},
      {"^C cancels the running command", {"line\r0,0\r^C"}, {}, 0, 0, true},
      {"^C drops what was half typed", {"line\r0,0\r5,5^C"}, {}, 0, 0, true},
      {"C^C does nothing", {"C^C"}, {}, 0, 0, true},
      {"^C split across two texts", {"line\r^", "C"}, {}, 0, 0, true},
      {"a caret without C is typed", {"line\r^1"}, {}, 0, 0, false},
      {"unknown command", {"zap\r"}, {}, 0, 0, true},
      {"prefixed command name", {"_.LINE\r0,0\r1,1\r\r"}, {}, 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new session for each row, so neither entities nor a half-typed command carry over to the
    // next.
    Session s;
    for (const std::string& text : c.sent) s.Doc().SendCommand(text);
    for (const std::string& input : c.typed) s.host.TypeCommandInput(input);
    const Drawn drawn = Live(s.host.drawing());
    EXPECT_EQ(drawn.lines.size(), c.lines);
    EXPECT_EQ(drawn.circles.size(), c.circles);
    EXPECT_EQ(s.host.idle(), c.idle);
    // The tool sees only the quiescent state, so it must agree with the host's own idea of being
    // idle.
    EXPECT_EQ(s.App().GetAcadState().IsQuiescent(), c.idle);
    // The record holds the sent texts unsplit and in order, and the user's typed input does not
    // appear in it.
    EXPECT_EQ(s.host.commandsSent(), c.sent);
  }
}

TEST_F(SimFixture, SegmentsJoinPointToPointAndAppearAtOnce) {
  const HostDocument doc = Doc();
  doc.SendCommand("line\r");
  host.TypeCommandInput("0,0");
  // One point makes no segment. The line must exist as soon as the second point is in, not only
  // when the command ends, because the tool may count entities while the command still runs.
  EXPECT_EQ(doc.ModelSpace().Count(), 0);
  host.TypeCommandInput("10,0");
  EXPECT_EQ(doc.ModelSpace().Count(), 1);
  host.TypeCommandInput("10,10");
  host.TypeCommandInput("");
  const Drawn drawn = Live(host.drawing());
  EXPECT_THAT(drawn.lines, ElementsAre(std::pair{Vec3{0, 0, 0}, Vec3{10, 0, 0}},
                                       std::pair{Vec3{10, 0, 0}, Vec3{10, 10, 0}}));
  doc.SendCommand("circle\r1,2\r3\r");
  ASSERT_EQ(Live(host.drawing()).circles.size(), 1u);
  // The extra parentheses are needed: the preprocessor does not treat braces as grouping and would
  // split the macro's argument at the commas.
  EXPECT_EQ(Live(host.drawing()).circles[0], (std::pair{Vec3{1, 2, 0}, 3.0}));
}

TEST_F(SimFixture, TimedInputFeedsTheCommandWhileTheToolSleeps) {
  const HostDocument doc = Doc();
  doc.SendCommand("line\r");
  host.At(250, [&] { host.TypeCommandInput("0,0"); });
  host.At(300, [&] { host.TypeCommandInput("5,0"); });
  host.At(400, [&] { host.TypeCommandInput(""); });
  // Time moves only through these sleeps: to 200, before the first input, then to 300 and to 400.
  // Input due exactly when a sleep ends must be handled within it, or the line would be missing at
  // 300 and the command still open at 400.
  services().Sleep(200);
  EXPECT_FALSE(host.idle());
  services().Sleep(100);
  EXPECT_EQ(doc.ModelSpace().Count(), 1);
  EXPECT_FALSE(host.idle());
  services().Sleep(100);
  EXPECT_TRUE(host.idle());
}

TEST_F(SimFixture, EscapeInTheHostCancelsTheRunningCommand) {
  Doc().SendCommand("line\r0,0\r");
  // One call has two effects that the tool relies on: the running command is cancelled, and the
  // key reads as held down.
  host.SetEscape(true);
  EXPECT_TRUE(host.idle());
  EXPECT_TRUE(services().IsEscapeDown());
  host.TypeCommandInput("5,5");  // at the command prompt now: not a point
  EXPECT_EQ(host.drawing().entityCount(), 0u);
}

TEST_F(SimFixture, CopyBaseAndPasteClipPlaceACopyWhereTheUserPoints) {
  Drawing& d = host.drawing();
  const SpaceId block = d.AddBlock("ACON2H-1");
  d.Add(block, LineGeom{{0, 0, 0}, {1, 0, 0}});
  const HostDocument doc = Doc();
  (void)doc.ModelSpace().AddLine(MakePoint3(50, 50, 0), MakePoint3(60, 50, 0));
  const HostBlockReference ref =
      doc.ModelSpace().InsertBlock(MakePoint3(0, 0, 0), "ACON2H-1", 1, 1, 1, 0);
  // A color that is not the default shows that the paste carries the properties over and does not
  // merely insert the block afresh.
  ref.SetColor(3);
  doc.SendCommand("^C^C");
  // The answers are "last" for the selection, an empty one to end it, and 0,0,0 as the base point.
  // The line was added before the block reference, so "last" must pick the reference alone.
  doc.SendCommand("copybase\rlast\r\r0,0,0\r");
  EXPECT_TRUE(host.idle());
  // With the original deleted before the paste, the clipboard must hold a copy of its own and not
  // point back at the entity.
  ref.Delete();
  doc.SendCommand("pasteclip\r");
  EXPECT_FALSE(host.idle()) << "waits for the insertion point";
  host.TypeCommandInput("10,5");
  EXPECT_TRUE(host.idle());

  const HostBlock space = doc.ModelSpace();
  ASSERT_EQ(space.Count(), 2) << "only the last entity was copied";
  const HostBlockReference pasted = HostBlockReference::From(space.Item(1));
  EXPECT_EQ(pasted.Name(), "ACON2H-1");
  // The copy moves by the chosen point less the base point. From an insertion at 0,0,0 with base
  // 0,0,0, the answer 10,5 gives 10,5,0.
  EXPECT_THAT(Xyz(pasted.InsertionPoint()), ElementsAre(10, 5, 0));
  EXPECT_EQ(pasted.Color(), 3);
}

TEST_F(SimFixture, PasteWithAnEmptyClipboardEndsAtOnce) {
  Doc().SendCommand("pasteclip\r");
  EXPECT_TRUE(host.idle());
  EXPECT_THAT(host.commandHistory(), HasSubstr("Nothing to paste."));
}

TEST(SimCommandLine, HistoryShowsCommandsAnswersAndTheWaitingPrompt) {
  // The earlier history has to be in the configuration when the host is built, so this test makes
  // its own host instead of using the fixture.
  HostConfig config;
  config.history = "Earlier";
  SimHost host(config);
  const HostDocument doc =
      HostApplication(host.objects().CreateInstance(ids::kClsidApplication, ids::kIidApplication))
          .ActiveDocument();
  doc.SendCommand("line\r0,0\r");
  // An answer joins the line of its prompt, and the prompt still waiting stands last with no line
  // break after it.
  EXPECT_EQ(host.commandHistory(),
            "Earlier\r\nCommand: line\r\nSpecify first point: 0,0\r\nSpecify next point:");
  doc.SendCommand("\003");
  doc.SendCommand("zap\r");
  // The cancel mark is added to the waiting prompt's line. The echo keeps the command as typed,
  // while the error shows it in capitals.
  EXPECT_EQ(
      host.commandHistory(),
      "Earlier\r\nCommand: line\r\nSpecify first point: 0,0\r\nSpecify next point: *Cancel*\r\n"
      "Command: zap\r\nUnknown command \"ZAP\".");

  // The window chain shows the same text.
  Services& s = host.services();
  const WindowHandle pane =
      s.FirstChild(s.FindChildWindow(s.FindTopLevelWindow("nanoCAD 5"), "Command Line"));
  // The history is the second child of the pane, so it is reached as the sibling after the first.
  // A change in the order of the windows would break this path.
  const WindowHandle history = s.NextSibling(s.FirstChild(pane));
  EXPECT_EQ(s.WindowText(history, s.WindowTextLength(history) + 1), host.commandHistory());
}

TEST_F(SimFixture, RefusedCommandTextIsNeitherRunNorRecorded) {
  // Makes only the first SendCommand fail. The second call with the same text must then draw
  // exactly one line, which shows that the refused text left nothing behind.
  host.FailCall("SendCommand", 1);
  const HostDocument doc = Doc();
  EXPECT_EQ(ErrorOf([&] { doc.SendCommand("line\r0,0\r1,1\r\r"); }), HostErrorCode::kFailed);
  EXPECT_EQ(host.drawing().entityCount(), 0u);
  EXPECT_TRUE(host.commandsSent().empty());
  doc.SendCommand("line\r0,0\r1,1\r\r");
  EXPECT_EQ(host.drawing().entityCount(), 1u);
}

}  // namespace
}  // namespace kestrel::sim::testing

namespace kestrel::sim::testing {
namespace {

TEST(SimCommandLine, SaysWhatItWaitsForAndWhereARubberBandStarts) {
  using K = CommandPrompt::Kind;
  // The base is the point from which a rubber band is drawn, and it is empty while no point has
  // been given.
  struct Case {
    const char* sent;
    std::string text;
    K kind;
    std::optional<Vec3> base;
  };
  // For a line, the base moves with each answer: after 1,2 and 5,6 it is 5,6, the start of the
  // next segment. For a circle it is the centre, from which the radius is measured. The empty text
  // leaves the host at its command prompt.
  const Case cases[] = {
      {"", "Command:", K::kCommand, std::nullopt},
      {"line\r", "Specify first point:", K::kPoint, std::nullopt},
      {"line\r1,2\r", "Specify next point:", K::kPoint, Vec3{1, 2, 0}},
      {"line\r1,2\r5,6\r", "Specify next point:", K::kPoint, Vec3{5, 6, 0}},
      {"circle\r", "Specify center point for circle:", K::kPoint, std::nullopt},
      {"circle\r3,4\r", "Specify radius of circle:", K::kDistance, Vec3{3, 4, 0}},
      {"copybase\r", "Select objects:", K::kObjects, std::nullopt},
      {"erase\r", "Select objects:", K::kObjects, std::nullopt},
      {"undo\r", "Enter the number of operations to undo <1>:", K::kNumber, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    Session s;
    s.Doc().SendCommand(c.sent);
    const CommandPrompt p = s.host.commandPrompt();
    EXPECT_EQ(p.text, c.text);
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(p.base, c.base);
  }
}

}  // namespace
}  // namespace kestrel::sim::testing
