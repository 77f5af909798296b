#include "app/form72.h"

#include <exception>
#include <utility>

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

void TComboBox::Choose(int index) {
  SetItemIndex(index);
  if (onChange) onChange();
}

void TComboBox::Type(std::string text) {
  text_ = std::move(text);
  itemIndex_ = -1;
  Changed();
  if (onChange) onChange();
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

bool TForm72::RunTask(const std::function<void(HostApplication&)>& work, TaskStyle style) {
  if (style.clearMemo) Memo1.Clear();
  std::optional<HostApplication> app;
  if (style.attach && !GetHostApp(services_, app, /*bringToFront=*/true)) return false;
  // A task run nested inside a waiting one starts with its own record of minimising.
  const bool outerMinimised = std::exchange(minimisedForInput_, false);
  try {
    HostApplication unattached;  // a task that never attaches gets an empty application
    work(app ? *app : unattached);
  } catch (const std::exception&) {
    // The skeleton's guard: a failed host call ends the task without a message.
  }
  // Only a task that asked for input sets the window back; one that asked for none leaves a
  // window minimised by a task it runs inside as it is.
  if (style.restoreAfterGuard && minimisedForInput_) SetWindowState(TWindowState::kNormal);
  minimisedForInput_ = outerMinimised;
  return true;
}

}  // namespace kestrel
