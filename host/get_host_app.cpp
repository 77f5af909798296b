#include "host/get_host_app.h"

namespace kestrel {

namespace {
constexpr std::int32_t kMinimisedState = 2;  // the host's state that is replaced before showing it
constexpr std::int32_t kShownState = 3;
}  // namespace

bool GetHostApp(Services& services, std::optional<HostApplication>& app, bool bringToFront) {
  const WindowHandle window = services.FindTopLevelWindow(kHostWindowTitle);
  if (window == 0 || !services.IsWindowEnabled(window)) return false;
  try {
    app.emplace(services.CreateInstance(ids::kClsidApplication, ids::kIidApplication));
    if (bringToFront) {
      if (app->WindowState() == kMinimisedState) app->SetWindowState(kShownState);
      services.SetForegroundWindow(app->HWND());
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace kestrel
