// Handlers against the simulated host served over COM in this process see what they see against
// the host directly: the same memo, host calls, commands and drawing, and no object left alive.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/form72.h"
#include "host/com/com_dispatch.h"
#include "host/object_factory.h"
#include "sim/com/dispatch_server.h"
#include "sim/sim_host.h"
#include "tests/com/com_fixture.h"

namespace kestrel::com {
namespace {

// The simulated host's object factory, except that the host's objects are reached through COM.
class OverCom final : public ForwardingObjectFactory {
 public:
  explicit OverCom(ObjectFactory& inner) : ForwardingObjectFactory(inner) {}
  DispatchPtr CreateInstance(const Guid& clsid, const Guid& iid) override {
    return Served(ForwardingObjectFactory::CreateInstance(clsid, iid));
  }
  DispatchPtr GetActiveObject(std::string_view progId) override {
    return Served(ForwardingObjectFactory::GetActiveObject(progId));
  }

 private:
  static DispatchPtr Served(DispatchPtr object) { return WrapDispatch(sim::ServeDispatch(object)); }
};

// A box block "BOX" 4 x 2 inserted at (10, 10), its outline a closed polyline.
void InsertBox(sim::Drawing& d, double rotation) {
  if (!d.FindBlock("BOX")) {
    const sim::SpaceId box = d.AddBlock("BOX");
    d.Add(box, sim::PolylineGeom{{{0, 0}, {4, 0}, {4, 2}, {0, 2}}, true});
  }
  d.Add(sim::kModelSpace, sim::InsertGeom{"BOX", {10, 10, 0}, 1, 1, 1, rotation});
}

sim::Handle LastHandle(sim::Drawing& d) {
  return d.entity(d.space(sim::kModelSpace).members.back()).handle;
}

struct Task {
  const char* name;
  std::function<void(sim::SimHost&)> setUp;  // the drawing and what the user will do
  void (TForm72::*click)();
};
void PrintTo(const Task& row, std::ostream* os) { *os << row.name; }

const Task kTasks[] = {
    {"Button1Attach", [](sim::SimHost&) {}, &TForm72::Button1Click},
    {"Button4SelectOnScreen",
     [](sim::SimHost& h) {
       std::vector<sim::Handle> handles;
       for (int i = 0; i < 3; ++i) {
         h.drawing().Add(sim::kModelSpace, sim::LineGeom{{0, double(i), 0}, {5, double(i), 0}});
         handles.push_back(LastHandle(h.drawing()));
       }
       h.script().Push(sim::SelectEntities{handles});
     },
     &TForm72::Button4Click},
    {"Button21CutAtABlock",
     [](sim::SimHost& h) {
       InsertBox(h.drawing(), 0.3);
       const sim::Handle block = LastHandle(h.drawing());
       h.drawing().Add(sim::kModelSpace, sim::LineGeom{{0, 11, 0}, {20, 11, 0}});
       h.drawing().Add(sim::kModelSpace, sim::LineGeom{{12, 0, 0}, {12, 11, 0}});
       h.script().Push(sim::PickEntity{block});
     },
     &TForm72::Button21Click},
    {"Button22JoinAcrossABlock",
     [](sim::SimHost& h) {
       InsertBox(h.drawing(), 0);
       const sim::Handle block = LastHandle(h.drawing());
       h.drawing().Add(sim::kModelSpace, sim::LineGeom{{0, 11, 0}, {10, 11, 0}});
       h.drawing().Add(sim::kModelSpace, sim::LineGeom{{14, 11, 0}, {20, 11, 0}});
       h.script().Push(sim::PickEntity{block});
     },
     &TForm72::Button22Click},
    {"Button24SingleLineCut",
     [](sim::SimHost& h) {
       InsertBox(h.drawing(), 0);
       h.drawing().Add(sim::kModelSpace, sim::LineGeom{{0, 11, 0}, {5, 11, 0}});
       h.At(150, [&h] { h.TypeCommandInput("5,11"); });
       h.At(250, [&h] { h.TypeCommandInput("30,11"); });
     },
     &TForm72::Button24Click},
};

// What a run leaves that a user or the drawing shows.
struct Outcome {
  std::vector<std::string> memo;
  std::map<std::string, int> calls;
  std::vector<std::string> commands;
  std::vector<std::string> drawing;  // live model-space entities: handle and geometry kind
  std::vector<std::vector<double>> lines;
  int liveObjects = 0;
};

Outcome RunTask(const Task& task, bool overCom) {
  sim::SimHost host;
  task.setUp(host);
  OverCom com(host.objects());
  {
    TForm72 form(host.services(), overCom ? static_cast<ObjectFactory&>(com) : host.objects());
    (form.*task.click)();
    Outcome out;
    out.memo = form.Memo1.Lines();
    out.calls = host.calls();
    // The subscription that follows a changing task's undo: this bridge serves the document's
    // connection point with no description of its interface, so over it none is made.
    out.calls.erase("Advise");
    out.commands = host.commandsSent();
    for (sim::EntityId id : host.drawing().space(sim::kModelSpace).members) {
      const sim::Entity& e = host.drawing().entity(id);
      if (e.erased) continue;
      out.drawing.push_back(sim::HandleText(e.handle) + " " + std::to_string(e.geom.index()));
      if (const auto* g = std::get_if<sim::LineGeom>(&e.geom)) {
        out.lines.push_back({g->start.x, g->start.y, g->start.z, g->end.x, g->end.y, g->end.z});
      }
    }
    out.liveObjects = host.liveObjects();
    return out;
  }
}

class HandlerOverCom : public testing::ComFixture, public ::testing::WithParamInterface<Task> {};

TEST_P(HandlerOverCom, SeesWhatItSeesDirectly) {
  const Outcome direct = RunTask(GetParam(), false);
  const Outcome overCom = RunTask(GetParam(), true);
  ASSERT_FALSE(direct.memo.empty());
  EXPECT_EQ(overCom.memo, direct.memo);
  EXPECT_EQ(overCom.calls, direct.calls);
  EXPECT_EQ(overCom.commands, direct.commands);
  EXPECT_EQ(overCom.drawing, direct.drawing);
  EXPECT_EQ(overCom.lines, direct.lines);  // bit for bit: doubles cross unchanged
  EXPECT_EQ(overCom.liveObjects, 0);
}

INSTANTIATE_TEST_SUITE_P(Tasks, HandlerOverCom, ::testing::ValuesIn(kTasks),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace kestrel::com
