#include "sim/qt/host_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <iterator>
#include <string_view>

#include "sim/model/kernel.h"
#include "sim/qt/drawing_view.h"
#include "sim/qt/host_dialogs.h"
#include "sim/qt/placement.h"
#include "sim/qt/render.h"
#include "sim/view/files.h"
#include "sim/view/view.h"

namespace kestrel::simqt {

namespace {

constexpr int kSyncMs = 50;  // how often the window catches up with the host
constexpr int kHistoryLines = 6;
constexpr int kBoxGap = 4;  // pixels between launch boxes that are open at once
constexpr std::int32_t kMinimised = 2;
constexpr std::int32_t kNormal = 1;
constexpr int kGap = 8;             // pixels between the host's windows and Kestrel's
const QSize kMinRoom(360, 300);     // the least room the host's window is worth placing in
const QSize kLeastSheet(200, 120);  // the smallest the spreadsheet's window is worth showing at

QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A clicked place as the status line shows the cursor there: what the person saw is what the
// command gets.
QString Coordinate(double v) { return Q(simview::Coordinate(v)); }

std::string_view WithoutLastLine(std::string_view text) {
  const std::size_t cut = text.rfind('\n');
  if (cut == std::string_view::npos) return {};
  std::string_view head = text.substr(0, cut);
  if (!head.empty() && head.back() == '\r') head.remove_suffix(1);
  return head;
}

// The dialog resolves every name against its folder; a name typed as a drive path ("C:\a.dwg")
// is the host's own kind of path and is taken as typed.
QString ChosenPath(const QString& resolved) {
  static const QRegularExpression drivePath(QStringLiteral(R"((?:^|/)([A-Za-z]:[\\/].*)$)"));
  const QRegularExpressionMatch m = drivePath.match(resolved);
  return m.hasMatch() ? m.captured(1) : resolved;
}

QString PromptText(const sim::Prompt& prompt) { return Q(simview::PromptText(prompt)); }

}  // namespace

HostWindow::HostWindow(sim::SimHost& host, QWidget* parent)
    : QWidget(parent, Qt::Window), host_(host) {
  setWindowTitle(Q(host_.config().title));
  setAttribute(Qt::WA_QuitOnClose, false);  // the tool's window ends the program, not the host's

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  view_ = new DrawingView(host_.drawing(), this);
  view_->setObjectName(QStringLiteral("drawing"));
  layout->addWidget(view_, 1);

  history_ = new QPlainTextEdit(this);
  history_->setObjectName(QStringLiteral("history"));
  history_->setReadOnly(true);
  history_->setLineWrapMode(QPlainTextEdit::NoWrap);
  history_->setFocusPolicy(Qt::NoFocus);
  history_->setFixedHeight(history_->fontMetrics().lineSpacing() * kHistoryLines + 8);
  layout->addWidget(history_);

  auto* commandRow = new QHBoxLayout;
  commandRow->setContentsMargins(4, 2, 4, 2);
  prompt_ = new QLabel(this);
  prompt_->setObjectName(QStringLiteral("prompt"));
  input_ = new QLineEdit(this);
  input_->setObjectName(QStringLiteral("command"));
  commandRow->addWidget(prompt_);
  commandRow->addWidget(input_, 1);
  layout->addLayout(commandRow);

  auto* statusRow = new QHBoxLayout;
  statusRow->setContentsMargins(4, 2, 4, 2);
  coords_ = new QLabel(this);
  coords_->setObjectName(QStringLiteral("coordinates"));
  coords_->setMinimumWidth(coords_->fontMetrics().horizontalAdvance(
      QStringLiteral("X: -0000000.0000  Y: -0000000.0000")));
  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("message"));
  snapButton_ = new QPushButton(QStringLiteral("OSNAP"), this);
  snapButton_->setObjectName(QStringLiteral("snap"));
  snapButton_->setCheckable(true);
  snapButton_->setChecked(view_->snapping());
  snapButton_->setFocusPolicy(Qt::NoFocus);
  snapButton_->setToolTip(QStringLiteral("Object snaps: end, mid, perpendicular, nearest (F3)"));
  extents_ = new QPushButton(QStringLiteral("Zoom Extents"), this);
  extents_->setObjectName(QStringLiteral("extents"));
  extents_->setFocusPolicy(Qt::NoFocus);
  statusRow->addWidget(coords_);
  statusRow->addWidget(message_, 1);
  statusRow->addWidget(snapButton_);
  statusRow->addWidget(extents_);
  layout->addLayout(statusRow);

  // A person's font for the window; the drawing's texts have their own.
  QFont font = DrawingFont();
  font.setPointSize(QApplication::font().pointSize() > 0 ? QApplication::font().pointSize() : 10);
  setFont(font);

  connect(extents_, &QPushButton::clicked, this, [this] { view_->ZoomExtents(); });
  connect(snapButton_, &QPushButton::toggled, this, [this](bool on) { SetSnapping(on); });
  connect(input_, &QLineEdit::returnPressed, this, [this] { Typed(); });
  view_->onClick = [this](sim::Vec2 w) { Clicked(w); };
  view_->onDrag = [this](sim::Box box, bool crossing) { Dragged(box, crossing); };
  view_->onEnter = [this] { EnterPressed(); };
  view_->onCursor = [this](sim::Vec2 w) {
    coords_->setText(QStringLiteral("X: %1  Y: %2").arg(Coordinate(w.x), Coordinate(w.y)));
  };
  // The host's pick box is a fixed size on screen, as a person sees it.
  view_->onViewChanged = [this] { host_.config().pickBox = view_->PickBoxWorld(); };
  // Typing while the drawing has the focus goes to the command line; only while a pick runs,
  // which takes no letters, does Z zoom to the extents.
  view_->onKey = [this](QKeyEvent* event) {
    if (event->text().isEmpty() || !event->text().front().isPrint()) return false;
    if (event->key() == Qt::Key_Z && !pending_.empty()) return false;
    input_->setFocus();
    input_->insert(event->text());
    return true;
  };

  host_.SetUser(this);
  host_.onDrawingChanged = [this] { view_->Invalidate(); };
  // A task that waits for a command processes messages: the prompt line keeps pace with it.
  previousProcessMessages_ = host_.onProcessMessages;
  host_.onProcessMessages = [this] {
    if (previousProcessMessages_) previousProcessMessages_();
    Sync();
  };

  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, [this] { Sync(); });
  timer_->start(kSyncMs);

  // Escape held in any window of the program is the key state the host and the tool read.
  QCoreApplication::instance()->installEventFilter(this);

  shownState_ = host_.windowState();
  zoomsSeen_ = host_.zoomWindows().size();
  launchesSeen_ = host_.launched().size();
  messagesSeen_ = host_.hostMessages().size();
  previewsSeen_ = host_.previews();
  cellsSeen_ = host_.spreadsheetCells();
  resize(960, 720);
  Sync();
}

HostWindow::~HostWindow() {
  QCoreApplication::instance()->removeEventFilter(this);
  CancelPending();
  host_.SetUser(nullptr);
  host_.onDrawingChanged = nullptr;
  host_.onProcessMessages = previousProcessMessages_;
}

// ---------------------------------------------------------------------------------------------
// The host's prompts.

sim::Answer HostWindow::Respond(const sim::Prompt& prompt) {
  if (closed_) return sim::Cancel{};
  if (prompt.kind == sim::PromptKind::kFileName) return AskFile(prompt);
  Pending pending{prompt, std::nullopt, nullptr, {}};
  QEventLoop loop;
  pending.loop = &loop;
  pending_.push_back(&pending);
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
  view_->setFocus();
  message_->clear();  // what the last prompt or task said is over
  ShowPrompt();
  if (onPrompt) onPrompt(prompt);
  if (!pending.answer) loop.exec();
  pending_.pop_back();
  ShowPrompt();
  return pending.answer.value_or(sim::Cancel{});
}

std::optional<sim::PromptKind> HostWindow::waitingFor() const {
  if (pending_.empty()) return std::nullopt;
  return pending_.back()->prompt.kind;
}

void HostWindow::Give(sim::Answer answer) {
  if (pending_.empty()) return;
  Pending& p = *pending_.back();
  if (p.answer) return;
  p.answer = std::move(answer);
  p.loop->quit();
  modeFor_ = nullptr;
  message_->clear();  // "1 found, 3 total" and the like belong to the prompt that ended
  view_->SetMode(DrawingView::Mode::kCommand);
}

void HostWindow::CancelPending() {
  for (Pending* p : pending_) {
    if (!p->answer) p->answer = sim::Cancel{};
    p->loop->quit();
  }
}

void HostWindow::ShowPrompt() {
  if (!pending_.empty()) {
    const Pending& p = *pending_.back();
    prompt_->setText(PromptText(p.prompt));
    std::optional<sim::Vec2> base;
    if (p.prompt.base) base = sim::Vec2{p.prompt.base->x, p.prompt.base->y};
    DrawingView::Mode mode = DrawingView::Mode::kPoint;
    switch (p.prompt.kind) {
      case sim::PromptKind::kPoint:
        mode = DrawingView::Mode::kPoint;
        break;
      case sim::PromptKind::kCorner:
        mode = DrawingView::Mode::kCorner;
        break;
      case sim::PromptKind::kEntity:
        mode = DrawingView::Mode::kEntity;
        break;
      case sim::PromptKind::kSelection:
      case sim::PromptKind::kFileName:
        mode = DrawingView::Mode::kSelection;
        break;
    }
    if (modeFor_ != &p) {
      modeFor_ = &p;
      view_->SetSelectionFilter(sim::Filter{p.prompt.filter});
      view_->SetMode(mode, base);
    }
    if (mode == DrawingView::Mode::kSelection) {
      view_->SetSelected({p.chosen.begin(), p.chosen.end()});
    }
    return;
  }
  modeFor_ = nullptr;
  const sim::CommandPrompt prompt = host_.commandPrompt();
  prompt_->setText(Q(prompt.text));
  // The rubber band follows the running command from the point it measures from.
  std::optional<sim::Vec2> band;
  if (prompt.base) band = sim::Vec2{prompt.base->x, prompt.base->y};
  view_->SetMode(DrawingView::Mode::kCommand, band);
  view_->SetCommandTakesPoints(prompt.kind == sim::CommandPrompt::Kind::kPoint ||
                               prompt.kind == sim::CommandPrompt::Kind::kDistance);
}

void HostWindow::Clicked(sim::Vec2 world) {
  if (pending_.empty() && view_->snap().has_value()) {
    if (const auto typed = simview::SnappedInput(host_.commandPrompt(), world)) {
      TypeIntoCommand(*typed);
    }
    return;
  }
  const simview::ClickResult r = simview::Click(
      host_.drawing(), host_.commandPrompt(), pending_.empty() ? nullptr : &pending_.back()->prompt,
      world, view_->PickBoxWorld());
  if (r.commandInput) TypeIntoCommand(*r.commandInput);
  if (!r.message.empty()) message_->setText(Q(r.message));
  if (!r.add.empty()) AddChosen(r.add);
  if (r.answer) Give(*r.answer);
}

void HostWindow::Dragged(sim::Box box, bool crossing) {
  if (pending_.empty() || pending_.back()->prompt.kind != sim::PromptKind::kSelection) return;
  AddChosen(sim::SelectInRect(host_.drawing(), box, crossing,
                              sim::Filter{pending_.back()->prompt.filter}));
}

void HostWindow::AddChosen(const std::vector<sim::EntityId>& ids) {
  Pending& p = *pending_.back();
  std::size_t added = 0;
  for (const sim::EntityId id : ids) {
    if (std::find(p.chosen.begin(), p.chosen.end(), id) == p.chosen.end()) {
      p.chosen.push_back(id);
      ++added;
    }
  }
  message_->setText(QStringLiteral("%1 found, %2 total").arg(added).arg(p.chosen.size()));
  view_->SetSelected({p.chosen.begin(), p.chosen.end()});
}

void HostWindow::EnterPressed() {
  if (pending_.empty()) {
    TypeIntoCommand("");
    return;
  }
  const Pending& p = *pending_.back();
  Give(simview::EnterAnswer(host_.drawing(), p.prompt, p.chosen));
}

void HostWindow::Typed() {
  const QString text = input_->text().trimmed();
  input_->clear();
  view_->setFocus();
  if (pending_.empty()) {
    TypeIntoCommand(text.toStdString());
    return;
  }
  if (text.isEmpty()) {
    EnterPressed();
    return;
  }
  const simview::TypedResult r = simview::Typed(pending_.back()->prompt, text.toStdString());
  if (r.answer) {
    Give(*r.answer);
  } else {
    message_->setText(Q(r.message));
  }
}

void HostWindow::TypeIntoCommand(const std::string& text) {
  host_.TypeCommandInput(text);
  Sync();
}

void HostWindow::EscapePressed() {
  if (!pending_.empty()) Give(sim::Cancel{});
  input_->clear();
}

sim::Answer HostWindow::AskFile(const sim::Prompt& prompt) {
  const simview::FileDialogStart start =
      simview::FileDialogFor(prompt, host_.fileDialogs(), QDir::currentPath().toStdString(),
                             [](const std::string& dir) { return QFileInfo(Q(dir)).isDir(); });
  QFileDialog dialog(this, Q(start.title), Q(start.folder));
  dialog.setObjectName(QStringLiteral("fileDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // The host's own descriptions, without Qt's pattern list repeated after them.
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  QStringList filters;
  for (const simview::FileType& type : start.types) filters << NameFilter(type);
  dialog.setNameFilters(filters);
  dialog.setFileMode(QFileDialog::AnyFile);
  if (!start.name.empty()) dialog.selectFile(Q(start.name));
  // Kestrel's window stays on top and does not minimise for the dialog.
  PlaceClearOfKestrel(dialog);
  // A modal dialog disables the host's main window, as the tool sees it.
  const bool wasEnabled = host_.config().enabled;
  host_.config().enabled = false;
  if (onPrompt) onPrompt(prompt);
  const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
  host_.config().enabled = wasEnabled;
  if (!chosen) return sim::Cancel{};
  return sim::ChooseFile{ChosenPath(dialog.selectedFiles().front()).toStdString()};
}

// ---------------------------------------------------------------------------------------------
// Keeping up with the host.

void HostWindow::Sync() {
  // A changed drawing shows in the title; the tool finds the window by the host's title alone.
  const QString title =
      Q(host_.config().title) + (host_.modified() ? QStringLiteral(" *") : QString());
  if (windowTitle() != title) setWindowTitle(title);

  // Messages go into the history where they came, every one of them, not only the latest.
  const auto& messages = host_.hostMessages();
  const bool news = messages.size() > messagesSeen_;
  for (; messagesSeen_ < messages.size(); ++messagesSeen_) {
    notes_.emplace_back(host_.commandHistory().size(), messages[messagesSeen_]);
  }
  // The same text reads differently once the command that waited has ended.
  const std::string& history = host_.commandHistory();
  if (news || history != historySeen_ || host_.idle() != idleSeen_) {
    // A command that starts makes the last task's status stale.
    if (idleSeen_ && !host_.idle()) message_->clear();
    historySeen_ = history;
    idleSeen_ = host_.idle();
    ShowHistory();
  }
  // While the plot preview is shown the plot has not begun, whatever the task said meanwhile.
  const bool previewing = preview_ != nullptr && preview_->isVisible();
  if (news && !previewing) message_->setText(Q(messages.back()));
  ShowPrompt();
  ApplyWindowState();
  ShowNews();
}

void HostWindow::ShowHistory() {
  // The waiting prompt stands in the prompt line, not twice.
  const std::string& history = host_.commandHistory();
  const std::string_view shown =
      host_.idle() ? std::string_view(history) : WithoutLastLine(history);
  std::string text;
  std::size_t done = 0;
  for (const auto& [at, note] : notes_) {
    // After the whole line that was the last one when the message came: an answer typed later
    // onto that line stays with it.
    std::size_t cut = std::clamp(at, done, shown.size());
    if (cut > 0) cut = std::min(shown.find_first_of("\r\n", cut), shown.size());
    text.append(shown.substr(done, cut - done));
    if (!text.empty()) text += '\n';
    text += note;
    done = cut;
  }
  const std::string_view rest = shown.substr(done);
  if (!text.empty() && !rest.empty() && rest.front() != '\r' && rest.front() != '\n') {
    text += '\n';
  }
  text.append(rest);
  QString q = Q(text);
  q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  history_->setPlainText(q);
  history_->verticalScrollBar()->setValue(history_->verticalScrollBar()->maximum());
}

QString HostWindow::promptText() const { return prompt_->text(); }
QString HostWindow::historyText() const { return history_->toPlainText(); }
QString HostWindow::statusText() const { return coords_->text() + "  " + message_->text(); }

void HostWindow::ApplyWindowState() {
  const std::int32_t state = host_.windowState();
  if (state == shownState_) return;
  shownState_ = state;
  if (state == kMinimised) {
    if (!isMinimized()) showMinimized();
  } else if (isMinimized() || !isVisible()) {
    showNormal();
    raise();
  }
}

void HostWindow::ShowNews() {
  const auto& zooms = host_.zoomWindows();
  if (zooms.size() > zoomsSeen_) {
    zoomsSeen_ = zooms.size();
    const auto& [a, b] = zooms.back();
    view_->ZoomToBox({a.x, a.y}, {b.x, b.y});
  }
  const auto& launched = host_.launched();
  for (; launchesSeen_ < launched.size(); ++launchesSeen_) {
    auto* box = new QMessageBox(QMessageBox::Information, windowTitle(),
                                LaunchMessage(launched[launchesSeen_]), QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("launch"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
    // Each launch has its own box; a later one goes under the lowest one still open, so that it
    // hides none of them.
    const QMessageBox* lowest = nullptr;
    for (const QMessageBox* other : findChildren<QMessageBox*>(QStringLiteral("launch"))) {
      if (other == box || !other->isVisible()) continue;
      if (lowest == nullptr || other->frameGeometry().bottom() > lowest->frameGeometry().bottom())
        lowest = other;
    }
    if (lowest != nullptr) {
      box->move(lowest->frameGeometry().left(), lowest->frameGeometry().bottom() + kBoxGap);
    }
  }
  if (host_.previews() > previewsSeen_) {
    previewsSeen_ = host_.previews();
    if (preview_ == nullptr) {
      preview_ = new PlotPreviewDialog(this);
      connect(preview_, &QDialog::finished, this, [this] { message_->clear(); });
      PlaceClearOfKestrel(*preview_);
    }
    preview_->ShowFor(host_);
    message_->setText(QStringLiteral("Plot preview"));
  }
  if (host_.spreadsheetRunning() && host_.spreadsheetCells() != cellsSeen_) {
    cellsSeen_ = host_.spreadsheetCells();
    if (spreadsheet_ == nullptr) {
      spreadsheet_ = new SpreadsheetWindow(this);
      PlaceSheet();  // before it shows, so that it never opens over the drawing
      spreadsheet_->ShowCells(spreadsheetCaption_, cellsSeen_);
      PlaceSheet();  // with its decorations, as far as they are known by now
      QTimer::singleShot(200, spreadsheet_, [this] { PlaceSheet(); });
    } else {
      spreadsheet_->ShowCells(spreadsheetCaption_, cellsSeen_);
    }
  }
}

void HostWindow::StartSpreadsheet(const std::string& caption) {
  spreadsheetCaption_ = caption;
  host_.StartSpreadsheet(caption);
}

void HostWindow::PlaceBeside(const QWidget& other, const QRect& frame) {
  kestrel_ = &other;
  const QScreen* screen = other.screen() != nullptr ? other.screen() : this->screen();
  if (screen == nullptr) return;
  toolFrame_ = frame;
  room_ = HostRoom(screen->availableGeometry(), frame, kMinRoom, kGap);
  FitRoom();
}

void HostWindow::PlaceSheet() {
  const QScreen* screen = this->screen();
  if (screen == nullptr || spreadsheet_ == nullptr) return;
  // Beside the host, clear of its drawing and of the tool, wherever they are now.
  QRect tool = toolFrame_;
  if (kestrel_ != nullptr && kestrel_->isVisible()) tool = kestrel_->frameGeometry();
  const QRect host = isVisible() && !isMinimized() ? frameGeometry() : QRect();
  // It may be smaller than its layout would like, where the room is small.
  spreadsheet_->setMinimumSize(kLeastSheet);
  // Known once the window system has shown it; it is placed again then.
  const QSize decorations =
      (spreadsheet_->frameGeometry().size() - spreadsheet_->geometry().size()).expandedTo({0, 0});
  const QRect frame = SideRoom(screen->availableGeometry(), tool, host,
                               spreadsheet_->size() + decorations, kLeastSheet, kGap);
  spreadsheet_->resize(frame.size() - decorations);
  spreadsheet_->move(frame.topLeft());
}

void HostWindow::FitRoom() {
  if (room_.isNull()) return;
  // The room is for the frame; the window system adds its decorations around the client area.
  const QSize decorations = frameGeometry().size() - geometry().size();
  resize(room_.size() - decorations);
  move(room_.topLeft());
  if (!decorations.isEmpty()) room_ = {};
}

void HostWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Placed before it was shown, the frame's decorations were not known yet; they are soon after.
  if (!room_.isNull()) QTimer::singleShot(200, this, [this] { FitRoom(); });
}

void HostWindow::PlaceClearOfKestrel(QWidget& dialog) const {
  if (kestrel_ == nullptr || !kestrel_->isVisible() || kestrel_->isMinimized()) return;
  const QScreen* screen = kestrel_->screen();
  if (screen == nullptr) return;
  const auto frame = [](const QRect& r) {
    return simview::Frame{r.left(), r.top(), r.width(), r.height()};
  };
  const QSize wanted = dialog.sizeHint(), least = dialog.minimumSize();
  const auto place = simview::ClearOfTool(
      frame(screen->availableGeometry()), frame(kestrel_->frameGeometry()),
      {wanted.width(), wanted.height()}, {least.width(), least.height()}, kGap);
  if (!place) return;
  dialog.resize(place->width, place->height);
  dialog.move(place->left, place->top);
}

// ---------------------------------------------------------------------------------------------
// Events.

bool HostWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Close && watched == closesWithUs_ && closesWithUs_ != nullptr) {
    if (!MayClose()) {
      event->ignore();
      return true;
    }
    return false;
  }
  if (SaveKey(watched, event)) return true;
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F3) {
    const auto* widget = qobject_cast<const QWidget*>(watched);
    if (widget != nullptr && widget->window() == this) {
      SetSnapping(!view_->snapping());
      return true;
    }
  }
  if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
    // Ctrl+Z and Ctrl+Y anywhere in this window are the host's undo and redo, not the command
    // line's own editing.
    const auto* key = static_cast<QKeyEvent*>(event);
    const auto* widget = qobject_cast<const QWidget*>(watched);
    const bool undo = key->matches(QKeySequence::Undo);
    const bool redo = key->matches(QKeySequence::Redo) ||
                      (key->key() == Qt::Key_Y && key->modifiers() == Qt::ControlModifier);
    if ((undo || redo) && widget != nullptr && widget->window() == this) {
      if (event->type() == QEvent::ShortcutOverride) {
        event->accept();  // the key comes as a key press, to us
        return true;
      }
      // Only between commands, as the host's own keys work.
      const auto input =
          simview::EditKeyInput(undo ? simview::EditKey::kUndo : simview::EditKey::kRedo,
                                pending_.empty() && host_.idle());
      if (input) TypeIntoCommand(*input);
      return true;
    }
  }
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape && !key->isAutoRepeat()) {
      const bool down = event->type() == QEvent::KeyPress;
      if (down != host_.escapeDown()) {
        host_.SetEscape(down);
        if (down) EscapePressed();
        Sync();
      }
    }
  } else if (event->type() == QEvent::ApplicationDeactivate && host_.escapeDown()) {
    host_.SetEscape(false);  // the release happens where we never hear of it
  }
  return false;
}

void HostWindow::SetSnapping(bool on) {
  view_->SetSnapping(on);
  if (snapButton_->isChecked() != on) snapButton_->setChecked(on);
  message_->setText(Q(simview::SnappingMessage(on)));
}

// ---------------------------------------------------------------------------------------------
// Keeping the drawing.

void HostWindow::AskBeforeClosing(const QWidget& other) { closesWithUs_ = &other; }

bool HostWindow::SaveKey(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  const auto* widget = qobject_cast<const QWidget*>(watched);
  if (!key->matches(QKeySequence::Save) || widget == nullptr || widget->window() != this) {
    return false;
  }
  if (event->type() == QEvent::ShortcutOverride) {
    event->accept();  // the key comes as a key press, to us
    return true;
  }
  // Between commands, as the host's own keys work; typed in, so that the history shows it.
  if (pending_.empty() && host_.idle()) Save();
  return true;
}

bool HostWindow::Save() {
  if (closed_) return false;
  std::string chosen;
  if (host_.drawingFile().empty()) {
    chosen = AskSaveFile().toStdString();
    if (chosen.empty()) return false;
  }
  const simview::SaveStep step =
      simview::SaveFor(host_.drawingFile(), chosen, pending_.empty() && host_.idle());
  if (!step.typed.empty()) {
    TypeIntoCommand(step.typed);
  } else {
    try {
      host_.SaveDrawing(step.file);
    } catch (const std::exception& e) {
      message_->setText(QStringLiteral("Not saved: %1").arg(Q(e.what())));
    }
  }
  Sync();
  return !host_.modified();
}

QString HostWindow::AskSaveFile() {
  QFileDialog dialog(this, Q(simview::kSaveTitle), QDir::currentPath(),
                     NameFilter(simview::SaveType()));
  dialog.setObjectName(QStringLiteral("saveDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(Q(simview::kSaveSuffix));
  PlaceClearOfKestrel(dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

bool HostWindow::MayClose() {
  if (closed_ || !host_.modified()) return true;
  QMessageBox question(QMessageBox::Question, windowTitle(),
                       Q(simview::CloseQuestion(host_.drawingFile())),
                       QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
  question.setObjectName(QStringLiteral("closeQuestion"));
  question.setDefaultButton(QMessageBox::Save);
  PlaceClearOfKestrel(question);
  switch (question.exec()) {
    case QMessageBox::Save:
      return Save();
    case QMessageBox::Discard:
      return true;
    default:
      return false;
  }
}

void HostWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange) {
    // The person minimises or restores the host: the host's window-state value follows.
    if (isMinimized()) {
      host_.config().windowState = kMinimised;
    } else if (host_.config().windowState == kMinimised) {
      host_.config().windowState = kNormal;
    }
    shownState_ = host_.config().windowState;
  }
  QWidget::changeEvent(event);
}

void HostWindow::closeEvent(QCloseEvent* event) {
  if (!MayClose()) {
    event->ignore();
    return;
  }
  // The host goes away with its window; a prompt that waits is cancelled.
  closed_ = true;
  CancelPending();
  host_.CloseHost();
  event->accept();
}

}  // namespace kestrel::simqt
