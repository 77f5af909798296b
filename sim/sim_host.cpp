/*
 * Keeps the simulated host's state in one shared Core, to which the SimHost methods forward. An
 * edit reaches listeners in two steps: the history's hook notes each touched entity, and
 * Core::Changed later turns the notes into events, so an edit tells the history first and calls
 * Changed last. Core::Count tallies member calls and throws where FailCall planted a fault. Time
 * is virtual: At files an action under its due time, and it runs only when AdvanceTo moves the
 * clock that far.
 */
#include "sim/sim_host.h"

#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "sim/core.h"

namespace kestrel::sim {

Answer ScriptedUser::Respond(const Prompt& prompt) {
  // Recorded before an answer is looked for, so prompts() also shows the prompts that ended in a
  // cancel.
  prompts_.push_back(prompt);
  // next_ stays put when the answers run out, so one pushed later still answers the next prompt.
  if (next_ >= answers_.size()) return Cancel{};
  return answers_[next_++];
}

Core::Core(HostConfig c) : config(std::move(c)) {
  for (const PlotDevice& d : config.plotDevices) {
    // The layout starts on the current device's first paper, "A4" with the default configuration.
    // A device without papers leaves the media unset here.
    if (EqualsIgnoreAsciiCase(d.name, config.currentDevice) && !d.papers.empty()) {
      layout.media = d.papers.front().name;
    }
  }
}

void Core::Count(const std::string& member) {
  ++calls[member];
  // Two tallies: ResetCalls clears calls, while lifetime runs on, so that a reset does not shift
  // the faults already planted.
  const long long n = ++lifetime[member];
  const auto it = faults.find(member);
  // Erasing the number makes each planted fault fire once. The failing call has already been
  // counted above.
  if (it != faults.end() && it->second.erase(n) > 0) {
    throw HostError(HostErrorCode::kFailed, member, "injected fault");
  }
}

void Core::Changed() {
  // Raised even when nobody listens, because modified() compares it with savedRevision.
  ++revision;
  if (!touched.empty()) {
    // Empties the list before any event goes out: a sink may edit the drawing and come back into
    // Changed, which must neither repeat these entries nor disturb this loop.
    auto changes = std::exchange(touched, {});
    const std::shared_ptr<Core> me = self.lock();
    std::set<EntityId> told;
    for (const auto& [id, added] : changes) {
      // Tested on each round, since a sink may unsubscribe the last listener while it hears an
      // event.
      if (sinks.empty() || me == nullptr) break;
      // Only the first note of an entity counts: (A, added), (A, modified), (B, modified) raise
      // one added event for A and one modified event for B.
      if (!told.insert(id).second) continue;
      const Entity& e = drawing.entity(id);
      if (e.owner != kModelSpace) continue;
      if (e.erased) {
        // An entity added and gone again within one change was never there to hear of.
        if (!added) Raise({HostEventKind::kObjectErased, {}, HandleText(e.handle)});
        continue;
      }
      Raise({added ? HostEventKind::kObjectAdded : HostEventKind::kObjectModified,
             HostObject(MakeEntity(me, id)),
             {}});
    }
  }
  // Outside the test above, so the front end hears of a change even when no sink noted any entity.
  // The owner is null once the SimHost is gone.
  if (owner != nullptr && owner->onDrawingChanged) owner->onDrawingChanged();
}

void Core::Raise(const HostEvent& event) {
  // A sink may unsubscribe while it hears: each hears from a copy of the list.
  const auto listening = sinks;
  for (const auto& entry : listening) entry.second->OnHostEvent(event);
}

void Core::RaiseCommand(HostEventKind kind, const std::string& name) {
  if (!sinks.empty()) Raise({kind, {}, name});
}

std::string Core::SaveDrawing(const std::string& path) {
  if (path.empty()) throw DxfError("no file name given");
  std::error_code ec;
  // If the working folder cannot be had, the path is used as given. Otherwise "out/../plan.dxf" in
  // /work becomes /work/plan.dxf.
  std::filesystem::path where = std::filesystem::absolute(path, ec);
  if (ec) where = path;
  std::string written = where.lexically_normal().string();
  // Must come before the assignments: if writing throws, the file, the full name and the saved
  // revision keep their old values.
  WriteDxf(drawing, written, fileKept);
  file = written;
  config.fullName = written;
  savedRevision = revision;
  return written;
}

// Runs the due actions in time order; an action may sleep or schedule more on its own.
void Core::AdvanceTo(std::uint64_t target) {
  // Looks at the first entry afresh each time, so an action scheduled by another one runs in this
  // same pass if it is due by the target.
  while (!actions.empty() && actions.begin()->first <= target) {
    // Taken out before it runs, so an action that sleeps, and so enters AdvanceTo again, is not
    // run a second time. The node keeps the callable alive until it returns.
    auto node = actions.extract(actions.begin());
    if (node.key() > now) now = node.key();
    node.mapped()();
  }
  // An action that slept may have left the clock beyond the target, and time must not go back:
  // with target 50, an action at 40 that sleeps 30 leaves it at 70.
  if (target > now) now = target;
}

struct SimHost::Impl {
  // Shared with the automation objects, which may outlive the SimHost and keep the core alive.
  std::shared_ptr<Core> core;
  std::unique_ptr<Services> services;
  std::unique_ptr<ObjectFactory> objects;
};

SimHost::SimHost(HostConfig config) : impl_(std::make_unique<Impl>()) {
  impl_->core = std::make_shared<Core>(std::move(config));
  impl_->core->owner = this;
  // Set after construction, when a shared pointer exists. Changed locks it to give the entity
  // objects it makes a share in the core.
  impl_->core->self = impl_->core;
  // Captures a plain pointer: a shared one, stored inside the core's own history, would keep the
  // core alive for good.
  impl_->core->history.onRecord = [core = impl_->core.get()](EntityId id, bool added) {
    if (!core->sinks.empty()) core->touched.emplace_back(id, added);
  };
  impl_->services = MakeServices(impl_->core);
  impl_->objects = MakeObjectFactory(impl_->core);
}

// Objects still held elsewhere keep the core, so it must forget this host before the pointer
// dangles.
SimHost::~SimHost() { impl_->core->owner = nullptr; }

Drawing& SimHost::drawing() { return impl_->core->drawing; }
HostConfig& SimHost::config() { return impl_->core->config; }
Services& SimHost::services() { return *impl_->services; }
ObjectFactory& SimHost::objects() { return *impl_->objects; }
DispatchPtr SimHost::application() { return MakeApplication(impl_->core); }

ScriptedUser& SimHost::script() { return impl_->core->script; }
void SimHost::SetUser(User* user) { impl_->core->user = user; }

void SimHost::FailCall(std::string member, int nth) {
  Core& c = *impl_->core;
  if (nth < 1) return;
  // Turns "nth from now" into a lifetime number: after three calls of "Count", FailCall("Count",
  // 2) plants 5. It is read before the next line moves member away.
  const long long done = c.lifetime[member];
  c.faults[std::move(member)].insert(done + nth);
}
const std::map<std::string, int>& SimHost::calls() const { return impl_->core->calls; }
void SimHost::ResetCalls() { impl_->core->calls.clear(); }
int SimHost::liveObjects() const { return impl_->core->liveObjects; }

std::uint32_t SimHost::now() const { return static_cast<std::uint32_t>(impl_->core->now); }
void SimHost::At(std::uint32_t msFromNow, std::function<void()> action) {
  Core& c = *impl_->core;
  c.actions.emplace(c.now + msFromNow, std::move(action));
}
void SimHost::Advance(std::uint32_t ms) { impl_->core->AdvanceTo(impl_->core->now + ms); }

void SimHost::TypeCommandInput(std::string_view text) {
  if (!impl_->core->HostAlive()) return;
  std::string line(text);
  // The carriage return stands for Enter, so an empty text sends Enter alone.
  line += '\r';
  impl_->core->commands.Type(line);
}

void SimHost::SetEscape(bool down) {
  // Acts only when the key goes from up to down; a repeated SetEscape(true) cancels nothing more.
  Core& c = *impl_->core;
  // Escape in the host cancels the running command.
  if (down && !c.escape && c.HostAlive()) c.commands.Cancel();
  c.escape = down;
}
bool SimHost::escapeDown() const { return impl_->core->escape; }

void SimHost::CloseHost() { impl_->core->closed = true; }

void SimHost::DeleteEntity(Handle handle) {
  Core& c = *impl_->core;
  const auto id = c.drawing.FindByHandle(handle);
  if (!id) return;  // never given, or erased already
  // The history must see the entity before Erase alters it, and Changed comes last because it
  // reads the erased flag to choose the event.
  c.history.Changing(*id);
  c.drawing.Erase(*id);
  c.Changed();
}

void SimHost::SetScreenSize(ScreenSize size) { impl_->core->screen = size; }
void SimHost::SetDecimalSeparator(char separator) { impl_->core->decimalSeparator = separator; }
void SimHost::SetExecutablePath(std::string path) { impl_->core->executablePath = std::move(path); }

void SimHost::StartSpreadsheet(std::string caption) {
  impl_->core->spreadsheetRunning = true;
  impl_->core->spreadsheetCaption = std::move(caption);
}
const std::map<std::string, std::string>& SimHost::spreadsheetCells() const {
  return impl_->core->cells;
}
bool SimHost::spreadsheetRunning() const { return impl_->core->spreadsheetRunning; }

const std::vector<std::string>& SimHost::hostMessages() const { return impl_->core->hostMessages; }
const std::vector<std::string>& SimHost::commandsSent() const { return impl_->core->commandsSent; }
const std::vector<std::string>& SimHost::messageBoxes() const { return impl_->core->messageBoxes; }
const std::vector<Launch>& SimHost::launched() const { return impl_->core->launched; }
const std::vector<FileDialog>& SimHost::fileDialogs() const { return impl_->core->fileDialogs; }
const std::vector<std::pair<Vec3, Vec3>>& SimHost::zoomWindows() const {
  return impl_->core->zoomWindows;
}
const std::vector<LayoutSetting>& SimHost::layoutSettings() const {
  return impl_->core->layoutSettings;
}
int SimHost::previews() const { return impl_->core->previews; }
std::int32_t SimHost::windowState() const { return impl_->core->config.windowState; }
bool SimHost::foreground() const { return impl_->core->foreground; }
void SimHost::SetDrawingFile(std::string path, DxfReport kept) {
  Core& c = *impl_->core;
  c.file = std::move(path);
  c.fileKept = std::move(kept);
  c.savedRevision = c.revision;
}
const std::string& SimHost::drawingFile() const { return impl_->core->file; }
// Compares revision numbers, not contents: an edit followed by one that puts everything back still
// counts as modified.
bool SimHost::modified() const { return impl_->core->revision != impl_->core->savedRevision; }
void SimHost::SaveDrawing(const std::string& path) { impl_->core->SaveDrawing(path); }

bool SimHost::idle() const { return impl_->core->commands.idle(); }
CommandPrompt SimHost::commandPrompt() const { return impl_->core->commands.Prompt(); }
std::size_t SimHost::undoSteps() const { return impl_->core->history.undoSteps(); }
std::size_t SimHost::redoSteps() const { return impl_->core->history.redoSteps(); }
const std::string& SimHost::commandHistory() const {
  return impl_->core->commands.History(impl_->core->config.history);
}

}  // namespace kestrel::sim
