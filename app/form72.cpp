#include "app/form72.h"

#include <exception>
#include <utility>

#include "app/task_summaries.h"
#include "app/undo_watch.h"
#include "host/get_host_app.h"

namespace kestrel {

void TMemo::Changed() const {
  if (onChange) onChange();
}

void TMemo::Clear() {
  lines_.clear();
  Changed();
}

void TMemo::Add(std::string line) {
  lines_.push_back(std::move(line));
  Changed();
}

void TMemo::SetText(std::string_view text) {
  lines_.clear();
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines_.emplace_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines_.emplace_back(text.substr(start));
  Changed();
}

std::string TMemo::Text() const {
  std::string out;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) out += "\r\n";
    out += lines_[i];
  }
  return out;
}

void TStatusLine::SetText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  if (onChange) onChange();
}

void TCheckBox::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  if (onChange) onChange();
}

void TComboBox::Changed() const {
  if (onContentChange) onContentChange();
}

void TComboBox::ClearItems() {
  items_.clear();
  itemIndex_ = -1;
  Changed();
}

void TComboBox::AddItem(std::string item) {
  items_.push_back(std::move(item));
  Changed();
}

void TComboBox::SetItemIndex(int index) {
  if (index < 0 || index >= static_cast<int>(items_.size())) {
    itemIndex_ = -1;
  } else {
    itemIndex_ = index;
    text_ = items_[static_cast<std::size_t>(index)];
  }
  Changed();
}

void TComboBox::Handle() {
  struct Done {
    const std::function<void(std::string_view, const Variant&)>& note;
    ~Done() {
      if (note) note("done", Variant());
    }
  } const done{onUserInput};
  if (onChange) onChange();
}

void TComboBox::Choose(int index) {
  if (onUserInput) onUserInput("choose", Variant(static_cast<std::int32_t>(index)));
  SetItemIndex(index);
  Handle();
}

void TComboBox::Type(std::string text) {
  if (onUserInput) onUserInput("type", Variant(text));
  text_ = std::move(text);
  itemIndex_ = -1;
  Changed();
  Handle();
}

void TForm72::SetWindowState(TWindowState state) {
  if (state == windowState_) return;
  windowState_ = state;
  if (onWindowStateChange) onWindowStateChange(state);
}

void TForm72::MinimiseForInput() {
  minimisedForInput_ = true;
  SetWindowState(TWindowState::kMinimised);
}

namespace {

// The task by the control that runs it ("Button21", "ComboBox1"); a handler run by no control
// of the window is just a task.
std::string TaskName(std::string_view control) {
  return control.empty() ? std::string("Task") : std::string(control);
}

// Why the task stopped: "IntersectWith failed: <the host's message>"; empty for a prompt the
// person cancelled, which is no failure.
std::string StopReason(const std::exception& e, UiLanguage language) {
  const auto* host = dynamic_cast<const HostError*>(&e);
  if (host == nullptr) return e.what();
  if (host->code() == HostErrorCode::kCancelled) return {};
  // A busy host is no fault of one call: the words say how long it was asked.
  if (host->code() == HostErrorCode::kHostBusy) return host->detail();
  return SayMemberFailed(*host, language);
}

// A host that answered the failing call (it only refused it) still answers a subscription.
bool HostStillAnswers(const std::exception& e) {
  const auto* host = dynamic_cast<const HostError*>(&e);
  if (host == nullptr) return true;
  switch (host->code()) {
    case HostErrorCode::kServerUnavailable:
    case HostErrorCode::kHostBusy:
    case HostErrorCode::kCallCancelled:
      return false;
    default:
      return true;
  }
}

}  // namespace

void TForm72::WatchUndo(const HostDocument& doc, std::string plain, std::string marked) {
  auto watch = std::make_shared<TaskUndoWatch>(
      [this, plain = std::move(plain), marked = std::move(marked)](bool undone) {
        // A text set since (a live reaction's, the check box's) is not the task's: it stays.
        if (Status.Text() != (undone ? plain : marked)) return;
        Status.SetText(undone ? marked : plain);
      });
  try {
    undoConnection_ = AdviseDocumentEvents(doc, watch);
    undoWatch_ = std::move(watch);
  } catch (const std::exception&) {
    // A host that raises no events, or refuses to say them: the status line stays as it is.
  }
}

void TForm72::StopWatchingUndo() noexcept {
  if (undoWatch_) undoWatch_->Forget();
  undoConnection_.reset();
  undoWatch_.reset();
}

UndoMark& TForm72::EditMark(const HostDocument& doc) {
  if (!mark_) mark_ = std::make_unique<UndoMark>(doc);
  return *mark_;
}

bool TForm72::RunTask(const std::function<void(HostApplication&)>& work, TaskStyle style) {
  if (style.clearMemo) Memo1.Clear();
  StopWatchingUndo();
  Status.SetText({});
  // What the task does in the host, and what the host does while the task waits, is no cause
  // for the live reactions.
  struct Running {
    int& depth;
    explicit Running(int& d) : depth(++d) {}
    ~Running() { --depth; }
  } running(tasksRunning_);
  std::optional<HostApplication> app;
  if (HostUnreached why;
      style.attach && !GetHostApp(services_, objects_, app, /*bringToFront=*/true, &why)) {
    // Memo1 stays as it was; the status line says why nothing happened.
    Status.SetText(Say(status::kStopped, {TaskName(control_), SayUnreached(why, language_)}));
    return false;
  }
  // A task run nested inside a waiting one starts with its own record of minimising.
  const bool outerMinimised = std::exchange(minimisedForInput_, false);
  std::string outerSummary = std::exchange(summary_, {});
  std::exception_ptr outerNoted = std::exchange(noted_, nullptr);
  // A task run inside a waiting one has its own step and never ends the outer one's. Whatever
  // leaves the task, its own step ends and the outer task's comes back.
  struct MarkScope {
    std::unique_ptr<UndoMark>& slot;
    std::unique_ptr<UndoMark> outer;
    ~MarkScope() { slot = std::move(outer); }
  } markScope{mark_, std::move(mark_)};
  // The task's step, when it was open to the task's end: nothing the task did after it can stand
  // between the step and the host's next undo.
  std::optional<HostDocument> lastStep;
  std::string undone;
  const std::string name = TaskName(control_);
  try {
    HostApplication unattached;  // a task that never attaches gets an empty application
    work(app ? *app : unattached);
    if (noted_) std::rethrow_exception(noted_);
    if (mark_ && mark_->Open()) {
      lastStep = mark_->document();
      undone = summary_.empty() ? Say(status::kUndoneWhole, {name})
                                : Say(status::kUndone, {name, summary_});
    }
    mark_.reset();
    Status.SetText(summary_);
  } catch (const std::exception& e) {
    // The skeleton's guard: Memo1 and the drawing keep what the task did before the failure;
    // the status line says where it stopped, and that one undo takes that back.
    const bool edited = mark_ != nullptr && mark_->Started();
    if (edited && mark_->Open() && HostStillAnswers(e)) lastStep = mark_->document();
    mark_.reset();
    std::string stopped;
    if (const std::string why = StopReason(e, language_); !why.empty()) {
      stopped = Say(status::kStopped, {name, why});
      if (edited) stopped += Say(status::kUndoNote);
    }
    undone = Say(status::kUndoneWhole, {stopped.empty() ? name : stopped});
    Status.SetText(std::move(stopped));
  }
  // A task run inside a waiting one is followed by the outer one's own status.
  if (lastStep && running.depth == 1 && !closed_) WatchUndo(*lastStep, Status.Text(), undone);
  ++tasksRun_;
  summary_ = std::move(outerSummary);
  noted_ = std::move(outerNoted);
  // Only a task that asked for input sets the window back; one that asked for none leaves a
  // window minimised by a task it runs inside as it is.
  if (style.restoreAfterGuard && minimisedForInput_) SetWindowState(TWindowState::kNormal);
  minimisedForInput_ = outerMinimised;
  return true;
}

}  // namespace kestrel
