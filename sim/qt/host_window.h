#pragma once

// The simulated host's own window, as a person uses it: the drawing, the command line under it
// with the history and the current prompt, and a status line with the cursor's coordinates. It is
// also the host's user: a prompt of the host (a point, a corner, an entity, a selection, a file)
// waits in a nested event loop until the person answers with the mouse or the keyboard, as the
// real host's call blocks until its user answers.

#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/sim_host.h"

class QEventLoop;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace kestrel::simqt {

class DrawingView;
class PlotPreviewDialog;
class SpreadsheetWindow;

class HostWindow : public QWidget, public sim::User {
 public:
  // Becomes the host's user and its front end (redraws after every change of the drawing) until
  // it is destroyed; it must not outlive the host.
  explicit HostWindow(sim::SimHost& host, QWidget* parent = nullptr);
  ~HostWindow() override;
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  sim::Answer Respond(const sim::Prompt& prompt) override;

  // Takes the largest room of the screen that Kestrel's window leaves, which will have this frame
  // (its own frame is not known until the window system has shown it). The host's dialogs open
  // where that window does not cover them, the spreadsheet beside the host's window.
  void PlaceBeside(const QWidget& other, const QRect& frame);
  // Closing `other` ends the program and with it the host: a changed drawing is asked about
  // first (save, discard or cancel), as closing the host's own window asks.
  void AskBeforeClosing(const QWidget& other);
  // The person's answer before a changed drawing goes: true when it may go (saved or discarded).
  [[nodiscard]] bool MayClose();
  // Ctrl+S: the drawing to its own file; one without a file asks for a name first. False when
  // nothing was saved (no name given, or the file could not be written).
  bool Save();

  // A running spreadsheet with this caption; its window appears once its cells change.
  void StartSpreadsheet(const std::string& caption);

  [[nodiscard]] DrawingView& view() const noexcept { return *view_; }
  [[nodiscard]] QLineEdit& commandInput() const noexcept { return *input_; }
  [[nodiscard]] QString promptText() const;
  [[nodiscard]] QString historyText() const;
  [[nodiscard]] QString statusText() const;
  // The prompt that waits for the person, if any.
  [[nodiscard]] std::optional<sim::PromptKind> waitingFor() const;

  // Told when a prompt begins to wait for the person.
  std::function<void(const sim::Prompt&)> onPrompt;

  // Brings the window up to date with the host (history, prompt, window state, zooms, launches,
  // previews, the spreadsheet). A timer runs it; tests may call it at once.
  void Sync();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void FitRoom();
  void PlaceSheet();

  struct Pending {
    sim::Prompt prompt;
    std::optional<sim::Answer> answer;
    QEventLoop* loop = nullptr;
    std::vector<sim::EntityId> chosen;  // a selection being built
  };

  void Give(sim::Answer answer);
  // Every waiting prompt ends with no answer.
  void CancelPending();
  void ShowPrompt();
  void Clicked(sim::Vec2 world);
  void Dragged(sim::Box box, bool crossing);
  void EnterPressed();
  void Typed();
  void EscapePressed();
  void TypeIntoCommand(const std::string& text);
  void AddChosen(const std::vector<sim::EntityId>& ids);
  sim::Answer AskFile(const sim::Prompt& prompt);
  void ApplyWindowState();
  void PlaceClearOfKestrel(QWidget& dialog) const;
  void ShowNews();
  void ShowHistory();
  // Ctrl+S in this window; true when the event was the key.
  bool SaveKey(QObject* watched, QEvent* event);
  [[nodiscard]] QString AskSaveFile();
  // The person's object snaps, from F3 or the status bar's toggle.
  void SetSnapping(bool on);

  sim::SimHost& host_;
  DrawingView* view_ = nullptr;
  QPlainTextEdit* history_ = nullptr;
  QLabel* prompt_ = nullptr;
  QLineEdit* input_ = nullptr;
  QLabel* coords_ = nullptr;
  QLabel* message_ = nullptr;
  QPushButton* extents_ = nullptr;
  QPushButton* snapButton_ = nullptr;
  QTimer* timer_ = nullptr;
  PlotPreviewDialog* preview_ = nullptr;
  const QWidget* kestrel_ = nullptr;
  const QWidget* closesWithUs_ = nullptr;
  QRect room_;       // the frame PlaceBeside gave this window, kept until its decorations are known
  QRect toolFrame_;  // Kestrel's frame as PlaceBeside was told it
  SpreadsheetWindow* spreadsheet_ = nullptr;

  std::vector<Pending*> pending_;     // innermost last: a second task may prompt inside a first
  const Pending* modeFor_ = nullptr;  // the prompt the view's mode was set for
  std::int32_t shownState_ = 1;
  std::size_t zoomsSeen_ = 0, launchesSeen_ = 0, messagesSeen_ = 0;
  int previewsSeen_ = 0;
  std::map<std::string, std::string> cellsSeen_;
  std::string spreadsheetCaption_;
  std::string historySeen_;
  // The host's messages, each with the length the history had when it came: the history view
  // shows them where they came, as the host's command line does.
  std::vector<std::pair<std::size_t, std::string>> notes_;
  bool idleSeen_ = true;
  bool closed_ = false;
  std::function<void()> previousProcessMessages_;
};

}  // namespace kestrel::simqt
