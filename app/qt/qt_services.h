#pragma once

// Services for the Linux front end: the real clock, message pump, screen, message box, Escape key
// and executable come from Qt; window lookups and locale text go on to the embedded host's
// services, which stand in for the operating system's there.

#include <QElapsedTimer>
#include <QObject>
#include <functional>

#include "platform/forwarding_services.h"

namespace kestrel::qtfront {

class QtServices : public ForwardingServices, private QObject {
 public:
  // afterSleep: told how long the tool slept, so the embedded host's clock keeps pace.
  explicit QtServices(Services& embedded, std::function<void(std::uint32_t)> afterSleep = {});
  ~QtServices() override;

  bool IsEscapeDown() override;
  std::uint32_t TickCount() override;
  void Sleep(std::uint32_t milliseconds) override;
  void ProcessMessages() override;

  ScreenSize PrimaryScreenSize() override;
  void MessageBox(std::string_view text) override;

  std::string ExecutablePath() override;

 private:
  bool eventFilter(QObject* watched, QEvent* event) override;

  std::function<void(std::uint32_t)> afterSleep_;
  QElapsedTimer clock_;
  bool escapeDown_ = false;
};

}  // namespace kestrel::qtfront
