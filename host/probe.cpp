/*
 * Compares what a host says about a member with the table's entry and writes the outcome as text
 * or JSON. JudgeMember picks the host's form that a call would reach with FormFor, lists the
 * mismatches with Differences and returns a ProbeRow; UnreachedMember makes a row without judging.
 * The rows then go to ProbeTable, ProbeJson and ProbeExitCode, which count only the verdicts
 * kMissing and kOtherShape against the host. The functions keep no state between calls.
 */
#include "host/probe.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace kestrel {

namespace {

constexpr std::uint16_t kVoid = 24;     // VT_VOID: a method that gives nothing
constexpr std::uint16_t kHresult = 25;  // VT_HRESULT: the same, as some libraries write it

// Accepts the types that kTypes in the member table can name, and has to be kept in step with it.
// A host may report other numbers, which TypeName would print as "variant".
bool Known(VarType t) {
  switch (t) {
    case VarType::kEmpty:
    case VarType::kInt16:
    case VarType::kInt32:
    case VarType::kDouble:
    case VarType::kText:
    case VarType::kDispatch:
    case VarType::kMissing:
    case VarType::kBool:
    case VarType::kVariant:
      return true;
    default:
      return false;
  }
}

// Names a type as the host reports it, including ones the table has no word for. A type numbered
// 13 becomes "vt13" and an array of it "vt13[]", so the report still shows what was found.
std::string FoundTypeName(const MemberType& t) {
  const VarType shown = t.array ? t.element : t.type;
  const auto code = static_cast<std::uint16_t>(shown);
  if (!t.array && (code == kVoid || code == kHresult)) return "void";
  if (Known(shown)) return TypeName(t);
  return "vt" + std::to_string(code) + (t.array ? "[]" : "");
}

// An array of variants is not "any": it accepts only arrays with that element type.
bool IsAny(const MemberType& t) { return !t.array && t.type == VarType::kVariant; }

// Compares only the field that counts: the element for arrays, the type otherwise. The other field
// may differ without making the types different.
bool SameType(const MemberType& a, const MemberType& b) {
  if (a.array != b.array) return false;
  return a.array ? a.element == b.element : a.type == b.type;
}

// Serves both the table's arguments and the host's. Only the naming differs: a FoundArg may carry
// a type unknown to the table, so it goes through FoundTypeName.
template <typename Arg>
std::string ArgsText(const std::vector<Arg>& args) {
  std::string text;
  for (const Arg& a : args) {
    if (!text.empty()) text += ',';
    if constexpr (std::is_same_v<Arg, FoundArg>) {
      text += FoundTypeName(a.type);
    } else {
      text += TypeName(a.type);
    }
    if (a.optional) text += '?';
    if (a.byRef) text += '&';
  }
  return text;
}

std::string Shape(MemberOp op, const std::string& args, const std::string& result) {
  std::string text(MemberOpName(op));
  // A method shows its parentheses even when empty, while a property shows them only with
  // arguments: "method() -> object" but "get -> text".
  if (!args.empty() || op == MemberOp::kMethod) text += "(" + args + ")";
  // A put has no result, and its empty table entry would otherwise print as "any".
  if (op != MemberOp::kPut) text += " -> " + result;
  return text;
}

// The form a call of the member reaches: a method is called as a method or a property get (the
// host may describe an indexed property, Item, either way); a put also as a put by reference.
const FoundForm* FormFor(MemberOp op, const std::vector<FoundForm>& forms) {
  for (const FoundForm& f : forms) {
    if (f.op == op) return &f;
  }
  // Runs only after the whole list has been searched for an exact match, so a real method form
  // wins even when a get form is listed before it. The fallback works one way: a get is never
  // matched to a method form.
  if (op == MemberOp::kMethod) {
    for (const FoundForm& f : forms) {
      if (f.op == MemberOp::kGet) return &f;
    }
  }
  return nullptr;
}

// What the tool sends fits a slot the host declares: a VARIANT slot takes anything; a slot the
// tool fills with anything ("any") needs a VARIANT one; else the types must be the same.
bool ArgFits(const MemberType& declared, const MemberType& sent) {
  // This test has to come first so that "any" sent to a VARIANT slot passes. In the other order
  // the next line would refuse it.
  if (IsAny(declared)) return true;
  if (IsAny(sent)) return false;
  return SameType(declared, sent);
}

// What the host gives fits what the tool expects: a VARIANT result is only known at the call.
bool ResultFits(const MemberType& declared, const MemberType& expected) {
  // Unlike for arguments, "any" on either side is enough. A void result therefore passes where the
  // table ignores the result, but not where it expects an object.
  if (IsAny(expected) || IsAny(declared)) return true;
  return SameType(declared, expected);
}

// Collects every mismatch and joins them with "; ", where ShapeDifference stops at the first.
// Empty text means that the form fits.
std::string Differences(const HostMember& member, const FoundForm& form) {
  std::vector<std::string> out;
  const std::size_t sent = member.args.size();
  // The count sent includes optional arguments, so a host form that lacks a trailing optional one
  // is reported as well. The arguments both sides have are still compared below.
  if (form.args.size() < sent) {
    out.push_back(std::to_string(form.args.size()) + " arguments where " + std::to_string(sent) +
                  " are sent");
  }
  for (std::size_t i = 0; i < std::min(sent, form.args.size()); ++i) {
    const MemberArg& want = member.args[i];
    const FoundArg& got = form.args[i];
    const std::string at = "argument " + std::to_string(i + 1) + ": ";
    if (!ArgFits(got.type, want.type)) {
      out.push_back(at + FoundTypeName(got.type) + " where " + TypeName(want.type) + " is sent");
    }
    // Only this direction matters: an argument the tool always sends may well be optional at the
    // host.
    if (want.optional && !got.optional) out.push_back(at + "required where it may be left out");
    if (want.byRef && !got.byRef) out.push_back(at + "by value where by reference is expected");
    if (!want.byRef && got.byRef) out.push_back(at + "by reference where it is sent by value");
  }
  // Covers the host's arguments beyond those in the table. With two sent and three declared, the
  // third is reported if it is required and accepted silently if it is optional. If the host
  // declares fewer, the loop does not run.
  for (std::size_t i = sent; i < form.args.size(); ++i) {
    if (!form.args[i].optional) {
      out.push_back("argument " + std::to_string(i + 1) + ": required but never sent");
    }
  }
  if (member.op != MemberOp::kPut && !ResultFits(form.result, member.result)) {
    out.push_back("result: " + FoundTypeName(form.result) + " where " + TypeName(member.result) +
                  " is expected");
  }
  std::string text;
  for (const std::string& d : out) text += (text.empty() ? "" : "; ") + d;
  return text;
}

}  // namespace

std::string_view ProbeVerdictName(ProbeVerdict verdict) noexcept {
  switch (verdict) {
    case ProbeVerdict::kAsExpected:
      return "as expected";
    case ProbeVerdict::kMissing:
      return "missing";
    case ProbeVerdict::kOtherShape:
      return "other shape";
    case ProbeVerdict::kNotReached:
      return "not reached";
  }
  // Serves only a value outside the enum, since each enumerator returns above.
  return "other shape";
}

std::string ShapeText(const HostMember& member) {
  return Shape(member.op, ArgsText(member.args), TypeName(member.result));
}

std::string ShapeText(const FoundForm& form) {
  return Shape(form.op, ArgsText(form.args), FoundTypeName(form.result));
}

// The role is passed separately because an object can answer an inherited member: a Line's Color
// is found in the table under Entity, but the row should name the Line that was asked.
ProbeRow JudgeMember(std::string_view role, const HostMember& member, const FoundMember& found) {
  // The values follow the order in which ProbeRow declares its fields, so reordering the struct
  // means reordering them here and in UnreachedMember. The row starts as kAsExpected and is only
  // changed when something is wrong.
  ProbeRow row{std::string(role),
               std::string(member.member),
               member.op,
               ShapeText(member),
               found.dispid,
               {},
               ProbeVerdict::kAsExpected,
               {}};
  if (!found.dispid) {
    row.verdict = ProbeVerdict::kMissing;
    row.difference = "the object does not know the name";
    return row;
  }
  // An object with no type information says only that it knows the name.
  if (!found.described) return row;
  const FoundForm* form = FormFor(member.op, found.forms);
  // The name is known but cannot be called in this way. All forms are listed to show what the host
  // has instead: a member described only as "put(i4)" but wanted as a get gives "no get form".
  if (form == nullptr) {
    row.verdict = ProbeVerdict::kOtherShape;
    std::string forms;
    for (const FoundForm& f : found.forms) {
      forms += (forms.empty() ? "" : ", ") + ShapeText(f);
    }
    row.found = forms;
    row.difference = forms.empty() ? "not in the object's type information"
                                   : "no " + std::string(MemberOpName(member.op)) + " form";
    return row;
  }
  row.found = ShapeText(*form);
  row.difference = Differences(member, *form);
  // The verdict follows from the text, so a row with this verdict always says what differs.
  if (!row.difference.empty()) row.verdict = ProbeVerdict::kOtherShape;
  return row;
}

// The difference field carries the reason the object was not reached, and both reports print it in
// the same place as a mismatch.
ProbeRow UnreachedMember(std::string_view role, const HostMember& member, std::string why) {
  return {std::string(role),
          std::string(member.member),
          member.op,
          ShapeText(member),
          {},
          {},
          ProbeVerdict::kNotReached,
          std::move(why)};
}

// Goes over the rows twice: once to find the width of each column and once to write the lines.
std::string ProbeTable(const std::vector<ProbeRow>& rows) {
  const auto dispid = [](const ProbeRow& r) {
    return r.dispid ? std::to_string(*r.dispid) : std::string("-");
  };
  std::size_t w[4] = {4, 6, 6, 5};  // role, member, DISPID, shape found
  for (const ProbeRow& r : rows) {
    w[0] = std::max(w[0], r.role.size());
    // The 1 is the space between the member name and the op, as the line below joins them: "Color
    // get" needs 5 + 1 + 3 = 9.
    w[1] = std::max(w[1], r.member.size() + 1 + MemberOpName(r.op).size());
    w[2] = std::max(w[2], dispid(r).size());
    w[3] = std::max(w[3], r.found.size());
  }
  // Only ever lengthens: a plain resize to the width would cut off text longer than the column.
  // Widths count bytes, not characters.
  const auto pad = [](std::string s, std::size_t width) {
    s.resize(std::max(s.size(), width), ' ');
    return s;
  };
  std::string text = pad("role", w[0]) + "  " + pad("member", w[1]) + "  " + pad("DISPID", w[2]) +
                     "  " + pad("shape found", w[3]) + "  verdict\n";
  std::size_t off = 0;
  for (const ProbeRow& r : rows) {
    std::string line = pad(r.role, w[0]) + "  " +
                       pad(r.member + " " + std::string(MemberOpName(r.op)), w[1]) + "  " +
                       pad(dispid(r), w[2]) + "  " + pad(r.found, w[3]) + "  " +
                       std::string(ProbeVerdictName(r.verdict));
    if (!r.difference.empty()) line += ": " + r.difference;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
    // The same test as in ProbeExitCode, so the count is zero exactly when the exit code is 0.
    // Keep the two together.
    if (r.verdict == ProbeVerdict::kMissing || r.verdict == ProbeVerdict::kOtherShape) ++off;
  }
  text += off == 0 ? "Every member is as expected.\n"
                   : std::to_string(off) + " members differ from what the tool expects.\n";
  return text;
}

std::string ProbeEventsText(const std::vector<ProbeEventSource>& sources,
                            std::string_view failure) {
  // A failure takes precedence, and any sources passed along with it are not printed.
  if (!failure.empty()) {
    return "The document's connection points could not be read: " + std::string(failure) + "\n";
  }
  if (sources.empty()) return "The document has no connection points.\n";
  std::string text = "Connection points of the document:\n";
  for (const ProbeEventSource& s : sources) {
    text += "  " + s.iid + " " + (s.name.empty() ? "(not described)" : s.name) + "\n";
    for (const auto& [member, id] : s.members) {
      text += "    " + member + " (" + std::to_string(id) + ")\n";
    }
  }
  return text;
}

std::string ProbeJson(const std::vector<ProbeRow>& rows, std::string_view host,
                      const std::vector<ProbeEventSource>& events, std::string_view eventsFailure) {
  // Created as an array explicitly so that no rows gives "[]"; a default value would be written as
  // null. The ordered type keeps the keys in the order they are set.
  nlohmann::ordered_json members = nlohmann::ordered_json::array();
  for (const ProbeRow& r : rows) {
    nlohmann::ordered_json m;
    m["role"] = r.role;
    m["member"] = r.member;
    m["op"] = MemberOpName(r.op);
    m["expected"] = r.expected;
    // A default-constructed value is JSON null, which keeps an unknown name distinct from a DISPID
    // of 0.
    m["dispid"] = r.dispid ? nlohmann::ordered_json(*r.dispid) : nlohmann::ordered_json();
    m["found"] = r.found;
    m["verdict"] = ProbeVerdictName(r.verdict);
    m["difference"] = r.difference;
    members.push_back(std::move(m));
  }
  nlohmann::ordered_json doc;
  doc["format"] = "kestrel-probe";
  doc["version"] = 1;
  doc["host"] = host;
  doc["exit"] = ProbeExitCode(rows);
  doc["members"] = std::move(members);
  // Exactly one of the two keys is written, so a reader can tell a failed read from a document
  // with no connection points, which gives an empty array.
  if (!eventsFailure.empty()) {
    doc["connectionPointsFailure"] = eventsFailure;
  } else {
    nlohmann::ordered_json points = nlohmann::ordered_json::array();
    for (const ProbeEventSource& e : events) {
      nlohmann::ordered_json p;
      p["iid"] = e.iid;
      p["interface"] = e.name;
      nlohmann::ordered_json list = nlohmann::ordered_json::array();
      for (const auto& [member, id] : e.members) list.push_back({{"name", member}, {"dispid", id}});
      p["members"] = std::move(list);
      points.push_back(std::move(p));
    }
    doc["connectionPoints"] = std::move(points);
  }
  // Invalid UTF-8 in a host's text is replaced rather than failing the report.
  return doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// A single missing or differing row is enough for 1. An empty list gives 0.
int ProbeExitCode(const std::vector<ProbeRow>& rows) noexcept {
  for (const ProbeRow& r : rows) {
    if (r.verdict == ProbeVerdict::kMissing || r.verdict == ProbeVerdict::kOtherShape) return 1;
  }
  return 0;
}

}  // namespace kestrel
