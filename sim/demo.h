#pragma once

namespace kestrel::sim {

class SimHost;
struct HostConfig;

// The drawing the run command opens: wires running through symbol blocks (some rotated and
// scaled), pieces already cut at a block, collinear pieces to join, a block "ACON2H-1" with
// attribute definitions, and the layers "0", "TEST", one switched off and one frozen.
void BuildDemoDrawing(SimHost& host);

// The host as the run command starts it, whatever drawing it opens: a few plot devices with their
// papers and a few plot style tables, so that the printer list and the paper sizes have something
// to choose from. "pdfFactory" with "A4" and "monochrome.ctb" stay available for the plot preview.
[[nodiscard]] HostConfig DemoHostConfig();

}  // namespace kestrel::sim
