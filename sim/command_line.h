#pragma once

// The host's command line: text typed or sent character by character, a small interpreter for
// the commands the tool sends (line, circle, copybase, pasteclip) and those a person types to
// repair a drawing (erase, u, undo, redo) or keep it (save, saveas FILE), cancel by the character
// of code 3 or by "^C", and the command history that the window tree exposes.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/model/drawing.h"
#include "sim/sim_host.h"

namespace kestrel::sim {

struct Core;

class CommandLine {
 public:
  explicit CommandLine(Core& core) : core_(core) {}

  // Characters as the host receives them: "\r" or "\n" ends an answer.
  void Type(std::string_view text);
  // Ends the running command and drops whatever was half typed (Escape, code 3, "^C").
  void Cancel();
  [[nodiscard]] bool idle() const noexcept { return state_ == State::kIdle; }
  // The history as the history control holds it: the initial text, then one line per prompt
  // and answer, joined by "\r\n"; a prompt that waits for input is the last line.
  [[nodiscard]] const std::string& History(const std::string& initial);
  // The line the input control shows: the waiting prompt, or "Command:".
  [[nodiscard]] std::string CurrentPrompt() const;
  // The same with what it waits for.
  [[nodiscard]] CommandPrompt Prompt() const;

 private:
  enum class State {
    kIdle,
    kLineFirst,
    kLineNext,
    kCircleCenter,
    kCircleRadius,
    kCopySelect,
    kCopyBase,
    kPasteAt,
    kEraseSelect,
    kUndoCount,
    // The editing commands a person uses on picked entities (edit_commands.cpp).
    kInsertPoint,
    kMoveSelect,
    kMoveBase,
    kMoveTo,
    kCopyObjectsSelect,
    kCopyObjectsBase,
    kCopyObjectsTo,
    kRotateSelect,
    kRotateBase,
    kRotateAngle,
  };
  struct Clip {
    Geometry geom;
    std::string layer, linetype;
    std::int32_t color = 256;
    bool visible = true;
  };

  void Enter(const std::string& answer);
  // save, qsave (to the drawing's own file) and saveas FILE; false for any other command.
  bool SaveCommand(std::string_view text);
  void StartCommand(const std::string& name);
  void RunCommand(const std::string& text, std::string_view name, std::string_view word,
                  std::string_view rest);
  void Answer(const std::string& answer);
  void Wait(State s);
  // Ends the running command; the document's sinks hear that it ended or was cancelled.
  void Finish(bool cancelled = false);
  // insert, move, copy, rotate: false for another command's name.
  bool StartEditCommand(std::string_view name, std::string_view rest);
  // An answer to one of their prompts; false in another command's state.
  bool AnswerEdit(const std::string& answer);
  [[nodiscard]] static std::string_view EditPromptOf(State s);
  [[nodiscard]] std::optional<CommandPrompt::Kind> EditPromptKind() const;
  // Applies a change to each picked entity that is live and not on a locked layer.
  void EditPicked(const std::function<void(EntityId)>& edit);
  void Log(std::string line);
  // An answer to "Select objects:" adds what it names to the picked objects.
  void Select(const std::string& answer);
  void EraseSelected();
  void UndoSteps(int count);
  void RedoSteps(int count);
  void AddEntity(Geometry g, const Clip* props = nullptr);
  [[nodiscard]] std::optional<Vec3> ParsePoint(std::string_view text) const;
  [[nodiscard]] static std::string_view PromptOf(State s);

  Core& core_;
  State state_ = State::kIdle;
  std::string typed_;
  bool caret_ = false;  // a '^' waits to see whether 'C' follows
  std::vector<std::string> lines_;
  std::string history_;
  Vec3 last_;
  bool haveLast_ = false;
  Vec3 circleCenter_;
  std::vector<EntityId> picked_;
  std::uint64_t step_ = 0;  // the undo step of the running command
  std::vector<Clip> clipboard_;
  Vec3 clipBase_;
  std::string command_;  // the running command's name, for the document's sinks
  // insert's block, scale and rotation (radians); move's, copy's and rotate's base point.
  std::string insertBlock_;
  double insertScale_ = 1, insertRotation_ = 0;
  Vec3 editBase_;
};

}  // namespace kestrel::sim
