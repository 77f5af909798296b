/*
 * Decorators around host objects, the services and the object factory forward each call and, while
 * a sink is set, time it and hand the journal an entry. The journal numbers and stamps the entry,
 * and the JSON sink writes it as one line. Objects coming back from the host are wrapped, so that
 * calls on them are journalled too; objects going to the host are unwrapped first. Wrappers share
 * ownership of the journal, while the sink and the stream are only borrowed and must outlive all
 * use of it.
 */
#include "host/journal.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <type_traits>

#include "host/member_table.h"

#pragma push_macro("MessageBox")
#undef MessageBox

namespace kestrel {

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock does not follow changes of the system time, so a duration cannot turn negative
// when the wall clock is set back.
double MsBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsUtf8(std::string_view s) {
  // Each turn of the loop takes one whole character. The lead byte gives the number of
  // continuation bytes `n`, the smallest code point `min` that needs such a length, and the first
  // bits of the code point. For E2 82 AC, cp goes 0x2, 0x82, 0x20AC, which is above the minimum of
  // 0x800 and passes.
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    unsigned min = 0;
    unsigned cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if ((c & 0xE0) == 0xC0) {
      n = 1, min = 0x80, cp = c & 0x1Fu;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2, min = 0x800, cp = c & 0x0Fu;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3, min = 0x10000, cp = c & 0x07u;
    } else {
      // A continuation byte with no lead before it, or a byte from 0xF8 up, cannot begin a
      // character.
      return false;
    }
    for (std::size_t k = 1; k <= n; ++k) {
      // Text that ends in the middle of a character is rejected before the missing byte is read.
      if (i + k >= s.size()) return false;
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3Fu);
    }
    // The minimum catches overlong forms: C0 80 has the right bit pattern but decodes to 0, which
    // is below 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

// Appends a quoted JSON string. Bytes from 0x80 up go out unchanged, so the result is UTF-8 only
// if the input is; AppendValue checks that with IsUtf8 before it comes here.
void AppendString(std::string& out, std::string_view s) {
  out += '"';
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// The shortest text that reads back as the same double, always with a point or an exponent so
// that a reader tells it from an integer.
void AppendDouble(std::string& out, double v) {
  // JSON has no number for NaN or the infinities, so they become small tagged objects.
  if (!std::isfinite(v)) {
    out += std::isnan(v) ? R"({"r8":"nan"})" : (v > 0 ? R"({"r8":"inf"})" : R"({"r8":"-inf"})");
    return;
  }
  // The shortest form of a double needs at most 24 characters, as in -2.2250738585072014e-308, so
  // the conversion cannot run out of room.
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  const std::string_view text(buf, static_cast<std::size_t>(end - buf));
  out += text;
  // 5.0 converts to "5" and becomes "5.0"; 1e22 converts to "1e+22" and stays as it is.
  if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

// Declared ahead because AppendValues and AppendValue call each other: an array may hold further
// arrays.
void AppendValue(std::string& out, const Variant& v);

void AppendValues(std::string& out, const std::vector<Variant>& values) {
  out += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) out += ',';
    AppendValue(out, values[i]);
  }
  out += ']';
}

// Writes a value so that its type can be told from the JSON alone. Doubles, booleans and UTF-8
// text use the plain JSON forms; the two integer widths carry a tag, so that 5 is {"i2":5} or
// {"i4":5} and the double is 5.0.
void AppendValue(std::string& out, const Variant& v) {
  switch (v.type()) {
    case VarType::kEmpty:
      out += "null";
      return;
    case VarType::kMissing:
      out += R"({"missing":true})";
      return;
    case VarType::kInt16:
      out += R"({"i2":)" + std::to_string(v.ToInt16()) + "}";
      return;
    case VarType::kInt32:
      out += R"({"i4":)" + std::to_string(v.ToInt32()) + "}";
      return;
    case VarType::kDouble:
      AppendDouble(out, v.ToDouble());
      return;
    case VarType::kBool:
      out += v.ToBool() ? "true" : "false";
      return;
    case VarType::kText: {
      const std::string text = v.ToText();
      if (IsUtf8(text)) {
        AppendString(out, text);
      } else {
        // Bytes that are not UTF-8 travel as hexadecimal, so that playback gives them back.
        static constexpr char kHex[] = "0123456789abcdef";
        // Two lower-case digits per byte, high half first: the bytes CF F0 give {"bytes":"cff0"}.
        out += R"({"bytes":")";
        for (const char ch : text) {
          const auto c = static_cast<unsigned char>(ch);
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        }
        out += "\"}";
      }
      return;
    }
    case VarType::kDispatch: {
      std::uint64_t id = 0;
      try {
        id = Journal::ObjectId(v.ToDispatch().get());
      } catch (const HostError&) {
        // A null object reference.
      }
      // The id is 0 both for a null reference and for an object that has no journal id; the ids
      // the journal hands out start at 1.
      out += R"({"object":)" + std::to_string(id) + "}";
      return;
    }
    case VarType::kArray: {
      const VariantArray& a = v.Array();
      std::string element = TypeName(v);  // "r8[]"
      // Cuts the closing "[]" off the type name, so "r8[]" is written as "r8". The lower bound
      // goes along because the items alone do not show where the indexes begin.
      element.resize(element.size() - 2);
      out += R"({"array":")" + element + R"(","lower":)" + std::to_string(a.lowerBound) +
             R"(,"items":)";
      AppendValues(out, a.elements);
      out += '}';
      return;
    }
    case VarType::kVariant:
      break;
  }
  out += "null";
}

// Stands in for one host object. It keeps the journal alive through a shared pointer, and its role
// is what FindHostMember uses to find the roles of the objects its members return.
class JournalDispatch final : public Dispatch, public JournalObject {
 public:
  JournalDispatch(std::shared_ptr<Journal> journal, DispatchPtr inner, std::uint64_t id,
                  std::string role)
      : journal_(std::move(journal)), inner_(std::move(inner)), id_(id), role_(std::move(role)) {}

  Variant Get(std::string_view member, std::span<Variant> args) override {
    return Invoke(MemberOp::kGet, member, args, nullptr);
  }
  void Put(std::string_view member, const Variant& value, std::span<Variant> args) override {
    Invoke(MemberOp::kPut, member, args, &value);
  }
  Variant Call(std::string_view member, std::span<Variant> args) override {
    return Invoke(MemberOp::kMethod, member, args, nullptr);
  }
  DispatchPtr Query(const Guid& iid) override {
    JournalEntry e = Entry("QueryInterface", "query");
    // The identifier is recorded as text, as a query has no other argument.
    e.args.emplace_back(iid.ToString());
    const auto start = Clock::now();
    try {
      DispatchPtr cast = inner_->Query(iid);
      e.durationMs = MsBetween(start, Clock::now());
      std::string_view role = RoleOfInterface(iid);
      // An identifier with no role of its own leaves the object under its present role, so that
      // later member lookups still work.
      if (role.empty()) role = role_;
      // The cast gets a wrapper and an id of its own, even when the host answers with the same
      // object. The caller and the entry both receive this wrapper, so the recorded id is the one
      // later entries name.
      DispatchPtr wrapped = journal_->Wrap(std::move(cast), role);
      e.result = Variant(wrapped);
      journal_->Record(std::move(e));
      return wrapped;
    } catch (const HostError& error) {
      Failed(e, start, error);
      throw;
    }
  }

  // Lets Journal::Unwrap get back to the host's object.
  [[nodiscard]] const DispatchPtr& inner() const noexcept { return inner_; }
  [[nodiscard]] std::uint64_t JournalId() const noexcept override { return id_; }

 private:
  JournalEntry Entry(std::string_view member, std::string_view op) const {
    JournalEntry e;
    e.kind = JournalEntry::Kind::kHost;
    e.object = id_;
    e.role = role_;
    e.member = std::string(member);
    e.op = std::string(op);
    return e;
  }

  // Completes and records the entry of a failed call. The entry is moved away, so whatever belongs
  // in it must be set before, and the caller must not use it afterwards.
  void Failed(JournalEntry& e, Clock::time_point start, const HostError& error) const {
    e.durationMs = MsBetween(start, Clock::now());
    e.error = JournalError{error.code(), error.member(), error.detail(), error.argIndex()};
    journal_->Record(std::move(e));
  }

  // The common path of Get, Put and Call: note the arguments, unwrap them, call the host, copy
  // back changed slots, wrap the result, record. `value` is non-null for a put only, and the put
  // branch relies on that.
  Variant Invoke(MemberOp op, std::string_view member, std::span<Variant> args,
                 const Variant* value) {
    JournalEntry e = Entry(member, MemberOpName(op));
    // Copied before the call, because WriteBack may replace slots in `args` and the entry has to
    // show what was sent. The copies are still wrapped, so objects appear by their ids.
    e.args.assign(args.begin(), args.end());
    // A put with arguments 1 and 2 and the value 5 is recorded as 1, 2, 5. The value is not part
    // of `sent`, so it never shows up among the changed slots.
    if (value != nullptr) e.args.push_back(*value);
    std::vector<Variant> sent;
    sent.reserve(args.size());
    // The host gets its own objects, not the decorators. `sent` has one element for each one in
    // `args`, in the same order, which WriteBack depends on.
    for (const Variant& a : args) sent.push_back(Journal::Unwrap(a));
    const HostMember* shape = FindHostMember(role_, member, op);
    // A member that the table does not list gives an empty role; an object it returns is still
    // wrapped and journalled.
    const std::string_view resultRole = shape != nullptr ? shape->resultRole : std::string_view();

    const auto start = Clock::now();
    Variant result;
    try {
      switch (op) {
        case MemberOp::kGet:
          result = inner_->Get(member, sent);
          break;
        case MemberOp::kPut:
          inner_->Put(member, Journal::Unwrap(*value), sent);
          break;
        case MemberOp::kMethod:
          result = inner_->Call(member, sent);
          break;
      }
    } catch (const HostError& error) {
      // The host may have changed slots before it failed, so they are handed back here as well.
      // This has to come before Failed, which moves the entry away.
      WriteBack(e, args, sent, resultRole);
      Failed(e, start, error);
      throw;
    } catch (const std::exception& error) {
      WriteBack(e, args, sent, resultRole);
      // Other exceptions are recorded under the general failure code with their text, but the
      // caller still gets the original exception, not this HostError.
      Failed(e, start, HostError(HostErrorCode::kFailed, std::string(member), error.what()));
      throw;
    }
    // Read before the slots and the result are wrapped, so that the journal's own work is not
    // counted in a successful call.
    e.durationMs = MsBetween(start, Clock::now());
    WriteBack(e, args, sent, resultRole);
    result = journal_->Wrap(result, resultRole);
    // The wrapped result goes into the entry, so that it shows the same id the caller's object
    // will use in later entries.
    e.result = result;
    journal_->Record(std::move(e));
    return result;
  }

  // By-reference slots the host changed go back to the caller, their objects wrapped.
  void WriteBack(JournalEntry& e, std::span<Variant> args, std::vector<Variant>& sent,
                 std::string_view role) const {
    for (std::size_t i = 0; i < args.size(); ++i) {
      // Both sides must be unwrapped for the comparison; a decorator set against the host's object
      // would look like a change on every call. A slot the host overwrote with an equal value
      // counts as unchanged.
      if (sent[i] == Journal::Unwrap(args[i])) continue;
      args[i] = journal_->Wrap(sent[i], role);
      // The index counts from zero within the arguments, and the value stored is the wrapped one
      // the caller now holds.
      e.out.emplace_back(i, args[i]);
    }
  }

  std::shared_ptr<Journal> journal_;
  DispatchPtr inner_;
  std::uint64_t id_;
  std::string role_;
};

}  // namespace

// Keeps a reference to the stream, which must outlive the sink. The header is written here, so it
// comes ahead of any entry.
JsonLinesSink::JsonLinesSink(std::ostream& out, std::string_view program) : out_(out) {
  out_ << JournalHeaderJson(program) << '\n';
  out_.flush();
}

void JsonLinesSink::Write(const JournalEntry& entry) {
  out_ << JournalEntryJson(entry) << '\n';
  out_.flush();
}

std::string JournalValueJson(const Variant& value) {
  std::string out;
  AppendValue(out, value);
  return out;
}

// For a program named "demo" and version 1 this gives {"journal":1,"program":"demo"}.
std::string JournalHeaderJson(std::string_view program) {
  std::string out = R"({"journal":)" + std::to_string(kJournalVersion) + R"(,"program":)";
  AppendString(out, program);
  out += '}';
  return out;
}

// Builds one entry as a single line; line breaks inside strings are escaped, so each entry stays
// on its own line. The fields after `ms` depend on the kind.
std::string JournalEntryJson(const JournalEntry& e) {
  std::string out = R"({"seq":)" + std::to_string(e.seq) + R"(,"ms":)";
  // Rounded to thousandths of a millisecond: 12.34567 becomes 12.346.
  AppendDouble(out, std::round(e.ms * 1000.0) / 1000.0);
  switch (e.kind) {
    case JournalEntry::Kind::kHost:
      out += R"(,"object":)" + std::to_string(e.object) + R"(,"role":)";
      AppendString(out, e.role);
      out += R"(,"member":)";
      AppendString(out, e.member);
      out += R"(,"op":)";
      AppendString(out, e.op);
      break;
    case JournalEntry::Kind::kService:
      out += R"(,"service":)";
      AppendString(out, e.member);
      break;
    case JournalEntry::Kind::kUser:
      out += R"(,"user":)";
      AppendString(out, e.op);
      out += R"(,"control":)";
      AppendString(out, e.member);
      break;
  }
  out += R"(,"args":)";
  AppendValues(out, e.args);
  // A user action is not a call, so its entry ends here, without slots, result, error or duration.
  if (e.kind == JournalEntry::Kind::kUser) return out + '}';
  if (!e.out.empty()) {
    out += R"(,"out":[)";
    for (std::size_t i = 0; i < e.out.size(); ++i) {
      if (i != 0) out += ',';
      // Each changed slot is an index and value pair: slot 1 set to the 32-bit integer 5 gives
      // [1,{"i4":5}].
      out += '[' + std::to_string(e.out[i].first) + ',';
      AppendValue(out, e.out[i].second);
      out += ']';
    }
    out += ']';
  }
  if (e.error) {
    // The cast to unsigned shows a negative code by its bit pattern: -2147467259 prints as
    // 0x80004005. An entry carries either an error or a result, not both.
    char hr[16];
    std::snprintf(hr, sizeof hr, "0x%08X", static_cast<unsigned>(e.error->code));
    out += R"(,"error":{"hresult":")" + std::string(hr) + R"(","member":)";
    AppendString(out, e.error->member);
    out += R"(,"detail":)";
    AppendString(out, e.error->detail);
    out += R"(,"argIndex":)" + std::to_string(e.error->argIndex) + '}';
  } else {
    out += R"(,"result":)";
    AppendValue(out, e.result);
  }
  out += R"(,"durationMs":)";
  AppendDouble(out, std::round(e.durationMs * 1000.0) / 1000.0);
  out += '}';
  return out;
}

// The sink is not owned. Wrapped objects can keep the journal alive after its maker has let go of
// it, so the sink must outlive them too.
Journal::Journal(JournalSink* sink) : sink_(sink), start_(Clock::now()) {}

// The constructor is private, so make_shared cannot reach it. The journal must be held by a
// shared_ptr from the start, because Wrap calls shared_from_this.
std::shared_ptr<Journal> Journal::Make(JournalSink* sink) {
  return std::shared_ptr<Journal>(new Journal(sink));
}

// The value with every object it holds, also inside arrays, passed through `f`; the value as it
// is when it holds none.
namespace {
template <class F>
Variant WithObjects(const Variant& value, const F& f) {
  if (value.IsDispatch()) return f(value.ToDispatch());
  if (!value.IsArray()) return value;
  const VariantArray& a = value.Array();
  bool objects = false;
  // A nested array counts as if it held objects, since only the recursion below can tell. An empty
  // array or one of plain values is returned as it is.
  for (const Variant& e : a.elements) objects = objects || e.IsDispatch() || e.IsArray();
  if (!objects) return value;
  // The element type and lower bound are kept, so the caller's indexes still fit the new array.
  VariantArray copy{a.elementType, a.lowerBound, {}};
  for (const Variant& e : a.elements) copy.elements.push_back(WithObjects(e, f));
  return Variant(std::move(copy));
}
}  // namespace

DispatchPtr Journal::Wrap(DispatchPtr inner, std::string_view role) {
  if (!inner || !on()) return inner;
  // Every call takes a new id, so one host object reached twice has two ids in the journal. An id
  // names a wrapper, not the identity of the object behind it.
  return std::make_shared<JournalDispatch>(shared_from_this(), std::move(inner), nextObject_++,
                                           std::string(role));
}

Variant Journal::Wrap(const Variant& value, std::string_view role) {
  return WithObjects(value, [&](const DispatchPtr& d) { return Variant(Wrap(d, role)); });
}

Variant Journal::Unwrap(const Variant& value) {
  return WithObjects(value, [](const DispatchPtr& d) {
    // The test is for the journal's own decorator, not for JournalObject: another object with a
    // journal id has no inner object to give and passes through unchanged.
    if (const auto* j = dynamic_cast<const JournalDispatch*>(d.get())) return Variant(j->inner());
    return Variant(d);
  });
}

std::uint64_t Journal::ObjectId(const Dispatch* object) noexcept {
  // The cast gives null for a null pointer as well as for an object without an id, so both return
  // 0.
  const auto* j = dynamic_cast<const JournalObject*>(object);
  return j != nullptr ? j->JournalId() : 0;
}

void Journal::NoteUser(std::string_view op, std::string_view control, std::vector<Variant> args) {
  if (!on()) return;
  JournalEntry e;
  e.kind = JournalEntry::Kind::kUser;
  e.op = std::string(op);
  e.member = std::string(control);
  e.args = std::move(args);
  Record(std::move(e));
}

// Number and time are given when a call has ended. A journalled call made during another one is
// therefore written first and has the lower number. `ms` is about the end of the call; subtracting
// `durationMs` gives about its start.
void Journal::Record(JournalEntry entry) {
  if (!on()) return;
  entry.seq = nextSeq_++;
  entry.ms = MsSinceStart();
  sink_->Write(entry);
}

double Journal::MsSinceStart() const { return MsBetween(start_, Clock::now()); }

// ---- Services ----

JournalServices::JournalServices(Services& inner, std::shared_ptr<Journal> journal)
    : ForwardingServices(inner), journal_(std::move(journal)) {}

namespace {

// One call of the services or the factory, journalled with its arguments and its result or error.
template <class F>
auto JournalledCall(Journal& journal, std::string_view name, std::vector<Variant> args, F&& call)
    -> decltype(call()) {
  // Needs a callable whose result is void or can be made into a Variant. The callable runs once,
  // before this function returns, so the lambdas passed in may capture their caller's parameters
  // by reference.
  JournalEntry e;
  e.kind = JournalEntry::Kind::kService;
  e.member = std::string(name);
  e.args = std::move(args);
  const auto start = Clock::now();
  try {
    // A void result cannot be stored in a variable, so that case has its own branch and its entry
    // keeps the empty result, written as null.
    if constexpr (std::is_void_v<decltype(call())>) {
      call();
      e.durationMs = MsBetween(start, Clock::now());
      journal.Record(std::move(e));
    } else {
      auto result = call();
      e.durationMs = MsBetween(start, Clock::now());
      e.result = Variant(result);
      journal.Record(std::move(e));
      return result;
    }
  } catch (const HostError& error) {
    e.durationMs = MsBetween(start, Clock::now());
    e.error = JournalError{error.code(), error.member(), error.detail(), error.argIndex()};
    journal.Record(std::move(e));
    throw;
  }
}

}  // namespace

template <class F>
auto JournalServices::Journalled(std::string_view name, std::vector<Variant> args, F&& call)
    -> decltype(call()) {
  return JournalledCall(*journal_, name, std::move(args), std::forward<F>(call));
}

// The pattern for the service methods below: with the journal off, forward without building
// arguments; with it on, run the same forward inside Journalled. The base class must be named in
// the call, or it would come back to this override and never end. The handle becomes a double for
// the entry and is cast back for the caller.
WindowHandle JournalServices::FindTopLevelWindow(std::string_view title) {
  if (!journal_->on()) return ForwardingServices::FindTopLevelWindow(title);
  return static_cast<WindowHandle>(Journalled("FindTopLevelWindow", {Variant(title)}, [&] {
    return static_cast<double>(ForwardingServices::FindTopLevelWindow(title));
  }));
}

bool JournalServices::IsWindow(WindowHandle window) {
  if (!journal_->on()) return ForwardingServices::IsWindow(window);
  return Journalled("IsWindow", {HandleValue(window)},
                    [&] { return ForwardingServices::IsWindow(window); });
}

bool JournalServices::IsWindowEnabled(WindowHandle window) {
  if (!journal_->on()) return ForwardingServices::IsWindowEnabled(window);
  return Journalled("IsWindowEnabled", {HandleValue(window)},
                    [&] { return ForwardingServices::IsWindowEnabled(window); });
}

WindowHandle JournalServices::FindChildWindow(WindowHandle parent, std::string_view title) {
  if (!journal_->on()) return ForwardingServices::FindChildWindow(parent, title);
  return static_cast<WindowHandle>(Journalled(
      "FindChildWindow", {HandleValue(parent), Variant(title)},
      [&] { return static_cast<double>(ForwardingServices::FindChildWindow(parent, title)); }));
}

WindowHandle JournalServices::FirstChild(WindowHandle window) {
  if (!journal_->on()) return ForwardingServices::FirstChild(window);
  return static_cast<WindowHandle>(Journalled("FirstChild", {HandleValue(window)}, [&] {
    return static_cast<double>(ForwardingServices::FirstChild(window));
  }));
}

WindowHandle JournalServices::NextSibling(WindowHandle window) {
  if (!journal_->on()) return ForwardingServices::NextSibling(window);
  return static_cast<WindowHandle>(Journalled("NextSibling", {HandleValue(window)}, [&] {
    return static_cast<double>(ForwardingServices::NextSibling(window));
  }));
}

std::int32_t JournalServices::WindowTextLength(WindowHandle window) {
  if (!journal_->on()) return ForwardingServices::WindowTextLength(window);
  return Journalled("WindowTextLength", {HandleValue(window)},
                    [&] { return ForwardingServices::WindowTextLength(window); });
}

std::string JournalServices::WindowText(WindowHandle window, std::int32_t bufferChars) {
  if (!journal_->on()) return ForwardingServices::WindowText(window, bufferChars);
  return Journalled("WindowText", {HandleValue(window), Variant(bufferChars)},
                    [&] { return ForwardingServices::WindowText(window, bufferChars); });
}

bool JournalServices::SetForegroundWindow(WindowHandle window) {
  if (!journal_->on()) return ForwardingServices::SetForegroundWindow(window);
  return Journalled("SetForegroundWindow", {HandleValue(window)},
                    [&] { return ForwardingServices::SetForegroundWindow(window); });
}

bool JournalServices::IsEscapeDown() {
  if (!journal_->on()) return ForwardingServices::IsEscapeDown();
  return Journalled("IsEscapeDown", {}, [&] { return ForwardingServices::IsEscapeDown(); });
}

std::uint32_t JournalServices::TickCount() {
  if (!journal_->on()) return ForwardingServices::TickCount();
  // A double holds each 32-bit unsigned count exactly, also those above 2147483647, which a signed
  // 32-bit integer could not.
  return static_cast<std::uint32_t>(Journalled(
      "TickCount", {}, [&] { return static_cast<double>(ForwardingServices::TickCount()); }));
}

void JournalServices::Sleep(std::uint32_t milliseconds) {
  if (!journal_->on()) return ForwardingServices::Sleep(milliseconds);
  Journalled("Sleep", {Variant(static_cast<double>(milliseconds))},
             [&] { ForwardingServices::Sleep(milliseconds); });
}

void JournalServices::ProcessMessages() {
  if (!journal_->on()) return ForwardingServices::ProcessMessages();
  Journalled("ProcessMessages", {}, [&] { ForwardingServices::ProcessMessages(); });
}

ScreenSize JournalServices::PrimaryScreenSize() {
  if (!journal_->on()) return ForwardingServices::PrimaryScreenSize();
  ScreenSize size;
  Journalled("PrimaryScreenSize", {}, [&] {
    // The size leaves the lambda through the captured variable, while the lambda's return value
    // serves the entry: a 1920 by 1080 screen is recorded as an array of 1920 and 1080 with lower
    // bound 0.
    size = ForwardingServices::PrimaryScreenSize();
    return MakeArray(VarType::kInt32, 0, {Variant(size.width), Variant(size.height)});
  });
  return size;
}

// The Windows headers define MessageBox as a macro. It is undefined from the top of the file to
// its end, so that this name stays the one the class declares.
void JournalServices::MessageBox(std::string_view text) {
  if (!journal_->on()) return ForwardingServices::MessageBox(text);
  Journalled("MessageBox", {Variant(text)}, [&] { ForwardingServices::MessageBox(text); });
}

int JournalServices::CompareTextIgnoreCase(std::string_view a, std::string_view b) {
  if (!journal_->on()) return ForwardingServices::CompareTextIgnoreCase(a, b);
  return Journalled("CompareTextIgnoreCase", {Variant(a), Variant(b)}, [&] {
    return static_cast<std::int32_t>(ForwardingServices::CompareTextIgnoreCase(a, b));
  });
}

char JournalServices::DecimalSeparator() {
  if (!journal_->on()) return ForwardingServices::DecimalSeparator();
  // The character is recorded as text of length one. A separator byte from 0x80 up is not UTF-8 by
  // itself and goes out in hexadecimal, 0xA0 as {"bytes":"a0"}.
  const std::string s = Journalled("DecimalSeparator", {}, [&] {
    return std::string(1, ForwardingServices::DecimalSeparator());
  });
  return s.empty() ? '.' : s[0];
}

std::string JournalServices::ExecutablePath() {
  if (!journal_->on()) return ForwardingServices::ExecutablePath();
  return Journalled("ExecutablePath", {}, [&] { return ForwardingServices::ExecutablePath(); });
}

// ---- Object factory ----

JournalObjectFactory::JournalObjectFactory(ObjectFactory& inner, std::shared_ptr<Journal> journal)
    : ForwardingObjectFactory(inner), journal_(std::move(journal)) {}

DispatchPtr JournalObjectFactory::CreateInstance(const Guid& clsid, const Guid& iid) {
  if (!journal_->on()) return ForwardingObjectFactory::CreateInstance(clsid, iid);
  return JournalledCall(
      *journal_, "CreateInstance", {Variant(clsid.ToString()), Variant(iid.ToString())}, [&] {
        // Wrapped inside the lambda, so that the entry's result shows the new object's id. The
        // role is fixed here whatever class is asked for; a later Query can give the object
        // another one.
        return journal_->Wrap(ForwardingObjectFactory::CreateInstance(clsid, iid), "Application");
      });
}

DispatchPtr JournalObjectFactory::GetActiveObject(std::string_view progId) {
  if (!journal_->on()) return ForwardingObjectFactory::GetActiveObject(progId);
  return JournalledCall(*journal_, "GetActiveObject", {Variant(progId)}, [&] {
    // Objects got by program id start under this role, which decides how their members are looked
    // up.
    return journal_->Wrap(ForwardingObjectFactory::GetActiveObject(progId), "Spreadsheet");
  });
}

}  // namespace kestrel

#pragma pop_macro("MessageBox")
