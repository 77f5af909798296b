#pragma once

#include <string>
#include <vector>

#include "geometry/block_extents.h"
#include "host/host_objects.h"
#include "host/undo_mark.h"
#include "platform/services.h"

namespace kestrel {

// What cutting changed, for the status line.
struct CutTally {
  int cut = 0;     // lines shortened or split
  int split = 0;   // of them, split in two
  int blocks = 0;  // blocks at which some line was cut
  int cells = 0;   // outlines cut at: one per plain reference, every cell of an array
  int locked = 0;  // lines on a locked layer left as they are
};

// Cuts every line that enters the block reference's outline back to it, reading definitions
// through `defs`. Lets a failure out, once the temporary outline is gone; lines cut before it stay
// cut.
// The mark, when given, is started before the first edit. False: the reference shows no outline,
// and nothing was looked at.
// `array`: the reference is an array (class "AcDbMInsertBlock"), cut at the outline of every
// cell; its columns, rows and spacings are read only then. The (first cell's) outline cut at goes
// to `outlineOut` when given.
bool CutAtBlock(BlockDefinitions& defs, const HostDocument& doc, const HostBlockReference& blockRef,
                CutTally& tally, UndoMark* mark = nullptr, bool array = false,
                Variant* outlineOut = nullptr);
// The outlines of every cell of an array of references, row by row, from the first cell's outline:
// reads its columns, rows, spacings and rotation.
[[nodiscard]] std::vector<Variant> CellOutlines(const HostBlockReference& blockRef,
                                                const Variant& first);
// Fills the document's active selection set with the lines that cross or lie inside `outline`.
[[nodiscard]] HostSelectionSet SelectLinesCrossing(const HostDocument& doc, const Variant& outline);

}  // namespace kestrel
