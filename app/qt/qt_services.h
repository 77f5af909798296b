#pragma once

// Services for the Linux front end: the real clock, message pump, screen, message box and Escape
// key come from Qt; window lookups, the object factory and locale text go to the embedded host's
// services, which stand in for the operating system's there.

#include <QElapsedTimer>
#include <QObject>
#include <functional>

#include "platform/services.h"

namespace kestrel::qtfront {

class QtServices : public Services, private QObject {
 public:
  // afterSleep: told how long the tool slept, so the embedded host's clock keeps pace.
  explicit QtServices(Services& embedded, std::function<void(std::uint32_t)> afterSleep = {});
  ~QtServices() override;

  WindowHandle FindTopLevelWindow(std::string_view title) override;
  bool IsWindow(WindowHandle window) override;
  bool IsWindowEnabled(WindowHandle window) override;
  WindowHandle FindChildWindow(WindowHandle parent, std::string_view title) override;
  WindowHandle FirstChild(WindowHandle window) override;
  WindowHandle NextSibling(WindowHandle window) override;
  std::int32_t WindowTextLength(WindowHandle window) override;
  std::string WindowText(WindowHandle window, std::int32_t bufferChars) override;
  bool SetForegroundWindow(WindowHandle window) override;

  bool IsEscapeDown() override;
  std::uint32_t TickCount() override;
  void Sleep(std::uint32_t milliseconds) override;
  void ProcessMessages() override;

  ScreenSize PrimaryScreenSize() override;
  void MessageBox(std::string_view text) override;

  DispatchPtr CreateInstance(const Guid& clsid, const Guid& iid) override;
  DispatchPtr GetActiveObject(std::string_view progId) override;

  int CompareTextIgnoreCase(std::string_view a, std::string_view b) override;
  char DecimalSeparator() override;

  std::string ExecutablePath() override;
  bool UserInterfaceIsJapanese() override;

 private:
  bool eventFilter(QObject* watched, QEvent* event) override;

  Services& embedded_;
  std::function<void(std::uint32_t)> afterSleep_;
  QElapsedTimer clock_;
  bool escapeDown_ = false;
};

}  // namespace kestrel::qtfront
