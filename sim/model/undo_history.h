#pragma once

// The host's undo history over a drawing. Every change is recorded as the entity's state before
// the change; undo puts those states back and keeps the states it replaced for redo, so that an
// entity taken back and brought forward again is the same entity with the same handle.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

#include "sim/model/drawing.h"

namespace kestrel::sim {

class UndoHistory {
 public:
  using StepId = std::uint64_t;

  // Without `keep`, changes are not recorded and there is nothing to undo: a host that no person
  // works in (a batch run) does not pay for a copy of every entity it changes.
  explicit UndoHistory(Drawing& drawing, bool keep = true) : d_(drawing), keep_(keep) {}

  // Steps that gather every change until they end: a host command's, an automation mark's.
  // Changes go into the step opened last that is still open; a change made while none is open
  // is a step of its own. A command's step that changed nothing is dropped; a pair of marks is a
  // step whatever happened between them, so that one undo always takes back one marked task.
  [[nodiscard]] StepId Open();
  // A step of its own only when none is open; otherwise 0, and the changes join the open one.
  [[nodiscard]] StepId OpenUnlessOpen() { return open_.empty() ? Open() : 0; }
  void Close(StepId step, bool keepEmpty = false);  // 0 does nothing

  // The automation's marks. They nest: only the end of the outermost mark ends its step; an end
  // without a start does nothing.
  void StartMark();
  void EndMark();
  [[nodiscard]] int markDepth() const noexcept { return markDepth_; }

  // Before an existing entity changes (property, geometry, erase).
  void Changing(EntityId id);
  // After an entity was added (a new one, a copy, an exploded part).
  void Added(EntityId id);

  // Take back up to `count` steps, the latest first; the number taken back.
  int Undo(int count);
  // Bring the last step taken back forward again; the number brought forward (0 or 1 per step).
  int Redo(int count);

  [[nodiscard]] std::size_t undoSteps() const noexcept { return done_.size(); }

  // Hears of every change as it is recorded (not of undo and redo): the host's object events.
  std::function<void(EntityId id, bool added)> onRecord;
  [[nodiscard]] std::size_t redoSteps() const noexcept { return undone_.size(); }
  [[nodiscard]] bool keeps() const noexcept { return keep_; }

 private:
  struct Change {
    EntityId id;
    Entity state;  // what undo (or redo) puts back
  };
  struct Step {
    StepId id = 0;
    std::vector<Change> changes;
    std::unordered_set<EntityId> touched;  // each entity's first state in the step is the one kept
  };

  void Record(EntityId id, Entity before);
  void Commit(Step step, bool keepEmpty);
  void Swap(Step& step, bool backwards);

  Drawing& d_;
  bool keep_;
  std::vector<Step> open_;
  std::vector<Step> done_, undone_;
  StepId nextId_ = 1;
  int markDepth_ = 0;
  StepId markStep_ = 0;
};

// What happens during its lifetime is one step, or part of the step already open.
class UndoStep {
 public:
  explicit UndoStep(UndoHistory& history) : history_(history), id_(history.OpenUnlessOpen()) {}
  ~UndoStep() { history_.Close(id_); }
  UndoStep(const UndoStep&) = delete;
  UndoStep& operator=(const UndoStep&) = delete;

 private:
  UndoHistory& history_;
  UndoHistory::StepId id_;
};

}  // namespace kestrel::sim
