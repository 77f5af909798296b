#pragma once

// The Kestrel window: renders TForm72's control table and forwards every event to the form. It
// holds no logic of its own.

#include <QFont>
#include <QWidget>
#include <map>
#include <string_view>

#include "app/form72.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;

namespace kestrel::qtfront {

class MainWindow : public QWidget {
 public:
  explicit MainWindow(TForm72& form, QWidget* parent = nullptr);

  // Places the window (FormCreate) and shows it.
  void Start();

  // The widget of a control by its name ("Button1", "Memo1", "ComboBox1"); null if none.
  [[nodiscard]] QWidget* Control(std::string_view name) const;
  // Pixels per 96-dpi pixel on this window's screen.
  [[nodiscard]] double Scale() const noexcept { return scale_; }
  // "Segoe UI" first, then a Japanese font so that the captions never show empty boxes.
  [[nodiscard]] static QFont ControlFont(int pixelSize);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Run(std::string_view control);
  void ScheduleRefresh();
  void Refresh();
  void Place();

  TForm72& form_;
  double scale_ = 1;
  std::map<std::string_view, QWidget*, std::less<>> controls_;
  QPlainTextEdit* memo_ = nullptr;
  QComboBox* combo_ = nullptr;
  QCheckBox* check_ = nullptr;
  QLabel* status_ = nullptr;  // the status line, named "Status"
  bool refreshPending_ = false;
  bool destroyed_ = false;
};

}  // namespace kestrel::qtfront
