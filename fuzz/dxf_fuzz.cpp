// libFuzzer target for the DXF reader: whatever the bytes, reading either fails with DxfError or
// gives a drawing whose geometry is finite and which the kernel can measure.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sim/dxf/dxf_io.h"
#include "tests/sim_dxf/finite_drawing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kestrel::sim::Drawing d;
  try {
    kestrel::sim::ReadDxfText(text, d, "fuzz");
  } catch (const kestrel::sim::DxfError&) {
    return 0;
  }
  if (!kestrel::sim::testing::AllFinite(d)) __builtin_trap();
  (void)d.Extents();  // the kernel walks every reference, nested ones included
  return 0;
}
