#pragma once

// The marks the batch's cut leaves on the lines it changes or makes: XDATA of one application
// saying at which block reference the line was cut and where the line ended before, so that the
// batch's join welds only what a cut separated and gives back the line as it was.

#include <optional>
#include <string>
#include <vector>

#include "sim/dxf/dxf_io.h"
#include "sim/model/drawing.h"

namespace kestrel::batch {

inline constexpr const char* kMarkApplication = "KESTREL";

// One cut a piece went through: the reference's handle, the line before that cut, and how many
// pieces the cut left of it (one when it was only shortened).
struct CutRecord {
  std::string reference;
  sim::Vec3 start, end;
  int pieces = 1;
  friend bool operator==(const CutRecord&, const CutRecord&) = default;
};

// The cuts of a piece, the first one first. None when the data is not a mark of ours as the
// cut writes it (then it is left as it is).
[[nodiscard]] std::optional<std::vector<CutRecord>> ParseMarks(const sim::DxfXdata& data);
// The XDATA for these cuts; no pairs (which removes the mark) when there are none.
[[nodiscard]] sim::DxfXdata MarkXdata(const std::vector<CutRecord>& cuts);

}  // namespace kestrel::batch
