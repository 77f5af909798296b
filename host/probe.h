#pragma once

// The probe's judgement: each member of the table against what a host says of it (its DISPID, and
// where the object gives type information, the forms it is described with), and the report of
// those judgements as a table for the eye and as JSON to send back. No host calls here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/member_table.h"

namespace kestrel {

// An argument or result type as a host describes it: a MemberType, whose type may also be a
// VARIANT type the table never uses (its number is then shown), and VT_VOID for no result.
struct FoundArg {
  MemberType type;
  bool optional = false;
  bool byRef = false;
};

// One invoke kind of a member as its type information has it; a put's arguments are its indexes,
// then the value, as in the table.
struct FoundForm {
  MemberOp op = MemberOp::kMethod;
  std::vector<FoundArg> args;
  MemberType result;
};

struct FoundMember {
  std::optional<std::int32_t> dispid;  // none: GetIDsOfNames does not know the name
  bool described = false;              // the object gives type information
  std::vector<FoundForm> forms;        // the member's forms in it
};

enum class ProbeVerdict : std::uint8_t { kAsExpected, kMissing, kOtherShape, kNotReached };

struct ProbeRow {
  std::string role, member;
  MemberOp op = MemberOp::kMethod;
  std::string expected;  // the table's shape
  std::optional<std::int32_t> dispid;
  std::string found;  // the shape found, "" when none is described
  ProbeVerdict verdict = ProbeVerdict::kAsExpected;
  std::string difference;  // what differs, or why the object was not reached
};

[[nodiscard]] std::string_view ProbeVerdictName(ProbeVerdict verdict) noexcept;

// A shape as the table writes it: "method(r8[],text?) -> object", "put(i4)", "get -> text".
[[nodiscard]] std::string ShapeText(const HostMember& member);
[[nodiscard]] std::string ShapeText(const FoundForm& form);

// The member judged against what was found of it on an object reached as role.
[[nodiscard]] ProbeRow JudgeMember(std::string_view role, const HostMember& member,
                                   const FoundMember& found);
// A row for a member of an object the probe could not reach (why: how far it came).
[[nodiscard]] ProbeRow UnreachedMember(std::string_view role, const HostMember& member,
                                       std::string why);

// One connection point of the host's document: the identifier of its event interface, and
// where the host describes that interface, its name and its members with their DISPIDs.
struct ProbeEventSource {
  std::string iid;
  std::string name;  // empty: not described
  std::vector<std::pair<std::string, std::int32_t>> members;
};

// The document's connection points as lines of text ("the document has no connection points"
// when there are none; why, when they could not be read).
[[nodiscard]] std::string ProbeEventsText(const std::vector<ProbeEventSource>& sources,
                                          std::string_view failure = {});

// Columns of text, one row a line, with a closing count of rows not as expected.
[[nodiscard]] std::string ProbeTable(const std::vector<ProbeRow>& rows);
// events: the document's connection points, under "connectionPoints" (eventsFailure, when not
// empty, under "connectionPointsFailure" instead).
[[nodiscard]] std::string ProbeJson(const std::vector<ProbeRow>& rows, std::string_view host,
                                    const std::vector<ProbeEventSource>& events = {},
                                    std::string_view eventsFailure = {});
// 0 when every reached row is as expected, else 1. Rows not reached (a drawing with no line, say)
// do not count against the host.
[[nodiscard]] int ProbeExitCode(const std::vector<ProbeRow>& rows) noexcept;

}  // namespace kestrel
