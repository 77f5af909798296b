/*
 * Gives the simulated host its plot preview and spreadsheet windows, plus small helpers that turn
 * host data into Qt text. The preview works in two steps: SummarisePlot reduces the host's
 * recorded layout settings to a plain PlotSummary, and ShowFor turns that into text and a painted
 * sheet. The spreadsheet window holds a fixed grid that each ShowCells call refills from a map of
 * cell names. Neither window follows the host by itself; what they show changes only when a caller
 * shows them again.
 */
#include "sim/qt/host_dialogs.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "sim/qt/render.h"

namespace kestrel::simqt {

namespace {

constexpr int kSheetWidth = 360;  // pixels of the preview sheet, A-series landscape
constexpr int kSheetHeight = 255;
// Taken off at both ends of each axis, so the plot may fill 324 by 229.5 pixels.
constexpr double kSheetMargin = 0.05;
constexpr int kRows = 5, kColumns = 3;

// Ten significant digits without trailing zeros, so 12.50 reads "12.5".
QString Coord(double v) { return QString::number(v, 'g', 10); }

// Needs at least two numbers and ignores any after them; a conversion that throws gives nullopt.
std::optional<sim::Vec2> PointOf(const Variant& v) {
  try {
    const std::vector<double> xyz = ToDoubles(v);
    if (xyz.size() >= 2) return sim::Vec2{xyz[0], xyz[1]};
  } catch (const std::exception&) {
    // Not a point: the window stays unknown.
  }
  return std::nullopt;
}

std::string TextOf(const Variant& v) {
  try {
    return v.ToText();
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

// The whole name must match, in any letter case; a name with a folder in front does not count.
bool Monochrome(const std::string& styleTable) {
  return QString::fromStdString(styleTable)
             .compare(QStringLiteral("monochrome.ctb"), Qt::CaseInsensitive) == 0;
}

QString LaunchMessage(const sim::Launch& launch) {
  QString text = QStringLiteral("would start ") + QString::fromStdString(launch.program);
  if (!launch.args.empty()) text += QLatin1Char(' ') + QString::fromStdString(launch.args);
  return text;
}

QString NameFilter(const simview::FileType& type) {
  QStringList patterns;
  for (const std::string& p : type.patterns) patterns << QString::fromStdString(p);
  // The two-argument arg fills both places in one pass, so a "%2" inside the description is left
  // as it is.
  return QStringLiteral("%1 (%2)").arg(QString::fromStdString(type.description),
                                       patterns.join(QLatin1Char(' ')));
}

// Later settings overwrite earlier ones as the loop runs. A text value that cannot be read blanks
// its field, whereas an unreadable window keeps the one found before it.
PlotSummary SummarisePlot(sim::SimHost& host) {
  PlotSummary s;
  for (const sim::LayoutSetting& setting : host.layoutSettings()) {
    if (setting.values.empty()) continue;
    if (setting.member == "ConfigName") {
      s.device = TextOf(setting.values[0]);
    } else if (setting.member == "CanonicalMediaName") {
      s.paper = TextOf(setting.values[0]);
    } else if (setting.member == "StyleSheet") {
      s.styleTable = TextOf(setting.values[0]);
    } else if (setting.member == "SetWindowToPlot" && setting.values.size() >= 2) {
      const auto a = PointOf(setting.values[0]), b = PointOf(setting.values[1]);
      if (a && b) {
        s.haveWindow = true;
        // The corners may come in any order: (10, 2) and (4, 8) give min (4, 2) and max (10, 8).
        s.windowMin = {std::min(a->x, b->x), std::min(a->y, b->y)};
        s.windowMax = {std::max(a->x, b->x), std::max(a->y, b->y)};
      }
    }
  }
  // Looked up after the loop, since device and paper may be recorded in either order. Without an
  // exact match paperDisplay stays empty and ShowFor falls back to the canonical name.
  for (const sim::PlotDevice& d : host.config().plotDevices) {
    if (d.name != s.device) continue;
    for (const sim::Paper& p : d.papers) {
      if (p.name == s.paper) s.paperDisplay = p.display;
    }
  }
  return s;
}

PlotPreviewDialog::PlotPreviewDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("plotPreview"));
  setWindowTitle(QStringLiteral("Plot Preview"));
  // The sheet above its details, so that the preview fits beside Kestrel's window.
  auto* layout = new QVBoxLayout(this);
  sheet_ = new QLabel(this);
  sheet_->setFixedSize(kSheetWidth, kSheetHeight);
  details_ = new QLabel(this);
  details_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  details_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  layout->addWidget(sheet_);
  layout->addWidget(details_);
}

void PlotPreviewDialog::ShowFor(sim::SimHost& host) {
  const PlotSummary s = SummarisePlot(host);
  QString text;
  if (s.haveWindow) {
    text += QStringLiteral("Plot window: (%1, %2) - (%3, %4)\n")
                .arg(Coord(s.windowMin.x), Coord(s.windowMin.y), Coord(s.windowMax.x),
                     Coord(s.windowMax.y));
  } else {
    text += QStringLiteral("Plot window: not set\n");
  }
  text += QStringLiteral("Device: %1\n").arg(QString::fromStdString(s.device));
  // The paper as the host names it to people; its canonical name where it has no other.
  text += QStringLiteral("Paper: %1\n")
              .arg(QString::fromStdString(s.paperDisplay.empty() ? s.paper : s.paperDisplay));
  text += QStringLiteral("Plot style table: %1")
              .arg(s.styleTable.empty() ? QStringLiteral("none")
                                        : QString::fromStdString(s.styleTable));
  details_->setText(text);

  QPixmap pixmap(kSheetWidth, kSheetHeight);
  const QColor white(255, 255, 255);
  // A new pixmap's contents are undefined, and without a plot window this fill is all that is
  // shown.
  pixmap.fill(white);
  if (s.haveWindow) {
    const double w = s.windowMax.x - s.windowMin.x, h = s.windowMax.y - s.windowMin.y;
    const double usableW = kSheetWidth * (1 - 2 * kSheetMargin);
    const double usableH = kSheetHeight * (1 - 2 * kSheetMargin);
    double k = 1;
    // The tighter axis decides. A 100 by 50 window gives min(3.24, 4.59) = 3.24 and covers 324 by
    // 162 pixels. A window without width or height keeps k at 1 and avoids the division.
    if (w > 0 && h > 0) k = std::min(usableW / w, usableH / h);
    const double cx = (s.windowMin.x + s.windowMax.x) / 2, cy = (s.windowMin.y + s.windowMax.y) / 2;
    // An infinite window side makes k zero and a minute one can make it infinite; neither can be
    // drawn.
    if (std::isfinite(k) && k > 0) {
      // Lives only in this block, so that painting has ended before the label takes the pixmap.
      QPainter painter(&pixmap);
      painter.setRenderHint(QPainter::Antialiasing);
      // Centred like the view below, this keeps drawing parts outside the plot window out of the
      // margins.
      painter.setClipRect(
          QRectF((kSheetWidth - w * k) / 2, (kSheetHeight - h * k) / 2, w * k, h * k));
      const simview::View sheet{{cx, cy}, k, kSheetWidth, kSheetHeight};
      RenderOptions options;
      options.background = white;
      if (Monochrome(s.styleTable)) options.ink = QColor(0, 0, 0);
      RenderDrawing(painter, host.drawing(), sheet, options);
    }
  }
  sheet_->setPixmap(pixmap);
  show();
  raise();
}

QString PlotPreviewDialog::text() const { return details_->text(); }
QImage PlotPreviewDialog::sheet() const { return sheet_->pixmap().toImage(); }

SpreadsheetWindow::SpreadsheetWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("spreadsheet"));
  auto* layout = new QVBoxLayout(this);
  table_ = new QTableWidget(kRows, kColumns, this);
  QStringList columns;
  for (int c = 0; c < kColumns; ++c) columns << QString(QChar(u'A' + c));
  table_->setHorizontalHeaderLabels(columns);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(table_);
  resize(360, 200);
}

void SpreadsheetWindow::ShowCells(const std::string& caption,
                                  const std::map<std::string, std::string>& cells) {
  setWindowTitle(QString::fromStdString(caption));
  // Drops the items but keeps the headers, so cells missing from the new map turn blank.
  table_->clearContents();
  for (const auto& [name, value] : cells) {
    // Cells named by one column letter and a row number, as "A1".
    if (name.size() < 2) continue;
    // The cast matters because toupper is undefined for negative char values. "b3" gives column 1
    // and, below, row 2.
    const int column = std::toupper(static_cast<unsigned char>(name[0])) - 'A';
    bool ok = false;
    const int row = QString::fromStdString(name.substr(1)).toInt(&ok) - 1;
    // Names outside A1 to C5, or with a row that is not a plain number, are skipped.
    if (!ok || column < 0 || column >= kColumns || row < 0 || row >= kRows) continue;
    table_->setItem(row, column, new QTableWidgetItem(QString::fromStdString(value)));
  }
  show();
  raise();
}

QString SpreadsheetWindow::cell(const QString& name) const {
  if (name.size() < 2) return {};
  const int column = name[0].toUpper().unicode() - u'A';
  // A row that is not a number converts to 0 and so becomes -1, where the table has no item and
  // the result is empty.
  const int row = name.mid(1).toInt() - 1;
  const QTableWidgetItem* item = table_->item(row, column);
  return item != nullptr ? item->text() : QString();
}

}  // namespace kestrel::simqt
