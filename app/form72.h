#pragma once

// TForm72: the main window as data. The control table, Memo1, ComboBox1 and the window state
// live here; a front end renders them and forwards events. The handlers are defined in
// app/tasks/, grouped by what they do (app/tasks/cut_tasks.cpp defines Button21Click); they call
// the routines of geometry/, interact/, plot/ and desktop/, which know nothing of the form.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/status_texts.h"
#include "host/host_events.h"
#include "host/host_objects.h"
#include "host/object_factory.h"
#include "host/undo_mark.h"
#include "interact/wait_for_command.h"
#include "platform/services.h"

namespace kestrel {

class TForm72;

// Memo1: lines of text, appended one at a time.
class TMemo {
 public:
  void Clear();
  void Add(std::string line);
  // Add as a function, for the routines that show lines as they go.
  [[nodiscard]] std::function<void(std::string)> Adder() {
    return [this](std::string line) { Add(std::move(line)); };
  }
  // Replaces the whole text; CR, LF and CR LF each start a new line. "" leaves no line.
  void SetText(std::string_view text);
  [[nodiscard]] std::string Text() const;  // lines joined by CR LF
  [[nodiscard]] const std::vector<std::string>& Lines() const noexcept { return lines_; }

  std::function<void()> onChange;  // the front end repaints

 private:
  void Changed() const;
  std::vector<std::string> lines_{"Memo1"};
};

// ComboBox1: an editable drop-down list.
class TComboBox {
 public:
  [[nodiscard]] const std::vector<std::string>& Items() const noexcept { return items_; }
  void ClearItems();
  void AddItem(std::string item);
  // Setting the index does not run the change event; -1 selects nothing.
  void SetItemIndex(int index);
  [[nodiscard]] int ItemIndex() const noexcept { return itemIndex_; }
  [[nodiscard]] const std::string& Text() const noexcept { return text_; }
  // What the user does: choose an item or type a text. Both run the change event.
  void Choose(int index);
  void Type(std::string text);

  std::function<void()> onChange;         // ComboBox1Change
  std::function<void()> onContentChange;  // the front end repaints
  // The person chose (op "choose", the index) or typed (op "type", the text), before onChange;
  // "done" once onChange is over.
  std::function<void(std::string_view op, const Variant& value)> onUserInput;

 private:
  void Changed() const;
  void Handle();  // onChange, then "done"
  std::vector<std::string> items_;
  int itemIndex_ = -1;
  std::string text_ = "ComboBox1";
};

// The status line under Memo1: why the last task stopped, or what it changed in the drawing.
class TStatusLine {
 public:
  [[nodiscard]] const std::string& Text() const noexcept { return text_; }
  void SetText(std::string text);

  std::function<void()> onChange;  // the front end repaints, recorders note the text

 private:
  std::string text_;
};

enum class TWindowState { kNormal, kMinimised };

// A check box: its state, which a person toggles and the form may set back.
class TCheckBox {
 public:
  [[nodiscard]] bool Checked() const noexcept { return checked_; }
  // Does not run the click handler.
  void SetChecked(bool checked);

  std::function<void()> onChange;  // the front end repaints

 private:
  bool checked_ = false;
};

enum class ControlKind { kButton, kMemo, kComboBox, kCheckBox };

// One row of the control table: where a control stands at 96 dpi and what it runs.
struct ControlSpec {
  std::string_view name;
  ControlKind kind;
  int left, top, width, height;
  std::string_view caption;  // UTF-8
  int tabOrder;
  void (TForm72::*handler)();     // null for Memo1
  std::string_view tooltip = {};  // UTF-8; Japanese, then English on a line of its own
};

class LiveWiring;     // geometry/live_wiring.h
class TaskUndoWatch;  // app/undo_watch.h

// How a handler departs from the common skeleton.
struct TaskStyle {
  bool clearMemo = true;          // empty Memo1 before attaching
  bool attach = true;             // call GetHostApp; end silently when it fails
  bool restoreAfterGuard = true;  // false: the handler restores inside its own work
};

class TForm72 final : public ToolActivity {
 public:
  // Defined with the control table: it wires ComboBox1's change event to its row's handler.
  TForm72(Services& services, ObjectFactory& objects);

  // The control table, defined once.
  [[nodiscard]] static const std::vector<ControlSpec>& Controls();
  static constexpr std::string_view kCaption = "Kestrel";
  static constexpr int kClientWidth = 538;
  static constexpr int kClientHeight = 408;
  // Where both front ends show Status, at 96 dpi: two wrapped lines in the free strip right of
  // CheckBox1, under Memo1's column. Memo1 keeps its size; a text longer than the strip is whole
  // in the line's tip and on the clipboard after a click on it.
  struct Place {
    int left, top, width, height;
  };
  static constexpr Place kStatusLine{392, 374, 138, 32};

  TMemo Memo1;
  TComboBox ComboBox1;
  TStatusLine Status;
  // On: lines are cut where a block is set on them and mended where one is moved or taken away,
  // from the host's own document events. Off (the start): Kestrel holds nothing of the host.
  TCheckBox CheckBox1;

  [[nodiscard]] TWindowState WindowState() const noexcept { return windowState_; }
  void SetWindowState(TWindowState state);
  std::function<void(TWindowState)> onWindowStateChange;  // front end and recorders

  // Outer window geometry in screen pixels, set by FormCreate and by the front end.
  int Left = 0, Top = 0, Width = 554, Height = 447;

  [[nodiscard]] Services& services() noexcept { return services_; }
  [[nodiscard]] ObjectFactory& objects() noexcept { return objects_; }

  void FormCreate();
  // The window is going: a task that waits for the person ends as a cancel. Throws
  // std::runtime_error naming the file when the placement cannot be written.
  void FormDestroy();
  // The window has closed: no task asks the host anything more but to end its undo step.
  [[nodiscard]] bool Closed() const noexcept override { return closed_; }
  // Tasks that ran to their end so far; a wait sees by it that a task ran inside it.
  [[nodiscard]] std::uint64_t TasksRun() const noexcept override { return tasksRun_; }

  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();
  void Button5Click();
  void Button6Click();
  void Button7Click();
  void Button8Click();
  void Button9Click();
  void Button10Click();
  void Button11Click();
  void Button12Click();
  void Button13Click();
  void Button14Click();
  void Button15Click();
  void Button16Click();
  void Button17Click();
  void Button18Click();
  void Button19Click();
  void Button20Click();
  void Button21Click();
  void Button22Click();
  void Button23Click();
  void Button24Click();
  void Button25Click();
  void ComboBox1Change();
  // A person toggled CheckBox1 (its state is already the new one).
  void CheckBox1Click();
  // The message pump's pass (every 100 ms): acts on the host events queued while CheckBox1 is
  // on, once the command that caused them has ended. Does nothing while a task runs.
  void LiveTick();

  // Runs a control's handler by name ("Button21", "ComboBox1"); false for an unknown name.
  bool Click(std::string_view controlName);
  // What the person does at the form, as it happens: a control clicked ("click"), an item of
  // ComboBox1 chosen ("choose", the index) or a text typed into it ("type", the text). The journal
  // keeps these between the calls they cause.
  std::function<void(std::string_view op, std::string_view control, const Variant& value)>
      onUserInput;

  // The handler skeleton: empty Memo1 and the status line, attach to the host, run work inside
  // one guard that takes every failure (the status line then says where the task stopped), then
  // set the window back to normal if work minimised it (after the guard, so also after a
  // failure). Returns false when no usable host was found. The status line names the task by the
  // control whose row runs it.
  bool RunTask(const std::function<void(HostApplication&)>& work, TaskStyle style = {});
  // What the running task changed in the drawing, in a person's words; shown in the status line
  // when the task ends without a failure.
  void SetTaskSummary(std::string summary) { summary_ = std::move(summary); }
  // A failure the running task went on after (as a wait that ended as a time-out does): the
  // status line names it when the task ends.
  void NoteFailure(std::exception_ptr failure) { noted_ = std::move(failure); }
  // Minimise before the first pick; RunTask restores after its guard.
  void MinimiseForInput();
  // The user draws one line in the host (DrawOneLine, its result in Memo1) while the window is
  // minimised; the window is normal again afterwards, and a host failure that ended the wait is
  // noted. Returns the wait's result.
  std::int32_t DrawOneLineMinimised(const HostDocument& doc);
  // The one undo step of the running task's edits: the task starts it before its first edit,
  // RunTask ends it when the task ends, whatever way it ends.
  [[nodiscard]] UndoMark& EditMark(const HostDocument& doc);

  // The status line's language: the user's interface language, or the placement file's
  // "Language" (ja, en) once FormCreate has read it.
  [[nodiscard]] UiLanguage Language() const noexcept { return language_; }
  void SetLanguage(UiLanguage language) noexcept { language_ = language; }
  // A text of the status line's table in its language.
  [[nodiscard]] std::string Say(const StatusText& text,
                                std::initializer_list<std::string_view> args = {}) const {
    return kestrel::Say(text, language_, args);
  }

  // The form minimised while the person picks a block reference (or an array of them); a pick
  // of anything else is said on the status line and gives false. Defined with the cut tasks.
  bool PickBlockForTask(const HostDocument& doc, Variant& entity, bool& array);

  // The join's summary, or that there was nothing to join. Defined with the join tasks.
  [[nodiscard]] std::string JoinedOrNothing(int joined, std::int32_t locked) const;

  // The placement file: the executable's path with its extension replaced by ".ini".
  [[nodiscard]] std::string PlacementFile() const;

 private:
  bool RunHandler(std::string_view controlName);
  // After a task whose step was open to its end: the status line shows `marked` while the host's
  // undo has taken that step back and `plain` again once a redo brings it.
  void WatchUndo(const HostDocument& doc, std::string plain, std::string marked);
  void StopWatchingUndo() noexcept;

  Services& services_;
  ObjectFactory& objects_;
  TWindowState windowState_ = TWindowState::kNormal;
  bool minimisedForInput_ = false;  // the running task minimised the window for the user's input
  std::string summary_;
  std::exception_ptr noted_;
  std::unique_ptr<UndoMark> mark_;  // the running task's, made at its first EditMark
  int tasksRunning_ = 0;            // RunTask levels: the host events they cause are Kestrel's own
  std::shared_ptr<LiveWiring> live_;  // while CheckBox1 is on and the host raises events
  // The last task's step, followed until the next task begins or the window closes.
  std::shared_ptr<TaskUndoWatch> undoWatch_;
  std::unique_ptr<HostEventConnection> undoConnection_;
  bool closed_ = false;
  std::uint64_t tasksRun_ = 0;
  std::string_view control_;  // the control whose handler runs, innermost first
  UiLanguage language_ = UiLanguage::kEnglish;
};

}  // namespace kestrel
