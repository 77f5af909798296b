// Picking: two points, the first shown in both number formats, joined by a new line; entities
// selected on screen or picked one at a time, their classes shown; the entities at a picked
// block reference.

#include <cstdint>
#include <string>

#include "app/form72.h"
#include "host/host_objects.h"
#include "host/undo_mark.h"
#include "interact/select_entities.h"
#include "platform/number_format.h"

namespace kestrel {

namespace {

constexpr std::string_view kFirstPrompt = "始点を指示:";
constexpr std::string_view kSecondPrompt = "終点を指示:";
constexpr std::string_view kSeparator = ", ";
constexpr std::int32_t kLineColor = 4;
constexpr double kCircleRadius = 210.0;

constexpr std::string_view kCancelThenC = "C^C";
constexpr std::string_view kPickBlockPrompt = "移動するブロックを選択";

}  // namespace

void TForm72::Button3Click() {
  RunTask([this](HostApplication& app) {
    const HostDocument doc = app.ActiveDocument();
    MinimiseForInput();
    const Variant p1 = doc.Utility().GetPoint(Variant::MissingParam(), std::string(kFirstPrompt));
    const char sep = services().DecimalSeparator();
    const double x = p1.DoubleAt(0);
    const double y = p1.DoubleAt(1);
    Memo1.Add(FormatGeneral(x, sep) + std::string(kSeparator) + FormatGeneral(y, sep));
    Memo1.Add(FormatFixed3(x, sep) + std::string(kSeparator) + FormatFixed3(y, sep));
    const Variant p2 = doc.Utility().GetPoint(p1, std::string(kSecondPrompt));
    UndoMark& mark = EditMark(doc);
    mark.Start();
    const HostLine line = doc.ModelSpace().AddLine(p1, p2);
    line.SetColor(kLineColor);
    (void)doc.ModelSpace().AddCircle(MakePoint3(420, 297, 0), kCircleRadius);
    mark.End();
    app.ZoomWindow(MakePoint3(420, 297, 0), MakePoint3(0, 0, 0));
  });
}

void TForm72::Button4Click() {
  RunTask([this](HostApplication& app) {
    ListSelectedClasses(app, Variant::MissingParam(), Variant::MissingParam(), Memo1.Adder(),
                        [this] { MinimiseForInput(); });
  });
}

void TForm72::Button6Click() {
  RunTask([this](HostApplication& app) {
    // Layer "0" or "TEST", and a text or any type whose name ends in LINE.
    const TypeFilter filter = MakeTypeFilter({{8, "0,TEST"}, {0, "TEXT,*LINE"}});
    ListSelectedClasses(app, filter.types, filter.data, Memo1.Adder(),
                        [this] { MinimiseForInput(); });
  });
}

void TForm72::Button5Click() {
  RunTask([this](HostApplication& app) {
    const HostDocument doc = app.ActiveDocument();
    MinimiseForInput();
    Variant entity(std::int32_t{0});
    Variant point;
    doc.Utility().GetEntity(entity, point, "図形を選択");
    // A pick that left the preset integer fails here, as reading a name off a non-object does.
    if (!entity.IsEmpty()) Memo1.Add(LateGet(entity, "EntityName").ToText());
  });
}

void TForm72::Button25Click() {
  RunTask([this](HostApplication& app) {
    const HostDocument doc = app.ActiveDocument();
    doc.SendCommand(std::string(kCancelThenC));
    MinimiseForInput();
    Variant entity;
    Variant point;
    if (!PickBlockReference(doc, kPickBlockPrompt, entity, point)) return;
    const HostSelectionSet set = doc.ActiveSelectionSet();
    set.Clear();
    set.SelectAtPoint(point);
    Memo1.Add(std::to_string(set.Count()));
  });
}

}  // namespace kestrel
