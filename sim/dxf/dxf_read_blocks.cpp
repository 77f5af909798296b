// Reading the BLOCKS section: each BLOCK becomes a definition (or names a layout's block),
// whose entities dxf_read_entities.cpp reads.

#include <fmt/format.h>

#include "sim/dxf/dxf_reader.h"

namespace kestrel::sim::dxf {

void Reader::Block(std::span<const Pair> obj) {
  inBlock_ = true;
  block_.reset();
  blockPaper_ = false;
  const std::string name = Decode(TextOf(obj, 2));
  if (Trim(name).empty()) {
    Warn(obj.front().line, "a block without a name; its entities are dropped");
    return;
  }
  const std::string upper = AsciiUpperCase(name);
  if (upper.starts_with("*PAPER_SPACE") || upper == "$PAPER_SPACE") {
    blockPaper_ = true;
    block_ = kModelSpace;
    return;
  }
  if (upper == "*MODEL_SPACE" || upper == "$MODEL_SPACE") {
    block_ = kModelSpace;
    return;
  }
  if (!filledBlocks_.insert(upper).second) {
    Warn(obj.front().line,
         fmt::format("block '{}' is defined again; the first definition is kept", name));
    return;
  }
  Vec3 base{RealOf(obj, 10, 0), RealOf(obj, 20, 0), RealOf(obj, 30, 0)};
  for (double v : {base.x, base.y, base.z}) {
    if (!std::isfinite(v) || std::abs(v) > kMaxMagnitude) base = {};
  }
  if (const std::optional<SpaceId> known = d_.FindBlock(name)) {
    // Referred to before its definition: the empty definition made then is this one.
    undefined_.erase(upper);
    d_.DefineBlock(*known, name, base);
    block_ = known;
    return;
  }
  block_ = d_.AddBlock(name, base);
}

}  // namespace kestrel::sim::dxf
