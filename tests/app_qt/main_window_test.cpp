/*
 * Drives the real Qt window without a display and checks it against the form and a simulated host
 * behind it. Mouse clicks and key events go into the widgets and on to the form, whose tasks call
 * the host through the Qt services. Results come back the same way, so most tests compare the two
 * ends, widget and form. The fixture builds host, services, form and window for each test, each
 * made from the one before it. Before reading a widget that the form has changed, the tests
 * usually let pending events run. The platform must be chosen and the application created before a
 * widget is built.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRawFont>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <cmath>
#include <memory>
#include <string>

#include "app/form72.h"
#include "app/qt/main_window.h"
#include "app/qt/qt_services.h"
#include "sim/sim_host.h"

namespace kestrel::qtfront {
namespace {

// The length comes from the view, so the text needs no terminating null, and the bytes are read as
// UTF-8, which the Japanese captions need.
QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

class MainWindowTest : public ::testing::Test {
 protected:
  // The callback turns milliseconds into steps of the simulated host's clock, so time passed to it
  // costs the test no real waiting.
  MainWindowTest()
      : services(host.services(), [this](std::uint32_t ms) { host.Advance(ms); }),
        form(services, host.objects()),
        window(form) {}

  template <class W>
  W* Widget(std::string_view name) {
    // The cast gives null both for an unknown name and for a control of another class. The check
    // only records the failure, since ASSERT_NE cannot be used in a function that returns a value,
    // so callers must pass a name and class that belong together.
    auto* w = qobject_cast<W*>(window.Control(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // Each of the four values is scaled and rounded by itself, halves away from zero: at a scale of
  // 1.25 a left of 10 becomes 12.5 and then 13. The window has to round the same way, or controls
  // differ by a pixel.
  QRect At96Dpi(const ControlSpec& c) const {
    auto s = [this](int v) { return static_cast<int>(std::lround(v * window.Scale())); };
    return {s(c.left), s(c.top), s(c.width), s(c.height)};
  }

  // Members are built in this order and destroyed in reverse. Each one uses those above it, so the
  // order must stay.
  sim::SimHost host;
  QtServices services;
  TForm72 form;
  MainWindow window;
};

TEST_F(MainWindowTest, ControlsStandAtTheirPlacesWithTheirCaptions) {
  EXPECT_EQ(window.windowTitle(), "Kestrel");
  EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
  // The form is 538 by 408 at scale 1; at 1.5 the window would be 807 by 612.
  EXPECT_EQ(window.size(), QSize(static_cast<int>(std::lround(538 * window.Scale())),
                                 static_cast<int>(std::lround(408 * window.Scale()))));
  for (const ControlSpec& c : TForm72::Controls()) {
    QWidget* w = window.Control(c.name);
    ASSERT_NE(w, nullptr) << c.name;
    // A widget's geometry is relative to its parent, so comparing places below means something
    // only for direct children of the window.
    EXPECT_EQ(w->parentWidget(), &window) << c.name;
    EXPECT_EQ(w->geometry(), At96Dpi(c)) << c.name;
    switch (c.kind) {
      case ControlKind::kButton:
        EXPECT_EQ(qobject_cast<QPushButton*>(w)->text(), Q(c.caption)) << c.name;
        break;
      case ControlKind::kMemo:
        EXPECT_EQ(qobject_cast<QPlainTextEdit*>(w)->toPlainText(), Q(c.caption));
        break;
      case ControlKind::kComboBox:
        EXPECT_EQ(qobject_cast<QComboBox*>(w)->currentText(), Q(c.caption));
        break;
      case ControlKind::kCheckBox:
        EXPECT_EQ(qobject_cast<QCheckBox*>(w)->text(), Q(c.caption)) << c.name;
        EXPECT_FALSE(qobject_cast<QCheckBox*>(w)->isChecked()) << c.name;
        break;
    }
    EXPECT_EQ(w->toolTip(), Q(c.tooltip)) << c.name;
  }
}

TEST_F(MainWindowTest, StatusLineSitsBelowTheMemoAndShowsWhyATaskStopped) {
  auto* status = window.findChild<QLabel*>(QStringLiteral("Status"));
  ASSERT_NE(status, nullptr);
  const QRect memo = window.Control("Memo1")->geometry();
  EXPECT_GE(status->geometry().top(), memo.bottom());
  EXPECT_LE(status->geometry().right(), memo.right());
  EXPECT_TRUE(status->text().isEmpty());

  host.FailCall("GetEntity", 1);
  QTest::mouseClick(Widget<QPushButton>("Button21"), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(status->toolTip(), "Button21 stopped: GetEntity failed: injected fault");

  host.script().Push(sim::Cancel{});  // the next click clears it; a cancel says nothing
  QTest::mouseClick(Widget<QPushButton>("Button21"), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_TRUE(status->text().isEmpty());
}

// The longest texts a task gives, in either language, wrap on the line, are cut short where
// they do not fit (never a line cut through), and are whole in its tip and on a click's copy.
TEST_F(MainWindowTest, ALongStatusWrapsAndIsWholeInTheTipAndTheCopy) {
  auto* status = window.findChild<QLabel*>(QStringLiteral("Status"));
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(status->wordWrap());
  for (const char* whole :
       {"1 line cut at block 2D", "線分 1 本をブロック 2D で切断しました",
        "Button24 stopped: ModelSpace failed: RPC server unavailable (0x800706BA); one undo takes "
        "back what it changed",
        "Button24 で中断: ModelSpace が失敗: RPC サーバーを利用できません (0x800706BA)。"
        "元に戻すで変更を取り消せます"}) {
    SCOPED_TRACE(whole);
    const QString text = QString::fromUtf8(whole);
    form.Status.SetText(whole);
    QCoreApplication::processEvents();
    EXPECT_EQ(status->toolTip(), text);
    // For a wrapping label this is the height the shown text needs at its present width; if it
    // were more than the label has, the last line would be cut through.
    EXPECT_LE(status->heightForWidth(status->width()), status->height());
    const QString shown = status->text();
    // A shortened text must be the beginning of the whole one plus a single ellipsis: "1 line
    // cut…" without its last character is "1 line cut", which starts "1 line cut at block 2D".
    if (shown != text) {
      ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
      EXPECT_TRUE(text.startsWith(shown.chopped(1))) << shown.toStdString();
    }
    // Emptied in each round, so that the copy made in the round before cannot pass for this one.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(status, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
  }
  form.Status.SetText("1 line cut at block 2D");
  QCoreApplication::processEvents();
  EXPECT_EQ(status->text(), "1 line cut at block 2D") << "a text that fits is shown whole";
}

// The window lookups go on to the embedded host's services, the list of other versions' windows
// among them, so the status line names the window that is there.
TEST_F(MainWindowTest, AHostOfAnotherVersionIsNamedOnTheStatusLine) {
  host.config().title = "nanoCAD 4";
  QTest::mouseClick(Widget<QPushButton>("Button1"), Qt::LeftButton);
  QCoreApplication::processEvents();
  auto* status = window.findChild<QLabel*>(QStringLiteral("Status"));
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->toolTip(),
            "Button1 stopped: no window titled \"nanoCAD 5\"; there is \"nanoCAD 4\"");
}

TEST_F(MainWindowTest, FocusMovesInTabOrder) {
  std::vector<const ControlSpec*> order;
  // The list keeps pointers into the table of controls, so Controls() must hand out entries that
  // outlive this loop.
  for (const ControlSpec& c : TForm72::Controls()) order.push_back(&c);
  std::sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->tabOrder < b->tabOrder; });
  // Only neighbours are compared; the step from the last control back to the first is not checked.
  // Writing i + 1 on the left keeps an empty list from wrapping below zero.
  for (std::size_t i = 0; i + 1 < order.size(); ++i) {
    QWidget* next = window.Control(order[i]->name)->nextInFocusChain();
    // An editable combo box's line edit is its own focus proxy child.
    while (next != nullptr && next->parentWidget() != &window) next = next->nextInFocusChain();
    EXPECT_EQ(next, window.Control(order[i + 1]->name)) << order[i]->name;
  }
}

// A missing Japanese font shows empty boxes without any error; so check every character.
TEST_F(MainWindowTest, EveryCaptionCharacterHasAGlyph) {
  for (const ControlSpec& c : TForm72::Controls()) {
    const QFont font = window.Control(c.name)->font();
    // Whole code points are taken, so a character outside the basic plane is not tested as two
    // surrogate halves.
    for (const char32_t ch : Q(c.caption).toUcs4()) {
      bool found = false;
      for (const QString& family : font.families()) {
        QFont one(family);
        one.setPixelSize(font.pixelSize());
        const QRawFont raw = QRawFont::fromFont(one);
        // Qt may put another font in place of a family that is not installed. Comparing the name
        // rejects the substitute, so a glyph counts only if a listed family really has it.
        if (raw.familyName() == family && raw.supportsCharacter(ch)) found = true;
      }
      EXPECT_TRUE(found) << c.name << " U+" << std::hex << static_cast<unsigned>(ch) << " in "
                         << font.families().join(",").toStdString();
    }
  }
}

TEST_F(MainWindowTest, Button1ShowsProgramAndDrawingInMemo1AndTheScreenshotIsSaved) {
  window.show();
  QTest::mouseClick(Widget<QPushButton>("Button1"), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(Widget<QPlainTextEdit>("Memo1")->toPlainText(),
            Q(host.config().programPath + "\n" + host.config().fullName));

  const QString file = QStringLiteral(KESTREL_SCREENSHOT);
  // Saving does not create directories, so the path has to exist first.
  QDir().mkpath(QFileInfo(file).absolutePath());
  EXPECT_TRUE(window.grab().save(file, "PNG")) << file.toStdString();
}

TEST_F(MainWindowTest, UserEditsReachMemo1AndHandlerLinesReachTheWidget) {
  auto* memo = Widget<QPlainTextEdit>("Memo1");
  memo->clear();
  QTest::keyClicks(memo, "ab");
  QTest::keyClick(memo, Qt::Key_Return);
  QTest::keyClicks(memo, "c");
  EXPECT_EQ(form.Memo1.Lines(), (std::vector<std::string>{"ab", "c"}));

  QTest::keyClick(memo, Qt::Key_Return);  // a fresh empty line stays in the widget
  // Gives a refresh from the form the chance to overwrite the widget; the newline just typed must
  // survive it.
  QCoreApplication::processEvents();
  EXPECT_EQ(memo->toPlainText(), "ab\nc\n");

  form.Memo1.Clear();
  form.Memo1.Add("2B");
  form.Memo1.Add("画層");
  QCoreApplication::processEvents();
  EXPECT_EQ(memo->toPlainText(), Q("2B\n画層"));
}

TEST_F(MainWindowTest, ComboBoxFollowsTheFormAndForwardsTheUser) {
  auto* combo = Widget<QComboBox>("ComboBox1");
  form.ComboBox1.ClearItems();
  form.ComboBox1.AddItem("pdfFactory");
  form.ComboBox1.AddItem("プリンター");
  form.ComboBox1.SetItemIndex(1);
  QCoreApplication::processEvents();
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->itemText(1), Q("プリンター"));
  EXPECT_EQ(combo->currentIndex(), 1);

  // Qt emits this signal for a user's choice, not for a change made by code. Emitting it by hand
  // leaves the widget's own index at 1, so the form has to take the 0 from the signal.
  emit combo->activated(0);  // the user picks the first item
  EXPECT_EQ(form.ComboBox1.ItemIndex(), 0);
  EXPECT_EQ(form.ComboBox1.Text(), "pdfFactory");

  // The typed text matches no item, so the form must drop its index to -1 and keep the text.
  combo->lineEdit()->clear();
  QTest::keyClicks(combo->lineEdit(), "typed");
  QCoreApplication::processEvents();
  EXPECT_EQ(form.ComboBox1.Text(), "typed");
  EXPECT_EQ(form.ComboBox1.ItemIndex(), -1);
  EXPECT_EQ(combo->currentText(), "typed");
  EXPECT_EQ(combo->count(), 2) << "typing adds no item";
}

// The box shows the form's state; on, the pump's 100 ms timer runs the reaction to the host's
// command.
TEST_F(MainWindowTest, CheckBoxForwardsTheClickAndThePumpRunsTheReaction) {
  sim::Drawing& d = host.drawing();
  const sim::SpaceId sym = d.AddBlock("SYM");
  // A 4 by 4 square: inserted at (10, 9) it covers x 10..14 and y 9..13, so the line at y 11 is
  // left as two pieces, 0..10 and 14..30.
  d.Add(sym, sim::PolylineGeom{{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, true});
  d.Add(sim::kModelSpace, sim::CircleGeom{{-50, -50, 0}, 1});
  d.Add(sim::kModelSpace, sim::LineGeom{{0, 11, 0}, {30, 11, 0}});
  auto* box = Widget<QCheckBox>("CheckBox1");
  // Clicks near the left edge, on the box itself; the middle of a wide widget may lie past its
  // caption, where Qt ignores a click.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
  QCoreApplication::processEvents();
  EXPECT_TRUE(form.CheckBox1.Checked());
  EXPECT_TRUE(box->isChecked());
  host.TypeCommandInput("insert SYM");
  host.TypeCommandInput("10,9");
  // Waits at most 50 times 20 ms, about one second or ten timer periods, and stops as soon as the
  // reaction reports. Unlike a plain sleep, qWait runs the event loop, without which the timer
  // would not fire.
  for (int i = 0; i < 50 && !form.Status.Text().starts_with("live: 1"); ++i) QTest::qWait(20);
  EXPECT_EQ(form.Status.Text(), "live: 1 line cut at block 23, split in two");
  form.CheckBox1.SetChecked(false);
  QCoreApplication::processEvents();
  EXPECT_FALSE(box->isChecked());
}

TEST_F(MainWindowTest, WindowFollowsTheFormsState) {
  window.show();
  form.SetWindowState(TWindowState::kMinimised);
  EXPECT_TRUE(window.windowState() & Qt::WindowMinimized);
  form.SetWindowState(TWindowState::kNormal);
  EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
}

TEST_F(MainWindowTest, EscapeKeyStateComesFromKeyEvents) {
  window.show();
  QTest::keyPress(&window, Qt::Key_Escape);
  EXPECT_TRUE(services.IsEscapeDown());
  QTest::keyRelease(&window, Qt::Key_Escape);
  EXPECT_FALSE(services.IsEscapeDown());
}

TEST_F(MainWindowTest, StartCentresWithoutAFileAndCloseStoresThePlace) {
  const QString ini = QString::fromStdString(form.PlacementFile());
  // A place stored by an earlier run would be used instead of the centre.
  QFile::remove(ini);
  window.Start();
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  const QRect frame = window.frameGeometry();
  // Centring counts the frame, title bar included, and the whole screen: a frame 538 wide on a
  // screen 800 wide starts at (800 - 538) / 2 = 131.
  EXPECT_EQ(frame.topLeft(),
            QPoint((screen.width() - frame.width()) / 2, (screen.height() - frame.height()) / 2));
  window.move(10, 20);
  window.close();
  QSettings stored(ini, QSettings::IniFormat);
  EXPECT_EQ(stored.value("Form/Left").toInt(), 10);
  EXPECT_EQ(stored.value("Form/Top").toInt(), 20);
  QFile::remove(ini);
}

}  // namespace
}  // namespace kestrel::qtfront

int main(int argc, char** argv) {
  // Qt reads this when the application object is constructed, so setting it later would have no
  // effect.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Takes the arguments Qt knows out of argv and leaves the rest for the test library; it must
  // live until the last test has run.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
