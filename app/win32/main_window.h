#pragma once

// The Kestrel window on Windows: renders TForm72's control table with the system's own controls
// and forwards every event to the form. It holds no logic of its own.

#include <windows.h>

#include <chrono>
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

  // While the tool waits on the host: between two retries of a call that a busy host rejected
  // (after about a second the status line says so, and the window's messages are processed, a
  // click on a button dropped: the host would not take its calls either), or while a call is out
  // without an answer (after about two seconds the status line says so). False once Escape is
  // down or the window has closed: the retries stop, the call is cancelled.
  bool WhileHostWaits(bool callOut, std::chrono::milliseconds elapsed);
  // The window class, by which a second start finds the running window.
  static constexpr wchar_t kClassName[] = L"KestrelForm72";
  // The child window of a control by its name ("Button1", "Memo1", "ComboBox1"); null if none.
  // The status line is StatusLine().
  [[nodiscard]] HWND Control(std::string_view name) const;
  // Dots per inch of the window's monitor, as last applied.
  [[nodiscard]] HWND StatusLine() const noexcept { return status_; }
  // The tip over the status line, which shows its whole text (a click on the line copies it).
  [[nodiscard]] HWND StatusTip() const noexcept { return statusTip_; }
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
  void CopyStatus();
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
  HWND statusTip_ = nullptr;
  std::wstring statusShown_;  // the tip's text, kept while the tip shows it
  HWND focus_ = nullptr;      // the control that had the focus when the window was last active
  int updating_ = 0;  // the window itself is changing the controls: their events are not the user's
  int busy_ = 0;      // a call the host rejected is being retried
  bool refreshPending_ = false;
};

}  // namespace kestrel::win32front
