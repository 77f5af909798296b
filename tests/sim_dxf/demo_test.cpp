// The demo drawing on disk is the one the run command builds in code.

#include "sim/demo.h"
#include "sim/sim_host.h"
#include "tests/sim_dxf/round_trip.h"

namespace kestrel::sim {
namespace {

TEST(DemoDrawing, TheFileHoldsTheDrawingBuiltInCode) {
  SimHost host;
  BuildDemoDrawing(host);
  Drawing fromFile;
  const DxfReport r = ReadDxf(KESTREL_DEMO_DXF, fromFile);
  EXPECT_TRUE(r.warnings.empty());
  SCOPED_TRACE("regenerate with: kestrel_make_demo_dxf assets/demo.dxf");
  testing::ExpectSameDrawing(host.drawing(), fromFile);
}

}  // namespace
}  // namespace kestrel::sim
