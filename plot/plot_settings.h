#pragma once

#include "host/host_objects.h"

namespace kestrel {

// A name list the host returns: an array of texts; no array or no element means no names.
[[nodiscard]] bool HasNames(const Variant& names);

// The user picks the window to plot: a point, then the opposite corner. False when a pick ended
// without a point (cancelled); p1 and p2 then hold what was picked before it.
[[nodiscard]] bool PickPlotWindow(const HostDocument& doc, Variant& p1, Variant& p2);
// The active layout gets the fixed plot profile for the window p1, p2 (in picking order); the
// document is activated and regenerated, and the device named at the host's prompt.
void SetWindowPlot(const HostDocument& doc, const Variant& p1, const Variant& p2);
// The host's plot preview, one copy; returns when the preview ends.
void PreviewPlot(const HostDocument& doc);
// "Printing : " and the drawing's name at the host's prompt.
void PromptPrinting(const HostDocument& doc);

}  // namespace kestrel
