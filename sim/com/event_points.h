#pragma once

// The document's events served to other processes: a connection point container over a served
// object that raises host events, whose one connection point is of the document's event
// interface. A client's sink is called by IDispatch::Invoke with the DISPIDs below, which the
// type library's description of that interface gives.

#include <ocidl.h>

#include <cstddef>
#include <iterator>

#include "host/com/com_owners.h"
#include "host/dispatch.h"
#include "host/host_events.h"

namespace kestrel::sim {

// The event interface's name in the type library.
inline constexpr wchar_t kDocumentEventsName[] = L"IHostDocumentEvents";

// The DISPID of the event member at this place in kHostEventMembers. Numbered against that
// order on purpose: a sink that did not find the members by name would hear the wrong events.
[[nodiscard]] constexpr DISPID DocumentEventId(std::size_t member) noexcept {
  return static_cast<DISPID>(0x201 + (std::size(kHostEventMembers) - 1 - member));
}

// Whether the object raises events a connection point can serve.
[[nodiscard]] bool RaisesEvents(const Dispatch& object) noexcept;

// A new container (one reference, the caller's) for owner, the served object over source.
[[nodiscard]] com::com_ptr<IConnectionPointContainer> ServeEventPoints(IDispatch* owner,
                                                                       DispatchPtr source);

// Drops every client's subscription: the server ends, and no sink is called or released after
// its apartment is gone.
void DropEventConnections() noexcept;

}  // namespace kestrel::sim
