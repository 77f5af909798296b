// The message filter: calls a busy host rejects are retried until it takes them, or until the
// bound, then fail as a HostError that says so. Against the simulated host in another process.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/com/com_dispatch.h"
#include "host/com/message_filter.h"
#include "host/com/variant_com.h"
#include "host/identifiers.h"
#include "tests/com_process/simhost_process.h"

namespace kestrel::com {
namespace {

using std::chrono::milliseconds;

// The failure of the first call to the running host, which the scenario's server refuses; none
// when it succeeded.
std::optional<HostError> FirstCallRefused() {
  try {
    const DispatchPtr app = testing::RunningApplication();
    (void)app->Get("FullName");
  } catch (const HostError& e) {
    return e;
  }
  return std::nullopt;
}

struct Retry {
  const char* name;
  milliseconds elapsed, bound;
  DWORD delay;
};
void PrintTo(const Retry& row, std::ostream* os) { *os << row.name; }

const Retry kRetries[] = {
    {"RejectedAtFirst", milliseconds(0), kBusyBound, 100},
    {"RejectedJustInsideTheBound", milliseconds(29999), kBusyBound, 100},
    {"RejectedForTheWholeBound", milliseconds(30000), kBusyBound, DWORD(-1)},
    {"RejectedBeyondAShortBound", milliseconds(600), milliseconds(500), DWORD(-1)},
};

class RetryTable : public ::testing::TestWithParam<Retry> {};

TEST_P(RetryTable, RetriesEvery100MsWithinTheBound) {
  const Retry& r = GetParam();
  EXPECT_EQ(RetryDelay(r.elapsed, r.bound), r.delay);
}

INSTANTIATE_TEST_SUITE_P(Cases, RetryTable, ::testing::ValuesIn(kRetries),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(MessageFilter, TheRegistrationSetsTheThreadsBoundAndPutsTheOldOneBack) {
  EXPECT_FALSE(ThreadBusyBound());
  {
    const MessageFilterRegistration outer;
    EXPECT_EQ(ThreadBusyBound(), kBusyBound);
    {
      const MessageFilterRegistration inner(milliseconds(500));
      EXPECT_EQ(ThreadBusyBound(), milliseconds(500));
    }
    EXPECT_EQ(ThreadBusyBound(), kBusyBound);
  }
  EXPECT_FALSE(ThreadBusyBound());
}

constexpr char kProgramPath[] = "C:\\Program Files\\Host\\nCad.exe";

TEST(MessageFilter, ACallTheHostRejectsAtFirstIsRetriedUntilItIsTaken) {
  const auto host = testing::StartSimHost(KESTREL_SIMHOST_EXE, KESTREL_SCENARIO, 8);
  const MessageFilterRegistration filter;
  const DispatchPtr app = testing::RunningApplication();
  EXPECT_EQ(app->Get("FullName").ToText(), kProgramPath);
}

TEST(MessageFilter, WithoutTheFilterTheFirstRejectionFails) {
  const auto host = testing::StartSimHost(KESTREL_SIMHOST_EXE, KESTREL_SCENARIO, -1);
  const std::optional<HostError> e = FirstCallRefused();
  ASSERT_TRUE(e) << "a rejected call succeeded";
  EXPECT_EQ(e->code(), HostErrorCode::kHostBusy) << e->what();
}

TEST(MessageFilter, AHostThatStaysBusyFailsClearlyAfterTheBound) {
  const auto host = testing::StartSimHost(KESTREL_SIMHOST_EXE, KESTREL_SCENARIO, -1);
  const MessageFilterRegistration filter(milliseconds(500));
  const auto start = std::chrono::steady_clock::now();
  const std::optional<HostError> e = FirstCallRefused();
  ASSERT_TRUE(e) << "a rejected call succeeded";
  EXPECT_EQ(e->code(), HostErrorCode::kHostBusy) << e->what();
  EXPECT_NE(std::string(e->what()).find("busy"), std::string::npos) << e->what();
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(500));  // it was retried
}

// The tool's watch is asked between the retries with the time since the call was first made; its
// "stop" ends them at once, and the failure says that they were stopped.
TEST(MessageFilter, AWatchThatSaysStopEndsTheRetries) {
  const auto host = testing::StartSimHost(KESTREL_SIMHOST_EXE, KESTREL_SCENARIO, -1);
  const MessageFilterRegistration filter;
  std::vector<milliseconds> seen;
  const BusyWatchScope watch([&seen](HostWait why, milliseconds elapsed) {
    if (why != HostWait::kBusy) return true;
    seen.push_back(elapsed);
    return seen.size() < 3;
  });
  const std::optional<HostError> e = FirstCallRefused();
  ASSERT_TRUE(e) << "a rejected call succeeded";
  EXPECT_EQ(e->code(), HostErrorCode::kHostBusy) << e->what();
  EXPECT_EQ(e->detail(), "nanoCAD 5 was busy; the retries were stopped");
  ASSERT_EQ(seen.size(), 3u) << "the retries went on after the watch said stop";
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_GT(seen.front(), milliseconds(0));
}

TEST(MessageFilter, TheEndOfTheBoundSaysHowLongTheHostWasAsked) {
  const MessageFilterRegistration filter;
  EXPECT_EQ(HostErrorFromHresult(RPC_E_CALL_REJECTED, "FullName").detail(),
            "nanoCAD 5 stayed busy for 30 s");
}

}  // namespace
}  // namespace kestrel::com
