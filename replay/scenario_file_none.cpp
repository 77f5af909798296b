// A build without drawings on disk: a scenario that names a drawing file is refused.

#include "replay/scenario_internal.h"

namespace kestrel::replay {

namespace {
constexpr const char* kNoFiles = "drawing files are not part of this build";
}

std::optional<sim::DxfReport> ReadDrawingFile(const Node& file, const std::filesystem::path&,
                                              sim::Drawing&) {
  Fail(file.path, kNoFiles);
}

std::filesystem::path OutputDrawingPath(const Node& n, const std::filesystem::path&) {
  Fail(n.path, kNoFiles);
}

void WriteDrawing(const sim::Drawing&, const std::filesystem::path&,
                  const std::optional<sim::DxfReport>&) {
  Fail("output.drawing", kNoFiles);
}

}  // namespace kestrel::replay
