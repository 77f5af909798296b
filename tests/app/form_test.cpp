/*
 * Exercises the form and its controls with services that have no host behind them. The control
 * table is checked for consistency and for dispatch by name, the memo and combo box for their text
 * and change events, and the form for reporting and restoring its window state. The task tests
 * switch attaching off, so the work runs although no host can be found.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "app/form72.h"
#include "platform/host_error.h"
#include "tests/app/fake_services.h"

namespace kestrel {
namespace {

using Lines = std::vector<std::string>;

TEST(ControlTable, NamesTabOrderAndHandlersAreEachUsedOnce) {
  std::set<std::string_view> names;
  std::set<int> tabs;
  // A plain list searched one by one, because member function pointers have equality but no
  // ordering and cannot go into a std::set.
  std::vector<void (TForm72::*)()> handlers;
  int buttons = 0;
  for (const ControlSpec& c : TForm72::Controls()) {
    EXPECT_TRUE(names.insert(c.name).second) << c.name;
    EXPECT_TRUE(tabs.insert(c.tabOrder).second) << c.name;
    // Holds in both directions: a memo has no handler, and a control of another kind must have
    // one.
    EXPECT_EQ(c.handler == nullptr, c.kind == ControlKind::kMemo) << c.name;
    for (const auto& seen : handlers) EXPECT_FALSE(seen == c.handler) << c.name;
    if (c.handler != nullptr) handlers.push_back(c.handler);
    if (c.kind == ControlKind::kButton) ++buttons;
    EXPECT_FALSE(c.caption.empty()) << c.name;
    // Every control lies inside the client area.
    EXPECT_GE(c.left, 0) << c.name;
    EXPECT_LE(c.left + c.width, TForm72::kClientWidth) << c.name;
    EXPECT_LE(c.top + c.height, TForm72::kClientHeight) << c.name;
  }
  EXPECT_EQ(buttons, 25);
  EXPECT_EQ(*tabs.begin(), 0);
  // The tab orders are distinct, so a smallest value of 0 and a largest of size - 1 leave no gap.
  // Three controls would have to use exactly 0, 1 and 2.
  EXPECT_EQ(*tabs.rbegin(), static_cast<int>(TForm72::Controls().size()) - 1);
}

// Click answers false for a control without a handler, for an unknown name and for a name in the
// wrong case. Memo1 still holding its initial line shows that none of these ran Button1.
TEST(ControlTable, ClickRunsTheNamedHandlerOnly) {
  testing::ScreenOnlyServices services;  // no host: Button1 empties Memo1 and ends
  TForm72 form(services, services);
  EXPECT_FALSE(form.Click("Memo1"));
  EXPECT_FALSE(form.Click("Button26"));
  EXPECT_FALSE(form.Click("button1"));
  EXPECT_EQ(form.Memo1.Lines(), Lines{"Memo1"});
  EXPECT_TRUE(form.Click("Button1"));
  EXPECT_EQ(form.Memo1.Lines(), Lines{});
}

struct SetTextCase {
  const char* name;
  const char* text;
  Lines lines;
};
void PrintTo(const SetTextCase& c, std::ostream* os) { *os << c.name; }

// A CR directly followed by LF is one break, and either character alone is also one. "a\n\rb"
// therefore has two breaks with an empty line between them. A break at the very end starts no
// further line.
const SetTextCase kSetTextCases[] = {
    {"Empty", "", {}},
    {"OneLine", "abc", {"abc"}},
    {"CrLf", "a\r\nb", {"a", "b"}},
    {"LoneCrAndLf", "a\rb\nc", {"a", "b", "c"}},
    {"TrailingBreakAddsNoLine", "a\r\n", {"a"}},
    {"EmptyLineKept", "a\n\nb", {"a", "", "b"}},
    {"LfCrIsTwoBreaks", "a\n\rb", {"a", "", "b"}},
};

class MemoSetText : public ::testing::TestWithParam<SetTextCase> {};

TEST_P(MemoSetText, SplitsIntoLines) {
  TMemo memo;
  int changes = 0;
  memo.onChange = [&] { ++changes; };
  memo.SetText(GetParam().text);
  EXPECT_EQ(memo.Lines(), GetParam().lines);
  // One notification per SetText, however many lines result, the empty text included.
  EXPECT_EQ(changes, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, MemoSetText, ::testing::ValuesIn(kSetTextCases),
                         [](const auto& row) { return std::string(row.param.name); });

// The break goes between lines, so none follows the last one.
TEST(Memo, StartsWithItsNameAndJoinsLinesWithCrLf) {
  TMemo memo;
  EXPECT_EQ(memo.Lines(), Lines{"Memo1"});
  memo.Clear();
  memo.Add("a");
  memo.Add("b");
  EXPECT_EQ(memo.Text(), "a\r\nb");
}

TEST(ComboBox, UserActionsRunTheChangeEventProgramChangesDoNot) {
  TComboBox combo;
  int changes = 0;
  combo.onChange = [&] { ++changes; };
  EXPECT_EQ(combo.Text(), "ComboBox1");
  combo.AddItem("pdfFactory");
  combo.AddItem("Printer");
  // Selecting by index changes the text but stays silent, as adding items does; the event is kept
  // for Choose and Type.
  combo.SetItemIndex(1);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(combo.Text(), "Printer");

  combo.Choose(0);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(combo.ItemIndex(), 0);
  EXPECT_EQ(combo.Text(), "pdfFactory");

  // Typing drops the selection, so the index goes from 0 to -1.
  combo.Type("typed");
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(combo.ItemIndex(), -1);
  EXPECT_EQ(combo.Text(), "typed");

  combo.ClearItems();
  EXPECT_EQ(combo.ItemIndex(), -1);
  EXPECT_TRUE(combo.Items().empty());
}

// Setting the state the window already has reports nothing. Of the four calls, the first and third
// change nothing, which leaves one minimise and one restore.
TEST(Form, WindowStateChangesAreReportedOnce) {
  testing::ScreenOnlyServices services;
  TForm72 form(services, services);
  std::vector<TWindowState> seen;
  form.onWindowStateChange = [&](TWindowState s) { seen.push_back(s); };
  form.SetWindowState(TWindowState::kNormal);
  form.MinimiseForInput();
  form.MinimiseForInput();
  form.SetWindowState(TWindowState::kNormal);
  EXPECT_EQ(seen, (std::vector{TWindowState::kMinimised, TWindowState::kNormal}));
}

// The skeleton's restoring step belongs to tasks that minimised the window for input. A task that
// asks for none, run inside one that waits with the window minimised, must leave it minimised.
TEST(Form, RunTaskRestoresOnlyWhatItMinimised) {
  using S = TWindowState;
  struct Case {
    const char* name;
    S before;  // a waiting task may already have minimised the window
    bool minimises;
    bool fails;
    TaskStyle style;
    S after;
  };
  // attach = false lets the work run without a host, which these services cannot provide. Other
  // fields keep their defaults, and the default includes the restoring step.
  const TaskStyle unattached{.attach = false};
  const TaskStyle restoresItself{.attach = false, .restoreAfterGuard = false};
  // What counts is whether the task asked to minimise, not whether the window moved: the input
  // task inside a waiting one finds it minimised already, yet still restores it. With
  // restoreAfterGuard off the work must restore the window itself, so failing first leaves it
  // minimised.
  const Case cases[] = {
      {"input task", S::kNormal, true, false, unattached, S::kNormal},
      {"input task that fails", S::kNormal, true, true, unattached, S::kNormal},
      {"task without input inside a waiting one", S::kMinimised, false, false, unattached,
       S::kMinimised},
      {"failing task without input inside a waiting one", S::kMinimised, false, true, unattached,
       S::kMinimised},
      {"input task inside a waiting one", S::kMinimised, true, false, unattached, S::kNormal},
      {"task restoring inside its work, failing first", S::kNormal, true, true, restoresItself,
       S::kMinimised},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScreenOnlyServices services;
    TForm72 form(services, services);
    // Set directly rather than through MinimiseForInput, so the task under test is not credited
    // with this minimising.
    form.SetWindowState(c.before);
    // RunTask answers true even when the work throws a HostError, so the error does not leave it.
    EXPECT_TRUE(form.RunTask(
        [&](HostApplication&) {
          if (c.minimises) form.MinimiseForInput();
          if (c.fails) throw HostError(HostErrorCode::kFailed, "Test");
        },
        c.style));
    EXPECT_EQ(form.WindowState(), c.after);
  }
}

TEST(Form, NestedTaskWithoutInputKeepsTheOuterTasksRestoringStep) {
  testing::ScreenOnlyServices services;
  TForm72 form(services, services);
  const TaskStyle unattached{.attach = false};
  form.RunTask(
      [&](HostApplication&) {
        form.MinimiseForInput();
        // The inner task did not minimise anything. It must neither restore the window nor make
        // the outer task forget that it has to.
        form.RunTask([](HostApplication&) {}, unattached);
        EXPECT_EQ(form.WindowState(), TWindowState::kMinimised);
      },
      unattached);
  EXPECT_EQ(form.WindowState(), TWindowState::kNormal);
}

}  // namespace
}  // namespace kestrel
