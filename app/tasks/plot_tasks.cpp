// Plotting: a preview of a picked window; the host's plot devices and plot style tables, and the
// papers of the device chosen in ComboBox1.

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/form72.h"
#include "host/host_objects.h"
#include "plot/plot_settings.h"

namespace kestrel {

namespace {

constexpr std::string_view kPrinterHeading = "■ Printer ---------";
constexpr std::string_view kTableHeading = "■ Table ---------";
constexpr std::string_view kPaperHeading = "■ Paper ---------";

}  // namespace

void TForm72::Button8Click() {
  RunTask([this](HostApplication& app) {
    const HostDocument doc = app.ActiveDocument();
    MinimiseForInput();

    Variant p1, p2;
    // A cancelled pick: the window comes back and nothing is set.
    if (!PickPlotWindow(doc, p1, p2)) SetWindowState(TWindowState::kNormal);
    if (p1.IsEmpty() || p2.IsEmpty()) return;

    SetWindowPlot(doc, p1, p2);
    PreviewPlot(doc);
    SetWindowState(TWindowState::kNormal);
    PromptPrinting(doc);
  });
}

void TForm72::Button10Click() {
  RunTask([this](HostApplication& app) {
    const HostLayout layout = app.ActiveDocument().ActiveLayout();
    layout.RefreshPlotDeviceInfo();
    const Variant devices = layout.GetPlotDeviceNames();
    Memo1.Add(std::string(kPrinterHeading));
    ComboBox1.ClearItems();
    if (HasNames(devices)) {
      for (std::int32_t i = devices.LowerBound(); i <= devices.UpperBound(); ++i) {
        const std::string name = devices.At(i).ToText();
        Memo1.Add(name);
        ComboBox1.AddItem(name);
      }
      const std::string current = layout.ConfigName();
      int index = -1;
      const auto& items = ComboBox1.Items();
      for (std::size_t k = 0; k < items.size(); ++k) {
        if (services().CompareTextIgnoreCase(items[k], current) == 0) {
          index = static_cast<int>(k);
          break;
        }
      }
      ComboBox1.SetItemIndex(index);  // does not run ComboBox1Change
    }
    Memo1.Add(std::string(kTableHeading));
    const Variant tables = layout.GetPlotStyleTableNames();
    if (HasNames(tables)) {
      for (std::int32_t i = tables.LowerBound(); i <= tables.UpperBound(); ++i) {
        Memo1.Add(tables.At(i).ToText());
      }
    }
  });
}

void TForm72::ComboBox1Change() {
  RunTask([this](HostApplication& app) {
    const HostLayout layout = app.ActiveDocument().ActiveLayout();
    layout.RefreshPlotDeviceInfo();
    // Typing into the box selects no item: the device name is then empty.
    const int index = ComboBox1.ItemIndex();
    const std::string device =
        index >= 0 ? ComboBox1.Items()[static_cast<std::size_t>(index)] : std::string();
    layout.SetConfigName(device);
    layout.RefreshPlotDeviceInfo();
    Memo1.Add(std::string(kPaperHeading));
    const Variant papers = layout.GetCanonicalMediaNames();
    if (HasNames(papers)) {
      for (std::int32_t i = papers.LowerBound(); i <= papers.UpperBound(); ++i) {
        Memo1.Add(layout.GetLocaleMediaName(papers.At(i).ToText()));
      }
    }
  });
}

}  // namespace kestrel
