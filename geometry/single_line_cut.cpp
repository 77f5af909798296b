// One line drawn with the host's own line command, merged with the lines it continues and cut
// back at every block reference it runs across.

#include "geometry/single_line_cut.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "geometry/cut_lines.h"
#include "geometry/join_lines.h"
#include "geometry/locked_layers.h"
#include "geometry/point_ops.h"

namespace kestrel {

namespace {

// One block reference found along the new line, kept by its handle text and reached through
// the object the selection gave: nothing between can change which object a handle names.
struct Fblk {
  std::string sHnd;
  HostBlockReference reference;
};

constexpr double kEnvelopeHalfWidth = 0.01;  // drawing units around the new line
constexpr std::int16_t kEntityTypeCode = 0;

}  // namespace

AlongResult JoinAndCutAlong(Services& services, const HostDocument& doc, const Variant& p1,
                            const Variant& p2, UndoMark& mark) {
  // Both selections use the envelope of the line as drawn, not of the merged line.
  const Variant envelope = SegmentEnvelope(p1, p2, kEnvelopeHalfWidth);
  const HostSelectionSet set = doc.ActiveSelectionSet();
  TypeFilter filter = MakeTypeFilter({{kEntityTypeCode, "LINE"}});

  set.Clear();
  filter.data.At(0) = Variant("LINE");
  set.SelectByPolygon(HostSelectionSet::kCrossingPolygon, envelope, filter.types, filter.data);
  LockedLayers locks(doc);
  const int joined = JoinCollinearLines(AllItems(set), &mark, &locks);

  set.Clear();
  filter.data.At(0) = Variant("INSERT");
  set.SelectByPolygon(HostSelectionSet::kCrossingPolygon, envelope, filter.types, filter.data);
  std::vector<Fblk> blocks;
  HostItemWalk walk(set);
  while (std::optional<HostEntity> found = walk.Next()) {
    // The filter let block references only: each is asked by name, with no cast.
    Fblk& block = blocks.emplace_back();
    block.reference = HostBlockReference(found->dispatch());
    block.sHnd = block.reference.Handle();
  }
  // The references are collected first: each cut refills the document's selection set. A
  // failure at one block does not keep the others from being cut; the first one is
  // reported once all have been tried. Each definition is read once for all of them.
  BlockDefinitions defs(services);
  CutTally tally;
  tally.locked = locks.left();  // said once, after the cuts
  std::exception_ptr failure;
  for (const Fblk& block : blocks) {
    try {
      CutAtBlock(defs, doc, block.reference, tally, &mark);
    } catch (const std::exception&) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
  return {joined, tally};
}

}  // namespace kestrel
