// Plot preview of a picked window: the active layout gets a fixed plot profile for the window the
// user picks, then the host's plot preview opens. And the name lists the host returns.

#include "plot/plot_settings.h"

#include <cstdint>
#include <exception>
#include <string>

namespace kestrel {

namespace {

constexpr std::string_view kFirstPrompt = "印刷範囲の 1 点目を指示";
constexpr std::string_view kCornerPrompt = "2 点目を指示";

constexpr std::string_view kDevice = "pdfFactory";
constexpr std::string_view kPaper = "A4";
constexpr std::int32_t kRotationDegrees = 90;
constexpr std::int32_t kDegreesPerQuarterTurn = 90;
constexpr std::string_view kStyleTable = "monochrome.ctb";
constexpr std::int32_t kPaperUnits = 1;
constexpr std::int32_t kPlotType = 4;
constexpr std::int32_t kStandardScale = 0;
// The ratio between neighbouring A paper sizes.
constexpr double kScaleNumerator = 1.0;
constexpr double kScaleDenominator = 1.414;
constexpr std::int32_t kRegenWhich = 1;
constexpr std::int32_t kCopies = 1;
constexpr std::int32_t kPreviewMode = 0;
constexpr std::string_view kPrintingPrefix = "Printing : ";

}  // namespace

bool HasNames(const Variant& names) {
  if (names.IsEmpty()) return false;
  return !names.IsArray() || names.UpperBound() >= names.LowerBound();
}

bool PickPlotWindow(const HostDocument& doc, Variant& p1, Variant& p2) {
  try {
    p1 = doc.Utility().GetPoint(Variant::MissingParam(), std::string(kFirstPrompt));
    p2 = doc.Utility().GetCorner(p1, std::string(kCornerPrompt));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

void SetWindowPlot(const HostDocument& doc, const Variant& p1, const Variant& p2) {
  const HostLayout layout = doc.ActiveLayout();
  layout.RefreshPlotDeviceInfo();
  layout.SetConfigName(std::string(kDevice));
  layout.SetCanonicalMediaName(std::string(kPaper));
  layout.SetPlotRotation(kRotationDegrees / kDegreesPerQuarterTurn);
  layout.SetStyleSheet(std::string(kStyleTable));
  layout.SetPlotWithPlotStyles(true);
  layout.SetPlotWithLineweights(true);
  layout.SetCenterPlot(true);
  layout.SetPaperUnits(kPaperUnits);
  layout.SetScaleLineweights(false);
  layout.SetPlotType(kPlotType);
  layout.SetWindowToPlot(p1, p2);  // in picking order, unsorted
  layout.SetUseStandardScale(true);
  layout.SetStandardScale(kStandardScale);
  layout.SetCustomScale(kScaleNumerator, kScaleDenominator);
  layout.RefreshPlotDeviceInfo();

  doc.Activate();
  doc.Regen(kRegenWhich);

  const std::string device = layout.ConfigName();
  doc.Utility().Prompt(device);
}

void PreviewPlot(const HostDocument& doc) {
  const HostPlot plot = doc.Plot();
  plot.SetNumberOfCopies(kCopies);
  plot.DisplayPlotPreview(kPreviewMode);  // returns when the preview ends
}

void PromptPrinting(const HostDocument& doc) {
  const std::string name = doc.FullName();
  doc.Utility().Prompt(std::string(kPrintingPrefix) + name);
}

}  // namespace kestrel
