#include "sim/com/host_view.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string_view>

#include "platform/text_win32.h"

namespace kestrel::sim {

namespace {

constexpr wchar_t kViewClass[] = L"KestrelSimHostDrawing";
constexpr wchar_t kSelf[] = L"KestrelSimHostView";
constexpr UINT_PTR kSyncTimer = 1;
constexpr UINT kSyncMs = 100;  // how often the window catches up with the host
constexpr int kLine = 22;      // pixels of one row of the command line
constexpr int kHistoryRows = 4;
constexpr double kWheelStep = 1.2;   // zoom per wheel notch
constexpr double kCapHeight = 0.72;  // of a font's em: its capital letters
const COLORREF kCursor = RGB(220, 220, 220);

COLORREF Ref(simview::Rgb c) { return RGB(c.r, c.g, c.b); }

int Px(double v) {
  // Far outside the view a point still draws towards the right side.
  return static_cast<int>(std::lround(std::clamp(v, -1e6, 1e6)));
}

POINT P(Vec2 p) { return {Px(p.x), Px(p.y)}; }

HostView* Self(HWND window) { return static_cast<HostView*>(GetPropW(window, kSelf)); }

void PaintWith(HDC dc, const Drawing& drawing, const simview::View& view,
               const std::unordered_set<EntityId>* only, bool highlight) {
  std::vector<POINT> points;
  const simview::Sink sink{
      [&](const simview::Stroke& s) {
        if (s.points.size() < 2) return;
        points.clear();
        for (const Vec2& p : s.points) points.push_back(P(p));
        if (s.closed) points.push_back(points.front());
        const HPEN pen = CreatePen(highlight ? PS_DOT : PS_SOLID, highlight ? 1 : 1, Ref(s.color));
        const HGDIOBJ old = SelectObject(dc, pen);
        Polyline(dc, points.data(), static_cast<int>(points.size()));
        SelectObject(dc, old);
        DeleteObject(pen);
      },
      [&](const simview::Label& l) {
        const double em = l.height / kCapHeight;
        if (em > 4000) return;  // nothing a person could read at once
        const int tenths = static_cast<int>(std::lround(l.angle * 1800 / 3.14159265358979323846));
        const HFONT font = CreateFontW(-Px(em), 0, tenths, tenths, FW_NORMAL, FALSE, FALSE, FALSE,
                                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                       ANTIALIASED_QUALITY, DEFAULT_PITCH, L"Arial");
        const HGDIOBJ old = SelectObject(dc, font);
        SetTextColor(dc, Ref(l.color));
        SetBkMode(dc, TRANSPARENT);
        SetTextAlign(dc, TA_BASELINE | TA_LEFT);
        const std::wstring text = WideFromUtf8(l.text);
        TextOutW(dc, Px(l.at.x), Px(l.at.y), text.c_str(), static_cast<int>(text.size()));
        SelectObject(dc, old);
        DeleteObject(font);
      }};
  simview::Draw(drawing, view, sink, only);
}

}  // namespace

void PaintDrawing(HDC dc, const Drawing& drawing, const simview::View& view,
                  const std::unordered_set<EntityId>* only) {
  const RECT all{0, 0, Px(view.width), Px(view.height)};
  const HBRUSH background = CreateSolidBrush(Ref(simview::kBackground));
  FillRect(dc, &all, background);
  DeleteObject(background);
  PaintWith(dc, drawing, view, nullptr, false);
  if (only != nullptr && !only->empty()) PaintWith(dc, drawing, view, only, true);
}

HostView::HostView(SimHost& host, HWND parent, bool answerPicks)
    : host_(host), answerPicks_(answerPicks), parent_(parent) {
  if (parent_ == nullptr) return;
  static const ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &HostView::ViewProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_CROSS);
    wc.lpszClassName = kViewClass;
    return RegisterClassExW(&wc);
  }();
  if (atom == 0) throw std::runtime_error("the host's drawing window class cannot be registered");
  // The windows the tool reads (the command line's chain) keep their place, texts and order; they
  // take no room of the view.
  for (HWND c = GetWindow(parent_, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    SetWindowPos(c, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  const auto child = [&](const wchar_t* cls, DWORD style, DWORD ex = 0) {
    HWND h = CreateWindowExW(ex, cls, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, 0, 0,
                             10, 10, parent_, nullptr, instance, nullptr);
    if (h == nullptr) throw std::runtime_error("the host's drawing window cannot be made");
    SetPropW(h, kSelf, this);
    return h;
  };
  view_ = child(kViewClass, 0);
  history_ = child(L"EDIT", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL);
  prompt_ = child(L"STATIC", SS_LEFTNOWORDWRAP | SS_CENTERIMAGE);
  edit_ = child(L"EDIT", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE);
  status_ = child(L"STATIC", SS_LEFTNOWORDWRAP | SS_CENTERIMAGE);
  font_ =
      CreateFontW(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma");
  for (HWND h : {history_, prompt_, edit_, status_}) {
    SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  }
  editProc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HostView::EditProc)));
  // The main window's size is the panel's: its own procedure stays, told first of every message.
  SetPropW(parent_, kSelf, this);
  parentProc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(parent_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HostView::ParentProc)));
  SetWindowLongPtrW(parent_, GWL_STYLE,
                    GetWindowLongPtrW(parent_, GWL_STYLE) | static_cast<LONG_PTR>(WS_CLIPCHILDREN));
  if (answerPicks_) {
    // A person works here: the window takes the focus like any other, and the room of the left of
    // the screen, which the tool's small window leaves.
    RECT work{0, 0, 1024, 768};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    SetWindowPos(parent_, nullptr, work.left, work.top, (work.right - work.left) * 7 / 10,
                 work.bottom - work.top, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowLongPtrW(
        parent_, GWL_EXSTYLE,
        GetWindowLongPtrW(parent_, GWL_EXSTYLE) & ~static_cast<LONG_PTR>(WS_EX_NOACTIVATE));
  }
  Layout();
  host_.SetUser(this);
  SetTimer(view_, kSyncTimer, kSyncMs, nullptr);
  Sync();
}

HostView::~HostView() {
  for (Pending* p : pending_) {
    if (!p->answer) p->answer = Cancel{};
  }
  host_.SetUser(nullptr);
  if (parent_ != nullptr && IsWindow(parent_)) {
    SetWindowLongPtrW(parent_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(parentProc_));
    RemovePropW(parent_, kSelf);
    for (HWND h : {view_, history_, prompt_, edit_, status_}) {
      if (h != nullptr && IsWindow(h)) {
        RemovePropW(h, kSelf);
        DestroyWindow(h);
      }
    }
  }
  if (font_ != nullptr) DeleteObject(font_);
}

std::wstring HostView::promptText() const { return promptShown_; }

void HostView::Layout() {
  if (parent_ == nullptr || !IsWindow(parent_)) return;
  RECT r;
  GetClientRect(parent_, &r);
  const int w = r.right, h = r.bottom;
  const int historyHeight = kLine * kHistoryRows / 4 * 3;
  const int viewHeight = std::max(0, h - historyHeight - 2 * kLine);
  const int promptWidth = std::min(w / 2, 260);
  MoveWindow(view_, 0, 0, w, viewHeight, TRUE);
  MoveWindow(history_, 0, viewHeight, w, historyHeight, TRUE);
  MoveWindow(prompt_, 4, viewHeight + historyHeight, promptWidth - 4, kLine, TRUE);
  MoveWindow(edit_, promptWidth, viewHeight + historyHeight, w - promptWidth, kLine, TRUE);
  MoveWindow(status_, 4, viewHeight + historyHeight + kLine, w - 4, kLine, TRUE);
  simview::View v = frame_;
  v.width = w;
  v.height = viewHeight;
  frame_ = v;
  // The window opens on the whole drawing unless a view was chosen before.
  if (!viewChosen_ && w > 0 && viewHeight > 0) {
    ZoomExtents();
    viewChosen_ = false;
  }
  InvalidateRect(view_, nullptr, FALSE);
}

void HostView::SetFrame(const simview::View& v) {
  if (!(v.width > 0 && v.height > 0)) return;  // no room yet: the view is kept
  frame_ = v;
  viewChosen_ = true;
  if (answerPicks_) host_.config().pickBox = frame_.PickBoxWorld();
  InvalidateRect(view_, nullptr, FALSE);
}

void HostView::ZoomExtents() {
  if (const auto all = simview::ShownExtents(host_.drawing())) {
    SetFrame(frame_.Fitted(all->min, all->max));
  }
}

void HostView::Sync() {
  if (view_ == nullptr || !IsWindow(view_)) return;
  std::string prompt;
  std::optional<Vec3> band;
  if (!pending_.empty()) {
    prompt = simview::PromptText(pending_.back()->prompt);
    band = pending_.back()->prompt.base;
  } else {
    const CommandPrompt command = host_.commandPrompt();
    prompt = command.text;
    band = command.base;
  }
  const std::wstring wide = WideFromUtf8(prompt);
  if (wide != promptShown_) {
    promptShown_ = wide;
    SetWindowTextW(prompt_, wide.c_str());
  }
  // The waiting prompt stands in the prompt line, not twice.
  std::string_view history = host_.commandHistory();
  if (!host_.idle()) {
    const std::size_t cut = history.rfind('\n');
    history = cut == std::string_view::npos ? std::string_view() : history.substr(0, cut);
    if (!history.empty() && history.back() == '\r') history.remove_suffix(1);
  }
  if (history != historyShown_) {
    historyShown_ = history;
    std::wstring text = WideFromUtf8(historyShown_);
    // The edit control breaks lines at CR LF only.
    std::wstring crlf;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) crlf += L'\r';
      crlf += text[i];
    }
    SetWindowTextW(history_, crlf.c_str());
    SendMessageW(history_, EM_LINESCROLL, 0, 1 << 20);
  }
  if (host_.drawing().entityCount() != entitiesDrawn_) {
    entitiesDrawn_ = host_.drawing().entityCount();
    InvalidateRect(view_, nullptr, FALSE);
  }
}

Answer HostView::Respond(const Prompt& prompt) {
  // The scenario's answers first; a person answers only what it leaves.
  if (!answerPicks_ || host_.script().remaining() > 0 || prompt.kind == PromptKind::kFileName ||
      view_ == nullptr || !IsWindow(view_)) {
    return host_.script().Respond(prompt);
  }
  Pending pending{prompt, std::nullopt, {}};
  pending_.push_back(&pending);
  if (IsIconic(parent_)) ShowWindow(parent_, SW_RESTORE);
  SetForegroundWindow(parent_);
  SetFocus(view_);
  Message("");
  Sync();
  InvalidateRect(view_, nullptr, FALSE);
  while (!pending.answer) {
    MSG msg;
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));  // the outer loop ends too
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  pending_.pop_back();
  Sync();
  if (view_ != nullptr && IsWindow(view_)) InvalidateRect(view_, nullptr, FALSE);
  return pending.answer.value_or(Cancel{});
}

void HostView::Give(Answer answer) {
  if (pending_.empty() || pending_.back()->answer) return;
  pending_.back()->answer = std::move(answer);
  Message("");
}

void HostView::Message(const std::string& text) {
  if (status_ != nullptr) SetWindowTextW(status_, WideFromUtf8(text).c_str());
}

void HostView::Clicked(Vec2 pixel) {
  const Vec2 world = frame_.ToWorld(pixel);
  Pending* waiting = pending_.empty() ? nullptr : pending_.back();
  const simview::ClickResult r =
      simview::Click(host_.drawing(), host_.commandPrompt(),
                     waiting != nullptr ? &waiting->prompt : nullptr, world, frame_.PickBoxWorld());
  if (r.commandInput) {
    host_.TypeCommandInput(*r.commandInput);
    Sync();
  }
  if (!r.message.empty()) Message(r.message);
  if (!r.add.empty() && waiting != nullptr) {
    std::size_t added = 0;
    for (const EntityId id : r.add) {
      if (std::find(waiting->chosen.begin(), waiting->chosen.end(), id) == waiting->chosen.end()) {
        waiting->chosen.push_back(id);
        ++added;
      }
    }
    Message(std::to_string(added) + " found, " + std::to_string(waiting->chosen.size()) + " total");
    InvalidateRect(view_, nullptr, FALSE);
  }
  if (r.answer) Give(*r.answer);
}

void HostView::EnterPressed() {
  if (pending_.empty()) {
    host_.TypeCommandInput("");
    Sync();
    return;
  }
  const Pending& p = *pending_.back();
  Give(simview::EnterAnswer(host_.drawing(), p.prompt, p.chosen));
}

bool HostView::UndoKey(WPARAM key) {
  if ((key != 'Z' && key != 'Y') || GetKeyState(VK_CONTROL) >= 0) return false;
  if (pending_.empty() && host_.idle()) {
    host_.TypeCommandInput(key == 'Z' ? "u" : "redo");
    Sync();
  }
  return true;
}

void HostView::Typed() {
  const int length = GetWindowTextLengthW(edit_);
  std::wstring wide(static_cast<std::size_t>(length) + 1, L'\0');
  GetWindowTextW(edit_, wide.data(), length + 1);
  wide.resize(static_cast<std::size_t>(length));
  SetWindowTextW(edit_, L"");
  std::string text = Utf8FromWide(wide);
  const auto space = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && space(text.back())) text.pop_back();
  text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), space));
  if (pending_.empty()) {
    host_.TypeCommandInput(text);
    Sync();
    return;
  }
  if (text.empty()) return EnterPressed();
  const simview::TypedResult r = simview::Typed(pending_.back()->prompt, text);
  if (r.answer) {
    Give(*r.answer);
  } else {
    Message(r.message);
  }
}

void HostView::Escape(bool down) {
  if (down == escapeDown_) return;
  escapeDown_ = down;
  // The key's state is the host's as the tool reads it, where a person works; with a scenario
  // the scenario's own key presses decide.
  if (answerPicks_) host_.SetEscape(down);
  if (down) {
    if (!pending_.empty()) Give(Cancel{});
    SetWindowTextW(edit_, L"");
  }
  Sync();
}

void HostView::Paint() {
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(view_, &ps);
  const int w = Px(frame_.width), h = Px(frame_.height);
  if (w > 0 && h > 0) {
    // Drawn off screen first: the cursor moves far more often than a person could watch flicker.
    const HDC memory = CreateCompatibleDC(dc);
    const HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
    const HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    std::unordered_set<EntityId> chosen;
    if (!pending_.empty())
      chosen.insert(pending_.back()->chosen.begin(), pending_.back()->chosen.end());
    PaintDrawing(memory, host_.drawing(), frame_, &chosen);
    if (cursor_) {
      const HPEN pen = CreatePen(PS_SOLID, 1, kCursor);
      const HGDIOBJ oldPen = SelectObject(memory, pen);
      const POINT c = *cursor_;
      std::optional<Vec3> base;
      bool corner = false;
      if (!pending_.empty()) {
        base = pending_.back()->prompt.base;
        corner = pending_.back()->prompt.kind == PromptKind::kCorner;
      } else {
        base = host_.commandPrompt().base;
      }
      if (base) {
        const POINT b = P(frame_.ToScreen({base->x, base->y}));
        if (corner) {
          const POINT box[] = {b, {c.x, b.y}, c, {b.x, c.y}, b};
          Polyline(memory, box, 5);
        } else {
          const POINT band[] = {b, c};
          Polyline(memory, band, 2);
        }
      }
      const POINT across[] = {{0, c.y}, {w, c.y}};
      const POINT down[] = {{c.x, 0}, {c.x, h}};
      Polyline(memory, across, 2);
      Polyline(memory, down, 2);
      const bool pickBox =
          !pending_.empty() && (pending_.back()->prompt.kind == PromptKind::kEntity ||
                                pending_.back()->prompt.kind == PromptKind::kSelection);
      if (pickBox) {
        const int k = static_cast<int>(simview::kPickBoxPixels);
        const POINT box[] = {{c.x - k, c.y - k},
                             {c.x + k, c.y - k},
                             {c.x + k, c.y + k},
                             {c.x - k, c.y + k},
                             {c.x - k, c.y - k}};
        Polyline(memory, box, 5);
      }
      SelectObject(memory, oldPen);
      DeleteObject(pen);
    }
    BitBlt(dc, 0, 0, w, h, memory, 0, 0, SRCCOPY);
    SelectObject(memory, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
  }
  EndPaint(view_, &ps);
}

LRESULT HostView::OnView(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_TIMER:
      if (w == kSyncTimer) Sync();
      return 0;
    case WM_MOUSEMOVE: {
      const POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      if (panFrom_ && (w & MK_MBUTTON) != 0) {
        const POINT from = *panFrom_;
        panFrom_ = p;
        SetFrame(frame_.PannedBy(
            {static_cast<double>(p.x - from.x), static_cast<double>(p.y - from.y)}));
      }
      cursor_ = p;
      const Vec2 world = frame_.ToWorld({static_cast<double>(p.x), static_cast<double>(p.y)});
      if (pending_.empty() || pending_.back()->chosen.empty()) {
        Message("X: " + simview::Coordinate(world.x) + "  Y: " + simview::Coordinate(world.y));
      }
      TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, view_, 0};
      TrackMouseEvent(&track);
      InvalidateRect(view_, nullptr, FALSE);
      return 0;
    }
    case WM_MOUSELEAVE:
      cursor_.reset();
      InvalidateRect(view_, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(view_);
      return 0;
    case WM_LBUTTONUP:
      Clicked({static_cast<double>(GET_X_LPARAM(l)), static_cast<double>(GET_Y_LPARAM(l))});
      return 0;
    case WM_RBUTTONUP:  // a right click is Enter, as in the host
      EnterPressed();
      return 0;
    case WM_MBUTTONDOWN:
      panFrom_ = POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      SetCapture(view_);
      return 0;
    case WM_MBUTTONUP:
      panFrom_.reset();
      ReleaseCapture();
      return 0;
    case WM_MBUTTONDBLCLK:
      ZoomExtents();
      return 0;
    case WM_MOUSEWHEEL: {
      POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};  // screen coordinates
      ScreenToClient(view_, &p);
      const double notches = GET_WHEEL_DELTA_WPARAM(w) / static_cast<double>(WHEEL_DELTA);
      SetFrame(frame_.ZoomedAt({static_cast<double>(p.x), static_cast<double>(p.y)},
                               std::pow(kWheelStep, notches)));
      return 0;
    }
    case WM_KEYDOWN:
      if (w == VK_ESCAPE) {
        Escape(true);
      } else if (w == VK_RETURN || w == VK_SPACE) {
        EnterPressed();
      } else {
        (void)UndoKey(w);
      }
      return 0;
    case WM_KEYUP:
      if (w == VK_ESCAPE) Escape(false);
      return 0;
    case WM_CHAR: {
      // Typing while the drawing has the focus goes to the command line; while a pick runs,
      // which takes no letters, Z zooms to the extents.
      const auto c = static_cast<wchar_t>(w);
      if (c > L' ') {
        if ((c == L'z' || c == L'Z') && !pending_.empty()) {
          ZoomExtents();
          return 0;
        }
        SetFocus(edit_);
        SendMessageW(edit_, WM_CHAR, w, l);
      }
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(view_, message, w, l);
}

LRESULT CALLBACK HostView::ViewProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  HostView* self = Self(window);
  if (self == nullptr || self->view_ != window) return DefWindowProcW(window, message, w, l);
  if (message == WM_NCDESTROY) {
    RemovePropW(window, kSelf);
    self->view_ = nullptr;
    // The host's window went away: no click can answer what waits.
    for (Pending* p : self->pending_) {
      if (!p->answer) p->answer = Cancel{};
    }
    return DefWindowProcW(window, message, w, l);
  }
  return self->OnView(message, w, l);
}

LRESULT CALLBACK HostView::EditProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  HostView* self = Self(window);
  if (self == nullptr) return DefWindowProcW(window, message, w, l);
  const WNDPROC next = self->editProc_;
  switch (message) {
    case WM_KEYDOWN:
      if (w == VK_RETURN) {
        self->Typed();
        return 0;
      }
      if (w == VK_ESCAPE) {
        self->Escape(true);
        return 0;
      }
      if (self->UndoKey(w)) return 0;
      break;
    case WM_KEYUP:
      if (w == VK_ESCAPE) {
        self->Escape(false);
        return 0;
      }
      break;
    case WM_CHAR:
      // Taken as keys above (Enter, Escape, Ctrl+Z, Ctrl+Y); no beep.
      if (w == L'\r' || w == 27 || w == 0x1A || w == 0x19) return 0;
      break;
    case WM_NCDESTROY:
      RemovePropW(window, kSelf);
      self->edit_ = nullptr;
      break;
    default:
      break;
  }
  return CallWindowProcW(next, window, message, w, l);
}

LRESULT CALLBACK HostView::ParentProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  HostView* self = Self(window);
  if (self == nullptr) return DefWindowProcW(window, message, w, l);
  const WNDPROC next = self->parentProc_;
  if (message == WM_SIZE) self->Layout();
  if (message == WM_NCDESTROY) {
    RemovePropW(window, kSelf);
    self->parent_ = nullptr;
  }
  return CallWindowProcW(next, window, message, w, l);
}

}  // namespace kestrel::sim
