// Joining again the lines that cross a block: the counterpart of cutting them at its outline.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "geometry/block_extents.h"
#include "geometry/cut_lines.h"
#include "geometry/join_lines.h"

namespace kestrel {

std::optional<HostSelectionSet> SelectAcrossBlock(BlockDefinitions& defs, const HostDocument& doc,
                                                  const Variant& blockRef) {
  Variant outline;
  if (!BlockOutline(defs, doc, blockRef, outline, 0.0)) return std::nullopt;
  return SelectLinesCrossing(doc, outline);
}

// `selected` is only added to, so the caller sets its starting value; without an outline it stays
// untouched and the result is none, not 0.
std::optional<int> JoinAcrossArray(BlockDefinitions& defs, const HostDocument& doc,
                                   const Variant& blockRef, UndoMark* mark, LockedLayers* locks,
                                   std::int32_t& selected) {
  Variant first;
  if (!BlockOutline(defs, doc, blockRef, first, 0.0)) return std::nullopt;
  int joined = 0;
  for (const Variant& outline :
       CellOutlines(HostBlockReference::From(HostObject(blockRef.ToDispatch())), first)) {
    // Selected anew for each cell, after the joins of the cells before it, so a line reaching into
    // two cells counts in both.
    const std::vector<HostEntity> lines = AllItems(SelectLinesCrossing(doc, outline));
    selected += static_cast<std::int32_t>(lines.size());
    // Each line joins into at most one later line: three collinear pieces merge 0 into 1, then 1
    // into 2, adding 2.
    joined += JoinCollinearLines(lines, mark, locks);
  }
  return joined;
}

}  // namespace kestrel
