#pragma once

// The simulated host as tests, kestrel-replay and the run command see it: a drawing, the host's
// automation objects over it, the simulated platform services (window system, virtual clock,
// keyboard) and object factory, a user who answers prompts, faults and call counts.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "host/dispatch.h"
#include "host/object_factory.h"
#include "platform/services.h"
#include "sim/dxf/dxf_io.h"
#include "sim/model/drawing.h"

namespace kestrel::sim {

// What the user does at a prompt.
struct PickPoint {
  Vec3 point;
};
struct PickEntity {
  Handle handle;
};  // picked at the entity's first point
struct PickEntityAt {
  Vec3 point;
};  // whatever the pick box finds there
struct SelectEntities {
  std::vector<Handle> handles;
};  // the filter still applies
struct ChooseFile {
  std::string path;
};
struct Cancel {};
using Answer =
    std::variant<PickPoint, PickEntity, PickEntityAt, SelectEntities, ChooseFile, Cancel>;

// The kinds of prompt the host shows.
enum class PromptKind { kPoint, kCorner, kEntity, kSelection, kFileName };

struct Prompt {
  PromptKind kind;
  std::string text;          // the prompt or dialog title
  std::optional<Vec3> base;  // GetPoint's base point, GetCorner's first corner
  // An on-screen selection's filter as (group code, pattern) pairs: what the host will keep, so
  // that a person's window shows only that as selected.
  std::vector<std::pair<int, std::string>> filter = {};
};

// Answers the host's synchronous prompts. A person's clicks (sim/qt) or a script (tests).
class User {
 public:
  virtual ~User() = default;
  virtual sim::Answer Respond(const Prompt& prompt) = 0;
};

// A queue of answers; a prompt with none left is cancelled. Records every prompt it was shown.
class ScriptedUser : public User {
 public:
  void Push(sim::Answer a) { answers_.push_back(std::move(a)); }
  sim::Answer Respond(const Prompt& prompt) override;
  [[nodiscard]] const std::vector<Prompt>& prompts() const noexcept { return prompts_; }
  [[nodiscard]] std::size_t remaining() const noexcept { return answers_.size() - next_; }

 private:
  std::vector<sim::Answer> answers_;
  std::size_t next_ = 0;
  std::vector<Prompt> prompts_;
};

struct Paper {
  std::string name;     // canonical media name
  std::string display;  // locale media name
};
struct PlotDevice {
  std::string name;
  std::vector<Paper> papers;
};

// What the host's command line waits for, as its window shows it.
struct CommandPrompt {
  enum class Kind {
    kCommand,   // no command runs
    kPoint,     // a point, typed as x,y or clicked
    kDistance,  // a length from base, typed or shown by a click
    kObjects,   // objects, picked at points or named (last, all); Enter ends
    kNumber,    // a count
  };
  std::string text;
  Kind kind = Kind::kCommand;
  std::optional<Vec3> base;  // where a rubber band to the cursor starts
};

// How the host looks when the session begins (REPLAY.md's "host").
struct HostConfig {
  bool running = true;
  std::string title = "nanoCAD 5";
  bool enabled = true;
  bool registered = true;
  std::int32_t windowState = 1;
  std::string programPath = "C:\\Program Files\\Host\\nCad.exe";
  std::string history;
  bool commandLine = true;
  std::vector<PlotDevice> plotDevices{{"pdfFactory", {{"A4", "A4 (210 x 297 mm)"}}}};
  std::vector<std::string> plotStyleTables{"monochrome.ctb"};
  std::string currentDevice = "pdfFactory";
  bool documentOpen = true;
  std::string fullName = "C:\\drawings\\plan.dwg";
  std::uint32_t startTick = 1000;  // the tick count at the start (tests move it near 2^32)
  // Half the side of the square that SelectAtPoint and a pick at a point search, drawing units.
  double pickBox = 1.5;
  // The main window's handle as the application's HWND reports it when the host's window is a
  // real one (the host served over COM); 0: the simulated window system's own.
  WindowHandle mainWindow = 0;
  // Whether the host keeps an undo history. A host that no person works in (the batch's) has no
  // use for one: without it nothing is recorded, and undo and redo find nothing to do.
  bool undoHistory = true;
};

// One recorded change of the layout, in order: the member and the values it was given.
struct LayoutSetting {
  std::string member;
  std::vector<Variant> values;
};

struct Launch {
  std::string verb, program, args, dir;
  std::int32_t show = 0;
};

// One opening of the host's file dialog (Utility.GetFileName).
struct FileDialog {
  std::string title, filter;
  std::int32_t flags = 0;
  std::string dir;
};

// The host's behaviour where the real one leaves room (the ground truth of every handler test):
// - Every Get/Put/Call/Query of every object is counted by member name (Query as
//   "QueryInterface"); names are matched without regard to ASCII case. An unknown member fails
//   with kUnknownName, a refused cast with kNoInterface, a write to a read-only member with
//   kFailed, a call on a deleted entity with kObjectErased, any call after CloseHost (or after
//   the SimHost is gone) with kServerUnavailable. The spreadsheet belongs to another program and
//   keeps working after CloseHost.
// - Collections take a 0-based index (any number; Blocks and Layers also a name); out of range
//   is kInvalidArgument. Model space and block definitions count and index their live entities.
//   Blocks holds "*Model_Space", then "*Paper_Space" (always empty), then the block definitions
//   in the drawing's order.
// - The selection set is one per document and keeps its members; selecting adds to it (no
//   duplicates). A member erased later keeps its place; calls on it fail. SelectOnScreen's
//   SelectEntities keeps what a person could pick that passes the filter: live, visible, on a
//   layer that is on and thawed. A script handle that names no live model-space entity fails
//   (kFailed), and so do HandleToObject and PickEntity for a deleted entity's handle.
// - IntersectWith gives a CoordList of x, y, z triples; when nothing meets, an empty array with
//   bounds 0..-1. The extension option must be 0.
// - A pick at a point (PickEntityAt, or PickPoint answering an entity prompt) that finds nothing
//   fails with kFailed, as a cancel fails with kCancelled. PickEntity picks the entity at its
//   first point: a line's start, a circle's or arc's centre, a polyline's first vertex, a text's,
//   attribute definition's or block reference's position.
// - GetVariable knows "extmin"/"extmax" (Point3, following the drawing; (1e20, 1e20, 1e20) and
//   (-1e20, -1e20, -1e20) for an empty drawing), "clayer", "dwgname" and "dwgprefix".
// - The layout records every accepted write and every state-changing call (RefreshPlotDeviceInfo,
//   SetWindowToPlot, SetCustomScale) in order; the name lists and GetLocaleMediaName only read.
//   Device, paper and style-table names are matched without regard to ASCII case; a refused
//   value is not recorded. StyleSheet "" means no table. A device change keeps the paper when
//   the new device has it, otherwise takes the device's first paper.
// - The command line runs every text when SendCommand receives it: entities appear in model
//   space at once. An empty answer at the command prompt does nothing; an unknown command adds
//   `Unknown command "NAME".` to the history. copybase takes objects first ("last", "all" or a
//   point), an empty answer ends the selection, then the base point.
// - Undo: every change to the drawing is recorded, whoever makes it. The changes between
//   StartUndoMark and EndUndoMark are one step (marks nest; the outermost pair counts); each
//   command of the host's own (line, circle, pasteclip, erase) is one step; any other automation
//   edit is a step of its own. A mark opened while a command runs is a step of its own; a command
//   run inside an open mark joins it. A pair of marks is a step even when nothing it did stayed
//   (an entity added and deleted again); a command that changed nothing is no step. u and undo
//   take steps back, redo brings them forward again; a new change after an undo drops what could
//   have been redone. Entities come back with their handles. A host made with
//   HostConfig::undoHistory off records nothing: undo and redo find no step.
// - FailCall counts from the moment it is given: FailCall("Count", 1) fails the next Count.
class SimHost {
 public:
  explicit SimHost(HostConfig config = {});
  ~SimHost();
  SimHost(const SimHost&) = delete;
  SimHost& operator=(const SimHost&) = delete;

  [[nodiscard]] Drawing& drawing();
  [[nodiscard]] HostConfig& config();
  // The platform services the tool runs on (window system, clock, keyboard, locale).
  [[nodiscard]] Services& services();
  // Where the tool makes the host's application and finds the running spreadsheet.
  [[nodiscard]] ObjectFactory& objects();
  // The host's application object, as CreateInstance gives it (counted and faultable).
  [[nodiscard]] DispatchPtr application();

  // The user who answers prompts; the scripted one unless SetUser was called.
  [[nodiscard]] ScriptedUser& script();
  void SetUser(User* user);  // null: back to the script

  // Faults: the nth call of a member from now on fails (1-based; reads, writes and calls count).
  void FailCall(std::string member, int nth);
  // Host calls by member name since the start or the last ResetCalls.
  [[nodiscard]] const std::map<std::string, int>& calls() const;
  void ResetCalls();
  // Simulated objects alive now (a handler that ends should leave none it made).
  [[nodiscard]] int liveObjects() const;

  // Virtual time. An action runs once the clock has reached its time (during Sleep).
  [[nodiscard]] std::uint32_t now() const;  // ms since the session began
  void At(std::uint32_t msFromNow, std::function<void()> action);
  void Advance(std::uint32_t ms);  // as if the tool slept
  // ProcessMessages runs this (a second handler clicked while one waits, a front end's events).
  std::function<void()> onProcessMessages;

  // Input to the host, as the user gives it.
  void TypeCommandInput(std::string_view text);  // into the running command; "" is Enter
  void SetEscape(bool down);
  void CloseHost();  // the window and the application object go away
  void DeleteEntity(Handle handle);
  [[nodiscard]] bool escapeDown() const;

  // The platform around the tool.
  void SetScreenSize(ScreenSize size);
  void SetDecimalSeparator(char separator);
  void SetExecutablePath(std::string path);

  // A running spreadsheet registered as "Excel.Application".
  void StartSpreadsheet(std::string caption);
  [[nodiscard]] const std::map<std::string, std::string>& spreadsheetCells() const;
  [[nodiscard]] bool spreadsheetRunning() const;

  // What the host showed and was asked to do.
  [[nodiscard]] const std::vector<std::string>& hostMessages() const;  // Utility.Prompt
  [[nodiscard]] const std::vector<std::string>& commandsSent() const;  // SendCommand texts
  [[nodiscard]] const std::vector<std::string>& messageBoxes() const;  // Services::MessageBox
  [[nodiscard]] const std::vector<Launch>& launched() const;           // Utility.ShellExecute
  [[nodiscard]] const std::vector<FileDialog>& fileDialogs() const;    // Utility.GetFileName
  [[nodiscard]] const std::vector<std::pair<Vec3, Vec3>>& zoomWindows() const;
  [[nodiscard]] const std::vector<LayoutSetting>& layoutSettings() const;
  [[nodiscard]] int previews() const;
  [[nodiscard]] std::int32_t windowState() const;  // the host's window-state value
  [[nodiscard]] bool foreground() const;           // the host's window was brought to the front
  [[nodiscard]] bool idle() const;                 // no command waits for input
  [[nodiscard]] const std::string& commandHistory() const;
  // What the command line asks now: the running command's prompt, or "Command:".
  [[nodiscard]] CommandPrompt commandPrompt() const;
  // Steps the host's undo can take back now, and steps its redo can bring forward.
  [[nodiscard]] std::size_t undoSteps() const;
  [[nodiscard]] std::size_t redoSteps() const;

  // The drawing's own file: the path (of this machine) it was read from or last saved to, with
  // what reading it kept aside, so that saving it loses nothing of the file. Empty: none, as for
  // a drawing the host made itself. Setting it marks the drawing unchanged.
  void SetDrawingFile(std::string path, DxfReport kept = {});
  [[nodiscard]] const std::string& drawingFile() const;
  // The drawing changed since it was read or last saved.
  [[nodiscard]] bool modified() const;
  // Writes the drawing as DXF to `path` (relative: to the working folder), which becomes its own
  // file and the document's full name. No undo step; the drawing stays as it is. Throws DxfError
  // when the file cannot be written, and then nothing changes.
  void SaveDrawing(const std::string& path);

  // The front end's hook: called after every change the host makes to the drawing.
  std::function<void()> onDrawingChanged;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kestrel::sim
