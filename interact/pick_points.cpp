// Point picking: two picked points, the first shown in both number formats, joined by a new line.

#include <cstdint>
#include <string>

#include "app/form72.h"
#include "host/host_objects.h"
#include "host/undo_mark.h"
#include "platform/number_format.h"

namespace kestrel {

namespace {

constexpr std::string_view kFirstPrompt = "始点を指示:";
constexpr std::string_view kSecondPrompt = "終点を指示:";
constexpr std::string_view kSeparator = ", ";
constexpr std::int32_t kLineColor = 4;
constexpr double kCircleRadius = 210.0;

}  // namespace

void TForm72::Button3Click() {
  RunTask([this](HostApplication& app) {
    const HostDocument doc = app.ActiveDocument();
    MinimiseForInput();
    // No base point for the first pick; the second passes p1 as its base.
    const Variant p1 = doc.Utility().GetPoint(Variant::MissingParam(), std::string(kFirstPrompt));
    // Read once, so both memo lines use the same separator.
    const char sep = services().DecimalSeparator();
    const double x = p1.DoubleAt(0);
    const double y = p1.DoubleAt(1);
    Memo1.Add(FormatGeneral(x, sep) + std::string(kSeparator) + FormatGeneral(y, sep));
    Memo1.Add(FormatFixed3(x, sep) + std::string(kSeparator) + FormatFixed3(y, sep));
    const Variant p2 = doc.Utility().GetPoint(p1, std::string(kSecondPrompt));
    // Fetched and started only after both picks, so a pick that ends in an exception leaves no
    // undo step behind.
    UndoMark& mark = EditMark(doc);
    mark.Start();
    const HostLine line = doc.ModelSpace().AddLine(p1, p2);
    line.SetColor(kLineColor);
    (void)doc.ModelSpace().AddCircle(MakePoint3(420, 297, 0), kCircleRadius);
    // Closed before the zoom: one undo step holds the line, its colour and the circle, and the
    // zoom stays outside it.
    mark.End();
    app.ZoomWindow(MakePoint3(420, 297, 0), MakePoint3(0, 0, 0));
  });
}

}  // namespace kestrel
