#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/guid.h"
#include "platform/variant.h"

namespace kestrel {

// A window of the window system; 0 is no window.
using WindowHandle = std::uintptr_t;

struct ScreenSize {
  int width = 0;
  int height = 0;
};

// Everything the tool needs from the operating system, behind one object that TForm72 holds; the
// host's objects come from an ObjectFactory (host/object_factory.h).
// Implementations: the simulated one (sim/), the Qt one (app/qt/), the Win32 one.
class Services {
 public:
  virtual ~Services() = default;

  // Window system. Titles are compared exactly, with any window class.
  virtual WindowHandle FindTopLevelWindow(std::string_view title) = 0;
  virtual bool IsWindow(WindowHandle window) = 0;
  virtual bool IsWindowEnabled(WindowHandle window) = 0;
  virtual WindowHandle FindChildWindow(WindowHandle parent, std::string_view title) = 0;
  virtual WindowHandle FirstChild(WindowHandle window) = 0;
  virtual WindowHandle NextSibling(WindowHandle window) = 0;
  // The text-length message: the length in 16-bit characters; 0 for no text or no window.
  virtual std::int32_t WindowTextLength(WindowHandle window) = 0;
  // The get-text message with a buffer of bufferChars 16-bit characters (terminator included).
  virtual std::string WindowText(WindowHandle window, std::int32_t bufferChars) = 0;
  virtual bool SetForegroundWindow(WindowHandle window) = 0;
  // Titles of the visible top-level windows that begin with prefix, in the window system's
  // order; none where it cannot tell.
  virtual std::vector<std::string> TopLevelTitlesStartingWith(std::string_view /*prefix*/) {
    return {};
  }

  // Keyboard, clock, message pump.
  virtual bool IsEscapeDown() = 0;        // the thread's synchronous key state, high bit
  virtual std::uint32_t TickCount() = 0;  // milliseconds, wraps at 2^32
  virtual void Sleep(std::uint32_t milliseconds) = 0;
  virtual void ProcessMessages() = 0;

  virtual ScreenSize PrimaryScreenSize() = 0;
  virtual void MessageBox(std::string_view text) = 0;  // OK button, centred; returns when closed

  // Locale: case-insensitive comparison under the user's rules (<0, 0, >0), decimal separator.
  virtual int CompareTextIgnoreCase(std::string_view a, std::string_view b) = 0;
  virtual char DecimalSeparator() = 0;

  // The running executable's full path (the placement file lives beside it).
  virtual std::string ExecutablePath() = 0;
};

}  // namespace kestrel
