/*
 * Attaches to a simulated host, directly and through Button1, and checks the answer, the host's
 * window, Memo1 and the status line afterwards. One table of host set-ups feeds two parameterised
 * tests, so the bare attach and the button are held to the same rows. The fixture turns a row into
 * a host configuration, builds host and form from it, and arms the row's failing call. The
 * remaining tests build their own hosts for attaching without raising the window, for the wording
 * of failures and for a host that has closed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/form72.h"
#include "host/get_host_app.h"
#include "sim/sim_host.h"

namespace kestrel {
namespace {

using Lines = std::vector<std::string>;

const std::string kProgram = "C:\\Program Files\\Host\\nCad.exe";
const std::string kDrawing = "C:\\drawings\\plan.dwg";

// One host set-up with the results both tests expect. attached and hostTouched differ when the
// application was created but a later call of the attach failed: WindowStateReadFails has false
// and true.
struct AttachCase {
  const char* name;
  // Edits a default configuration in place, so a row states just what differs from a running,
  // usable host.
  std::function<void(sim::HostConfig&)> setUp;
  const char* failingMember;  // its first call fails; null for none
  bool attached;              // GetHostApp's answer
  bool hostTouched;           // any host call made at all
  // Lines added before a failure stay: DrawingNameReadFails still shows the program path, while
  // ProgramPathReadFails fails earlier and shows nothing.
  Lines memo;                 // Memo1 after Button1
  // A host that starts at 2 ends at 3; one that starts at 1 or 3 keeps its state.
  std::int32_t hostState;     // the host's window state afterwards
};
// GoogleTest finds this overload by argument type and prints the row's name in failure messages
// instead of its raw bytes.
void PrintTo(const AttachCase& c, std::ostream* os) { *os << c.name; }

// Failures of WindowState and HWND stop the attach itself, so those rows are not attached.
// FullName and ActiveDocument are not needed to attach: GetHostApp still answers true there, and
// the failure shows up in Memo1 alone.
const AttachCase kAttachCases[] = {
    {"Running", [](sim::HostConfig&) {}, nullptr, true, true, {kProgram, kDrawing}, 1},
    {"NotRunning", [](sim::HostConfig& c) { c.running = false; }, nullptr, false, false, {}, 1},
    {"ModalDialogOpen",
     [](sim::HostConfig& c) { c.enabled = false; },
     nullptr,
     false,
     false,
     {},
     1},
    {"OtherVersionTitle",
     [](sim::HostConfig& c) { c.title = "nanoCAD 5.1"; },
     nullptr,
     false,
     false,
     {},
     1},
    {"DrawingNameInTitle",
     [](sim::HostConfig& c) { c.title = "nanoCAD 5 - [plan.dwg]"; },
     nullptr,
     false,
     false,
     {},
     1},
    {"ClassNotRegistered",
     [](sim::HostConfig& c) { c.registered = false; },
     nullptr,
     false,
     false,
     {},
     1},
    {"MinimisedHostIsShown",
     [](sim::HostConfig& c) { c.windowState = 2; },
     nullptr,
     true,
     true,
     {kProgram, kDrawing},
     3},
    {"MaximisedHostKeepsItsState",
     [](sim::HostConfig& c) { c.windowState = 3; },
     nullptr,
     true,
     true,
     {kProgram, kDrawing},
     3},
    {"UnsavedDrawing",
     [](sim::HostConfig& c) { c.fullName = ""; },
     nullptr,
     true,
     true,
     {kProgram, ""},
     1},
    {"NoDrawingOpenKeepsTheFirstLine",
     [](sim::HostConfig& c) { c.documentOpen = false; },
     nullptr,
     true,
     true,
     {kProgram},
     1},
    {"WindowStateReadFails", [](sim::HostConfig&) {}, "WindowState", false, true, {}, 1},
    {"HandleReadFails", [](sim::HostConfig&) {}, "HWND", false, true, {}, 1},
    {"ProgramPathReadFails", [](sim::HostConfig&) {}, "FullName", true, true, {}, 1},
    {"DrawingNameReadFails", [](sim::HostConfig&) {}, "ActiveDocument", true, true, {kProgram}, 1},
};

class AttachTest : public ::testing::TestWithParam<AttachCase> {
 protected:
  // Static because it runs in the constructor's initialiser list, before the host exists.
  static sim::HostConfig Config() {
    sim::HostConfig config;
    GetParam().setUp(config);
    return config;
  }
  // The failure is armed after the form is built and before the test body runs, so the first
  // matching call made by the body is the one that fails.
  AttachTest() : host(Config()), form(host.services(), host.objects()) {
    if (GetParam().failingMember != nullptr) host.FailCall(GetParam().failingMember, 1);
    form.onWindowStateChange = [this](TWindowState s) { windowStates.push_back(s); };
  }

  // Must stay above form: members are initialised in declaration order, and the form is
  // constructed from this host's services and objects.
  sim::SimHost host;
  TForm72 form;
  std::vector<TWindowState> windowStates;
};

TEST_P(AttachTest, GetHostApp) {
  const AttachCase& c = GetParam();
  std::optional<HostApplication> app;
  EXPECT_EQ(GetHostApp(host.services(), host.objects(), app, /*bringToFront=*/true), c.attached);
  // Looking for the window is not counted as a host call, and neither is a refused creation:
  // NotRunning and ClassNotRegistered both expect an empty list.
  EXPECT_EQ(!host.calls().empty(), c.hostTouched);
  EXPECT_EQ(host.windowState(), c.hostState);
  // The handle the application reports is brought to the front once the state was handled.
  if (c.attached) {
    EXPECT_TRUE(host.foreground());
  }
  // Untouched when nothing was created; already set when a call after the creation failed.
  EXPECT_EQ(app.has_value(), c.hostTouched);
}

// Runs the same rows through the form. The fixture is built anew for each test, so the injected
// first-call failure has not been used up by the test above.
TEST_P(AttachTest, Button1ShowsProgramAndDrawing) {
  const AttachCase& c = GetParam();
  form.Button1Click();
  EXPECT_EQ(form.Memo1.Lines(), c.memo);
  EXPECT_EQ(host.windowState(), c.hostState);
  EXPECT_TRUE(windowStates.empty()) << "Button1 asks for no input and never minimises";
  // This holds for the failing rows too: a failed attach or read opens no message box and sends
  // the host no message.
  EXPECT_TRUE(host.messageBoxes().empty());
  EXPECT_TRUE(host.hostMessages().empty());
}

// The row name becomes the end of the test name, as in Cases/AttachTest.GetHostApp/Running, so it
// must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, AttachTest, ::testing::ValuesIn(kAttachCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Starts from the same state 2 as MinimisedHostIsShown, where the attach changes it to 3; here it
// must stay 2.
TEST(GetHostApp, WithoutBringToFrontLeavesTheHostAlone) {
  sim::HostConfig config;
  config.windowState = 2;
  sim::SimHost host(config);
  std::optional<HostApplication> app;
  EXPECT_TRUE(GetHostApp(host.services(), host.objects(), app, /*bringToFront=*/false));
  EXPECT_TRUE(app.has_value());
  EXPECT_EQ(host.windowState(), 2);
  EXPECT_FALSE(host.foreground());
}

// No usable host: Memo1 stays empty and the status line says what a person needs to know.
TEST(GetHostApp, TheStatusLineSaysWhyNothingHappened) {
  struct Case {
    const char* name;
    std::function<void(sim::HostConfig&)> setUp;
    const char* failingMember;
    std::string status;
  };
  // A window of another version is named in the message, while a window of an unrelated program is
  // treated as if nothing were running.
  const Case cases[] = {
      {"not running", [](sim::HostConfig& c) { c.running = false; }, nullptr,
       "Button1 stopped: no window titled \"nanoCAD 5\"; is nanoCAD 5 running?"},
      {"another version", [](sim::HostConfig& c) { c.title = "nanoCAD 23.1"; }, nullptr,
       "Button1 stopped: no window titled \"nanoCAD 5\"; there is \"nanoCAD 23.1\""},
      {"another program", [](sim::HostConfig& c) { c.title = "Other CAD"; }, nullptr,
       "Button1 stopped: no window titled \"nanoCAD 5\"; is nanoCAD 5 running?"},
      {"dialog open", [](sim::HostConfig& c) { c.enabled = false; }, nullptr,
       "Button1 stopped: the \"nanoCAD 5\" window takes no input; is a dialog open in it?"},
      {"class not registered", [](sim::HostConfig& c) { c.registered = false; }, nullptr,
       "Button1 stopped: nanoCAD 5 is not registered for automation: class not registered "
       "(0x80040154)"},
      {"window state unreadable", [](sim::HostConfig&) {}, "WindowState",
       "Button1 stopped: nanoCAD 5 did not answer: WindowState failed: injected fault "
       "(0x80004005)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::HostConfig config;
    c.setUp(config);
    sim::SimHost host(config);
    if (c.failingMember != nullptr) host.FailCall(c.failingMember, 1);
    TForm72 form(host.services(), host.objects());
    // Gives Memo1 known content, so the empty memo below proves that Button1 clears it even when
    // the attach fails.
    form.Memo1.Add("before");
    form.Button1Click();
    EXPECT_TRUE(form.Memo1.Lines().empty());
    EXPECT_EQ(form.Status.Text(), c.status);
  }
  // A host reached clears what the status line said.
  sim::SimHost host;
  TForm72 form(host.services(), host.objects());
  form.Status.SetText("Button1 stopped: earlier");
  form.Button1Click();
  EXPECT_EQ(form.Status.Text(), "");
}

// The host is closed after it was set up and before the form exists, unlike the NotRunning row,
// which is configured as not running from the start.
TEST(GetHostApp, ClosedHostIsNotFound) {
  sim::SimHost host;
  host.CloseHost();
  TForm72 form(host.services(), host.objects());
  form.Button1Click();
  EXPECT_TRUE(form.Memo1.Lines().empty());
}

}  // namespace
}  // namespace kestrel
