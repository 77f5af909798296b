#include "app/qt/main_window.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <exception>

namespace kestrel::qtfront {

namespace {

constexpr int kFontPixels = 12;  // at 96 dpi
constexpr double kDesignDpi = 96.0;
constexpr int kPumpMs = 100;  // the message pump's pass, at which the live reactions run

QString FromUtf8(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

int Scaled(int pixels, double scale) { return static_cast<int>(std::lround(pixels * scale)); }

// The words that fit the status line's lines, cut short with an ellipsis where the whole text
// does not: a line cut through the middle would show neither. The tip and a click give it all.
QString FittingText(const QLabel& label, const QString& whole) {
  const QFontMetrics metrics(label.font());
  const QRect room = label.contentsRect();
  const auto fits = [&](const QString& text) {
    const QRect tall(0, 0, room.width(), room.height() * 16);
    return metrics.boundingRect(tall, Qt::TextWordWrap, text).height() <= room.height();
  };
  if (fits(whole)) return whole;
  const QString ellipsis(QChar(0x2026));
  qsizetype kept = 0, most = whole.size();
  while (kept < most) {
    const qsizetype mid = (kept + most + 1) / 2;
    if (fits(whole.left(mid) + ellipsis)) {
      kept = mid;
    } else {
      most = mid - 1;
    }
  }
  if (kept > 0 && whole.at(kept - 1).isHighSurrogate()) --kept;  // never half a character
  return whole.left(kept).trimmed() + ellipsis;
}

}  // namespace

QFont MainWindow::ControlFont(int pixelSize) {
  QStringList families{QStringLiteral("Segoe UI")};
  const QStringList all = QFontDatabase::families();
  // Where "Segoe UI" is missing, a Latin sans font comes before the Japanese one: Japanese fonts
  // draw the backslash of every path as a yen sign.
  for (const char* name : {"Noto Sans", "Liberation Sans", "DejaVu Sans"}) {
    if (all.contains(QLatin1String(name))) {
      families << QLatin1String(name);
      break;
    }
  }
  // The first installed Japanese font carries the captions where the others have no glyphs.
  const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
  for (const char* name :
       {"IPAPGothic", "IPAGothic", "Noto Sans CJK JP", "Yu Gothic UI", "Meiryo UI"}) {
    if (japanese.contains(QLatin1String(name))) {
      families << QLatin1String(name);
      break;
    }
  }
  if (!japanese.isEmpty() && !japanese.contains(families.back())) families << japanese.front();
  QFont font(families.front());
  font.setFamilies(families);
  font.setPixelSize(pixelSize);
  return font;
}

MainWindow::MainWindow(TForm72& form, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), form_(form) {
  const QScreen* screen = this->screen();
  if (screen != nullptr) scale_ = screen->logicalDotsPerInch() / kDesignDpi;
  setWindowTitle(FromUtf8(TForm72::kCaption));
  setFont(ControlFont(Scaled(kFontPixels, scale_)));
  resize(Scaled(TForm72::kClientWidth, scale_), Scaled(TForm72::kClientHeight, scale_));

  // Created in tab order, so that focus moves as the table says.
  std::vector<const ControlSpec*> order;
  for (const ControlSpec& c : TForm72::Controls()) order.push_back(&c);
  std::stable_sort(order.begin(), order.end(), [](const ControlSpec* a, const ControlSpec* b) {
    return a->tabOrder < b->tabOrder;
  });

  for (const ControlSpec* row : order) {
    const std::string_view name = row->name;
    QWidget* widget = nullptr;
    switch (row->kind) {
      case ControlKind::kButton: {
        auto* button = new QPushButton(FromUtf8(row->caption), this);
        connect(button, &QPushButton::clicked, this, [this, name] { Run(name); });
        widget = button;
        break;
      }
      case ControlKind::kMemo: {
        memo_ = new QPlainTextEdit(this);
        memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
        memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        memo_->setFont(ControlFont(Scaled(kFontPixels, scale_)));  // the memo's own font
        // What the user types becomes Memo1's text.
        connect(memo_, &QPlainTextEdit::textChanged, this,
                [this] { form_.Memo1.SetText(memo_->toPlainText().toStdString()); });
        widget = memo_;
        break;
      }
      case ControlKind::kComboBox: {
        combo_ = new QComboBox(this);
        combo_->setEditable(true);
        combo_->setInsertPolicy(QComboBox::NoInsert);
        // Both signals come from the user only, never from the form's own changes.
        connect(combo_, &QComboBox::activated, this,
                [this](int index) { form_.ComboBox1.Choose(index); });
        connect(combo_->lineEdit(), &QLineEdit::textEdited, this,
                [this](const QString& text) { form_.ComboBox1.Type(text.toStdString()); });
        widget = combo_;
        break;
      }
      case ControlKind::kCheckBox: {
        check_ = new QCheckBox(FromUtf8(row->caption), this);
        // The form turns its state over and may set it back; Refresh shows what it holds.
        connect(check_, &QCheckBox::clicked, this, [this, name] { Run(name); });
        widget = check_;
        break;
      }
    }
    if (!row->tooltip.empty()) widget->setToolTip(FromUtf8(row->tooltip));
    widget->setObjectName(FromUtf8(name));
    widget->setGeometry(Scaled(row->left, scale_), Scaled(row->top, scale_),
                        Scaled(row->width, scale_), Scaled(row->height, scale_));
    controls_.emplace(name, widget);
  }

  // The status line: two lines beside CheckBox1, wrapped at words.
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("Status"));
  const TForm72::Place place = TForm72::kStatusLine;
  status_->setGeometry(Scaled(place.left, scale_), Scaled(place.top, scale_),
                       Scaled(place.width, scale_), Scaled(place.height, scale_));
  status_->setWordWrap(true);
  status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  status_->installEventFilter(this);

  form_.Memo1.onChange = [this] { ScheduleRefresh(); };
  form_.Status.onChange = [this] { ScheduleRefresh(); };
  form_.ComboBox1.onContentChange = [this] { ScheduleRefresh(); };
  form_.CheckBox1.onChange = [this] { ScheduleRefresh(); };
  auto* pump = new QTimer(this);
  pump->setInterval(kPumpMs);
  connect(pump, &QTimer::timeout, this, [this] { form_.LiveTick(); });
  pump->start();
  form_.onWindowStateChange = [this](TWindowState state) {
    if (state == TWindowState::kMinimised) {
      showMinimized();
    } else {
      showNormal();
    }
  };
  Refresh();
}

QWidget* MainWindow::Control(std::string_view name) const {
  const auto it = controls_.find(name);
  return it == controls_.end() ? nullptr : it->second;
}

// A click on the status line copies its whole text, as the tip shows it.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == status_ && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
      !status_->toolTip().isEmpty()) {
    QGuiApplication::clipboard()->setText(status_->toolTip());
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::Run(std::string_view control) {
  try {
    form_.Click(control);
  } catch (const std::exception& e) {
    // A failure that a handler lets through is shown, as the framework shows it.
    QMessageBox::critical(this, FromUtf8(TForm72::kCaption), QString::fromUtf8(e.what()));
  }
  Refresh();
}

// Handlers write many lines; the widgets catch up once the event loop runs again (a waiting
// handler processes messages every pass).
void MainWindow::ScheduleRefresh() {
  if (refreshPending_) return;
  refreshPending_ = true;
  QTimer::singleShot(0, this, [this] { Refresh(); });
}

void MainWindow::Refresh() {
  refreshPending_ = false;
  QString text;
  const auto& lines = form_.Memo1.Lines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += QLatin1Char('\n');
    text += QString::fromStdString(lines[i]);
  }
  // Compared as Memo1 reads a text, so that a line break the user just typed is not taken back.
  TMemo shownMemo;
  shownMemo.SetText(memo_->toPlainText().toStdString());
  if (shownMemo.Lines() != lines) {
    const QSignalBlocker block(memo_);
    memo_->setPlainText(text);
  }

  // The text wraps to the two lines; all of it shows when the pointer rests on it.
  const QString status = QString::fromStdString(form_.Status.Text());
  status_->setText(FittingText(*status_, status));
  status_->setToolTip(status);

  if (check_->isChecked() != form_.CheckBox1.Checked()) {
    const QSignalBlocker blockCheck(check_);
    check_->setChecked(form_.CheckBox1.Checked());
  }

  const QSignalBlocker block(combo_);
  QStringList items;
  for (const std::string& item : form_.ComboBox1.Items()) items << QString::fromStdString(item);
  QStringList shown;
  for (int i = 0; i < combo_->count(); ++i) shown << combo_->itemText(i);
  if (shown != items) {
    combo_->clear();
    combo_->addItems(items);
  }
  if (combo_->currentIndex() != form_.ComboBox1.ItemIndex()) {
    combo_->setCurrentIndex(form_.ComboBox1.ItemIndex());
  }
  const QString comboText = QString::fromStdString(form_.ComboBox1.Text());
  if (combo_->currentText() != comboText) combo_->setEditText(comboText);
}

void MainWindow::Place() {
  form_.Width = frameGeometry().width();
  form_.Height = frameGeometry().height();
  form_.FormCreate();
  move(form_.Left, form_.Top);
}

void MainWindow::Start() {
  Place();
  show();
  // The frame is known only once the window system has shown the window.
  if (frameGeometry().width() != form_.Width || frameGeometry().height() != form_.Height) Place();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!destroyed_) {
    destroyed_ = true;
    form_.Left = frameGeometry().x();
    form_.Top = frameGeometry().y();
    try {
      form_.FormDestroy();
    } catch (const std::exception& e) {
      QMessageBox::critical(this, FromUtf8(TForm72::kCaption), QString::fromUtf8(e.what()));
    }
  }
  event->accept();
}

}  // namespace kestrel::qtfront
