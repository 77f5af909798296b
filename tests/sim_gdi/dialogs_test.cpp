// The GDI host window as a place to work: the system's file dialog for the host's prompt, saving
// the drawing, the question before a changed drawing goes, the host's keys and object snaps.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "desktop/desktop.h"
#include "platform/text_win32.h"
#include "sim/com/host_view.h"
#include "tests/sim/sim_fixture.h"

namespace kestrel::sim {
namespace {

namespace fs = std::filesystem;

// Drives a real HostView inside a parent window that is never shown, and checks what its keys,
// clicks and dialogs do to the host, the drawing and the files on disk. A modal dialog holds the
// test's thread until it ends, so a second thread finds the dialog, looks at it and presses its
// buttons. That helper has to be started before the call that opens the dialog, and joined before
// the test reads what it recorded. Keys and clicks arrive as window messages, with Ctrl set in the
// thread's own keyboard state.
class Parent {
 public:
  Parent() {
    hwnd_ = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  ~Parent() {
    // A test may have closed the window already through WM_CLOSE, so its handle is checked before
    // it is destroyed.
    if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
  }
  Parent(const Parent&) = delete;
  Parent& operator=(const Parent&) = delete;
  [[nodiscard]] HWND get() const { return hwnd_; }

 private:
  HWND hwnd_;
};

std::wstring TextOf(HWND w) {
  const int n = GetWindowTextLengthW(w);
  // GetWindowTextW also writes a terminating null, hence the extra character; the resize below
  // drops it, or comparisons with literals would fail.
  std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
  GetWindowTextW(w, text.data(), n + 1);
  text.resize(static_cast<std::size_t>(n));
  return text;
}

std::wstring ClassOf(HWND w) {
  // A longer name would be cut at 63 characters; the class names compared here are far shorter.
  wchar_t name[64] = {};
  GetClassNameW(w, name, 64);
  return name;
}

// Every window below the dialog, in the order the window system lists them.
std::vector<HWND> Below(HWND dialog) {
  std::vector<HWND> out;
  // The callback must be a plain function pointer and so can capture nothing; the vector travels
  // through the LPARAM instead. The walk also reaches children of children, which matters because
  // a file dialog nests its controls.
  EnumChildWindows(
      dialog,
      [](HWND w, LPARAM l) {
        reinterpret_cast<std::vector<HWND>*>(l)->push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

// The texts of the dialog's lists of choices (its file types).
std::vector<std::wstring> Choices(HWND dialog) {
  std::vector<std::wstring> out;
  for (HWND w : Below(dialog)) {
    if (ClassOf(w) != L"ComboBox") continue;
    const auto n = SendMessageW(w, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      const auto length = SendMessageW(w, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
      // CB_ERR is negative and would turn into a huge size in the conversion below.
      if (length < 0) continue;
      std::wstring item(static_cast<std::size_t>(length) + 1, L'\0');
      SendMessageW(w, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
      item.resize(static_cast<std::size_t>(length));
      out.push_back(item);
    }
  }
  return out;
}

// The field where the person types the file's name: the one edit box a file dialog has.
HWND NameField(HWND dialog) {
  for (HWND w : Below(dialog)) {
    // Hidden edit controls are passed over, so the first match is the one a person could type
    // into.
    if (ClassOf(w) == L"Edit" && IsWindowVisible(w)) return w;
  }
  return nullptr;
}

// What a person does in the next dialog box of this title that this thread opens (tests run side
// by side on one desktop), from another thread while the window waits for the dialog to end.
class InDialog {
 public:
  // Must be constructed on the thread that will open the dialog, since that thread's id limits the
  // search. The helper looks every 20 ms for up to 20 seconds; if no dialog turns up it ends
  // without acting, and Join returns false.
  InDialog(std::wstring title, std::function<void(HWND)> act)
      : owner_(GetCurrentThreadId()),
        thread_([this, title = std::move(title), act = std::move(act)] {
          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
          while (std::chrono::steady_clock::now() < until) {
            if (const HWND d = Find(title)) {
              std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let it settle
              act(d);
              found_ = true;
              return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        }) {}
  ~InDialog() { Join(); }
  InDialog(const InDialog&) = delete;
  InDialog& operator=(const InDialog&) = delete;
  // Waiting for the helper is what makes the locals its action wrote ready to read. A second call,
  // such as the destructor's after a test has joined, finds nothing to wait for and returns the
  // same result.
  bool Join() {
    if (thread_.joinable()) thread_.join();
    return found_;
  }

 private:
  [[nodiscard]] HWND Find(const std::wstring& title) const {
    struct Search {
      const std::wstring* title;
      HWND found = nullptr;
    } search{&title};
    // Only top-level windows of the owner thread are listed, so a dialog of the same title from
    // another test process is never touched. #32770 is the window system's class for dialog boxes;
    // returning FALSE stops at the first match.
    EnumThreadWindows(
        owner_,
        [](HWND w, LPARAM l) {
          auto* s = reinterpret_cast<Search*>(l);
          if (ClassOf(w) == L"#32770" && IsWindowVisible(w) && TextOf(w) == *s->title) {
            s->found = w;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  DWORD owner_;
  std::atomic<bool> found_{false};
  // Has to stay the last member: members are initialised in order of declaration, and the thread
  // starts at once, reading owner_ and writing found_.
  std::thread thread_;
};

void Choose(HWND dialog, const std::wstring& name) {
  const HWND field = NameField(dialog);
  ASSERT_NE(field, nullptr);
  // The name is sent, so the field holds it before OK is queued. OK itself is posted, so the
  // helper does not wait while the dialog closes.
  SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

void Press(HWND dialog, int button) {
  PostMessageW(dialog, WM_COMMAND, static_cast<WPARAM>(button), 0);
}

// Changes the calling thread's key table only, so it must run on the thread whose windows receive
// the keys, not inside an InDialog action. The high bit, 0x80, is what GetKeyState reports as
// down.
void HoldCtrl(bool down) {
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[VK_CONTROL] = down ? 0x80 : 0;
  SetKeyboardState(keys);
}

class DialogsTest : public ::testing::Test, public testing::Session {
 protected:
  DialogsTest() {
    // The folder carries the test's name, so tests running at the same time do not delete each
    // other's files. Leftovers of an earlier run are removed first, because some tests expect it
    // to be empty.
    folder = fs::temp_directory_path() /
             ("kestrel-gdi-" +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  ~DialogsTest() override {
    // The key state belongs to the thread and outlives the test; a test that stopped at a failed
    // assertion would otherwise leave Ctrl down for the next one.
    HoldCtrl(false);
    std::error_code ec;
    // The overload with an error code does not throw, as an exception leaving a destructor would
    // end the whole run.
    fs::remove_all(folder, ec);
  }
  void Type(HostView& view, const wchar_t* text) {
    SetWindowTextW(view.commandInput(), text);
    SendMessageW(view.commandInput(), WM_KEYDOWN, VK_RETURN, 0);
  }
  // The empty last entry ends the command, which leaves one more line, a changed drawing and a
  // host that waits for nothing.
  void DrawALine(HostView& view) {
    for (const wchar_t* t : {L"line", L"10,-5", L"30,-5", L""}) Type(view, t);
  }
  fs::path folder;
};

TEST_F(DialogsTest, TheHostsFileDialogIsTheSystemsWithTheHostsTypesAndFolder) {
  struct Case {
    const char* what;
    std::wstring typed;  // empty: cancelled
  } cases[] = {
      {"a drive path is taken as typed", L"C:\\drawings\\other.dwg"},
      {"cancel gives the host's refusal", L""},
  };
  const Parent parent;
  HostView view(host, parent.get(), true);
  for (const Case& c : cases) {
    bool disabled = false;
    std::vector<std::wstring> types;
    std::wstring name;
    InDialog person(L"Select an DWG file", [&](HWND d) {
      // Read while the dialog is open: host and parent must both be disabled now, and the checks
      // after the join want both enabled again, however the dialog ended.
      disabled = !host.config().enabled && !IsWindowEnabled(parent.get());
      types = Choices(d);
      if (const HWND field = NameField(d)) name = TextOf(field);
      if (c.typed.empty()) {
        Press(d, IDCANCEL);
      } else {
        Choose(d, c.typed);
      }
    });
    std::string chosen;
    bool refused = false;
    try {
      chosen = ChooseDrawingFile(Doc());
    } catch (const std::exception&) {
      refused = true;
    }
    ASSERT_TRUE(person.Join()) << c.what;
    EXPECT_TRUE(disabled) << c.what;
    EXPECT_TRUE(host.config().enabled) << c.what;
    EXPECT_TRUE(IsWindowEnabled(parent.get())) << c.what;
    // Choices gathers the items of every combo box in the dialog, so the file type is searched for
    // among them.
    EXPECT_NE(std::find(types.begin(), types.end(), L"dwgFiles (*.dwg)"), types.end()) << c.what;
    // The host's folder, which this machine lacks, begins the name.
    EXPECT_EQ(name, WideFromUtf8(DirectoryPart(Doc().FullName()))) << c.what;
    EXPECT_EQ(refused, c.typed.empty()) << c.what;
    // On cancel the exception comes before the assignment, so chosen is still empty and equals the
    // empty typed text; one comparison serves both rows.
    EXPECT_EQ(chosen, Utf8FromWide(c.typed)) << c.what;
  }
}

TEST_F(DialogsTest, TheDialogOpensClearOfKestrelsWindow) {
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // Where the host's window would centre the dialog, with room to its right.
  const HWND tool = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"tool", WS_OVERLAPPEDWINDOW,
                                    work.left + 100, work.top + 40, 450, 500, nullptr, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(tool, nullptr);
  ShowWindow(tool, SW_SHOWNOACTIVATE);
  const Parent parent;
  HostView view(host, parent.get(), true);
  // The view asks this callback which window to keep clear of, so it has to be set before the
  // dialog opens.
  view.toolWindow = [tool] { return tool; };
  RECT dialog{}, kestrel{};
  InDialog person(L"Select an DWG file", [&](HWND d) {
    // Both rectangles are taken before the button is pressed, because the dialog's window is gone
    // afterwards.
    GetWindowRect(d, &dialog);
    GetWindowRect(tool, &kestrel);
    Press(d, IDCANCEL);
  });
  EXPECT_THROW((void)ChooseDrawingFile(Doc()), std::exception);
  ASSERT_TRUE(person.Join());
  RECT both;
  // IntersectRect returns zero when the rectangles share no area, so a dialog that merely touches
  // the tool window's edge passes.
  EXPECT_FALSE(IntersectRect(&both, &dialog, &kestrel))
      << dialog.left << "," << dialog.top << "," << dialog.right << "," << dialog.bottom;
  DestroyWindow(tool);
}

TEST_F(DialogsTest, CtrlSSavesAndADrawingWithoutAFileAsksForOne) {
  const Parent parent;
  HostView view(host, parent.get(), true);
  DrawALine(view);
  HoldCtrl(true);
  // Cancelled: nothing written, still changed.
  {
    InDialog person(L"Save Drawing As", [](HWND d) { Press(d, IDCANCEL); });
    // The key goes to the drawing here and to the command line further down, so both windows are
    // shown to take Ctrl+S.
    SendMessageW(view.drawing(), WM_KEYDOWN, 'S', 0);
    ASSERT_TRUE(person.Join());
  }
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_TRUE(host.modified());
  // A name without its suffix is a DXF file; the save is typed, so that the history shows it.
  const fs::path file = folder / "new.dxf";
  {
    InDialog person(L"Save Drawing As", [&](HWND d) { Choose(d, (folder / "new").wstring()); });
    SendMessageW(view.commandInput(), WM_KEYDOWN, 'S', 0);
    ASSERT_TRUE(person.Join());
  }
  EXPECT_TRUE(fs::exists(file));
  EXPECT_FALSE(host.modified());
  EXPECT_NE(host.commandHistory().find("saveas"), std::string::npos);
  // The next Ctrl+S writes to that file without asking.
  HoldCtrl(false);
  DrawALine(view);
  // With the old file deleted, its presence after the key proves a new write. No helper is started
  // this time, as no dialog is expected.
  fs::remove(file);
  HoldCtrl(true);
  SendMessageW(view.drawing(), WM_KEYDOWN, 'S', 0);
  EXPECT_TRUE(fs::exists(file));
  EXPECT_FALSE(host.modified());
}

TEST_F(DialogsTest, ClosingAChangedDrawingAsksFirst) {
  struct Case {
    const char* what;
    bool changed;
    int button;  // 0: no question
    bool closes, written;
  } cases[] = {
      {"unchanged closes at once", false, 0, true, false},
      {"cancel keeps it open", true, IDCANCEL, false, false},
      {"don't save closes without writing", true, IDNO, true, false},
      {"save writes and closes", true, IDYES, true, true},
  };
  for (const Case& c : cases) {
    // A title of its own: other tests on the desktop look for the host's by its title.
    HostConfig config;
    config.title = "Closing host";
    testing::Session s(config);
    const fs::path file = folder / "closing.dxf";
    // A file written by an earlier row would count as this row's and spoil the check on written.
    fs::remove(file);
    s.host.SetDrawingFile(file.string());
    const Parent parent;
    HostView view(s.host, parent.get(), true);
    if (c.changed) DrawALine(view);
    std::wstring question, save;
    // Optional because an unchanged drawing raises no question: a helper started for that row
    // would search its full 20 seconds, and Join would report failure.
    std::optional<InDialog> person;
    if (c.button != 0) {
      person.emplace(L"Closing host", [&](HWND d) {
        for (HWND w : Below(d)) {
          // The dialog has other static controls, so the question is picked out by its first word.
          if (ClassOf(w) == L"Static" && TextOf(w).starts_with(L"Save")) question = TextOf(w);
        }
        save = TextOf(GetDlgItem(d, IDYES));
        Press(d, c.button);
      });
    }
    // Sent rather than posted, so the question has been answered by the time the window and the
    // file are checked.
    SendMessageW(parent.get(), WM_CLOSE, 0, 0);
    if (person) {
      ASSERT_TRUE(person->Join()) << c.what;
      EXPECT_EQ(question, L"Save changes to closing.dxf?") << c.what;
      // The Yes button carries a caption of its own; the ampersand marks its access key.
      EXPECT_EQ(save, L"&Save") << c.what;
    }
    EXPECT_EQ(IsWindow(parent.get()) == FALSE, c.closes) << c.what;
    EXPECT_EQ(fs::exists(file), c.written) << c.what;
  }
}

// Between commands they are the host's undo and redo (HostViewTest); while a command waits they
// are nobody's.
TEST_F(DialogsTest, UndoAndRedoKeysDoNothingWhileACommandWaits) {
  const Parent parent;
  HostView view(host, parent.get(), true);
  DrawALine(view);
  const std::size_t steps = host.undoSteps();
  Type(view, L"line");
  // Text is left in the field, not entered: if the edit control's own undo ran, this text would
  // change.
  SetWindowTextW(view.commandInput(), L"5,5");
  HoldCtrl(true);
  for (const HWND w : {view.drawing(), view.commandInput()}) {
    for (const WPARAM key : {WPARAM{'Z'}, WPARAM{'Y'}}) {
      SendMessageW(w, WM_KEYDOWN, key, 0);
      // SendMessageW bypasses TranslateMessage, which would turn Ctrl and a letter into a control
      // character, so that character is sent by hand: 'Z' gives 26, 'Y' gives 25.
      SendMessageW(w, WM_CHAR, key - 'A' + 1, 0);
    }
  }
  EXPECT_EQ(host.undoSteps(), steps);
  EXPECT_EQ(host.redoSteps(), 0U);
  EXPECT_FALSE(host.idle());
  EXPECT_EQ(TextOf(view.commandInput()), L"5,5");  // the line's own undo did not run either
}

TEST_F(DialogsTest, F3TurnsSnapsOffAndASnappedClickTypesTheEntitysOwnPoint) {
  host.drawing().Add(kModelSpace, LineGeom{{0, 0, 0}, {100, 0, 0}});
  host.drawing().Add(kModelSpace, LineGeom{{0, 50, 0}, {100, 60, 0}});
  const Parent parent;
  HostView view(host, parent.get(), true);
  const auto clickNear = [&](Vec2 world) {
    // Three pixels off the point: within the snap's reach.
    const Vec2 p = view.frame().ToScreen(world);
    // The click misses by 3 pixels across and 2 down, so without a snap the typed point cannot
    // equal the line's end.
    const LPARAM at =
        MAKELPARAM(static_cast<int>(std::lround(p.x)) + 3, static_cast<int>(std::lround(p.y)) + 2);
    // The pointer moves to the place before the button goes up, as a real mouse would.
    SendMessageW(view.drawing(), WM_MOUSEMOVE, 0, at);
    SendMessageW(view.drawing(), WM_LBUTTONUP, 0, at);
  };
  struct Case {
    const char* what;
    bool snapping;
    bool exact;
  } cases[] = {{"snaps on", true, true}, {"snaps off", false, false}};
  for (const Case& c : cases) {
    // F3 toggles, so it is pressed only when the view's state differs from the one the row wants.
    if (view.snapping() != c.snapping) SendMessageW(view.drawing(), WM_KEYDOWN, VK_F3, 0);
    ASSERT_EQ(view.snapping(), c.snapping) << c.what;
    if (!c.snapping) {
      EXPECT_EQ(view.statusText(), L"Object snaps off");
    }
    const std::size_t before = host.drawing().entityCount();
    Type(view, L"line");
    clickNear({100, 60});  // the slanted line's end
    Type(view, L"50,30");
    Type(view, L"");
    ASSERT_EQ(host.drawing().entityCount(), before + 1) << c.what;
    // Ids count up from zero in order of adding, so the new line's id is the entity count from
    // before it: 2 in the first row, 3 in the second.
    const auto& line =
        std::get<LineGeom>(host.drawing().entity(static_cast<EntityId>(before)).geom);
    // Compared without tolerance on purpose: a snapped click must give the entity's stored
    // coordinates, not a pixel mapped back to the drawing.
    EXPECT_EQ(line.start.x == 100 && line.start.y == 60, c.exact)
        << c.what << ": " << line.start.x << "," << line.start.y;
  }
}

}  // namespace
}  // namespace kestrel::sim
