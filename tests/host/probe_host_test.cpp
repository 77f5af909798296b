/*
 * Runs ProbeHost against the simulated host and checks the rows it returns and the exit code made
 * from them. The DescribeMember callback built here answers for the type lookup, so a test picks
 * which names the host seems to lack and can record which were asked for. The Drawn fixture
 * supplies a line, a block definition and a reference to it; the remaining tests probe an empty
 * drawing and a null application.
 */
#include "host/probe_host.h"

#include <gtest/gtest.h>

#include <set>

#include "sim/sim_host.h"

namespace kestrel {
namespace {

using sim::HostConfig;
using sim::SimHost;

// A host that knows every name and gives no type information, except the names hidden.
DescribeMember KnowsAllBut(std::set<std::string> hidden, std::vector<std::string>* asked) {
  // hidden is copied into the callback, but asked stays a pointer, so the caller's vector must
  // outlive it; null turns recording off.
  return [hidden, asked](Dispatch&, const HostMember& m) -> FoundMember {
    const std::string name = std::string(m.role) + "." + std::string(m.member);
    if (asked != nullptr) asked->push_back(name);
    if (hidden.contains(name)) return {};
    // An id without type information leaves the name as the sole evidence, which is judged as
    // expected; the empty result above means the name is unknown.
    return {1, false, {}};
  };
}

struct Drawn : ::testing::Test {
  Drawn() {
    const sim::SpaceId sym = host.drawing().AddBlock("SYM");
    host.drawing().Add(sym, sim::LineGeom{{0, 0, 0}, {2, 0, 0}});
    host.drawing().Add(sim::kModelSpace, sim::InsertGeom{"SYM", {20, 0, 0}});
    host.drawing().Add(sim::kModelSpace, sim::LineGeom{{0, 0, 0}, {10, 0, 0}});
    host.ResetCalls();
  }
  SimHost host;
};

TEST_F(Drawn, ReachesEveryRoleReadingOnlyWhatTheToolReads) {
  std::vector<std::string> asked;
  const std::vector<ProbeRow> rows = ProbeHost(host.application(), KnowsAllBut({}, &asked));
  std::set<std::string> roles;
  for (const ProbeRow& r : rows) {
    EXPECT_EQ(r.verdict, ProbeVerdict::kAsExpected)
        << r.role << "." << r.member << ": " << r.difference;
    roles.insert(r.role);
  }
  EXPECT_EQ(roles, (std::set<std::string>{"Application", "State", "Document", "ModelSpace",
                                          "Blocks", "Block", "Layers", "Layer", "SelectionSet",
                                          "Utility", "Layout", "Plot", "Line", "BlockReference"}));
  EXPECT_EQ(ProbeExitCode(rows), 0);
  // A line is judged by the members of every entity too.
  EXPECT_NE(std::find(asked.begin(), asked.end(), "Entity.Color"), asked.end());

  // Nothing that changes the drawing or the host: reads, Item by position and the state object.
  const std::set<std::string> reads = {
      "ActiveDocument", "ModelSpace",   "Blocks",       "Layers",        "ActiveSelectionSet",
      "Utility",        "ActiveLayout", "Plot",         "Count",         "Item",
      "Name",           "ObjectName",   "GetAcadState", "QueryInterface"};
  // calls() maps a member's name to its count, so a single call outside the list fails the test.
  for (const auto& [member, count] : host.calls()) {
    EXPECT_TRUE(reads.contains(member)) << member << " called " << count << " times";
  }
}

TEST_F(Drawn, NamesExactlyTheMembersTheHostLacks) {
  const std::vector<ProbeRow> rows =
      ProbeHost(host.application(), KnowsAllBut({"Document.Plot", "Utility.GetEntity"}, nullptr));
  std::vector<std::string> off;
  for (const ProbeRow& r : rows) {
    if (r.verdict != ProbeVerdict::kAsExpected) off.push_back(r.role + "." + r.member);
  }
  // Comparing vectors also fixes the order and shows that neither member is reported twice.
  EXPECT_EQ(off, (std::vector<std::string>{"Document.Plot", "Utility.GetEntity"}));
  EXPECT_EQ(ProbeExitCode(rows), 1);
}

TEST(ProbeHostEmptyDrawing, LeavesWhatTheDrawingLacksUnreachedAndCreatesNothing) {
  SimHost host;
  const std::size_t before = host.drawing().entityCount();
  const std::vector<ProbeRow> rows = ProbeHost(host.application(), KnowsAllBut({}, nullptr));
  std::set<std::string> unreached;
  for (const ProbeRow& r : rows) {
    // Several rows of one role share a text, so the set folds them into one entry per role.
    if (r.verdict == ProbeVerdict::kNotReached) unreached.insert(r.role + ": " + r.difference);
  }
  EXPECT_EQ(unreached, (std::set<std::string>{"Block: the drawing has no block definition",
                                              "BlockReference: the drawing has no block reference",
                                              "Line: the drawing has no line"}));
  EXPECT_EQ(ProbeExitCode(rows), 0);
  EXPECT_EQ(host.drawing().entityCount(), before);
}

TEST(ProbeHostNoHost, EveryRowUnreached) {
  const std::vector<ProbeRow> rows = ProbeHost(nullptr, KnowsAllBut({}, nullptr));
  // Without this check an empty result would pass the loop below unnoticed.
  ASSERT_FALSE(rows.empty());
  for (const ProbeRow& r : rows) EXPECT_EQ(r.verdict, ProbeVerdict::kNotReached);
}

}  // namespace
}  // namespace kestrel
