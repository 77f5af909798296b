// The host window as a place to work: keeping the drawing (save, Ctrl+S, the title, the question
// before a changed drawing goes), object snaps on the person's picks, and where the host's
// windows go beside Kestrel's.

#include <QApplication>
#include <QFileDialog>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

#include "session_fixture.h"
#include "sim/dxf/dxf_io.h"
#include "sim/qt/host_dialogs.h"
#include "sim/qt/placement.h"

namespace kestrel::simqt::testing {
namespace {

namespace fs = std::filesystem;

class WorkplaceTest : public SessionFixture {
 protected:
  WorkplaceTest() {
    folder = fs::temp_directory_path() /
             ("kestrel-workplace-" +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  ~WorkplaceTest() override {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }

  void Type(const QString& text) {
    QTest::keyClicks(&hostWindow.commandInput(), text);
    QTest::keyClick(&hostWindow.commandInput(), Qt::Key_Return);
  }
  // A line drawn with the host's line command: the drawing is changed.
  void DrawALine() {
    Type("line");
    Type("10,-5");
    Type("30,-5");
    Type("");
  }
  // What the person does in the next modal window of this name, once it is open.
  void InModal(const char* name, std::function<void(QWidget&)> act) {
    QTimer::singleShot(0, &hostWindow, [name, act = std::move(act)] {
      QWidget* w = QApplication::activeModalWidget();
      ASSERT_NE(w, nullptr) << name;
      ASSERT_EQ(w->objectName(), QLatin1String(name));
      act(*w);
    });
  }
  static void Press(QWidget& box, QMessageBox::StandardButton button) {
    auto& question = static_cast<QMessageBox&>(box);
    ASSERT_NE(question.button(button), nullptr);
    question.button(button)->click();
  }
  // The cursor over a world point, wherever the last test left the pointer.
  void Hover(sim::Vec2 world) {
    const QPointF p(At(world));
    QMouseEvent move(QEvent::MouseMove, p, view().mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&view(), &move);
  }
  [[nodiscard]] std::size_t LinesIn(const fs::path& file) {
    sim::Drawing back;
    (void)sim::ReadDxf(file.string(), back);
    std::size_t n = 0;
    for (const sim::EntityId id : back.space(sim::kModelSpace).members) {
      if (std::holds_alternative<sim::LineGeom>(back.entity(id).geom)) ++n;
    }
    return n;
  }

  fs::path folder;
};

// ---------------------------------------------------------------------------------------------
// Keeping the drawing.

TEST_F(WorkplaceTest, CtrlSSavesToTheDrawingsFileAndTheTitleShowsAChange) {
  const fs::path file = folder / "plan.dxf";
  host.SetDrawingFile(file.string());
  hostWindow.Sync();
  EXPECT_EQ(hostWindow.windowTitle(), "nanoCAD 5");
  DrawALine();
  EXPECT_EQ(hostWindow.windowTitle(), "nanoCAD 5 *");
  const std::size_t steps = host.undoSteps();
  const std::size_t lines = Live<sim::LineGeom>().size();

  // From the drawing and from the command line alike.
  for (QWidget* w :
       {static_cast<QWidget*>(&view()), static_cast<QWidget*>(&hostWindow.commandInput())}) {
    fs::remove(file);
    DrawALine();
    QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(hostWindow.windowTitle(), "nanoCAD 5");
    EXPECT_TRUE(hostWindow.historyText().endsWith(Q("Saved " + file.string())))
        << hostWindow.historyText().toStdString();
    EXPECT_EQ(hostWindow.commandInput().text(), "");  // the key typed nothing
  }
  // Two more lines drawn, one step each; the saves took no step and changed nothing.
  EXPECT_EQ(LinesIn(file), lines + 2);
  EXPECT_EQ(host.undoSteps(), steps + 2);
  EXPECT_EQ(Live<sim::LineGeom>().size(), lines + 2);
}

TEST_F(WorkplaceTest, CtrlSOnADrawingWithoutAFileAsksForOne) {
  DrawALine();
  // Cancelled: nothing written, still changed.
  InModal("saveDialog", [](QWidget& d) { static_cast<QDialog&>(d).reject(); });
  QTest::keyClick(&view(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_EQ(hostWindow.windowTitle(), "nanoCAD 5 *");

  const fs::path file = folder / "new.dxf";
  InModal("saveDialog", [&](QWidget& d) {
    auto& dialog = static_cast<QFileDialog&>(d);
    dialog.selectFile(Q(file.string()));
    static_cast<QDialog&>(dialog).accept();
  });
  QTest::keyClick(&view(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(host.drawingFile(), file.string());
  EXPECT_EQ(hostWindow.windowTitle(), "nanoCAD 5");
  // The next Ctrl+S writes there without asking.
  DrawALine();
  QTest::keyClick(&view(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(host.modified());
}

TEST_F(WorkplaceTest, ClosingAChangedDrawingAsksFirst) {
  struct Case {
    const char* name;
    bool changed;
    std::optional<QMessageBox::StandardButton> answer;  // none: no question
    bool closes, written;
  };
  const Case cases[] = {
      {"unchanged closes at once", false, std::nullopt, true, false},
      {"cancel keeps it open", true, QMessageBox::Cancel, false, false},
      {"discard closes without writing", true, QMessageBox::Discard, true, false},
      {"save writes and closes", true, QMessageBox::Save, true, true},
  };
  for (const Case& c : cases) {
    sim::SimHost h;
    sim::BuildDemoDrawing(h);
    const fs::path file = folder / "closing.dxf";
    fs::remove(file);
    h.SetDrawingFile(file.string());
    HostWindow w(h);
    w.show();
    if (c.changed) {
      h.TypeCommandInput("circle");
      h.TypeCommandInput("5,5");
      h.TypeCommandInput("2");
    }
    bool asked = false;
    if (c.answer) {
      QTimer::singleShot(0, &w, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr) << c.name;
        EXPECT_EQ(box->objectName(), "closeQuestion");
        EXPECT_EQ(static_cast<QMessageBox*>(box)->text(), "Save changes to closing.dxf?");
        asked = true;
        Press(*box, *c.answer);
      });
    }
    EXPECT_EQ(w.close(), c.closes) << c.name;
    EXPECT_EQ(asked, c.answer.has_value()) << c.name;
    EXPECT_EQ(fs::exists(file), c.written) << c.name;
    // A host that stays answers the tool still; one that closed is gone.
    EXPECT_EQ(h.services().FindTopLevelWindow("nanoCAD 5") != 0, !c.closes) << c.name;
  }
}

TEST_F(WorkplaceTest, ClosingKestrelWithAChangedDrawingAsksFirst) {
  hostWindow.AskBeforeClosing(kestrel);
  DrawALine();
  bool asked = false;
  InModal("closeQuestion", [&](QWidget& box) {
    asked = true;
    Press(box, QMessageBox::Cancel);
  });
  EXPECT_FALSE(kestrel.close());
  EXPECT_TRUE(asked);
  EXPECT_TRUE(kestrel.isVisible());
}

// ---------------------------------------------------------------------------------------------
// Object snaps.

struct SnapPick {
  const char* name;
  const char* typedFirst;  // the line's first point typed; null: the click gives it
  sim::Vec2 click;         // on a whole pixel of the fixture's view
  bool snaps;
  std::optional<sim::SnapKind> marked;
  sim::Vec3 start, end;  // the line drawn
};

// The demo's wires: (0,20)-(200,20) and (100,40)-(180,100); the second line's end is typed
// as 0,-50 when the click gives the first point.
const SnapPick kPicks[] = {
    {"end point of a slanted wire",
     nullptr,
     {179.5, 99.25},
     true,
     sim::SnapKind::kEnd,
     {180, 100, 0},
     {0, -50, 0}},
    {"mid point of the slanted wire",
     nullptr,
     {140.25, 70.5},
     true,
     sim::SnapKind::kMid,
     {140, 70, 0},
     {0, -50, 0}},
    {"nearest point on the wire",
     nullptr,
     {150.25, 20.75},
     true,
     sim::SnapKind::kNearest,
     {150.25, 20, 0},
     {0, -50, 0}},
    {"perpendicular onto the wire from the first point",
     "60,50",
     {60.5, 21},
     true,
     sim::SnapKind::kPerpendicular,
     {60, 50, 0},
     {60, 20, 0}},
    {"snaps off: where the click is",
     nullptr,
     {150.25, 20.75},
     false,
     std::nullopt,
     {150.25, 20.75, 0},
     {0, -50, 0}},
};

class SnapPickTest : public WorkplaceTest, public ::testing::WithParamInterface<SnapPick> {};

TEST_P(SnapPickTest, TheLineCommandTakesTheSnappedPointExactly) {
  const SnapPick& c = GetParam();
  if (!c.snaps) QTest::keyClick(&view(), Qt::Key_F3);
  EXPECT_EQ(view().snapping(), c.snaps);
  Type("line");
  if (c.typedFirst != nullptr) Type(QString::fromLatin1(c.typedFirst));
  Hover(c.click);
  // The marker shows where the click will land, in the snap's colour around that point.
  ASSERT_EQ(view().snap().has_value(), c.marked.has_value());
  const QImage image = view().grab().toImage();
  int marker = 0;
  const QPoint at = At(c.click);
  for (int dy = -12; dy <= 12; ++dy) {
    for (int dx = -12; dx <= 12; ++dx) {
      const QPoint p = at + QPoint(dx, dy);
      if (image.rect().contains(p) && image.pixelColor(p) == QColor(255, 200, 0)) ++marker;
    }
  }
  EXPECT_EQ(marker > 0, c.marked.has_value());
  if (c.marked) {
    EXPECT_EQ(view().snap()->kind, *c.marked);
  }
  if (std::string_view(c.name).starts_with("perpendicular")) Save(hostWindow, "snap-marker.png");

  ClickAt(c.click);
  if (c.typedFirst == nullptr) Type("0,-50");
  Type("");
  const auto lines = Live<sim::LineGeom>();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().start, c.start);
  EXPECT_EQ(lines.back().end, c.end);
}

INSTANTIATE_TEST_SUITE_P(Picks, SnapPickTest, ::testing::ValuesIn(kPicks), [](const auto& p) {
  std::string name;
  for (const char ch : std::string(p.param.name)) {
    if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
  }
  return name;
});

TEST_F(WorkplaceTest, F3AndTheStatusBarToggleSwitchSnapsAndAgree) {
  auto* toggle = hostWindow.findChild<QPushButton*>(QStringLiteral("snap"));
  ASSERT_NE(toggle, nullptr);
  EXPECT_TRUE(toggle->isChecked());
  QTest::keyClick(&hostWindow.commandInput(), Qt::Key_F3);
  EXPECT_FALSE(view().snapping());
  EXPECT_FALSE(toggle->isChecked());
  EXPECT_TRUE(hostWindow.statusText().endsWith(QStringLiteral("Object snaps off")));
  QTest::mouseClick(toggle, Qt::LeftButton);
  EXPECT_TRUE(view().snapping());
  EXPECT_TRUE(hostWindow.statusText().endsWith(QStringLiteral("Object snaps on")));
  // A pick of an entity takes the entity, not a snap; only picks of points snap.
  WhenAsked({[&] {
    Hover({179.5, 99.25});
    EXPECT_FALSE(view().snap().has_value());
    QTest::keyClick(&view(), Qt::Key_Escape);
  }});
  Click("Button21");
}

TEST_F(WorkplaceTest, APointPickOfATaskSnapsToo) {
  WhenAsked({[&] { ClickAt({179.5, 99.25}); }, [&] { ClickAt({0.5, 19.5}); }});
  Click("Button3");
  EXPECT_EQ(memo().front(), "180, 100");
  EXPECT_EQ(Live<sim::LineGeom>().back().start, (sim::Vec3{180, 100, 0}));
  EXPECT_EQ(Live<sim::LineGeom>().back().end, (sim::Vec3{0, 20, 0}));
}

// The task a snap is for: a line drawn with Button24 over the slanted wire, from its end to its
// middle, is merged with the wire and cut at the connector there. Without snaps the clicks, on a
// view whose pixels fall between round coordinates, miss the wire's line by a fraction and the
// drawn line stays a line of its own.
TEST_F(WorkplaceTest, Button24MergesALineDrawnWithSnapsOntoTheWire) {
  const struct {
    bool snaps;
    std::size_t linesAtTheEnd;
  } cases[] = {{true, 1}, {false, 2}};
  for (const auto& c : cases) {
    sim::SimHost h(sim::DemoHostConfig());
    sim::BuildDemoDrawing(h);
    HostWindow w(h);
    w.view().setFixedSize(kViewWidth, kViewHeight);
    w.adjustSize();
    w.show();
    qtfront::QtServices s(h.services(), [&h](std::uint32_t ms) { h.Advance(ms); });
    TForm72 f(s, h.objects());
    qtfront::MainWindow k(f);
    k.show();
    QCoreApplication::processEvents();
    w.view().SetView({100.1, 60.2}, 3.3);
    if (!c.snaps) QTest::keyClick(&w.view(), Qt::Key_F3);
    const auto near = [&](sim::Vec2 p) { return w.view().ToWidget(p).toPoint() + QPoint(1, -1); };
    QTimer::singleShot(0, &w, [&] {
      w.Sync();
      QTest::mouseClick(&w.view(), Qt::LeftButton, Qt::NoModifier, near({180, 100}));
      QTest::mouseClick(&w.view(), Qt::LeftButton, Qt::NoModifier, near({140, 70}));
    });
    QTest::mouseClick(qobject_cast<QPushButton*>(k.Control("Button24")), Qt::LeftButton);
    QCoreApplication::processEvents();

    std::size_t atTheEnd = 0;
    for (const sim::EntityId id : h.drawing().space(sim::kModelSpace).members) {
      const sim::Entity& e = h.drawing().entity(id);
      const auto* l = std::get_if<sim::LineGeom>(&e.geom);
      if (e.erased || l == nullptr) continue;
      const auto close = [](sim::Vec3 p) { return std::hypot(p.x - 180, p.y - 100) < 1; };
      if (close(l->start) || close(l->end)) ++atTheEnd;
    }
    EXPECT_EQ(atTheEnd, c.linesAtTheEnd) << (c.snaps ? "snaps on" : "snaps off");
    const auto& memo = f.Memo1.Lines();
    EXPECT_NE(std::find(memo.begin(), memo.end(), "AcDbLine"), memo.end());  // the task took it
  }
}

// ---------------------------------------------------------------------------------------------
// Where the windows go.

struct ScreenCase {
  const char* name;
  QRect screen;
  QRect tool;
};

const ScreenCase kScreens[] = {
    {"full HD, the tool centred", {0, 0, 1920, 1040}, {683, 296, 554, 447}},
    {"laptop, the tool centred", {0, 0, 1366, 728}, {406, 140, 554, 447}},
    {"4K, the tool centred", {0, 0, 3840, 2120}, {1643, 836, 554, 447}},
    {"the tool at the top left", {0, 0, 1280, 984}, {0, 0, 554, 447}},
    {"the tool at the right", {0, 0, 2560, 1400}, {2000, 300, 554, 447}},
    {"a second screen to the left", {-1920, 0, 1920, 1080}, {-1237, 316, 554, 447}},
    {"small, the tool covers the middle", {0, 0, 800, 600}, {123, 76, 554, 447}},
};

class PlacementTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(PlacementTest, TheHostTakesTheRoomTheToolLeavesAndTheSheetGoesBesideIt) {
  const ScreenCase& c = GetParam();
  constexpr int kGap = 8;
  const QSize minimum(360, 300), sheet(360, 200), least(200, 120);
  const QRect host = HostRoom(c.screen, c.tool, minimum, kGap);
  EXPECT_TRUE(c.screen.contains(host)) << c.name;
  const bool room = host != c.screen;
  if (room) {
    EXPECT_FALSE(host.intersects(c.tool)) << c.name;
    // Nothing larger was left: the host's room reaches the screen's edges but on the tool's side.
    EXPECT_GE(std::int64_t{host.width()} * host.height(),
              std::int64_t{c.screen.width()} * c.screen.height() / 4)
        << c.name;
  }
  const QRect side = SideRoom(c.screen, c.tool, host, sheet, least, kGap);
  EXPECT_TRUE(c.screen.contains(side)) << c.name;
  if (room) {
    EXPECT_FALSE(side.intersects(host)) << c.name;
    EXPECT_FALSE(side.intersects(c.tool)) << c.name;
    EXPECT_GE(side.width(), least.width()) << c.name;
    EXPECT_GE(side.height(), least.height()) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, PlacementTest, ::testing::ValuesIn(kScreens), [](const auto& p) {
  std::string name;
  for (const char ch : std::string(p.param.name)) {
    if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
  }
  return name;
});

TEST(PlacementLargest, TheHostTakesTheLargerSideOfACentredTool) {
  // 1920 wide, the tool 554 wide in the middle: 683 pixels either side, 296 above and below.
  const QRect screen(0, 0, 1920, 1040), tool(683, 296, 554, 447);
  const QRect host = HostRoom(screen, tool, {360, 300}, 8);
  EXPECT_EQ(host, QRect(0, 0, 675, 1040));
  // The sheet right beside the host, above or below the tool, where neither covers it.
  const QRect side = SideRoom(screen, tool, host, {360, 200}, {200, 120}, 8);
  EXPECT_EQ(side.left(), host.right() + 1 + 8);
  EXPECT_EQ(side.size(), QSize(360, 200));
  EXPECT_FALSE(side.intersects(tool.adjusted(-8, -8, 8, 8)));
  // No band holds the host's least room: the whole screen, under the tool.
  EXPECT_EQ(HostRoom(QRect(0, 0, 800, 600), tool.translated(-560, -220), {360, 300}, 8),
            QRect(0, 0, 800, 600));
}

TEST_F(WorkplaceTest, TheSpreadsheetOpensBesideTheHostClearOfBothWindows) {
  const QRect screen = hostWindow.screen()->availableGeometry();
  const QRect kestrelFrame(screen.right() - 300, screen.top() + 50, 300, 400);
  view().setMinimumSize(0, 0);
  view().setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  hostWindow.layout()->activate();
  kestrel.setGeometry(kestrelFrame);
  hostWindow.PlaceBeside(kestrel, kestrelFrame);
  QApplication::processEvents();
  hostWindow.StartSpreadsheet("Book1 - Spreadsheet");
  Click("Button15");
  QWidget* sheet = hostWindow.findChild<QWidget*>(QStringLiteral("spreadsheet"));
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(sheet->isVisible());
  EXPECT_TRUE(screen.contains(sheet->frameGeometry()))
      << sheet->frameGeometry().x() << "," << sheet->frameGeometry().y() << " "
      << sheet->frameGeometry().width() << "x" << sheet->frameGeometry().height() << " on "
      << screen.width() << "x" << screen.height() << "; host " << hostWindow.frameGeometry().x()
      << "," << hostWindow.frameGeometry().y() << " " << hostWindow.frameGeometry().width() << "x"
      << hostWindow.frameGeometry().height();
  EXPECT_FALSE(sheet->frameGeometry().intersects(hostWindow.frameGeometry()));
  EXPECT_FALSE(sheet->frameGeometry().intersects(kestrel.frameGeometry()));

  // The screen as a person sees it, each window under its title, with a changed drawing.
  DrawALine();
  QImage picture(screen.size(), QImage::Format_RGB32);
  picture.fill(QColor(90, 90, 90));
  QPainter painter(&picture);
  for (QWidget* w : {static_cast<QWidget*>(&hostWindow), sheet, static_cast<QWidget*>(&kestrel)}) {
    const QRect g = w->geometry().translated(-screen.topLeft());
    painter.drawPixmap(g.topLeft(), w->grab());
    painter.fillRect(QRect(g.left(), g.top(), g.width(), 18), QColor(40, 60, 110));
    painter.setPen(Qt::white);
    painter.drawText(QRect(g.left() + 4, g.top(), g.width() - 8, 18), Qt::AlignVCenter,
                     w->windowTitle());
  }
  painter.end();
  const QString dir = QStringLiteral(KESTREL_SCREENSHOTS);
  QDir().mkpath(dir);
  EXPECT_TRUE(picture.save(dir + QStringLiteral("/workplace-screen.png"), "PNG"));
}

}  // namespace
}  // namespace kestrel::simqt::testing
