/*
 * One object implements both the services and the object factory, so a test can pass it for both
 * of the form's constructor arguments. Window searches answer 0, which ends a task that looks for
 * its host before the factory is asked. The two public fields are what a test sets to steer the
 * answers.
 */
#pragma once

// Services with nothing behind them but a screen and an executable path, and a factory that makes
// nothing: enough for the form's own behaviour (placement, the control table) without a host.

#include <stdexcept>
#include <string>

#include "host/object_factory.h"
#include "platform/services.h"

namespace kestrel::testing {

class ScreenOnlyServices : public Services, public ObjectFactory {
 public:
  ScreenSize screen{1920, 1080};
  // The form derives the path of its placement file from this, so set it before the form reads or
  // writes that file.
  std::string executable;

  WindowHandle FindTopLevelWindow(std::string_view) override { return 0; }
  bool IsWindow(WindowHandle) override { return false; }
  bool IsWindowEnabled(WindowHandle) override { return false; }
  WindowHandle FindChildWindow(WindowHandle, std::string_view) override { return 0; }
  WindowHandle FirstChild(WindowHandle) override { return 0; }
  WindowHandle NextSibling(WindowHandle) override { return 0; }
  std::int32_t WindowTextLength(WindowHandle) override { return 0; }
  std::string WindowText(WindowHandle, std::int32_t) override { return {}; }
  bool SetForegroundWindow(WindowHandle) override { return false; }
  bool IsEscapeDown() override { return false; }
  // Time stands still here: the count stays 0 and Sleep returns at once, so a loop waiting for
  // elapsed time would not end.
  std::uint32_t TickCount() override { return 0; }
  void Sleep(std::uint32_t) override {}
  void ProcessMessages() override {}
  ScreenSize PrimaryScreenSize() override { return screen; }
  void MessageBox(std::string_view) override {}
  DispatchPtr CreateInstance(const Guid&, const Guid&) override {
    throw std::logic_error("no host behind these services");
  }
  DispatchPtr GetActiveObject(std::string_view) override {
    throw std::logic_error("no host behind these services");
  }
  int CompareTextIgnoreCase(std::string_view a, std::string_view b) override {
    return a.compare(b);
  }
  char DecimalSeparator() override { return '.'; }
  std::string ExecutablePath() override { return executable; }
};

}  // namespace kestrel::testing
