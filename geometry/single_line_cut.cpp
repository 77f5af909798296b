// One line drawn with the host's own line command, merged with the lines it continues and cut
// back at every block reference it runs across.

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "app/form72.h"
#include "geometry/cut_lines.h"
#include "geometry/join_lines.h"
#include "geometry/point_ops.h"
#include "interact/wait_for_command.h"

namespace kestrel {

namespace {

// One block reference found along the new line, kept by its handle text.
struct Fblk {
  std::string sHnd;
};

constexpr std::string_view kLineClass = "AcDbLine";
constexpr double kEnvelopeHalfWidth = 0.01;  // drawing units around the new line
constexpr std::int16_t kEntityTypeCode = 0;

}  // namespace

void TForm72::Button24Click() {
  RunTask(
      [this](HostApplication& app) {
        // Memo1 is emptied only once a host was found: without one it keeps what it showed.
        Memo1.Clear();
        // The wait, the selections and each cut reach the same model space and selection set.
        const HostDocument doc = app.ActiveDocument().KeepingItsObjects();
        if (DrawOneLineMinimised(doc) != kWaitEntityAdded) return;

        const HostModelSpace space = doc.ModelSpace();
        const HostEntity newest = space.Item(space.Count() - 1);
        const std::string className = newest.ObjectName();
        Memo1.Add(className);
        if (className != kLineClass) return;
        const HostLine line(newest.dispatch());  // a line, as its class said: no cast
        const Variant p1 = line.StartPoint();
        const Variant p2 = line.EndPoint();

        // The host's line command was its own step; the merge and the cuts are one more.
        UndoMark& mark = EditMark(doc);
        // Both selections use the envelope of the line as drawn, not of the merged line.
        const Variant envelope = SegmentEnvelope(p1, p2, kEnvelopeHalfWidth);
        const HostSelectionSet set = doc.ActiveSelectionSet();
        TypeFilter filter = MakeTypeFilter({{kEntityTypeCode, "LINE"}});

        set.Clear();
        filter.data.At(0) = Variant("LINE");
        set.SelectByPolygon(HostSelectionSet::kCrossingPolygon, envelope, filter.types,
                            filter.data);
        LockedLayers locks(doc);
        const std::int32_t lines = set.Count();
        const int joined = lines >= 1 ? JoinCollinearLines(set, lines, &mark, &locks) : 0;

        set.Clear();
        filter.data.At(0) = Variant("INSERT");
        set.SelectByPolygon(HostSelectionSet::kCrossingPolygon, envelope, filter.types,
                            filter.data);
        std::vector<Fblk> blocks;
        const std::int32_t found = set.Count();
        if (found >= 1) {
          blocks.resize(static_cast<std::size_t>(found));
          for (std::int32_t i = 0; i < found; ++i) {
            // The filter let block references only: each is asked by name, with no cast.
            blocks[static_cast<std::size_t>(i)].sHnd =
                HostBlockReference(set.Item(i).dispatch()).Handle();
          }
        }
        // The handles are collected first: each cut refills the document's selection set. A
        // failure at one block does not keep the others from being cut; the first one is
        // reported once all have been tried. Each definition is read once for all of them.
        BlockDefinitions defs(services());
        CutTally tally;
        tally.locked = locks.left();  // said once, after the cuts
        std::exception_ptr failure;
        for (const Fblk& block : blocks) {
          try {
            CutAtBlock(defs, doc, HostBlockReference(doc.HandleToObject(block.sHnd).dispatch()),
                       tally, &mark);
          } catch (const std::exception&) {
            if (!failure) failure = std::current_exception();
          }
        }
        if (failure) std::rethrow_exception(failure);
        std::string summary = JoinSummary(joined);
        const std::string cut = CutSummary(
            tally, tally.blocks == 1 ? "1 block" : std::to_string(tally.blocks) + " blocks");
        if (!summary.empty() && !cut.empty()) summary += "; ";
        SetTaskSummary(summary + cut);
      },
      TaskStyle{.clearMemo = false, .restoreAfterGuard = false});
}

}  // namespace kestrel
