// The probe against the simulated host's server in another process: every member as expected,
// and exactly the members the server is told to hide named as missing.

#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "host/com/com_dispatch.h"
#include "host/com/message_filter.h"
#include "host/com/type_info.h"
#include "host/probe_host.h"
#include "tests/com_process/simhost_process.h"

namespace kestrel::com {
namespace {

// The rows are built before the locals go, so the server runs for the whole probe and has ended
// when the caller compares them. Nothing in the comparison may need a live host.
std::vector<ProbeRow> ProbeServer(const std::wstring& options) {
  const auto host = testing::StartSimHost(KESTREL_SIMHOST_EXE, KESTREL_PROBE_SCENARIO, 0, options);
  const MessageFilterRegistration filter;
  return ProbeHost(testing::RunningApplication(), MakeComDescriber());
}

// One server and what the probe must say of it. The two lists are compared in the order of the
// probe's rows, as "role.member", with ": " and the difference added for a reshaped one.
struct Served {
  const char* name;
  std::wstring options;
  std::vector<std::string> missing, reshaped;
  std::set<std::string> unreached;  // roles reached only through a hidden member
};
// GoogleTest finds this by argument lookup and prints the row's name in place of its bytes.
void PrintTo(const Served& row, std::ostream* os) { *os << row.name; }

class ProbeAgainstServer : public ::testing::TestWithParam<Served> {};

TEST_P(ProbeAgainstServer, NamesExactlyTheMembersHiddenOrReshaped) {
  const Served& c = GetParam();
  const std::vector<ProbeRow> rows = ProbeServer(c.options);
  std::vector<std::string> missing, reshaped;
  std::set<std::string> unreached;
  for (const ProbeRow& r : rows) {
    const std::string name = r.role + "." + r.member;
    // Several rows can share a role, so the set folds them into one entry: with Document.Plot
    // hidden, the rows of the role Plot give just "Plot".
    if (r.verdict == ProbeVerdict::kNotReached) unreached.insert(r.role);
    if (r.verdict == ProbeVerdict::kMissing) missing.push_back(name);
    if (r.verdict == ProbeVerdict::kOtherShape) reshaped.push_back(name + ": " + r.difference);
    // The server describes every member: the shapes were compared, not only the names.
    if (r.verdict == ProbeVerdict::kAsExpected) {
      EXPECT_NE(r.found, "") << name;
    }
  }
  // The probe's whole table goes with a failure, since one name seldom shows what went wrong.
  EXPECT_EQ(missing, c.missing) << ProbeTable(rows);
  EXPECT_EQ(reshaped, c.reshaped) << ProbeTable(rows);
  EXPECT_EQ(unreached, c.unreached) << ProbeTable(rows);
  // The condition covers both lists: 0 only when neither has an entry, so TwoHidden and Reshaped
  // each expect 1.
  EXPECT_EQ(ProbeExitCode(rows), c.missing.empty() && c.reshaped.empty() ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, ProbeAgainstServer,
    ::testing::Values(
        Served{"AsServed", L"", {}, {}, {}},
        Served{"TwoHidden",
               L"--hide-member Document.Plot --hide-member Utility.GetEntity",
               {"Document.Plot", "Utility.GetEntity"},
               {},
               {"Plot"}},
        Served{"Reshaped",
               L"--reshape Utility.GetEntity",
               {},
               {"Utility.GetEntity: argument 1: by value where by reference is expected; argument "
                "2: by value where by reference is expected; argument 3: required where it may be "
                "left out"},
               {}}),
    [](const ::testing::TestParamInfo<Served>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace kestrel::com
