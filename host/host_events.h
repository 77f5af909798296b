#pragma once

// The host's document events, beside Dispatch: a sink subscribed to a document hears of every
// object added, modified or erased and of every command that began, ended or was cancelled.
// Hosts forbid edits while they notify, so a sink only takes note; it acts later.

#include <memory>
#include <string>
#include <string_view>

#include "host/host_objects.h"

namespace kestrel {

enum class HostEventKind {
  kObjectAdded,
  kObjectModified,
  kObjectErased,
  kCommandBegan,
  kCommandEnded,
  kCommandCancelled,
};

// The members of the document's event interface, by the names the host gives them: a host that
// raises events through a connection point is heard by these names, whatever its DISPIDs. The
// added and modified ones pass the object, the erased one its handle, the command ones the
// command's name.
struct HostEventMember {
  std::string_view name;
  HostEventKind kind;
};
inline constexpr HostEventMember kHostEventMembers[] = {
    {"ObjectAdded", HostEventKind::kObjectAdded},
    {"ObjectModified", HostEventKind::kObjectModified},
    {"ObjectErased", HostEventKind::kObjectErased},
    {"BeginCommand", HostEventKind::kCommandBegan},
    {"EndCommand", HostEventKind::kCommandEnded},
    {"CommandCancelled", HostEventKind::kCommandCancelled},
};

struct HostEvent {
  HostEventKind kind;
  // The object added or modified; none for an erased one, which no call reaches any more.
  HostObject object;
  // The erased object's handle, or the command's name.
  std::string text;
};

class HostEventSink {
 public:
  virtual ~HostEventSink() = default;
  virtual void OnHostEvent(const HostEvent& event) = 0;
};

// A subscription: the sink hears events until this is destroyed.
class HostEventConnection {
 public:
  virtual ~HostEventConnection() = default;
};

// What a document that raises events offers beside its Dispatch.
class HostEventSource {
 public:
  virtual ~HostEventSource() = default;
  [[nodiscard]] virtual std::unique_ptr<HostEventConnection> Advise(
      std::shared_ptr<HostEventSink> sink) = 0;
};

// Subscribes the sink to the document's events. Throws HostError (kNoInterface) when the
// document raises none.
[[nodiscard]] inline std::unique_ptr<HostEventConnection> AdviseDocumentEvents(
    const HostDocument& doc, std::shared_ptr<HostEventSink> sink) {
  auto* source = dynamic_cast<HostEventSource*>(doc.dispatch().get());
  if (source == nullptr) {
    throw HostError(HostErrorCode::kNoInterface, "Advise", "the document raises no events");
  }
  return source->Advise(std::move(sink));
}

}  // namespace kestrel
