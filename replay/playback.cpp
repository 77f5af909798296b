// Playback: TForm72 against services and host objects that answer from a journal.

#include "replay/playback.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/form72.h"
#include "host/host_events.h"
#include "host/journal.h"
#include "host/member_table.h"

#pragma push_macro("MessageBox")
#undef MessageBox

namespace kestrel::replay {

namespace {

// Pairs the type name a journal array carries with the VarType that Decode gives the rebuilt
// array.
struct TypeNameRow {
  std::string_view name;
  VarType type;
};
constexpr TypeNameRow kTypeNames[] = {
    {"empty", VarType::kEmpty}, {"i2", VarType::kInt16},        {"i4", VarType::kInt32},
    {"r8", VarType::kDouble},   {"text", VarType::kText},       {"object", VarType::kDispatch},
    {"bool", VarType::kBool},   {"variant", VarType::kVariant}, {"missing", VarType::kMissing},
};

bool IsUser(const Json& e) { return e.contains("user"); }
bool IsService(const Json& e) { return e.contains("service"); }
bool IsSubscription(const Json& e) { return e.contains("subscribe"); }
bool IsEvent(const Json& e) { return e.contains("event"); }
// A person's entry keeps its operation under "user", a host call under "op"; an entry with neither
// gives an empty string, which matches no operation tested here.
std::string Op(const Json& e) { return e.value("user", e.value("op", std::string())); }

// One entry in a line a person reads: "Document#3 get ModelSpace []".
std::string Describe(const Json& e) {
  // The user, service, event and subscription shapes are tested first, because the last return
  // takes whatever is left as a host call. Missing fields print as empty text or 0, so even an
  // incomplete entry can be shown in a difference.
  const Json args = e.value("args", Json::array());
  if (IsUser(e)) {
    const std::string control = e.value("control", "");
    return "the person's " + Op(e) + (control.empty() ? "" : " " + control) + " " + args.dump();
  }
  if (IsService(e)) return "service " + e.value("service", "") + " " + args.dump();
  if (IsEvent(e)) {
    return "event " + e.value("event", "") + " to subscription " +
           std::to_string(e.value("subscription", 0)) + " " + args.dump();
  }
  if (IsSubscription(e)) {
    return e.value("role", "") + "#" + std::to_string(e.value("object", 0)) + " subscribe";
  }
  return e.value("role", "") + "#" + std::to_string(e.value("object", 0)) + " " + Op(e) + " " +
         e.value("member", "") + " " + args.dump();
}

class Player;

// Every object played back may be subscribed to: the journal says which one was, and when.
class PlaybackDispatch final : public Dispatch, public JournalObject, public HostEventSource {
 public:
  // The id is the journal's own number for the object. It goes with each call to the Player, which
  // looks for an entry bearing the same number.
  PlaybackDispatch(Player& player, std::uint64_t id) : player_(player), id_(id) {}
  Variant Get(std::string_view member, std::span<Variant> args) override;
  void Put(std::string_view member, const Variant& value, std::span<Variant> args) override;
  Variant Call(std::string_view member, std::span<Variant> args) override;
  DispatchPtr Query(const Guid& iid) override;
  std::unique_ptr<HostEventConnection> Advise(std::shared_ptr<HostEventSink> sink) override;
  [[nodiscard]] std::uint64_t JournalId() const noexcept override { return id_; }

 private:
  Player& player_;
  std::uint64_t id_;
};

class PlaybackConnection final : public HostEventConnection {
 public:
  PlaybackConnection(Player& player, std::uint64_t subscription)
      : player_(player), subscription_(subscription) {}
  ~PlaybackConnection() override;
  // A copy would unsubscribe when it went, and cut off the sink while the other connection still
  // stood.
  PlaybackConnection(const PlaybackConnection&) = delete;
  PlaybackConnection& operator=(const PlaybackConnection&) = delete;

 private:
  Player& player_;
  std::uint64_t subscription_;
};

// The services and the object factory, both answered from the journal's service entries.
class PlaybackServices final : public Services, public ObjectFactory {
 public:
  // Only keeps the reference: the Player makes this member while it is itself being constructed,
  // so nothing may be asked of it here.
  explicit PlaybackServices(Player& player) : player_(player) {}

  // Each service passes its name and arguments to Answer in the journal's order, since they are
  // compared by position. The result is then narrowed to the type the form expects, with a
  // fallback for an answer of another kind.
  WindowHandle FindTopLevelWindow(std::string_view title) override {
    return Handle(Answer("FindTopLevelWindow", {Variant(title)}));
  }
  bool IsWindow(WindowHandle window) override {
    return Flag(Answer("IsWindow", {HandleValue(window)}));
  }
  bool IsWindowEnabled(WindowHandle window) override {
    return Flag(Answer("IsWindowEnabled", {HandleValue(window)}));
  }
  WindowHandle FindChildWindow(WindowHandle parent, std::string_view title) override {
    return Handle(Answer("FindChildWindow", {HandleValue(parent), Variant(title)}));
  }
  WindowHandle FirstChild(WindowHandle window) override {
    return Handle(Answer("FirstChild", {HandleValue(window)}));
  }
  WindowHandle NextSibling(WindowHandle window) override {
    return Handle(Answer("NextSibling", {HandleValue(window)}));
  }
  std::int32_t WindowTextLength(WindowHandle window) override {
    const Variant v = Answer("WindowTextLength", {HandleValue(window)});
    return v.IsNumber() ? v.ToInt32() : 0;
  }
  std::string WindowText(WindowHandle window, std::int32_t bufferChars) override {
    const Variant v = Answer("WindowText", {HandleValue(window), Variant(bufferChars)});
    return v.IsText() ? v.ToText() : std::string();
  }
  bool SetForegroundWindow(WindowHandle window) override {
    return Flag(Answer("SetForegroundWindow", {HandleValue(window)}));
  }
  bool IsEscapeDown() override;
  std::uint32_t TickCount() override;
  void Sleep(std::uint32_t milliseconds) override {
    // Nothing waits here: the request is only matched with its entry, so recorded pauses cost a
    // replay no time.
    Answer("Sleep", {Variant(static_cast<double>(milliseconds))});
  }
  void ProcessMessages() override;
  ScreenSize PrimaryScreenSize() override {
    const Variant v = Answer("PrimaryScreenSize", {});
    // Anything but a two-element array, such as the empty answer given after a difference, becomes
    // a default ScreenSize.
    if (!v.IsArray() || v.Array().elements.size() != 2) return {};
    return {v.At(0).ToInt32(), v.At(1).ToInt32()};
  }
  void MessageBox(std::string_view text) override;
  DispatchPtr CreateInstance(const Guid& clsid, const Guid& iid) override {
    return Object(Answer("CreateInstance", {Variant(clsid.ToString()), Variant(iid.ToString())}));
  }
  DispatchPtr GetActiveObject(std::string_view progId) override {
    return Object(Answer("GetActiveObject", {Variant(progId)}));
  }
  int CompareTextIgnoreCase(std::string_view a, std::string_view b) override {
    const Variant v = Answer("CompareTextIgnoreCase", {Variant(a), Variant(b)});
    return v.IsNumber() ? v.ToInt32() : 0;
  }
  char DecimalSeparator() override {
    const Variant v = Answer("DecimalSeparator", {});
    // Only the first character counts; an empty or non-text answer falls back to a point.
    return v.IsText() && !v.ToText().empty() ? v.ToText()[0] : '.';
  }
  std::string ExecutablePath() override {
    const Variant v = Answer("ExecutablePath", {});
    return v.IsText() ? v.ToText() : std::string();
  }

 private:
  Variant Answer(std::string_view service, const std::vector<Variant>& args);
  // Handles travel through the journal as numbers; an answer that is no number becomes 0, the
  // value for no window.
  static WindowHandle Handle(const Variant& v) {
    return v.IsNumber() ? static_cast<WindowHandle>(v.ToDouble()) : 0;
  }
  static bool Flag(const Variant& v) { return v.IsNumber() && v.ToBool(); }
  static DispatchPtr Object(const Variant& v) {
    // Throws instead of returning null, so the form meets a failed creation as a HostError. After
    // a difference the answer is empty, and object requests end here too.
    if (!v.IsDispatch()) throw HostError(HostErrorCode::kFailed, "CreateInstance", "no object");
    return v.ToDispatch();
  }

  Player& player_;
};

// Walks the journal once with a single cursor. Run takes the person's entries and performs them on
// the form; the calls the form then makes come back through Host, Query, Subscribe and Service,
// and each must match the entry at the cursor. The first mismatch is kept in difference_, after
// which no further entry is matched and the loops stop. The form can re-enter these methods from
// inside a call, so the cursor must be moved before control passes to it.
class Player {
 public:
  // services_ is given twice, once as the services and once as the object factory. The callbacks
  // capture this, so a Player must stay where it was built.
  explicit Player(const JournalFile& journal)
      : entries_(journal.entries), services_(*this), form_(services_, services_) {
    form_.onWindowStateChange = [this](TWindowState s) {
      // Every state other than minimised is reported as "normal".
      windowStates_.push_back(s == TWindowState::kMinimised ? "minimised" : "normal");
    };
    form_.Status.onChange = [this] {
      // Clearing the status is no message of its own, so empty texts are left out.
      if (!form_.Status.Text().empty()) statuses_.push_back(form_.Status.Text());
    };
  }

  // Each turn first delivers waiting events, then takes one entry. Only a person's input makes a
  // step; other entries met here are passed over, because no click is running that could have made
  // them. The steps finished before a difference are returned along with it, the differing one
  // included.
  PlaybackResult Run() {
    Json steps = Json::array();
    while (cursor_ < entries_.size() && !difference_) {
      RaiseEvents();
      if (cursor_ >= entries_.size() || difference_) break;
      const Json& e = entries_[cursor_];
      // Moved on before the input is performed, so that the first call it makes is compared with
      // the entry after the click and not with the click itself.
      ++cursor_;
      // The front end's own calls between clicks (placing its window) are not a click's.
      if (!IsUser(e) || Op(e) == "done") continue;
      // What the scenario set up before the first click (the live switch) shows in no step.
      if (Op(e) == "setup") {
        Perform(e);
        continue;
      }
      steps.push_back(Step(e));
    }
    PlaybackResult result;
    result.output["steps"] = std::move(steps);
    result.difference = difference_;
    return result;
  }

  // ---- What the tool asks. ----

  Variant Host(std::uint64_t object, std::string_view op, std::string_view member,
               std::span<Variant> args, const Variant* value) {
    // A put's new value is compared as the last argument: a put with one index and a value needs a
    // journal entry with two args.
    std::vector<Variant> made(args.begin(), args.end());
    if (value != nullptr) made.push_back(*value);
    const Json* e = Expect(
        [&](const Json& x) {
          return !IsUser(x) && !IsService(x) && x.value("object", std::uint64_t{0}) == object &&
                 Op(x) == op && x.value("member", "") == member && SameArgs(x, made);
        },
        [&] {
          return "#" + std::to_string(object) + " " + std::string(op) + " " + std::string(member) +
                 " " + ArgsText(made);
        });
    if (e == nullptr)
      throw HostError(HostErrorCode::kFailed, std::string(member), "not as in the journal");
    // Counted once the entry matched, even when that entry records a failure; a call that differs
    // is not counted.
    ++calls_[std::string(member)];
    // Each slot is a pair of argument index and value: [[1,{"i4":7}]] writes 7 into args[1]. An
    // index past the caller's arguments is ignored. This comes before ThrowIfFailed, so a call
    // that failed still hands back what it had written.
    if (const auto out = e->find("out"); out != e->end()) {
      for (const Json& slot : *out) {
        const auto i = slot.at(0).get<std::size_t>();
        if (i < args.size()) args[i] = Decode(slot.at(1));
      }
    }
    ThrowIfFailed(*e);
    return Decode(e->value("result", Json()));
  }

  // Works as Host does, but the interface id is the sole argument. A recorded result that is no
  // object is reported as a missing interface, so the caller gets no null pointer from that case.
  DispatchPtr Query(std::uint64_t object, const Guid& iid) {
    const std::vector<Variant> made{Variant(iid.ToString())};
    const Json* e = Expect(
        [&](const Json& x) {
          return !IsUser(x) && !IsService(x) && x.value("object", std::uint64_t{0}) == object &&
                 Op(x) == "query" && SameArgs(x, made);
        },
        [&] { return "#" + std::to_string(object) + " query " + ArgsText(made); });
    if (e == nullptr)
      throw HostError(HostErrorCode::kNoInterface, "QueryInterface", "not as in the journal");
    ++calls_["QueryInterface"];
    ThrowIfFailed(*e);
    const Variant v = Decode(e->value("result", Json()));
    if (!v.IsDispatch()) throw HostError(HostErrorCode::kNoInterface, "QueryInterface");
    return v.ToDispatch();
  }

  std::unique_ptr<HostEventConnection> Subscribe(std::uint64_t object,
                                                 std::shared_ptr<HostEventSink> sink) {
    const Json* e = Expect(
        [&](const Json& x) {
          return IsSubscription(x) && x.value("object", std::uint64_t{0}) == object;
        },
        [&] { return "#" + std::to_string(object) + " subscribe"; });
    if (e == nullptr) throw HostError(HostErrorCode::kFailed, "Advise", "not as in the journal");
    ++calls_["Advise"];
    ThrowIfFailed(*e);
    // The id comes from the journal because later event entries name their receiver by it. The
    // sink is stored only after ThrowIfFailed, so a refused subscription leaves nothing behind.
    const auto subscription = e->value("subscribe", std::uint64_t{0});
    sinks_[subscription] = std::move(sink);
    return std::make_unique<PlaybackConnection>(*this, subscription);
  }
  // Uses up no journal entry, and an id that is already gone is no error.
  void Unsubscribe(std::uint64_t subscription) { sinks_.erase(subscription); }

  // Nothing when the call is not the journal's next: the caller answers as a host that is gone.
  std::optional<Variant> Service(std::string_view name, const std::vector<Variant>& args) {
    // The input handled during a pump stands in the journal before the pump's own entry. It has to
    // run first, or the expectation below would meet a click where it looks for the service.
    if (name == "ProcessMessages") RunQueuedInput();
    const Json* e = Expect(
        [&](const Json& x) {
          return IsService(x) && x.value("service", "") == name && SameArgs(x, args);
        },
        [&] { return "service " + std::string(name) + " " + ArgsText(args); });
    if (e == nullptr) return std::nullopt;
    // Noted only after the match, so a box the journal does not have next shows in the difference
    // and not among the step's boxes.
    if (name == "MessageBox" && !args.empty()) messageBoxes_.push_back(args[0].ToText());
    ThrowIfFailed(*e);
    return Decode(e->value("result", Json()));
  }

  [[nodiscard]] bool differed() const noexcept { return difference_.has_value(); }
  // Gives 60000, then 120000 and so on, wrapping as an unsigned 32-bit count does. Answer uses it
  // only when the journal no longer supplies the time.
  std::uint32_t NextTick() { return tickAfterDifference_ += 60000; }

 private:
  // Empties the per-step records before performing the input, so the lists and call counts cover
  // this step alone. The memo and the combo box are not emptied: they are reported as they stand
  // at the end, with what earlier steps left in them. Late input, events and live reactions are
  // worked off before the report is built, since they still change it.
  Json Step(const Json& first) {
    windowStates_.clear();
    statuses_.clear();
    failures_.clear();
    messageBoxes_.clear();
    calls_.clear();
    Perform(first);
    // Clicks the person made while this one ran, that it left for after it.
    while (!difference_ && cursor_ < entries_.size() && IsUser(entries_[cursor_]) &&
           Op(entries_[cursor_]) == "queued") {
      // The cursor passes the entry before Perform starts, as the calls made inside are matched
      // from there on.
      Perform(entries_[cursor_++]);
    }
    // What the host raised meanwhile (for input typed into the host, all it did) is this step's.
    RaiseEvents();
    PumpLive();
    Json step;
    step["click"] = Given(first);
    step["memo"] = form_.Memo1.Lines();
    step["messageBoxes"] = messageBoxes_;
    step["windowStates"] = windowStates_;
    step["combo"] = {{"items", form_.ComboBox1.Items()},
                     {"index", form_.ComboBox1.ItemIndex()},
                     {"text", form_.ComboBox1.Text()}};
    Json calls = Json::object();
    for (const auto& [member, count] : calls_) calls[member] = count;
    step["calls"] = std::move(calls);
    // Status and failures appear only when there are some, whereas the other keys are present in
    // every step.
    if (!statuses_.empty()) step["status"] = statuses_;
    if (!failures_.empty()) step["failures"] = failures_;
    return step;
  }

  // The input in the form the step reports it: a choose with args [{"i4":2}] gives {"combo":2}, a
  // type gives its text under "comboText", and a click gives the control's name. Without arguments
  // the first three also fall back to the control's name.
  static Json Given(const Json& e) {
    const std::string op = Op(e);
    const Json args = e.value("args", Json::array());
    if (op == "choose" && !args.empty()) return {{"combo", args[0].value("i4", 0)}};
    if (op == "type" && !args.empty()) return {{"comboText", args[0]}};
    if (op == "hostCommand" && !args.empty()) return {{"hostCommand", args[0]}};
    return e.value("control", "");
  }

  // Runs one input on the form and then requires its "done" entry. It can be nested: a click whose
  // task pumps messages may perform further inputs, each using up its own "done" before the outer
  // one goes on.
  void Perform(const Json& e) {
    const std::string op = Op(e);
    if (op == "hostCommand") return;  // input to the host: what it changed shows in its answers
    const Json args = e.value("args", Json::array());
    try {
      if (op == "choose") {
        // Without an argument the choice is -1; an entry that lacks "i4" gives the same.
        form_.ComboBox1.Choose(args.empty() ? -1 : args[0].value("i4", -1));
      } else if (op == "type") {
        form_.ComboBox1.Type(args.empty() ? std::string() : args[0].get<std::string>());
      } else {
        form_.Click(e.value("control", ""));
      }
    } catch (const std::exception& error) {
      // An error that leaves the form is part of the step's result and does not stop the playback.
      failures_.push_back(error.what());
    }
    // A mismatch inside the input has already been recorded, and the entry at the cursor is then
    // not expected to be "done".
    if (difference_) return;
    if (cursor_ < entries_.size() && IsUser(entries_[cursor_]) && Op(entries_[cursor_]) == "done") {
      ++cursor_;
      return;
    }
    // Reached when the form made fewer calls than the journal holds: the first call left over is
    // reported as expected, against the end of the click.
    Differ(cursor_ < entries_.size() ? &entries_[cursor_] : nullptr,
           "the end of " + e.value("control", std::string("the click")));
  }

  // The message pump's passes after the input: with CheckBox1 on, the events the host raised
  // since, each followed by the reaction it was due, for as long as the journal has one.
  void PumpLive() {
    // The box is read again on each pass, because a reaction may switch it off.
    while (!difference_ && form_.CheckBox1.Checked()) {
      RaiseEvents();
      if (difference_ || cursor_ >= entries_.size()) return;
      const Json& next = entries_[cursor_];
      // A reaction calls the host; a pass before the wiring is connected looks for its window.
      if (IsUser(next) || (IsService(next) && next.value("service", "") != "FindTopLevelWindow")) {
        // The next entry belongs to the person or to a service no reaction begins with, so this
        // step's reactions are over.
        return;
      }
      const std::size_t before = cursor_;
      form_.LiveTick();
      // A tick that used up no entry would do the same on the next pass, so without this return
      // the loop might never end.
      if (cursor_ == before) return;
    }
  }

  // The events the host raised here, each to the sink subscribed to hear it.
  void RaiseEvents() {
    // Takes all consecutive event entries at the cursor. It is called before every comparison as
    // well as between inputs, so an event reaches the form at the place where the journal has it.
    while (!difference_ && cursor_ < entries_.size() && IsEvent(entries_[cursor_])) {
      const Json& e = entries_[cursor_];
      const auto sink = sinks_.find(e.value("subscription", std::uint64_t{0}));
      const HostEventMember* member = nullptr;
      for (const HostEventMember& m : kHostEventMembers) {
        if (m.name == e.value("event", "")) member = &m;
      }
      const Json args = e.value("args", Json::array());
      // An event needs a living subscription, a name found in kHostEventMembers and exactly one
      // argument; otherwise playback ends with a difference and the event stays at the cursor.
      if (sink == sinks_.end() || member == nullptr || !args.is_array() || args.size() != 1) {
        Differ(&e, "no sink to hear it");
        return;
      }
      // Must come before the sink hears: its handler may call the host, which comes back into
      // RaiseEvents and would deliver the same event again.
      ++cursor_;
      const Variant value = Decode(args[0]);
      // The argument fills either the object or the text, according to its kind; for any other
      // kind both stay empty.
      HostEvent event{member->kind, {}, {}};
      if (value.IsDispatch()) {
        event.object = HostObject(value.ToDispatch());
      } else if (value.IsText()) {
        event.text = value.ToText();
      }
      // The sink may let go of its subscription while it hears.
      const std::shared_ptr<HostEventSink> hearing = sink->second;
      hearing->OnHostEvent(event);
    }
  }

  // Input the person gave while a task waited, which the waiting task's message pump runs.
  void RunQueuedInput() {
    // An event at the cursor would hide the input behind it from the loop below.
    RaiseEvents();
    while (!difference_ && cursor_ < entries_.size() && IsUser(entries_[cursor_])) {
      const std::string op = Op(entries_[cursor_]);
      // A "done" met here belongs to the input that is still running, whose Perform has to find
      // it; setup and host commands are likewise left to Run.
      if (op != "queued" && op != "click" && op != "choose" && op != "type") return;
      Perform(entries_[cursor_++]);
    }
  }

  // The one place where calls are compared with the journal. On a match it returns the entry and
  // moves on; otherwise it records the difference and returns null, as it does without comparing
  // once a difference exists. The pointer stays good because entries_ is not changed during
  // playback. `made` is a function so that its text is built only when it is needed.
  template <class Matches, class Made>
  const Json* Expect(Matches matches, Made made) {
    // What the host raised while it answered comes before the answer.
    RaiseEvents();
    if (difference_) return nullptr;
    if (cursor_ < entries_.size() && matches(entries_[cursor_])) return &entries_[cursor_++];
    Differ(cursor_ < entries_.size() ? &entries_[cursor_] : nullptr, made());
    return nullptr;
  }

  void Differ(const Json* expected, const std::string& made) {
    // Only the first difference is kept; what follows it is merely its consequence.
    if (difference_) return;
    std::string text = expected != nullptr ? "call " + std::to_string(expected->value("seq", 0)) +
                                                 " differs: expected " + Describe(*expected)
                                           : "the journal ends: expected nothing";
    // Reads, for example: "call 12 differs: expected Document#3 get ModelSpace [], made #3 get
    // Layers []".
    difference_ = text + ", made " + made;
  }

  // The journal's arguments are decoded and written again by the function that writes the form's
  // own, so differences in spelling between two equal values do not count. The number of arguments
  // must agree, and an entry without "args" stands for none.
  bool SameArgs(const Json& e, const std::vector<Variant>& made) {
    const Json args = e.value("args", Json::array());
    if (!args.is_array() || args.size() != made.size()) return false;
    for (std::size_t i = 0; i < made.size(); ++i) {
      if (JournalValueJson(Decode(args[i])) != JournalValueJson(made[i])) return false;
    }
    return true;
  }

  static std::string ArgsText(const std::vector<Variant>& args) {
    std::string out = "[";
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (i != 0) out += ',';
      out += JournalValueJson(args[i]);
    }
    return out + "]";
  }

  static void ThrowIfFailed(const Json& e) {
    const auto error = e.find("error");
    if (error == e.end()) return;
    // The code is hexadecimal text, and stoul in base 16 accepts the 0x prefix: "0x80004005"
    // becomes 2147500037. That value, E_FAIL, also stands in when the entry names no code.
    const std::string hr = error->value("hresult", "0x80004005");
    const auto code = static_cast<HostErrorCode>(std::stoul(hr, nullptr, 16));
    throw HostError(code, error->value("member", ""), error->value("detail", ""),
                    error->value("argIndex", -1));
  }

  // Id 0 is the null object. For any other id the first mention creates the object and later ones
  // return the same pointer, so an object that the journal names twice is one object to the form
  // as well.
  DispatchPtr ObjectFor(std::uint64_t id) {
    if (id == 0) return nullptr;
    auto& object = objects_[id];
    if (!object) object = std::make_shared<PlaybackDispatch>(*this, id);
    return object;
  }

  // Turns a journal value back into a Variant. Plain JSON covers empty, bool, double and text;
  // kinds it cannot tell apart or express come as an object with a tag, such as {"i2":5} against a
  // bare 5, which is a double. An unknown tag or a bare array throws JournalFileError.
  Variant Decode(const Json& v) {
    if (v.is_null()) return Variant();
    if (v.is_boolean()) return Variant(v.get<bool>());
    if (v.is_number()) return Variant(v.get<double>());
    if (v.is_string()) return Variant(v.get<std::string>());
    if (!v.is_object()) throw JournalFileError("a value that is not of the journal: " + v.dump());
    if (v.contains("missing")) return Variant::MissingParam();
    if (v.contains("i2")) return Variant(v["i2"].get<std::int16_t>());
    if (v.contains("i4")) return Variant(v["i4"].get<std::int32_t>());
    // JSON has no literal for these doubles, so they come as text: "nan", "-inf", and anything
    // else is read as positive infinity.
    if (v.contains("r8")) {
      const std::string s = v["r8"].get<std::string>();
      if (s == "nan") return Variant(std::numeric_limits<double>::quiet_NaN());
      return Variant(s == "-inf" ? -std::numeric_limits<double>::infinity()
                                 : std::numeric_limits<double>::infinity());
    }
    if (v.contains("bytes")) {
      const std::string hex = v["bytes"].get<std::string>();
      std::string bytes;
      // Two hex digits make one byte, so "4142" becomes "AB"; a single digit left at the end is
      // dropped.
      for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
      }
      return Variant(bytes);
    }
    if (v.contains("object")) return Variant(ObjectFor(v["object"].get<std::uint64_t>()));
    if (v.contains("array")) {
      VariantArray a;
      const std::string type = v["array"].get<std::string>();
      // Accepts the element type with or without its brackets: "r8[]" and "r8" both find kDouble.
      // A name not in the table leaves the array's default element type.
      const std::string element = type.ends_with("[]") ? type.substr(0, type.size() - 2) : type;
      for (const TypeNameRow& t : kTypeNames) {
        if (t.name == element) a.elementType = t.type;
      }
      a.lowerBound = v.value("lower", 0);
      // Items are decoded recursively, so an array may hold objects or further arrays.
      for (const Json& item : v.value("items", Json::array())) a.elements.push_back(Decode(item));
      return Variant(std::move(a));
    }
    throw JournalFileError("a value that is not of the journal: " + v.dump());
  }

  // A reference to the caller's journal, which has to outlive the Player.
  const std::vector<Json>& entries_;
  // The next entry not yet used. It only moves forward, and nested inputs share it.
  std::size_t cursor_ = 0;
  // Set once and not cleared; it stops the loops and turns later calls into failures.
  std::optional<std::string> difference_;
  // Keeps each object for the whole playback, even when the form has let go of it.
  std::map<std::uint64_t, std::shared_ptr<PlaybackDispatch>> objects_;
  // The sinks subscribed, by the journal's subscription id; the form, which holds their
  // connections, goes first.
  std::map<std::uint64_t, std::shared_ptr<HostEventSink>> sinks_;
  // Declared before form_, which is built with references to it and is destroyed before it.
  PlaybackServices services_;
  TForm72 form_;
  std::vector<std::string> windowStates_, statuses_, failures_, messageBoxes_;
  std::map<std::string, int> calls_;
  std::uint32_t tickAfterDifference_ = 0;
};

Variant PlaybackDispatch::Get(std::string_view member, std::span<Variant> args) {
  return player_.Host(id_, "get", member, args, nullptr);
}
void PlaybackDispatch::Put(std::string_view member, const Variant& value, std::span<Variant> args) {
  // The pointer to the value is what tells Host to add it to the arguments; the result is of no
  // use to a put.
  player_.Host(id_, "put", member, args, &value);
}
Variant PlaybackDispatch::Call(std::string_view member, std::span<Variant> args) {
  return player_.Host(id_, "method", member, args, nullptr);
}
DispatchPtr PlaybackDispatch::Query(const Guid& iid) { return player_.Query(id_, iid); }
std::unique_ptr<HostEventConnection> PlaybackDispatch::Advise(std::shared_ptr<HostEventSink> sink) {
  return player_.Subscribe(id_, std::move(sink));
}
// From here on an event entry for this subscription finds no sink and counts as a difference.
PlaybackConnection::~PlaybackConnection() { player_.Unsubscribe(subscription_); }

// After a difference every service answers as for a host that went away: no window, Escape held
// and time running fast, so that whatever the task waits for ends.
Variant PlaybackServices::Answer(std::string_view service, const std::vector<Variant>& args) {
  if (const std::optional<Variant> v = player_.Service(service, args)) return *v;
  if (service == "IsEscapeDown") return Variant(true);
  if (service == "TickCount") return Variant(static_cast<double>(player_.NextTick()));
  return Variant();
}
bool PlaybackServices::IsEscapeDown() { return Flag(Answer("IsEscapeDown", {})); }
std::uint32_t PlaybackServices::TickCount() {
  const Variant v = Answer("TickCount", {});
  return v.IsNumber() ? static_cast<std::uint32_t>(v.ToDouble()) : 0;
}
void PlaybackServices::ProcessMessages() { Answer("ProcessMessages", {}); }
void PlaybackServices::MessageBox(std::string_view text) { Answer("MessageBox", {Variant(text)}); }

}  // namespace

JournalFile ReadJournal(const std::filesystem::path& file) {
  // Opened as binary so that line ends arrive unchanged on every platform; the reader below strips
  // the CR itself.
  std::ifstream in(file, std::ios::binary);
  if (!in) throw JournalFileError(file.string() + ": cannot be read");
  return ReadJournal(in, file.string());
}

JournalFile ReadJournal(std::istream& in, const std::string& name) {
  JournalFile journal;
  std::string line;
  std::size_t number = 0;
  while (std::getline(in, line)) {
    // Blank lines are counted too, so the number in an error message is the one an editor shows.
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    Json value;
    try {
      value = Json::parse(line);
    } catch (const Json::exception&) {
      throw JournalFileError(name + ": line " + std::to_string(number) + " is not JSON");
    }
    if (number == 1) {
      if (!value.is_object() || !value.contains("journal") ||
          !value["journal"].is_number_integer()) {
        throw JournalFileError(name + ": not a call journal (no format line)");
      }
      const int version = value["journal"].get<int>();
      // Only the exact version is played: an older journal is refused just as a newer one is.
      if (version != kJournalVersion) {
        throw JournalFileError(name + ": a journal of " +
                               (version > kJournalVersion ? "a newer" : "an older") +
                               " format (version " + std::to_string(version) +
                               "); this program plays version " + std::to_string(kJournalVersion));
      }
      journal.program = value.value("program", "");
      continue;
    }
    if (!value.is_object()) {
      // Later code reads entries by key with value(), which throws on anything but an object.
      throw JournalFileError(name + ": line " + std::to_string(number) + " is not an entry");
    }
    journal.entries.push_back(std::move(value));
  }
  if (number == 0) throw JournalFileError(name + ": empty");
  return journal;
}

PlaybackResult Play(const JournalFile& journal) {
  Player player(journal);
  return player.Run();
}

namespace {

// Names the type a result would have after Decode, without building it: "bytes" counts as text, a
// tagged and a bare double are both r8, and an array of i2 is "i2[]". Unknown shapes give "?" and
// do not throw, so they can be counted.
std::string ResultType(const Json& v) {
  if (v.is_null()) return "empty";
  if (v.is_boolean()) return "bool";
  if (v.is_number()) return "r8";
  if (v.is_string()) return "text";
  if (v.is_object()) {
    if (v.contains("i2")) return "i2";
    if (v.contains("i4")) return "i4";
    if (v.contains("r8")) return "r8";
    if (v.contains("bytes")) return "text";
    if (v.contains("object")) return "object";
    if (v.contains("missing")) return "missing";
    if (v.contains("array")) return v["array"].get<std::string>() + "[]";
  }
  return "?";
}

}  // namespace

// Sums up the journal without playing it: calls are grouped by what was asked, then each group
// becomes a row with its counts, result types, errors and times. The map keeps its keys sorted, so
// the order of the rows does not depend on the order of the calls.
Json HostFacts(const JournalFile& journal) {
  struct Fact {
    int calls = 0, failed = 0;
    std::map<std::string, int> types, errors;
    std::vector<double> ms;
  };
  std::map<std::string, Fact> facts;  // "role member op" or "service name"
  for (const Json& e : journal.entries) {
    // Subscriptions and events are the host's news, not calls with a member's shape.
    if (IsUser(e) || IsSubscription(e) || IsEvent(e)) continue;
    const std::string key = IsService(e)
                                ? "service " + e.value("service", "")
                                : e.value("role", "") + " " + e.value("member", "") + " " + Op(e);
    Fact& f = facts[key];
    ++f.calls;
    f.ms.push_back(e.value("durationMs", 0.0));
    if (const auto error = e.find("error"); error != e.end()) {
      ++f.failed;
      // Failed calls are counted by their code and have no result type, but their time still goes
      // into the figures.
      ++f.errors[error->value("hresult", "")];
    } else if (!IsService(e) && Op(e) != "put") {
      ++f.types[ResultType(e.value("result", Json()))];
    }
  }
  Json members = Json::array();
  Json services = Json::array();
  for (auto& [key, f] : facts) {
    // The median and the maximum below are read by position and need this order.
    std::sort(f.ms.begin(), f.ms.end());
    double total = 0;
    for (const double m : f.ms) total += m;
    Json row = Json::object();
    const std::size_t space = key.find(' ');
    if (key.starts_with("service ")) {
      row["service"] = key.substr(space + 1);
    } else {
      // Takes the key apart at its first two spaces: "Document ModelSpace get" gives role, member
      // and op. An entry without a member leaves two spaces together and so an empty member. A
      // role or member containing a space would be cut in the wrong place.
      const std::size_t second = key.find(' ', space + 1);
      row["role"] = key.substr(0, space);
      row["member"] = key.substr(space + 1, second - space - 1);
      row["op"] = key.substr(second + 1);
      // A query has no row of its own to look up and counts as in the table; any op other than get
      // and put is looked up as a method.
      row["inTable"] =
          FindHostMember(row["role"].get<std::string>(), row["member"].get<std::string>(),
                         row["op"] == "get"   ? MemberOp::kGet
                         : row["op"] == "put" ? MemberOp::kPut
                                              : MemberOp::kMethod) != nullptr ||
          row["op"] == "query";
    }
    row["calls"] = f.calls;
    row["failed"] = f.failed;
    if (!key.starts_with("service ")) {
      Json types = Json::object();
      for (const auto& [t, n] : f.types) types[t] = n;
      row["resultTypes"] = std::move(types);
    }
    Json errors = Json::object();
    for (const auto& [code, n] : f.errors) errors[code] = n;
    row["errors"] = std::move(errors);
    // Keeps three decimals: 1.23456 becomes 1.235.
    const auto round = [](double v) { return std::round(v * 1000.0) / 1000.0; };
    row["meanMs"] = round(f.ms.empty() ? 0.0 : total / static_cast<double>(f.ms.size()));
    // With an even number of times this is the upper of the middle two: 1, 2, 3, 10 gives 3.
    row["medianMs"] = round(f.ms.empty() ? 0.0 : f.ms[f.ms.size() / 2]);
    row["maxMs"] = round(f.ms.empty() ? 0.0 : f.ms.back());
    (key.starts_with("service ") ? services : members).push_back(std::move(row));
  }
  Json out;
  out["program"] = journal.program;
  out["members"] = std::move(members);
  out["services"] = std::move(services);
  return out;
}

}  // namespace kestrel::replay

#pragma pop_macro("MessageBox")
