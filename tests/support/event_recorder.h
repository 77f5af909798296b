/*
 * Records host events as text in the order they arrive, so that a test can compare `lines` with
 * the sequence it expects. Added and modified events are described from the object they carry, the
 * others from the event's own text.
 */
#pragma once

// A sink that writes every document event it hears as a line: "added AcDbLine 2A", "erased 2A",
// "ended MOVE".

#include <string>
#include <vector>

#include "host/host_events.h"
#include "host/host_objects.h"

namespace kestrel::testing {

class EventRecorder final : public HostEventSink {
 public:
  void OnHostEvent(const HostEvent& e) override {
    // There is no default branch: a kind not named here adds no line.
    switch (e.kind) {
      case HostEventKind::kObjectAdded:
        lines.push_back("added " + Describe(e.object));
        break;
      case HostEventKind::kObjectModified:
        lines.push_back("modified " + Describe(e.object));
        break;
      case HostEventKind::kObjectErased:
        lines.push_back("erased " + e.text);
        break;
      case HostEventKind::kCommandBegan:
        lines.push_back("began " + e.text);
        break;
      case HostEventKind::kCommandEnded:
        lines.push_back("ended " + e.text);
        break;
      case HostEventKind::kCommandCancelled:
        lines.push_back("cancelled " + e.text);
        break;
    }
  }
  std::vector<std::string> lines;

 private:
  // Reads class name and handle while the event is being delivered, so the line keeps the values
  // of that moment.
  static std::string Describe(const HostObject& o) {
    const HostEntity entity(o.dispatch());
    return entity.ObjectName() + " " + entity.Handle();
  }
};

}  // namespace kestrel::testing
