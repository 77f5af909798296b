// The Win32 services against real windows of this process: the lookups the tool makes to find
// the host and read its command line, and the message pump.

#include <ole2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/host_error.h"
#include "platform/text_win32.h"
#include "platform/win32/win32_services.h"

namespace kestrel {
namespace {

constexpr wchar_t kClass[] = L"KestrelServicesTestWindow";
// Message numbers from WM_APP upwards are left to applications, so the system sends none of its
// own with this value.
constexpr UINT kPing = WM_APP + 1;
// Counted by Proc and shared by the whole process, so a test must reset it before posting.
int pings = 0;

LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == kPing) ++pings;
  return DefWindowProcW(window, message, w, l);
}

HWND Make(const std::string& title, HWND parent = nullptr) {
  // The static initialiser registers the class on the first call only; registering the same name
  // again would fail. The windows are made without WS_VISIBLE and so never show on screen.
  static const ATOM atom = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClass;
    return RegisterClassW(&wc);
  }();
  EXPECT_NE(atom, 0);
  return CreateWindowExW(0, kClass, WideFromUtf8(title).c_str(),
                         parent != nullptr ? WS_CHILD : WS_OVERLAPPED, 0, 0, 50, 50, parent,
                         nullptr, GetModuleHandleW(nullptr), nullptr);
}

WindowHandle H(HWND w) { return reinterpret_cast<WindowHandle>(w); }

// The top window's title: its own to each test process, as ctest runs several at once.
const std::string& HostTitle() {
  static const std::string title = "Kestrel Test Host " + std::to_string(GetCurrentProcessId());
  return title;
}

// A host-like tree: HostTitle() > [drawing, "Command Line" > pane > [prompt, history]].
class Win32Tree : public ::testing::Test {
 protected:
  void SetUp() override {
    // Creation order matters: Windows puts a new child window at the bottom of its siblings'
    // Z-order, so the first one created is the first child. The tests rely on drawing_ before
    // commandLine_ and prompt_ before history_.
    main_ = Make(HostTitle());
    ASSERT_NE(main_, nullptr);
    drawing_ = Make("drawing", main_);
    commandLine_ = Make("Command Line", main_);
    pane_ = Make("", commandLine_);
    prompt_ = Make("Command:", pane_);
    history_ = Make("line\r\n\xE7\xB7\x9A \xF0\xA0\xAE\xB7", pane_);  // 線 and U+20BB7
  }
  // Destroying the top window also destroys its child windows, so the others need no call of their
  // own.
  void TearDown() override { DestroyWindow(main_); }

  std::unique_ptr<Services> services_ = MakeWin32Services();
  HWND main_ = nullptr, drawing_ = nullptr, commandLine_ = nullptr, pane_ = nullptr,
       prompt_ = nullptr, history_ = nullptr;
};

TEST_F(Win32Tree, FindsTheTopLevelWindowByItsWholeTitleOnly) {
  Services& s = *services_;
  EXPECT_EQ(s.FindTopLevelWindow(HostTitle()), H(main_));
  // A prefix, a longer title, a child's title and no title. Only main_ is ruled out as the answer,
  // because another window on the desktop may have such a title.
  for (const std::string& other : {std::string("Kestrel Test"), HostTitle() + " - plan",
                                   std::string("Command Line"), std::string()}) {
    EXPECT_NE(s.FindTopLevelWindow(other), H(main_)) << other;
  }
}

TEST_F(Win32Tree, WalksTheCommandLineChainInChildOrder) {
  Services& s = *services_;
  const WindowHandle line = s.FindChildWindow(H(main_), "Command Line");
  EXPECT_EQ(line, H(commandLine_));
  EXPECT_EQ(s.FirstChild(H(main_)), H(drawing_));
  // From the command line down to the pane, then to the prompt, whose next sibling is the history.
  EXPECT_EQ(s.NextSibling(s.FirstChild(s.FirstChild(line))), H(history_));
  EXPECT_EQ(s.FindChildWindow(H(main_), "Command"), 0u);
  // A missing window anywhere in the chain gives no window and no text.
  EXPECT_EQ(s.FirstChild(0), 0u);
  EXPECT_EQ(s.NextSibling(0), 0u);
  EXPECT_EQ(s.NextSibling(H(history_)), 0u);
  EXPECT_EQ(s.WindowTextLength(0), 0);
  EXPECT_EQ(s.WindowText(0, 10), "");
}

TEST_F(Win32Tree, ReadsWindowTextInUtf16UnitsAndCutsAtTheBuffer) {
  Services& s = *services_;
  const WindowHandle h = H(history_);
  const std::string whole = "line\r\n\xE7\xB7\x9A \xF0\xA0\xAE\xB7";
  // "line" is 4 units, the line break 2, the kanji 1, the blank 1 and the surrogate pair 2, which
  // makes 10.
  ASSERT_EQ(s.WindowTextLength(h), 10);  // the pair counts twice
  struct Case {
    std::int32_t buffer;
    std::string text;
  };
  // The buffer size includes the terminating null: 11 just holds all 10 units, 5 leaves room for
  // "line", and 1 for no text at all.
  for (const Case& c :
       {Case{11, whole}, Case{100, whole}, Case{5, "line"}, Case{1, ""}, Case{0, ""}}) {
    EXPECT_EQ(s.WindowText(h, c.buffer), c.text) << c.buffer;
  }
  EXPECT_EQ(s.WindowText(H(pane_), 10), "");
}

TEST_F(Win32Tree, TellsAnEnabledWindowFromADisabledOneAndNoWindow) {
  Services& s = *services_;
  EXPECT_TRUE(s.IsWindowEnabled(H(main_)));
  EnableWindow(main_, FALSE);
  EXPECT_FALSE(s.IsWindowEnabled(H(main_)));
  EXPECT_TRUE(s.IsWindow(H(main_)));
  EXPECT_FALSE(s.IsWindowEnabled(0));
  EXPECT_FALSE(s.IsWindow(0));
}

TEST_F(Win32Tree, ProcessMessagesDeliversWhatIsPendingAndLeavesQuitForTheLoop) {
  pings = 0;
  PostMessageW(main_, kPing, 0, 0);
  PostMessageW(main_, kPing, 0, 0);
  // Windows hands out WM_QUIT only once no other posted message is waiting, so both pings come
  // first.
  PostQuitMessage(7);
  services_->ProcessMessages();
  EXPECT_EQ(pings, 2);
  MSG msg;
  // Taking WM_QUIT off the queue proves it was left there, and also keeps it from reaching a later
  // test on this thread.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 7u);
}

TEST(Win32Process, ExecutablePathIsThisProgram) {
  // Only the end of the path is compared, as the folder depends on where the program was built.
  const std::string path = MakeWin32Services()->ExecutablePath();
  EXPECT_TRUE(path.ends_with("kestrel_platform_win32_tests.exe")) << path;
}

}  // namespace
}  // namespace kestrel
