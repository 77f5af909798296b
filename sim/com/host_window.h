#pragma once

// Windows only: the simulated host's window tree as real windows, so that the tool finds the
// host's window, tests it and reads its command line through the window system itself.

#include <windows.h>

#include <functional>
#include <string_view>
#include <vector>

#include "platform/services.h"

namespace kestrel::sim {

// Mirrors the tree that the simulated window system shows (the main window and every window
// below it, in child order). Titles are set when the windows are made, for the window system's
// own lookup by title; a window's text is read from the simulated one whenever it is asked, so
// the command history follows the host as it changes. The main window is disabled when the
// simulated one is, and is shown without being activated.
class HostWindows {
 public:
  // simulated: the services of the simulated host. No window when it has none.
  HostWindows(Services& simulated, std::string_view title);
  ~HostWindows();
  HostWindows(const HostWindows&) = delete;
  HostWindows& operator=(const HostWindows&) = delete;

  [[nodiscard]] HWND main() const { return main_; }
  // Called whenever the main window becomes the active one.
  void OnActivated(std::function<void()> f) { activated_ = std::move(f); }
  // The host went away: its windows go with it.
  void Destroy();

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM w, LPARAM l);
  HWND Make(WindowHandle simulated, HWND parent);

  Services& simulated_;
  HWND main_ = nullptr;
  struct Mirror {
    HWND real;
    WindowHandle simulated;
  };
  std::vector<Mirror> mirrors_;
  std::function<void()> activated_;
};

}  // namespace kestrel::sim
