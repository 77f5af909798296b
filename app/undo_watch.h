#pragma once

// Follows the host's undo and redo after a task that made one undo step, from the document's
// command events alone, and says when that step is taken back or brought again.
//
// The person's steps after the task are counted: a command that changed the drawing (it raised
// object events) is one step, "U" takes one back, "REDO" brings one again and a new step drops
// what could be redone. Whatever it cannot count (UNDO with its options, a command inside a
// command, an edit outside any command, a U once the task's step is gone) ends the counting:
// from then on it says nothing, except that a redo may have brought the task back, so a task
// said to be undone is no longer said to be. It is never sure of something that may be wrong.

#include <functional>
#include <string>

#include "host/host_events.h"

namespace kestrel {

class TaskUndoWatch final : public HostEventSink {
 public:
  // Hears true once the task's step is taken back, false once it is back again.
  explicit TaskUndoWatch(std::function<void(bool undone)> onChange)
      : onChange_(std::move(onChange)) {}

  void OnHostEvent(const HostEvent& event) override;

  [[nodiscard]] bool undone() const noexcept { return undone_; }
  // Says nothing more, whatever it still hears.
  void Forget() noexcept { onChange_ = nullptr; }

 private:
  void Ended();
  void Undo();
  void Redo();
  void NewStep();
  void Lose() noexcept { lost_ = true; }
  void Say(bool undone);

  std::function<void(bool)> onChange_;
  // The person's steps after the task's that are in effect; -1 once the task's own is taken back.
  int applied_ = 0;
  // The person's steps after the task's that the host still holds, in effect or to be redone.
  int recorded_ = 0;
  int running_ = 0;       // commands running
  std::string command_;   // the outermost one's name
  bool changed_ = false;  // it changed the drawing
  bool lost_ = false;     // the count is no longer sure
  bool final_ = false;    // taken back for good: a new step dropped the redo
  bool undone_ = false;
};

}  // namespace kestrel
