/*
 * These tests drive a real MainWindow inside the test process with window messages and compare
 * what Windows then reports with the TForm72 behind it. The fixture builds a simulated host, then
 * a form over its services, then a window over the form, and each test acts on one end and checks
 * the other. Since no message loop runs on the test thread, posted work happens only when Pump()
 * is called, either by a test or by the host's hook while a handler waits. Tests that depend on
 * placement or on handlers call Start() first. The window writes Kestrel.ini as it goes, so the
 * order in which windows and that file are removed matters.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/form72.h"
#include "app/win32/main_window.h"
#include "platform/text_win32.h"
#include "sim/sim_host.h"

namespace kestrel::win32front {
namespace {

namespace fs = std::filesystem;

// What the window's own message loop would do, for the test thread (its quit message is left).
void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // PM_REMOVE has already taken the quit message off the queue, so it is dropped here and the
    // messages behind it are still handled. The loop ends when the queue is empty and never
    // blocks.
    if (msg.message == WM_QUIT) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

std::wstring Text(HWND hwnd) {
  // One character more than the length leaves room for the terminating null, which GetWindowTextW
  // writes but does not count. For "ab" the buffer holds 3, the call returns 2 and the resize cuts
  // the null off; an empty or failed read gives an empty string.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return name;
}

RECT ClientRectOf(HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  // GetWindowRect answers in screen coordinates. A RECT has the layout of two POINTs, so mapping 2
  // points from the screen (null) to the parent moves both corners into the coordinates the
  // control table uses.
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

RECT FrameOf(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r;
}

// Binary mode keeps "\r\n" as it stands in the file, which the search for the stored section
// relies on. A file that cannot be opened reads as an empty string.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The result points into the table that Controls() gives and copies nothing, so it must not
// outlive that table. The stable sort keeps controls of equal tabOrder in table order.
std::vector<const ControlSpec*> InTabOrder() {
  std::vector<const ControlSpec*> order;
  for (const ControlSpec& c : TForm72::Controls()) order.push_back(&c);
  std::stable_sort(order.begin(), order.end(),
                   [](auto* a, auto* b) { return a->tabOrder < b->tabOrder; });
  return order;
}

// The window over the simulated host inside this process, its placement file in a fresh folder.
class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The folder carries the test's name, so tests do not share a placement file; what an earlier,
    // broken-off run left there is deleted first.
    dir = fs::temp_directory_path() / (std::string("kestrel_window_") + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    host.SetExecutablePath((dir / "Kestrel.exe").string());
    // The host reports the real screen, because the placement test works out its expected
    // positions from the same system metrics.
    host.SetScreenSize({GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
    // While a handler waits, the host calls this hook, which keeps the window answering on the one
    // thread they share. onPump runs after the messages, so a test can act in the middle of a
    // wait.
    host.onProcessMessages = [this] {
      Pump();
      if (onPump) onPump();
    };
    // The assertion sits in a void function because gtest's ASSERT macros cannot be used directly
    // in a constructor. If it fails here, gtest does not run the test body.
    Open();
  }
  ~MainWindowTest() override {
    // The window refers to the form and stores its place when it goes, so it is destroyed before
    // the form, and the folder is removed last.
    window.reset();
    form.reset();
    fs::remove_all(dir);
  }

  void Open() {
    // The old window must go before the next line replaces the form it was built over. The host
    // and the folder stay, so a second Open() acts like a new start of the program on the same
    // machine.
    window.reset();
    form = std::make_unique<TForm72>(host.services(), host.objects());
    window = std::make_unique<MainWindow>(*form, GetModuleHandleW(nullptr));
    ASSERT_NE(window->Handle(), nullptr);
  }
  // Turns a length at 96 dpi into one at the window's dpi. MulDiv rounds to the nearest integer:
  // at 144 dpi, 193 becomes 289.5 and so 290.
  int Scaled(int v) const { return MulDiv(v, static_cast<int>(window->Dpi()), 96); }
  HWND Control(std::string_view name) const {
    const HWND h = window->Control(name);
    // A function that returns a value cannot use ASSERT, so a missing control is recorded as a
    // failure and null is still returned. Tests that cannot go on without the handle check it
    // again.
    EXPECT_NE(h, nullptr) << name;
    return h;
  }
  // The button as a person finds it: by its caption.
  HWND Button(std::string_view name) const {
    for (const ControlSpec& c : TForm72::Controls()) {
      if (c.name == name) {
        // Where several children of this class share a caption, the first in child order is
        // returned, so this suits only names whose caption is unique.
        return FindWindowExW(window->Handle(), nullptr, L"Button", WideFromUtf8(c.caption).c_str());
      }
    }
    return nullptr;
  }
  // The temporary stream is closed at the end of the statement, so the whole text is on disk
  // before Start() reads it. Earlier content is replaced.
  void WriteIni(const std::string& text) { std::ofstream(dir / "Kestrel.ini") << text; }

  fs::path dir;
  // Declared before form and window because both depend on it: members are destroyed in reverse
  // order, so the host outlives them.
  sim::SimHost host;
  // Empty unless a test sets it; the host's hook checks for that before calling.
  std::function<void()> onPump;
  std::unique_ptr<TForm72> form;
  std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, ControlsStandAtTheirPlacesWithTheirCaptions) {
  const HWND hwnd = window->Handle();
  EXPECT_EQ(Text(hwnd), L"Kestrel");
  EXPECT_TRUE(GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
  RECT client{};
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, Scaled(538));
  EXPECT_EQ(client.bottom, Scaled(408));
  for (const ControlSpec& c : TForm72::Controls()) {
    SCOPED_TRACE(std::string(c.name));
    const HWND h = Control(c.name);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetParent(h), hwnd);
    const RECT r = ClientRectOf(h);
    EXPECT_EQ(r.left, Scaled(c.left));
    EXPECT_EQ(r.top, Scaled(c.top));
    EXPECT_EQ(r.right - r.left, Scaled(c.width));
    EXPECT_EQ(r.bottom - r.top, Scaled(c.height));
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE));
    EXPECT_EQ(Text(h), WideFromUtf8(c.caption));
    switch (c.kind) {
      case ControlKind::kButton:
        EXPECT_EQ(ClassOf(h), L"Button");
        break;
      case ControlKind::kMemo: {
        EXPECT_EQ(ClassOf(h), L"Edit");
        // Several lines, both scroll bars, no wrapping (sideways scrolling).
        const DWORD wanted = ES_MULTILINE | WS_VSCROLL | WS_HSCROLL | ES_AUTOHSCROLL;
        // Comparing with the whole mask demands every one of these bits; a plain test for non-zero
        // would pass with just one of them.
        EXPECT_EQ(style & wanted, wanted);
        EXPECT_FALSE(style & ES_READONLY);
        break;
      }
      case ControlKind::kComboBox:
        EXPECT_EQ(ClassOf(h), L"ComboBox");
        // The combo box type is a number in the two lowest bits, not a set of flags: simple is 1,
        // drop-down 2, drop-down list 3. Testing the CBS_DROPDOWN bit alone would also accept 3, a
        // box that cannot be typed in.
        EXPECT_EQ(style & 3u, static_cast<DWORD>(CBS_DROPDOWN));
        break;
      case ControlKind::kCheckBox:
        EXPECT_EQ(ClassOf(h), L"Button");
        // A plain BS_CHECKBOX does not toggle itself when clicked, unlike BS_AUTOCHECKBOX. The
        // mark therefore changes only when the program sets it, which lets the box follow the
        // form.
        EXPECT_EQ(style & static_cast<DWORD>(BS_TYPEMASK), static_cast<DWORD>(BS_CHECKBOX));
        EXPECT_EQ(SendMessageW(h, BM_GETCHECK, 0, 0), BST_UNCHECKED);
        break;
    }
  }
}

// The box shows the form's state: a click turns it on (the host's events heard), a second off.
TEST_F(MainWindowTest, CheckBoxShowsTheFormsStateAndForwardsTheClick) {
  const HWND box = Control("CheckBox1");
  ASSERT_NE(box, nullptr);
  SendMessageW(box, BM_CLICK, 0, 0);
  Pump();
  EXPECT_TRUE(form->CheckBox1.Checked());
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
  SendMessageW(box, BM_CLICK, 0, 0);
  Pump();
  EXPECT_FALSE(form->CheckBox1.Checked());
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  // The other direction: a change made in the form, with no click, must reach the box as well.
  form->CheckBox1.SetChecked(true);
  Pump();
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
}

// The dialog manager moves the focus in the order of the child windows; it starts on the first.
TEST_F(MainWindowTest, ChildWindowsComeInTabOrderAndTheFocusStartsOnTheFirst) {
  window->Start();
  SetForegroundWindow(window->Handle());
  // The focus is given to the main window itself, which has to pass it on to the first control.
  SetFocus(window->Handle());
  EXPECT_EQ(GetFocus(), Control(InTabOrder().front()->name));
  // GW_CHILD gives the first child in Z order and GW_HWNDNEXT the one behind it, the order the Tab
  // key follows. A child outside the table standing between two listed controls would shift the
  // walk and fail the test.
  HWND child = GetWindow(window->Handle(), GW_CHILD);
  for (const ControlSpec* c : InTabOrder()) {
    EXPECT_EQ(child, Control(c->name)) << c->name;
    EXPECT_TRUE(GetWindowLongPtrW(child, GWL_STYLE) & WS_TABSTOP) << c->name;
    child = GetWindow(child, GW_HWNDNEXT);
  }
}

// A missing Japanese font shows empty boxes without any error; so check every character.
TEST_F(MainWindowTest, EveryCaptionCharacterHasAGlyph) {
  const HDC dc = GetDC(nullptr);
  for (const ControlSpec& c : TForm72::Controls()) {
    const auto font = reinterpret_cast<HFONT>(SendMessageW(Control(c.name), WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr) << c.name;
    const HGDIOBJ old = SelectObject(dc, font);
    wchar_t face[LF_FACESIZE] = {};
    // The name of the font GDI really selected, which may differ from the one asked for; it is
    // read only for the failure message.
    GetTextFaceW(dc, LF_FACESIZE, face);
    const std::wstring caption = WideFromUtf8(c.caption);
    std::vector<WORD> glyphs(caption.size());
    // With this flag a character the font lacks is marked 0xFFFF. Without it the font's default
    // glyph would come back and the gap would go unnoticed.
    ASSERT_NE(GetGlyphIndicesW(dc, caption.c_str(), static_cast<int>(caption.size()), glyphs.data(),
                               GGI_MARK_NONEXISTING_GLYPHS),
              GDI_ERROR);
    for (std::size_t i = 0; i < caption.size(); ++i) {
      EXPECT_NE(glyphs[i], 0xFFFF)
          << c.name << " U+" << std::hex << static_cast<unsigned>(caption[i]) << " in "
          << Utf8FromWide(face);
    }
    // The old font is put back before the DC is released, so that the control's font does not stay
    // selected in it.
    SelectObject(dc, old);
  }
  ReleaseDC(nullptr, dc);
}

TEST_F(MainWindowTest, MovingToAMonitorOfAnotherDpiScalesControlsAndFont) {
  RECT suggested = FrameOf(window->Handle());
  suggested.right = suggested.left + 900;
  suggested.bottom = suggested.top + 700;
  // Both halves of wParam carry the new dpi, and lParam points to the outer rectangle Windows
  // proposes. Sending the message by hand needs no second monitor; the window must take over the
  // 900 by 700 frame exactly.
  SendMessageW(window->Handle(), 0x02E0 /* the DPI-changed message */, MAKEWPARAM(144, 144),
               reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(window->Dpi(), 144u);
  const RECT frame = FrameOf(window->Handle());
  EXPECT_EQ(frame.right - frame.left, 900);
  const RECT button = ClientRectOf(Control("Button21"));
  EXPECT_EQ(button.left, 12);  // 8, 348, 193 at 96 dpi
  EXPECT_EQ(button.top, 522);
  EXPECT_EQ(button.right - button.left, 290);
  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(Control("Memo1"), WM_GETFONT, 0, 0)), sizeof font,
             &font);
  // A negative height is the character height without internal leading. 18 pixels at 144 dpi are
  // 12 at 96 dpi, both 9 points.
  EXPECT_EQ(font.lfHeight, -18);
}

TEST_F(MainWindowTest, ClickOnButton1ShowsProgramAndDrawingInTheMemo) {
  window->Start();
  const HWND button = Button("Button1");
  ASSERT_NE(button, nullptr);
  SendMessageW(button, BM_CLICK, 0, 0);
  Pump();
  EXPECT_EQ(Text(Control("Memo1")),
            WideFromUtf8(host.config().programPath + "\r\n" + host.config().fullName));
}

// No button is disabled while a handler waits: a second click runs to its end inside the wait,
// and both handlers' lines reach the memo.
TEST_F(MainWindowTest, SecondClickDuringAWaitRunsInsideIt) {
  window->Start();
  bool clicked = false;
  onPump = [this, &clicked] {
    // The flag is set before the click is posted, because the second handler may itself make the
    // host pump and come back here. Waiting for 200 on the host's clock puts the click inside
    // Button23's wait and before the first point at 350.
    if (clicked || host.now() < 200) return;
    clicked = true;
    PostMessageW(Button("Button1"), BM_CLICK, 0, 0);
    Pump();
    EXPECT_TRUE(IsIconic(window->Handle())) << "Button1 leaves the waiting task's window";
  };
  host.At(350, [this] { host.TypeCommandInput("0,0"); });
  host.At(450, [this] { host.TypeCommandInput("10,0"); });
  SendMessageW(Button("Button23"), BM_CLICK, 0, 0);
  Pump();
  ASSERT_TRUE(clicked);
  // Button1's two lines come first because its handler ends inside the wait, while Button23 writes
  // its own only after the second point at 450.
  EXPECT_EQ(Text(Control("Memo1")), WideFromUtf8(host.config().programPath + "\r\n" +
                                                 host.config().fullName + "\r\n2\r\nAcDbLine"));
  EXPECT_FALSE(IsIconic(window->Handle()));
}

TEST_F(MainWindowTest, UserEditsReachMemo1AndHandlerLinesReachTheMemo) {
  const HWND memo = Control("Memo1");
  SendMessageW(memo, EM_SETSEL, 0, -1);
  SendMessageW(memo, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"ab\r\nc"));
  // No Pump() is needed before this check: the edit control notifies its parent while
  // EM_REPLACESEL is still being handled, so the form must already hold the new lines.
  EXPECT_EQ(form->Memo1.Lines(), (std::vector<std::string>{"ab", "c"}));

  // After the first replacement the caret stands behind the "c", so this text is appended as if
  // the user had pressed Enter there.
  SendMessageW(memo, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"\r\n"));
  Pump();
  EXPECT_EQ(Text(memo), L"ab\r\nc\r\n") << "a fresh empty line stays";

  form->Memo1.Clear();
  form->Memo1.Add("2B");
  form->Memo1.Add("画層");
  Pump();
  EXPECT_EQ(Text(memo), WideFromUtf8("2B\r\n画層"));
}

TEST_F(MainWindowTest, StatusLineShowsTheFormsStatusUnderTheMemosColumn) {
  const HWND status = window->StatusLine();
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(Text(status), L"");
  const RECT r = ClientRectOf(status);
  EXPECT_EQ(r.left, Scaled(392));
  EXPECT_EQ(r.top, Scaled(375));
  // At 96 dpi the line runs from 392 to 530, which leaves 8 of the client area's 538 free on the
  // right.
  EXPECT_EQ(r.right - r.left, Scaled(138));
  EXPECT_FALSE(GetWindowLongPtrW(status, GWL_STYLE) & WS_TABSTOP);
  form->Status.SetText("ブロック 2 個で 3 本をカット");
  Pump();
  EXPECT_EQ(Text(status), WideFromUtf8("ブロック 2 個で 3 本をカット"));
}

// A text longer than the line is cut there with an ellipsis; the tip shows it whole, and a click
// on the line puts it whole on the clipboard.
TEST_F(MainWindowTest, TheWholeStatusIsInTheTipAndAClickCopiesIt) {
  const std::string whole =
      "Button24 stopped: ModelSpace failed: RPC server unavailable (0x800706BA); one undo takes "
      "back what it changed";
  form->Status.SetText(whole);
  Pump();
  const HWND tip = window->StatusTip();
  ASSERT_NE(tip, nullptr);
  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = window->Handle();
  // A tip control knows a tool by the pair of owner window and id, and here the id is the status
  // line's handle. The query returns FALSE if no tool was registered under that pair.
  tool.uId = reinterpret_cast<UINT_PTR>(window->StatusLine());
  ASSERT_TRUE(SendMessageW(tip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool)))
      << "the status line has no tip";
  // This is the request a tip sends to its owner when it is about to show. Sending it directly
  // reads the text without moving a mouse or waiting for the tip's delay.
  NMTTDISPINFOW info{};
  info.hdr.hwndFrom = tip;
  info.hdr.code = TTN_GETDISPINFOW;
  SendMessageW(window->Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
  ASSERT_NE(info.lpszText, nullptr);
  EXPECT_EQ(std::wstring(info.lpszText), WideFromUtf8(whole));

  // The control id is 0 here, so the window has to recognise the status line by the handle in
  // lParam.
  SendMessageW(window->Handle(), WM_COMMAND, MAKEWPARAM(0, STN_CLICKED),
               reinterpret_cast<LPARAM>(window->StatusLine()));
  ASSERT_TRUE(OpenClipboard(nullptr));
  const HANDLE data = GetClipboardData(CF_UNICODETEXT);
  const auto* copied = data != nullptr ? static_cast<const wchar_t*>(GlobalLock(data)) : nullptr;
  // The handle stays the clipboard's property, so the text is copied out before the clipboard is
  // closed and the memory is not freed. If there was no text, the empty string makes the
  // comparison below fail.
  const std::wstring pasted = copied != nullptr ? copied : L"";
  if (copied != nullptr) GlobalUnlock(data);
  CloseClipboard();
  EXPECT_EQ(pasted, WideFromUtf8(whole));
}

TEST_F(MainWindowTest, ComboBoxFollowsTheFormAndForwardsTheUser) {
  const HWND combo = Control("ComboBox1");
  form->ComboBox1.ClearItems();
  form->ComboBox1.AddItem("pdfFactory");
  form->ComboBox1.AddItem("プリンター");
  form->ComboBox1.SetItemIndex(1);
  Pump();
  ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2);
  wchar_t item[32] = {};
  SendMessageW(combo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(item));
  EXPECT_EQ(std::wstring(item), WideFromUtf8("プリンター"));
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);

  // The user steps to the first item with the arrow key, then types over the text.
  COMBOBOXINFO parts{};
  parts.cbSize = sizeof parts;
  // The call needs cbSize filled in. It gives the edit control inside the combo box, which is
  // where a person's keystrokes arrive.
  ASSERT_TRUE(GetComboBoxInfo(combo, &parts));
  SendMessageW(parts.hwndItem, WM_KEYDOWN, VK_UP, 0);
  Pump();
  EXPECT_EQ(form->ComboBox1.ItemIndex(), 0);
  EXPECT_EQ(form->ComboBox1.Text(), "pdfFactory");

  SendMessageW(parts.hwndItem, EM_SETSEL, 0, -1);
  // With all the text selected, the first character replaces it and the others follow. The result
  // matches no item, so the index becomes -1.
  for (const wchar_t ch : std::wstring(L"typed")) SendMessageW(parts.hwndItem, WM_CHAR, ch, 0);
  Pump();
  EXPECT_EQ(form->ComboBox1.Text(), "typed");
  EXPECT_EQ(form->ComboBox1.ItemIndex(), -1);
  EXPECT_EQ(Text(combo), L"typed");
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2) << "typing adds no item";
}

TEST_F(MainWindowTest, WindowFollowsTheFormsState) {
  window->Start();
  form->SetWindowState(TWindowState::kMinimised);
  Pump();
  EXPECT_TRUE(IsIconic(window->Handle()));
  form->SetWindowState(TWindowState::kNormal);
  Pump();
  EXPECT_FALSE(IsIconic(window->Handle()));
}

// One start of the window: the placement file it finds and the place it must take. The
// expectations are functions because screen and frame sizes are known only at run time.
struct PlacementCase {
  const char* name;
  const char* ini;  // null: no file
  // Expected outer left and top from the screen and the window's outer size.
  int (*left)(int screen, int frame);
  int (*top)(int screen, int frame);
};

// Left and Top are judged separately: an unreadable Top centres the window vertically while
// Left=40 still counts. On a screen 1920 wide with a frame of 560, centring gives 680 and a Left
// of 5000 is pulled back to 1360. Negative values are not pulled in.
const PlacementCase kPlacementCases[] = {
    {"NoFileCentres", nullptr, [](int s, int f) { return (s - f) / 2; },
     [](int s, int f) { return (s - f) / 2; }},
    {"Stored", "[Form]\r\nLeft=10\r\nTop=20\r\n", [](int, int) { return 10; },
     [](int, int) { return 20; }},
    {"BeyondTheRightAndBottomEdgesPulledBack", "[Form]\r\nLeft=5000\r\nTop=5000\r\n",
     [](int s, int f) { return s - f; }, [](int s, int f) { return s - f; }},
    {"NegativeKept", "[Form]\r\nLeft=-300\r\nTop=-20\r\n", [](int, int) { return -300; },
     [](int, int) { return -20; }},
    {"TextTopCentres", "[Form]\r\nLeft=40\r\nTop=abc\r\n", [](int, int) { return 40; },
     [](int s, int f) { return (s - f) / 2; }},
};

TEST_F(MainWindowTest, StartPlacesTheWindowFromThePlacementFile) {
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
  const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
  for (const PlacementCase& c : kPlacementCases) {
    SCOPED_TRACE(c.name);
    Open();  // the window before stores its place when it goes
    // Deleted only after Open(), since the previous window has just written its own place there
    // and the next case would otherwise start from it. The new window reads the file in Start(),
    // so writing it now is early enough.
    fs::remove(dir / "Kestrel.ini");
    if (c.ini != nullptr) WriteIni(c.ini);
    window->Start();
    const RECT frame = FrameOf(window->Handle());
    EXPECT_EQ(frame.left, c.left(screenWidth, frame.right - frame.left));
    EXPECT_EQ(frame.top, c.top(screenHeight, frame.bottom - frame.top));
  }
}

TEST_F(MainWindowTest, ClosingStoresWherePersonMovedItAndTheNextStartOpensThere) {
  WriteIni("[Other]\r\nKey=kept\r\n");
  window->Start();
  SetWindowPos(window->Handle(), nullptr, 33, 44, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // A minimised window keeps the place it had before.
  ShowWindow(window->Handle(), SW_MINIMIZE);
  SendMessageW(window->Handle(), WM_CLOSE, 0, 0);
  Pump();
  EXPECT_EQ(window->Handle(), nullptr);
  const std::string ini = ReadAll(dir / "Kestrel.ini");
  // Windows reports a minimised window far off the screen, at -32000, so 33 and 44 can come only
  // from its restored position. The other section must survive the rewriting.
  EXPECT_NE(ini.find("[Form]\r\nLeft=33\r\nTop=44\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Key=kept"), std::string::npos) << ini;

  Open();
  // Form and window are new, so the place they open at has to come from the file just written.
  window->Start();
  const RECT frame = FrameOf(window->Handle());
  EXPECT_EQ(frame.left, 33);
  EXPECT_EQ(frame.top, 44);
}

}  // namespace
}  // namespace kestrel::win32front
