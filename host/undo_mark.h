#pragma once

// One undo step around the edits of one task, so that the host's undo takes the whole task back.

#include <utility>

#include "host/host_objects.h"

namespace kestrel {

// Started just before the task's first edit, so that a task that changes nothing leaves no step
// and costs no call; ended once when the task ends, on every path. A host that refuses the mark
// (one that does not know the member) leaves the task to go on without one.
class UndoMark {
 public:
  explicit UndoMark(HostDocument doc) : doc_(std::move(doc)) {}
  ~UndoMark() { End(); }
  UndoMark(const UndoMark&) = delete;
  UndoMark& operator=(const UndoMark&) = delete;

  // Before an edit. Only the first call of a step starts it.
  void Start() {
    if (state_ == State::kOpen || state_ == State::kRefused) return;
    try {
      doc_.StartUndoMark();
      state_ = State::kOpen;
    } catch (const HostError&) {
      state_ = State::kRefused;
    }
  }
  // A step was started (and may have ended): the host's undo takes the task's edits back.
  [[nodiscard]] bool Started() const noexcept {
    return state_ == State::kOpen || state_ == State::kEnded;
  }
  // The step is started and not yet ended: everything since its start is in it.
  [[nodiscard]] bool Open() const noexcept { return state_ == State::kOpen; }
  [[nodiscard]] const HostDocument& document() const noexcept { return doc_; }
  // Ends the step when one was started; the next Start begins another.
  void End() noexcept {
    if (state_ != State::kOpen) return;
    state_ = State::kEnded;
    try {
      doc_.EndUndoMark();
    } catch (...) {
      // Nothing more can be done about it; the task's own outcome stands.
    }
  }

 private:
  enum class State { kNone, kOpen, kEnded, kRefused };
  HostDocument doc_;
  State state_ = State::kNone;
};

// Before an edit made for a caller that may hold a mark.
inline void BeforeEdit(UndoMark* mark) {
  if (mark != nullptr) mark->Start();
}

}  // namespace kestrel
