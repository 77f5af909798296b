#pragma once

namespace kestrel::sim {

class SimHost;

// The drawing the run command opens: wires running through symbol blocks (some rotated and
// scaled), pieces already cut at a block, collinear pieces to join, a block "ACON2H-1" with
// attribute definitions, and the layers "0", "TEST", one switched off and one frozen.
void BuildDemoDrawing(SimHost& host);

}  // namespace kestrel::sim
