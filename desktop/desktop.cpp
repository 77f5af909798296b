// Desktop: the host's file dialog, a running spreadsheet, and programs started through the host.

#include "desktop/desktop.h"

#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace kestrel {

namespace {

// Opens a file dialog and starts programs through the host's utility object, and writes to a
// spreadsheet that is already running. The functions share only the constants below and keep
// nothing between calls. DirectoryPart gives both the dialog's starting directory and the folder
// of the configuration file. Only the spreadsheet write swallows standard exceptions; the others
// let them reach the caller.
constexpr std::string_view kDialogTitle = "Select an DWG file";
// Bar-separated pairs of description and pattern; the leading quote is passed as it is.
constexpr std::string_view kDrawingFilter =
    "\"dwgFiles (*.dwg)|*.dwg|DWG-bmpFiles (*DWG.bmp)|*_DWG.bmp|DXF-bmpFiles (*DXF.bmp)|*_DXF.bmp";
// An edit that changes the filter's length, such as dropping the leading quote, stops the build
// here.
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

}  // namespace

std::string DirectoryPart(std::string_view path) {
  // Either character ends the search: "C:\a\b.dwg" gives "C:\a\" and "C:b.dwg" gives "C:". A
  // forward slash does not count, so "a/b.dwg" gives "".
  const std::size_t cut = path.find_last_of("\\:");
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

std::string ChooseDrawingFile(const HostDocument& doc) {
  const std::string dir = DirectoryPart(doc.FullName());
  const HostUtility utility = doc.Utility();
  return utility.GetFileName(std::string(kDialogTitle), std::string(kDrawingFilter), kDialogOptions,
                             dir);
}

void WriteRunningSpreadsheet(ObjectFactory& objects, const std::function<void(std::string)>& show) {
  // Declared outside the try so that the handler can release it as well.
  Variant sheet;
  try {
    sheet = Variant(objects.GetActiveObject(kSpreadsheetProgId));
    // Comes before the write, so if the caption or show throws, the cell stays untouched.
    show(LateGet(sheet, "Caption").ToText());
    std::array<Variant, 1> cell{Variant(kCell)};
    sheet.ToDispatch()->Put("Range", Variant(kCellText), cell);
    sheet = Variant();
  } catch (const std::exception&) {
    sheet = Variant();  // release the spreadsheet on the failure path too
  }
}

void EditHostConfig(const HostApplication& app) {
  const HostDocument doc = app.ActiveDocument();
  // The directory keeps its trailing separator, so the file name is appended directly.
  const std::string config = DirectoryPart(app.FullName()) + std::string(kConfigFile);
  doc.Utility().ShellExecute(std::string(kVerb), std::string(kEditor), config, std::string(),
                             kShowNormal);
}

void StartSpreadsheet(const HostApplication& app) {
  const HostDocument doc = app.ActiveDocument();
  doc.Utility().ShellExecute(std::string(kVerb), std::string(kSpreadsheetProgram), std::string(),
                             std::string(), kShowNormal);
}

}  // namespace kestrel
