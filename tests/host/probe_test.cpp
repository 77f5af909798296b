/*
 * Checks how a member found on an object is judged against the table of members the tool uses, and
 * how the verdicts are written out. JudgeMember takes a table entry and a FoundMember and gives a
 * ProbeRow; the parameterised cases pin its verdict and the exact wording of each difference. The
 * later tests turn such rows into an exit code, a text table and JSON, and add the document's
 * connection points, which have no influence on the exit code.
 */
#include "host/probe.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace kestrel {
namespace {

MemberType T(VarType t) { return {t, VarType::kVariant, false}; }
// An array is marked twice: the type itself is kArray and the last field is true, while the middle
// field holds the element type. T leaves that field at kVariant.
MemberType A(VarType element) { return {VarType::kArray, element, true}; }
const MemberType kAny = T(VarType::kVariant);
// Cast from a number; the expected texts below show it written as "void".
const MemberType kVoid{static_cast<VarType>(24)};
// Has no short name in the shape text, so it comes out by number as "vt20".
constexpr auto kLong64 = static_cast<VarType>(20);

// Throws instead of returning null, so a misspelt role or name, or an op the table lacks, fails
// the test that asked for it with a clear message.
const HostMember& Member(std::string_view role, std::string_view name, MemberOp op) {
  const HostMember* m = FindHostMember(role, name, op);
  if (m == nullptr) throw std::logic_error("no such member in the table");
  return *m;
}

// role, member and op select the table entry that says what is expected; found is what the object
// reports. difference is compared as a whole, so it must be the complete text, and it is empty
// when the verdict is kAsExpected.
struct Case {
  const char* what;
  std::string_view role, member;
  MemberOp op;
  FoundMember found;
  ProbeVerdict verdict;
  std::string difference;
};

constexpr MemberOp G = MemberOp::kGet;
constexpr MemberOp P = MemberOp::kPut;
constexpr MemberOp M = MemberOp::kMethod;

// The true flag says type information exists, so the forms are compared and not just the name. An
// empty list then means an object that is described but lacks this member, which is kOtherShape
// and not kMissing.
FoundMember Described(std::vector<FoundForm> forms) { return {7, true, std::move(forms)}; }

class JudgeMemberTest : public testing::TestWithParam<Case> {};

TEST_P(JudgeMemberTest, NamesWhatDiffers) {
  const Case& c = GetParam();
  const ProbeRow row = JudgeMember(c.role, Member(c.role, c.member, c.op), c.found);
  EXPECT_EQ(row.verdict, c.verdict) << row.difference;
  EXPECT_EQ(row.difference, c.difference);
  // The id is passed through whatever the verdict; for an unknown name both sides are empty.
  EXPECT_EQ(row.dispid, c.found.dispid);
}

// The fields of a FoundArg are its type, whether it may be left out, and whether it is passed by
// reference; both flags are false when not given.
const FoundArg kR8Array{A(VarType::kDouble)};
const FoundArg kText{T(VarType::kText)};
const FoundArg kOptText{T(VarType::kText), true};
const FoundArg kVariantRef{kAny, false, true};

// Arguments are numbered from 1, and a difference names the found side first, then what the tool
// expects or sends. AddCircle shows how they add up: argument 1 is i2 where r8[] is sent, argument
// 2 has the right type but is by reference, and the result is void where an object is expected, so
// three texts are joined by "; ". A VARIANT slot accepts whatever type is sent, but not the
// reverse: an i4 slot is refused where any is sent. Extra slots pass only if they are optional.
INSTANTIATE_TEST_SUITE_P(
    Shapes, JudgeMemberTest,
    testing::Values(
        Case{"unknown name",
             "Document",
             "Plot",
             G,
             {},
             ProbeVerdict::kMissing,
             "the object does not know the name"},
        Case{"no type information: the name is all there is",
             "Document",
             "Plot",
             G,
             {12, false, {}},
             ProbeVerdict::kAsExpected,
             ""},
        Case{"property as described", "Document", "Plot", G,
             Described({{G, {}, T(VarType::kDispatch)}}), ProbeVerdict::kAsExpected, ""},
        Case{"VARIANT slots take what the tool sends", "Utility", "GetCorner", M,
             Described({{M, {{kAny}, {kAny, true}}, kAny}}), ProbeVerdict::kAsExpected, ""},
        Case{"exact slots", "Utility", "GetCorner", M,
             Described({{M, {kR8Array, kOptText}, A(VarType::kDouble)}}), ProbeVerdict::kAsExpected,
             ""},
        Case{"an indexed property answers a method call", "Layers", "Item", M,
             Described({{G, {{kAny}}, T(VarType::kDispatch)}}), ProbeVerdict::kAsExpected, ""},
        Case{"more optional arguments than sent", "Document", "SendCommand", M,
             Described({{M, {kText, {kAny, true}}, kVoid}}), ProbeVerdict::kAsExpected, ""},
        Case{"described, but not this member", "Document", "Plot", G, Described({}),
             ProbeVerdict::kOtherShape, "not in the object's type information"},
        Case{"read-only where the tool writes", "Layer", "Lock", P,
             Described({{G, {}, T(VarType::kBool)}}), ProbeVerdict::kOtherShape, "no put form"},
        Case{"by value where the host must write back", "Utility", "GetEntity", M,
             Described({{M, {{kAny}, kVariantRef, kOptText}, kVoid}}), ProbeVerdict::kOtherShape,
             "argument 1: by value where by reference is expected"},
        Case{"by reference where the tool sends a value", "Document", "SendCommand", M,
             Described({{M, {{T(VarType::kText), false, true}}, kVoid}}), ProbeVerdict::kOtherShape,
             "argument 1: by reference where it is sent by value"},
        Case{"a required slot where the tool may leave it out", "Utility", "GetPoint", M,
             Described({{M, {{kAny, true}, kText}, A(VarType::kDouble)}}),
             ProbeVerdict::kOtherShape, "argument 2: required where it may be left out"},
        Case{"too few slots", "Block", "AddLine", M,
             Described({{M, {kR8Array}, T(VarType::kDispatch)}}), ProbeVerdict::kOtherShape,
             "1 arguments where 2 are sent"},
        Case{"an extra required slot", "Document", "Regen", M,
             Described({{M, {{T(VarType::kInt32)}, {T(VarType::kInt32)}}, kVoid}}),
             ProbeVerdict::kOtherShape, "argument 2: required but never sent"},
        Case{"a typed slot where the tool sends a position or a name", "Blocks", "Item", M,
             Described({{M, {{T(VarType::kInt32)}}, T(VarType::kDispatch)}}),
             ProbeVerdict::kOtherShape, "argument 1: i4 where any is sent"},
        Case{"another element type", "Line", "StartPoint", P,
             Described({{P, {{A(VarType::kVariant)}}, kVoid}}), ProbeVerdict::kOtherShape,
             "argument 1: variant[] where r8[] is sent"},
        Case{"a result type the table never uses is shown by number", "Entity", "Color", G,
             Described({{G, {}, T(kLong64)}}), ProbeVerdict::kOtherShape,
             "result: vt20 where i4 is expected"},
        Case{"several differences at once", "Block", "AddCircle", M,
             Described({{M, {{T(VarType::kInt16)}, {T(VarType::kDouble), false, true}}, kVoid}}),
             ProbeVerdict::kOtherShape,
             "argument 1: i2 where r8[] is sent; argument 2: by reference where it is sent by "
             "value; result: void where object is expected"}),
    [](const testing::TestParamInfo<Case>& param) { return "case" + std::to_string(param.index); });

TEST(ProbeShapeText, WritesTheTableAndTheFoundShapeAlike) {
  // "&" marks an argument by reference and "?" one that may be left out. A put has no result part,
  // and a get has no argument list.
  EXPECT_EQ(ShapeText(Member("Utility", "GetEntity", M)), "method(any&,any&,text?) -> any");
  EXPECT_EQ(ShapeText(Member("Layer", "Lock", P)), "put(bool)");
  EXPECT_EQ(ShapeText(Member("Document", "Plot", G)), "get -> object");
  EXPECT_EQ(ShapeText(FoundForm{M, {kVariantRef, kOptText}, kVoid}), "method(any&,text?) -> void");
}

TEST(ProbeReport, CountsOnlyRowsThatDifferAndWritesThemAsJson) {
  const HostMember& plot = Member("Document", "Plot", G);
  const HostMember& start = Member("Line", "StartPoint", G);
  // The first row is as expected by its name alone and the second is unreached, so neither counts
  // as a difference.
  std::vector<ProbeRow> rows = {
      JudgeMember("Document", plot, {5, false, {}}),
      UnreachedMember("Line", start, "the drawing has no line"),
  };
  // A drawing without a line is no fault of the host.
  EXPECT_EQ(ProbeExitCode(rows), 0);
  EXPECT_NE(ProbeTable(rows).find("Every member is as expected."), std::string::npos);

  // An empty FoundMember makes a kMissing row. The exit code turns to 1 and the table counts one
  // differing member, though two of the three rows are now something other than as expected.
  rows.push_back(JudgeMember("Document", plot, {}));
  EXPECT_EQ(ProbeExitCode(rows), 1);
  const std::string table = ProbeTable(rows);
  EXPECT_NE(table.find("1 members differ"), std::string::npos) << table;
  EXPECT_NE(table.find("missing: the object does not know the name"), std::string::npos) << table;

  // The byte 0xff is not valid UTF-8, and the JSON library by default throws when it writes such a
  // string. Getting parseable text back shows that ProbeJson copes with a host text in another
  // encoding.
  const auto json = nlohmann::json::parse(ProbeJson(rows, "nanoCAD \xff"));
  EXPECT_EQ(json["exit"], 1);
  ASSERT_EQ(json["members"].size(), 3U);
  EXPECT_EQ(json["members"][0]["dispid"], 5);
  EXPECT_EQ(json["members"][1]["verdict"], "not reached");
  EXPECT_EQ(json["members"][1]["difference"], "the drawing has no line");
  // A member without an id still has the key, with null as its value.
  EXPECT_TRUE(json["members"][2]["dispid"].is_null());
  EXPECT_EQ(json["members"][2]["expected"], "get -> object");
}

// The document's connection points in the report: listed with their members, said when there
// are none, and the failure to read them kept apart from the members' verdicts.
TEST(ProbeReport, ListsTheDocumentsConnectionPoints) {
  // An IID, the interface's name, and its members as pairs of name and dispid, which are listed in
  // this order.
  const ProbeEventSource events{"{8A3F61C2-4D7E-4B19-9C05-E2B7D4A81F36}",
                                "IHostDocumentEvents",
                                {{"ObjectAdded", 1}, {"EndCommand", 5}}};
  // With no name and no members the text says "(not described)", while the JSON keeps the empty
  // name and an empty member list.
  const ProbeEventSource undescribed{"{00000000-0000-0000-0000-00000000000A}", "", {}};
  // sources and failure are what the report is given, and text is the full expected wording. An
  // empty failure with no sources means there are none; a failure text means they could not be
  // read.
  struct Listed {
    const char* name;
    std::vector<ProbeEventSource> sources;
    std::string failure;
    std::string text;
  };
  const Listed cases[] = {
      {"described and not",
       {events, undescribed},
       "",
       "Connection points of the document:\n"
       "  {8A3F61C2-4D7E-4B19-9C05-E2B7D4A81F36} IHostDocumentEvents\n"
       "    ObjectAdded (1)\n"
       "    EndCommand (5)\n"
       "  {00000000-0000-0000-0000-00000000000A} (not described)\n"},
      {"none", {}, "", "The document has no connection points.\n"},
      {"unreadable",
       {},
       "EnumConnectionPoints: failed",
       "The document's connection points could not be read: EnumConnectionPoints: failed\n"},
  };
  for (const Listed& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ProbeEventsText(c.sources, c.failure), c.text);
    // No member rows are passed, so the exit code can only come from the connection points, and it
    // must stay 0 even when reading them failed.
    const auto json = nlohmann::json::parse(ProbeJson({}, "nanoCAD", c.sources, c.failure));
    EXPECT_EQ(json["exit"], 0) << "connection points are no verdict on the members";
    if (!c.failure.empty()) {
      EXPECT_EQ(json["connectionPointsFailure"], c.failure);
      // Asked with contains because json is const, and indexing a const object by an absent key is
      // undefined behaviour.
      EXPECT_FALSE(json.contains("connectionPoints"));
      continue;
    }
    // The case with no connection points comes here too, so the key has to be present with nothing
    // in it. The assertion also keeps the loop below within bounds.
    ASSERT_EQ(json["connectionPoints"].size(), c.sources.size());
    for (std::size_t i = 0; i < c.sources.size(); ++i) {
      const auto& point = json["connectionPoints"][i];
      EXPECT_EQ(point["iid"], c.sources[i].iid);
      EXPECT_EQ(point["interface"], c.sources[i].name);
      // Stops before the member loop could index past a shorter list.
      ASSERT_EQ(point["members"].size(), c.sources[i].members.size());
      for (std::size_t m = 0; m < c.sources[i].members.size(); ++m) {
        EXPECT_EQ(point["members"][m]["name"], c.sources[i].members[m].first);
        EXPECT_EQ(point["members"][m]["dispid"], c.sources[i].members[m].second);
      }
    }
  }
}

}  // namespace
}  // namespace kestrel
