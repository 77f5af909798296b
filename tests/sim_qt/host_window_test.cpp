// The host window on its own terms: window state, keys, the command line by mouse and keyboard,
// the view, and the host's smaller windows.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <vector>

#include "session_fixture.h"
#include "sim/qt/host_dialogs.h"

namespace kestrel::simqt::testing {
namespace {

// Drives the simulated host's window with Qt input events and checks both sides of each exchange:
// the prompt, history, status line, view and small windows on the one hand, the host's state,
// configuration and drawing on the other. Type and ClickAt play the person, while Click presses a
// button of the tool. Where a button makes the host ask for a point, a selection or a file,
// WhenAsked is given the answers before Click, since the checks that follow read finished results.
// FileDialogTest runs on the same fixture with parameters, and one plain test builds its own host
// to see the window as it opens.
class HostWindowTest : public SessionFixture {
 protected:
  // Sends the keys straight to the command input, wherever the focus is. Return always follows, so
  // Type("") is a bare Enter.
  void Type(const QString& text) {
    QTest::keyClicks(&hostWindow.commandInput(), text);
    QTest::keyClick(&hostWindow.commandInput(), Qt::Key_Return);
  }
  // Finds a child window by type and object name at any depth, and returns nullptr when none is on
  // screen. The visibility test matters because findChildren also returns hidden children.
  template <class W>
  W* Shown(const char* name) {
    for (W* w : hostWindow.findChildren<W*>(QLatin1String(name))) {
      if (w->isVisible()) return w;
    }
    return nullptr;
  }
};

TEST_F(HostWindowTest, WindowStateFollowsTheHostsValueAndThePerson) {
  const struct {
    std::int32_t value;
    bool minimised;
  } states[] = {{2, true}, {3, false}, {2, true}, {1, false}};
  // Of the values tried only 2 means minimised; 1 and 3 both show the window. Sync carries the
  // value from the configuration to the window, so it has to follow each change.
  for (const auto& s : states) {
    host.config().windowState = s.value;
    hostWindow.Sync();
    EXPECT_EQ(hostWindow.isMinimized(), s.minimised) << s.value;
  }
  // The person minimises the host; the tool's attach restores it (2 becomes 3).
  hostWindow.showMinimized();
  // Lets the window's change of state be delivered before the host's value is read.
  QApplication::processEvents();
  EXPECT_EQ(host.windowState(), 2);
  Click("Button1");
  EXPECT_EQ(host.windowState(), 3);
  EXPECT_FALSE(hostWindow.isMinimized());
}

TEST_F(HostWindowTest, EscapeHeldInEitherWindowIsTheKeyStateAndCancelsTheCommand) {
  for (QWidget* w : {static_cast<QWidget*>(&view()), static_cast<QWidget*>(&kestrel)}) {
    // A new command for each window, because Escape ended the one before.
    Type("line");
    ASSERT_FALSE(host.idle());
    // Press and release are sent separately so that the key state can be read while Escape is
    // still held. The press alone already cancels the command.
    QTest::keyPress(w, Qt::Key_Escape);
    EXPECT_TRUE(host.escapeDown());
    EXPECT_TRUE(host.idle());
    QTest::keyRelease(w, Qt::Key_Escape);
    EXPECT_FALSE(host.escapeDown());
  }
}

TEST_F(HostWindowTest, LineAndCircleCommandsByMouseAndKeyboard) {
  Type("line");
  EXPECT_EQ(hostWindow.promptText(), "Specify first point:");
  ClickAt({10, 10});
  ClickAt({20, 10});
  Type("20,30");
  QTest::keyClick(&view(), Qt::Key_Return);  // ends the command
  EXPECT_TRUE(host.idle());
  // The list also holds the demo drawing's own lines, so the new segments are read from its end.
  // Three points give two segments, (10, 10) to (20, 10) and on to (20, 30).
  const auto lines = Live<sim::LineGeom>();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2].start, (sim::Vec3{10, 10, 0}));
  EXPECT_EQ(lines[lines.size() - 2].end, (sim::Vec3{20, 10, 0}));
  EXPECT_EQ(lines.back().end, (sim::Vec3{20, 30, 0}));

  Type("circle");
  ClickAt({50, 50});
  EXPECT_EQ(hostWindow.promptText(), "Specify radius of circle:");
  ClickAt({53, 54});  // five units from the centre
  EXPECT_TRUE(host.idle());
  ASSERT_FALSE(Live<sim::CircleGeom>().empty());
  EXPECT_EQ(Live<sim::CircleGeom>().back().center, (sim::Vec3{50, 50, 0}));
  // The second click is 3 across and 4 up from the centre, and the root of 9 + 16 is exactly 5.
  EXPECT_EQ(Live<sim::CircleGeom>().back().radius, 5);

  // A right click without a drag is Enter; the history is the host's own.
  Type("line");
  ClickAt({0, 0}, Qt::RightButton);
  EXPECT_TRUE(host.idle());
  // The host ends its lines with CR LF and the window shows LF alone, so the endings are made
  // equal before comparing.
  EXPECT_EQ(hostWindow.historyText(),
            Q(host.commandHistory()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  EXPECT_TRUE(hostWindow.historyText().contains(QStringLiteral("Command: circle")));
}

TEST_F(HostWindowTest, TypedCoordinatesAnswerAPick) {
  // One action for each question, in the order the host asks them: the first types the start
  // point, the second the end point.
  WhenAsked({[&] { Type("-0.5,0.125"); }, [&] { Type("10,20"); }});
  Click("Button3");
  // Both entries show the first point, once in its shortest form and once with three decimals.
  EXPECT_EQ(memo(), (std::vector<std::string>{"-0.5, 0.125", "-0.500, 0.125"}));
  EXPECT_EQ(Live<sim::LineGeom>().back().end, (sim::Vec3{10, 20, 0}));
}

TEST_F(HostWindowTest, WheelZoomsAboutTheCursorAndDragsPan) {
  const QPoint cursor(200, 150);
  // Taken before the wheel turns; afterwards the same pixel must still show this world point.
  const sim::Vec2 under = view().ToWorld(cursor);
  // An angle delta of 120 is one notch of an ordinary wheel, which enlarges the fixture's scale of
  // 4 by a factor of 1.2.
  QWheelEvent wheel(cursor, view().mapToGlobal(cursor), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&view(), &wheel);
  EXPECT_DOUBLE_EQ(view().scale(), 4 * 1.2);
  EXPECT_NEAR(view().ToWorld(cursor).x, under.x, 1e-9);
  EXPECT_NEAR(view().ToWorld(cursor).y, under.y, 1e-9);

  Type("line");  // a right drag pans and is no Enter
  for (const Qt::MouseButton button : {Qt::MiddleButton, Qt::RightButton}) {
    const QPoint from(300, 300), to(340, 280);
    const sim::Vec2 grabbed = view().ToWorld(from);
    QTest::mousePress(&view(), button, Qt::NoModifier, from);
    // Built by hand so that the held button is in the event's button state. A move event names no
    // button of its own, hence NoButton before it.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), view().mapToGlobal(QPointF(to)), Qt::NoButton,
                     button, Qt::NoModifier);
    QApplication::sendEvent(&view(), &move);
    QTest::mouseRelease(&view(), button, Qt::NoModifier, to);
    // The world point grabbed at the press must now lie under the release position, 40 pixels
    // right and 20 up, whichever button dragged.
    EXPECT_NEAR(view().ToWorld(to).x, grabbed.x, 1e-9) << button;
    EXPECT_NEAR(view().ToWorld(to).y, grabbed.y, 1e-9) << button;
  }
  // The line command started above is still waiting, so the right button's release after a drag
  // was not taken as Enter.
  EXPECT_FALSE(host.idle());
}

TEST_F(HostWindowTest, RedrawsAfterTheHostChangesTheDrawing) {
  const sim::Vec2 onWire{150, 20};  // the demo's first wire runs from (0, 20) to (200, 20)
  // Looks for the wire by colour, so it needs no knowledge of the pen. The pixel 20 below, which
  // is 5 units at scale 4, serves as background, and one row either side of the expected pixel
  // allows for rounding.
  const auto drawnThere = [&] {
    const QImage image = view().grab().toImage();
    const QPoint p = At(onWire);
    const QColor background = image.pixelColor(p + QPoint(0, 20));
    for (int dy = -1; dy <= 1; ++dy) {
      if (image.pixelColor(p + QPoint(0, dy)) != background) return true;
    }
    return false;
  };
  ASSERT_TRUE(drawnThere());
  // Relies on the wire being the first member of model space in the demo drawing.
  host.DeleteEntity(
      host.drawing().entity(host.drawing().space(sim::kModelSpace).members[0]).handle);
  EXPECT_FALSE(drawnThere());
}

TEST_F(HostWindowTest, ZoomExtentsFitsWhatIsDrawn) {
  // True when the view holds the whole demo and is not much too far out: the visible height must
  // stay under 145 * 1.2 = 174 units.
  const auto fitted = [&] {
    const sim::Box v = view().VisibleWorld();
    // The demo's visible geometry spans x 0..200 and y 0..145 (its title text on top).
    return v.min.x <= 0 && v.max.x >= 200 && v.min.y <= 0 && v.max.y >= 145 &&
           v.max.y - v.min.y < 145 * 1.2;
  };
  const std::function<void()> ways[] = {
      [&] {
        // Z while a pick runs; any other time it is typed (see below).
        WhenAsked({[&] {
          QTest::keyClick(&view(), Qt::Key_Z);
          // Ends the pick, which the zoom key leaves running, so that Click can return.
          QTest::keyClick(&view(), Qt::Key_Escape);
        }});
        Click("Button5");
      },
      [&] { QTest::mouseClick(Shown<QPushButton>("extents"), Qt::LeftButton); },
      [&] { QTest::mouseDClick(&view(), Qt::MiddleButton, Qt::NoModifier, QPoint(10, 10)); },
  };
  for (std::size_t i = 0; i < std::size(ways); ++i) {
    view().SetView({1000, 1000}, 0.5);
    // Proves that the view really starts away from the drawing; otherwise a way that did nothing
    // would pass.
    ASSERT_FALSE(fitted());
    ways[i]();
    EXPECT_TRUE(fitted()) << i;
  }
}

TEST_F(HostWindowTest, KeysTypedInTheDrawingGoToTheCommandLine) {
  view().setFocus();
  const sim::Box shown = view().VisibleWorld();
  // The keys go to the view, not to the command input. The first letter is the one that zooms to
  // the extents during a pick, so this also checks that it is plain text when no pick runs.
  QTest::keyClicks(&view(), QStringLiteral("zoom"));
  EXPECT_EQ(hostWindow.commandInput().text(), "zoom");
  EXPECT_EQ(view().VisibleWorld().min.x, shown.min.x);  // no zoom to the extents at "z"
  QTest::keyClick(&hostWindow.commandInput(), Qt::Key_Return);
  // The command was typed in lower case, and the host answers with the name in capitals.
  EXPECT_TRUE(hostWindow.historyText().endsWith(QStringLiteral("Unknown command \"ZOOM\".")))
      << hostWindow.historyText().toStdString();
}

TEST_F(HostWindowTest, CtrlZAndCtrlYAreTheHostsUndoAndRedo) {
  const std::size_t before = Live<sim::PolylineGeom>().size();
  Click("Button7");
  // The button adds two polylines. An ASSERT, because the undo counts below mean nothing without
  // them.
  ASSERT_EQ(Live<sim::PolylineGeom>().size(), before + 2);
  // From the drawing and from the command line alike, whose own editing keys they are not.
  for (QWidget* w :
       {static_cast<QWidget*>(&view()), static_cast<QWidget*>(&hostWindow.commandInput())}) {
    QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
    // One undo step takes back both polylines, so the button's whole work is a single step. The
    // redo then leaves the drawing ready for the next round of the loop.
    EXPECT_EQ(Live<sim::PolylineGeom>().size(), before);
    EXPECT_TRUE(hostWindow.historyText().endsWith(QStringLiteral("UNDO 1 step")));
    QTest::keyClick(w, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Live<sim::PolylineGeom>().size(), before + 2);
    EXPECT_TRUE(hostWindow.historyText().endsWith(QStringLiteral("REDO 1 step")));
  }
  // Not in the middle of a command.
  Type("line");
  QTest::keyClick(&view(), Qt::Key_Z, Qt::ControlModifier);
  // Neither the drawing nor the prompt changes: the waiting command is not undone or ended by the
  // key.
  EXPECT_EQ(Live<sim::PolylineGeom>().size(), before + 2);
  EXPECT_EQ(hostWindow.promptText(), "Specify first point:");
}

TEST_F(HostWindowTest, EraseTakesWhatThePersonClicksUntilEnter) {
  const std::size_t lines = Live<sim::LineGeom>().size();
  Type("erase");
  EXPECT_EQ(hostWindow.promptText(), "Select objects:");
  ClickAt({150, 20});  // on the demo's first wire
  // Enter closes the selection, and only then is the clicked line erased.
  QTest::keyClick(&view(), Qt::Key_Return);
  EXPECT_TRUE(host.idle());
  EXPECT_EQ(Live<sim::LineGeom>().size(), lines - 1);
  Type("u");
  EXPECT_EQ(Live<sim::LineGeom>().size(), lines);
}

TEST_F(HostWindowTest, ClickedPointsAreEchoedAsTheStatusLineShowsThem) {
  Type("line");
  view().SetView({0.1, 0.2}, 3.0);  // pixels land on long fractions
  // The pixel is turned into a world point first, so that the click lands on a pixel whose
  // coordinates at scale 3 do not end after a few decimals.
  ClickAt(view().ToWorld(QPoint(101, 77)));
  const QString last = hostWindow.historyText().split(QLatin1Char('\n')).last();
  // Exactly four decimals for each number, with the echo standing on the same line as its prompt.
  static const QRegularExpression fourDecimals(
      QStringLiteral(R"(^Specify first point: -?\d+\.\d{4},-?\d+\.\d{4}$)"));
  EXPECT_TRUE(fourDecimals.match(last).hasMatch()) << last.toStdString();
}

TEST_F(HostWindowTest, TheStatusLineForgetsWhatBelongedToAPromptOrAPreview) {
  WhenAsked({[&] {
    ClickAt({150, 20});
    // Read while the selection is still open, since the count belongs to that prompt. Once the
    // button's work is done it must be gone.
    EXPECT_TRUE(hostWindow.statusText().endsWith(QStringLiteral("1 found, 1 total")));
    QTest::keyClick(&view(), Qt::Key_Return);
  }});
  Click("Button4");
  EXPECT_FALSE(hostWindow.statusText().contains(QStringLiteral("found")));

  WhenAsked({[&] { ClickAt({10, 20}); }, [&] { ClickAt({110, 90}); }});
  Click("Button8");
  hostWindow.Sync();
  auto* preview = Shown<QDialog>("plotPreview");
  ASSERT_NE(preview, nullptr);
  EXPECT_TRUE(hostWindow.statusText().endsWith(QStringLiteral("Plot preview")))
      << hostWindow.statusText().toStdString();
  // Closing the preview must clear its own note and the print message that came before it.
  preview->reject();
  EXPECT_FALSE(hostWindow.statusText().contains(QStringLiteral("Print")));
  EXPECT_FALSE(hostWindow.statusText().contains(QStringLiteral("preview")));
}

TEST_F(HostWindowTest, TakesTheRoomBesideKestrelAndOpensItsDialogsClearOfIt) {
  const QRect room = hostWindow.screen()->availableGeometry();
  // A strip 300 wide at the right edge of the screen's usable area, which leaves the rest of the
  // width for the host.
  const QRect kestrelFrame(room.right() - 300, room.top() + 50, 300, 400);
  view().setMinimumSize(0, 0);  // the fixture's fixed view would not let the window shrink
  view().setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  // Applies the relaxed size limits at once, so that the resize that follows is not held to the
  // old ones.
  hostWindow.layout()->activate();
  hostWindow.PlaceBeside(kestrel, kestrelFrame);
  EXPECT_EQ(hostWindow.frameGeometry().left(), room.left());
  EXPECT_LT(hostWindow.frameGeometry().right(), kestrelFrame.left());
  // Keeps a sliver of a window from passing: in a room 1000 wide about 700 are free, and more than
  // 500 must be used.
  EXPECT_GT(hostWindow.frameGeometry().width(), room.width() / 2);

  // PlaceBeside was only told the frame. The tool's window has to stand there for the dialog to be
  // measured against it.
  kestrel.setGeometry(kestrelFrame);
  QApplication::processEvents();
  bool clear = false;
  WhenAsked({[&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    // A failed ASSERT leaves only this lambda, so clear stays false and the check after Click
    // fails as well.
    ASSERT_NE(dialog, nullptr);
    // Measured while the dialog is open and kept in a variable for the check after it has closed.
    clear = !dialog->frameGeometry().intersects(kestrel.frameGeometry());
    static_cast<QDialog*>(dialog)->reject();
  }});
  Click("Button14");
  EXPECT_TRUE(clear);
}

// The run command's window shows the whole demo drawing when it opens.
TEST(HostWindowOpeningTest, OpensOnTheWholeDrawingWithTheHostsTitle) {
  // Uses no fixture, because the fixture sets its own view. The drawing is built before the
  // window, so that there is something for the opening view to fit.
  sim::SimHost host;
  sim::BuildDemoDrawing(host);
  HostWindow window(host);
  window.show();
  QApplication::processEvents();
  EXPECT_EQ(window.windowTitle(), "nanoCAD 5");
  const sim::Box v = window.view().VisibleWorld();
  EXPECT_TRUE(v.min.x <= 0 && v.max.x >= 200 && v.min.y <= 0 && v.max.y >= 145)
      << v.min.x << " " << v.min.y << " " << v.max.x << " " << v.max.y;
}

TEST_F(HostWindowTest, ProgramLaunchShowsWhatWouldStart) {
  Click("Button16");
  const auto* box = Shown<QMessageBox>("launch");
  ASSERT_NE(box, nullptr);
  // The host's configuration file beside its program.
  QString program = Q(host.config().programPath);
  program.truncate(program.lastIndexOf(QLatin1Char('\\')) + 1);
  EXPECT_EQ(box->text(), QStringLiteral("would start NotePad ") + program + "nCad.cfg");

  // A second launch while the first box is open: both stay readable.
  Click("Button17");
  std::vector<const QMessageBox*> open;
  // Both boxes carry the same object name, so they are told apart by position: two must be
  // visible, and their frames must not overlap.
  for (const QMessageBox* b : hostWindow.findChildren<QMessageBox*>(QStringLiteral("launch"))) {
    if (b->isVisible()) open.push_back(b);
  }
  ASSERT_EQ(open.size(), 2u);
  EXPECT_FALSE(open[0]->frameGeometry().intersects(open[1]->frameGeometry()));
}

TEST_F(HostWindowTest, SpreadsheetShowsItsCaptionAndCellA1) {
  // Has to run before the click, so that the tool finds a spreadsheet with this caption already
  // open.
  hostWindow.StartSpreadsheet("Book1 - Spreadsheet");
  Click("Button15");
  EXPECT_EQ(memo(), (std::vector<std::string>{"Book1 - Spreadsheet"}));
  const auto* sheet = dynamic_cast<SpreadsheetWindow*>(Shown<QWidget>("spreadsheet"));
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->windowTitle(), "Book1 - Spreadsheet");
  EXPECT_EQ(sheet->cell("A1"), "TEST");
}

TEST_F(HostWindowTest, PlotPreviewShowsTheWindowAndTheLayoutsSettings) {
  host.drawing().AddLayer("RED").color = 1;
  // Lies wholly inside the plot window picked below, (10, 20) to (110.5, 90), so its ink must
  // appear on the sheet.
  host.drawing().Add(sim::kModelSpace, sim::LineGeom{{20, 30, 0}, {100, 80, 0}}, "RED");
  WhenAsked({[&] {
               ClickAt({10, 20});
             },
             [&] {
               // By the second question the first corner is fixed, and the view should be in the
               // mode for picking the opposite one.
               EXPECT_EQ(view().mode(), DrawingView::Mode::kCorner);
               // Half a unit is two whole pixels at scale 4, so the click can give 110.5 exactly
               // and the text below can show it.
               ClickAt({110.5, 90});
             }});
  Click("Button8");
  const auto* preview = dynamic_cast<PlotPreviewDialog*>(Shown<QWidget>("plotPreview"));
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->text(),
            "Plot window: (10, 20) - (110.5, 90)\nDevice: pdfFactory\n"
            "Paper: A4 (210 x 297 mm)\nPlot style table: monochrome.ctb");
  // The monochrome table plots the red line black: ink on the sheet, and no colour anywhere.
  const QImage sheet = preview->sheet();
  int dark = 0, coloured = 0;
  for (int y = 0; y < sheet.height(); ++y) {
    for (int x = 0; x < sheet.width(); ++x) {
      const QColor c = sheet.pixelColor(x, y);
      // Counts a pixel as ink when its lightness is in the darker half, and as coloured when its
      // strongest and weakest channels differ by more than 8. Pure red differs by 255 and any grey
      // by 0, so the smoothed edges of a black line do not count as colour.
      dark += c.lightness() < 128 ? 1 : 0;
      coloured +=
          std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 8
              ? 1
              : 0;
    }
  }
  EXPECT_GT(dark, 0);
  EXPECT_EQ(coloured, 0);
  // The host shows both of its messages, in order.
  const QStringList lines = hostWindow.historyText().split(QLatin1Char('\n'));
  const qsizetype device = lines.indexOf(QStringLiteral("pdfFactory"));
  ASSERT_GE(device, 0) << hostWindow.historyText().toStdString();
  // The second message must directly follow the first. QStringList::value gives an empty string
  // past the end, so a missing line fails the comparison instead of stopping the program.
  EXPECT_EQ(lines.value(device + 1), QStringLiteral("Printing : C:\\drawings\\plan.dwg"));
}

struct FileCase {
  const char* name;
  const char* typed;
  bool asTyped;  // a drive path is the host's own; a bare name lands in the dialog's folder
};

class FileDialogTest : public HostWindowTest, public ::testing::WithParamInterface<FileCase> {};

const FileCase kFiles[] = {
    {"DrivePathIsTakenAsTyped", "C:\\drawings\\other.dwg", true},
    {"BareNameIsFoundInTheBrowsedFolder", "other.dwg", false},
};

TEST_P(FileDialogTest, DisablesTheHostUntilAFileIsChosen) {
  const FileCase& c = GetParam();
  // Recorded inside the dialog's turn, because by the time Click returns the host must be enabled
  // again.
  bool disabledWhileOpen = false;
  WhenAsked({[&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Select an DWG file");
    // The filter's description already contains a pattern, and Qt's filter form adds the pattern
    // in brackets after it, hence the two. The box that the person reads shows the description
    // alone.
    EXPECT_TRUE(dialog->nameFilters().contains("dwgFiles (*.dwg) (*.dwg)"));
    // The person reads the host's descriptions, and the drawing's folder to go on typing after.
    const auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(types->itemText(0), "dwgFiles (*.dwg)");
    const auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "C:\\drawings\\");
    disabledWhileOpen = !host.config().enabled;
    dialog->selectFile(QString::fromUtf8(c.typed));
    // The cast is needed because QFileDialog declares accept as protected, while in QDialog it is
    // public.
    static_cast<QDialog*>(dialog)->accept();
  }});
  Click("Button14");
  EXPECT_TRUE(disabledWhileOpen);
  EXPECT_TRUE(host.config().enabled);
  ASSERT_EQ(memo().size(), 1u);
  const QString chosen = QString::fromStdString(memo().front());
  if (c.asTyped) {
    EXPECT_EQ(chosen, QString::fromUtf8(c.typed));
  } else {
    // The browsed folder depends on the machine, so only an absolute path and the ending are
    // checked. Qt's forward slash shows that the name came through the dialog's folder.
    EXPECT_TRUE(QDir::isAbsolutePath(chosen)) << memo().front();
    EXPECT_TRUE(chosen.endsWith(QStringLiteral("/other.dwg"))) << memo().front();
  }
}

// The row's name becomes part of the test's name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Names, FileDialogTest, ::testing::ValuesIn(kFiles),
                         [](const auto& p) { return std::string(p.param.name); });

// Every message of the host stays readable in its history, after the line it came with; the
// status line shows the latest one until the next prompt begins.
TEST_F(HostWindowTest, EachHostMessageStandsInTheHistoryWhereItCame) {
  Soon([&] { Type(""); });  // Enter ends the line command that Button2 leaves to the person
  Click("Button2");
  const QString count = Q("0 個の図形が作成されました.");
  QStringList lines = hostWindow.historyText().split(QLatin1Char('\n'));
  const qsizetype terminated = lines.indexOf(QStringLiteral("COMMAND Terminated!"));
  // At least 1, not 0, because the line before this one is read next.
  ASSERT_GE(terminated, 1) << hostWindow.historyText().toStdString();
  EXPECT_EQ(lines[terminated - 1], "Specify first point:");
  EXPECT_EQ(lines.value(terminated + 1), count);
  EXPECT_TRUE(hostWindow.statusText().endsWith(count));

  Type("line");
  Type("");
  lines = hostWindow.historyText().split(QLatin1Char('\n'));
  // The first match must stay at its old index: later commands add to the history and neither move
  // nor remove the earlier message. The new command's echo then has to stand below the count.
  EXPECT_EQ(lines.indexOf(QStringLiteral("COMMAND Terminated!")), terminated);
  EXPECT_GT(lines.lastIndexOf(QStringLiteral("Command: line")), terminated + 1);

  QString statusAtPrompt;
  WhenAsked({[&] {
    // Captured while the next pick is waiting, the moment at which the old count must have left
    // the status line. Escape then lets the button finish.
    statusAtPrompt = hostWindow.statusText();
    QTest::keyClick(&view(), Qt::Key_Escape);
  }});
  Click("Button5");
  EXPECT_FALSE(statusAtPrompt.contains(count)) << statusAtPrompt.toStdString();
}

TEST_F(HostWindowTest, ClosingTheWindowCancelsThePickAndTheHostGoesAway) {
  // The window is closed while the first point is still awaited. The button's work must then end
  // without output, bring the form back to its normal state, and leave no top-level window under
  // the host's title, for which the search gives 0.
  WhenAsked({[&] { hostWindow.close(); }});
  Click("Button3");
  EXPECT_TRUE(memo().empty());
  EXPECT_EQ(form.WindowState(), TWindowState::kNormal);
  EXPECT_EQ(host.services().FindTopLevelWindow("nanoCAD 5"), 0u);
}

}  // namespace
}  // namespace kestrel::simqt::testing
