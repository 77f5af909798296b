// The simulated platform: the host's window tree, a virtual clock, the keyboard, the object
// factory and the locale.

#include <array>

#include "host/identifiers.h"
#include "platform/text.h"
#include "sim/core.h"

namespace kestrel::sim {

namespace {

// Serves as the text of kCommandLineWindow, so FindChildWindow finds that window only by this
// exact, case-sensitive spelling.
constexpr std::string_view kCommandLineTitle = "Command Line";
constexpr std::string_view kSpreadsheetProgId = "Excel.Application";

// A parent of 0 marks the top-level window. Array order is sibling order, so moving an entry
// changes what FirstChild and NextSibling return.
struct WindowNode {
  WindowHandle handle;
  WindowHandle parent;
  bool commandLine;  // part of the command-line chain, absent when the host has none
};

// The tree in child order; the main window's children first the drawing, then the command line.
constexpr std::array<WindowNode, 6> kTree{{
    {kMainWindow, 0, false},
    {kDrawingWindow, kMainWindow, false},
    {kCommandLineWindow, kMainWindow, true},
    {kCommandPane, kCommandLineWindow, true},
    {kPromptWindow, kCommandPane, true},
    {kHistoryWindow, kCommandPane, true},
}};

// The first n-1 UTF-16 units of a UTF-8 text, never half a surrogate pair.
std::string TruncateUtf16(const std::string& text, std::int32_t bufferChars) {
  // One unit of the buffer is kept for the terminator, so a buffer of 1 yields an empty text.
  const std::int32_t limit = bufferChars - 1;
  std::int32_t units = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length of the sequence. A stray continuation byte counts as one byte
    // and one unit, so the loop still moves forward on malformed text.
    const std::size_t bytes = lead < 0x80    ? 1
                              : lead >= 0xF0 ? 4
                              : lead >= 0xE0 ? 3
                              : lead >= 0xC0 ? 2
                                             : 1;
    // Four-byte sequences lie above U+FFFF and take a surrogate pair. With bufferChars 3 the limit
    // is 2: "a" uses one unit, a following emoji needs two, 1 + 2 exceeds 2, and the result is
    // "a".
    const std::int32_t need = bytes == 4 ? 2 : 1;
    if (units + need > limit) break;
    units += need;
    // The cap keeps i inside the text when the last sequence is cut short.
    i = std::min(text.size(), i + bytes);
  }
  return text.substr(0, i);
}

// Answers platform queries from the shared Core. Window queries go through Exists first, so the
// whole tree disappears at once when the host dies, and handles a caller still holds stop being
// windows.
class SimServices final : public Services {
 public:
  explicit SimServices(std::shared_ptr<Core> core) : core_(std::move(core)) {}

  WindowHandle FindTopLevelWindow(std::string_view title) override {
    return Exists(kMainWindow) && title == core_->config.title ? kMainWindow : 0;
  }
  std::vector<std::string> TopLevelTitlesStartingWith(std::string_view prefix) override {
    if (!Exists(kMainWindow) || !core_->config.title.starts_with(prefix)) return {};
    return {core_->config.title};
  }
  bool IsWindow(WindowHandle window) override { return Exists(window); }
  // The one enabled flag applies to every existing window, not just the main one.
  bool IsWindowEnabled(WindowHandle window) override {
    return Exists(window) && core_->config.enabled;
  }
  WindowHandle FindChildWindow(WindowHandle parent, std::string_view title) override {
    // A zero parent means the desktop level, where the main window is the only candidate.
    if (parent == 0) return FindTopLevelWindow(title);
    // Looks at direct children only and returns the first match in tree order; reaching the prompt
    // takes one step per level.
    for (WindowHandle child = FirstChild(parent); child != 0; child = NextSibling(child)) {
      if (Text(child) == title) return child;
    }
    return 0;
  }
  WindowHandle FirstChild(WindowHandle window) override {
    if (!Exists(window)) return 0;
    for (const WindowNode& n : kTree) {
      // Existence is checked per child, so without a command line the main window's only child is
      // the drawing.
      if (n.parent == window && Exists(n.handle)) return n.handle;
    }
    return 0;
  }
  WindowHandle NextSibling(WindowHandle window) override {
    // The Exists check also guarantees that Node finds an entry, which is why self is dereferenced
    // below without a null test.
    if (!Exists(window) || window == kMainWindow) return 0;
    const WindowNode* self = Node(window);
    bool after = false;
    for (const WindowNode& n : kTree) {
      if (&n == self) {
        after = true;
      } else if (after && n.parent == self->parent && Exists(n.handle)) {
        return n.handle;
      }
    }
    return 0;
  }
  // The length leaves out the terminator, so reading a text of 5 units whole through WindowText
  // takes a bufferChars of 6.
  std::int32_t WindowTextLength(WindowHandle window) override {
    return Exists(window) ? Utf16Length(Text(window)) : 0;
  }
  std::string WindowText(WindowHandle window, std::int32_t bufferChars) override {
    if (!Exists(window) || bufferChars <= 0) return {};
    return TruncateUtf16(Text(window), bufferChars);
  }
  bool SetForegroundWindow(WindowHandle window) override {
    if (!Exists(window)) return false;
    // Only the main window sets the foreground flag; for other existing windows the call succeeds
    // without leaving a trace.
    if (window == kMainWindow) core_->foreground = true;
    return true;
  }

  bool IsEscapeDown() override { return core_->escape; }
  std::uint32_t TickCount() override {
    // The cast wraps as a 32-bit tick counter does: a sum of 4294967300 comes back as 4. Elapsed
    // time must therefore be taken by unsigned subtraction, not by comparing two readings.
    return static_cast<std::uint32_t>(core_->config.startTick + core_->now);
  }
  // Moves the same virtual clock that TickCount reads.
  void Sleep(std::uint32_t milliseconds) override { core_->AdvanceTo(core_->now + milliseconds); }
  void ProcessMessages() override {
    // Both tests are needed: the owner may be unset, and calling an empty std::function throws.
    if (core_->owner != nullptr && core_->owner->onProcessMessages)
      core_->owner->onProcessMessages();
  }

  ScreenSize PrimaryScreenSize() override { return core_->screen; }
  void MessageBox(std::string_view text) override { core_->messageBoxes.emplace_back(text); }

  int CompareTextIgnoreCase(std::string_view a, std::string_view b) override {
    return CompareTextIgnoreCaseLocale(a, b);
  }
  char DecimalSeparator() override { return core_->decimalSeparator; }
  std::string ExecutablePath() override { return core_->executablePath; }

 private:
  static const WindowNode* Node(WindowHandle window) {
    for (const WindowNode& n : kTree) {
      if (n.handle == window) return &n;
    }
    return nullptr;
  }
  // A window exists when its handle is in the tree, the host is alive and, for the command-line
  // chain, the host is configured to have one.
  [[nodiscard]] bool Exists(WindowHandle window) const {
    const WindowNode* n = Node(window);
    if (n == nullptr || !core_->HostAlive()) return false;
    return !n->commandLine || core_->config.commandLine;
  }
  // Does not check existence; the callers do that first. Prompt and history are fetched from the
  // command state on each call, so a length read earlier may not match a later text.
  [[nodiscard]] std::string Text(WindowHandle window) const {
    switch (window) {
      case kMainWindow:
        return core_->config.title;
      case kCommandLineWindow:
        return std::string(kCommandLineTitle);
      case kPromptWindow:
        return core_->commands.CurrentPrompt();
      case kHistoryWindow:
        return core_->commands.History(core_->config.history);
      default:
        return {};
    }
  }

  std::shared_ptr<Core> core_;
};

class SimObjectFactory final : public ObjectFactory {
 public:
  explicit SimObjectFactory(std::shared_ptr<Core> core) : core_(std::move(core)) {}

  DispatchPtr CreateInstance(const Guid& clsid, const Guid& iid) override {
    // The checks run from class to liveness to interface, so an unregistered class is reported as
    // such even when the host is also down.
    if (clsid != ids::kClsidApplication || !core_->config.registered) {
      throw HostError(HostErrorCode::kClassNotRegistered, "CreateInstance", "class not registered");
    }
    if (!core_->HostAlive()) {
      throw HostError(HostErrorCode::kServerUnavailable, "CreateInstance",
                      "the host is not running");
    }
    // The interface is only checked for being one of the three; the same application object is
    // returned for each of them.
    if (iid != ids::kIidApplication && iid != ids::kIidDispatch && iid != ids::kIidUnknown) {
      throw HostError(HostErrorCode::kNoInterface, "CreateInstance", "interface not supported");
    }
    return MakeApplication(core_);
  }
  DispatchPtr GetActiveObject(std::string_view progId) override {
    // Only the spreadsheet can be found this way. Host liveness is not consulted, since the
    // spreadsheet is another program and stays reachable after the host is gone.
    if (!core_->spreadsheetRunning || !EqualsIgnoreAsciiCase(progId, kSpreadsheetProgId)) {
      throw HostError(HostErrorCode::kFailed, "GetActiveObject",
                      "no running object " + std::string(progId));
    }
    return MakeSpreadsheet(core_);
  }

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace

std::unique_ptr<Services> MakeServices(std::shared_ptr<Core> core) {
  return std::make_unique<SimServices>(std::move(core));
}

std::unique_ptr<ObjectFactory> MakeObjectFactory(std::shared_ptr<Core> core) {
  return std::make_unique<SimObjectFactory>(std::move(core));
}

}  // namespace kestrel::sim
