// Typing commands into the host's command line and reading its history back.

#include "interact/command_line.h"

#include <cstdint>
#include <exception>
#include <string>

#include "host/get_host_app.h"
#include "interact/wait_for_command.h"

namespace kestrel {

namespace {

constexpr std::string_view kCommandLineTitle = "Command Line";

// The frame of the drawing: a 420 x 297 rectangle's diagonals and the circle that fits its height.
constexpr std::string_view kCancelTwice = "\003\003";
constexpr std::string_view kFirstDiagonal = "line\r0,0\r420,297\r\r";
constexpr std::string_view kSecondDiagonal = "line\r0,297\r420,0\r\r";
constexpr std::string_view kCircle = "circle\r210,148.5\r148.5\r";
constexpr std::string_view kStartLine = "line\r";

constexpr int kWaitPasses = 600;  // about a minute of 100 ms pauses

constexpr std::string_view kCancelledMessage = "COMMAND Cancelled!";
constexpr std::string_view kTerminatedMessage = "COMMAND Terminated!";
constexpr std::string_view kCreatedSuffix = " 個の図形が作成されました.";
constexpr std::string_view kErrorBox = "ERROR";

}  // namespace

std::string ReadWindowText(Services& services, WindowHandle window) {
  const std::int32_t length = services.WindowTextLength(window);
  if (length <= 0) return {};
  std::string text = services.WindowText(window, length + 1);
  // The get-text message fills a zero-terminated buffer: nothing after the terminator counts.
  if (const auto zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
  return text;
}

std::string ReadCommandHistory(Services& services) {
  const WindowHandle main = services.FindTopLevelWindow(kHostWindowTitle);
  if (!services.IsWindow(main)) return {};
  // The links below are not tested one by one: a missing one gives the null window, whose text
  // is empty.
  const WindowHandle commandLine = services.FindChildWindow(main, kCommandLineTitle);
  const WindowHandle pane = services.FirstChild(commandLine);
  const WindowHandle first = services.FirstChild(pane);
  const WindowHandle history = services.NextSibling(first);
  return ReadWindowText(services, history);
}

void DrawFrameAndLine(Services& sys, HostApplication& app, const ToolActivity& tool,
                      const std::function<void()>& beforeInput) {
  try {
    const HostDocument doc = app.ActiveDocument();
    doc.SendCommand(std::string(kCancelTwice));
    doc.SendCommand(std::string(kFirstDiagonal));
    doc.SendCommand(std::string(kSecondDiagonal));
    doc.SendCommand(std::string(kCircle));
    beforeInput();
    doc.SendCommand(std::string(kStartLine));
    const std::int32_t c0 = doc.ModelSpace().Count();
    const WaitEnd end = PauseUntil(
        sys,
        [&]() -> std::optional<WaitEnd> {
          if (tool.Closed()) return WaitEnd::kClosed;
          if (sys.IsEscapeDown()) return WaitEnd::kEscape;
          // The state object is asked for anew in every pass; nothing is held across a pause.
          if (app.GetAcadState().IsQuiescent()) return WaitEnd::kIdle;
          return std::nullopt;
        },
        kWaitPasses);
    // A closed window asks the host nothing more.
    if (end == WaitEnd::kClosed) return;
    if (end == WaitEnd::kEscape) doc.Utility().Prompt(std::string(kCancelledMessage));
    if (end == WaitEnd::kIdle) doc.Utility().Prompt(std::string(kTerminatedMessage));
    const std::int32_t c1 = doc.ModelSpace().Count();
    const std::int64_t created = std::int64_t{c1} - std::int64_t{c0};
    doc.Utility().Prompt(std::to_string(created) + std::string(kCreatedSuffix));
  } catch (const std::exception&) {
    // This task shows its failures instead of dropping them.
    sys.MessageBox(kErrorBox);
  }
}

}  // namespace kestrel
