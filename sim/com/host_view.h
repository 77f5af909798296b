#pragma once

// Windows only: the host's main window as a person works in it, drawn with GDI. The drawing in a
// pannable, zoomable view, the command history, the prompt and the command line under it; the
// host's prompts (a point, a corner, an entity, a selection) answered by clicks in the view while
// they wait. What is drawn and what a click means is decided in sim/view, as in the Qt window.

#include <windows.h>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "sim/sim_host.h"
#include "sim/view/view.h"

namespace kestrel::sim {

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
  // Ctrl+Z and Ctrl+Y: the host's undo and redo, between commands only as the host's own keys
  // work. False for another key.
  bool UndoKey(WPARAM key);
  void Escape(bool down);
  void Give(Answer answer);
  void Message(const std::string& text);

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
};

}  // namespace kestrel::sim
