#include "host/get_host_app.h"

#include <cstdio>
#include <exception>

#include "platform/host_error.h"

namespace kestrel {

namespace {
constexpr std::int32_t kMinimisedState = 2;  // the host's state that is replaced before showing it
constexpr std::int32_t kShownState = 3;
// Windows of other versions of the host start with this.
constexpr std::string_view kHostTitlePrefix = "nanoCAD";

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string MissingWindow(Services& services) {
  std::string text = "no window titled " + Quoted(kHostWindowTitle);
  const std::vector<std::string> others = services.TopLevelTitlesStartingWith(kHostTitlePrefix);
  if (others.empty()) return text + "; is " + std::string(kHostWindowTitle) + " running?";
  text += others.size() == 1 ? "; there is " : "; there are ";
  for (std::size_t i = 0; i < others.size(); ++i) text += (i > 0 ? ", " : "") + Quoted(others[i]);
  return text;
}

// The host's words with its code, which a person can look up.
std::string Reason(const std::exception& e) {
  const auto* host = dynamic_cast<const HostError*>(&e);
  if (host == nullptr) return e.what();
  std::string text = host->detail().empty() ? std::string(host->what()) : host->detail();
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(host->code()));
  if (text.find(code) == std::string::npos) text += " (" + std::string(code) + ")";
  return text;
}

}  // namespace

bool GetHostApp(Services& services, ObjectFactory& objects, std::optional<HostApplication>& app,
                bool bringToFront, std::string* why) {
  const auto say = [why](std::string text) {
    if (why != nullptr) *why = std::move(text);
    return false;
  };
  const WindowHandle window = services.FindTopLevelWindow(kHostWindowTitle);
  if (window == 0) return say(MissingWindow(services));
  if (!services.IsWindowEnabled(window)) {
    return say("the " + Quoted(kHostWindowTitle) +
               " window takes no input; is a dialog open in it?");
  }
  std::optional<HostApplication> created;
  try {
    created.emplace(objects.CreateInstance(ids::kClsidApplication, ids::kIidApplication));
  } catch (const std::exception& e) {
    const auto* host = dynamic_cast<const HostError*>(&e);
    if (host != nullptr && host->code() == HostErrorCode::kHostBusy) return say(host->detail());
    if (host != nullptr && host->code() == HostErrorCode::kClassNotRegistered) {
      // In our words: systems word this code differently, or not at all.
      return say(std::string(kHostWindowTitle) +
                 " is not registered for automation: class not registered (0x80040154)");
    }
    return say(std::string(kHostWindowTitle) + " cannot be reached: " + Reason(e));
  }
  app = std::move(created);
  try {
    if (bringToFront) {
      if (app->WindowState() == kMinimisedState) app->SetWindowState(kShownState);
      services.SetForegroundWindow(app->HWND());
    }
    return true;
  } catch (const std::exception& e) {
    const auto* host = dynamic_cast<const HostError*>(&e);
    if (host != nullptr && host->code() == HostErrorCode::kHostBusy) return say(host->detail());
    return say(std::string(kHostWindowTitle) + " did not answer: " +
               (host != nullptr ? host->member() + " failed: " : std::string()) + Reason(e));
  }
}

}  // namespace kestrel
