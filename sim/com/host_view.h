#pragma once

// Windows only: the host's main window as a person works in it, drawn with GDI. The drawing in a
// pannable, zoomable view, the command history, the prompt and the command line under it; the
// host's prompts (a point, a corner, an entity, a selection) answered by clicks in the view while
// they wait; a prompt for a file name in the system's file dialog. Ctrl+S saves the drawing (a
// drawing without a file asks for a name first), Ctrl+Z and Ctrl+Y undo and redo between
// commands, F3 turns object snaps on and off, and closing the window with a changed drawing asks
// first. What is drawn, what a click means and what a key types is decided in sim/view, as in
// the Qt window.

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "sim/sim_host.h"
#include "sim/view/view.h"

namespace kestrel::sim {

// Kestrel's main window, by its front end's window class: the host's dialogs open clear of it.
inline constexpr wchar_t kToolWindowClass[] = L"KestrelForm72";

// Paints the drawing into the device context as the view shows it: the background over the whole
// view, then the drawing; `only` (if given) highlighted on top.
void PaintDrawing(HDC dc, const Drawing& drawing, const simview::View& view,
                  const std::unordered_set<EntityId>* only = nullptr);

class HostView final : public User {
 public:
  // Fills the client area of parent (the host's main window) below the windows it already has,
  // and becomes the host's user. answerPicks: a prompt that the host's script does not answer
  // waits for a click (a person works in the window); otherwise the script answers alone.
  HostView(SimHost& host, HWND parent, bool answerPicks);
  ~HostView() override;
  HostView(const HostView&) = delete;
  HostView& operator=(const HostView&) = delete;

  Answer Respond(const Prompt& prompt) override;

  [[nodiscard]] HWND drawing() const noexcept { return view_; }
  [[nodiscard]] HWND commandInput() const noexcept { return edit_; }
  [[nodiscard]] const simview::View& frame() const noexcept { return frame_; }
  [[nodiscard]] std::wstring promptText() const;
  // Brings the prompt, the history and the drawing up to date with the host; a timer runs it.
  void Sync();
  // The person's answer before a changed drawing goes: true when it may go (saved or discarded).
  [[nodiscard]] bool MayClose();
  // The drawing to its own file; one without a file asks for a name first. False when nothing
  // was saved (no name given, or the file could not be written).
  bool Save();
  [[nodiscard]] bool snapping() const noexcept { return snapping_; }
  // Kestrel's window when a dialog opens, which the dialog keeps clear of: by default the window
  // of its front end's class; null when there is none.
  std::function<HWND()> toolWindow = [] { return FindWindowW(kToolWindowClass, nullptr); };
  [[nodiscard]] std::wstring statusText() const;

 private:
  static LRESULT CALLBACK ViewProc(HWND window, UINT message, WPARAM w, LPARAM l);
  static LRESULT CALLBACK EditProc(HWND window, UINT message, WPARAM w, LPARAM l);
  static LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT OnView(UINT message, WPARAM w, LPARAM l);
  void Layout();
  void Paint();
  void SetFrame(const simview::View& v);
  void ZoomExtents();
  void Clicked(Vec2 pixel);
  void EnterPressed();
  void Typed();
  void Escape(bool down);
  void Give(Answer answer);
  void Message(const std::string& text);
  Answer AskFile(const Prompt& prompt);
  [[nodiscard]] std::string AskSaveFile();
  // Ctrl+S, Ctrl+Z, Ctrl+Y and F3 wherever the window has the focus; true when it was one.
  bool HostKey(WPARAM key);
  void UpdateSnap();
  [[nodiscard]] const Prompt* Waiting() const;
  [[nodiscard]] HWND ToolWindow() const;

  struct Pending {
    Prompt prompt;
    std::optional<Answer> answer;
    std::vector<EntityId> chosen;  // a selection being built
  };

  SimHost& host_;
  bool answerPicks_;
  HWND parent_ = nullptr, view_ = nullptr, history_ = nullptr, prompt_ = nullptr, edit_ = nullptr,
       status_ = nullptr;
  WNDPROC parentProc_ = nullptr, editProc_ = nullptr;
  HFONT font_ = nullptr;
  simview::View frame_;
  bool viewChosen_ = false;
  std::optional<POINT> cursor_, panFrom_;
  std::vector<Pending*> pending_;  // innermost last
  std::string historyShown_;
  std::wstring promptShown_;
  std::size_t entitiesDrawn_ = 0;
  bool escapeDown_ = false;
  bool snapping_ = true;
  std::optional<Snap> snap_;
};

}  // namespace kestrel::sim
