// The editing commands a person types into the host (insert, move, copy, rotate, erase) and the
// document events the host raises for them and for automation edits.

#include <cmath>
#include <memory>
#include <numbers>

#include "host/host_events.h"
#include "sim_fixture.h"
#include "tests/support/event_recorder.h"

namespace kestrel::sim::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using Recorder = kestrel::testing::EventRecorder;

// What the tests compare of a block reference. The scale is the one along x only, so a row cannot
// express unequal scales.
struct Placed {
  Vec3 at;
  double scale, rotation;
};

// Collects the model space's block references in member order, which is the order a row must list
// them in. Erased entities are still found among the members, so the flag has to be checked.
std::vector<Placed> References(const Drawing& d) {
  std::vector<Placed> out;
  for (EntityId id : d.space(kModelSpace).members) {
    const Entity& e = d.entity(id);
    if (const auto* g = std::get_if<InsertGeom>(&e.geom); g != nullptr && !e.erased) {
      out.push_back({g->at, g->sx(), g->rotation()});
    }
  }
  return out;
}

// The same walk for lines, as pairs of start and end. The order within a pair matters: a line
// drawn the other way round does not match.
std::vector<std::pair<Vec3, Vec3>> Lines(const Drawing& d) {
  std::vector<std::pair<Vec3, Vec3>> out;
  for (EntityId id : d.space(kModelSpace).members) {
    const Entity& e = d.entity(id);
    if (const auto* g = std::get_if<LineGeom>(&e.geom); g != nullptr && !e.erased) {
      out.emplace_back(g->start, g->end);
    }
  }
  return out;
}

// Compares x and y only, with a tolerance for rotation: turning (20,0) by 90 degrees leaves an x
// of about 1e-15 instead of 0. A difference in z goes unnoticed.
bool Near(Vec3 a, Vec3 b) { return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9; }

// Types a whole command for every row into a new drawing holding the block SYM and one line from
// 0,0 to 20,0. The pick at 5,0 lies on that line; the pick at 50,50 hits nothing.
TEST(SimEditCommands, EditPickedEntitiesAsOneUndoStep) {
  struct Case {
    const char* name;
    std::vector<std::string> typed;  // "" is Enter
    std::vector<Placed> references;  // afterwards
    std::vector<std::pair<Vec3, Vec3>> lines;
    std::string lastHistory;  // the history's last line
  };
  // The line as the setup draws it. Rows whose command leaves it alone expect this value, and the
  // undo check below compares against it to tell whether a row changed anything.
  const std::vector<std::pair<Vec3, Vec3>> line{{{0, 0, 0}, {20, 0, 0}}};
  const Case cases[] = {
      {"insert at a typed point",
       {"insert SYM", "10,5"},
       {{{10, 5, 0}, 1, 0}},
       line,
       "Specify insertion point: 10,5"},
      {"insert with scale and rotation",
       {"insert sym 2 90", "1,1"},
       {{{1, 1, 0}, 2, std::numbers::pi / 2}},
       line,
       "Specify insertion point: 1,1"},
      {"insert of an unknown block", {"insert NONE"}, {}, line, "Block \"NONE\" not found."},
      {"insert with a zero scale",
       {"insert SYM 0"},
       {},
       line,
       "Requires a non-zero scale and a rotation in degrees."},
      {"move a line picked on it",
       {"move", "5,0", "", "0,0", "0,10"},
       {},
       {{{0, 10, 0}, {20, 10, 0}}},
       "Specify second point: 0,10"},
      {"copy a line",
       {"copy", "5,0", "", "0,0", "@0,-3"},
       {},
       {{{0, 0, 0}, {20, 0, 0}}, {{0, -3, 0}, {20, -3, 0}}},
       "Specify second point: @0,-3"},
      {"rotate a line about its start",
       {"rotate", "5,0", "", "0,0", "90"},
       {},
       {{{0, 0, 0}, {0, 20, 0}}},
       "Specify rotation angle: 90"},
      {"move with nothing picked ends", {"move", "50,50", ""}, {}, line, "Select objects:"},
      {"erase a line", {"erase", "5,0", ""}, {}, {}, "Select objects:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.host.drawing().AddBlock("SYM");
    s.AddLine({0, 0, 0}, {20, 0, 0});
    for (const std::string& t : c.typed) s.host.TypeCommandInput(t);
    // The row's input must have finished the command. One still waiting at a prompt could take the
    // u typed below as its answer.
    EXPECT_TRUE(s.host.idle());
    const auto refs = References(s.host.drawing());
    // Stops the test on a wrong count, since the loop indexes the expected list by the found one.
    ASSERT_EQ(refs.size(), c.references.size());
    for (std::size_t i = 0; i < refs.size(); ++i) {
      EXPECT_TRUE(Near(refs[i].at, c.references[i].at));
      EXPECT_DOUBLE_EQ(refs[i].scale, c.references[i].scale);
      EXPECT_DOUBLE_EQ(refs[i].rotation, c.references[i].rotation);
    }
    const auto lines = Lines(s.host.drawing());
    ASSERT_EQ(lines.size(), c.lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_TRUE(Near(lines[i].first, c.lines[i].first));
      EXPECT_TRUE(Near(lines[i].second, c.lines[i].second));
    }
    const std::string& history = s.host.commandHistory();
    // Takes the text after the last line break. This needs at least one break in the history and
    // none at its end, or the result would not be the last line.
    EXPECT_EQ(history.substr(history.rfind("\r\n") + 2), c.lastHistory);
    // What the command changed, one undo takes back.
    const bool changed = c.lines != line || !c.references.empty();
    // A command is one step however much it does, and one that changes nothing, such as a refused
    // insert or a move with nothing picked, leaves no step.
    EXPECT_EQ(s.host.undoSteps(), changed ? 1u : 0u);
    s.host.TypeCommandInput("u");
    // The setup line was put in directly and made no undo step, so it survives the u. After the
    // copy row two lines become one; after the erase row the erased line is back.
    EXPECT_EQ(Lines(s.host.drawing()).size(), 1u);
    EXPECT_TRUE(References(s.host.drawing()).empty());
  }
}

TEST(SimEditCommands, ALockedLayerKeepsItsEntities) {
  Session s;
  s.host.drawing().AddLayer("FIXED").locked = true;
  // The typed input below equals that of the move row above, which does move its line; what keeps
  // this one in place is its locked layer.
  s.AddLine({0, 0, 0}, {20, 0, 0}, "FIXED");
  for (const char* t : {"move", "5,0", "", "0,0", "0,10"}) s.host.TypeCommandInput(t);
  EXPECT_THAT(Lines(s.host.drawing()), ElementsAre(std::pair{Vec3{0, 0, 0}, Vec3{20, 0, 0}}));
  EXPECT_EQ(s.host.undoSteps(), 0u);
}

TEST(SimEditCommands, TheDocumentRaisesTheEventsOfEachEdit) {
  struct Case {
    const char* name;
    std::vector<std::string> typed;  // into the command line
    bool automation;                 // a line added and moved through the automation instead
    // Expected texts in order. The number is the entity's handle: the setup line has 20 and the
    // next entity added gets 21, so another entity in the setup would shift them.
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"insert",
       {"insert SYM", "1,1"},
       false,
       {"began INSERT", "added AcDbBlockReference 21", "ended INSERT"}},
      {"move",
       {"move", "5,0", "", "0,0", "0,1"},
       false,
       {"began MOVE", "modified AcDbLine 20", "ended MOVE"}},
      {"copy",
       {"copy", "5,0", "", "0,0", "0,1"},
       false,
       {"began COPY", "added AcDbLine 21", "ended COPY"}},
      {"erase", {"erase", "5,0", ""}, false, {"began ERASE", "erased 20", "ended ERASE"}},
      {"cancelled at the base point",
       {"move", "5,0", "", "^C"},
       false,
       {"began MOVE", "cancelled MOVE"}},
      {"a command that asks nothing", {"u"}, false, {"began U", "ended U"}},
      {"an unknown command", {"zap"}, false, {}},
      {"automation edits", {}, true, {"added AcDbLine 21", "modified AcDbLine 21", "erased 21"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.host.drawing().AddBlock("SYM");
    // Drawn before the recorder is connected, so its own "added" event is not in the list.
    s.AddLine({0, 0, 0}, {20, 0, 0});
    auto recorder = std::make_shared<Recorder>();
    const HostDocument doc = s.Doc();
    // The subscription lasts as long as this object, so it has to be kept while the row runs.
    auto connection = AdviseDocumentEvents(doc, recorder);
    for (const std::string& t : c.typed) s.host.TypeCommandInput(t);
    // No command runs here, so the events come without the "began" and "ended" around them.
    if (c.automation) {
      const HostLine line =
          doc.ModelSpace().AddLine(MakePoint3(0.0, 0.0, 0.0), MakePoint3(1.0, 0.0, 0.0));
      line.SetEndPoint(MakePoint3(2.0, 0.0, 0.0));
      line.Delete();
    }
    EXPECT_THAT(recorder->lines, ElementsAreArray(c.events));
    // Unsubscribed, the sink hears nothing more.
    connection.reset();
    recorder->lines.clear();
    // The row for u shows that this command raises "began U" and "ended U", so a sink still
    // connected would record something here.
    s.host.TypeCommandInput("u");
    EXPECT_TRUE(recorder->lines.empty());
  }
}

TEST(SimEditCommands, AdviseIsAHostCallThatCanFail) {
  Session s;
  // Fetched before the host is closed, because Doc() on a closed host would throw outside the
  // EXPECT_THROW.
  const HostDocument doc = s.Doc();
  s.host.FailCall("Advise", 1);
  EXPECT_THROW((void)AdviseDocumentEvents(doc, std::make_shared<Recorder>()), HostError);
  // The injected fault was used up by the first attempt; the second one fails because the host is
  // closed.
  s.host.CloseHost();
  EXPECT_THROW((void)AdviseDocumentEvents(doc, std::make_shared<Recorder>()), HostError);
}

}  // namespace
}  // namespace kestrel::sim::testing
