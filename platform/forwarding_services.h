/*
 * Implements Services by handing each call, with its arguments unchanged, to another Services
 * object held by reference. A derived class overrides the calls it wants to change and inherits
 * the rest. Calls that the inner object makes on itself do not come back through these overrides.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/services.h"

// The Win32 headers name MessageBoxW MessageBox; the member keeps its own name here whatever
// was included before.
#pragma push_macro("MessageBox")
#undef MessageBox

namespace kestrel {

// Services that pass every call on to other services: the base of an implementation that
// changes only a few of them and overrides just those.
class ForwardingServices : public Services {
 public:
  // The inner services are not owned and must outlive this object.
  explicit ForwardingServices(Services& inner) : inner_(inner) {}

  WindowHandle FindTopLevelWindow(std::string_view title) override {
    return inner_.FindTopLevelWindow(title);
  }
  bool IsWindow(WindowHandle window) override { return inner_.IsWindow(window); }
  bool IsWindowEnabled(WindowHandle window) override { return inner_.IsWindowEnabled(window); }
  WindowHandle FindChildWindow(WindowHandle parent, std::string_view title) override {
    return inner_.FindChildWindow(parent, title);
  }
  WindowHandle FirstChild(WindowHandle window) override { return inner_.FirstChild(window); }
  WindowHandle NextSibling(WindowHandle window) override { return inner_.NextSibling(window); }
  std::int32_t WindowTextLength(WindowHandle window) override {
    return inner_.WindowTextLength(window);
  }
  // ReadWindowText passes WindowTextLength plus one here, so an override that changes one of the
  // two should keep the other in step.
  std::string WindowText(WindowHandle window, std::int32_t bufferChars) override {
    return inner_.WindowText(window, bufferChars);
  }
  bool SetForegroundWindow(WindowHandle window) override {
    return inner_.SetForegroundWindow(window);
  }
  std::vector<std::string> TopLevelTitlesStartingWith(std::string_view prefix) override {
    return inner_.TopLevelTitlesStartingWith(prefix);
  }

  bool IsEscapeDown() override { return inner_.IsEscapeDown(); }
  // PauseUntil pauses through Sleep while WaitForCommand measures its time-out with TickCount, so
  // an override that simulates time has to advance this count as its Sleep is called.
  std::uint32_t TickCount() override { return inner_.TickCount(); }
  void Sleep(std::uint32_t milliseconds) override { inner_.Sleep(milliseconds); }
  void ProcessMessages() override { inner_.ProcessMessages(); }

  ScreenSize PrimaryScreenSize() override { return inner_.PrimaryScreenSize(); }
  void MessageBox(std::string_view text) override { inner_.MessageBox(text); }

  int CompareTextIgnoreCase(std::string_view a, std::string_view b) override {
    return inner_.CompareTextIgnoreCase(a, b);
  }
  char DecimalSeparator() override { return inner_.DecimalSeparator(); }

  std::string ExecutablePath() override { return inner_.ExecutablePath(); }

 private:
  // A reference cannot be reseated: the target is fixed for the object's lifetime.
  Services& inner_;
};

}  // namespace kestrel

#pragma pop_macro("MessageBox")
