// Joining again the lines that cross a block: the counterpart of cutting them at its outline.
#include <cstdint>
#include <optional>
#include <string>

#include "app/form72.h"
#include "geometry/block_extents.h"
#include "geometry/cut_lines.h"
#include "geometry/join_lines.h"
#include "interact/select_entities.h"

namespace kestrel {

std::optional<HostSelectionSet> SelectAcrossBlock(BlockDefinitions& defs, const HostDocument& doc,
                                                  const Variant& blockRef) {
  Variant outline;
  if (!BlockOutline(defs, doc, blockRef, outline, 0.0)) return std::nullopt;
  return SelectLinesCrossing(doc, outline);
}

void TForm72::Button22Click() {
  RunTask([this](HostApplication& app) {
    const HostDocument doc = app.ActiveDocument();
    MinimiseForInput();
    Variant entity;
    if (!PickBlockReference(doc, entity)) return;

    BlockDefinitions defs(services());
    const std::optional<HostSelectionSet> set = SelectAcrossBlock(defs, doc, entity);
    if (!set) return defs.RethrowFailure();
    const std::int32_t count = set->Count();
    Memo1.Add(std::to_string(count));
    UndoMark& mark = EditMark(doc);
    SetTaskSummary(JoinSummary(JoinCollinearLines(*set, count, &mark)));
  });
}

}  // namespace kestrel
