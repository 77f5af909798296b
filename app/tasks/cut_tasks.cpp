// Cutting lines back at block references: at one the user picks, and at every one a line the
// user draws runs across, after merging that line with the lines it continues.

#include <cstdint>
#include <string>

#include "app/form72.h"
#include "app/task_summaries.h"
#include "geometry/block_extents.h"
#include "geometry/cut_lines.h"
#include "geometry/single_line_cut.h"
#include "host/host_objects.h"
#include "host/undo_mark.h"
#include "interact/select_entities.h"
#include "interact/wait_for_command.h"

namespace kestrel {

namespace {

constexpr std::string_view kLineClass = "AcDbLine";

}  // namespace

bool TForm72::PickBlockForTask(const HostDocument& doc, Variant& entity, bool& array) {
  MinimiseForInput();
  if (PickBlockReferenceOrArray(doc, entity, array)) return true;
  SetTaskSummary(Say(status::kNotABlockReference));
  return false;
}

void TForm72::Button21Click() {
  RunTask([this](HostApplication& app) {
    const HostDocument doc = app.ActiveDocument();
    Variant entity;
    bool array = false;
    if (!PickBlockForTask(doc, entity, array)) return;
    // The handle is read once; the reference is the one picked, not looked up again by it.
    const std::string handle = LateGet(entity, "Handle").ToText();
    Memo1.Add(handle);
    BlockDefinitions defs(services());
    CutTally tally;
    UndoMark& mark = EditMark(doc);
    // The pick said it is a block reference: its members are asked by name, with no cast.
    CutAtBlock(defs, doc, HostBlockReference(entity.ToDispatch()), tally, &mark, array);
    const std::string cut = SayCut(tally, SayAtBlock(handle, Language()), Language());
    SetTaskSummary(cut.empty() ? Say(status::kNoLineCrosses, {handle}) : cut);
  });
}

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
        const std::string summary =
            SayAlong(JoinAndCutAlong(services(), doc, p1, p2, mark), Language());
        SetTaskSummary(summary.empty() ? Say(status::kNothingAlongTheLine) : summary);
      },
      TaskStyle{.clearMemo = false, .restoreAfterGuard = false});
}

}  // namespace kestrel
