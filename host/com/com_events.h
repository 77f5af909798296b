#pragma once

// The host's document events over COM: the document's connection point, a sink that hears its
// event members by name through the source interface's type information, and what a probe reads
// of those connection points without subscribing.

#include <oaidl.h>

#include <memory>
#include <vector>

#include "host/host_events.h"
#include "host/probe.h"

namespace kestrel::com {

// Subscribes sink to the events of the document's connection point whose interface has the
// members of kHostEventMembers. The events come as calls into this thread, through its message
// pump; the connection unsubscribes when it goes. Throws HostError (kNoInterface when the object
// has no such connection point).
[[nodiscard]] std::unique_ptr<HostEventConnection> AdviseComEvents(
    IDispatch* document, std::shared_ptr<HostEventSink> sink);

// The object's connection points; none when it has no container. Throws HostError when a call
// of the container fails.
[[nodiscard]] std::vector<ProbeEventSource> DescribeEventSources(IDispatch* object);

}  // namespace kestrel::com
