// Outlines of a picked block reference drawn into the drawing: from its definition, from the
// pieces it explodes into, from its bounding box; and the points where a line crosses one.

#include <cstdint>
#include <exception>
#include <string>

#include "app/form72.h"
#include "geometry/block_extents.h"
#include "geometry/intersect_block.h"
#include "geometry/layers.h"
#include "host/host_objects.h"
#include "host/undo_mark.h"
#include "interact/select_entities.h"

namespace kestrel {

// The outline is worked out in full before the undo mark starts, so a cancelled pick or a failed
// outline returns before anything is drawn.
void TForm72::Button11Click() {
  RunTask([this](HostApplication& app) {
    const HostDocument doc = app.ActiveDocument();
    MinimiseForInput();
    Variant entity;
    if (!PickBlockReference(doc, entity)) return;
    BlockDefinitions defs(services());
    Variant outline;
    // A false result gives no reason by itself: defs is asked to rethrow the failure, which leaves
    // the task here.
    if (!BlockOutline(defs, doc, entity, outline, 0.0)) return defs.RethrowFailure();
    UndoMark& mark = EditMark(doc);
    mark.Start();
    AddClosedOutline(doc, outline);
  });
}

void TForm72::Button9Click() {
  RunTask([this](HostApplication& app) {
    const HostDocument doc = app.ActiveDocument();
    MinimiseForInput();
    Variant entity;
    if (!PickBlockReference(doc, entity)) return;

    LayerStates layers(services());
    // Taken after the pick, so the time shown covers the drawing work and not the user's choosing.
    const std::uint32_t start = services().TickCount();
    // The exploded copies come and go inside the task's step; only the box stays.
    UndoMark& mark = EditMark(doc);
    mark.Start();
    DrawExplodedExtents(layers, doc, entity, Memo1.Adder());
    Memo1.Add(ElapsedLine(start, services().TickCount()));
  });
}

// Takes the two corners the reference itself reports, with no definition read and nothing
// exploded. They are read before the mark starts, so a failure there comes before any edit.
void TForm72::Button13Click() {
  RunTask([this](HostApplication& app) {
    const HostDocument doc = app.ActiveDocument();
    MinimiseForInput();
    Variant entity;
    if (!PickBlockReference(doc, entity)) return;
    const std::uint32_t start = services().TickCount();
    Variant p, q;
    LateBoundingBox(entity, p, q);
    UndoMark& mark = EditMark(doc);
    mark.Start();
    AddClosedBox(doc, p, q);
    Memo1.Add(ElapsedLine(start, services().TickCount()));
  });
}

// Two picks in turn, a line and then a block reference; the memo gets each class name before it is
// tested, so a wrong pick still shows what it was.
void TForm72::Button20Click() {
  TaskStyle style;
  style.clearMemo = false;  // each click appends to what is there
  RunTask(
      [this](HostApplication& app) {
        // Failures end here as one memo line instead of passing out of the task's function.
        try {
          const HostDocument doc = app.ActiveDocument();

          Variant line;
          Variant pickPoint;
          try {
            doc.Utility().GetEntity(line, pickPoint, "線分を選択");
          } catch (const std::exception&) {
            // A cancelled pick leaves the entity empty.
          }
          if (line.IsEmpty()) return;
          const std::string lineName = LateGet(line, "EntityName").ToText();
          Memo1.Add(lineName);
          if (lineName != "AcDbLine") return;

          Variant block;
          try {
            // Overwrites the first pick's point, which nothing below reads.
            doc.Utility().GetEntity(block, pickPoint, "ブロックを選択");
          } catch (const std::exception&) {
          }
          if (block.IsEmpty()) return;
          const std::string blockName = LateGet(block, "EntityName").ToText();
          Memo1.Add(blockName);
          if (blockName != "AcDbBlockReference") return;
          Memo1.Add("true");

          const Variant hits = LateCall(block, "IntersectWith", line, std::int32_t{0});
          // The points come as one flat list, three coordinates each: a single crossing shows 0
          // and 2, two show 0 and 5.
          Memo1.Add(std::to_string(hits.LowerBound()));
          Memo1.Add(std::to_string(hits.UpperBound()));

          Variant first;
          Variant second;
          // A span of zero means both ends are the same point, and a second circle would lie
          // exactly on the first.
          const bool twoPoints = PointListSpan(hits, first, second) > 0.0;
          UndoMark& mark = EditMark(doc);
          mark.Start();
          (void)doc.ModelSpace().AddCircle(first, 0.5);
          if (twoPoints) (void)doc.ModelSpace().AddCircle(second, 0.5);
        } catch (const std::exception&) {
          Memo1.Add("error");
        }
      },
      style);
}

}  // namespace kestrel
