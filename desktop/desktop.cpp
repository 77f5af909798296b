// Desktop: the host's file dialog, a running spreadsheet, and programs started through the host.

#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "app/form72.h"
#include "host/host_objects.h"

namespace kestrel {

namespace {

constexpr std::string_view kDialogTitle = "Select an DWG file";
// Bar-separated pairs of description and pattern; the leading quote is passed as it is.
constexpr std::string_view kDrawingFilter =
    "\"dwgFiles (*.dwg)|*.dwg|DWG-bmpFiles (*DWG.bmp)|*_DWG.bmp|DXF-bmpFiles (*DXF.bmp)|*_DXF.bmp";
static_assert(kDrawingFilter.size() == 91);
constexpr std::int32_t kDialogOptions = 12;

constexpr std::string_view kSpreadsheetProgId = "Excel.Application";
constexpr std::string_view kCell = "A1";
constexpr std::string_view kCellText = "TEST";

constexpr std::string_view kVerb = "open";
constexpr std::string_view kEditor = "NotePad";
constexpr std::string_view kConfigFile = "nCad.cfg";
constexpr std::string_view kSpreadsheetProgram = "EXCEL";
constexpr std::int32_t kShowNormal = 1;

// The directory part of a path: up to and including its last '\' or ':'; "" when it has neither.
std::string DirectoryPart(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\:");
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

}  // namespace

void TForm72::Button14Click() {
  RunTask([this](HostApplication& app) {
    const HostDocument doc = app.ActiveDocument();
    const std::string dir = DirectoryPart(doc.FullName());
    const HostUtility utility = doc.Utility();
    Memo1.Add(utility.GetFileName(std::string(kDialogTitle), std::string(kDrawingFilter),
                                  kDialogOptions, dir));
  });
}

// Works without the host: the spreadsheet is another program, found among the running objects.
void TForm72::Button15Click() {
  Memo1.Clear();
  Variant sheet;
  try {
    sheet = Variant(objects().GetActiveObject(kSpreadsheetProgId));
    Memo1.Add(LateGet(sheet, "Caption").ToText());
    std::array<Variant, 1> cell{Variant(kCell)};
    sheet.ToDispatch()->Put("Range", Variant(kCellText), cell);
    sheet = Variant();
  } catch (const std::exception&) {
    sheet = Variant();  // release the spreadsheet on the failure path too
  }
}

void TForm72::Button16Click() {
  RunTask([](HostApplication& app) {
    const HostDocument doc = app.ActiveDocument();
    const std::string config = DirectoryPart(app.FullName()) + std::string(kConfigFile);
    doc.Utility().ShellExecute(std::string(kVerb), std::string(kEditor), config, std::string(),
                               kShowNormal);
  });
}

void TForm72::Button17Click() {
  RunTask([](HostApplication& app) {
    const HostDocument doc = app.ActiveDocument();
    doc.Utility().ShellExecute(std::string(kVerb), std::string(kSpreadsheetProgram), std::string(),
                               std::string(), kShowNormal);
  });
}

}  // namespace kestrel
