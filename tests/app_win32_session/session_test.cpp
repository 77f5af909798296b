// Kestrel.exe as a person uses it: its real window, clicked with window messages, against the
// simulated host serving a scenario from another process; memo and drawing afterwards are what
// the same scenario gives on Linux.
#include <gtest/gtest.h>
#include <ole2.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/form72.h"
#include "host/com/com_dispatch.h"
#include "platform/text_win32.h"
#include "sim/com/host_ids.h"
#include "tests/replay/json_match.h"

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

DispatchPtr FindControl() {
  const auto until = std::chrono::steady_clock::now() + kStartBound;
  const GUID clsid = [] {
    GUID g{};
    const std::wstring text = WideFromUtf8(sim::ids::kClsidControl.ToString());
    CLSIDFromString(text.c_str(), &g);
    return g;
  }();
  while (std::chrono::steady_clock::now() < until) {
    IUnknown* unknown = nullptr;
    if (SUCCEEDED(GetActiveObject(clsid, nullptr, &unknown)) && unknown != nullptr) {
      IDispatch* dispatch = nullptr;
      unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
      unknown->Release();
      if (dispatch != nullptr) {
        DispatchPtr control = com::WrapDispatch(dispatch);
        dispatch->Release();
        return control;
      }
    }
    std::this_thread::sleep_for(50ms);
  }
  return nullptr;
}

// How many commands the host has been sent so far.
std::size_t CommandsSent(Dispatch& control) {
  return Json::parse(control.Get("Record").ToText()).at("commandsSent").size();
}

std::wstring CaptionOf(std::string_view control) {
  for (const ControlSpec& c : TForm72::Controls()) {
    if (c.name == control) return WideFromUtf8(c.caption);
  }
  return {};
}

class SessionTest : public ::testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  static void TearDownTestSuite() { CoUninitialize(); }
};

TEST_P(SessionTest, MemoAndDrawingAsOnLinux) {
  const fs::path scenarios = KESTREL_SCENARIOS;
  const fs::path scenarioFile = scenarios / (std::string(GetParam()) + ".json");
  const Json scenario = ReadJson(scenarioFile);
  const Json expected = ReadJson(scenarios / (std::string(GetParam()) + ".expected.json"));

  // Kestrel.exe in a folder of its own: its placement file comes and goes with the test.
  const fs::path dir = fs::temp_directory_path() / (std::string("kestrel_session_") + GetParam());
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(KESTREL_EXE, dir / "Kestrel.exe");

  Process server(Quoted(KESTREL_SIMHOST) + L" --parent " + std::to_wstring(GetCurrentProcessId()) +
                 L" " + Quoted(scenarioFile));
  ASSERT_TRUE(server.Started());
  const DispatchPtr control = FindControl();
  ASSERT_NE(control, nullptr) << "the host server did not come up";

  Process kestrel(Quoted(dir / "Kestrel.exe"));
  ASSERT_TRUE(kestrel.Started());
  const HWND window = FindKestrel(kestrel.Id());
  ASSERT_NE(window, nullptr);
  const HWND memo = FindWindowExW(window, nullptr, L"Edit", nullptr);
  ASSERT_NE(memo, nullptr);

  const Json& clicks = scenario.at("clicks");
  for (std::size_t i = 0; i < clicks.size(); ++i) {
    const std::string name = clicks[i].get<std::string>();
    SCOPED_TRACE(name);
    const HWND button = FindWindowExW(window, nullptr, L"Button", CaptionOf(name).c_str());
    ASSERT_NE(button, nullptr);
    // The click returns when the handler has run to its end; the person's input comes meanwhile.
    // On real time the tool's first host calls may take longer than a scenario's times allow, so
    // the person types only once the click has sent the host a command, as one waits for the
    // host's prompt.
    const std::size_t sentBefore = CommandsSent(*control);
    const auto start = std::chrono::steady_clock::now();
    std::thread click([button] { SendMessageW(button, BM_CLICK, 0, 0); });
    for (const Json& event : scenario.value("events", Json::array())) {
      if (event.value("click", 0) != static_cast<int>(i) || !event.contains("input")) continue;
      std::this_thread::sleep_until(start + std::chrono::milliseconds(event.at("at").get<int>()));
      while (CommandsSent(*control) == sentBefore &&
             std::chrono::steady_clock::now() < start + kClickBound) {
        std::this_thread::sleep_for(20ms);
      }
      std::vector<Variant> args{Variant(event.at("input").get<std::string>())};
      control->Call("TypeCommandInput", args);
    }
    click.join();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    RecordProperty(name + "_ms", static_cast<int>(elapsed.count()));
    const Json& step = expected.at("steps").at(i);
    std::string lines;
    for (const Json& line : step.at("memo")) {
      if (!lines.empty()) lines += "\r\n";
      lines += line.get<std::string>();
    }
    EXPECT_EQ(Utf8FromWide(Text(memo)), lines);
    EXPECT_FALSE(IsIconic(window)) << "the window is back after the task";
  }

  if (expected.contains("drawing")) {
    const Json finished = Json::parse(control->Call("Finish").ToText());
    EXPECT_EQ(replay::match::Mismatch(expected.at("drawing"), finished.at("drawing"), "drawing"),
              "");
  }

  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(kestrel.Wait(kStartBound), 0u) << "Kestrel.exe ends with 0 when its window closes";
  EXPECT_TRUE(fs::exists(dir / "Kestrel.ini")) << "the placement is stored beside the exe";
  try {
    control->Call("Quit");
  } catch (const HostError&) {
    // The server may end before its answer reaches us.
  }
  server.Wait(kStartBound);
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, SessionTest,
                         ::testing::Values("button1", "button4_lines_and_circle",
                                           "cut_lines_at_block", "button24_merge_and_cut"));

}  // namespace
}  // namespace kestrel
