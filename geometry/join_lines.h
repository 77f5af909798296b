#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "geometry/block_extents.h"
#include "geometry/locked_layers.h"
#include "host/host_objects.h"
#include "host/undo_mark.h"

namespace kestrel {

inline constexpr double kJoinTolerance = 1e-9;  // drawing units, absolute

[[nodiscard]] bool SegmentsJoinable(const Variant& a1, const Variant& a2, const Variant& b1,
                                    const Variant& b2, double tolerance);
double FarthestPair(const Variant& p0, const Variant& p1, const Variant& p2, const Variant& p3,
                    Variant& outA, Variant& outB);
// Merges the collinear lines of a filled selection set; every member must be a line. Each line's
// end points and properties are read once. Returns the number of pairs joined. The mark, when
// given, is started before the first merge.
// Lines on a locked layer are left as they are and counted in `locks`, when given.
int JoinCollinearLines(const HostSelectionSet& set, UndoMark* mark = nullptr,
                       LockedLayers* locks = nullptr);
// The same over the set's members as the caller has walked them, in the set's order.
int JoinCollinearLines(std::span<const HostEntity> lines, UndoMark* mark,
                       LockedLayers* locks = nullptr);
// The lines the user selected, joined in the set's order whatever their layer, line type and
// colour: each line in turn, up to the last but one, is joined into the first later one that
// continues it; the set is counted anew for every line. `count` is the set's count as the caller
// read it. Returns the number of pairs joined; the mark, when given, is started before the first.
int JoinLinesInTurn(const HostSelectionSet& set, std::int32_t count, UndoMark* mark,
                    LockedLayers* locks);
// The active selection set filled with the lines that cross or lie inside the outline of a block
// reference, which the join then merges; none when the reference shows no outline (a failure
// that kept it from showing one is left in `defs`).
[[nodiscard]] std::optional<HostSelectionSet> SelectAcrossBlock(BlockDefinitions& defs,
                                                                const HostDocument& doc,
                                                                const Variant& blockRef);
// The join at every cell of an array of references in turn, each over the lines that cross or
// lie inside that cell's outline; none when the reference shows no outline. `selected` adds up
// the lines each cell's selection held.
[[nodiscard]] std::optional<int> JoinAcrossArray(BlockDefinitions& defs, const HostDocument& doc,
                                                 const Variant& blockRef, UndoMark* mark,
                                                 LockedLayers* locks, std::int32_t& selected);

}  // namespace kestrel
