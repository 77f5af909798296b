/*
 * Interprets text sent to the host as a command line, driving a state machine in which each state
 * is a prompt waiting for an answer. Characters collect until a line end; the finished line then
 * either starts a command, when idle, or answers the waiting prompt. Commands change the shared
 * drawing through Core and record the changes in its history, so that all a waiting command does
 * is one undo step. Wait opens that step on leaving the idle state, and Finish closes it and
 * raises the event for the command's end. Every prompt, answer and message is also logged for the
 * history text.
 */
#include "sim/command_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "platform/text.h"
#include "sim/core.h"
#include "sim/model/kernel.h"

namespace kestrel::sim {

namespace {

constexpr char kCancelChar = '\003';

// Strips spaces and tabs only. The result is a view into the argument's characters and must not
// outlive them.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Accepts text only if the whole of it is one number: "1.5" parses, while "1.5x" and the empty
// string give nullopt. std::from_chars ignores the locale, so the decimal mark is always a point,
// and it refuses a leading '+', which is why that is removed first.
std::optional<double> ParseNumber(std::string_view s) {
  s = Trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

Vec3 Moved(Vec3 p, Vec3 d) { return {p.x + d.x, p.y + d.y, p.z + d.z}; }

// Works on its own copy, so the clipboard's geometry stays as it was copied. A geometry kind
// without an overload in the visitor does not compile, so a new kind has to be handled here.
Geometry Translated(Geometry g, Vec3 d) {
  struct Visitor {
    Vec3 d;
    void operator()(LineGeom& g) const {
      g.start = Moved(g.start, d);
      g.end = Moved(g.end, d);
    }
    void operator()(CircleGeom& g) const { g.center = Moved(g.center, d); }
    void operator()(ArcGeom& g) const { g.center = Moved(g.center, d); }
    void operator()(PolylineGeom& g) const {
      // Polyline vertices are two-dimensional, so the z part of the shift goes to the common
      // elevation.
      for (Vec2& v : g.vertices) v = {v.x + d.x, v.y + d.y};
      g.elevation += d.z;
    }
    void operator()(TextGeom& g) const { g.position = Moved(g.position, d); }
    void operator()(InsertGeom& g) const { g.at = Moved(g.at, d); }
    void operator()(AttdefGeom& g) const { g.position = Moved(g.position, d); }
  };
  std::visit(Visitor{d}, g);
  return g;
}

}  // namespace

// Keeps its state in members, so a command, or the two characters of "^C", may arrive split over
// several calls. Carriage return and line feed each end an answer, so "\r\n" delivers a second,
// empty one, which ends a command such as line.
void CommandLine::Type(std::string_view text) {
  for (const char c : text) {
    // A held '^' is settled by the character after it: 'C' cancels, and anything else puts the '^'
    // back into the text and is then handled normally. So "a^b" is typed as it stands, and "^^C"
    // still cancels.
    if (caret_) {
      caret_ = false;
      if (c == 'C' || c == 'c') {
        Cancel();
        continue;
      }
      typed_ += '^';
    }
    if (c == kCancelChar) {
      Cancel();
    } else if (c == '^') {
      caret_ = true;
    } else if (c == '\r' || c == '\n') {
      // The buffer is emptied before the line is acted on, so characters arriving from then on
      // begin a new line.
      Enter(std::exchange(typed_, std::string()));
    } else {
      typed_ += c;
    }
  }
}

void CommandLine::Cancel() {
  typed_.clear();
  caret_ = false;
  if (state_ == State::kIdle) {
    Log("Command: *Cancel*");
  } else {
    // Logged before Finish, which resets the state the prompt is derived from.
    Log(std::string(PromptOf(state_)) + " *Cancel*");
    Finish(/*cancelled=*/true);
  }
}

// The editing commands' states are looked up first; an empty result means the state belongs to the
// switch below. A state known to neither gives an empty prompt.
std::string_view CommandLine::PromptOf(State s) {
  if (const std::string_view edit = EditPromptOf(s); !edit.empty()) return edit;
  switch (s) {
    case State::kIdle:
      return "Command:";
    case State::kLineFirst:
      return "Specify first point:";
    case State::kLineNext:
      return "Specify next point:";
    case State::kCircleCenter:
      return "Specify center point for circle:";
    case State::kCircleRadius:
      return "Specify radius of circle:";
    case State::kCopySelect:
      return "Select objects:";
    case State::kCopyBase:
      return "Specify base point:";
    case State::kPasteAt:
      return "Specify insertion point:";
    case State::kEraseSelect:
      return "Select objects:";
    case State::kUndoCount:
      return "Enter the number of operations to undo <1>:";
    default:
      break;
  }
  return {};
}

std::string CommandLine::CurrentPrompt() const { return std::string(PromptOf(state_)); }

CommandPrompt CommandLine::Prompt() const {
  using K = CommandPrompt::Kind;
  // A point without a base is the default, so the states that want exactly this need no code of
  // their own in the switch.
  CommandPrompt p{CurrentPrompt(), K::kPoint, std::nullopt};
  if (const auto kind = EditPromptKind()) {
    p.kind = *kind;
    // The second point of move and copy is measured from the base point, so that is passed along,
    // as the previous point is for a line and the center for a radius.
    if (state_ == State::kMoveTo || state_ == State::kCopyObjectsTo) p.base = editBase_;
    return p;
  }
  switch (state_) {
    case State::kIdle:
      p.kind = K::kCommand;
      break;
    case State::kLineNext:
      p.base = last_;
      break;
    case State::kCircleRadius:
      p.kind = K::kDistance;
      p.base = circleCenter_;
      break;
    case State::kCopySelect:
    case State::kEraseSelect:
      p.kind = K::kObjects;
      break;
    case State::kUndoCount:
      p.kind = K::kNumber;
      break;
    case State::kLineFirst:
    case State::kCircleCenter:
    case State::kCopyBase:
    case State::kPasteAt:
    default:
      break;
  }
  return p;
}

void CommandLine::Log(std::string line) { lines_.push_back(std::move(line)); }

// Rebuilds the text on every call into a member, so the returned reference shows new content after
// the next call. With an empty initial text, one logged line "Command: line" and the first point
// awaited, it holds "Command: line\r\nSpecify first point:".
const std::string& CommandLine::History(const std::string& initial) {
  history_ = initial;
  const auto append = [this](std::string_view line) {
    if (!history_.empty()) history_ += "\r\n";
    history_ += line;
  };
  for (const std::string& line : lines_) append(line);
  if (state_ != State::kIdle) append(PromptOf(state_));
  return history_;
}

// Only the move out of idle opens an undo step; going from one prompt to the next keeps the step
// already open.
void CommandLine::Wait(State s) {
  // What a command does until it ends is one step of the host's undo.
  if (state_ == State::kIdle) step_ = core_.history.OpenUnlessOpen();
  state_ = s;
}

// The order matters: the state is idle and the undo step closed before the event is raised, so a
// sink finds the command over. Both step_ and command_ are emptied as they are used, so a second
// call raises no second event. A command that never waited passes 0 to Close.
void CommandLine::Finish(bool cancelled) {
  state_ = State::kIdle;
  picked_.clear();
  core_.history.Close(std::exchange(step_, 0));
  if (const std::string name = std::exchange(command_, {}); !name.empty()) {
    core_.RaiseCommand(cancelled ? HostEventKind::kCommandCancelled : HostEventKind::kCommandEnded,
                       name);
  }
}

void CommandLine::Enter(const std::string& answer) {
  const std::string text(Trim(answer));
  // A blank line at the idle prompt does nothing; it does not repeat the last command.
  if (state_ == State::kIdle) {
    if (!text.empty()) StartCommand(text);
    return;
  }
  // Logged before Answer, which may move on to another prompt and add messages that belong after
  // this line.
  Log(text.empty() ? std::string(PromptOf(state_)) : std::string(PromptOf(state_)) + " " + text);
  Answer(text);
}

// Leading '_' and '.' are dropped, so "_.LINE" runs line. "insert B 2" splits into the word
// "insert" and the rest "B 2". These are views into text, which must therefore stay alive until
// RunCommand returns.
void CommandLine::StartCommand(const std::string& text) {
  Log("Command: " + text);
  std::string_view name = text;
  while (!name.empty() && (name.front() == '_' || name.front() == '.')) name.remove_prefix(1);
  const std::size_t space = name.find(' ');
  const std::string_view rest =
      space == std::string_view::npos ? std::string_view{} : name.substr(space + 1);
  const std::string_view word = name.substr(0, space);
  static constexpr std::string_view kKnown[] = {
      "line",   "circle", "copybase", "pasteclip", "erase", "u",     "undo",  "redo",
      "insert", "move",   "copy",     "rotate",    "save",  "qsave", "saveas"};
  // This list decides only whether begin and end events are raised, while RunCommand decides what
  // is run. A command added there needs its name here too for the document's sinks to hear of it.
  // The began event goes out before the command does anything.
  if (std::any_of(std::begin(kKnown), std::end(kKnown),
                  [&](std::string_view k) { return EqualsIgnoreAsciiCase(word, k); })) {
    command_ = AsciiUpperCase(word);
    core_.RaiseCommand(HostEventKind::kCommandBegan, command_);
  }
  RunCommand(text, name, word, rest);
  // A command that asked nothing has ended already.
  if (state_ == State::kIdle && !command_.empty()) Finish();
}

void CommandLine::RunCommand(const std::string& text, std::string_view name, std::string_view word,
                             std::string_view rest) {
  if (StartEditCommand(word, rest)) return;
  if (SaveCommand(name)) return;
  if (EqualsIgnoreAsciiCase(name, "line")) {
    Wait(State::kLineFirst);
  } else if (EqualsIgnoreAsciiCase(name, "circle")) {
    Wait(State::kCircleCenter);
  } else if (EqualsIgnoreAsciiCase(name, "copybase")) {
    picked_.clear();
    Wait(State::kCopySelect);
  } else if (EqualsIgnoreAsciiCase(name, "pasteclip")) {
    // With nothing copied the command never waits, so it ends at once and opens no undo step.
    if (clipboard_.empty()) {
      Log("Nothing to paste.");
    } else {
      Wait(State::kPasteAt);
    }
  } else if (EqualsIgnoreAsciiCase(name, "erase")) {
    picked_.clear();
    Wait(State::kEraseSelect);
  } else if (EqualsIgnoreAsciiCase(name, "u")) {
    UndoSteps(1);
  } else if (EqualsIgnoreAsciiCase(name, "undo")) {
    Wait(State::kUndoCount);
  } else if (EqualsIgnoreAsciiCase(name, "redo")) {
    RedoSteps(1);
  } else {
    Log("Unknown command \"" + AsciiUpperCase(text) + "\".");
  }
}

// Takes everything after the command word as the file, so a name with spaces works with or without
// quotes around it. True means that the command was one of these, not that the save succeeded; the
// outcome is in the log.
bool CommandLine::SaveCommand(std::string_view text) {
  const std::size_t space = text.find_first_of(" \t");
  const std::string_view word = text.substr(0, space);
  std::string_view file =
      space == std::string_view::npos ? std::string_view() : Trim(text.substr(space));
  if (file.size() >= 2 && file.front() == '"' && file.back() == '"')
    file = file.substr(1, file.size() - 2);
  const bool saveAs = EqualsIgnoreAsciiCase(word, "saveas");
  if (!saveAs && !EqualsIgnoreAsciiCase(word, "save") && !EqualsIgnoreAsciiCase(word, "qsave")) {
    return false;
  }
  std::string path(file);
  // save and qsave fall back to the drawing's current file, whereas saveas insists on a name.
  if (path.empty() && !saveAs) path = core_.file;
  if (path.empty()) {
    Log(saveAs ? "Requires a file name: SAVEAS FILE.dxf"
               : "The drawing has no file yet: SAVEAS FILE.dxf");
    return true;
  }
  // A name without an extension is a DXF file, as the host writes no other kind.
  const std::size_t slash = path.find_last_of('/');
  // Only the part after the last slash is searched for a dot: in "v1.2/plan" the search starts at
  // index 5, finds none and gives "v1.2/plan.dxf".
  if (path.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos)
    path += ".dxf";
  // A failed save becomes a log line here, so it does not leave Type as an exception and the
  // command still ends normally.
  try {
    Log("Saved " + core_.SaveDrawing(path));
  } catch (const std::exception& e) {
    Log(std::string("Not saved: ") + e.what());
  }
  return true;
}

// Reads two or three coordinates separated by commas, with a missing z taken as 0. A leading '@'
// makes them an offset: after (10,10,0), "@5,0" gives (15,10,0), and without an earlier point it
// fails. One coordinate, a fourth, or an empty one as in "1,2," also gives nullopt.
std::optional<Vec3> CommandLine::ParsePoint(std::string_view text) const {
  bool relative = false;
  if (!text.empty() && text.front() == '@') {
    relative = true;
    text.remove_prefix(1);
  }
  double v[3] = {0, 0, 0};
  int n = 0;
  while (n < 3) {
    const std::size_t comma = text.find(',');
    const auto value = ParseNumber(text.substr(0, comma));
    if (!value) return std::nullopt;
    v[n++] = *value;
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
    if (n == 3) return std::nullopt;  // a fourth coordinate
  }
  if (n < 2) return std::nullopt;
  Vec3 p{v[0], v[1], v[2]};
  if (relative) {
    if (!haveLast_) return std::nullopt;
    p = Moved(last_, p);
  }
  return p;
}

// Without props the entity goes on layer "0" with the drawing's defaults; a pasted one takes over
// the layer, linetype, color and visibility it was copied with. Changed comes last, when the
// entity is complete.
void CommandLine::AddEntity(Geometry g, const Clip* props) {
  Drawing& d = core_.drawing;
  const EntityId id =
      d.Add(kModelSpace, std::move(g), props != nullptr ? props->layer : std::string("0"));
  core_.history.Added(id);
  if (props != nullptr) {
    Entity& e = d.props(id);
    e.linetype = props->linetype;
    e.color = props->color;
    e.visible = props->visible;
  }
  core_.Changed();
}

// Understands "last" or "l", "all", or a point, whose z is ignored. A point that hits nothing is a
// valid answer logged as "0 found"; text of no known form leaves the picked objects untouched.
void CommandLine::Select(const std::string& text) {
  const Drawing& d = core_.drawing;
  std::vector<EntityId> found;
  const auto& members = d.space(kModelSpace).members;
  if (EqualsIgnoreAsciiCase(text, "last") || EqualsIgnoreAsciiCase(text, "l")) {
    // Walks backwards past erased members, which stay in the list, to the newest live one.
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
      if (!d.entity(*it).erased) {
        found.push_back(*it);
        break;
      }
    }
  } else if (EqualsIgnoreAsciiCase(text, "all")) {
    for (EntityId id : members) {
      if (!d.entity(id).erased) found.push_back(id);
    }
  } else if (const auto p = ParsePoint(text)) {
    if (const auto id = PickAtPoint(d, {p->x, p->y}, core_.config.pickBox)) found.push_back(*id);
  } else {
    Log("*Invalid selection*");
    return;
  }
  // Counts only what is new, so each entity is picked once: with 3 already picked, an "all" that
  // finds 3, 4 and 5 logs "2 found".
  std::size_t added = 0;
  for (EntityId id : found) {
    if (std::find(picked_.begin(), picked_.end(), id) == picked_.end()) {
      picked_.push_back(id);
      ++added;
    }
  }
  Log(std::to_string(added) + " found");
}

void CommandLine::EraseSelected() {
  Drawing& d = core_.drawing;
  bool erased = false;
  int locked = 0;
  for (EntityId id : picked_) {
    if (d.entity(id).erased) continue;  // deleted meanwhile
    if (const Layer* l = d.FindLayer(d.entity(id).layer); l != nullptr && l->locked) {
      ++locked;  // left as it is, as the host leaves what lies on a locked layer
      continue;
    }
    // The history has to hear of the entity before it is erased, while it still has the state an
    // undo must bring back.
    core_.history.Changing(id);
    d.Erase(id);
    erased = true;
  }
  if (locked > 0)
    Log(std::to_string(locked) + (locked == 1 ? " was" : " were") + " on a locked layer.");
  // Told once for the whole selection, and not at all when every picked entity was locked or
  // already gone.
  if (erased) core_.Changed();
}

void CommandLine::UndoSteps(int count) {
  // The message and the Changed call go by the number of steps the history reports, not by the
  // number asked for.
  const int n = core_.history.Undo(count);
  if (n == 0) {
    Log("Nothing to undo.");
    return;
  }
  Log("UNDO " + std::to_string(n) + (n == 1 ? " step" : " steps"));
  core_.Changed();
}

void CommandLine::RedoSteps(int count) {
  const int n = core_.history.Redo(count);
  if (n == 0) {
    Log("Nothing to redo.");
    return;
  }
  Log("REDO " + std::to_string(n) + (n == 1 ? " step" : " steps"));
  core_.Changed();
}

// A refused answer logs why and returns without changing the state, so the same prompt waits
// again. Most prompts take an empty answer as the end of the command or of a selection.
void CommandLine::Answer(const std::string& text) {
  if (AnswerEdit(text)) return;
  const auto point = [&]() -> std::optional<Vec3> {
    auto p = ParsePoint(text);
    if (!p) Log("Invalid point.");
    return p;
  };
  switch (state_) {
    case State::kIdle:
      return;
    case State::kLineFirst:
    case State::kLineNext: {
      if (text.empty()) return Finish();
      const auto p = point();
      if (!p) return;
      // Each point after the first closes a segment and starts the next: "0,0", "10,0", "10,5"
      // give two lines that share (10,0). All of them fall into the one undo step that the first
      // prompt opened.
      if (state_ == State::kLineNext) AddEntity(LineGeom{last_, *p});
      last_ = *p;
      haveLast_ = true;
      return Wait(State::kLineNext);
    }
    case State::kCircleCenter: {
      if (text.empty()) return Finish();
      const auto p = point();
      if (!p) return;
      circleCenter_ = *p;
      // The center also becomes the last point, so a later "@" offset is measured from it.
      last_ = *p;
      haveLast_ = true;
      return Wait(State::kCircleRadius);
    }
    case State::kCircleRadius: {
      if (text.empty()) return Finish();
      const auto r = ParseNumber(text);
      // Written as a negated comparison so that "nan", which std::from_chars accepts, is refused
      // along with zero and negative numbers.
      if (!r || !(*r > 0)) {
        Log("Requires a positive number.");
        return;
      }
      AddEntity(CircleGeom{circleCenter_, *r});
      return Finish();
    }
    case State::kCopySelect: {
      if (!text.empty()) {
        Select(text);
        return;
      }
      // Nothing picked ends the command here and leaves the earlier clipboard as it was.
      if (picked_.empty()) return Finish();
      return Wait(State::kCopyBase);
    }
    default:
      return;
    case State::kEraseSelect: {
      if (!text.empty()) {
        Select(text);
        return;
      }
      // Erased before Finish, while the command's undo step is still open to take the changes in.
      EraseSelected();
      return Finish();
    }
    case State::kUndoCount: {
      int count = 1;
      if (!text.empty()) {
        const auto n = ParseNumber(text);
        // Fractions such as 2.5 fail the floor test, and the limit of a million keeps the
        // conversion to int below in range. An empty answer skips all this and takes back one
        // step.
        if (!n || !(*n >= 1) || *n != std::floor(*n) || *n > 1e6) {
          Log("Requires a positive whole number.");
          return;
        }
        count = static_cast<int>(*n);
      }
      // The prompt's own step holds nothing; the command ends once the steps are taken back, so
      // that the document's sinks hear of its end after the undo, as the host's own undo does.
      core_.history.Close(std::exchange(step_, 0));
      UndoSteps(count);
      return Finish();
    }
    case State::kCopyBase: {
      // An empty answer counts as an invalid point here, so the prompt stays until a point is
      // given or the command is cancelled. The old clipboard is cleared only once the point is
      // valid.
      const auto p = point();
      if (!p) return;
      clipboard_.clear();
      for (EntityId id : picked_) {
        const Entity& e = core_.drawing.entity(id);
        // Copies the values, not the entity's id, so later edits to the original do not reach the
        // clipboard.
        if (!e.erased) clipboard_.push_back(Clip{e.geom, e.layer, e.linetype, e.color, e.visible});
      }
      clipBase_ = *p;
      return Finish();
    }
    case State::kPasteAt: {
      if (text.empty()) return Finish();
      const auto p = point();
      if (!p) return;
      // The shift carries the base point to the insertion point: with base (10,0,0) and insertion
      // (25,5,0) it is (15,5,0), so a line starting at (12,0,0) is pasted at (27,5,0). The
      // clipboard is kept, so it can be pasted again.
      const Vec3 delta{p->x - clipBase_.x, p->y - clipBase_.y, p->z - clipBase_.z};
      for (const Clip& c : clipboard_) AddEntity(Translated(c.geom, delta), &c);
      return Finish();
    }
  }
}

}  // namespace kestrel::sim
