// A collection's enumerator from the simulated host's server in another process: IEnumVARIANT
// across the processes, many items a round trip; a refused first chunk walked by Count and Item
// instead, a later refusal with the host's code.

#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "host/com/com_dispatch.h"
#include "host/com/message_filter.h"
#include "host/host_objects.h"
#include "tests/com_process/simhost_process.h"

namespace kestrel::com {
namespace {

#ifdef KESTREL_SIMHOST_EXE

std::vector<std::string> Walked(const HostObject& collection) {
  std::vector<std::string> handles;
  HostItemWalk walk(collection);
  while (const std::optional<HostEntity> item = walk.Next()) handles.push_back(item->Handle());
  return handles;
}

// The server refuses the first two Next calls it is given.
TEST(EnumeratorAcrossProcesses, GivesTheItemsAsCountAndItemDo) {
  auto host = testing::StartSimHost(KESTREL_SIMHOST_EXE, KESTREL_NEXT_REFUSED_SCENARIO, 0);
  const MessageFilterRegistration filter;
  const DispatchPtr control = host.Control();
  {
    const HostApplication app(testing::RunningApplication());
    const HostModelSpace space = app.ActiveDocument().ModelSpace();
    std::vector<std::string> byIndex;
    for (std::int32_t i = 0; i < space.Count(); ++i) byIndex.push_back(space.Item(i).Handle());
    ASSERT_EQ(byIndex.size(), 3u);

    // Next 1 refused: the walk falls back to Count and Item.
    EXPECT_EQ(Walked(space), byIndex);

    // Next 2 refused with the host's code (its words cross only where the runtime carries the
    // thread's error object: Wine's does not).
    const DispatchPtr items = space.dispatch()->Get("_NewEnum").ToDispatch();
    std::array<Variant, 1> two{Variant(std::int32_t{2})};
    try {
      (void)items->Call("Next", two);
      ADD_FAILURE() << "the refused Next gave items";
    } catch (const HostError& e) {
      EXPECT_EQ(e.code(), HostErrorCode::kFailed);
      EXPECT_EQ(e.member(), "Next");
      EXPECT_FALSE(e.detail().empty());
    }
    // Then two, the last one, and none: fewer than asked only at the end.
    std::array<Variant, 1> many{Variant(HostItemWalk::kChunk)};
    EXPECT_EQ(items->Call("Next", two).UpperBound(), 1);
    EXPECT_EQ(items->Call("Next", many).UpperBound(), 0);
    EXPECT_EQ(items->Call("Next", many).UpperBound(), -1);

    // Through the enumerator, in one round trip.
    EXPECT_EQ(Walked(space), byIndex);
  }
  EXPECT_EQ(control->Get("ObjectsHeld").ToInt32(), 0) << "the server holds an object of ours";
}

#endif

}  // namespace
}  // namespace kestrel::com
