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

std::optional<int> JoinAcrossArray(BlockDefinitions& defs, const HostDocument& doc,
                                   const Variant& blockRef, UndoMark* mark, LockedLayers* locks,
                                   std::int32_t& selected) {
  Variant first;
  if (!BlockOutline(defs, doc, blockRef, first, 0.0)) return std::nullopt;
  int joined = 0;
  for (const Variant& outline :
       CellOutlines(HostBlockReference::From(HostObject(blockRef.ToDispatch())), first)) {
    const HostSelectionSet set = SelectLinesCrossing(doc, outline);
    selected += set.Count();
    joined += JoinCollinearLines(set, mark, locks);
  }
  return joined;
}

std::string TForm72::JoinedOrNothing(int joined, std::int32_t locked) const {
  const std::string text = JoinSummary(joined, locked);
  return text.empty() ? Say(status::kNothingToJoin) : text;
}

void TForm72::Button22Click() {
  RunTask([this](HostApplication& app) {
    const HostDocument doc = app.ActiveDocument();
    MinimiseForInput();
    Variant entity;
    bool array = false;
    if (!PickBlockReferenceOrArray(doc, entity, array)) {
      return SetTaskSummary(Say(status::kNotABlockReference));
    }

    BlockDefinitions defs(services());
    if (array) {  // every cell in turn; the memo shows the lines of all the cells' selections
      UndoMark& mark = EditMark(doc);
      LockedLayers locks(doc);
      std::int32_t selected = 0;
      const std::optional<int> joined = JoinAcrossArray(defs, doc, entity, &mark, &locks, selected);
      if (!joined) return defs.RethrowFailure();
      Memo1.Add(std::to_string(selected));
      SetTaskSummary(JoinedOrNothing(*joined, locks.left()));
      return;
    }
    const std::optional<HostSelectionSet> set = SelectAcrossBlock(defs, doc, entity);
    if (!set) return defs.RethrowFailure();
    const std::int32_t count = set->Count();
    Memo1.Add(std::to_string(count));
    UndoMark& mark = EditMark(doc);
    LockedLayers locks(doc);
    const int joined = JoinCollinearLines(*set, count, &mark, &locks);
    SetTaskSummary(JoinedOrNothing(joined, locks.left()));
  });
}

}  // namespace kestrel
