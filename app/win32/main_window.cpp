#include "app/win32/main_window.h"

#include <commctrl.h>

#include <algorithm>
#include <exception>

#include "platform/text_win32.h"

namespace kestrel::win32front {

namespace {

constexpr UINT kRefreshMessage = WM_APP + 1;
constexpr int kFirstControlId = 1000;  // a control's id: its row in the table plus this
constexpr int kFontPixels = 12;        // at 96 dpi
constexpr UINT kDesignDpi = 96;
constexpr int kDropDownRows = 8;
constexpr WORD kMissingGlyph = 0xFFFF;
// The message pump's pass, at which the live reactions run.
constexpr UINT_PTR kPumpTimer = 1;
constexpr UINT kPumpMs = 100;
constexpr int kTooltipWidth = 480;  // pixels; a tooltip longer than this wraps at its line breaks
// How long a busy host is retried before the status line says so.
constexpr std::chrono::milliseconds kBusyShownAfter{1000};
// How long a call may be out before the status line says the tool waits for it.
constexpr std::chrono::milliseconds kCallOutShownAfter{2000};
// Older headers lack it; the system sends it only to windows aware of each monitor's DPI.
constexpr UINT kDpiChangedMessage = 0x02E0;

// Functions of newer systems, looked up at run time so the program still starts without them.
template <class Fn>
Fn User32Function(const char* name) {
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  const FARPROC proc = user32 != nullptr ? GetProcAddress(user32, name) : nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}

UINT WindowDpi(HWND hwnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
  if (getDpiForWindow != nullptr) {
    const UINT dpi = getDpiForWindow(hwnd);
    if (dpi != 0) return dpi;
  }
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : kDesignDpi;
}

// The outer size of a window whose client area has this size.
SIZE FrameSize(HWND hwnd, SIZE client, UINT dpi) {
  using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto adjustForDpi = User32Function<AdjustForDpiFn>("AdjustWindowRectExForDpi");
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
  RECT r{0, 0, client.cx, client.cy};
  if (adjustForDpi == nullptr || !adjustForDpi(&r, style, FALSE, exStyle, dpi)) {
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
  }
  return {r.right - r.left, r.bottom - r.top};
}

int Scaled(int pixels, UINT dpi) { return MulDiv(pixels, static_cast<int>(dpi), kDesignDpi); }

HFONT MakeFont(const std::wstring& face, int pixelHeight) {
  LOGFONTW font{};
  font.lfHeight = -pixelHeight;
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = CLEARTYPE_QUALITY;
  face.copy(font.lfFaceName, LF_FACESIZE - 1);
  return CreateFontIndirectW(&font);
}

std::wstring TextOf(HWND hwnd) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The face really selected (not a substitute) and no caption character without a glyph.
bool FaceHasEveryCaptionGlyph(HDC dc, const std::wstring& face) {
  const HFONT font = MakeFont(face, kFontPixels);
  const HGDIOBJ old = SelectObject(dc, font);
  wchar_t selected[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, selected);
  bool complete = lstrcmpiW(selected, face.c_str()) == 0;
  for (const ControlSpec& c : TForm72::Controls()) {
    if (!complete) break;
    const std::wstring caption = WideFromUtf8(c.caption);
    std::vector<WORD> glyphs(caption.size());
    complete = GetGlyphIndicesW(dc, caption.c_str(), static_cast<int>(caption.size()),
                                glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS) != GDI_ERROR &&
               std::find(glyphs.begin(), glyphs.end(), kMissingGlyph) == glyphs.end();
  }
  SelectObject(dc, old);
  DeleteObject(font);
  return complete;
}

// Installed Japanese faces, proportional ones first; vertical-writing faces left out.
std::vector<std::wstring> JapaneseFaces(HDC dc) {
  struct Found {
    std::vector<std::wstring> proportional, fixed;
  } found;
  LOGFONTW query{};
  query.lfCharSet = SHIFTJIS_CHARSET;
  EnumFontFamiliesExW(
      dc, &query,
      [](const LOGFONTW* font, const TEXTMETRICW* metric, DWORD, LPARAM param) -> int {
        auto& into = *reinterpret_cast<Found*>(param);
        const std::wstring face = font->lfFaceName;
        if (face.empty() || face.front() == L'@') return 1;
        // The bit set means variable pitch, despite its name.
        auto& list = (metric->tmPitchAndFamily & TMPF_FIXED_PITCH) ? into.proportional : into.fixed;
        if (std::find(list.begin(), list.end(), face) == list.end()) list.push_back(face);
        return 1;
      },
      reinterpret_cast<LPARAM>(&found), 0);
  found.proportional.insert(found.proportional.end(), found.fixed.begin(), found.fixed.end());
  return found.proportional;
}

class Updating {
 public:
  explicit Updating(int& depth) : depth_(depth) { ++depth_; }
  ~Updating() { --depth_; }
  Updating(const Updating&) = delete;
  Updating& operator=(const Updating&) = delete;

 private:
  int& depth_;
};

}  // namespace

const std::wstring& MainWindow::ControlFace() {
  static const std::wstring face = [] {
    const HDC dc = GetDC(nullptr);
    std::vector<std::wstring> candidates{L"Segoe UI", L"Yu Gothic UI", L"Meiryo UI",
                                         L"MS UI Gothic"};
    for (std::wstring& f : JapaneseFaces(dc)) candidates.push_back(std::move(f));
    std::wstring chosen;
    for (const std::wstring& f : candidates) {
      if (FaceHasEveryCaptionGlyph(dc, f)) {
        chosen = f;
        break;
      }
    }
    ReleaseDC(nullptr, dc);
    if (chosen.empty()) {
      NONCLIENTMETRICSW metrics{};
      metrics.cbSize = sizeof metrics;
      if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        chosen = metrics.lfMessageFont.lfFaceName;
      }
    }
    return chosen;
  }();
  return face;
}

MainWindow::MainWindow(TForm72& form, HINSTANCE instance) : form_(form) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  if (!GetClassInfoExW(instance, kClassName, &windowClass)) {
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &MainWindow::Procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    // The program's icon is resource 1; a program without one gets the system's.
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    if (windowClass.hIcon == nullptr) windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    RegisterClassExW(&windowClass);
  }
  // Its own task-bar button, on top of every window that is not itself on top.
  CreateWindowExW(WS_EX_TOPMOST | WS_EX_APPWINDOW | WS_EX_CONTROLPARENT, kClassName,
                  WideFromUtf8(TForm72::kCaption).c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0,
                  0, 0, 0, nullptr, nullptr, instance, this);
  if (hwnd_ == nullptr) return;
  CreateControls();
  ApplyDpi(WindowDpi(hwnd_));
  const SIZE frame = FrameSize(
      hwnd_, {Scaled(TForm72::kClientWidth, dpi_), Scaled(TForm72::kClientHeight, dpi_)}, dpi_);
  SetWindowPos(hwnd_, nullptr, 0, 0, frame.cx, frame.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  form_.Memo1.onChange = [this] { ScheduleRefresh(); };
  form_.ComboBox1.onContentChange = [this] { ScheduleRefresh(); };
  form_.Status.onChange = [this] { ScheduleRefresh(); };
  form_.CheckBox1.onChange = [this] { ScheduleRefresh(); };
  SetTimer(hwnd_, kPumpTimer, kPumpMs, nullptr);
  form_.onWindowStateChange = [this](TWindowState state) {
    if (hwnd_ != nullptr)
      ShowWindow(hwnd_, state == TWindowState::kMinimised ? SW_MINIMIZE : SW_RESTORE);
  };
  Refresh();
}

MainWindow::~MainWindow() {
  form_.Memo1.onChange = nullptr;
  form_.ComboBox1.onContentChange = nullptr;
  form_.CheckBox1.onChange = nullptr;
  form_.Status.onChange = nullptr;
  form_.onWindowStateChange = nullptr;
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  if (font_ != nullptr) DeleteObject(font_);
}

void MainWindow::CreateControls() {
  const auto& table = TForm72::Controls();
  std::vector<std::size_t> order(table.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Created in tab order: the dialog manager moves the focus in creation order.
  std::stable_sort(order.begin(), order.end(), [&table](std::size_t a, std::size_t b) {
    return table[a].tabOrder < table[b].tabOrder;
  });
  controls_.assign(table.size(), nullptr);
  const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(hwnd_, GWLP_HINSTANCE));
  for (const std::size_t row : order) {
    const ControlSpec& c = table[row];
    const wchar_t* windowClass = L"BUTTON";
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    DWORD exStyle = 0;
    std::wstring text;
    switch (c.kind) {
      case ControlKind::kButton:
        style |= BS_PUSHBUTTON;
        text = WideFromUtf8(c.caption);
        break;
      case ControlKind::kMemo:
        windowClass = L"EDIT";
        // Both scroll bars, no wrapping: long lines scroll sideways.
        style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN | ES_NOHIDESEL |
                 WS_VSCROLL | WS_HSCROLL;
        exStyle = WS_EX_CLIENTEDGE;
        break;
      case ControlKind::kComboBox:
        windowClass = L"COMBOBOX";
        style |= CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL;
        break;
      case ControlKind::kCheckBox:
        // Not an automatic one: the box shows the form's state, which a click turns over.
        style |= BS_CHECKBOX;
        text = WideFromUtf8(c.caption);
        break;
    }
    const HWND control = CreateWindowExW(
        exStyle, windowClass, text.c_str(), style, 0, 0, 0, 0, hwnd_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + static_cast<int>(row))),
        instance, nullptr);
    controls_[row] = control;
    if (c.kind == ControlKind::kMemo) {
      memo_ = control;
      SendMessageW(memo_, EM_SETLIMITTEXT, 0, 0);  // as long as memory allows
    }
    if (c.kind == ControlKind::kComboBox) combo_ = control;
    if (c.kind == ControlKind::kCheckBox) check_ = control;
  }
  // The controls' tooltips, shown while the pointer rests on them.
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0,
                             0, 0, 0, hwnd_, nullptr, instance, nullptr);
  SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, kTooltipWidth);
  for (std::size_t row = 0; row < table.size(); ++row) {
    if (table[row].tooltip.empty() || tooltip_ == nullptr) continue;
    tooltipTexts_.push_back(WideFromUtf8(table[row].tooltip));
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(controls_[row]);
    tool.lpszText = tooltipTexts_.back().data();
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  // Not in the tab order; two lines beside CheckBox1, wrapped at words and cut short with an
  // ellipsis when still longer: the tip over it shows the whole text, and a click copies it.
  status_ = CreateWindowExW(
      0, L"STATIC", L"",
      WS_CHILD | WS_VISIBLE | SS_LEFT | SS_EDITCONTROL | SS_ENDELLIPSIS | SS_NOPREFIX | SS_NOTIFY,
      0, 0, 0, 0, hwnd_, nullptr, instance, nullptr);
  // The tip's class comes with the common controls' bar classes.
  INITCOMMONCONTROLSEX tips{sizeof tips, ICC_BAR_CLASSES};
  InitCommonControlsEx(&tips);
  statusTip_ =
      CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                      WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, instance, nullptr);
  if (statusTip_ != nullptr) {
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(status_);
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(statusTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

void MainWindow::ApplyDpi(UINT dpi) {
  dpi_ = dpi;
  const HFONT old = font_;
  font_ = MakeFont(ControlFace(), Scaled(kFontPixels, dpi_));
  const auto& table = TForm72::Controls();
  for (std::size_t row = 0; row < table.size(); ++row) {
    const ControlSpec& c = table[row];
    const HWND control = controls_[row];
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    const int height = Scaled(c.height, dpi_);
    // A combo box's window height includes its list; the closed box is as high as the table says.
    const int windowHeight = c.kind == ControlKind::kComboBox
                                 ? height + kDropDownRows * static_cast<int>(SendMessageW(
                                                                control, CB_GETITEMHEIGHT, 0, 0))
                                 : height;
    SetWindowPos(control, nullptr, Scaled(c.left, dpi_), Scaled(c.top, dpi_), Scaled(c.width, dpi_),
                 windowHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    // The selection field's height is set without its frame, which systems draw differently:
    // corrected by what the closed box measures.
    auto field =
        static_cast<int>(SendMessageW(control, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
    for (int pass = 0; c.kind == ControlKind::kComboBox && pass < 3; ++pass) {
      RECT closed{};
      GetWindowRect(control, &closed);
      const int excess = static_cast<int>(closed.bottom - closed.top) - height;
      if (excess == 0 || field - excess < 1) break;
      field -= excess;
      SendMessageW(control, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
    }
  }
  SendMessageW(status_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  // A long text wraps in the tip, at the width of Memo1's column.
  if (statusTip_ != nullptr) SendMessageW(statusTip_, TTM_SETMAXTIPWIDTH, 0, Scaled(360, dpi_));
  const TForm72::Place place = TForm72::kStatusLine;
  SetWindowPos(status_, nullptr, Scaled(place.left, dpi_), Scaled(place.top, dpi_),
               Scaled(place.width, dpi_), Scaled(place.height, dpi_),
               SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(hwnd_, nullptr, TRUE);
  if (old != nullptr) DeleteObject(old);
}

HWND MainWindow::Control(std::string_view name) const {
  const auto& table = TForm72::Controls();
  for (std::size_t row = 0; row < table.size() && row < controls_.size(); ++row) {
    if (table[row].name == name) return controls_[row];
  }
  return nullptr;
}

void MainWindow::Start() {
  if (hwnd_ == nullptr) return;
  RECT frame{};
  GetWindowRect(hwnd_, &frame);
  form_.Width = frame.right - frame.left;
  form_.Height = frame.bottom - frame.top;
  form_.FormCreate();
  SetWindowPos(hwnd_, nullptr, form_.Left, form_.Top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(hwnd_, SW_SHOW);
  UpdateWindow(hwnd_);
}

LRESULT CALLBACK MainWindow::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  return self->OnMessage(message, wParam, lParam);
}

LRESULT MainWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND hwnd = hwnd_;
  switch (message) {
    case WM_COMMAND:
      if (lParam != 0 && reinterpret_cast<HWND>(lParam) == status_) {
        if (HIWORD(wParam) == STN_CLICKED) CopyStatus();
      } else if (lParam != 0) {
        Command(LOWORD(wParam), HIWORD(wParam));
      }
      return 0;
    case WM_NOTIFY: {
      auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
      if (info->hdr.hwndFrom == statusTip_ && info->hdr.code == TTN_GETDISPINFOW) {
        statusShown_ = TextOf(status_);
        info->lpszText = statusShown_.data();
        return 0;
      }
      break;
    }
    case kRefreshMessage:
      Refresh();
      return 0;
    case WM_TIMER:
      if (wParam == kPumpTimer) {
        form_.LiveTick();
        return 0;
      }
      break;
    case WM_WINDOWPOSCHANGED:
      // The form's geometry follows the window, except while it is minimised.
      if (!IsIconic(hwnd)) {
        RECT r{};
        GetWindowRect(hwnd, &r);
        form_.Left = r.left;
        form_.Top = r.top;
        form_.Width = r.right - r.left;
        form_.Height = r.bottom - r.top;
      }
      break;
    case kDpiChangedMessage: {
      ApplyDpi(LOWORD(wParam));
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(hwnd, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_ACTIVATE:
      // The focus leaves with the window and comes back to the same control, first Button1.
      if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (focus != nullptr && IsChild(hwnd, focus)) focus_ = focus;
      } else {
        RestoreFocus();
      }
      return 0;
    case WM_SETFOCUS:
      RestoreFocus();
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      try {
        form_.FormDestroy();
      } catch (const std::exception& e) {
        MessageBoxW(nullptr, WideFromUtf8(e.what()).c_str(),
                    WideFromUtf8(TForm72::kCaption).c_str(), MB_OK | MB_ICONERROR);
      }
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      Destroyed();
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void MainWindow::RestoreFocus() {
  if (focus_ == nullptr || !IsWindow(focus_)) focus_ = GetWindow(hwnd_, GW_CHILD);
  if (focus_ != nullptr && !IsIconic(hwnd_)) SetFocus(focus_);
}

void MainWindow::Destroyed() {
  KillTimer(hwnd_, kPumpTimer);
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
  hwnd_ = nullptr;
  memo_ = combo_ = check_ = tooltip_ = focus_ = status_ = statusTip_ = nullptr;
  controls_.assign(controls_.size(), nullptr);
}

void MainWindow::CopyStatus() {
  const std::wstring text = TextOf(status_);
  if (text.empty() || !OpenClipboard(hwnd_)) return;
  EmptyClipboard();
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  if (const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes); memory != nullptr) {
    if (void* into = GlobalLock(memory); into != nullptr) {
      std::copy_n(text.c_str(), text.size() + 1, static_cast<wchar_t*>(into));
      GlobalUnlock(memory);
      // The clipboard owns the memory once it took it.
      if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
    } else {
      GlobalFree(memory);
    }
  }
  CloseClipboard();
}

void MainWindow::Command(int id, int code) {
  const auto& table = TForm72::Controls();
  const int row = id - kFirstControlId;
  if (row < 0 || static_cast<std::size_t>(row) >= table.size()) return;
  const ControlSpec& c = table[static_cast<std::size_t>(row)];
  switch (c.kind) {
    case ControlKind::kButton:
    case ControlKind::kCheckBox:
      if (code == BN_CLICKED && busy_ == 0) Run(c.name);
      break;
    case ControlKind::kMemo:
      // What the user types becomes Memo1's text.
      if (code == EN_CHANGE && updating_ == 0) form_.Memo1.SetText(Utf8FromWide(TextOf(memo_)));
      break;
    case ControlKind::kComboBox:
      if (updating_ != 0) break;
      if (code == CBN_SELCHANGE) {
        const auto index = static_cast<int>(SendMessageW(combo_, CB_GETCURSEL, 0, 0));
        if (index >= 0) form_.ComboBox1.Choose(index);
        Refresh();
      } else if (code == CBN_EDITCHANGE) {
        form_.ComboBox1.Type(Utf8FromWide(TextOf(combo_)));
        Refresh();
      }
      break;
  }
}

bool MainWindow::WhileHostWaits(bool callOut, std::chrono::milliseconds elapsed) {
  if (hwnd_ == nullptr || form_.Closed()) return false;
  if (callOut) {
    // While a call is out the run time takes only paint and sent messages off the queue: the
    // status line is redrawn here, and the keyboard and a close are read where they wait.
    if (const std::string waiting = form_.Say(status::kCallOut);
        elapsed >= kCallOutShownAfter && form_.Status.Text() != waiting) {
      form_.Status.SetText(waiting);
      Refresh();
    }
    MSG pending;
    const bool closing =
        PeekMessageW(&pending, hwnd_, WM_CLOSE, WM_CLOSE, PM_NOREMOVE) ||
        (PeekMessageW(&pending, hwnd_, WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN, PM_NOREMOVE) &&
         pending.wParam == HTCLOSE);
    return !closing && (GetAsyncKeyState(VK_ESCAPE) & 0x8000) == 0;
  }
  if (elapsed >= kBusyShownAfter) form_.Status.SetText(form_.Say(status::kBusy));
  const Updating busy(busy_);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Left for the program's own loop, which ends on it.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (hwnd_ != nullptr && IsDialogMessageW(hwnd_, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return hwnd_ != nullptr && !form_.Closed() && (GetKeyState(VK_ESCAPE) & 0x8000) == 0;
}

void MainWindow::Run(std::string_view control) {
  try {
    form_.Click(control);
  } catch (const std::exception& e) {
    // A failure that a handler lets through is shown, as the framework shows it.
    MessageBoxW(hwnd_, WideFromUtf8(e.what()).c_str(), WideFromUtf8(TForm72::kCaption).c_str(),
                MB_OK | MB_ICONERROR);
  }
  Refresh();
}

// Handlers write many lines; the controls catch up once messages are processed again (a waiting
// handler processes them every pass).
void MainWindow::ScheduleRefresh() {
  if (hwnd_ == nullptr || refreshPending_) return;
  refreshPending_ = PostMessageW(hwnd_, kRefreshMessage, 0, 0) != FALSE;
}

void MainWindow::Refresh() {
  refreshPending_ = false;
  if (hwnd_ == nullptr) return;
  const Updating updating(updating_);

  const std::wstring status = WideFromUtf8(form_.Status.Text());
  if (TextOf(status_) != status) SetWindowTextW(status_, status.c_str());
  if (check_ != nullptr) {
    SendMessageW(check_, BM_SETCHECK, form_.CheckBox1.Checked() ? BST_CHECKED : BST_UNCHECKED, 0);
  }

  // Compared as Memo1 reads a text, so that a line break the user just typed is not taken back.
  TMemo shown;
  shown.SetText(Utf8FromWide(TextOf(memo_)));
  if (shown.Lines() != form_.Memo1.Lines()) {
    SetWindowTextW(memo_, WideFromUtf8(form_.Memo1.Text()).c_str());
    // The last line written stays in view.
    const auto end = static_cast<WPARAM>(GetWindowTextLengthW(memo_));
    SendMessageW(memo_, EM_SETSEL, end, static_cast<LPARAM>(end));
    SendMessageW(memo_, EM_SCROLLCARET, 0, 0);
  }

  // The user's caret and selection stay where they are while the text stays the same.
  const std::wstring typed = TextOf(combo_);
  DWORD selStart = 0, selEnd = 0;
  SendMessageW(combo_, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&selStart),
               reinterpret_cast<LPARAM>(&selEnd));
  const auto& items = form_.ComboBox1.Items();
  bool same = static_cast<std::size_t>(SendMessageW(combo_, CB_GETCOUNT, 0, 0)) == items.size();
  for (std::size_t i = 0; same && i < items.size(); ++i) {
    const auto length = SendMessageW(combo_, CB_GETLBTEXTLEN, i, 0);
    std::wstring item(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
    item.resize(static_cast<std::size_t>(std::max<LRESULT>(
        SendMessageW(combo_, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data())), 0)));
    same = item == WideFromUtf8(items[i]);
  }
  if (!same) {
    SendMessageW(combo_, CB_RESETCONTENT, 0, 0);
    for (const std::string& item : items) {
      SendMessageW(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideFromUtf8(item).c_str()));
    }
  }
  if (SendMessageW(combo_, CB_GETCURSEL, 0, 0) != form_.ComboBox1.ItemIndex()) {
    SendMessageW(combo_, CB_SETCURSEL, static_cast<WPARAM>(form_.ComboBox1.ItemIndex()), 0);
  }
  const std::wstring text = WideFromUtf8(form_.ComboBox1.Text());
  if (TextOf(combo_) != text) SetWindowTextW(combo_, text.c_str());
  if (text == typed) {
    SendMessageW(combo_, CB_SETEDITSEL, 0, MAKELPARAM(selStart, selEnd));
  }
}

}  // namespace kestrel::win32front
