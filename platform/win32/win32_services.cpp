/*
 * Answers window, keyboard, clock, message and locale questions by asking Windows directly. Text
 * is UTF-8 on the callers' side and UTF-16 on the system's, so it is converted on the way in and
 * out. A window travels as a plain number in which 0 means no window, and a failed search comes
 * back as that 0. The class keeps no state of its own, but key state and message pumping belong to
 * the thread that calls, so a loop waiting for Escape must also pump messages.
 */
#include "platform/win32/win32_services.h"

#include <windows.h>
#undef MessageBox  // the Services member, not the Win32 macro

#include <algorithm>
#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/text_win32.h"

namespace kestrel {

namespace {

HWND ToHwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }
WindowHandle FromHwnd(HWND window) { return reinterpret_cast<WindowHandle>(window); }

class Win32Services final : public Services {
 public:
  // A null class name matches windows of every class; the title must match as a whole, not as a
  // prefix.
  WindowHandle FindTopLevelWindow(std::string_view title) override {
    return FromHwnd(FindWindowW(nullptr, WideFromUtf8(title).c_str()));
  }
  std::vector<std::string> TopLevelTitlesStartingWith(std::string_view prefix) override {
    struct Search {
      std::wstring prefix;
      std::vector<std::string> found;
    } search{WideFromUtf8(prefix), {}};
    // EnumWindows takes a plain function pointer, so the callback captures nothing and reaches the
    // search through the LPARAM. The local stays valid because the enumeration ends before the
    // call returns.
    EnumWindows(
        [](HWND w, LPARAM param) -> BOOL {
          auto& s = *reinterpret_cast<Search*>(param);
          if (!::IsWindowVisible(w)) return TRUE;
          // One more than the length, for the terminator. The title may change between the two
          // calls, so the text is cut to the count GetWindowTextW returns, not to the buffer.
          std::vector<wchar_t> title(static_cast<std::size_t>(GetWindowTextLengthW(w)) + 1, L'\0');
          const int n = GetWindowTextW(w, title.data(), static_cast<int>(title.size()));
          const std::wstring_view text(title.data(), static_cast<std::size_t>(std::max(n, 0)));
          if (text.starts_with(s.prefix)) s.found.push_back(Utf8FromWide(text));
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }
  bool IsWindow(WindowHandle window) override {
    return window != 0 && ::IsWindow(ToHwnd(window)) != FALSE;
  }
  bool IsWindowEnabled(WindowHandle window) override {
    return window != 0 && ::IsWindowEnabled(ToHwnd(window)) != FALSE;
  }
  // Looks at direct children only. With parent 0 the system searches under the desktop, that is,
  // among the top-level windows.
  WindowHandle FindChildWindow(WindowHandle parent, std::string_view title) override {
    return FromHwnd(FindWindowExW(ToHwnd(parent), nullptr, nullptr, WideFromUtf8(title).c_str()));
  }
  WindowHandle FirstChild(WindowHandle window) override {
    return window == 0 ? 0 : FromHwnd(GetWindow(ToHwnd(window), GW_CHILD));
  }
  WindowHandle NextSibling(WindowHandle window) override {
    return window == 0 ? 0 : FromHwnd(GetWindow(ToHwnd(window), GW_HWNDNEXT));
  }
  std::int32_t WindowTextLength(WindowHandle window) override {
    if (window == 0) return 0;
    // Sent as a message because GetWindowTextLengthW does not read the text of a control in
    // another process. The terminator is not counted, so WindowText needs at least one more than
    // this.
    return static_cast<std::int32_t>(SendMessageW(ToHwnd(window), WM_GETTEXTLENGTH, 0, 0));
  }
  // bufferChars includes the terminator: with 5, a text "abcdef" comes back as "abcd".
  std::string WindowText(WindowHandle window, std::int32_t bufferChars) override {
    if (window == 0 || bufferChars <= 0) return {};
    std::vector<wchar_t> buffer(static_cast<std::size_t>(bufferChars), L'\0');
    const LRESULT copied =
        SendMessageW(ToHwnd(window), WM_GETTEXT, static_cast<WPARAM>(bufferChars),
                     reinterpret_cast<LPARAM>(buffer.data()));
    // The text ends at its terminator, whatever the window claims to have copied.
    buffer.back() = L'\0';
    // The smaller of terminator position and reported count wins: for "abc", a report of 9 gives 3
    // characters and a report of 2 gives 2. A report of 0 falls back to the terminator.
    const std::size_t length = std::wstring_view(buffer.data()).size();
    return Utf8FromWide(std::wstring_view(
        buffer.data(), copied > 0 ? std::min(length, static_cast<std::size_t>(copied)) : length));
  }
  bool SetForegroundWindow(WindowHandle window) override {
    return window != 0 && ::SetForegroundWindow(ToHwnd(window)) != FALSE;
  }

  // The high bit says the key is down, as of the messages this thread has already taken from its
  // queue.
  bool IsEscapeDown() override { return (GetKeyState(VK_ESCAPE) & 0x8000) != 0; }
  std::uint32_t TickCount() override { return GetTickCount(); }
  void Sleep(std::uint32_t milliseconds) override { ::Sleep(milliseconds); }
  void ProcessMessages() override {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // Left for the program's own loop, which ends on it.
        PostQuitMessage(static_cast<int>(msg.wParam));
        // Returning at once matters: the loop would otherwise fetch the reposted WM_QUIT again and
        // never end.
        return;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  ScreenSize PrimaryScreenSize() override {
    return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  void MessageBox(std::string_view text) override {
    MessageBoxW(nullptr, WideFromUtf8(text).c_str(), L"", MB_OK | MB_TASKMODAL);
  }

  int CompareTextIgnoreCase(std::string_view a, std::string_view b) override {
    return CompareTextIgnoreCaseLocale(a, b);
  }
  char DecimalSeparator() override {
    wchar_t buffer[8] = {};
    // The count includes the terminator, so 2 means exactly one character, as for ",".
    const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, buffer, 8);
    // A separator beyond one ASCII character cannot be given as one; the point stands in.
    if (n == 2 && buffer[0] > 0 && buffer[0] < 0x80) return static_cast<char>(buffer[0]);
    return '.';
  }

  std::string ExecutablePath() override {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
      const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
      // A buffer that is too small yields a count equal to its size, so only a smaller count
      // proves the path complete. The buffer grows from 260 to 520, 1040 and so on.
      if (n < path.size()) {
        path.resize(n);
        return Utf8FromWide(path);
      }
      path.resize(path.size() * 2);
    }
  }
};

}  // namespace

std::unique_ptr<Services> MakeWin32Services() { return std::make_unique<Win32Services>(); }

}  // namespace kestrel
