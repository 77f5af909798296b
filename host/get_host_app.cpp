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

// The host's code as a person looks it up: "0x8001011F".
std::string CodeText(const HostError& host) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(host.code()));
  return code;
}

// The host's words with its code, which a person can look up.
std::string Reason(const std::exception& e) {
  const auto* host = dynamic_cast<const HostError*>(&e);
  if (host == nullptr) return e.what();
  std::string text = host->detail().empty() ? std::string(host->what()) : host->detail();
  if (const std::string code = CodeText(*host); text.find(code) == std::string::npos) {
    text += " (" + code + ")";
  }
  return text;
}

// Keeps, beside the words, why the host did not take the call, for the tool's own words; the
// code goes with them where the words of Reason carry it.
void NoteUnanswered(HostUnreached& why, const std::exception& e) {
  const auto* host = dynamic_cast<const HostError*>(&e);
  if (host == nullptr || host->unanswered() == HostUnanswered::kNo) return;
  why.unanswered = host->unanswered();
  why.seconds = host->seconds();
  if (why.kind != HostUnreached::Kind::kBusy) why.code = " (" + CodeText(*host) + ")";
}

}  // namespace

bool GetHostApp(Services& services, ObjectFactory& objects, std::optional<HostApplication>& app,
                bool bringToFront, HostUnreached* why) {
  using Kind = HostUnreached::Kind;
  const auto say = [why](Kind kind, std::string detail = {}, std::string member = {}) {
    if (why != nullptr) *why = {kind, {}, std::move(member), std::move(detail)};
    return false;
  };
  // A failure of a host call, said with what the tool knows of it.
  const auto sayFailed = [&](const std::exception& e, Kind kind, std::string detail,
                             std::string member = {}) {
    say(kind, std::move(detail), std::move(member));
    if (why != nullptr) NoteUnanswered(*why, e);
    return false;
  };
  const WindowHandle window = services.FindTopLevelWindow(kHostWindowTitle);
  if (window == 0) {
    say(Kind::kNoWindow);
    if (why != nullptr) why->others = services.TopLevelTitlesStartingWith(kHostTitlePrefix);
    return false;
  }
  if (!services.IsWindowEnabled(window)) return say(Kind::kTakesNoInput);
  std::optional<HostApplication> created;
  try {
    created.emplace(objects.CreateInstance(ids::kClsidApplication, ids::kIidApplication));
  } catch (const std::exception& e) {
    const auto* host = dynamic_cast<const HostError*>(&e);
    if (host != nullptr && host->code() == HostErrorCode::kHostBusy) {
      return sayFailed(e, Kind::kBusy, host->detail());
    }
    // In our words: systems word this code differently, or not at all.
    if (host != nullptr && host->code() == HostErrorCode::kClassNotRegistered) {
      return say(Kind::kNotRegistered);
    }
    return sayFailed(e, Kind::kCannotBeReached, Reason(e));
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
    if (host != nullptr && host->code() == HostErrorCode::kHostBusy) {
      return sayFailed(e, Kind::kBusy, host->detail());
    }
    return sayFailed(e, Kind::kDidNotAnswer, Reason(e),
                     host != nullptr ? host->member() : std::string());
  }
}

}  // namespace kestrel
