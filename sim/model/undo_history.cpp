#include "sim/model/undo_history.h"

#include <algorithm>
#include <utility>

namespace kestrel::sim {

UndoHistory::StepId UndoHistory::Open() {
  Step step;
  step.id = nextId_++;
  open_.push_back(std::move(step));
  return open_.back().id;
}

void UndoHistory::Close(StepId id, bool keepEmpty) {
  const auto it =
      std::find_if(open_.begin(), open_.end(), [id](const Step& s) { return s.id == id; });
  if (it == open_.end()) return;
  Step step = std::move(*it);
  open_.erase(it);
  Commit(std::move(step), keepEmpty);
}

void UndoHistory::StartMark() {
  if (markDepth_++ == 0) markStep_ = Open();
}

void UndoHistory::EndMark() {
  if (markDepth_ == 0) return;
  if (--markDepth_ == 0) Close(markStep_, /*keepEmpty=*/true);
}

void UndoHistory::Changing(EntityId id) {
  if (onRecord) onRecord(id, false);
  if (keep_) Record(id, d_.entity(id));
}

void UndoHistory::Added(EntityId id) {
  if (onRecord) onRecord(id, true);
  if (!keep_) return;
  // Before it was added the entity was not there: undo erases it, redo brings it back.
  Entity before = d_.entity(id);
  before.erased = true;
  Record(id, std::move(before));
}

void UndoHistory::Record(EntityId id, Entity before) {
  undone_.clear();  // a new edit after an undo: what could have been redone is gone
  if (open_.empty()) {
    Step step;
    step.id = nextId_++;
    step.changes.push_back({id, std::move(before)});
    Commit(std::move(step), /*keepEmpty=*/false);
    return;
  }
  Step& step = open_.back();
  if (!step.touched.insert(id).second) return;
  step.changes.push_back({id, std::move(before)});
}

void UndoHistory::Commit(Step step, bool keepEmpty) {
  // An entity that was not there before the step and is gone again after it (a temporary one)
  // leaves nothing to take back.
  std::erase_if(step.changes,
                [&](const Change& c) { return c.state.erased && d_.entity(c.id).erased; });
  if (!keep_ || (step.changes.empty() && !keepEmpty)) return;
  done_.push_back(std::move(step));
  undone_.clear();
}

void UndoHistory::Swap(Step& step, bool backwards) {
  const auto swapOne = [this](Change& c) {
    Entity now = d_.entity(c.id);
    d_.Restore(c.id, c.state);
    c.state = std::move(now);
  };
  if (backwards) {
    std::for_each(step.changes.rbegin(), step.changes.rend(), swapOne);
  } else {
    std::for_each(step.changes.begin(), step.changes.end(), swapOne);
  }
}

int UndoHistory::Undo(int count) {
  int n = 0;
  for (; n < count && !done_.empty(); ++n) {
    Step step = std::move(done_.back());
    done_.pop_back();
    Swap(step, /*backwards=*/true);
    undone_.push_back(std::move(step));
  }
  return n;
}

int UndoHistory::Redo(int count) {
  int n = 0;
  for (; n < count && !undone_.empty(); ++n) {
    Step step = std::move(undone_.back());
    undone_.pop_back();
    Swap(step, /*backwards=*/false);
    done_.push_back(std::move(step));
  }
  return n;
}

}  // namespace kestrel::sim
