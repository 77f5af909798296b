// Plotting: the fixed plot profile for a picked window with the host's preview, and the lists of
// plot devices, style tables and papers.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/form_fixture.h"
#include "tests/support/test_names.h"

namespace kestrel::testing {
namespace {

using Lines = std::vector<std::string>;

class PlotTest : public FormFixture {
 protected:
  // Names of the layout members the host recorded, in the order they were written; the refresh
  // calls appear among them.
  Lines SettingMembers() const {
    Lines out;
    for (const sim::LayoutSetting& s : host.layoutSettings()) out.push_back(s.member);
    return out;
  }
  const std::vector<sim::Prompt>& prompts() { return host.script().prompts(); }
};

// ---------------------------------------------------------------------------------------------
// Button8

const Lines kProfile{"RefreshPlotDeviceInfo", "ConfigName",    "CanonicalMediaName",
                     "PlotRotation",          "StyleSheet",    "PlotWithPlotStyles",
                     "PlotWithLineweights",   "CenterPlot",    "PaperUnits",
                     "ScaleLineweights",      "PlotType",      "SetWindowToPlot",
                     "UseStandardScale",      "StandardScale", "SetCustomScale",
                     "RefreshPlotDeviceInfo"};

TEST_F(PlotTest, Button8SetsTheProfileInOrderAndPreviews) {
  // The second corner lies to the lower left: both go to the plot window in picking order.
  host.script().Push(sim::PickPoint{{10, 20, 0}});
  host.script().Push(sim::PickPoint{{-4, 5, 0}});
  // Clears the call counts so that the Calls() checks below see only what the click does.
  host.ResetCalls();
  // Messages shown and previews made when the window changed state: it comes back as soon as the
  // preview ends, before the "Printing : " line.
  std::vector<std::pair<std::size_t, int>> seenAtChange;
  // Assigning a handler replaces any set before, so this one records the state in windowStates
  // itself besides noting the two counts.
  form.onWindowStateChange = [this, &seenAtChange](TWindowState state) {
    windowStates.push_back(state);
    seenAtChange.emplace_back(host.hostMessages().size(), host.previews());
  };

  form.Button8Click();

  ASSERT_EQ(prompts().size(), 2u);
  EXPECT_EQ(prompts()[0].kind, sim::PromptKind::kPoint);
  EXPECT_EQ(prompts()[0].text, "印刷範囲の 1 点目を指示");
  EXPECT_FALSE(prompts()[0].base.has_value());
  EXPECT_EQ(prompts()[1].kind, sim::PromptKind::kCorner);
  EXPECT_EQ(prompts()[1].text, "2 点目を指示");
  // The first pick becomes the base point of the corner prompt, while the first prompt has none.
  EXPECT_EQ(prompts()[1].base, (sim::Vec3{10, 20, 0}));

  // This has to stop the test on failure: the checks below index the rows by their position in
  // kProfile, up to row 14.
  ASSERT_EQ(SettingMembers(), kProfile);
  const auto& s = host.layoutSettings();
  // Row is a position in kProfile and k the argument of that call. Only SetWindowToPlot (row 11)
  // and SetCustomScale (row 14) are read with k = 1.
  const auto value = [&](std::size_t row, std::size_t k = 0) { return s[row].values.at(k); };
  EXPECT_EQ(value(1).ToText(), "pdfFactory");
  EXPECT_EQ(value(2).ToText(), "A4");
  EXPECT_EQ(value(3).ToInt32(), 1);
  EXPECT_EQ(value(4).ToText(), "monochrome.ctb");
  // PlotWithPlotStyles, PlotWithLineweights, CenterPlot and UseStandardScale. The type is checked
  // too, because an integer -1 would convert to the same number as True.
  for (std::size_t row : {5u, 6u, 7u, 12u}) {
    SCOPED_TRACE(s[row].member);
    EXPECT_EQ(value(row).type(), VarType::kBool);
    EXPECT_EQ(value(row).ToInt32(), -1);
  }
  EXPECT_EQ(value(8).ToInt32(), 1);
  EXPECT_EQ(value(9).ToInt32(), 0);
  EXPECT_EQ(value(10).ToInt32(), 4);
  EXPECT_EQ(value(11, 0), MakePoint3(10, 20, 0));
  EXPECT_EQ(value(11, 1), MakePoint3(-4, 5, 0));
  EXPECT_EQ(value(13).ToInt32(), 0);
  EXPECT_EQ(value(14, 0).ToDouble(), 1.0);
  EXPECT_EQ(value(14, 1).ToDouble(), 1.414);

  EXPECT_EQ(Calls("Activate"), 1);
  EXPECT_EQ(Calls("Regen"), 1);
  EXPECT_EQ(Calls("NumberOfCopies"), 1);
  EXPECT_EQ(Calls("DisplayPlotPreview"), 1);
  EXPECT_EQ(host.previews(), 1);
  EXPECT_EQ(host.hostMessages(), (Lines{"pdfFactory", "Printing : C:\\drawings\\plan.dwg"}));
  EXPECT_TRUE(memo().empty());
  ExpectMinimisedAndRestored();
  // On minimising there was no message and no preview yet. On restoring there was one of each, so
  // "pdfFactory" was shown before the window came back and the "Printing : " line after it.
  EXPECT_EQ(seenAtChange, (std::vector<std::pair<std::size_t, int>>{{0, 0}, {1, 1}}));
  // The click must let go of each host object it obtained, or the count stays above 0.
  EXPECT_EQ(host.liveObjects(), 0);
}

struct CancelCase {
  const char* name;
  std::vector<sim::Answer> answers;
  // Number of prompts the host showed: 1 when the first is cancelled, as the corner is then not
  // asked for.
  std::size_t prompts;
};

class Button8Cancel : public PlotTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(Button8Cancel, ChangesNothingAndRestores) {
  // The answers are queued before the click and used up by the prompts in this order.
  for (const sim::Answer& a : GetParam().answers) host.script().Push(a);

  form.Button8Click();

  EXPECT_EQ(prompts().size(), GetParam().prompts);
  // Both points are asked for before the first layout setting is written, so a cancel at either
  // one leaves the layout untouched.
  EXPECT_TRUE(host.layoutSettings().empty());
  EXPECT_EQ(host.previews(), 0);
  EXPECT_TRUE(host.hostMessages().empty());
  EXPECT_EQ(windowStates,
            (std::vector<TWindowState>{TWindowState::kMinimised, TWindowState::kNormal}));
}

INSTANTIATE_TEST_SUITE_P(
    Picks, Button8Cancel,
    ::testing::Values(CancelCase{"AtFirstPoint", {sim::Cancel{}}, 1},
                      CancelCase{"AtCorner", {sim::PickPoint{{1, 2, 0}}, sim::Cancel{}}, 2}),
    CaseName<CancelCase>);

// One thing the profile needs is taken out of the host's configuration, and the click must stop at
// the setting that names it.
struct MissingCase {
  const char* name;
  std::function<void(sim::HostConfig&)> remove;
  std::size_t settingsMade;  // rows of the profile recorded before the refusal
};

class Button8Missing : public PlotTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(Button8Missing, KeepsTheSettingsMadeAndShowsNothing) {
  // The configuration changes before the click, and both picks succeed, so the refusal comes from
  // the profile and not from the prompts.
  GetParam().remove(host.config());
  host.script().Push(sim::PickPoint{{0, 0, 0}});
  host.script().Push(sim::PickPoint{{10, 10, 0}});

  form.Button8Click();

  // The settings made are the first rows of kProfile; the refused one is not recorded. Without the
  // style table, for example, 4 rows remain, ending with PlotRotation, and StyleSheet is the one
  // refused.
  EXPECT_EQ(SettingMembers(),
            Lines(kProfile.begin(),
                  kProfile.begin() + static_cast<std::ptrdiff_t>(GetParam().settingsMade)));
  EXPECT_EQ(host.previews(), 0);
  // Not even the "pdfFactory" message appears, since the refusal comes before it.
  EXPECT_TRUE(host.hostMessages().empty());
  ExpectMinimisedAndRestored();
}

INSTANTIATE_TEST_SUITE_P(
    Profile, Button8Missing,
    ::testing::Values(MissingCase{"Device",
                                  [](sim::HostConfig& c) {
                                    // A device is still present, but not the one ConfigName asks
                                    // for, so only the first refresh is recorded.
                                    c.plotDevices = {{"Plotter", {{"A4", "A4"}}}};
                                  },
                                  1},
                      MissingCase{"Paper",
                                  [](sim::HostConfig& c) {
                                    // The device is accepted here and its paper A4 is not: the
                                    // refresh and ConfigName make 2 rows.
                                    c.plotDevices[0].papers = {{"A3", "A3"}};
                                  },
                                  2},
                      MissingCase{"StyleTable",
                                  [](sim::HostConfig& c) { c.plotStyleTables.clear(); }, 4}),
    CaseName<MissingCase>);

// ---------------------------------------------------------------------------------------------
// Button10 and ComboBox1Change

struct ListCase {
  const char* name;
  std::vector<sim::PlotDevice> devices;
  std::vector<std::string> tables;
  // The host's current device, looked up in the list without regard to letter case: "PDFFACTORY"
  // selects "pdfFactory" at index 1.
  std::string current;
  Lines memo;
  // -1 when nothing is selected, either because the list is empty or because the current device is
  // not in it.
  int index;
};

class Button10Lists : public PlotTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(Button10Lists, DevicesThenTablesAndTheCurrentDeviceSelected) {
  const ListCase& c = GetParam();
  host.config().plotDevices = c.devices;
  host.config().plotStyleTables = c.tables;
  host.config().currentDevice = c.current;

  form.Button10Click();
  form.Button10Click();  // refills rather than adds

  EXPECT_EQ(memo(), c.memo);
  // The combo box gets the bare device names, without the headings and style tables that go to the
  // memo.
  Lines names;
  for (const sim::PlotDevice& d : c.devices) names.push_back(d.name);
  EXPECT_EQ(form.ComboBox1.Items(), names);
  EXPECT_EQ(form.ComboBox1.ItemIndex(), c.index);
  // Selecting the current device does not run the change: only the refreshes reach the layout.
  EXPECT_EQ(SettingMembers(), (Lines{"RefreshPlotDeviceInfo", "RefreshPlotDeviceInfo"}));
  EXPECT_TRUE(windowStates.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, Button10Lists,
    ::testing::Values(ListCase{"NoDevice",
                               {},
                               {"monochrome.ctb"},
                               "pdfFactory",
                               {"■ Printer ---------", "■ Table ---------", "monochrome.ctb"},
                               -1},
                      ListCase{"CurrentInOtherLetterCase",
                               {{"Plotter PDF", {}}, {"pdfFactory", {}}},
                               {"grayscale.ctb", "monochrome.ctb"},
                               "PDFFACTORY",
                               {"■ Printer ---------", "Plotter PDF", "pdfFactory",
                                "■ Table ---------", "grayscale.ctb", "monochrome.ctb"},
                               1},
                      ListCase{"CurrentNotListed",
                               {{"Plotter PDF", {}}},
                               {},
                               "pdfFactory",
                               {"■ Printer ---------", "Plotter PDF", "■ Table ---------"},
                               -1}),
    CaseName<ListCase>);

TEST_F(PlotTest, Button10KeepsWhatWasWrittenBeforeAFailedList) {
  // The table heading is written before the tables are asked for, so it stays in the memo when
  // that call fails.
  host.FailCall("GetPlotStyleTableNames", 1);
  form.Button10Click();
  EXPECT_EQ(memo(), (Lines{"■ Printer ---------", "pdfFactory", "■ Table ---------"}));

  // The device heading is written only after the device names have arrived. The memo was filled by
  // the click before, so its being empty also shows that the click clears it first.
  host.FailCall("GetPlotDeviceNames", 1);
  form.Button10Click();
  EXPECT_TRUE(memo().empty());
}

class ComboTest : public PlotTest {
 protected:
  void SetUp() override {
    host.config().plotDevices = {
        {"pdfFactory", {{"A4", "A4 (210 x 297 mm)"}, {"A3", "A3 (297 x 420 mm)"}}},
        {"Plotter", {{"ISO_A1", "ISO A1 (594 x 841 mm)"}, {"ISO_A0", "ISO A0 (841 x 1189 mm)"}}}};
    // Fills the combo box through the form itself, so that it lists pdfFactory at 0 and Plotter at
    // 1 before a test chooses one.
    form.Button10Click();
    host.ResetCalls();
  }
};

TEST_F(ComboTest, ChoosingADeviceListsItsPaperDisplayNames) {
  // Choosing an item runs the change handler, unlike the selection made by Button10.
  form.ComboBox1.Choose(1);

  // The memo shows the display names, such as "ISO A1 (594 x 841 mm)", and not the media names
  // like ISO_A1 that the host uses; each paper takes one GetLocaleMediaName call.
  EXPECT_EQ(memo(),
            (Lines{"■ Paper ---------", "ISO A1 (594 x 841 mm)", "ISO A0 (841 x 1189 mm)"}));
  EXPECT_EQ(host.config().currentDevice, "Plotter");
  const auto& s = host.layoutSettings();
  // Only the last three rows are looked at, since Button10 in SetUp has written to the layout as
  // well. The size check keeps size() - 3 from wrapping below zero.
  ASSERT_GE(s.size(), 3u);
  EXPECT_EQ(s[s.size() - 3].member, "RefreshPlotDeviceInfo");
  EXPECT_EQ(s[s.size() - 2].member, "ConfigName");
  EXPECT_EQ(s[s.size() - 2].values.at(0).ToText(), "Plotter");
  EXPECT_EQ(s[s.size() - 1].member, "RefreshPlotDeviceInfo");
  EXPECT_EQ(Calls("GetLocaleMediaName"), 2);
  EXPECT_TRUE(windowStates.empty());
}

TEST_F(ComboTest, TypedTextSelectsNoDeviceAndTheHostRefusesIt) {
  // The typed text equals a listed name, yet it selects no item, and the form goes by the selected
  // item.
  form.ComboBox1.Type("Plotter");

  EXPECT_TRUE(memo().empty());
  // The refused write leaves the current device as it was, and no paper list follows.
  EXPECT_EQ(host.config().currentDevice, "pdfFactory");
  EXPECT_EQ(Calls("ConfigName"), 1);  // written with "", refused
}

TEST_F(PlotTest, WithoutHostOnlyMemoIsCleared) {
  host.config().running = false;
  form.ComboBox1.AddItem("pdfFactory");
  // All three handlers clear the memo before they need the host. Button10 must not empty the combo
  // box either until it has reached one, as the item check after the loop shows.
  for (auto click : {&TForm72::Button8Click, &TForm72::Button10Click, &TForm72::ComboBox1Change}) {
    form.Memo1.Add("old");
    (form.*click)();
    EXPECT_TRUE(memo().empty());
  }
  EXPECT_EQ(form.ComboBox1.Items(), (Lines{"pdfFactory"}));
  EXPECT_TRUE(host.calls().empty());
  EXPECT_TRUE(windowStates.empty());
}

}  // namespace
}  // namespace kestrel::testing
