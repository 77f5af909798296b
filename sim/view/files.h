#pragma once

// What a person's window onto the simulated host decides about files and dialogs, whatever draws
// them: the host's file dialog (its file types, where it starts), saving the drawing (what is
// typed, the question before a changed drawing goes), the host's keys between commands, and where
// a dialog opens so that Kestrel's window stays in sight.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/sim_host.h"

namespace kestrel::simview {

// One choice of a file dialog's type list: the words a person reads and the patterns they stand
// for.
struct FileType {
  std::string description;
  std::vector<std::string> patterns;
  friend bool operator==(const FileType&, const FileType&) = default;
};

// The host's filter ("desc|pattern|desc|pattern", several patterns of one pair split at ';', a
// leading quote ignored) as file types; "All files" (*) when it holds no whole pair.
[[nodiscard]] std::vector<FileType> FileTypes(std::string_view hostFilter);

// The file dialog a prompt for a file name opens.
struct FileDialogStart {
  std::string title;
  std::vector<FileType> types;
  std::string folder;  // browsed when the dialog opens
  std::string name;    // already in the name field, for the person to go on typing
};
// The latest opening of the host's dialog gives the filter and the folder. The host's folders are
// the drawing's world (C:\drawings\): one that this machine has is browsed; one that it lacks is
// offered as the start of the name, and the dialog browses the working folder.
[[nodiscard]] FileDialogStart FileDialogFor(
    const sim::Prompt& prompt, const std::vector<sim::FileDialog>& opened,
    std::string_view workingFolder, const std::function<bool(const std::string&)>& isFolder);

// The dialog that names a drawing never saved: the host writes DXF only.
inline constexpr std::string_view kSaveTitle = "Save Drawing As";
inline constexpr std::string_view kSaveSuffix = "dxf";
[[nodiscard]] FileType SaveType();

// What Ctrl+S does. Between commands the save is typed, so that the history shows it: "save" to
// the drawing's own file, saveas "FILE" to the one chosen for a drawing that has none. While a
// command waits, typing would answer it: the file is written at once instead.
struct SaveStep {
  std::string typed;  // into the command line; empty when the file is written at once
  std::string file;   // written at once
};
[[nodiscard]] SaveStep SaveFor(std::string_view drawingFile, std::string_view chosen,
                               bool betweenCommands);

// The question before a changed drawing goes: "Save changes to plan.dxf?" with the file's name,
// or "the drawing" for one that has no file.
[[nodiscard]] std::string CloseQuestion(std::string_view drawingFile);

// Ctrl+Z and Ctrl+Y are the host's undo and redo between commands; while a command or a prompt
// waits they do nothing.
enum class EditKey { kUndo, kRedo };
[[nodiscard]] std::optional<std::string> EditKeyInput(EditKey key, bool betweenCommands);

// A frame on the screen, in pixels; right and bottom exclusive.
struct Frame {
  int left = 0, top = 0, width = 0, height = 0;
  [[nodiscard]] int right() const noexcept { return left + width; }
  [[nodiscard]] int bottom() const noexcept { return top + height; }
  friend bool operator==(const Frame&, const Frame&) = default;
};
struct Size {
  int width = 0, height = 0;
};
// Where a dialog of the wanted size goes so that it covers no part of Kestrel's window: centred in
// the wider of the screen's bands left and right of it (a gap away), made smaller to fit the band
// but never below `least` (the dialog's own minimum). One that stays larger than its band lies
// against the screen's edge on that band's side, covering as little of Kestrel's window as it
// can. None when neither band has room, and the dialog goes where its window system puts it.
[[nodiscard]] std::optional<Frame> ClearOfTool(const Frame& screen, const Frame& tool, Size wanted,
                                               Size least, int gap);

}  // namespace kestrel::simview
