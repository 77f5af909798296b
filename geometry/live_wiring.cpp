#include "geometry/live_wiring.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "geometry/block_extents.h"
#include "geometry/cut_lines.h"
#include "geometry/join_lines.h"
#include "host/undo_mark.h"

namespace kestrel {

namespace {

constexpr std::string_view kReferenceClass = "AcDbBlockReference";

}  // namespace

// Takes note only: the host allows no edit while it notifies.
class LiveWiring::Sink final : public HostEventSink {
 public:
  explicit Sink(std::function<bool()> ownEdits) : ownEdits_(std::move(ownEdits)) {}

  void OnHostEvent(const HostEvent& e) override {
    switch (e.kind) {
      // Commands are counted whoever runs them, so that one the person began and a task of
      // Kestrel's ended (or the other way round) leaves the count right.
      case HostEventKind::kCommandBegan:
        ++commands;
        return;
      case HostEventKind::kCommandEnded:
      case HostEventKind::kCommandCancelled:
        // One begun before the subscription ends here uncounted.
        commands = std::max(0, commands - 1);
        return;
      case HostEventKind::kObjectAdded:
      case HostEventKind::kObjectModified:
      case HostEventKind::kObjectErased:
        if (reacting || (ownEdits_ && ownEdits_())) return;
        queue.push_back(e);
        return;
    }
  }

  std::vector<HostEvent> queue;
  int commands = 0;       // host commands running
  bool reacting = false;  // Kestrel's own reaction is editing

 private:
  std::function<bool()> ownEdits_;
};

// What one reaction does, in the order the events came.
struct LiveWiring::Work {
  enum class Kind { kPlaced, kMoved, kErased };
  struct Item {
    Kind kind;
    std::string handle;
    HostObject reference;  // none for an erased one
  };
  std::vector<Item> items;
};

LiveWiring::LiveWiring(HostDocument doc, std::function<bool()> ownEdits)
    : doc_(std::move(doc)), sink_(std::make_shared<Sink>(std::move(ownEdits))) {
  connection_ = AdviseDocumentEvents(doc_, sink_);
}

LiveWiring::~LiveWiring() = default;

bool LiveWiring::Due() const { return !sink_->queue.empty() && sink_->commands == 0; }

LiveOutcome LiveWiring::React(Services& services) {
  // The model space and the selection set are asked for once in a reaction, whatever it cuts.
  doc_ = doc_.KeepingItsObjects();
  Work work;
  LiveOutcome done;
  sink_->reacting = true;
  try {
    // One undo step after the host's own: started before the first edit, ended on every path.
    UndoMark mark(doc_);
    try {
      Run(services, work, done, mark);
    } catch (...) {
      done.edited = mark.Started();
      throw;
    }
  } catch (const std::exception&) {
    done.failure = std::current_exception();
  }
  sink_->reacting = false;
  return done;
}

void LiveWiring::Run(Services& services, Work& work, LiveOutcome& done, UndoMark& mark) {
  using Kind = Work::Kind;
  // What each event is about, at one call for an object that is not a block reference. The
  // queue is taken first: a failure below drops it rather than repeating it every pass.
  const std::vector<HostEvent> events = std::exchange(sink_->queue, {});
  const auto find = [&](const std::string& handle) {
    return std::find_if(work.items.begin(), work.items.end(),
                        [&](const Work::Item& i) { return i.handle == handle; });
  };
  for (const HostEvent& e : events) {
    if (e.kind == HostEventKind::kObjectErased) {
      // Placed and taken away again before Kestrel looked: nothing to do for it.
      if (const auto it = find(e.text); it != work.items.end()) work.items.erase(it);
      if (outlines_.contains(e.text)) work.items.push_back({Kind::kErased, e.text, {}});
      continue;
    }
    const HostEntity entity(e.object.dispatch());
    if (entity.ObjectName() != kReferenceClass) continue;
    std::string handle = entity.Handle();
    if (find(handle) != work.items.end()) continue;  // placed and then moved: placed
    work.items.push_back({e.kind == HostEventKind::kObjectAdded ? Kind::kPlaced : Kind::kMoved,
                          std::move(handle), e.object});
  }
  if (work.items.empty()) return;

  BlockDefinitions defs(services);
  for (const Work::Item& item : work.items) {
    if (const auto old = outlines_.find(item.handle); old != outlines_.end()) {
      // Its old place: the pieces cut there are joined again across it.
      // Forgotten once mended: a mend that stopped is tried again at the next move or erase.
      const int joined = JoinCollinearLines(SelectLinesCrossing(doc_, old->second), &mark);
      outlines_.erase(old);
      if (joined > 0) {
        done.mended += joined;
        done.mendedAt.push_back(item.handle);
      }
    }
    if (item.kind == Kind::kErased) continue;
    CutTally tally;
    Variant outline;
    const bool shown = CutAtBlock(defs, doc_, HostBlockReference::From(item.reference), tally,
                                  &mark, false, &outline);
    if (!shown || tally.cut == 0) continue;
    outlines_[item.handle] = outline;
    done.cut.cut += tally.cut;
    done.cut.split += tally.split;
    done.cut.blocks += tally.blocks;
    done.cutAt.push_back(item.handle);
  }
}

}  // namespace kestrel
