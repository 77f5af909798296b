// The document's events from the simulated host's server in another process: heard by name
// through the type library's description of the event interface, in the order the host raises
// them, and no more once the connection is gone.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "host/com/com_dispatch.h"
#include "host/com/com_events.h"
#include "host/com/message_filter.h"
#include "host/host_events.h"
#include "host/host_objects.h"
#include "sim/com/host_ids.h"
#include "tests/com_process/simhost_process.h"
#include "tests/support/event_recorder.h"

namespace kestrel::com {
namespace {

#ifdef KESTREL_SIMHOST_EXE

using ::testing::ElementsAreArray;

using Recorder = kestrel::testing::EventRecorder;

// Sends one line of command input through the control object. The arguments sit in a named array
// because Call takes a span of writable Variants, which a temporary list could not supply.
void Type(Dispatch& control, const std::string& text) {
  Variant args[] = {Variant(text)};
  (void)control.Call("TypeCommandInput", args);
}

TEST(DocumentEventsAcrossProcesses, AreHeardInTheHostsOrderUntilTheConnectionGoes) {
  struct Case {
    const char* name;
    // The lines sent one after another, each in a call of its own. The move runs to its end and
    // gives a modified line for reference 23; the cancelled case sends ^C before the two points,
    // so it expects neither a modified nor an ended line.
    std::vector<std::string> typed;
    std::vector<std::string> events;
  };
  // The scenario's drawing: a circle 21, a line 22 and a reference 23.
  const Case cases[] = {
      {"insert",
       {"insert SYM", "10,9"},
       {"began INSERT", "added AcDbBlockReference 24", "ended INSERT"}},
      {"move",
       {"move", "22,30", "", "0,0", "5,0"},
       {"began MOVE", "modified AcDbBlockReference 23", "ended MOVE"}},
      {"erase", {"erase", "12,11", ""}, {"began ERASE", "erased 22", "ended ERASE"}},
      {"cancelled", {"move", "22,30", "", "^C"}, {"began MOVE", "cancelled MOVE"}},
  };
  // Each case gets a server of its own, so the drawing starts from the scenario again and the
  // inserted reference is 24 whatever the earlier cases did.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto host = testing::StartSimHost(KESTREL_SIMHOST_EXE, KESTREL_LIVE_SCENARIO, 0);
    const MessageFilterRegistration filter;
    // Declared after the host and the filter, so it is released before either of them goes.
    const DispatchPtr control = host.Control();
    // Shared with the subscription; the test keeps its own pointer to read the lines, also after
    // the connection is gone.
    auto recorder = std::make_shared<Recorder>();
    {
      // The inner block ends the application object and the connection before the server is asked
      // what it still holds.
      const HostApplication app(testing::RunningApplication());
      auto connection = AdviseDocumentEvents(app.ActiveDocument(), recorder);
      for (const std::string& t : c.typed) Type(*control, t);
      EXPECT_THAT(recorder->lines, ElementsAreArray(c.events));
      connection.reset();
      // Cleared only after the reset, so that whatever is found below was heard without a
      // connection.
      recorder->lines.clear();
      Type(*control, "u");
      EXPECT_TRUE(recorder->lines.empty()) << "heard after the connection went";
    }
    // Asked through the control object, which outlives the block; the recorder is still alive here
    // too, so it must not count as held by the server.
    EXPECT_EQ(control->Get("ObjectsHeld").ToInt32(), 0) << "the server holds an object of ours";
  }
}

TEST(DocumentEventsAcrossProcesses, OnlyTheDocumentHasThem) {
  const auto host = testing::StartSimHost(KESTREL_SIMHOST_EXE, KESTREL_LIVE_SCENARIO, 0);
  const MessageFilterRegistration filter;
  const DispatchPtr app = testing::RunningApplication();
  try {
    (void)AdviseDocumentEvents(HostDocument(app), std::make_shared<Recorder>());
    // Reached only when no exception came; without this line a subscription that is accepted would
    // pass unnoticed.
    ADD_FAILURE() << "the application object took a subscription";
  } catch (const HostError& e) {
    EXPECT_EQ(e.code(), HostErrorCode::kNoInterface);
  }
  // Listing the sources of an object without events gives an empty list, where subscribing throws.
  EXPECT_TRUE(DescribeEventSources(ComObjectOf(*app)).empty());
}

// What the probe lists: the one connection point, its interface named, every member the tool
// hears among its members.
TEST(DocumentEventsAcrossProcesses, TheProbeListsTheConnectionPointAndItsMembers) {
  const auto host = testing::StartSimHost(KESTREL_SIMHOST_EXE, KESTREL_LIVE_SCENARIO, 0);
  const MessageFilterRegistration filter;
  const HostApplication app(testing::RunningApplication());
  const std::vector<ProbeEventSource> sources =
      DescribeEventSources(ComObjectOf(*app.ActiveDocument().dispatch()));
  ASSERT_EQ(sources.size(), 1U);
  EXPECT_EQ(sources[0].iid, sim::ids::kIidDocumentEvents.ToString());
  EXPECT_EQ(sources[0].name, "IHostDocumentEvents");
  std::vector<std::string> names;
  // The ids are left aside; the names must match the tool's own table in number and in order.
  for (const auto& [name, id] : sources[0].members) names.push_back(name);
  std::vector<std::string> heard;
  for (const HostEventMember& m : kHostEventMembers) heard.emplace_back(m.name);
  EXPECT_THAT(names, ElementsAreArray(heard));
}

#endif

}  // namespace
}  // namespace kestrel::com
