#pragma once

#include <string>

#include "geometry/cut_lines.h"
#include "host/host_objects.h"
#include "host/undo_mark.h"
#include "platform/services.h"

namespace kestrel {

// What the drawn line's merge and cuts changed.
struct AlongResult {
  int joined = 0;  // pairs of lines merged
  CutTally cut;    // the cuts at the blocks, and the lines of either step left on locked layers
};

// After a line from p1 to p2 was drawn: the lines it continues merged with it, then the lines cut
// back at every block reference the drawn line runs across, each definition read once for all
// of them. The mark is started before the first edit. A failure at one block does not keep the
// others from being cut; the first is let out once all were tried. Returns what was joined and
// cut.
[[nodiscard]] AlongResult JoinAndCutAlong(Services& services, const HostDocument& doc,
                                          const Variant& p1, const Variant& p2, UndoMark& mark);

}  // namespace kestrel
