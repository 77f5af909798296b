/*
 * Builds a tree of real windows that stands in for the simulated one. The constructor looks the
 * top window up by title and Make recurses through its children, storing each pair of real and
 * simulated handles; Proc later uses those pairs to answer text requests from the simulated
 * services. Each window holds a raw pointer to its HostWindows object, so the object must outlive
 * the windows. Construction and Destroy belong on one thread, since DestroyWindow works only on
 * the thread that created the window.
 */
#include "sim/com/host_window.h"

#include <cstring>
#include <stdexcept>

#include "platform/text_win32.h"

namespace kestrel::sim {

namespace {

constexpr wchar_t kClassName[] = L"KestrelSimHostWindow";

}  // namespace

HostWindows::HostWindows(Services& simulated, std::string_view title) : simulated_(simulated) {
  // Registered once per process, on the first construction. A failure is kept as 0, so every later
  // construction throws as well.
  static const ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &HostWindows::Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    return RegisterClassExW(&wc);
  }();
  if (atom == 0) throw std::runtime_error("the host's window class cannot be registered");
  const WindowHandle top = simulated_.FindTopLevelWindow(title);
  // Without a simulated window main_ stays null, and Destroy then has no window to destroy.
  if (top == 0) return;
  main_ = Make(top, nullptr);
  if (!simulated_.IsWindowEnabled(top)) EnableWindow(main_, FALSE);
  ShowWindow(main_, SW_SHOWNOACTIVATE);
}

HostWindows::~HostWindows() { Destroy(); }

void HostWindows::Destroy() {
  // Destroying the main window takes its children with it. Proc still runs for them meanwhile, so
  // the pairs are cleared only afterwards.
  if (main_ != nullptr) DestroyWindow(main_);
  main_ = nullptr;
  mirrors_.clear();
}

HWND HostWindows::Make(WindowHandle simulated, HWND parent) {
  const std::int32_t length = simulated_.WindowTextLength(simulated);
  const std::wstring title = WideFromUtf8(simulated_.WindowText(simulated, length + 1));
  const DWORD style = parent == nullptr ? WS_OVERLAPPEDWINDOW : WS_CHILD | WS_VISIBLE;
  HWND real =
      CreateWindowExW(parent == nullptr ? WS_EX_NOACTIVATE : 0, kClassName, title.c_str(), style, 0,
                      0, parent == nullptr ? 640 : 100, parent == nullptr ? 480 : 20, parent,
                      nullptr, GetModuleHandleW(nullptr), nullptr);
  if (real == nullptr) {
    throw std::runtime_error("the host's window cannot be made (error " +
                             std::to_string(GetLastError()) + ")");
  }
  // Messages sent during creation arrive before this pointer is set and go to DefWindowProcW,
  // which stores the title.
  SetWindowLongPtrW(real, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  mirrors_.push_back({real, simulated});
  // Children are made in the simulated child order, which the window system keeps.
  for (WindowHandle c = simulated_.FirstChild(simulated); c != 0; c = simulated_.NextSibling(c)) {
    Make(c, real);
  }
  return real;
}

LRESULT CALLBACK HostWindows::Proc(HWND window, UINT message, WPARAM w, LPARAM l) {
  auto* self = reinterpret_cast<HostWindows*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, w, l);
  WindowHandle simulated = 0;
  for (const Mirror& m : self->mirrors_) {
    if (m.real == window) simulated = m.simulated;
  }
  switch (message) {
    case WM_GETTEXTLENGTH: {
      // Counted after conversion to UTF-16, to match what WM_GETTEXT copies when the buffer is
      // large enough.
      const std::int32_t length = self->simulated_.WindowTextLength(simulated);
      return static_cast<LRESULT>(
          WideFromUtf8(self->simulated_.WindowText(simulated, length + 1)).size());
    }
    case WM_GETTEXT: {
      const auto capacity = static_cast<std::size_t>(w);
      if (capacity == 0 || l == 0) return 0;
      const std::int32_t length = self->simulated_.WindowTextLength(simulated);
      const std::wstring text = WideFromUtf8(self->simulated_.WindowText(simulated, length + 1));
      // The capacity includes the terminator: with 5 and the text "Command", n is 4, so "Comm" and
      // a null are written and 4 is returned.
      const std::size_t n = std::min(text.size(), capacity - 1);
      auto* out = reinterpret_cast<wchar_t*>(l);
      std::memcpy(out, text.data(), n * sizeof(wchar_t));
      out[n] = L'\0';
      return static_cast<LRESULT>(n);
    }
    case WM_ACTIVATE:
      if (LOWORD(w) != WA_INACTIVE && window == self->main_ && self->activated_) self->activated_();
      break;
    case WM_CLOSE:
      if (window == self->main_) PostQuitMessage(0);  // a person closed the host
      // Returning here keeps DefWindowProcW from destroying the window; it stays until Destroy.
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, w, l);
}

}  // namespace kestrel::sim
