// Live wiring: with CheckBox1 on, the host's own commands set off the cut and the mend.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "app/form72.h"
#include "sim/sim_host.h"

namespace kestrel {
namespace {

using sim::Vec3;

struct Seg {
  double x0, y0, x1, y1;
  bool operator==(const Seg&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seg& s) {
  return out << "(" << s.x0 << "," << s.y0 << ")-(" << s.x1 << "," << s.y1 << ")";
}

// SYM: a 4 x 4 square. Set at (10, 9) its outline is x 10..14, y 9..13; the wire runs at y 11
// from x 0 to 30, and a pick at the outline's bottom edge (12, 9) finds the block, not the wire.
struct Scene {
  Scene() : form(host.services(), host.objects()) {
    sim::Drawing& d = host.drawing();
    const sim::SpaceId sym = d.AddBlock("SYM");
    d.Add(sym, sim::PolylineGeom{{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, true});
    d.Add(sim::kModelSpace, sim::CircleGeom{{-50, -50, 0}, 1});
    d.Add(sim::kModelSpace, sim::LineGeom{{0, 11, 0}, {30, 11, 0}});
    form.Status.onChange = [this] {
      if (!form.Status.Text().empty()) statuses.push_back(form.Status.Text());
    };
  }

  void TurnOn() {
    form.Click("CheckBox1");
    ASSERT_TRUE(form.CheckBox1.Checked());
    statuses.clear();
  }
  // Typed into the host's command line, the message pump passing after each answer.
  void Type(const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs) {
      host.TypeCommandInput(input);
      form.LiveTick();
    }
  }
  std::vector<Seg> Wires() {
    std::vector<Seg> out;
    const sim::Drawing& d = host.drawing();
    for (sim::EntityId id : d.space(sim::kModelSpace).members) {
      const sim::Entity& e = d.entity(id);
      if (const auto* l = std::get_if<sim::LineGeom>(&e.geom); l != nullptr && !e.erased) {
        out.push_back({l->start.x, l->start.y, l->end.x, l->end.y});
      }
    }
    return out;
  }
  // The statuses with the reference's handle written as H.
  std::vector<std::string> Statuses() {
    std::string handle = "none";
    const sim::Drawing& d = host.drawing();
    for (sim::EntityId id = 0; id < d.entityCount(); ++id) {
      if (std::holds_alternative<sim::InsertGeom>(d.entity(id).geom) &&
          d.entity(id).owner == sim::kModelSpace) {
        handle = sim::HandleText(d.entity(id).handle);
      }
    }
    std::vector<std::string> out;
    for (std::string s : statuses) {
      for (std::size_t at = s.find("block " + handle); at != std::string::npos;
           at = s.find("block " + handle, at + 7)) {
        s.replace(at + 6, handle.size(), "H");
      }
      out.push_back(std::move(s));
    }
    return out;
  }

  sim::SimHost host;
  TForm72 form;
  std::vector<std::string> statuses;
};

void ExpectWires(const std::vector<Seg>& got, const std::vector<Seg>& want) {
  ASSERT_EQ(got.size(), want.size()) << ::testing::PrintToString(got);
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x0, want[i].x0, 1e-9) << i;
    EXPECT_NEAR(got[i].y0, want[i].y0, 1e-9) << i;
    EXPECT_NEAR(got[i].x1, want[i].x1, 1e-9) << i;
    EXPECT_NEAR(got[i].y1, want[i].y1, 1e-9) << i;
  }
}

TEST(LiveWiring, HostCommandsCutAndMendTheWire) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> commands;  // one command's inputs each
    std::vector<Seg> wires;
    std::vector<std::string> statuses;  // "H" stands for the reference's handle
  };
  const Case cases[] = {
      {"a block set on the wire cuts it",
       {{"insert SYM", "10,9"}},
       {{0, 11, 10, 11}, {14, 11, 30, 11}},
       {"live: 1 line cut at block H, split in two"}},
      {"a block set beside the wire leaves it", {{"insert SYM", "10,20"}}, {{0, 11, 30, 11}}, {}},
      {"erased, the wire is mended",
       {{"insert SYM", "10,9"}, {"erase", "12,9", ""}},
       {{0, 11, 30, 11}},
       {"live: 1 line cut at block H, split in two", "live: 1 line mended where block H was"}},
      {"moved, mended at the old place and cut at the new",
       {{"insert SYM", "10,9"}, {"move", "12,9", "", "0,0", "10,0"}},
       {{0, 11, 20, 11}, {24, 11, 30, 11}},
       {"live: 1 line cut at block H, split in two",
        "live: 1 line mended where block H was; 1 line cut at block H, split in two"}},
      {"moved off the wire, only mended",
       {{"insert SYM", "10,9"}, {"move", "12,9", "", "0,0", "0,20"}},
       {{0, 11, 30, 11}},
       {"live: 1 line cut at block H, split in two", "live: 1 line mended where block H was"}},
      {"rotated about its middle: mended and cut again",
       {{"insert SYM 1 0", "10,9"}, {"rotate", "12,9", "", "12,11", "45"}},
       {{0, 11, 12 - 2 * std::sqrt(2.0), 11}, {12 + 2 * std::sqrt(2.0), 11, 30, 11}},
       {"live: 1 line cut at block H, split in two",
        "live: 1 line mended where block H was; 1 line cut at block H, split in two"}},
      {"two blocks moved onto the wire by one command are cut at in order",
       {{"insert SYM", "2,20"},
        {"insert SYM", "20,20"},
        {"move", "4,20", "22,20", "", "0,0", "0,-11"}},
       {{0, 11, 2, 11}, {6, 11, 20, 11}, {24, 11, 30, 11}},
       {"live: 2 lines cut at 2 blocks, 2 of them split"}},
      {"a line drawn over the block is no cause",
       {{"insert SYM", "10,20"}, {"line", "0,0", "5,0", ""}},
       {{0, 11, 30, 11}, {0, 0, 5, 0}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    s.TurnOn();
    for (const auto& command : c.commands) s.Type(command);
    ExpectWires(s.Wires(), c.wires);
    EXPECT_EQ(s.Statuses(), c.statuses);
    // Kestrel's own edits set nothing off again.
    s.host.ResetCalls();
    s.form.LiveTick();
    EXPECT_TRUE(s.host.calls().empty());
  }
}

TEST(LiveWiring, OffHoldsNothingAndReactsToNothing) {
  Scene s;
  s.Type({"insert SYM", "10,9"});
  ExpectWires(s.Wires(), {{0, 11, 30, 11}});
  EXPECT_EQ(s.host.liveObjects(), 0);
  s.TurnOn();
  EXPECT_GT(s.host.liveObjects(), 0);  // the document it listens to
  s.form.Click("CheckBox1");
  EXPECT_FALSE(s.form.CheckBox1.Checked());
  EXPECT_EQ(s.host.liveObjects(), 0);
  s.Type({"move", "12,9", "", "0,0", "1,0"});
  ExpectWires(s.Wires(), {{0, 11, 30, 11}});
  EXPECT_TRUE(s.statuses.empty());
}

TEST(LiveWiring, ClosingTheWindowLetsTheEventsGo) {
  Scene s;
  const std::filesystem::path dir =
      std::filesystem::path(::testing::TempDir()) / "kestrel_live_window_closed";
  std::filesystem::create_directories(dir);
  s.host.SetExecutablePath((dir / "Kestrel").string());  // where the placement file goes
  s.TurnOn();
  s.form.FormDestroy();
  std::filesystem::remove_all(dir);
  EXPECT_EQ(s.host.liveObjects(), 0) << "the document is still listened to";
  s.Type({"insert SYM", "10,9"});
  ExpectWires(s.Wires(), {{0, 11, 30, 11}});
}

TEST(LiveWiring, TurnedOnBeforeTheHostRunsItConnectsOnceItDoes) {
  Scene s;
  s.host.config().running = false;
  s.form.Click("CheckBox1");
  EXPECT_TRUE(s.form.CheckBox1.Checked());
  EXPECT_EQ(s.form.Status.Text(), "live: waiting for the host");
  EXPECT_EQ(s.host.liveObjects(), 0);
  s.form.LiveTick();
  EXPECT_EQ(s.host.liveObjects(), 0);
  s.host.config().running = true;
  s.form.LiveTick();
  EXPECT_EQ(s.form.Status.Text(), "live: on");
  s.Type({"insert SYM", "10,9"});
  ExpectWires(s.Wires(), {{0, 11, 10, 11}, {14, 11, 30, 11}});
}

TEST(LiveWiring, AHostThatRaisesNoEventsTurnsItOffAgain) {
  Scene s;
  s.host.FailCall("Advise", 1);
  s.form.Click("CheckBox1");
  EXPECT_FALSE(s.form.CheckBox1.Checked());
  EXPECT_EQ(s.form.Status.Text(), "live: off: Advise: injected fault");
  EXPECT_EQ(s.host.liveObjects(), 0);
}

TEST(LiveWiring, AnEntityThatIsNoReferenceCostsOneCall) {
  Scene s;
  s.TurnOn();
  s.Type({"line", "0,0", "5,0"});  // a command still running: nothing is due
  s.Type({"10,0", ""});
  s.host.ResetCalls();
  s.form.LiveTick();
  // Nothing was due: the two segments were looked at as the command ended.
  EXPECT_TRUE(s.host.calls().empty());
  s.Type({"line", "0,0", "5,0", ""});
  s.host.ResetCalls();
  s.Type({"copy", "2,0", "", "0,0", "0,1"});
  // One segment copied: the copy named once.
  EXPECT_EQ(s.host.calls(), (std::map<std::string, int>{{"ObjectName", 1}}));
}

TEST(LiveWiring, EachReactionIsOneUndoStepAfterTheHosts) {
  Scene s;
  s.TurnOn();
  s.Type({"insert SYM", "10,9"});
  EXPECT_EQ(s.host.undoSteps(), 2u);
  s.Type({"u"});  // the cut goes back; the block stays
  ExpectWires(s.Wires(), {{0, 11, 30, 11}});
  EXPECT_EQ(s.Statuses(), std::vector<std::string>{"live: 1 line cut at block H, split in two"});
  s.Type({"u"});
  EXPECT_EQ(s.host.undoSteps(), 0u);
}

TEST(LiveWiring, ATaskOfKestrelsSetsNothingOff) {
  Scene s;
  s.Type({"insert SYM", "10,9"});  // set while off: nothing cut
  s.TurnOn();
  // Button21 cuts the wire at it: its edits raise events, which are Kestrel's own.
  s.host.script().Push(sim::PickEntityAt{{12, 9, 0}});
  s.form.Click("Button21");
  ExpectWires(s.Wires(), {{0, 11, 10, 11}, {14, 11, 30, 11}});
  s.host.ResetCalls();
  s.form.LiveTick();
  EXPECT_TRUE(s.host.calls().empty());
}

// The person's command, cancelled from inside a task of Kestrel's, does not leave the host
// looking busy for ever.
TEST(LiveWiring, ACommandEndedInsideATaskStillEnds) {
  Scene s;
  s.TurnOn();
  s.Type({"insert SYM"});
  s.form.RunTask([&](HostApplication&) { s.host.TypeCommandInput("^C"); });
  s.Type({"insert SYM", "10,9"});
  ExpectWires(s.Wires(), {{0, 11, 10, 11}, {14, 11, 30, 11}});
}

// Each host call of a reaction refused once: the reaction stops, says so, and one undo takes
// back what it did; the drawing holds no temporary outline and no damaged wire.
TEST(LiveWiring, ARefusedCallLeavesNoDamagedDrawing) {
  const std::vector<std::string> members = {"ObjectName",
                                            "Handle",
                                            "ActiveSelectionSet",
                                            "SelectByPolygon",
                                            "Count",
                                            "Item",
                                            "IntersectWith",
                                            "StartPoint",
                                            "EndPoint",
                                            "Copy",
                                            "AddLightWeightPolyline",
                                            "Closed",
                                            "Visible",
                                            "Delete",
                                            "StartUndoMark",
                                            "InsertionPoint",
                                            "Rotation",
                                            "XScaleFactor",
                                            "Blocks"};
  for (const bool move : {false, true}) {
    for (const std::string& member : members) {
      SCOPED_TRACE(member + (move ? " in the move" : " in the insert"));
      Scene s;
      s.TurnOn();
      if (move) s.Type({"insert SYM", "10,9"});
      s.host.FailCall(member, 1);
      if (move) {
        s.Type({"move", "12,9", "", "0,0", "10,0"});
      } else {
        s.Type({"insert SYM", "10,9"});
      }
      const std::vector<std::string> statuses = s.Statuses();
      const bool stopped = !statuses.empty() && statuses.back().starts_with("live stopped: ");
      // No temporary outline left, whatever happened.
      for (const sim::Entity& e : [&] {
             std::vector<sim::Entity> out;
             for (sim::EntityId id : s.host.drawing().space(sim::kModelSpace).members) {
               if (!s.host.drawing().entity(id).erased) out.push_back(s.host.drawing().entity(id));
             }
             return out;
           }()) {
        EXPECT_FALSE(std::holds_alternative<sim::PolylineGeom>(e.geom));
      }
      const std::vector<Seg> cut = move ? std::vector<Seg>{{0, 11, 20, 11}, {24, 11, 30, 11}}
                                        : std::vector<Seg>{{0, 11, 10, 11}, {14, 11, 30, 11}};
      if (!stopped) {
        ExpectWires(s.Wires(), cut);
        continue;
      }
      // Stopped: one undo takes the reaction back to the wire as the host's step left it.
      if (statuses.back().ends_with("; one undo takes back what it changed")) s.Type({"u"});
      const std::vector<Seg> before = move ? std::vector<Seg>{{0, 11, 10, 11}, {14, 11, 30, 11}}
                                           : std::vector<Seg>{{0, 11, 30, 11}};
      ExpectWires(s.Wires(), before);
    }
  }
}

}  // namespace
}  // namespace kestrel
