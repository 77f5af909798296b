// Joining again the lines that cross a block: the counterpart of cutting them at its outline.
#include <cstdint>
#include <string>

#include "app/form72.h"
#include "geometry/block_extents.h"
#include "geometry/join_lines.h"
#include "geometry/point_ops.h"
#include "interact/select_entities.h"

namespace kestrel {

void TForm72::Button22Click() {
  RunTask([this](HostApplication& app) {
    const HostDocument doc = app.ActiveDocument();
    MinimiseForInput();
    Variant entity;
    if (!PickBlockReference(doc, entity)) return;

    BlockDefinitions defs(services());
    Variant outline;
    if (!BlockOutline(defs, doc, entity, outline, 0.0)) return defs.RethrowFailure();

    const TypeFilter filter = MakeTypeFilter({{0, "LINE"}});
    const HostSelectionSet set = doc.ActiveSelectionSet();
    set.Clear();
    set.SelectByPolygon(HostSelectionSet::kCrossingPolygon, CoordsTo3D(outline), filter.types,
                        filter.data);
    Memo1.Add(std::to_string(set.Count()));
    UndoMark& mark = EditMark(doc);
    SetTaskSummary(JoinSummary(JoinCollinearLines(set, &mark)));
  });
}

}  // namespace kestrel
