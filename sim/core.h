#pragma once

// The simulated host's state, shared by SimHost, its services and every automation object it
// hands out (objects keep it alive, so a reference that outlives the host fails cleanly).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/host_events.h"
#include "platform/services.h"
#include "sim/command_line.h"
#include "sim/dxf/dxf_io.h"
#include "sim/model/undo_history.h"
#include "sim/sim_host.h"

namespace kestrel::sim {

// The simulated window tree: the host's main window and its command-line chain.
inline constexpr WindowHandle kMainWindow = 0x000A0010;
inline constexpr WindowHandle kDrawingWindow = 0x000A0020;  // a child before the command line
inline constexpr WindowHandle kCommandLineWindow = 0x000A0030;
inline constexpr WindowHandle kCommandPane = 0x000A0040;    // its first child
inline constexpr WindowHandle kPromptWindow = 0x000A0050;   // the pane's first child
inline constexpr WindowHandle kHistoryWindow = 0x000A0060;  // the prompt's next sibling

struct LayoutState {
  std::string media;
  std::int32_t rotation = 0;
  std::string styleSheet;
  bool plotWithPlotStyles = false;
  bool plotWithLineweights = false;
  bool centerPlot = false;
  bool scaleLineweights = false;
  bool useStandardScale = false;
  std::int32_t paperUnits = 0;
  std::int32_t plotType = 0;
  std::int32_t standardScale = 0;
  Vec3 windowMin, windowMax;
  double scaleNumerator = 1, scaleDenominator = 1;
};

struct Core {
  explicit Core(HostConfig c);

  SimHost* owner = nullptr;  // null once the SimHost is gone
  HostConfig config;
  Drawing drawing;
  // Every change the host or the automation makes to the drawing, unless config.undoHistory is off.
  UndoHistory history{drawing, config.undoHistory};
  ScriptedUser script;
  User* user = nullptr;

  // Calls and faults. Faults count over the whole session, calls since the last reset.
  std::map<std::string, int> calls;
  std::map<std::string, long long, std::less<>> lifetime;
  std::map<std::string, std::set<long long>, std::less<>> faults;
  bool closed = false;
  int liveObjects = 0;

  // What the host showed and was asked to do.
  std::vector<std::string> hostMessages, commandsSent, messageBoxes;
  std::vector<Launch> launched;
  std::vector<FileDialog> fileDialogs;
  std::vector<std::pair<Vec3, Vec3>> zoomWindows;
  std::vector<LayoutSetting> layoutSettings;
  int previews = 0;
  std::int32_t numberOfCopies = 1;
  bool foreground = false;
  LayoutState layout;

  std::vector<EntityId> selection;  // the document's one selection set, erased members included

  // The spreadsheet.
  bool spreadsheetRunning = false;
  std::string spreadsheetCaption;
  std::map<std::string, std::string> cells;

  // Platform.
  std::uint64_t now = 0;
  std::multimap<std::uint64_t, std::function<void()>> actions;  // equal times keep their order
  bool escape = false;
  ScreenSize screen{1920, 1080};
  char decimalSeparator = '.';
  std::string executablePath = "/opt/kestrel/Kestrel";

  CommandLine commands{*this};

  // The document's event sinks, and the entities changed since the last notice.
  std::weak_ptr<Core> self;
  std::vector<std::pair<int, std::shared_ptr<HostEventSink>>> sinks;
  int nextSink = 1;
  std::vector<std::pair<EntityId, bool>> touched;  // added: true
  void Raise(const HostEvent& event);
  void RaiseCommand(HostEventKind kind, const std::string& name);

  // The drawing's own file (empty: none) and what reading it kept aside for writing it back;
  // the drawing is changed while the change count differs from the one it was saved at.
  std::string file;
  DxfReport fileKept;
  std::uint64_t revision = 0, savedRevision = 0;

  // Counts a call and throws the injected fault when its turn has come.
  void Count(const std::string& member);
  // After every change to the drawing: the sinks hear of each entity touched since.
  void Changed();
  // Writes the drawing to `path`, which becomes its own file; the absolute path written.
  std::string SaveDrawing(const std::string& path);
  [[nodiscard]] User& CurrentUser() { return user != nullptr ? *user : script; }
  [[nodiscard]] bool HostAlive() const { return owner != nullptr && !closed && config.running; }
  void AdvanceTo(std::uint64_t target);
};

// The objects, made afresh for every request.
[[nodiscard]] DispatchPtr MakeApplication(const std::shared_ptr<Core>& core);
[[nodiscard]] DispatchPtr MakeDocument(const std::shared_ptr<Core>& core);
[[nodiscard]] DispatchPtr MakeEntity(const std::shared_ptr<Core>& core, EntityId id);
[[nodiscard]] DispatchPtr MakeLayout(const std::shared_ptr<Core>& core);
[[nodiscard]] DispatchPtr MakePlot(const std::shared_ptr<Core>& core);
[[nodiscard]] DispatchPtr MakeSpreadsheet(const std::shared_ptr<Core>& core);

// The services and the object factory over the core (sim_services.cpp).
[[nodiscard]] std::unique_ptr<Services> MakeServices(std::shared_ptr<Core> core);
[[nodiscard]] std::unique_ptr<ObjectFactory> MakeObjectFactory(std::shared_ptr<Core> core);

// Shared helpers.
[[nodiscard]] Vec3 FirstPoint(const Entity& e);  // where a person picks an entity

}  // namespace kestrel::sim
