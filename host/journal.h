#pragma once

// The call journal: every host call and every service call of a session, one entry each, with
// its arguments, result, failure and time, and the person's clicks between them. It sits at the
// Dispatch seam and at the Services seam as decorators, so that no task knows it is there. Off
// (no sink), the services pass every call straight on and hand out the host's own objects.

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/dispatch.h"
#include "host/object_factory.h"
#include "platform/forwarding_services.h"

#pragma push_macro("MessageBox")
#undef MessageBox

namespace kestrel {

// The format's version, written in the journal's first line.
inline constexpr int kJournalVersion = 1;

struct JournalError {
  HostErrorCode code = HostErrorCode::kFailed;
  std::string member;
  std::string detail;
  int argIndex = -1;
};

struct JournalEntry {
  enum class Kind : std::uint8_t { kHost, kService, kUser };
  Kind kind = Kind::kHost;
  std::uint64_t seq = 0;
  double ms = 0;          // since the journal started
  double durationMs = 0;  // of the call itself
  // kHost: the object's id and the role it was reached by.
  std::uint64_t object = 0;
  std::string role;
  // kHost: the member; kService: the service ("FindTopLevelWindow"); kUser: the control.
  std::string member;
  // kHost: "get", "put", "method", "query"; kUser: "click", "choose", "type", "hostCommand".
  std::string op;
  std::vector<Variant> args;                         // as sent; a put's value last
  std::vector<std::pair<std::size_t, Variant>> out;  // by-reference slots the callee changed
  Variant result;
  std::optional<JournalError> error;
};

class Journal;

// An object that has an id in a journal (one the journal wrapped, or one played back from it).
class JournalObject {
 public:
  [[nodiscard]] virtual std::uint64_t JournalId() const noexcept = 0;

 protected:
  ~JournalObject() = default;
};

class JournalSink {
 public:
  virtual ~JournalSink() = default;
  virtual void Write(const JournalEntry& entry) = 0;
};

// One JSON line per entry on a stream, after a first line naming the format and the program;
// each line is flushed, so that a session that ends badly still leaves what it did.
class JsonLinesSink final : public JournalSink {
 public:
  JsonLinesSink(std::ostream& out, std::string_view program);
  void Write(const JournalEntry& entry) override;

 private:
  std::ostream& out_;
};

// The JSON texts of the format (docs/journal.md).
[[nodiscard]] std::string JournalValueJson(const Variant& value);
[[nodiscard]] std::string JournalEntryJson(const JournalEntry& entry);
[[nodiscard]] std::string JournalHeaderJson(std::string_view program);

class Journal : public std::enable_shared_from_this<Journal> {
 public:
  // Null: off.
  [[nodiscard]] static std::shared_ptr<Journal> Make(JournalSink* sink);

  [[nodiscard]] bool on() const noexcept { return sink_ != nullptr; }

  // The object as the tool holds it while the journal is on: a decorator with a new id that
  // journals every call. Null stays null; a value that holds objects (an array) has each wrapped.
  [[nodiscard]] DispatchPtr Wrap(DispatchPtr inner, std::string_view role);
  [[nodiscard]] Variant Wrap(const Variant& value, std::string_view role);
  // The host's own object for one the journal wrapped (arguments go to the host unwrapped).
  [[nodiscard]] static Variant Unwrap(const Variant& value);
  // The id the journal gave an object; 0 for one without.
  [[nodiscard]] static std::uint64_t ObjectId(const Dispatch* object) noexcept;

  // What the person did at the tool: a button clicked, an item chosen or a text typed, a command
  // typed into the host.
  void NoteUser(std::string_view op, std::string_view control, std::vector<Variant> args = {});
  // Fills seq and ms and writes the entry.
  void Record(JournalEntry entry);
  [[nodiscard]] double MsSinceStart() const;

 private:
  explicit Journal(JournalSink* sink);
  JournalSink* sink_;
  std::uint64_t nextSeq_ = 1;
  std::uint64_t nextObject_ = 1;
  std::chrono::steady_clock::time_point start_;
};

// The services of a session with the journal: each call journalled with its arguments and
// result; the objects they create handed out wrapped. Off, every call goes straight on.
class JournalServices final : public ForwardingServices {
 public:
  JournalServices(Services& inner, std::shared_ptr<Journal> journal);

  WindowHandle FindTopLevelWindow(std::string_view title) override;
  bool IsWindow(WindowHandle window) override;
  bool IsWindowEnabled(WindowHandle window) override;
  WindowHandle FindChildWindow(WindowHandle parent, std::string_view title) override;
  WindowHandle FirstChild(WindowHandle window) override;
  WindowHandle NextSibling(WindowHandle window) override;
  std::int32_t WindowTextLength(WindowHandle window) override;
  std::string WindowText(WindowHandle window, std::int32_t bufferChars) override;
  bool SetForegroundWindow(WindowHandle window) override;
  bool IsEscapeDown() override;
  std::uint32_t TickCount() override;
  void Sleep(std::uint32_t milliseconds) override;
  void ProcessMessages() override;
  ScreenSize PrimaryScreenSize() override;
  void MessageBox(std::string_view text) override;
  int CompareTextIgnoreCase(std::string_view a, std::string_view b) override;
  char DecimalSeparator() override;
  std::string ExecutablePath() override;

  [[nodiscard]] Journal& journal() const noexcept { return *journal_; }

 private:
  template <class F>
  auto Journalled(std::string_view name, std::vector<Variant> args, F&& call) -> decltype(call());

  std::shared_ptr<Journal> journal_;
};

// The object factory of a session with the journal: each call journalled as the services' are,
// the objects handed out wrapped. Off, every call goes straight on.
class JournalObjectFactory final : public ForwardingObjectFactory {
 public:
  JournalObjectFactory(ObjectFactory& inner, std::shared_ptr<Journal> journal);

  DispatchPtr CreateInstance(const Guid& clsid, const Guid& iid) override;
  DispatchPtr GetActiveObject(std::string_view progId) override;

 private:
  std::shared_ptr<Journal> journal_;
};

// The Variant a service's window handle travels as (a double holds every handle exactly).
[[nodiscard]] inline Variant HandleValue(WindowHandle window) {
  return Variant(static_cast<double>(window));
}

}  // namespace kestrel

#pragma pop_macro("MessageBox")
