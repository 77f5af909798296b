// Whole sessions driven by events: a click in Kestrel's window, the person's picks in the host's.

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <algorithm>
#include <utility>

#include "session_fixture.h"

namespace kestrel::simqt::testing {
namespace {

using Segment = std::pair<sim::Vec2, sim::Vec2>;

std::vector<Segment> LinesAtY(const std::vector<sim::LineGeom>& lines, double y) {
  std::vector<Segment> out;
  for (const sim::LineGeom& l : lines) {
    if (l.start.y == y && l.end.y == y) {
      out.push_back({{std::min(l.start.x, l.end.x), y}, {std::max(l.start.x, l.end.x), y}});
    }
  }
  std::sort(out.begin(), out.end(),
            [](const Segment& a, const Segment& b) { return a.first.x < b.first.x; });
  return out;
}

class SessionTest : public SessionFixture {};

TEST_F(SessionTest, Button21CutsTheWireAtThePickedBlockAndRestoresKestrel) {
  const sim::Vec2 frameCorner{45, 23};  // the connector's frame at (50, 20), away from the wire
  bool minimisedWhilePicking = false;
  WhenAsked({[&] {
    EXPECT_EQ(hostWindow.waitingFor(), sim::PromptKind::kEntity);
    EXPECT_EQ(hostWindow.promptText(), Q("ブロックを選択"));
    minimisedWhilePicking = kestrel.isMinimized();
    MoveTo(frameCorner);
    ASSERT_TRUE(view().hovered().has_value());
    EXPECT_EQ(sim::ClassName(host.drawing().entity(*view().hovered()).geom), "AcDbBlockReference");
    Save(hostWindow, "host-pick.png");
    ClickAt(frameCorner);
  }});
  Click("Button21");

  EXPECT_TRUE(minimisedWhilePicking);
  EXPECT_EQ(form.WindowState(), TWindowState::kNormal);
  EXPECT_FALSE(kestrel.isMinimized());
  // The wire's ends at the frame come from an intersection: equal within rounding.
  const std::vector<Segment> wire = LinesAtY(Live<sim::LineGeom>(), 20);
  const double expected[][2] = {{0, 45}, {55, 200}};
  ASSERT_EQ(wire.size(), 2u);
  for (std::size_t i = 0; i < wire.size(); ++i) {
    EXPECT_NEAR(wire[i].first.x, expected[i][0], 1e-9) << i;
    EXPECT_NEAR(wire[i].second.x, expected[i][1], 1e-9) << i;
  }
  ASSERT_FALSE(memo().empty());
  const auto id = host.drawing().FindByHandle(*sim::ParseHandle(memo().front()));
  ASSERT_TRUE(id.has_value());
  const auto* insert = std::get_if<sim::InsertGeom>(&host.drawing().entity(*id).geom);
  ASSERT_NE(insert, nullptr);
  EXPECT_EQ(insert->block, "ACON2H-1");
  EXPECT_EQ(insert->at, (sim::Vec3{50, 20, 0}));
  EXPECT_EQ(hostWindow.waitingFor(), std::nullopt);

  LeaveDrawing();
  view().ZoomExtents();
  QApplication::processEvents();
  Save(hostWindow, "host-session.png");
  Save(kestrel, "kestrel-session.png");
}

// The cut's summary in each language of the status line, whole within its two lines.
TEST_F(SessionTest, Button21SaysItsCutInTheFormsLanguageWithinTheStatusLine) {
  struct Case {
    UiLanguage language;
    const char* said;  // "H" stands for the picked reference's handle
    const char* screenshot;
  };
  for (const Case& c :
       {Case{UiLanguage::kEnglish, "1 line cut at block H, split in two", nullptr},
        Case{UiLanguage::kJapanese, "線分 1 本をブロック H で切断して二つに分けました",
             "kestrel-session-ja.png"}}) {
    form.SetLanguage(c.language);
    WhenAsked({[&] { ClickAt({45, 23}); }});
    Click("Button21");
    ASSERT_FALSE(memo().empty());
    QString said = Q(c.said);
    said.replace(QLatin1Char('H'), Q(memo().front()));
    auto* status = kestrel.findChild<QLabel*>(QStringLiteral("Status"));
    ASSERT_NE(status, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(status->text(), said);
    EXPECT_EQ(status->toolTip(), said);
    EXPECT_LE(status->heightForWidth(status->width()), status->height()) << c.said;
    if (c.screenshot != nullptr) Save(kestrel, c.screenshot);
    host.TypeCommandInput("u");  // the wire whole again for the next language
  }
}

// Ctrl+Z in the host's window takes the cut back, and Kestrel's status line says so; Ctrl+Y
// brings the cut and the plain status back.
TEST_F(SessionTest, TheHostsUndoOfTheCutIsSaidOnTheStatusLine) {
  WhenAsked({[&] { ClickAt({45, 23}); }});
  Click("Button21");
  auto* status = kestrel.findChild<QLabel*>(QStringLiteral("Status"));
  ASSERT_NE(status, nullptr);
  const std::string plain = form.Status.Text();
  ASSERT_FALSE(plain.empty());
  const std::string marked = "Button21 undone: " + plain;
  for (const auto& [key, shown] : {std::pair{Qt::Key_Z, marked}, std::pair{Qt::Key_Y, plain}}) {
    QTest::keyClick(&view(), key, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(status->toolTip(), Q(shown));
    if (key == Qt::Key_Z) {
      EXPECT_EQ(LinesAtY(Live<sim::LineGeom>(), 20).size(), 1u) << "the wire is whole again";
      Save(kestrel, "kestrel-undone.png");
    }
  }
}

TEST_F(SessionTest, Button3ShowsThePickedPointDrawsTheLineAndZoomsToTheCorners) {
  WhenAsked({[&] {
               EXPECT_EQ(hostWindow.promptText(), Q("始点を指示:"));
               ClickAt({100, 50});
             },
             [&] {
               EXPECT_EQ(hostWindow.promptText(), Q("終点を指示:"));
               EXPECT_EQ(view().mode(), DrawingView::Mode::kPoint);
               ClickAt({150.25, 80.5});
             }});
  Click("Button3");

  EXPECT_EQ(memo(), (std::vector<std::string>{"100, 50", "100.000, 50.000"}));
  const auto lines = Live<sim::LineGeom>();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().start, (sim::Vec3{100, 50, 0}));
  EXPECT_EQ(lines.back().end, (sim::Vec3{150.25, 80.5, 0}));
  // ZoomWindow((420, 297), (0, 0)) shows the whole rectangle.
  const sim::Box shown = view().VisibleWorld();
  EXPECT_LE(shown.min.x, 0);
  EXPECT_LE(shown.min.y, 0);
  EXPECT_GE(shown.max.x, 420);
  EXPECT_GE(shown.max.y, 297);
  EXPECT_LT(shown.max.x - shown.min.x, 420 * 1.5);  // fitted, not merely zoomed out
  EXPECT_EQ(form.WindowState(), TWindowState::kNormal);
}

// A click (to == from) or a drag with the left button.
struct Gesture {
  sim::Vec2 from, to;
};

struct SelectionCase {
  const char* name;
  std::vector<Gesture> gestures;  // before Enter
  std::vector<std::string> memo;
};

void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }

class SelectionTest : public SessionFixture, public ::testing::WithParamInterface<SelectionCase> {};

// The lamp at (30, 90) (radius 3) between two wire pieces ending at x 27 and 33.
const SelectionCase kSelections[] = {
    {"WindowDragRightTakesWhatLiesWhollyInside", {{{25, 85}, {36, 95}}}, {"AcDbBlockReference"}},
    {"CrossingDragLeftTakesWhatItTouches",
     {{{36, 95}, {25, 85}}},
     {"AcDbBlockReference", "AcDbLine", "AcDbLine"}},
    {"ClicksAddOneEntityEachOnce",
     {{{45, 23}, {45, 23}}, {{10, 90}, {10, 90}}, {{45, 23}, {45, 23}}},
     {"AcDbBlockReference", "AcDbLine"}},
    {"AClickOnNothingAddsNothing", {{{190, 60}, {190, 60}}}, {}},
};

TEST_P(SelectionTest, Button4ListsWhatThePersonSelected) {
  const SelectionCase& c = GetParam();
  WhenAsked({[&] {
    EXPECT_EQ(hostWindow.waitingFor(), sim::PromptKind::kSelection);
    for (const Gesture& g : c.gestures) {
      if (g.from == g.to) {
        ClickAt(g.from);
      } else {
        DragFrom(g.from, g.to);
      }
    }
    QTest::keyClick(&view(), Qt::Key_Return);
  }});
  Click("Button4");
  EXPECT_EQ(memo(), c.memo);
  EXPECT_EQ(form.WindowState(), TWindowState::kNormal);
}

INSTANTIATE_TEST_SUITE_P(Gestures, SelectionTest, ::testing::ValuesIn(kSelections),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(SessionTest, EscapeCancelsEachKindOfPick) {
  for (const char* button : {"Button3", "Button4", "Button5", "Button21"}) {
    form.Memo1.Add("untouched");
    WhenAsked({[&] { QTest::keyClick(&view(), Qt::Key_Escape); }});
    Click(button);
    EXPECT_TRUE(memo().empty()) << button;
    EXPECT_EQ(hostWindow.waitingFor(), std::nullopt) << button;
    EXPECT_FALSE(host.escapeDown()) << button;
    EXPECT_EQ(form.WindowState(), TWindowState::kNormal) << button;
  }
}

TEST_F(SessionTest, Button23TakesTheLineDrawnWithTwoClicks) {
  const std::size_t before = Live<sim::LineGeom>().size();
  Soon([&] {
    hostWindow.Sync();  // as the wait loop's next pass does
    EXPECT_EQ(hostWindow.promptText(), "Specify first point:");
    ClickAt({20, 40});
    EXPECT_EQ(view().mode(), DrawingView::Mode::kCommand);
    EXPECT_EQ(hostWindow.promptText(), "Specify next point:");
    ClickAt({60.5, 45});
  });
  Click("Button23");

  EXPECT_EQ(memo(), (std::vector<std::string>{"2", "AcDbLine"}));
  const auto lines = Live<sim::LineGeom>();
  ASSERT_EQ(lines.size(), before + 1);
  EXPECT_EQ(lines.back().start, (sim::Vec3{20, 40, 0}));
  EXPECT_EQ(lines.back().end, (sim::Vec3{60.5, 45, 0}));
  EXPECT_TRUE(host.idle());  // "^C" ended the command
  EXPECT_EQ(hostWindow.promptText(), "Command:");
  EXPECT_EQ(form.WindowState(), TWindowState::kNormal);
}

// Button6's filter keeps lines and texts on layers "0" and "TEST": the person's window shows as
// selected only what the host will keep, by drag, by click and under the cursor.
TEST_F(SessionTest, Button6ShowsOnlyWhatItsFilterKeepsAsSelected) {
  const sim::Vec2 onLamp{30, 92.5};  // the lamp's circle, away from the wire pieces at y 90
  WhenAsked({[&] {
    DragFrom({36, 95}, {25, 85});  // crosses the lamp and both wire pieces
    EXPECT_TRUE(hostWindow.statusText().endsWith(QStringLiteral("2 found, 2 total")))
        << hostWindow.statusText().toStdString();
    MoveTo(onLamp);
    EXPECT_EQ(view().hovered(), std::nullopt);
    ClickAt(onLamp);
    EXPECT_TRUE(hostWindow.statusText().endsWith(QStringLiteral("2 total")));
    QTest::keyClick(&view(), Qt::Key_Return);
  }});
  Click("Button6");
  EXPECT_EQ(memo(), (std::vector<std::string>{"AcDbLine", "AcDbLine"}));
}

// The run command's host offers several printers: the list fills the combo box, and choosing one
// in it lists that printer's papers.
TEST_F(SessionTest, Button10ListsThePrintersAndChoosingOneListsItsPapers) {
  Click("Button10");
  EXPECT_EQ(memo(),
            (std::vector<std::string>{"■ Printer ---------", "pdfFactory", "Office Laser",
                                      "Roll Plotter 914", "■ Table ---------", "monochrome.ctb",
                                      "grayscale.ctb", "screening 50%.ctb"}));
  auto* combo = qobject_cast<QComboBox*>(kestrel.Control("ComboBox1"));
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->count(), 3);
  EXPECT_EQ(combo->currentText(), "pdfFactory");

  QTest::keyClick(combo, Qt::Key_Down);
  QCoreApplication::processEvents();
  EXPECT_EQ(memo(), (std::vector<std::string>{"■ Paper ---------", "A4 (210 x 297 mm)",
                                              "A5 (148 x 210 mm)", "B5 (182 x 257 mm)"}));
  EXPECT_EQ(combo->currentText(), "Office Laser");
}

}  // namespace
}  // namespace kestrel::simqt::testing

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
