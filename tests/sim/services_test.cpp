// The simulated platform: window tree, virtual clock, keyboard, object factory, spreadsheet.

#include "sim_fixture.h"

namespace kestrel::sim::testing {
namespace {

using ::testing::ElementsAre;

// The chain the tool walks to the history control.
WindowHandle HistoryWindow(Services& s) {
  // Each step takes the handle found by the one before. A missing link gives 0, and the later
  // calls pass that 0 on to the result.
  const WindowHandle main = s.FindTopLevelWindow("nanoCAD 5");
  const WindowHandle commandLine = s.FindChildWindow(main, "Command Line");
  return s.NextSibling(s.FirstChild(s.FirstChild(commandLine)));
}

TEST(SimWindows, MainWindowIsFoundByItsExactTitleWhileTheHostRuns) {
  struct Case {
    const char* name;
    HostConfig config;
    bool closed;
    bool found, enabled;
  };
  // This title begins with the one searched for and still must not match, because the whole title
  // is compared.
  HostConfig other;
  other.title = "nanoCAD 5 - [plan.dwg]";
  HostConfig stopped;
  stopped.running = false;
  // A modal dialog disables the main window but does not hide it: the window is found and reported
  // as not enabled.
  HostConfig modal;
  modal.enabled = false;
  const Case cases[] = {
      {"running", {}, false, true, true},
      {"another title", other, false, false, false},
      {"not running", stopped, false, false, false},
      {"modal dialog open", modal, false, true, false},
      {"closed during the session", {}, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimHost host(c.config);
    if (c.closed) host.CloseHost();
    Services& s = host.services();
    const WindowHandle w = s.FindTopLevelWindow("nanoCAD 5");
    EXPECT_EQ(w != 0, c.found);
    // When the search fails, w is 0, so this also checks that 0 is not taken for a window.
    EXPECT_EQ(s.IsWindow(w), c.found);
    EXPECT_EQ(s.IsWindowEnabled(w), c.enabled);
  }
}

TEST(SimWindows, CommandLineChainLeadsToTheHistory) {
  HostConfig config;
  config.history = "Command: line\r\nSpecify first point:";
  SimHost host(config);
  Services& s = host.services();
  const WindowHandle history = HistoryWindow(s);
  ASSERT_NE(history, 0u);
  // The size passed to WindowText includes the terminator, so the length alone would cut off the
  // last character.
  EXPECT_EQ(s.WindowText(history, s.WindowTextLength(history) + 1), config.history);

  const WindowHandle main = s.FindTopLevelWindow("nanoCAD 5");
  EXPECT_EQ(s.FindChildWindow(main, "Command line"), 0u) << "titles compare exactly";
  EXPECT_EQ(s.NextSibling(history), 0u);

  HostConfig none;
  none.commandLine = false;
  SimHost without(none);
  EXPECT_EQ(HistoryWindow(without.services()), 0u);
  EXPECT_EQ(without.services().WindowTextLength(0), 0);
}

TEST(SimWindows, TextLengthAndTruncationCountUtf16Units) {
  HostConfig config;
  // The literal is split before "b" because b is a hex digit and would otherwise be read as part
  // of the \x9E escape.
  config.history =
      "a\xE5\x9B\xB3\xF0\x9D\x84\x9E"
      "b";  // a, 図 (one unit), U+1D11E (two units), b
  SimHost host(config);
  Services& s = host.services();
  const WindowHandle w = HistoryWindow(s);
  // 1 + 1 + 2 + 1 UTF-16 units make 5, although the UTF-8 string holds 9 bytes.
  EXPECT_EQ(s.WindowTextLength(w), 5);
  struct Case {
    // One unit goes to the terminator. A buffer of 5 leaves 4 units, enough for a, 図 and the pair;
    // a buffer of 4 leaves 3, which would split the pair, so the text stops after 2.
    std::int32_t buffer;
    std::string text;
  };
  const Case cases[] = {
      {6, config.history},
      {5, "a\xE5\x9B\xB3\xF0\x9D\x84\x9E"},
      {4, "a\xE5\x9B\xB3"},  // never half a surrogate pair
      {2, "a"},
      {1, ""},
      {0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.buffer);
    EXPECT_EQ(s.WindowText(w, c.buffer), c.text);
  }
}

TEST_F(SimFixture, ForegroundIsRecordedForTheHostWindow) {
  EXPECT_FALSE(host.foreground());
  EXPECT_TRUE(services().SetForegroundWindow(App().HWND()));
  EXPECT_TRUE(host.foreground());
  EXPECT_FALSE(services().SetForegroundWindow(0x1234));
}

TEST_F(SimFixture, SleepRunsDueActionsInTimeOrder) {
  std::vector<std::string> ran;
  // At takes a delay from the current virtual time, and an action sees the clock at its own due
  // time: this one reads 300 although the second sleep ends at 400.
  host.At(300, [&] { ran.push_back("300@" + std::to_string(host.now())); });
  host.At(100, [&] {
    ran.push_back("100@" + std::to_string(host.now()));
    // Added at 100 with a delay of 50, this is due at 150, still inside the running Sleep(200), so
    // the same sleep must run it too.
    host.At(50, [&] { ran.push_back("150@" + std::to_string(host.now())); });
  });
  // Due at the same time as the action before it; equal times run in the order they were added.
  host.At(100, [&] { ran.push_back("second 100"); });
  host.At(1000, [&] { ran.push_back("late"); });

  const std::uint32_t t0 = services().TickCount();
  services().Sleep(200);
  EXPECT_THAT(ran, ElementsAre("100@100", "second 100", "150@150"));
  services().Sleep(200);
  EXPECT_THAT(ran, ElementsAre("100@100", "second 100", "150@150", "300@300"));
  EXPECT_EQ(services().TickCount() - t0, 400u);
  EXPECT_EQ(host.now(), 400u);
}

TEST(SimClock, TickCountWrapsAt32Bits) {
  HostConfig config;
  config.startTick = 0xFFFFFF00u;
  SimHost host(config);
  Services& s = host.services();
  const std::uint32_t t0 = s.TickCount();
  // 0xFFFFFF00 + 0x180 passes 2^32 and leaves 0x80. The unsigned difference of the two ticks still
  // gives 0x180, so elapsed time must be measured by subtraction, not by comparing ticks.
  s.Sleep(0x180);
  EXPECT_EQ(s.TickCount(), 0x80u);
  EXPECT_EQ(s.TickCount() - t0, 0x180u);
}

TEST_F(SimFixture, KeyboardPumpAndScreen) {
  int pumped = 0;
  host.onProcessMessages = [&] { ++pumped; };
  services().ProcessMessages();
  EXPECT_EQ(pumped, 1);

  EXPECT_FALSE(services().IsEscapeDown());
  host.SetEscape(true);
  EXPECT_TRUE(services().IsEscapeDown());
  host.SetEscape(false);
  EXPECT_FALSE(services().IsEscapeDown());

  EXPECT_EQ(services().PrimaryScreenSize().width, 1920);
  EXPECT_EQ(services().PrimaryScreenSize().height, 1080);
  host.SetScreenSize({800, 600});
  EXPECT_EQ(services().PrimaryScreenSize().width, 800);

  services().MessageBox("ERROR");
  EXPECT_THAT(host.messageBoxes(), ElementsAre("ERROR"));

  EXPECT_EQ(services().DecimalSeparator(), '.');
  host.SetDecimalSeparator(',');
  EXPECT_EQ(services().DecimalSeparator(), ',');
  host.SetExecutablePath("bin/Kestrel");
  EXPECT_EQ(services().ExecutablePath(), "bin/Kestrel");
  EXPECT_EQ(services().CompareTextIgnoreCase("pdfFactory", "PDFFACTORY"), 0);
}

TEST_F(SimFixture, SpreadsheetIsFoundOnlyWhileRunningAndKeepsItsCells) {
  EXPECT_THROW((void)objects().GetActiveObject("Excel.Application"), HostError);
  host.StartSpreadsheet("Book1 - Spreadsheet");
  const DispatchPtr sheet = objects().GetActiveObject("Excel.Application");
  EXPECT_EQ(sheet->Get("Caption").ToText(), "Book1 - Spreadsheet");
  // The cell's address travels as the index argument of the property. Without it the put is
  // refused as an invalid argument, as checked below.
  std::array<Variant, 1> cell{Variant("A1")};
  sheet->Put("Range", Variant("TEST"), cell);
  EXPECT_EQ(host.spreadsheetCells().at("A1"), "TEST");
  EXPECT_EQ(ErrorOf([&] { sheet->Put("Range", Variant("x")); }), HostErrorCode::kInvalidArgument);

  host.CloseHost();
  EXPECT_EQ(sheet->Get("Caption").ToText(), "Book1 - Spreadsheet") << "another program";
  // Both reads of Caption count, the one before the host closed and the one after.
  EXPECT_EQ(Calls("Caption"), 2);
}

}  // namespace
}  // namespace kestrel::sim::testing
