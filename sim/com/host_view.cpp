/*
 * Draws the simulated host's drawing and command line in child windows of its main window, and
 * lets a person answer the prompts no scenario answers. Respond pushes the prompt and runs a
 * message loop of its own; mouse and key handlers turn input into an answer, Give stores it with
 * the newest prompt, and that loop ends. With no prompt waiting, clicks and typing go to the host
 * as command input instead. A timer calls Sync, which carries the host's prompt, history and
 * entity count into the windows. Everything runs on the thread that owns the windows.
 */
#include "sim/com/host_view.h"

#include <commdlg.h>
#include <dlgs.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string_view>

#include "platform/text_win32.h"
#include "sim/view/files.h"

namespace kestrel::sim {

namespace {

constexpr wchar_t kViewClass[] = L"KestrelSimHostDrawing";
// Window property that holds the HostView pointer on the parent and on each child; the window
// procedures find their object through it.
constexpr wchar_t kSelf[] = L"KestrelSimHostView";
constexpr UINT_PTR kSyncTimer = 1;
constexpr UINT kSyncMs = 100;  // how often the window catches up with the host
constexpr int kLine = 22;      // pixels of one row of the command line
constexpr int kHistoryRows = 4;
constexpr double kWheelStep = 1.2;   // zoom per wheel notch
constexpr double kCapHeight = 0.72;  // of a font's em: its capital letters
const COLORREF kCursor = RGB(220, 220, 220);
const COLORREF kSnapColor = RGB(255, 200, 0);
constexpr double kMarkerPixels = 6;  // half the snap marker's size
constexpr int kGap = 8;              // pixels between a dialog of the host's and Kestrel's window
constexpr DWORD kPathRoom = 32768;   // characters of a path the file dialogs take

COLORREF Ref(simview::Rgb c) { return RGB(c.r, c.g, c.b); }

// Limits the value before rounding, because a double beyond the range of a long has no usable
// rounded result: 3e9 becomes 1000000.
int Px(double v) {
  // Far outside the view a point still draws towards the right side.
  return static_cast<int>(std::lround(std::clamp(v, -1e6, 1e6)));
}

POINT P(Vec2 p) { return {Px(p.x), Px(p.y)}; }

// Null for a window without the property, which is the case while CreateWindowExW still runs and
// after the property is removed; the window procedures then fall back to the default handling.
HostView* Self(HWND window) { return static_cast<HostView*>(GetPropW(window, kSelf)); }

// The next dialog box this thread opens goes clear of Kestrel's window, which stays on top of
// every other; the close question's buttons say what they do.
thread_local HHOOK placing = nullptr;
thread_local bool closeQuestion = false;
thread_local std::wstring presetName;   // the start of the file's name, typed in for the person
thread_local HWND keptClear = nullptr;  // Kestrel's window

// Turns edges into a corner and a size: left 100, top 50, right 400, bottom 250 gives 100, 50,
// 300, 200.
simview::Frame FrameOf(const RECT& r) {
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// Moves the dialog within the work area of the monitor the tool is on. The dialog stays where the
// system put it when the tool is hidden, minimised or gone, or when no fitting place is found.
void PlaceClearOfTool(HWND dialog, HWND tool) {
  if (tool == nullptr || !IsWindow(tool) || !IsWindowVisible(tool) || IsIconic(tool)) return;
  RECT toolRect, own;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetWindowRect(tool, &toolRect) || !GetWindowRect(dialog, &own) ||
      !GetMonitorInfoW(MonitorFromWindow(tool, MONITOR_DEFAULTTONEAREST), &monitor)) {
    return;
  }
  const simview::Size wanted{own.right - own.left, own.bottom - own.top};
  // Only a dialog that can be resized is made smaller, as far as it lets itself be.
  const bool sizable = (GetWindowLongPtrW(dialog, GWL_STYLE) & WS_THICKFRAME) != 0;
  simview::Size least = wanted;
  if (sizable) {
    // The system's minimum goes in first, since a window answering WM_GETMINMAXINFO changes only
    // the fields it cares about; what comes back is the smallest size the dialog accepts.
    MINMAXINFO limits{};
    limits.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    SendMessageW(dialog, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    least = {static_cast<int>(limits.ptMinTrackSize.x), static_cast<int>(limits.ptMinTrackSize.y)};
  }
  const auto place =
      simview::ClearOfTool(FrameOf(monitor.rcWork), FrameOf(toolRect), wanted, least, kGap);
  if (!place) return;
  SetWindowPos(dialog, nullptr, place->left, place->top, place->width, place->height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// Hook on window activation, the point at which a dialog and its controls exist. It removes itself
// at the first window of the system's dialog class, so exactly one dialog is moved, given a name
// or relabelled; other windows activated before it pass through and leave the hook in place.
LRESULT CALLBACK PlaceDialog(int code, WPARAM w, LPARAM l) {
  // Copied because the global is cleared below, before the call to the next hook.
  const HHOOK hook = placing;
  if (code == HCBT_ACTIVATE) {
    const HWND window = reinterpret_cast<HWND>(w);
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (std::wstring_view(name) == L"#32770") {
      UnhookWindowsHookEx(hook);
      placing = nullptr;
      PlaceClearOfTool(window, keptClear);
      // The name field of the system's file dialog; its older form has the plain edit box.
      if (!presetName.empty() && !SetDlgItemTextW(window, cmb13, presetName.c_str())) {
        SetDlgItemTextW(window, edt1, presetName.c_str());
      }
      // Only the captions change. The buttons keep their identifiers, so the message box still
      // returns IDYES or IDNO.
      if (closeQuestion) {
        SetDlgItemTextW(window, IDYES, L"&Save");
        SetDlgItemTextW(window, IDNO, L"Do&n't Save");
      }
    }
  }
  return CallNextHookEx(hook, code, w, l);
}

// Arms the hook for the calling thread, so the dialog has to be opened on this same thread right
// afterwards, followed by StopPlacing. An earlier hook is dropped first, as there is one set of
// placing state per thread. If the hook cannot be set, the dialog simply opens in its usual place.
void PlaceNextDialog(HWND tool, bool asClosing, std::wstring name = {}) {
  if (placing != nullptr) UnhookWindowsHookEx(placing);
  keptClear = tool;
  closeQuestion = asClosing;
  presetName = std::move(name);
  placing = SetWindowsHookExW(WH_CBT, &PlaceDialog, nullptr, GetCurrentThreadId());
}

// Needed when the dialog never appeared: a hook left armed would seize the next unrelated dialog
// of this thread. After a normal run the hook has already removed itself and this changes nothing.
void StopPlacing() {
  if (placing != nullptr) UnhookWindowsHookEx(placing);
  placing = nullptr;
}

// File types as the common dialogs take them: description and patterns, each ended by a null,
// and one more null at the end.
std::wstring DialogFilter(const std::vector<simview::FileType>& types) {
  // A description "Text" with the patterns *.a and *.b becomes Text, null, *.a;*.b, null, null.
  // The nulls are appended as single characters because a string literal would end at its first
  // one and add nothing.
  std::wstring out;
  for (const simview::FileType& t : types) {
    out += WideFromUtf8(t.description);
    out += L'\0';
    for (std::size_t i = 0; i < t.patterns.size(); ++i) {
      if (i > 0) out += L';';
      out += WideFromUtf8(t.patterns[i]);
    }
    out += L'\0';
  }
  out += L'\0';
  return out;
}

// The drawing's one type, its pattern in its words as the system's dialogs show theirs.
simview::FileType SavedType() {
  // Patterns *.a and *.b add " (*.a;*.b)" to the description; the pattern list itself is left as
  // it was.
  simview::FileType type = simview::SaveType();
  std::string patterns;
  for (const std::string& p : type.patterns) patterns += (patterns.empty() ? "" : ";") + p;
  type.description += " (" + patterns + ")";
  return type;
}

std::string WorkingFolder() {
  std::wstring dir(MAX_PATH, L'\0');
  DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(dir.size()), dir.data());
  // The call returns the length without the null when the path fits, and the room needed with the
  // null when it does not. A path of 300 characters gives 301 first, then 300 after the resize.
  if (n >= dir.size()) {
    dir.resize(n);
    n = GetCurrentDirectoryW(static_cast<DWORD>(dir.size()), dir.data());
  }
  // Zero means failure, and a result still not below the size means the path outgrew the second
  // buffer; both end as an empty string.
  dir.resize(n < dir.size() ? n : 0);
  return Utf8FromWide(dir);
}

bool IsFolder(const std::string& path) {
  const DWORD a = GetFileAttributesW(WideFromUtf8(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Alt must be up, because AltGr reports itself as Ctrl and Alt together and is used to type
// characters on many keyboard layouts.
bool CtrlDown() { return GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0; }

// Draws through two callbacks, one for strokes and one for labels, that receive pixel coordinates.
// A highlighted pass uses a dotted pen for strokes; labels look the same in both passes.
void PaintWith(HDC dc, const Drawing& drawing, const simview::View& view,
               const std::unordered_set<EntityId>* only, bool highlight) {
  std::vector<POINT> points;
  const simview::Sink sink{
      [&](const simview::Stroke& s) {
        if (s.points.size() < 2) return;
        points.clear();
        for (const Vec2& p : s.points) points.push_back(P(p));
        // Polyline does not join the last point to the first, so a closed stroke repeats its
        // start.
        if (s.closed) points.push_back(points.front());
        const HPEN pen = CreatePen(highlight ? PS_DOT : PS_SOLID, highlight ? 1 : 1, Ref(s.color));
        const HGDIOBJ old = SelectObject(dc, pen);
        Polyline(dc, points.data(), static_cast<int>(points.size()));
        // The old pen goes back first, since GDI does not delete a pen that is still selected;
        // without this order each stroke would leak one. Fonts and bitmaps below follow the same
        // order.
        SelectObject(dc, old);
        DeleteObject(pen);
      },
      [&](const simview::Label& l) {
        // The label's height is that of its capitals, while a font is asked for by its em:
        // capitals of 18 pixels need an em of 25.
        const double em = l.height / kCapHeight;
        if (em > 4000) return;  // nothing a person could read at once
        // Radians to the tenths of a degree GDI takes: a quarter turn, about 1.5708, gives 900.
        const int tenths = static_cast<int>(std::lround(l.angle * 1800 / 3.14159265358979323846));
        // The negative height asks for the em size; a positive one would mean the whole cell,
        // including the space above the letters, and give smaller text.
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

// Works in pixels around the snapped point, so marker and name keep their size at every zoom. The
// name's lower left corner lies 10 pixels right of and above the point: a snap at 200, 100 puts it
// at 210, 90.
void PaintSnap(HDC dc, const Snap& snap, const simview::View& view) {
  const Vec2 at = view.ToScreen(snap.point);
  const HPEN pen = CreatePen(PS_SOLID, 2, kSnapColor);
  const HGDIOBJ oldPen = SelectObject(dc, pen);
  std::vector<POINT> points;
  for (const std::vector<Vec2>& stroke : simview::SnapMarker(snap.kind, at, kMarkerPixels)) {
    points.clear();
    for (const Vec2& p : stroke) points.push_back(P(p));
    Polyline(dc, points.data(), static_cast<int>(points.size()));
  }
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  const std::wstring name = WideFromUtf8(std::string(simview::SnapName(snap.kind)));
  SetTextColor(dc, kSnapColor);
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_BOTTOM | TA_LEFT);
  const int m = static_cast<int>(kMarkerPixels);
  TextOutW(dc, Px(at.x) + m + 4, Px(at.y) - m - 4, name.c_str(), static_cast<int>(name.size()));
}

}  // namespace

// Paints the background over the view's full size, then every entity, then the chosen ones again
// on top with the dotted pen. A null or empty set skips that last pass.
void PaintDrawing(HDC dc, const Drawing& drawing, const simview::View& view,
                  const std::unordered_set<EntityId>* only) {
  const RECT all{0, 0, Px(view.width), Px(view.height)};
  const HBRUSH background = CreateSolidBrush(Ref(simview::kBackground));
  FillRect(dc, &all, background);
  DeleteObject(background);
  PaintWith(dc, drawing, view, nullptr, false);
  if (only != nullptr && !only->empty()) PaintWith(dc, drawing, view, only, true);
}

// A null parent leaves an object with no windows that is not registered as the host's user; the
// methods that touch windows check for this. Otherwise the children are made, the edit control and
// the parent are subclassed, and the first layout is done before the host learns of its user. Must
// run on the thread that pumps the parent's messages.
HostView::HostView(SimHost& host, HWND parent, bool answerPicks)
    : host_(host), answerPicks_(answerPicks), parent_(parent) {
  if (parent_ == nullptr) return;
  // Registered once per process, so a second view reuses the class instead of failing on a name
  // already taken.
  static const ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // Without this style the window gets no double-click messages, and the middle button's zoom to
    // extents would never run.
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
  // The size of 10 by 10 is a placeholder until Layout. The property can be set only once the
  // window exists, so messages sent during creation get the default handling.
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
  // The control's own procedure is kept, since EditProc passes on to it whatever it does not
  // handle itself.
  editProc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HostView::EditProc)));
  // The main window's size is the panel's: its own procedure stays, told first of every message.
  SetPropW(parent_, kSelf, this);
  parentProc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(parent_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HostView::ParentProc)));
  // Keeps the parent's own painting out of the children's area, which would otherwise flicker or
  // be painted over.
  SetWindowLongPtrW(parent_, GWL_STYLE,
                    GetWindowLongPtrW(parent_, GWL_STYLE) | static_cast<LONG_PTR>(WS_CLIPCHILDREN));
  if (answerPicks_) {
    // A person works here: the window takes the focus like any other, and the room of the left of
    // the screen, which the tool's small window leaves.
    RECT work{0, 0, 1024, 768};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // Seven tenths of the work area's width: 1344 of 1920 pixels. The rectangle above is the
    // fallback when the system's call fails.
    SetWindowPos(parent_, nullptr, work.left, work.top, (work.right - work.left) * 7 / 10,
                 work.bottom - work.top, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowLongPtrW(
        parent_, GWL_EXSTYLE,
        GetWindowLongPtrW(parent_, GWL_EXSTYLE) & ~static_cast<LONG_PTR>(WS_EX_NOACTIVATE));
  }
  // Called directly because subclassing sends no WM_SIZE, and with a scenario the parent is not
  // resized above.
  Layout();
  host_.SetUser(this);
  SetTimer(view_, kSyncTimer, kSyncMs, nullptr);
  Sync();
}

// Prompts still waiting are cancelled, while an answer already given stands. Then the parent gets
// its own procedure back before the children go, so that none of its later messages reach this
// object. When the parent was destroyed earlier, the children went with it and only the font is
// left to free.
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
  // After the children, which draw with it.
  if (font_ != nullptr) DeleteObject(font_);
}

std::wstring HostView::promptText() const { return promptShown_; }

// Stacks the drawing, the history, a row of prompt and edit line, and the status line. A client
// area of 1000 by 600 gives the history 66 pixels, the drawing 600 - 66 - 44 = 490, and the prompt
// a width of 260. In a window too short for all, the drawing shrinks to nothing first.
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
  // The size is written directly, not through SetFrame, which would refuse an empty view and count
  // the resize as a view the person chose.
  simview::View v = frame_;
  v.width = w;
  v.height = viewHeight;
  frame_ = v;
  // The window opens on the whole drawing unless a view was chosen before.
  if (!viewChosen_ && w > 0 && viewHeight > 0) {
    ZoomExtents();
    // ZoomExtents marks the view as chosen through SetFrame; taking that back lets the next resize
    // fit the drawing again, until the person zooms or pans.
    viewChosen_ = false;
  }
  InvalidateRect(view_, nullptr, FALSE);
}

// The one way zoom and pan change the view. Where a person answers, the host's pick box follows,
// since a box of fixed pixels covers a different distance in the drawing at each scale.
void HostView::SetFrame(const simview::View& v) {
  if (!(v.width > 0 && v.height > 0)) return;  // no room yet: the view is kept
  frame_ = v;
  viewChosen_ = true;
  if (answerPicks_) host_.config().pickBox = frame_.PickBoxWorld();
  InvalidateRect(view_, nullptr, FALSE);
}

void HostView::ZoomExtents() {
  // A drawing with nothing to show has no extents, and the view then stays as it is.
  if (const auto all = simview::ShownExtents(host_.drawing())) {
    SetFrame(frame_.Fitted(all->min, all->max));
  }
}

// Runs on every timer tick and after input is handed on. Each part is compared with what was last
// shown and written only on a change, so an idle host causes no repainting and the history keeps
// the place a person scrolled to.
void HostView::Sync() {
  if (view_ == nullptr || !IsWindow(view_)) return;
  std::string prompt;
  std::optional<Vec3> band;
  // A prompt waiting in Respond comes before the host's own command prompt, and the newest of
  // several is the one shown.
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
    // While a command runs, the last line of the history is its prompt: "LINE", CR LF, "First
    // point:" is shown as "LINE". A history of one line becomes empty.
    const std::size_t cut = history.rfind('\n');
    history = cut == std::string_view::npos ? std::string_view() : history.substr(0, cut);
    if (!history.empty() && history.back() == '\r') history.remove_suffix(1);
  }
  if (history != historyShown_) {
    historyShown_ = history;
    std::wstring text = WideFromUtf8(historyShown_);
    // The edit control breaks lines at CR LF only.
    std::wstring crlf;
    // "a", LF, "b" gets a CR before the LF; a line end that is already CR LF stays as it is.
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) crlf += L'\r';
      crlf += text[i];
    }
    SetWindowTextW(history_, crlf.c_str());
    // Far more lines than there are; the control stops at the last one, so new text is scrolled
    // into sight.
    SendMessageW(history_, EM_LINESCROLL, 0, 1 << 20);
  }
  if (host_.drawing().entityCount() != entitiesDrawn_) {
    entitiesDrawn_ = host_.drawing().entityCount();
    InvalidateRect(view_, nullptr, FALSE);
  }
}

// Returns only once there is an answer, keeping the window alive meanwhile with a message loop of
// its own. Prompts can nest, because a message handled in the loop may lead to another Respond;
// the inner one finishes first, so pending_ works as a stack.
Answer HostView::Respond(const Prompt& prompt) {
  // The scenario's answers first; a person answers only what it leaves.
  if (!answerPicks_ || host_.script().remaining() > 0 || view_ == nullptr || !IsWindow(view_)) {
    return host_.script().Respond(prompt);
  }
  if (prompt.kind == PromptKind::kFileName) return AskFile(prompt);
  // Lives in this call's frame while pending_ holds only its address, so the pop below has to
  // happen before returning.
  Pending pending{prompt, std::nullopt, {}};
  pending_.push_back(&pending);
  if (IsIconic(parent_)) ShowWindow(parent_, SW_RESTORE);
  SetForegroundWindow(parent_);
  SetFocus(view_);
  Message("");
  Sync();
  InvalidateRect(view_, nullptr, FALSE);
  // Ends when Give stores an answer, or when the view's window is destroyed and the prompt is
  // cancelled. A quit message or a failing GetMessageW also ends it, and the missing answer then
  // becomes Cancel.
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
  // Checked again because the window can have been destroyed inside the loop.
  if (view_ != nullptr && IsWindow(view_)) InvalidateRect(view_, nullptr, FALSE);
  return pending.answer.value_or(Cancel{});
}

namespace {

// The dialog's fields both file dialogs fill alike; the strings and the name's room stay the
// caller's while the dialog is open.
OPENFILENAMEW FileDialogOf(HWND owner, const std::wstring& title, const std::wstring& filter,
                           const std::wstring& folder, std::wstring& file) {
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  // The string's whole length is the room for the path, so callers size it before the call. The
  // dialog writes into this buffer.
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  // A null folder leaves the choice of the starting folder to the dialog.
  dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  dialog.lpstrTitle = title.c_str();
  return dialog;
}

}  // namespace

Answer HostView::AskFile(const Prompt& prompt) {
  const simview::FileDialogStart start =
      simview::FileDialogFor(prompt, host_.fileDialogs(), WorkingFolder(), &IsFolder);
  const std::wstring title = WideFromUtf8(start.title), folder = WideFromUtf8(start.folder),
                     filter = DialogFilter(start.types);
  // A name given to the dialog would be taken apart into a folder to browse, which this machine
  // may lack, and a name: it is typed into the name field once the dialog is open instead.
  std::wstring file(kPathRoom, L'\0');
  OPENFILENAMEW dialog = FileDialogOf(parent_, title, filter, folder, file);
  // Any name, as the host's dialog takes one: the task decides what a missing file means.
  dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_ENABLESIZING;
  // The dialog is modal: the host's main window is disabled while it is open, as the tool sees.
  const bool wasEnabled = host_.config().enabled;
  host_.config().enabled = false;
  if (IsIconic(parent_)) ShowWindow(parent_, SW_RESTORE);
  PlaceNextDialog(ToolWindow(), false, WideFromUtf8(start.name));
  const BOOL chosen = GetOpenFileNameW(&dialog);
  StopPlacing();
  host_.config().enabled = wasEnabled;
  if (chosen == FALSE) {
    // Zero here means the person cancelled, anything else that the dialog failed. Both answer the
    // prompt with Cancel, but only a failure is reported.
    if (const DWORD error = CommDlgExtendedError(); error != 0) {
      Message("The file dialog failed (error " + std::to_string(error) + ")");
    }
    return Cancel{};
  }
  // Reads up to the first null; converting the whole string would carry along the rest of the
  // 32768 characters.
  return ChooseFile{Utf8FromWide(file.c_str())};
}

// Empty when the person cancels and also when the dialog fails. The suffix is added to a name
// typed without an extension.
std::string HostView::AskSaveFile() {
  const std::wstring title = WideFromUtf8(std::string(simview::kSaveTitle)),
                     suffix = WideFromUtf8(std::string(simview::kSaveSuffix)),
                     filter = DialogFilter({SavedType()}), folder = WideFromUtf8(WorkingFolder());
  std::wstring file(kPathRoom, L'\0');
  OPENFILENAMEW dialog = FileDialogOf(parent_, title, filter, folder, file);
  dialog.lpstrDefExt = suffix.c_str();
  dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_ENABLESIZING |
                 OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
  PlaceNextDialog(ToolWindow(), false);
  const BOOL chosen = GetSaveFileNameW(&dialog);
  StopPlacing();
  if (chosen == FALSE) return {};
  return Utf8FromWide(file.c_str());
}

// Asks for a name only when the drawing has no file yet. The save then runs either as typed
// command input or directly, as SaveFor decides. The result is the host's own mark of unsaved
// changes, so MayClose lets the window go only if nothing is left to save.
bool HostView::Save() {
  std::string chosen;
  if (host_.drawingFile().empty()) {
    chosen = AskSaveFile();
    if (chosen.empty()) return false;
  }
  const simview::SaveStep step =
      simview::SaveFor(host_.drawingFile(), chosen, pending_.empty() && host_.idle());
  if (!step.typed.empty()) {
    host_.TypeCommandInput(step.typed);
  } else {
    try {
      host_.SaveDrawing(step.file);
    } catch (const std::exception& e) {
      Message(std::string("Not saved: ") + e.what());
    }
  }
  Sync();
  return !host_.modified();
}

bool HostView::MayClose() {
  if (!host_.modified() || parent_ == nullptr) return true;
  const std::wstring question = WideFromUtf8(simview::CloseQuestion(host_.drawingFile()));
  const std::wstring title = WideFromUtf8(host_.config().title);
  PlaceNextDialog(ToolWindow(), true);
  const int answer = MessageBoxW(parent_, question.c_str(), title.c_str(),
                                 MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON1);
  StopPlacing();
  switch (answer) {
    case IDYES:
      return Save();
    case IDNO:
      return true;
    // Cancel, the closed box and a message box that could not be shown all keep the window open.
    default:
      return false;
  }
}

// True means the key is used up and the caller must not pass it on. Ctrl+S, Ctrl+Z and Ctrl+Y are
// used up even during a command, when they do nothing, so the edit line never acts on them. F3
// works at any time, also in the middle of a pick.
bool HostView::HostKey(WPARAM key) {
  if (!answerPicks_) return false;  // the scenario's own keys decide
  if (key == VK_F3) {
    snapping_ = !snapping_;
    Message(std::string(simview::SnappingMessage(snapping_)));
    UpdateSnap();
    InvalidateRect(view_, nullptr, FALSE);
    return true;
  }
  if (!CtrlDown() || (key != 'S' && key != 'Z' && key != 'Y')) return false;
  // Only between commands, as the host's own keys work.
  const bool between = pending_.empty() && host_.idle();
  if (key == 'S') {
    if (between) Save();
    return true;
  }
  if (const auto input = simview::EditKeyInput(
          key == 'Z' ? simview::EditKey::kUndo : simview::EditKey::kRedo, between)) {
    host_.TypeCommandInput(*input);
    Sync();
    InvalidateRect(view_, nullptr, FALSE);
  }
  return true;
}

HWND HostView::ToolWindow() const { return toolWindow ? toolWindow() : nullptr; }

const Prompt* HostView::Waiting() const {
  return pending_.empty() ? nullptr : &pending_.back()->prompt;
}

// Clears the old snap first, so every early return leaves none behind. The reach is fixed in
// pixels and divided by the scale: 10 pixels at 2 pixels per unit would reach 5 units.
void HostView::UpdateSnap() {
  snap_.reset();
  if (!snapping_ || !cursor_ || !answerPicks_) return;
  const CommandPrompt command = host_.commandPrompt();
  const Prompt* waiting = Waiting();
  if (!simview::SnapWanted(command, waiting)) return;
  const std::optional<Vec3> base = waiting != nullptr ? waiting->base : command.base;
  std::optional<Vec2> from;
  if (base) from = Vec2{base->x, base->y};
  const Vec2 world =
      frame_.ToWorld({static_cast<double>(cursor_->x), static_cast<double>(cursor_->y)});
  snap_ = FindSnap(host_.drawing(), world, simview::kSnapPixels / frame_.scale, from);
}

std::wstring HostView::statusText() const {
  if (status_ == nullptr) return {};
  const int length = GetWindowTextLengthW(status_);
  // One more character for the null that GetWindowTextW writes, cut off again below.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  GetWindowTextW(status_, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// Answers the newest prompt only. The first answer stands: a second click or key that arrives
// before Respond's loop has ended is dropped.
void HostView::Give(Answer answer) {
  if (pending_.empty() || pending_.back()->answer) return;
  pending_.back()->answer = std::move(answer);
  Message("");
}

void HostView::Message(const std::string& text) {
  if (status_ != nullptr) SetWindowTextW(status_, WideFromUtf8(text).c_str());
}

void HostView::Clicked(Vec2 pixel) {
  // Set from the click itself, so the snap is worked out for this pixel even if no mouse move came
  // before it.
  cursor_ = POINT{Px(pixel.x), Px(pixel.y)};
  UpdateSnap();
  const Vec2 world = snap_ ? snap_->point : frame_.ToWorld(pixel);
  Pending* waiting = pending_.empty() ? nullptr : pending_.back();
  // With no prompt in Respond, a snapped click is passed on as typed coordinates when the host's
  // command takes them. It returns either way, so such a click never falls through to picking an
  // entity.
  if (waiting == nullptr && snap_) {
    if (const auto typed = simview::SnappedInput(host_.commandPrompt(), world)) {
      host_.TypeCommandInput(*typed);
      Sync();
    }
    return;
  }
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
    // Entities already chosen are skipped: with 1 and 2 chosen, adding 2 and 3 reports "1 found, 3
    // total".
    for (const EntityId id : r.add) {
      if (std::find(waiting->chosen.begin(), waiting->chosen.end(), id) == waiting->chosen.end()) {
        waiting->chosen.push_back(id);
        ++added;
      }
    }
    Message(std::to_string(added) + " found, " + std::to_string(waiting->chosen.size()) + " total");
    InvalidateRect(view_, nullptr, FALSE);
  }
  // Last, because Give clears the status line. The pointer to the waiting prompt is still good
  // here, as its Respond cannot return before this handler does.
  if (r.answer) Give(*r.answer);
}

// With no prompt waiting, Enter is an empty command line. Otherwise the answer is made from the
// prompt and the entities chosen so far.
void HostView::EnterPressed() {
  if (pending_.empty()) {
    host_.TypeCommandInput("");
    Sync();
    return;
  }
  const Pending& p = *pending_.back();
  Give(simview::EnterAnswer(host_.drawing(), p.prompt, p.chosen));
}

// Takes the line out of the control and trims blanks at both ends but not inside: "  a b " becomes
// "a b". A line that does not fit the waiting prompt only shows a message, and the prompt goes on
// waiting.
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

// A held key repeats its key-down message, so only a change of state acts. Both the drawing and
// the edit line report here and share that state, which keeps it right when the focus moves
// between press and release.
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
  // BeginPaint and EndPaint run even for an empty view: they mark the area as painted, and without
  // them WM_PAINT would keep coming.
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
      std::optional<Vec3> base;
      bool corner = false;
      if (!pending_.empty()) {
        base = pending_.back()->prompt.base;
        corner = pending_.back()->prompt.kind == PromptKind::kCorner;
      } else {
        base = host_.commandPrompt().base;
      }
      // A snap takes the band to the entity's own point.
      const POINT c = snap_ ? P(frame_.ToScreen(snap_->point)) : *cursor_;
      if (base) {
        const POINT b = P(frame_.ToScreen({base->x, base->y}));
        // A corner prompt shows the rectangle between base and cursor, other prompts with a base a
        // straight line.
        if (corner) {
          const POINT box[] = {b, {c.x, b.y}, c, {b.x, c.y}, b};
          Polyline(memory, box, 5);
        } else {
          const POINT band[] = {b, c};
          Polyline(memory, band, 2);
        }
      }
      const POINT at = *cursor_;
      const POINT across[] = {{0, at.y}, {w, at.y}};
      const POINT down[] = {{at.x, 0}, {at.x, h}};
      Polyline(memory, across, 2);
      Polyline(memory, down, 2);
      // The small square around the cursor appears only while one entity or a selection is asked
      // for.
      const bool pickBox =
          !pending_.empty() && (pending_.back()->prompt.kind == PromptKind::kEntity ||
                                pending_.back()->prompt.kind == PromptKind::kSelection);
      if (pickBox) {
        const int k = static_cast<int>(simview::kPickBoxPixels);
        const POINT box[] = {{at.x - k, at.y - k},
                             {at.x + k, at.y - k},
                             {at.x + k, at.y + k},
                             {at.x - k, at.y + k},
                             {at.x - k, at.y - k}};
        Polyline(memory, box, 5);
      }
      SelectObject(memory, oldPen);
      DeleteObject(pen);
    }
    if (snap_) PaintSnap(memory, *snap_, frame_);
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
      // Says the background is done. Paint covers the whole area itself, and erasing first would
      // flicker.
      return 1;
    case WM_TIMER:
      if (w == kSyncTimer) Sync();
      return 0;
    case WM_MOUSEMOVE: {
      const POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      // Each move pans by the distance since the last one: from 100, 100 to 110, 95 shifts the
      // view by 10, -5. The start point moves along, so the steps add up to the whole drag.
      if (panFrom_ && (w & MK_MBUTTON) != 0) {
        const POINT from = *panFrom_;
        panFrom_ = p;
        SetFrame(frame_.PannedBy(
            {static_cast<double>(p.x - from.x), static_cast<double>(p.y - from.y)}));
      }
      cursor_ = p;
      UpdateSnap();
      const Vec2 world = frame_.ToWorld({static_cast<double>(p.x), static_cast<double>(p.y)});
      // Once entities are chosen, the status line keeps their count instead of the coordinates.
      if (pending_.empty() || pending_.back()->chosen.empty()) {
        Message("X: " + simview::Coordinate(world.x) + "  Y: " + simview::Coordinate(world.y));
      }
      // The request is used up by one leave message, so it is made again on each move. Without it
      // the crosshair would stay behind when the cursor leaves.
      TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, view_, 0};
      TrackMouseEvent(&track);
      InvalidateRect(view_, nullptr, FALSE);
      return 0;
    }
    case WM_MOUSELEAVE:
      cursor_.reset();
      snap_.reset();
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
      // Captured so that a drag beyond the window's edge still sends its moves and its button
      // release here.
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
      // One notch is a delta of 120: one forward zooms by 1.2, two by 1.44, one back by about
      // 0.83. Wheels that send smaller deltas zoom by the matching fraction.
      const double notches = GET_WHEEL_DELTA_WPARAM(w) / static_cast<double>(WHEEL_DELTA);
      SetFrame(frame_.ZoomedAt({static_cast<double>(p.x), static_cast<double>(p.y)},
                               std::pow(kWheelStep, notches)));
      return 0;
    }
    case WM_KEYDOWN:
      if (HostKey(w)) return 0;
      if (w == VK_ESCAPE) {
        Escape(true);
      } else if (w == VK_RETURN || w == VK_SPACE) {
        EnterPressed();
      }
      return 0;
    case WM_KEYUP:
      if (w == VK_ESCAPE) Escape(false);
      return 0;
    case WM_CHAR: {
      // Typing while the drawing has the focus goes to the command line; while a pick runs,
      // which takes no letters, Z zooms to the extents.
      const auto c = static_cast<wchar_t>(w);
      // Blanks and control characters are left out, as Space, Enter and Escape were handled on
      // their key-down message.
      if (c > L' ') {
        if ((c == L'z' || c == L'Z') && !pending_.empty()) {
          ZoomExtents();
          return 0;
        }
        SetFocus(edit_);
        // Hands on the character that caused the change of focus, which would be lost otherwise;
        // the following ones go to the edit line by themselves.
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
    // A null view_ is how Sync and Respond know the window is gone. Cancelling the prompts below
    // ends the loops that wait on them.
    self->view_ = nullptr;
    // The host's window went away: no click can answer what waits.
    for (Pending* p : self->pending_) {
      if (!p->answer) p->answer = Cancel{};
    }
    return DefWindowProcW(window, message, w, l);
  }
  return self->OnView(message, w, l);
}

// Sees the edit line's messages before the control does. Returning 0 swallows a message; a break
// hands it to the control's own procedure.
LRESULT CALLBACK HostView::EditProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  HostView* self = Self(window);
  if (self == nullptr) return DefWindowProcW(window, message, w, l);
  const WNDPROC next = self->editProc_;
  switch (message) {
    case WM_KEYDOWN:
      if (self->HostKey(w)) return 0;
      if (w == VK_RETURN) {
        self->Typed();
        return 0;
      }
      if (w == VK_ESCAPE) {
        self->Escape(true);
        return 0;
      }
      break;
    case WM_KEYUP:
      if (w == VK_ESCAPE) {
        self->Escape(false);
        return 0;
      }
      break;
    case WM_CHAR:
      // Taken as keys above (Enter, Escape); Ctrl+S, Ctrl+Y and Ctrl+Z are the host's keys, not
      // the line's own editing. No beep.
      if (w == L'\r' || w == 27) return 0;
      // TranslateMessage makes a character message even for a key handled above. Ctrl with a
      // letter arrives as its place in the alphabet: S is the 19th, 0x13.
      if (self->answerPicks_ && (w == 0x13 || w == 0x19 || w == 0x1A)) return 0;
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
  // Copied before anything is handled, so the parent's own procedure still gets the message at the
  // end.
  const WNDPROC next = self->parentProc_;
  if (message == WM_SIZE) self->Layout();
  // A person closing the window is asked first about a changed drawing.
  if (message == WM_CLOSE && self->answerPicks_ && !self->MayClose()) return 0;
  if (message == WM_NCDESTROY) {
    RemovePropW(window, kSelf);
    // Tells Layout, MayClose and the destructor that there is no parent left to work on.
    self->parent_ = nullptr;
  }
  return CallWindowProcW(next, window, message, w, l);
}

}  // namespace kestrel::sim
