#pragma once

#include <string>

#include "host/host_objects.h"
#include "host/undo_mark.h"
#include "platform/services.h"

namespace kestrel {

// After a line from p1 to p2 was drawn: the lines it continues merged with it, then the lines cut
// back at every block reference the drawn line runs across, each definition read once for all
// of them. The mark is started before the first edit. A failure at one block does not keep the
// others from being cut; the first is let out once all were tried. Returns the status line's
// summary of what was joined and cut.
[[nodiscard]] std::string JoinAndCutAlong(Services& services, const HostDocument& doc,
                                          const Variant& p1, const Variant& p2, UndoMark& mark);

}  // namespace kestrel
