// Joining lines: those the user selects, and again those that cross a picked block reference.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/form72.h"
#include "app/task_summaries.h"
#include "geometry/block_extents.h"
#include "geometry/join_lines.h"
#include "geometry/locked_layers.h"
#include "host/host_objects.h"
#include "host/undo_mark.h"
#include "interact/select_entities.h"

namespace kestrel {

void TForm72::Button19Click() {
  RunTask([this](HostApplication& app) {
    const TypeFilter filter = MakeTypeFilter({{0, "LINE"}});
    const HostDocument doc = app.ActiveDocument();
    const HostSelectionSet set = doc.ActiveSelectionSet();
    set.Clear();
    set.SelectOnScreen(filter.types, filter.data);
    const std::int32_t count = set.Count();
    if (count < 2) return SetTaskSummary(Say(status::kNothingToJoin));
    UndoMark& mark = EditMark(doc);
    LockedLayers locks(doc);
    const int joined = JoinLinesInTurn(set, count, &mark, &locks);
    SetTaskSummary(JoinedOrNothing(joined, locks.left()));
  });
}

std::string TForm72::JoinedOrNothing(int joined, std::int32_t locked) const {
  const std::string text = SayJoined(joined, locked, Language());
  return text.empty() ? Say(status::kNothingToJoin) : text;
}

void TForm72::Button22Click() {
  RunTask([this](HostApplication& app) {
    const HostDocument doc = app.ActiveDocument();
    Variant entity;
    bool array = false;
    if (!PickBlockForTask(doc, entity, array)) return;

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
    // The memo shows how many lines the walk gave: the set's count, not asked for apart.
    const std::vector<HostEntity> lines = AllItems(*set);
    Memo1.Add(std::to_string(lines.size()));
    UndoMark& mark = EditMark(doc);
    LockedLayers locks(doc);
    const int joined = JoinCollinearLines(lines, &mark, &locks);
    SetTaskSummary(JoinedOrNothing(joined, locks.left()));
  });
}

}  // namespace kestrel
