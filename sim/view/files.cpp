/*
 * Works out what the view's file dialogs, save, close and undo actions should show or send, and
 * where a window fits beside a tool. The functions keep no state: they turn prompts, paths and
 * frames into plain values for the caller to act on. FileDialogFor builds on FileTypes, which in
 * turn splits and trims the host's filter text. Saving and undo depend on whether a command is
 * running, which the caller must pass in.
 */
#include "sim/view/files.h"

#include <algorithm>

#include "sim/view/view.h"

namespace kestrel::simview {

namespace {

std::string_view Trimmed(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// Yields at least one part and keeps empty ones: "a||b" gives "a", "" and "b". The parts are views
// into s and must not outlive its text.
std::vector<std::string_view> Split(std::string_view s, char at) {
  std::vector<std::string_view> out;
  for (;;) {
    const std::size_t cut = s.find(at);
    out.push_back(s.substr(0, cut));
    if (cut == std::string_view::npos) return out;
    s.remove_prefix(cut + 1);
  }
}

}  // namespace

std::vector<FileType> FileTypes(std::string_view hostFilter) {
  if (!hostFilter.empty() && hostFilter.front() == '"') hostFilter.remove_prefix(1);
  const std::vector<std::string_view> parts = Split(hostFilter, '|');
  std::vector<FileType> out;
  // Parts come as label and patterns, and a leftover part is dropped: "DXF|*.dxf;*.bak|All" gives
  // one type with two patterns.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    FileType type{std::string(Trimmed(parts[i])), {}};
    for (const std::string_view p : Split(parts[i + 1], ';')) {
      if (!Trimmed(p).empty()) type.patterns.emplace_back(Trimmed(p));
    }
    // A pair without a pattern would offer a type that shows nothing.
    if (type.patterns.empty()) type.patterns.emplace_back("*");
    out.push_back(std::move(type));
  }
  if (out.empty()) out.push_back({"All files", {"*"}});
  return out;
}

FileDialogStart FileDialogFor(const sim::Prompt& prompt, const std::vector<sim::FileDialog>& opened,
                              std::string_view workingFolder,
                              const std::function<bool(const std::string&)>& isFolder) {
  FileDialogStart start{PromptText(prompt), {}, std::string(workingFolder), {}};
  std::string filter, dir;
  // The last recorded dialog is the one being answered, so its filter and directory apply.
  if (!opened.empty()) {
    filter = opened.back().filter;
    dir = opened.back().dir;
  }
  start.types = FileTypes(filter);
  if (!dir.empty()) {
    // A directory text that is not a folder, or cannot be checked because isFolder is empty,
    // becomes the proposed file name, and the working folder stays.
    if (isFolder && isFolder(dir)) {
      start.folder = dir;
    } else {
      start.name = dir;
    }
  }
  return start;
}

FileType SaveType() { return {"DXF drawings", {"*." + std::string(kSaveSuffix)}}; }

SaveStep SaveFor(std::string_view drawingFile, std::string_view chosen, bool betweenCommands) {
  const bool own = chosen.empty();
  const std::string file(own ? drawingFile : chosen);
  // During a command the bare file is returned in place of a command text, since "save" would be
  // taken as input to that command.
  if (!betweenCommands) return {{}, file};
  return {own ? std::string("save") : "saveas \"" + file + "\"", {}};
}

std::string CloseQuestion(std::string_view drawingFile) {
  // The colon also cuts, so "C:plan.dxf" gives "plan.dxf". A path ending in a separator leaves no
  // name and falls back to "the drawing".
  const std::size_t cut = drawingFile.find_last_of("\\/:");
  const std::string_view name =
      cut == std::string_view::npos ? drawingFile : drawingFile.substr(cut + 1);
  return "Save changes to " + (name.empty() ? std::string("the drawing") : std::string(name)) + "?";
}

std::optional<std::string> EditKeyInput(EditKey key, bool betweenCommands) {
  if (!betweenCommands) return std::nullopt;
  return key == EditKey::kUndo ? "u" : "redo";
}

std::optional<Frame> ClearOfTool(const Frame& screen, const Frame& tool, Size wanted, Size least,
                                 int gap) {
  // Each band lies on the screen, whatever part of the tool does.
  const int leftEnd = std::clamp(tool.left - gap, screen.left, screen.right());
  const int rightStart = std::clamp(tool.right() + gap, screen.left, screen.right());
  const Frame left{screen.left, screen.top, leftEnd - screen.left, screen.height};
  const Frame right{rightStart, screen.top, screen.right() - rightStart, screen.height};
  const bool onLeft = left.width >= right.width;
  const Frame& free = onLeft ? left : right;
  if (free.width <= 0 || free.height <= 0) return std::nullopt;
  const auto fit = [](int want, int floor, int room) {
    // Shrinks to the room but not below the least size, which itself is capped by the wanted size.
    // Wanted 500, least 300, room 200 gives 300, more than the room; wanted 100 gives 100.
    return std::max(std::clamp(want, 0, room), std::clamp(floor, 0, std::max(want, 0)));
  };
  const int w = fit(wanted.width, least.width, free.width);
  const int h = fit(wanted.height, least.height, free.height);
  Frame place{free.left + (free.width - w) / 2, free.top + (free.height - h) / 2, w, h};
  // A window too wide for its band is held at the outer screen edge, so the excess reaches towards
  // the tool and not off the screen's near side.
  if (w > free.width) place.left = onLeft ? screen.left : screen.right() - w;
  if (h > free.height) place.top = screen.top;
  return place;
}

}  // namespace kestrel::simview
