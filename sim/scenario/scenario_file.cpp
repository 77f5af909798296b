// Drawings on disk: a scenario's drawing read from a DXF file, and written to one afterwards.

#include "sim/dxf/drawing_file.h"
#include "sim/dxf/dxf_io.h"
#include "sim/scenario/scenario_read.h"

namespace kestrel::scenario {

std::optional<sim::DxfReport> ReadDrawingFile(const Node& file, const std::filesystem::path& path,
                                              sim::Drawing& into) {
  // Whatever the reader throws becomes a ScenarioError that names the file field, so callers of
  // this function have one exception type to handle.
  try {
    return sim::ReadDxf(path.string(), into);
  } catch (const std::exception& e) {
    Fail(file.path, e.what());
  }
}

std::filesystem::path OutputDrawingPath(const Node& n, const std::filesystem::path& baseDir,
                                        const std::optional<std::filesystem::path>& input) {
  std::filesystem::path path = FilePath(n, baseDir);
  // Runs only when the drawing came from a file; a drawing built from the scenario alone has
  // nothing to collide with.
  if (input && sim::SameFile(*input, path)) {
    Fail(n.path, path.string() + ": is the drawing read (drawing.file); it is never written");
  }
  try {
    // Only FileError is turned into a field error here; other exceptions pass through with their
    // own type.
    sim::CheckReplaceable(path.string());
  } catch (const sim::FileError& e) {
    Fail(n.path, e.what());
  }
  return path;
}

void WriteDrawing(const sim::Drawing& drawing, const std::filesystem::path& path,
                  const std::optional<sim::DxfReport>& report) {
  try {
    // Without a report, as when no file was read, an empty one takes its place.
    sim::WriteDxf(drawing, path.string(), report ? *report : sim::DxfReport{});
  } catch (const std::exception& e) {
    Fail("output.drawing", e.what());
  }
}

}  // namespace kestrel::scenario
