#pragma once

// The probe's walk over a running host: reaches each object the tool uses, as the tool reaches
// it, without changing the drawing, and judges every member of the table on it.

#include <functional>
#include <vector>

#include "host/dispatch.h"
#include "host/probe.h"

namespace kestrel {

// What the host says of a member of the object (its DISPID and its forms); on Windows, the
// object's GetIDsOfNames and type information.
using DescribeMember = std::function<FoundMember(Dispatch& object, const HostMember& member)>;

// Reads only properties the tool reads, and reaches entities and a block definition by position
// (Item(i)), never by creating them; the state object through GetAcadState, as the tool does.
// Members of an object that cannot be reached (a drawing with no line) are rows not reached.
[[nodiscard]] std::vector<ProbeRow> ProbeHost(const DispatchPtr& application,
                                              const DescribeMember& describe);

}  // namespace kestrel
