#include "app/undo_watch.h"

#include <string_view>

#include "platform/ascii.h"

namespace kestrel {

namespace {

// The command's own name, whatever prefixes of language or redefinition it was run with.
std::string CommandName(std::string_view name) {
  while (!name.empty() && (name.front() == '_' || name.front() == '.')) name.remove_prefix(1);
  return AsciiUpperCase(name);
}

}  // namespace

void TaskUndoWatch::OnHostEvent(const HostEvent& event) {
  if (final_) return;
  switch (event.kind) {
    case HostEventKind::kCommandBegan:
      if (running_++ > 0) {
        Lose();  // a command inside a command may be a step of its own or none
        return;
      }
      command_ = CommandName(event.text);
      changed_ = false;
      return;
    case HostEventKind::kCommandEnded:
    case HostEventKind::kCommandCancelled:
      if (running_ == 0) return;  // begun before the task ended
      if (--running_ == 0) Ended();
      return;
    case HostEventKind::kObjectAdded:
    case HostEventKind::kObjectModified:
    case HostEventKind::kObjectErased:
      // An edit outside any command is another client's, in steps nobody can tell.
      if (running_ == 0) Lose();
      changed_ = true;
      return;
  }
}

void TaskUndoWatch::Ended() {
  if (command_ == "U") return Undo();
  if (command_ == "REDO") return Redo();
  // UNDO with a count or an option, MREDO, and the like: how far they went is not heard.
  if (command_.find("UNDO") != std::string::npos || command_.find("REDO") != std::string::npos) {
    if (command_.find("REDO") != std::string::npos && undone_) Say(false);
    return Lose();
  }
  if (changed_) NewStep();
}

void TaskUndoWatch::Undo() {
  if (lost_) return;  // it only goes further back: a task said to be undone stays so
  if (applied_ > 0) {
    --applied_;
  } else if (applied_ == 0) {
    applied_ = -1;
    Say(true);
  } else {
    Lose();  // whether anything before the task was there to take back is not heard
  }
}

void TaskUndoWatch::Redo() {
  if (lost_) {
    if (undone_) Say(false);  // it may have brought the task back
    return;
  }
  if (applied_ < 0) {
    applied_ = 0;
    Say(false);
  } else if (applied_ < recorded_) {
    ++applied_;
  }
}

void TaskUndoWatch::NewStep() {
  if (undone_) {
    final_ = true;  // the redo that could have brought the task back is gone
    return;
  }
  if (lost_) return;
  recorded_ = ++applied_;
}

void TaskUndoWatch::Say(bool undone) {
  undone_ = undone;
  if (onChange_) onChange_(undone);
}

}  // namespace kestrel
