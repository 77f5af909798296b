#pragma once

// The host members the tool uses, each with the shape the tool calls it with: the one list that
// the journal names objects by, the probe checks a host against, and a test proves whole against
// every call the scenarios make.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/guid.h"
#include "platform/variant.h"

namespace kestrel {

enum class MemberOp : std::uint8_t { kGet, kPut, kMethod };

[[nodiscard]] std::string_view MemberOpName(MemberOp op) noexcept;  // "get", "put", "method"

// One argument or result type as the tool sends or expects it: a VARIANT type ("i2", "i4", "r8",
// "bool", "text", "object", "empty"), an array of one ("r8[]", "i2[]", "variant[]", "object[]"),
// or "any".
struct MemberType {
  VarType type = VarType::kVariant;  // kVariant: any
  VarType element = VarType::kVariant;
  bool array = false;
};

struct MemberArg {
  MemberType type;
  bool optional = false;  // may be sent as the omitted-parameter marker, or left off at the end
  bool byRef = false;     // the host writes it back
};

struct HostMember {
  std::string_view role;  // the object the member belongs to: "Document", "Utility", ...
  std::string_view member;
  MemberOp op;
  std::vector<MemberArg> args;  // for a put: the indexes, then the value
  MemberType result;            // for a put: empty
  std::string_view resultRole;  // the role of an object the call gives (in its result or written
                                // back into an argument); empty when it gives none
};

// Every member, in role order. Built once.
[[nodiscard]] const std::vector<HostMember>& HostMembers();

// The member as the table has it for an object reached as `role`: the role's own members, then
// those it inherits (a line is an entity, model space a block); an entity reached without a cast
// answers the members of every kind of entity, as the tool calls them late-bound. Null when the
// table has none.
[[nodiscard]] const HostMember* FindHostMember(std::string_view role, std::string_view member,
                                               MemberOp op);

// The role an object takes when cast to the interface; empty for IUnknown and IDispatch, which
// keep the role it had.
[[nodiscard]] std::string_view RoleOfInterface(const Guid& iid);

// The type name of a value as the table writes types: "r8", "i2[]", ... ("empty" for Empty).
[[nodiscard]] std::string TypeName(const Variant& value);
[[nodiscard]] std::string TypeName(const MemberType& type);
[[nodiscard]] bool Fits(const MemberType& type, const Variant& value);

// What differs between the member's shape and a call made with these arguments (for a put, the
// value last) and this result (null for a call that failed): "" when nothing does, else one text
// such as "argument 2: i4 where r8 is expected".
[[nodiscard]] std::string ShapeDifference(const HostMember& member, std::span<const Variant> args,
                                          const Variant* result);

}  // namespace kestrel
