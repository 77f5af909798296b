/*
 * Turns short text rows into the HostMember list and answers questions about it: which member an
 * object of a given role has, which role an interface gives, and whether a call matches the
 * declared shape. The first call of HostMembers runs Build, which parses kRows, and the resulting
 * vector is then kept unchanged. FindHostMember searches it through FindOwn, first under the role
 * itself and then under the roles kInherits links to it, and returns a pointer into it.
 * ShapeDifference checks a call against such a member with Fits and words a mismatch in the type
 * names the rows use.
 */
#include "host/member_table.h"

#include <stdexcept>

#include "host/identifiers.h"
#include "platform/ascii.h"

namespace kestrel {

namespace {

// A row as written below: the arguments as "type" items separated by commas, each with "?" when
// optional and "&" when by reference; the result as one type ("any" when the tool ignores it).
struct Row {
  std::string_view role, member;
  MemberOp op;
  // These texts are only read when the table is built, so a misspelt type still compiles and
  // throws at the first call of HostMembers. For a put, args holds the indexes and then the value,
  // and result stays empty.
  std::string_view args, result, resultRole;
};

// The op is part of the lookup key, so a property that is both read and written needs a G row and
// a P row. Layer.Lock has both; Layer.LayerOn has only G, so looking it up as a put gives null.
constexpr MemberOp G = MemberOp::kGet;
constexpr MemberOp P = MemberOp::kPut;
constexpr MemberOp M = MemberOp::kMethod;

// clang-format off
constexpr Row kRows[] = {
    {"Application", "ActiveDocument", G, "", "object", "Document"},
    {"Application", "WindowState", G, "", "i4", ""},
    {"Application", "WindowState", P, "i4", "", ""},
    {"Application", "HWND", G, "", "any", ""},
    {"Application", "FullName", G, "", "text", ""},
    {"Application", "GetAcadState", M, "", "object", "State"},
    {"Application", "ZoomWindow", M, "r8[],r8[]", "any", ""},

    {"State", "IsQuiescent", G, "", "bool", ""},

    {"Document", "ModelSpace", G, "", "object", "ModelSpace"},
    {"Document", "Blocks", G, "", "object", "Blocks"},
    {"Document", "Layers", G, "", "object", "Layers"},
    {"Document", "ActiveSelectionSet", G, "", "object", "SelectionSet"},
    {"Document", "Utility", G, "", "object", "Utility"},
    {"Document", "ActiveLayout", G, "", "object", "Layout"},
    {"Document", "Plot", G, "", "object", "Plot"},
    {"Document", "FullName", G, "", "text", ""},
    {"Document", "Application", G, "", "object", "Application"},
    {"Document", "SendCommand", M, "text", "any", ""},
    {"Document", "HandleToObject", M, "text", "object", "Entity"},
    {"Document", "GetVariable", M, "text", "any", ""},
    {"Document", "StartUndoMark", M, "", "any", ""},
    {"Document", "EndUndoMark", M, "", "any", ""},
    {"Document", "Activate", M, "", "any", ""},
    {"Document", "Regen", M, "i4", "any", ""},

    {"Block", "Name", G, "", "text", ""},
    {"Block", "Origin", G, "", "r8[]", ""},
    {"Block", "Count", G, "", "i4", ""},
    {"Block", "Item", M, "i4", "object", "Entity"},
    // The enumerator (DISPID -4): an IEnumVARIANT, described by hosts as IUnknown.
    {"Block", "_NewEnum", G, "", "any", "Enumerator"},
    {"Block", "AddLine", M, "r8[],r8[]", "object", "Line"},
    {"Block", "AddCircle", M, "r8[],r8", "object", "Entity"},
    {"Block", "AddLightWeightPolyline", M, "r8[]", "object", "Polyline"},
    {"Block", "InsertBlock", M, "r8[],text,r8,r8,r8,r8,any?", "object", "BlockReference"},

    {"Blocks", "Count", G, "", "i4", ""},
    // Item takes a position or a name.
    {"Blocks", "Item", M, "any", "object", "Block"},

    {"Layers", "Count", G, "", "i4", ""},
    {"Layers", "Item", M, "any", "object", "Layer"},

    {"Layer", "Name", G, "", "text", ""},
    {"Layer", "LayerOn", G, "", "bool", ""},
    {"Layer", "Freeze", G, "", "bool", ""},
    {"Layer", "Lock", G, "", "bool", ""},
    {"Layer", "Lock", P, "bool", "", ""},

    {"SelectionSet", "Clear", M, "", "any", ""},
    {"SelectionSet", "SelectOnScreen", M, "i2[]?,variant[]?", "any", ""},
    {"SelectionSet", "SelectByPolygon", M, "i4,r8[],i2[]?,variant[]?", "any", ""},
    {"SelectionSet", "SelectAtPoint", M, "r8[],i2[]?,variant[]?", "any", ""},
    {"SelectionSet", "Count", G, "", "i4", ""},
    {"SelectionSet", "Item", M, "i4", "object", "Entity"},
    {"SelectionSet", "_NewEnum", G, "", "any", "Enumerator"},

    // A collection's enumerator: up to that many items a call, fewer only at the end.
    {"Enumerator", "Next", M, "i4", "variant[]", "Entity"},

    {"Utility", "GetPoint", M, "any?,text?", "r8[]", ""},
    {"Utility", "GetCorner", M, "r8[],text?", "r8[]", ""},
    {"Utility", "GetEntity", M, "any&,any&,text?", "any", "Entity"},
    {"Utility", "Prompt", M, "text", "any", ""},
    {"Utility", "GetFileName", M, "text,text,i4,text", "text", ""},
    {"Utility", "ShellExecute", M, "text,text,text,text,i4", "any", ""},

    {"Entity", "ObjectName", G, "", "text", ""},
    {"Entity", "EntityName", G, "", "text", ""},
    {"Entity", "Handle", G, "", "text", ""},
    {"Entity", "Layer", G, "", "text", ""},
    {"Entity", "Layer", P, "text", "", ""},
    {"Entity", "Linetype", G, "", "text", ""},
    {"Entity", "Color", G, "", "i4", ""},
    {"Entity", "Color", P, "i4", "", ""},
    {"Entity", "Visible", G, "", "bool", ""},
    {"Entity", "Visible", P, "bool", "", ""},
    {"Entity", "Update", M, "", "any", ""},
    {"Entity", "Delete", M, "", "any", ""},
    {"Entity", "Copy", M, "", "object", "Entity"},
    {"Entity", "IntersectWith", M, "object,i4", "r8[]", ""},
    {"Entity", "GetBoundingBox", M, "any&,any&", "any", ""},
    {"Entity", "Explode", M, "", "variant[]", "Entity"},

    {"Line", "StartPoint", G, "", "r8[]", ""},
    {"Line", "StartPoint", P, "r8[]", "", ""},
    {"Line", "EndPoint", G, "", "r8[]", ""},
    {"Line", "EndPoint", P, "r8[]", "", ""},

    {"Polyline", "Closed", G, "", "bool", ""},
    {"Polyline", "Closed", P, "bool", "", ""},

    {"BlockReference", "Name", G, "", "text", ""},
    {"BlockReference", "InsertionPoint", G, "", "r8[]", ""},
    {"BlockReference", "XScaleFactor", G, "", "r8", ""},
    {"BlockReference", "YScaleFactor", G, "", "r8", ""},
    {"BlockReference", "Rotation", G, "", "r8", ""},
    // An array of references (class "AcDbMInsertBlock") answers these too.
    {"BlockReference", "Columns", G, "", "i4", ""},
    {"BlockReference", "Rows", G, "", "i4", ""},
    {"BlockReference", "ColumnSpacing", G, "", "r8", ""},
    {"BlockReference", "RowSpacing", G, "", "r8", ""},

    {"AttributeDefinition", "Constant", G, "", "bool", ""},
    {"AttributeDefinition", "TagString", G, "", "text", ""},

    {"Layout", "RefreshPlotDeviceInfo", M, "", "any", ""},
    {"Layout", "ConfigName", G, "", "text", ""},
    {"Layout", "ConfigName", P, "text", "", ""},
    {"Layout", "CanonicalMediaName", P, "text", "", ""},
    {"Layout", "PlotRotation", P, "i4", "", ""},
    {"Layout", "StyleSheet", P, "text", "", ""},
    {"Layout", "PlotWithPlotStyles", P, "bool", "", ""},
    {"Layout", "PlotWithLineweights", P, "bool", "", ""},
    {"Layout", "CenterPlot", P, "bool", "", ""},
    {"Layout", "PaperUnits", P, "i4", "", ""},
    {"Layout", "ScaleLineweights", P, "bool", "", ""},
    {"Layout", "PlotType", P, "i4", "", ""},
    {"Layout", "SetWindowToPlot", M, "r8[],r8[]", "any", ""},
    {"Layout", "UseStandardScale", P, "bool", "", ""},
    {"Layout", "StandardScale", P, "i4", "", ""},
    {"Layout", "SetCustomScale", M, "r8,r8", "any", ""},
    {"Layout", "GetPlotDeviceNames", M, "", "any", ""},
    {"Layout", "GetPlotStyleTableNames", M, "", "any", ""},
    {"Layout", "GetCanonicalMediaNames", M, "", "any", ""},
    {"Layout", "GetLocaleMediaName", M, "text", "text", ""},

    {"Plot", "NumberOfCopies", P, "i4", "", ""},
    {"Plot", "DisplayPlotPreview", M, "i4", "any", ""},

    {"Spreadsheet", "Caption", G, "", "text", ""},
    {"Spreadsheet", "Range", P, "text,text", "", ""},
};
// clang-format on

// The roles an object reached as the key also answers, in the order they are looked at.
struct Inherits {
  std::string_view role;
  // Tried from left to right, and the first empty slot ends the list. The Entity row fills all
  // four slots, so a fifth role there needs a larger array.
  std::string_view also[4];
};
// A role without an entry here, such as Document, answers only the members in its own rows.
constexpr Inherits kInherits[] = {
    {"ModelSpace", {"Block"}},
    {"Line", {"Entity"}},
    {"Polyline", {"Entity"}},
    {"BlockReference", {"Entity"}},
    {"AttributeDefinition", {"Entity"}},
    // Late-bound: an entity as a selection or a block gives it answers for whatever it is.
    {"Entity", {"Line", "Polyline", "BlockReference", "AttributeDefinition"}},
};

struct Named {
  std::string_view name;
  VarType type;
};
// Read in both directions: ParseVarType goes from name to type and VarTypeName from type to name.
// Each name and each type therefore has to appear once, or the first entry hides the later one.
constexpr Named kTypes[] = {
    {"empty", VarType::kEmpty}, {"i2", VarType::kInt16},        {"i4", VarType::kInt32},
    {"r8", VarType::kDouble},   {"text", VarType::kText},       {"object", VarType::kDispatch},
    {"bool", VarType::kBool},   {"variant", VarType::kVariant}, {"missing", VarType::kMissing},
};

// Strips spaces only, not tabs or line breaks. The result is a view into the same characters, so
// nothing is copied.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// "any" is not a name in kTypes; ParseType deals with it before coming here. As an element type it
// would throw, so an array of anything is written "variant[]".
VarType ParseVarType(std::string_view name) {
  for (const Named& n : kTypes) {
    if (n.name == name) return n.type;
  }
  throw std::logic_error("member table: unknown type " + std::string(name));
}

// Gives one of three results: the default MemberType for "any" or empty text, an array with its
// element type, or a single type.
MemberType ParseType(std::string_view text) {
  MemberType t;
  text = Trim(text);
  // A default MemberType has type kVariant, which Fits accepts for every value. The empty result
  // of a put ends up here too, which is why code that handles results tests for kPut first.
  if (text.empty() || text == "any") return t;
  if (text.ends_with("[]")) {
    t.array = true;
    t.type = VarType::kArray;
    // Dropping the last two characters leaves the element name: "r8[]" has four, so "r8" is
    // parsed.
    t.element = ParseVarType(text.substr(0, text.size() - 2));
    return t;
  }
  t.type = ParseVarType(text);
  return t;
}

// Cuts one item off the front in each round. For "r8[],text?" the first round finds the comma at
// 4, takes "r8[]" and leaves "text?"; the second finds no comma, strips the "?" into optional and
// parses "text". Empty text gives no arguments.
std::vector<MemberArg> ParseArgs(std::string_view text) {
  std::vector<MemberArg> args;
  while (!Trim(text).empty()) {
    const std::size_t comma = text.find(',');
    std::string_view item = Trim(text.substr(0, comma));
    // Without a comma the item above took the whole rest, so the text is emptied to end the loop.
    // The item stays valid because it views the table's characters, not this variable.
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    MemberArg a;
    // The marks are taken off the end one at a time, so "?&" and "&?" mean the same. They must be
    // gone before ParseType, which would not recognise "text?" as a type.
    while (!item.empty() && (item.back() == '?' || item.back() == '&')) {
      (item.back() == '?' ? a.optional : a.byRef) = true;
      item.remove_suffix(1);
    }
    a.type = ParseType(item);
    args.push_back(a);
  }
  return args;
}

std::vector<HostMember> Build() {
  std::vector<HostMember> members;
  // Role, member and resultRole are passed on as views of the string literals in kRows. Those live
  // as long as the program, so the members need no copies of the text.
  for (const Row& r : kRows) {
    members.push_back(
        {r.role, r.member, r.op, ParseArgs(r.args), ParseType(r.result), r.resultRole});
  }
  return members;
}

// Looks at the rows of exactly this role, without inheritance. The member name is compared without
// regard to ASCII case, but role and op must match exactly. The first matching row wins.
const HostMember* FindOwn(std::string_view role, std::string_view member, MemberOp op) {
  for (const HostMember& m : HostMembers()) {
    if (m.op == op && m.role == role && EqualsIgnoreAsciiCase(m.member, member)) return &m;
  }
  return nullptr;
}

std::string_view VarTypeName(VarType t) {
  for (const Named& n : kTypes) {
    if (n.type == t) return n.name;
  }
  // Reached for a type that has no entry in kTypes. The text is then the same as for a real
  // variant, so a caller that must tell them apart has to check the type itself, as FoundTypeName
  // in the probe does.
  return "variant";
}

}  // namespace

std::string_view MemberOpName(MemberOp op) noexcept {
  switch (op) {
    case MemberOp::kGet:
      return "get";
    case MemberOp::kPut:
      return "put";
    case MemberOp::kMethod:
      return "method";
  }
  // The switch covers every enumerator, so this serves only a value outside the enum.
  return "method";
}

const std::vector<HostMember>& HostMembers() {
  // Initialised once, even when several threads make the first call together. If Build throws, the
  // list stays unbuilt and the next call tries again. Pointers to its elements stay valid because
  // the vector is const.
  static const std::vector<HostMember> members = Build();
  return members;
}

// ModelSpace has no rows of its own, so ModelSpace.InsertBlock misses in the first search, moves
// on to Block through kInherits and is found there. The returned member then has the role "Block",
// not the role asked for.
const HostMember* FindHostMember(std::string_view role, std::string_view member, MemberOp op) {
  if (const HostMember* m = FindOwn(role, member, op)) return m;
  for (const Inherits& i : kInherits) {
    if (i.role != role) continue;
    for (const std::string_view also : i.also) {
      if (also.empty()) break;
      if (const HostMember* m = FindOwn(also, member, op)) return m;
      // An inherited role's own parents (model space is a block; a line an entity).
      for (const Inherits& j : kInherits) {
        // Entity is not followed further because its entry leads down to the particular kinds.
        // Without this test a Line would pass through Entity to Polyline and wrongly answer
        // Closed.
        if (j.role != also || also == "Entity") continue;
        for (const std::string_view more : j.also) {
          if (more.empty()) break;
          if (const HostMember* m = FindOwn(more, member, op)) return m;
        }
      }
    }
  }
  return nullptr;
}

// Compares the identifiers by value, not by address, so a Guid read at run time matches as well as
// a constant.
std::string_view RoleOfInterface(const Guid& iid) {
  for (const ids::HostInterface& i : ids::kHostInterfaces) {
    if (*i.iid == iid) return i.role;
  }
  return {};
}

// A single kVariant is written "any" because here it stands for what the tool accepts. As an array
// element it keeps its own name, giving "variant[]".
std::string TypeName(const MemberType& type) {
  if (type.array) return std::string(VarTypeName(type.element)) + "[]";
  if (type.type == VarType::kVariant) return "any";
  return std::string(VarTypeName(type.type));
}

std::string TypeName(const Variant& value) {
  if (value.IsArray()) return std::string(VarTypeName(value.Array().elementType)) + "[]";
  return std::string(VarTypeName(value.type()));
}

// Types must be identical; nothing is converted, so an i2 does not fit an i4 and an i2[] does not
// fit a variant[]. Only "any" is open, and it takes arrays as well.
bool Fits(const MemberType& type, const Variant& value) {
  if (type.array) return value.IsArray() && value.Array().elementType == type.element;
  if (type.type == VarType::kVariant) return true;
  return !value.IsArray() && value.type() == type.type;
}

std::string ShapeDifference(const HostMember& member, std::span<const Variant> args,
                            const Variant* result) {
  // Ends as the position just after the last argument that is not optional, since only trailing
  // ones can be left off. For "i4,r8[],i2[]?,variant[]?" it is 2, so two to four arguments pass
  // and one gives "1 arguments where 2 to 4 are expected".
  std::size_t required = 0;
  for (std::size_t i = 0; i < member.args.size(); ++i) {
    if (!member.args[i].optional) required = i + 1;
  }
  if (args.size() < required || args.size() > member.args.size()) {
    return std::to_string(args.size()) + " arguments where " +
           (required == member.args.size()
                ? std::to_string(required)
                : std::to_string(required) + " to " + std::to_string(member.args.size())) +
           " are expected";
  }
  // The count check above guarantees that args is no longer than member.args, so the index is good
  // for both. The first mismatch is returned and later ones are not looked at.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const MemberArg& a = member.args[i];
    // An optional argument in the middle cannot be left off, so it arrives as the missing marker,
    // as when GetPoint gets a prompt but no base value. The marker would fail Fits against a type
    // such as text.
    if (a.optional && args[i].IsMissing()) continue;
    // A by-reference slot goes out as whatever the caller holds; the host fills it.
    if (a.byRef) continue;
    if (!Fits(a.type, args[i])) {
      return "argument " + std::to_string(i + 1) + ": " + TypeName(args[i]) + " where " +
             TypeName(a.type) + " is expected";
    }
  }
  // A failed call has no result to compare, and a put gives none.
  if (result != nullptr && member.op != MemberOp::kPut && !Fits(member.result, *result)) {
    return "result: " + TypeName(*result) + " where " + TypeName(member.result) + " is expected";
  }
  return {};
}

}  // namespace kestrel
