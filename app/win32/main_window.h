#pragma once

// The Kestrel window on Windows: renders TForm72's control table with the system's own controls
// and forwards every event to the form. It holds no logic of its own.

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/form72.h"

namespace kestrel::win32front {

class MainWindow {
 public:
  // Creates the window hidden, at the primary monitor's scale.
  MainWindow(TForm72& form, HINSTANCE instance);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Places the window (FormCreate) and shows it.
  void Start();

  [[nodiscard]] HWND Handle() const noexcept { return hwnd_; }
  // The child window of a control by its name ("Button1", "Memo1", "ComboBox1"); null if none.
  // The status line is StatusLine().
  [[nodiscard]] HWND Control(std::string_view name) const;
  // Dots per inch of the window's monitor, as last applied.
  [[nodiscard]] HWND StatusLine() const noexcept { return status_; }
  [[nodiscard]] UINT Dpi() const noexcept { return dpi_; }
  [[nodiscard]] HFONT Font() const noexcept { return font_; }

  // The first face that has a glyph for every caption character: the system's Japanese UI faces
  // first, then any installed Japanese face; else the system's message face, which font linking
  // completes when it draws.
  [[nodiscard]] static const std::wstring& ControlFace();

 private:
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void CreateControls();
  void ApplyDpi(UINT dpi);
  void Command(int id, int code);
  void Run(std::string_view control);
  void ScheduleRefresh();
  void Refresh();
  void RestoreFocus();
  void Destroyed();

  TForm72& form_;
  HWND hwnd_ = nullptr;
  UINT dpi_ = 96;
  HFONT font_ = nullptr;
  std::vector<HWND> controls_;  // by row of the control table
  HWND memo_ = nullptr;
  HWND combo_ = nullptr;
  HWND check_ = nullptr;
  HWND tooltip_ = nullptr;
  std::vector<std::wstring> tooltipTexts_;  // the tools point into these
  HWND status_ = nullptr;                   // the form's status line
  HWND focus_ = nullptr;  // the control that had the focus when the window was last active
  int updating_ = 0;  // the window itself is changing the controls: their events are not the user's
  bool refreshPending_ = false;
};

}  // namespace kestrel::win32front
