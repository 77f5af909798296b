#pragma once

// Live wiring: while it is on, a block reference set on a line cuts the line back to its
// outline (as Button21 does), and one moved or taken away mends the lines cut at its old outline
// (as Button22 joins them), from the host's own document events.
//
// Where the old outline comes from: the host's events name a moved or erased reference only
// after the fact, when its old place is gone. Kestrel remembers, for the session, the outline of
// every reference at which it cut lines live; a move or an erase mends across that outline, and
// a reference it never cut at costs no more than reading its name. Nothing is written into the
// drawing for it, so a drawing saved with live wiring on holds only what the cuts changed.

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "geometry/cut_lines.h"
#include "host/host_events.h"
#include "host/host_objects.h"
#include "host/undo_mark.h"
#include "platform/services.h"

namespace kestrel {

// What one reaction did, for the status line.
struct LiveOutcome {
  int mended = 0;                     // pairs joined again across old outlines
  std::vector<std::string> mendedAt;  // the handles of the references whose old place they were
  CutTally cut;                       // the cuts at references set or moved
  std::vector<std::string> cutAt;     // the handles of those references
  // What stopped the reaction, and whether it had changed the drawing by then.
  std::exception_ptr failure;
  bool edited = false;
};

class LiveWiring {
 public:
  // Subscribes to the document's events; throws HostError when the document raises none.
  // `ownEdits` says whether what happens now is Kestrel's own doing (a task runs).
  LiveWiring(HostDocument doc, std::function<bool()> ownEdits);
  ~LiveWiring();
  LiveWiring(const LiveWiring&) = delete;
  LiveWiring& operator=(const LiveWiring&) = delete;

  // Events are queued and no command of the host is running: time to react.
  [[nodiscard]] bool Due() const;
  // Acts on the queued events in their order, as one undo step of its own. Returns what changed,
  // or the failure that stopped it: never lets one out.
  [[nodiscard]] LiveOutcome React(Services& services);

 private:
  class Sink;
  struct Work;
  void Run(Services& services, Work& work, LiveOutcome& done, UndoMark& mark);

  HostDocument doc_;
  std::shared_ptr<Sink> sink_;
  std::unique_ptr<HostEventConnection> connection_;
  // By the reference's handle: the outline at which lines were cut live.
  std::map<std::string, Variant> outlines_;
};

}  // namespace kestrel
