#pragma once

// The host's smaller windows: the plot preview, the running spreadsheet, the program-launch
// message, and the file dialog's types in Qt's form.

#include <QDialog>
#include <QStringList>
#include <QWidget>
#include <map>
#include <string>

#include "sim/sim_host.h"
#include "sim/view/files.h"

class QLabel;
class QTableWidget;

namespace kestrel::simqt {

// "would start NotePad C:\...\nCad.cfg": what the host would have launched.
[[nodiscard]] QString LaunchMessage(const sim::Launch& launch);

// One file type as a Qt name filter: "desc (pattern pattern)".
[[nodiscard]] QString NameFilter(const simview::FileType& type);

// The plot style table that plots every colour black.
[[nodiscard]] bool Monochrome(const std::string& styleTable);

// The layout as the plot preview uses it, from the recorded settings (the last write of each).
struct PlotSummary {
  std::string device, paper, paperDisplay, styleTable;
  bool haveWindow = false;
  sim::Vec2 windowMin, windowMax;
};
[[nodiscard]] PlotSummary SummarisePlot(sim::SimHost& host);

// Shows the plot window's rectangle, the device, the paper and the plot style table, and the
// drawing inside the window on a white sheet.
class PlotPreviewDialog : public QDialog {
 public:
  explicit PlotPreviewDialog(QWidget* parent = nullptr);
  void ShowFor(sim::SimHost& host);
  [[nodiscard]] QString text() const;
  [[nodiscard]] QImage sheet() const;

 private:
  QLabel* details_ = nullptr;
  QLabel* sheet_ = nullptr;
};

// A small window of the running spreadsheet: its caption and its first cells.
class SpreadsheetWindow : public QWidget {
 public:
  explicit SpreadsheetWindow(QWidget* parent = nullptr);
  void ShowCells(const std::string& caption, const std::map<std::string, std::string>& cells);
  [[nodiscard]] QString cell(const QString& name) const;

 private:
  QTableWidget* table_ = nullptr;
};

}  // namespace kestrel::simqt
