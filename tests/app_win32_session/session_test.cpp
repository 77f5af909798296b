// Kestrel.exe as a person uses it: its real window, clicked with window messages, against the
// simulated host serving a scenario from another process; memo and drawing afterwards are what
// the same scenario gives on Linux.
#include <gtest/gtest.h>
#include <ole2.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/form72.h"
#include "app/win32/main_window.h"
#include "host/com/com_dispatch.h"
#include "host/host_objects.h"
#include "host/identifiers.h"
#include "platform/text_win32.h"
#include "replay/com/simhost_process.h"
#include "replay/history_lines.h"
#include "tests/replay/json_match.h"
#include "tests/replay/scenario_names.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

constexpr auto kStartBound = 30s;  // the first activation in a new prefix is slow
constexpr auto kClickBound = 60s;

Json ReadJson(const fs::path& file) {
  std::ifstream in(file);
  return Json::parse(in);
}

std::wstring Text(HWND hwnd) {
  const auto length = SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      SendMessageW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
  return text;
}

// A program started by the test; ended (by its handle) if the test leaves it running.
class Process {
 public:
  explicit Process(std::wstring commandLine) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info_)) {
      info_ = {};
    }
  }
  ~Process() {
    if (info_.hProcess == nullptr) return;
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info_.hProcess, 9);
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  void End() const { TerminateProcess(info_.hProcess, 9); }
  // Until it waits for input with none pending.
  void WaitIdle(std::chrono::milliseconds bound) const {
    WaitForInputIdle(info_.hProcess, static_cast<DWORD>(bound.count()));
  }
  [[nodiscard]] bool Started() const { return info_.hProcess != nullptr; }
  [[nodiscard]] DWORD Id() const { return info_.dwProcessId; }
  // The exit code once it has ended within the bound; STILL_ACTIVE otherwise.
  DWORD Wait(std::chrono::milliseconds bound) const {
    WaitForSingleObject(info_.hProcess, static_cast<DWORD>(bound.count()));
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(info_.hProcess, &code);
    return code;
  }

 private:
  PROCESS_INFORMATION info_{};
};

std::wstring Quoted(const fs::path& p) { return L"\"" + p.wstring() + L"\""; }

// The top-level Kestrel window of that process.
HWND FindKestrel(DWORD processId) {
  const auto until = std::chrono::steady_clock::now() + kStartBound;
  while (std::chrono::steady_clock::now() < until) {
    HWND w = nullptr;
    while ((w = FindWindowExW(nullptr, w, nullptr, L"Kestrel")) != nullptr) {
      DWORD owner = 0;
      GetWindowThreadProcessId(w, &owner);
      if (owner == processId && IsWindowVisible(w)) return w;
    }
    std::this_thread::sleep_for(50ms);
  }
  return nullptr;
}

// The host server for the scenario; ended (told to quit) when the test is done with it.
// rejectCalls, stall: as the server's options.
replay::SimHostProcess StartServer(const fs::path& scenario, int rejectCalls = 0,
                                   std::wstring stall = {}) {
  replay::SimHostOptions options;
  options.scenario = scenario;
  options.rejectCalls = rejectCalls;
  options.stall = std::move(stall);
  return {fs::path(KESTREL_SIMHOST), options};
}

// How many commands the host has been sent so far.
std::size_t CommandsSent(Dispatch& control) {
  return Json::parse(control.Get("Record").ToText()).at("commandsSent").size();
}

// A button of the window, found as a person finds it: by its caption and, where two share one,
// by its place in the order the focus moves through them.
HWND FindButton(HWND window, std::string_view name) {
  const auto& table = TForm72::Controls();
  const auto it = std::find_if(table.begin(), table.end(),
                               [name](const ControlSpec& c) { return c.name == name; });
  if (it == table.end()) return nullptr;
  const auto before = std::count_if(table.begin(), table.end(), [&it](const ControlSpec& c) {
    return c.caption == it->caption && c.tabOrder < it->tabOrder;
  });
  const std::wstring caption = WideFromUtf8(it->caption);
  HWND button = nullptr;
  for (auto i = before; i >= 0; --i) {
    button = FindWindowExW(window, button, L"Button", caption.c_str());
    if (button == nullptr) return nullptr;
  }
  return button;
}

// Times the tool measured are real here and virtual on Linux: a memo line "75msec" is a time.
std::vector<std::string> WithoutTimes(std::vector<std::string> lines) {
  for (std::string& line : lines) {
    const std::size_t digits = line.find_first_not_of("0123456789");
    if (digits > 0 && digits != std::string::npos && line.substr(digits) == "msec") line = "msec";
  }
  return lines;
}

// A message box of Kestrel.exe: its caption tells a task's own box ("") from a failure that a
// handler let through, which the window shows under the program's caption.
struct MessageBoxSeen {
  std::string caption, text;
};

// Message boxes that the process shows are read and closed with OK, as a person does; each is
// noted once, however long it takes to go.
class MessageBoxes {
 public:
  explicit MessageBoxes(DWORD processId) : processId_(processId) {}

  void CloseShown() {
    EnumWindows(
        [](HWND w, LPARAM self) -> BOOL {
          reinterpret_cast<MessageBoxes*>(self)->Consider(w);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(this));
  }
  std::vector<MessageBoxSeen> Take() { return std::exchange(seen_, {}); }

 private:
  void Consider(HWND w) {
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    wchar_t className[16] = {};
    GetClassNameW(w, className, 16);
    if (owner != processId_ || std::wstring_view(className) != L"#32770" || !IsWindowVisible(w)) {
      return;
    }
    if (std::find(closed_.begin(), closed_.end(), w) == closed_.end()) {
      MessageBoxSeen box{Utf8FromWide(Text(w)), {}};
      // The text is the static control that has one; the icon's has none.
      HWND child = nullptr;
      while ((child = FindWindowExW(w, child, L"Static", nullptr)) != nullptr) {
        if (const std::wstring t = Text(child); !t.empty()) box.text = Utf8FromWide(t);
      }
      seen_.push_back(std::move(box));
      closed_.push_back(w);
    }
    PostMessageW(w, WM_COMMAND, IDOK, 0);
  }

  DWORD processId_;
  std::vector<HWND> closed_;
  std::vector<MessageBoxSeen> seen_;
};

// The Escape key on the keyboard: pressed, it goes to whichever window has the focus, and every
// program reading the key state sees it held.
class EscapeKey {
 public:
  EscapeKey() = default;
  ~EscapeKey() {
    if (down_) Press(false);
  }
  EscapeKey(const EscapeKey&) = delete;
  EscapeKey& operator=(const EscapeKey&) = delete;

  void Press(bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = VK_ESCAPE;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(VK_ESCAPE, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &input, sizeof input);
    down_ = down;
  }

 private:
  bool down_ = false;
};

// ComboBox1 as the window shows it.
Json ComboShown(HWND combo) {
  Json items = Json::array();
  const auto count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const auto index = static_cast<WPARAM>(i);
    std::wstring item(static_cast<std::size_t>(SendMessageW(combo, CB_GETLBTEXTLEN, index, 0)) + 1,
                      L'\0');
    item.resize(static_cast<std::size_t>(
        SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(item.data()))));
    items.push_back(Utf8FromWide(item));
  }
  return {{"items", std::move(items)},
          {"index", static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0))},
          {"text", Utf8FromWide(Text(combo))}};
}

// A step's fields that Kestrel.exe shows or the host records; the window's state changes and
// the virtual time are kestrel-replay's alone, and the status line is compared by its last text.
Json Observable(const Json& step) {
  Json out = step;
  for (const char* key : {"click", "windowStates", "elapsedMs", "status"}) out.erase(key);
  if (out.contains("memo")) out["memo"] = WithoutTimes(out["memo"].get<std::vector<std::string>>());
  return out;
}

class SessionTest : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  static void TearDownTestSuite() { CoUninitialize(); }
};

TEST_P(SessionTest, MemoAndDrawingAsOnLinux) {
  const fs::path scenarios = KESTREL_SCENARIOS;
  const fs::path scenarioFile = scenarios / (GetParam() + ".json");
  const Json scenario = ReadJson(scenarioFile);
  const Json expected = ReadJson(scenarios / (GetParam() + ".expected.json"));

  // Kestrel.exe in a folder of its own: its placement file comes and goes with the test.
  const fs::path dir = fs::temp_directory_path() / ("kestrel_session_" + GetParam());
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(KESTREL_EXE, dir / "Kestrel.exe");

  // However the test ends, the server is told to quit, so that it takes its registrations with
  // it and the next session finds only its own.
  replay::SimHostProcess server = StartServer(scenarioFile);
  const DispatchPtr control = server.Control();

  Process kestrel(Quoted(dir / "Kestrel.exe"));
  ASSERT_TRUE(kestrel.Started());
  const HWND window = FindKestrel(kestrel.Id());
  ASSERT_NE(window, nullptr);
  const HWND memo = FindWindowExW(window, nullptr, L"Edit", nullptr);
  ASSERT_NE(memo, nullptr);
  const HWND combo = FindWindowExW(window, nullptr, L"ComboBox", nullptr);
  ASSERT_NE(combo, nullptr);
  const HWND status = FindWindowExW(window, nullptr, L"Static", nullptr);
  ASSERT_NE(status, nullptr);
  MessageBoxes boxes(kestrel.Id());

  // A live scenario has CheckBox1 on before the first click, and Kestrel.exe subscribed to the
  // server's document.
  const bool live = scenario.value("live", false);
  if (live) {
    const HWND check = FindButton(window, "CheckBox1");
    ASSERT_NE(check, nullptr);
    SendMessageW(check, BM_CLICK, 0, 0);
    const auto until = std::chrono::steady_clock::now() + kStartBound;
    while (Utf8FromWide(Text(status)) != "live: on" && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(Utf8FromWide(Text(status)), "live: on");
  }

  const Json& clicks = scenario.at("clicks");
  for (std::size_t i = 0; i < clicks.size(); ++i) {
    const Json& click = clicks[i];
    SCOPED_TRACE(click.dump());
    const Json before = Json::parse(control->Get("Record").ToText());
    control->Call("ResetCalls");
    // What the person does runs on a thread of its own and returns when the handler has run to
    // its end; the person's timed input comes meanwhile.
    std::function<void()> perform;
    if (click.is_string()) {
      const HWND button = FindButton(window, click.get<std::string>());
      ASSERT_NE(button, nullptr);
      perform = [button] { SendMessageW(button, BM_CLICK, 0, 0); };
    } else if (click.contains("combo")) {
      // Chosen from the list: the list's selection, and the box tells its window.
      const std::wstring item = WideFromUtf8(click.at("combo").get<std::string>());
      const auto index = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                      reinterpret_cast<LPARAM>(item.c_str()));
      ASSERT_NE(index, CB_ERR) << "ComboBox1 shows no such item";
      perform = [window, combo, index] {
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageW(window, WM_COMMAND,
                     MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(combo)), CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(combo));
      };
    } else if (click.contains("comboText")) {
      // Typed over the box's text in one piece, as a paste over the selected text puts it.
      const HWND edit = FindWindowExW(combo, nullptr, L"Edit", nullptr);
      ASSERT_NE(edit, nullptr);
      perform = [edit, text = WideFromUtf8(click.at("comboText").get<std::string>())] {
        SendMessageW(edit, EM_SETSEL, 0, -1);
        SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
      };
    } else {
      // Typed into the host's own command line; the tool has no part in it.
      std::vector<Variant> args{Variant(click.at("hostCommand").get<std::string>())};
      control->Call("TypeCommandInput", args);
      perform = [] {};
    }
    EscapeKey escape;  // let go when the click is over, as the person lets it go at the latest
    std::atomic<bool> done = false;
    const auto start = std::chrono::steady_clock::now();
    std::thread person([&perform, &done] {
      perform();
      done = true;
    });
    // Waits till `until` or till `over` says so, closing what message boxes come meanwhile.
    const auto waitUntil = [&](std::chrono::steady_clock::time_point until, const auto& over) {
      while (std::chrono::steady_clock::now() < until && !over()) {
        boxes.CloseShown();
        std::this_thread::sleep_for(20ms);
      }
    };
    const auto clickEnded = [&done] { return done.load(); };
    const std::size_t sentBefore = before.at("commandsSent").size();
    // The person answers the host's prompt once the click has sent the host what it sends before
    // it waits: every command the click sends, or those that came when no more come for a second.
    // On real time the tool's first host calls may take longer than a scenario's times allow.

    const std::size_t commandsExpected =
        expected.at("steps").at(i).value("commandsSent", Json::array()).size();
    const auto waitForPrompt = [&] {
      std::size_t seen = CommandsSent(*control);
      auto changed = std::chrono::steady_clock::now();
      waitUntil(start + kClickBound, [&] {
        const std::size_t now = CommandsSent(*control);
        if (now != seen) {
          seen = now;
          changed = std::chrono::steady_clock::now();
        }
        if (now == sentBefore) return false;
        return now - sentBefore >= commandsExpected ||
               std::chrono::steady_clock::now() - changed > 1s;
      });
    };
    bool timed = false;
    // How much later than the scenario says the person acts, having waited for the host's
    // prompt: the events after keep their distances (an Escape held stays held as long).
    std::chrono::steady_clock::duration late{};
    for (const Json& event : scenario.value("events", Json::array())) {
      if (event.value("click", 0) != static_cast<int>(i)) continue;
      timed = true;
      const auto due = start + std::chrono::milliseconds(event.at("at").get<int>());
      waitUntil(due + late, clickEnded);
      const auto waitedForPrompt = [&] {
        // A command typed into the host has its prompt up once the typing call returns.
        if (click.contains("hostCommand")) return;
        waitForPrompt();
        late = std::max(late, std::chrono::steady_clock::now() - due);
      };
      if (event.contains("input")) {
        waitedForPrompt();
        std::vector<Variant> args{Variant(event.at("input").get<std::string>())};
        control->Call("TypeCommandInput", args);
      } else if (event.contains("closeHost")) {
        control->Call("CloseHost");
      } else if (event.contains("run")) {
        // A second button clicked while the first waits: its click is queued for the window,
        // which takes it when the waiting handler processes its messages.
        const HWND other = FindButton(window, event.at("run").get<std::string>());
        EXPECT_NE(other, nullptr);
        PostMessageW(other, BM_CLICK, 0, 0);
      } else if (event.contains("keyDown") || event.contains("keyUp")) {
        const bool down = event.contains("keyDown");
        EXPECT_EQ(event.at(down ? "keyDown" : "keyUp"), "Escape");
        // Escape held while the host waits for the person, as the scenario holds it.
        if (down && commandsExpected > 0) waitedForPrompt();
        escape.Press(down);
      } else {
        ADD_FAILURE() << "not an input Kestrel.exe can be given from outside: " << event.dump();
      }
    }
    waitUntil(start + kClickBound, clickEnded);
    // A button clicked while the handler waited may run after it, before the window is idle.
    kestrel.WaitIdle(kStartBound);
    // The live reaction to a host command comes at a later pass of Kestrel.exe's message pump:
    // the step is over once the tool has made the calls the reaction makes in one process and
    // said so on the status line.
    const Json& expectedStep = expected.at("steps").at(i);
    const bool reacts = live && click.contains("hostCommand") && expectedStep.contains("status");
    if (reacts) {
      const std::string said = expectedStep.at("status").back().get<std::string>();
      waitUntil(start + kClickBound, [&] {
        return Utf8FromWide(Text(status)) == said &&
               replay::match::Mismatch(expectedStep.at("calls"),
                                       Json::parse(control->Get("Record").ToText()).at("calls"),
                                       "") == "";
      });
    }
    boxes.CloseShown();
    const bool ended = done;
    if (!ended) kestrel.End();  // so that the click returns
    person.join();
    ASSERT_TRUE(ended) << "the click did not end";
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    RecordProperty("click" + std::to_string(i) + "_ms", static_cast<int>(elapsed.count()));

    Json after = Json::parse(control->Get("Record").ToText());
    const auto since = [&](const char* key) {
      const Json& all = after.at(key);
      const std::size_t from = std::min(before.at(key).size(), all.size());
      return Json(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
    };
    TMemo shown;
    shown.SetText(Utf8FromWide(Text(memo)));
    Json actual;
    actual["memo"] = WithoutTimes(shown.Lines());
    actual["hostMessages"] = since("hostMessages");
    if (click.contains("hostCommand")) {
      actual["hostMessages"] =
          replay::NewLines(replay::HistoryLines(before.at("history").get<std::string>()),
                           replay::HistoryLines(after.at("history").get<std::string>()));
    }
    actual["commandsSent"] = since("commandsSent");
    actual["launched"] = since("launched");
    actual["combo"] = ComboShown(combo);
    actual["calls"] = after.at("calls");
    actual["messageBoxes"] = Json::array();
    actual["failures"] = Json::array();
    for (const MessageBoxSeen& box : boxes.Take()) {
      actual[box.caption.empty() ? "messageBoxes" : "failures"].push_back(box.text);
    }

    const Json& step = expected.at("steps").at(i);
    Json wanted = Observable(step);
    // A handler that waits for the person's input polls the host until it comes: on real time
    // the number of those calls is the wait's length, not the tool's behaviour.
    // A live reaction polls nothing: its calls are compared.
    if (timed && !reacts) wanted.erase("calls");
    EXPECT_EQ(replay::match::Mismatch(wanted, actual, "step"), "");
    // The status line keeps the last text the task set.
    if (step.contains("status")) {
      EXPECT_EQ(Utf8FromWide(Text(status)), step.at("status").back().get<std::string>());
    }
    EXPECT_FALSE(IsIconic(window)) << "the window is back after the task";
  }

  // The host, its layout, the spreadsheet and the drawing at the end.
  Json closing = expected;
  closing.erase("steps");
  const Json finished = Json::parse(control->Call("Finish").ToText());
  EXPECT_EQ(replay::match::Mismatch(closing, finished, ""), "");

  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(kestrel.Wait(kStartBound), 0u) << "Kestrel.exe ends with 0 when its window closes";
  EXPECT_TRUE(fs::exists(dir / "Kestrel.ini")) << "the placement is stored beside the exe";
  fs::remove_all(dir);
}

// Every scenario of tests/replay/scenarios but these. Left out: button23_timeout, whose handler
// gives up after its 60-second wait, a minute of real time here.
std::vector<std::string> SessionScenarios() {
  std::vector<std::string> names = replay::ScenarioNames(KESTREL_SCENARIOS);
  std::erase(names, "button23_timeout");
  return names;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, SessionTest, ::testing::ValuesIn(SessionScenarios()));

// Across the process boundary: the window closed while a task waits, and a host that stays busy.
class BoundaryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  static void TearDownTestSuite() { CoUninitialize(); }

  // Kestrel.exe in a folder of its own, its window found.
  void StartKestrel(const std::string& name) {
    dir_ = fs::temp_directory_path() / ("kestrel_boundary_" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy_file(KESTREL_EXE, dir_ / "Kestrel.exe");
    kestrel_ = std::make_unique<Process>(Quoted(dir_ / "Kestrel.exe"));
    ASSERT_TRUE(kestrel_->Started());
    window_ = FindKestrel(kestrel_->Id());
    ASSERT_NE(window_, nullptr);
    status_ = FindWindowExW(window_, nullptr, L"Static", nullptr);
    ASSERT_NE(status_, nullptr);
  }
  void TearDown() override {
    EndClick();
    kestrel_.reset();
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // A person clicks the button: on a thread of its own, which returns when the handler has run
  // to its end.
  void Click(std::string_view name) {
    const HWND button = FindButton(window_, name);
    ASSERT_NE(button, nullptr) << name;
    clicked_ = false;
    person_ = std::thread([this, button] {
      SendMessageW(button, BM_CLICK, 0, 0);
      clicked_ = true;
    });
  }
  [[nodiscard]] bool ClickEnds(std::chrono::milliseconds bound) {
    return WaitFor([this] { return clicked_.load(); }, bound);
  }
  // The click's thread joined; a click still running is ended with the process.
  void EndClick() {
    if (!person_.joinable()) return;
    if (!clicked_) kestrel_->End();
    person_.join();
  }
  // Whether the status line shows the text within the bound; what it showed when not.
  [[nodiscard]] ::testing::AssertionResult StatusShows(std::string_view text,
                                                       std::chrono::milliseconds bound) {
    const std::wstring wanted = WideFromUtf8(text);
    if (WaitFor([&] { return Text(status_) == wanted; }, bound)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the status line said " << Utf8FromWide(Text(status_));
  }

  // Until the condition holds or the bound passes; whether it held.
  static bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

  fs::path dir_;
  std::unique_ptr<Process> kestrel_;
  HWND window_ = nullptr;
  HWND status_ = nullptr;
  std::thread person_;
  std::atomic<bool> clicked_ = false;
};

// Closing Kestrel while a task waits for the line the person draws in the host: the wait ends
// as a cancel, the process ends, and the host hears nothing from it after the window has gone,
// even when the person then draws the line.
TEST_F(BoundaryTest, ClosingTheWindowEndsAWaitingTaskAndTheProcess) {
  struct Case {
    const char* button;
    bool personDrawsAfterwards;
  };
  for (const Case& c : {Case{"Button23", false}, Case{"Button24", true}}) {
    SCOPED_TRACE(c.button);
    const fs::path scenario = fs::path(KESTREL_SCENARIOS) / "button24_merge_and_cut.json";
    replay::SimHostProcess server = StartServer(scenario);
    const DispatchPtr control = server.Control();
    StartKestrel(c.button);
    const HWND button = FindButton(window_, c.button);
    ASSERT_NE(button, nullptr);
    PostMessageW(button, BM_CLICK, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return CommandsSent(*control) == 1; }, kClickBound))
        << "the task did not start the host's line command";

    PostMessageW(window_, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(window_); }, kStartBound));
    const Json callsAtClose = Json::parse(control->Get("Record").ToText()).at("calls");
    if (c.personDrawsAfterwards) {
      for (const char* input : {"5,0", "30,0"}) {
        std::vector<Variant> args{Variant(std::string(input))};
        control->Call("TypeCommandInput", args);
      }
    }
    // Well inside the wait's minute: the process does not wait on after its window.
    EXPECT_EQ(kestrel_->Wait(10s), 0u) << "Kestrel.exe lived on after its window closed";
    const Json record = Json::parse(control->Get("Record").ToText());
    EXPECT_EQ(record.at("calls"), callsAtClose) << "host calls after the window had gone";
    EXPECT_EQ(record.at("commandsSent").size(), 1u);
    try {
      control->Call("Quit");
    } catch (const HostError&) {
      // The server may end before its answer reaches us.
    }
    server.Wait(kStartBound);
    TearDown();
  }
}

// Another client of the host, here this test in its own process, cancels the host's line command
// while Button24 waits for the person's line and draws a line of its own across both blocks: the
// waiting task does not take it, so it is neither merged nor cut, and the task says the command
// ended.
TEST_F(BoundaryTest, AnotherClientsLineIsNotTheDrawnLine) {
  const fs::path scenario = fs::path(KESTREL_SCENARIOS) / "button24_merge_and_cut.json";
  replay::SimHostProcess server = StartServer(scenario);
  const DispatchPtr control = server.Control();
  StartKestrel("another_client");
  Click("Button24");
  EXPECT_TRUE(WaitFor([&] { return CommandsSent(*control) == 1; }, kClickBound))
      << "the task did not start the host's line command";

  IDispatch* object = nullptr;
  GUID clsid{};
  CLSIDFromString(WideFromUtf8(ids::kClsidApplication.ToString()).c_str(), &clsid);
  ASSERT_TRUE(SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                         reinterpret_cast<void**>(&object))));
  const HostApplication other(com::WrapDispatch(object));
  object->Release();
  const HostDocument doc = other.ActiveDocument();
  doc.SendCommand("^C");
  const HostLine line = doc.ModelSpace().AddLine(MakePoint3(5, 0, 0), MakePoint3(30, 0, 0));
  // The person then draws into a host whose line command has gone.
  for (const char* input : {"5,0", "30,0"}) {
    std::vector<Variant> args{Variant(std::string(input))};
    control->Call("TypeCommandInput", args);
  }
  EXPECT_TRUE(ClickEnds(kClickBound));
  EndClick();
  TMemo shown;
  shown.SetText(Utf8FromWide(Text(FindWindowExW(window_, nullptr, L"Edit", nullptr))));
  EXPECT_EQ(shown.Lines(), std::vector<std::string>{"1"});
  EXPECT_EQ(Utf8FromWide(Text(status_)), status::kCommandEnded.english);
  EXPECT_EQ(Json::parse(control->Get("Record").ToText()).at("commandsSent"),
            Json::array({"line\r", "^C"}))
      << "the task ended a command it did not start";
  // Two lines, two blocks and this client's line, none of them changed.
  EXPECT_EQ(doc.ModelSpace().Count(), 5);
  EXPECT_EQ(ToDoubles(line.StartPoint()), (std::vector<double>{5, 0, 0}));
  EXPECT_EQ(ToDoubles(line.EndPoint()), (std::vector<double>{30, 0, 0}));
  PostMessageW(window_, WM_CLOSE, 0, 0);
  EXPECT_EQ(kestrel_->Wait(kStartBound), 0u);
}

// A host that rejects every call: the window stays alive and says so, Escape stops the retries
// and the task, and the status line gives the reason.
TEST_F(BoundaryTest, ABusyHostIsSaidAndEscapeStopsTheRetries) {
  const fs::path scenario = fs::path(KESTREL_SCENARIOS) / "button1.json";
  // Its control object is never asked for: it too would be refused.
  const replay::SimHostProcess server = StartServer(scenario, -1);
  StartKestrel("busy");
  Click("Button1");
  EXPECT_TRUE(StatusShows(status::kBusy.english, 20s));
  {
    EscapeKey escape;
    escape.Press(true);
    EXPECT_TRUE(ClickEnds(20s)) << "Escape did not stop the task";
  }
  EndClick();
  EXPECT_EQ(Utf8FromWide(Text(status_)),
            "Button1 stopped: nanoCAD 5 was busy; the retries were stopped");
  PostMessageW(window_, WM_CLOSE, 0, 0);
  EXPECT_EQ(kestrel_->Wait(kStartBound), 0u);
  // The host's own window closed: the server takes its registrations with it.
  if (const HWND host = FindWindowW(nullptr, L"nanoCAD 5"); host != nullptr) {
    PostMessageW(host, WM_CLOSE, 0, 0);
  }
  EXPECT_NE(server.Wait(kStartBound), STILL_ACTIVE);
}

// A host that froze inside a call: after a while the status line says the tool waits, and
// Escape or closing the window cancels the call, so that the task stops with that reason instead
// of waiting on.
TEST_F(BoundaryTest, ACallThatDoesNotComeBackIsSaidAndCancelled) {
  for (const bool byClosing : {false, true}) {
    SCOPED_TRACE(byClosing ? "closing the window" : "Escape");
    const fs::path scenario = fs::path(KESTREL_SCENARIOS) / "button1.json";
    replay::SimHostProcess server = StartServer(scenario, 0, L"FullName");
    const DispatchPtr control = server.Control();
    StartKestrel(byClosing ? "stalled_close" : "stalled_escape");
    Click("Button1");
    EXPECT_TRUE(StatusShows(status::kCallOut.english, 10s));
    {
      EscapeKey escape;
      if (byClosing) {
        PostMessageW(window_, WM_CLOSE, 0, 0);
      } else {
        escape.Press(true);
      }
      // At once on Windows; Wine fails the cancelled call only when the host answers.
      EXPECT_TRUE(ClickEnds(15s)) << "the call was not cancelled";
    }
    EndClick();
    // The task asked nothing more once its call was cancelled.
    EXPECT_EQ(Json::parse(control->Get("Record").ToText()).at("calls").value("ActiveDocument", 0),
              0);
    if (!byClosing) {
      EXPECT_EQ(Utf8FromWide(Text(status_)),
                "Button1 stopped: FullName failed: nanoCAD 5 did not answer; the call was "
                "cancelled");
      PostMessageW(window_, WM_CLOSE, 0, 0);
    }
    EXPECT_EQ(kestrel_->Wait(kStartBound), 0u);
    try {
      control->Call("Quit");
    } catch (const HostError&) {
      // The server may end before its answer reaches us.
    }
    EXPECT_NE(server.Wait(kStartBound), STILL_ACTIVE);
    TearDown();
  }
}

// A replay started while another host server is registered in the same Wine session never
// drives that one: it stops with a failure, and the other host hears nothing of it.
TEST_F(BoundaryTest, AReplayNeverDrivesAnotherServer) {
  const fs::path scenarios = KESTREL_SCENARIOS;
  replay::SimHostProcess other = StartServer(scenarios / "button1.json");
  const DispatchPtr control = other.Control();
  const Process replay(Quoted(KESTREL_REPLAY_EXE) + L" " +
                       Quoted(scenarios / "cut_lines_at_block.json"));
  ASSERT_TRUE(replay.Started());
  const DWORD code = replay.Wait(kClickBound);
  EXPECT_NE(code, 0u) << "the replay ran against another host";
  EXPECT_NE(code, STILL_ACTIVE);
  const Json record = Json::parse(control->Get("Record").ToText());
  EXPECT_TRUE(record.at("calls").empty()) << "the other host was called: " << record.dump();
  try {
    control->Call("Quit");
  } catch (const HostError&) {
    // The server may end before its answer reaches us.
  }
  EXPECT_NE(other.Wait(kStartBound), STILL_ACTIVE);
}

// One Kestrel per desktop session: a second start brings the running window back and ends.
TEST_F(BoundaryTest, ASecondStartBringsTheRunningOneToTheFront) {
  StartKestrel("single");
  SendMessageW(window_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ASSERT_TRUE(WaitFor([&] { return IsIconic(window_) != FALSE; }, kStartBound));
  const Process second(Quoted(dir_ / "Kestrel.exe"));
  ASSERT_TRUE(second.Started());
  EXPECT_EQ(second.Wait(kStartBound), 0u) << "the second Kestrel.exe stayed";
  EXPECT_TRUE(WaitFor([&] { return IsIconic(window_) == FALSE; }, kStartBound))
      << "the running window was not brought back";
  int windows = 0;
  HWND w = nullptr;
  while ((w = FindWindowExW(nullptr, w, L"KestrelForm72", nullptr)) != nullptr) ++windows;
  EXPECT_EQ(windows, 1);
  PostMessageW(window_, WM_CLOSE, 0, 0);
  EXPECT_EQ(kestrel_->Wait(kStartBound), 0u);
}

}  // namespace
}  // namespace kestrel
