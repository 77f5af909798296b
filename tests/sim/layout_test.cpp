// The active layout and the plot object: recorded settings, refusals, resource lists.

#include "sim_fixture.h"

namespace kestrel::sim::testing {
namespace {

using ::testing::ElementsAre;

// Two devices with no paper in common, so a paper can be valid for one and refused for the other.
// Each paper pairs its canonical name with its display name. The first device is the current one
// at the start.
HostConfig TwoDevices() {
  HostConfig c;
  c.plotDevices = {{"pdfFactory", {{"A4", "A4 (210 x 297 mm)"}, {"A3", "A3 (297 x 420 mm)"}}},
                   {"Plotter", {{"ISO_A0", "ISO A0 (841 x 1189 mm)"}}}};
  c.plotStyleTables = {"monochrome.ctb", "acad.ctb"};
  return c;
}

// Is a fixture and a session at once, so the tests use host, Doc() and Calls() directly.
class LayoutTest : public ::testing::Test, public Session {
 protected:
  LayoutTest() : Session(TwoDevices()) {}
  // Only the member names, in the order written; the values are checked apart, by index.
  [[nodiscard]] std::vector<std::string> Recorded() const {
    std::vector<std::string> out;
    for (const LayoutSetting& s : host.layoutSettings()) out.push_back(s.member);
    return out;
  }
};

TEST_F(LayoutTest, PlotProfileIsRecordedInOrderWithItsValues) {
  const HostLayout l = Doc().ActiveLayout();
  l.RefreshPlotDeviceInfo();
  l.SetConfigName("pdfFactory");
  l.SetCanonicalMediaName("A4");
  l.SetPlotRotation(1);
  l.SetStyleSheet("monochrome.ctb");
  l.SetPlotWithPlotStyles(true);
  l.SetPlotWithLineweights(true);
  l.SetCenterPlot(true);
  l.SetPaperUnits(1);
  l.SetScaleLineweights(false);
  l.SetPlotType(4);
  l.SetWindowToPlot(MakePoint3(10, 20, 0), MakePoint3(0, 0, 0));
  l.SetUseStandardScale(true);
  l.SetStandardScale(0);
  l.SetCustomScale(1.0, 1.414);
  l.RefreshPlotDeviceInfo();
  // The match is exact and ordered: sixteen writes give sixteen records, and the second refresh is
  // recorded again instead of being merged with the first.
  EXPECT_THAT(
      Recorded(),
      ElementsAre("RefreshPlotDeviceInfo", "ConfigName", "CanonicalMediaName", "PlotRotation",
                  "StyleSheet", "PlotWithPlotStyles", "PlotWithLineweights", "CenterPlot",
                  "PaperUnits", "ScaleLineweights", "PlotType", "SetWindowToPlot",
                  "UseStandardScale", "StandardScale", "SetCustomScale", "RefreshPlotDeviceInfo"));
  // The indexes below follow the list above, counted from zero: 5 is PlotWithPlotStyles, 11
  // SetWindowToPlot and 14 SetCustomScale. Adding a write in the middle shifts them.
  const auto& s = host.layoutSettings();
  EXPECT_TRUE(s[0].values.empty());
  EXPECT_EQ(s[1].values.at(0).ToText(), "pdfFactory");
  EXPECT_EQ(s[5].values.at(0).type(), VarType::kBool);
  // The corners are kept in the order given, the larger one first; the host does not sort them
  // into minimum and maximum.
  EXPECT_THAT(ToDoubles(s[11].values.at(0)), ElementsAre(10, 20, 0));
  EXPECT_THAT(ToDoubles(s[11].values.at(1)), ElementsAre(0, 0, 0));
  EXPECT_EQ(s[14].values.at(1).ToDouble(), 1.414);
  EXPECT_EQ(l.ConfigName(), "pdfFactory");
}

TEST_F(LayoutTest, RefusedValuesFailAndLeaveNoRecord) {
  struct Case {
    const char* name;
    std::function<void(const HostLayout&)> write;
  };
  // ISO_A0 is a real paper, but of the Plotter, while pdfFactory is current. Rotation counts
  // quarter turns from 0 to 3, so 4 is the first value too large.
  const Case cases[] = {
      {"device it does not offer", [](const HostLayout& l) { l.SetConfigName("Nowhere"); }},
      {"empty device name", [](const HostLayout& l) { l.SetConfigName(""); }},
      {"paper of another device", [](const HostLayout& l) { l.SetCanonicalMediaName("ISO_A0"); }},
      {"unknown style table", [](const HostLayout& l) { l.SetStyleSheet("colour.ctb"); }},
      {"rotation beyond three quarter turns", [](const HostLayout& l) { l.SetPlotRotation(4); }},
      {"non-positive scale", [](const HostLayout& l) { l.SetCustomScale(0, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new session per row, so that the empty record below speaks for this row's write alone.
    Session s(TwoDevices());
    const HostLayout l = s.Doc().ActiveLayout();
    EXPECT_EQ(ErrorOf([&] { c.write(l); }), HostErrorCode::kInvalidArgument);
    EXPECT_TRUE(s.host.layoutSettings().empty());
    EXPECT_EQ(l.ConfigName(), "pdfFactory");
  }
}

TEST_F(LayoutTest, NameListsFollowTheCurrentDevice) {
  const HostLayout l = Doc().ActiveLayout();
  const Variant devices = l.GetPlotDeviceNames();
  EXPECT_EQ(devices.Array().elementType, VarType::kText);
  // Bounds are inclusive and start at zero, so two devices give an upper bound of 1.
  EXPECT_EQ(devices.UpperBound(), 1);
  EXPECT_EQ(devices.At(1).ToText(), "Plotter");
  EXPECT_EQ(l.GetPlotStyleTableNames().At(0).ToText(), "monochrome.ctb");
  EXPECT_EQ(l.GetCanonicalMediaNames().UpperBound(), 1);
  EXPECT_EQ(l.GetLocaleMediaName("A3"), "A3 (297 x 420 mm)");

  // The device is found without regard to letter case and then reported in its configured
  // spelling.
  l.SetConfigName("PLOTTER");
  EXPECT_EQ(l.ConfigName(), "Plotter");
  const Variant papers = l.GetCanonicalMediaNames();
  ASSERT_EQ(papers.UpperBound(), 0);
  EXPECT_EQ(papers.At(0).ToText(), "ISO_A0");
  // A3 belongs to the device that was current before, so its display name can no longer be had.
  EXPECT_EQ(ErrorOf([&] { (void)l.GetLocaleMediaName("A3"); }), HostErrorCode::kInvalidArgument);
  // The one record is the SetConfigName above.
  EXPECT_TRUE(host.layoutSettings().size() == 1) << "the lists only read";
}

TEST(SimLayout, NoDevicesGiveEmptyLists) {
  HostConfig c;
  c.plotDevices.clear();
  Session s(c);
  const Variant devices = s.Doc().ActiveLayout().GetPlotDeviceNames();
  // Without devices the answer is still an array, with bounds 0 to -1, so a loop over it simply
  // does not run.
  ASSERT_TRUE(devices.IsArray());
  EXPECT_EQ(devices.UpperBound(), -1);
  EXPECT_EQ(s.Doc().ActiveLayout().GetCanonicalMediaNames().UpperBound(), -1);
}

TEST_F(LayoutTest, PlotObjectCountsPreviews) {
  const HostPlot plot = Doc().Plot();
  plot.SetNumberOfCopies(1);
  plot.DisplayPlotPreview(0);
  EXPECT_EQ(host.previews(), 1);
  // The plot object is taken through its own interface once, when it is fetched; the calls on it
  // add no further query.
  EXPECT_EQ(Calls("QueryInterface"), 1);
  EXPECT_EQ(ErrorOf([&] { plot.SetNumberOfCopies(0); }), HostErrorCode::kInvalidArgument);
}

}  // namespace
}  // namespace kestrel::sim::testing
