// Entity creation: two closed polylines, and a block inserted without its attribute prompts and
// handed to the host's paste.

#include <cstdint>
#include <string>
#include <vector>

#include "app/form72.h"
#include "host/host_objects.h"
#include "host/undo_mark.h"
#include "interact/wait_for_command.h"
#include "platform/text.h"

namespace kestrel {

// A dynamic array of doubles.
using TDblAry = std::vector<double>;

namespace {

constexpr std::int32_t kFirstColor = 4;
constexpr std::int32_t kSecondColor = 2;

constexpr std::string_view kBlockName = "ACON2H-1";
constexpr std::string_view kAttdefClass = "AcDbAttributeDefinition";
constexpr std::string_view kCancelTwice = "^C^C";
// Puts the entity created last on the clipboard with the base point (0, 0, 0).
constexpr std::string_view kCopyLast = "copybase\rlast\r\r0,0,0\r";
constexpr std::string_view kPaste = "pasteclip\r";
constexpr int kWaitPasses = 600;  // about a minute of 100 ms pauses

}  // namespace

void TForm72::Button7Click() {
  RunTask([this](HostApplication& app) {
    const HostDocument doc = app.ActiveDocument();
    UndoMark& mark = EditMark(doc);
    mark.Start();
    const TDblAry first{100, 200, 300, 200, 300, 0, 100, 0};
    const Variant coords1 = MakeCoordList(first);
    const HostPolyline p1 = doc.ModelSpace().AddLightWeightPolyline(coords1);
    p1.SetClosed(true);
    p1.SetColor(kFirstColor);
    const Variant coords2 = MakeCoordList({200, 100, 200, 300, 0, 300, 0, 100});
    const HostPolyline p2 = doc.ModelSpace().AddLightWeightPolyline(coords2);
    p2.SetColor(kSecondColor);
    p2.SetClosed(true);
  });
}

void TForm72::Button12Click() {
  RunTask([this](HostApplication& app) {
    const Variant origin = MakePoint3(0, 0, 0);
    const HostDocument doc = app.ActiveDocument();
    const std::string wanted = AsciiUpperCase(kBlockName);
    const HostBlocks blocks = doc.Blocks();
    const std::int32_t n = blocks.Count();
    bool found = false;
    for (std::int32_t i = 0; i < n; ++i) {
      const HostBlock def = blocks.Item(i);
      if (AsciiUpperCase(def.Name()) != wanted) continue;
      const std::int32_t m = def.Count();
      for (std::int32_t j = 0; j < m; ++j) {
        const HostEntity e = def.Item(j);
        if (e.ObjectName() != kAttdefClass) continue;
        const HostAttributeDefinition attdef = HostAttributeDefinition::From(e);
        if (!attdef.Constant()) Memo1.Add(attdef.TagString());
      }
      found = true;
      break;  // only the first matching definition
    }
    if (!found) return;

    // The reference lives only for the copy: its insertion and deletion are one step, and the
    // host's paste is a step of its own.
    UndoMark& mark = EditMark(doc);
    mark.Start();
    const HostBlockReference ref = doc.ModelSpace().InsertBlock(origin, wanted, 1.0, 1.0, 1.0, 0.0);
    // The reference exists only to be copied: it must not stay in the drawing when the copy fails.
    try {
      doc.SendCommand(std::string(kCancelTwice));
      doc.SendCommand(std::string(kCopyLast));
    } catch (...) {
      DeleteTemporary(ref);  // a reference that stays is what the task then reports
      throw;
    }
    DeleteTemporary(ref);
    mark.End();

    MinimiseForInput();
    doc.SendCommand(std::string(kPaste));
    (void)PauseUntil(
        services(),
        [&]() -> std::optional<WaitEnd> {
          if (Closed()) return WaitEnd::kClosed;
          if (services().IsEscapeDown()) return WaitEnd::kEscape;
          if (app.GetAcadState().IsQuiescent()) return WaitEnd::kIdle;
          return std::nullopt;
        },
        kWaitPasses);
  });
}

}  // namespace kestrel
