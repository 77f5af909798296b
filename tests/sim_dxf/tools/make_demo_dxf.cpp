// Writes the run command's demo drawing as a DXF file: make_demo_dxf assets/demo.dxf

#include <cstdio>
#include <exception>

#include "sim/demo.h"
#include "sim/dxf/dxf_io.h"
#include "sim/sim_host.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.dxf\n", argv[0]);
    return 2;
  }
  try {
    kestrel::sim::SimHost host;
    kestrel::sim::BuildDemoDrawing(host);
    kestrel::sim::WriteDxf(host.drawing(), argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
