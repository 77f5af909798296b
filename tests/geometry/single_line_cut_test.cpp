// Button24: one line drawn in the host, merged with the lines it continues and cut at the blocks
// it runs across.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/form_fixture.h"

namespace kestrel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A live model-space line with its layer, for comparing whole drawings.
struct LineOnLayer {
  std::array<double, 4> ends;  // start x, y, end x, y
  std::string layer;
};

class SingleLineCutTest : public FormFixture {
 protected:
  // A block whose visible geometry is the rectangle (x0, y0)-(x1, y1) of its own frame.
  void AddRectangleBlock(const std::string& name, double x0, double y0, double x1, double y1) {
    const sim::SpaceId block = drawing().AddBlock(name);
    drawing().Add(block, sim::PolylineGeom{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true});
  }
  sim::EntityId Insert(const std::string& block, sim::Vec3 at) {
    return drawing().Add(sim::kModelSpace, sim::InsertGeom{block, at});
  }
  // The user draws one segment with the host's line command.
  void UserDraws(const std::string& from, const std::string& to) {
    host.At(150, [this, from] { host.TypeCommandInput(from); });
    host.At(250, [this, to] { host.TypeCommandInput(to); });
  }

  [[nodiscard]] std::vector<LineOnLayer> LiveLines() {
    std::vector<LineOnLayer> out;
    for (const sim::Entity& e : LiveEntities()) {
      if (const auto* g = std::get_if<sim::LineGeom>(&e.geom)) {
        out.push_back({{g->start.x, g->start.y, g->end.x, g->end.y}, e.layer});
      }
    }
    return out;
  }

  void ExpectLines(const std::vector<LineOnLayer>& expected) {
    const std::vector<LineOnLayer> actual = LiveLines();
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
      SCOPED_TRACE(i);
      for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(actual[i].ends[k], expected[i].ends[k], 1e-9);
      EXPECT_EQ(actual[i].layer, expected[i].layer);
    }
  }
};

TEST_F(SingleLineCutTest, MergesWithTheLineItContinuesAndIsCutAtBothBlocks) {
  AddRectangleBlock("SYM", 0, -1, 2, 1);
  Insert("SYM", {10, 0, 0});
  Insert("SYM", {20, 0, 0});
  AddLine({0, 0, 0}, {5, 0, 0});             // continued by the new line
  AddLine({30, 0, 0}, {35, 0, 0}, "OTHER");  // collinear, but on another layer
  UserDraws("5,0", "30,0");

  form.Button24Click();

  EXPECT_THAT(memo(), ElementsAre("2", "AcDbLine"));
  EXPECT_THAT(host.commandsSent(), ElementsAre("line\r", "^C"));
  ExpectMinimisedAndRestored();
  ExpectLines({{{30, 0, 35, 0}, "OTHER"},
               {{0, 0, 10, 0}, "0"},
               {{12, 0, 20, 0}, "0"},
               {{22, 0, 30, 0}, "0"}});
  EXPECT_THAT(Live<sim::PolylineGeom>(), IsEmpty());  // no temporary outline left behind
  // Each block is reached through the object its selection gave; its handle is kept with it.
  EXPECT_EQ(Calls("HandleToObject"), 0);
  EXPECT_EQ(Calls("Handle"), 2);
  // The wait, both selections and both cuts reach one model space and one selection set.
  EXPECT_EQ(Calls("ModelSpace"), 1);
  EXPECT_EQ(Calls("ActiveSelectionSet"), 1);
}

TEST_F(SingleLineCutTest, BlockPassingJustBesideTheLineIsCutToo) {
  AddRectangleBlock("SQ", 0, 0, 2, 2);
  Insert("SQ", {10, 0.005, 0});  // inside the envelope, not touching the line
  Insert("SQ", {20, -2.02, 0});  // outside it
  AddLine({11, -5, 0}, {11, 5, 0});
  AddLine({21, -5, 0}, {21, 5, 0});
  UserDraws("0,0", "30,0");

  form.Button24Click();

  EXPECT_THAT(memo(), ElementsAre("2", "AcDbLine"));
  ExpectLines({{{11, -5, 11, 0.005}, "0"},
               {{21, -5, 21, 5}, "0"},
               {{0, 0, 30, 0}, "0"},
               {{11, 2.005, 11, 5}, "0"}});
  EXPECT_EQ(Calls("HandleToObject"), 0);
  EXPECT_EQ(Calls("AddLightWeightPolyline"), 1);  // one block's outline, for the one cut
}

TEST_F(SingleLineCutTest, LineCrossingNothingStaysAsDrawn) {
  AddLine({0, 5, 0}, {10, 5, 0});  // parallel, beyond the envelope
  UserDraws("0,0", "10,0");
  form.Button24Click();
  EXPECT_THAT(memo(), ElementsAre("2", "AcDbLine"));
  ExpectLines({{{0, 5, 10, 5}, "0"}, {{0, 0, 10, 0}, "0"}});
  EXPECT_EQ(Calls("SelectByPolygon"), 2);
  EXPECT_EQ(Calls("HandleToObject"), 0);
}

// Every wait result other than an added entity ends the task after showing it.
struct EndCase {
  const char* name;
  std::function<void(sim::SimHost&)> user;
  std::vector<std::string> memo;
  friend void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }
};

class Button24WithoutNewLine : public SingleLineCutTest,
                               public ::testing::WithParamInterface<EndCase> {};

TEST_P(Button24WithoutNewLine, ShowsOnlyTheResultAndLeavesTheDrawing) {
  AddRectangleBlock("SYM", 0, -1, 2, 1);
  Insert("SYM", {10, 0, 0});
  AddLine({0, 0, 0}, {30, 0, 0});
  GetParam().user(host);

  form.Button24Click();

  EXPECT_EQ(memo(), GetParam().memo);
  EXPECT_THAT(host.commandsSent(), ElementsAre("line\r"));
  ExpectMinimisedAndRestored();
  ExpectLines({{{0, 0, 30, 0}, "0"}});
  EXPECT_EQ(Calls("SelectByPolygon"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Button24, Button24WithoutNewLine,
    ::testing::Values(
        EndCase{"Escape",
                [](sim::SimHost& host) { host.At(150, [&host] { host.SetEscape(true); }); },
                {"-1"}},
        EndCase{"EndedWithoutDrawing",
                [](sim::SimHost& host) { host.At(150, [&host] { host.TypeCommandInput(""); }); },
                {"1"}},
        EndCase{"NothingFor60Seconds", [](sim::SimHost&) {}, {"0"}}),
    [](const ::testing::TestParamInfo<EndCase>& p) { return std::string(p.param.name); });

TEST_F(SingleLineCutTest, NewestEntityNotALineIsOnlyNamed) {
  AddLine({0, 0, 0}, {30, 0, 0});
  host.At(150, [this] { drawing().Add(sim::kModelSpace, sim::CircleGeom{{5, 0, 0}, 1}); });
  form.Button24Click();
  EXPECT_THAT(memo(), ElementsAre("2", "AcDbCircle"));
  EXPECT_EQ(Calls("SelectByPolygon"), 0);
  EXPECT_EQ(Calls("StartPoint"), 0);
}

TEST(Button24, WithoutHostKeepsMemo) {
  sim::HostConfig config;
  config.running = false;
  sim::SimHost host(config);
  TForm72 form(host.services(), host.objects());
  form.Memo1.Add("earlier");
  form.Button24Click();
  EXPECT_THAT(form.Memo1.Lines(), ElementsAre("Memo1", "earlier"));
  EXPECT_EQ(form.WindowState(), TWindowState::kNormal);
  EXPECT_THAT(host.commandsSent(), IsEmpty());
}

TEST(Button24, RefusedCommandLeavesTheWindowMinimised) {
  sim::SimHost host;
  TForm72 form(host.services(), host.objects());
  host.FailCall("SendCommand", 1);
  form.Button24Click();
  EXPECT_THAT(form.Memo1.Lines(), IsEmpty());
  EXPECT_EQ(form.WindowState(), TWindowState::kMinimised);
}

}  // namespace
}  // namespace kestrel::testing
