// The forwarding base passes every call to the same member of the services it wraps, with the
// same arguments, and hands back that member's answer. Its users are Windows programs; a member
// passed to the wrong place would otherwise show only there.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "platform/forwarding_services.h"

namespace kestrel {
namespace {

// Notes each call as "Member arguments" and answers with a value no default would give.
class Recording final : public Services {
 public:
  // Calls are appended and never overwritten, so a member forwarded twice, or to two places, gives
  // a text that no row expects.
  std::string log;

  // The numeric answers run from 101 to 106, one for each member, so an answer taken from the
  // wrong member shows even without the log.
  WindowHandle FindTopLevelWindow(std::string_view title) override {
    return Note("FindTopLevelWindow " + std::string(title), WindowHandle{101});
  }
  // A bool leaves no room for distinct answers. The member name in the log tells these calls
  // apart, and true differs from the false of an empty default.
  bool IsWindow(WindowHandle w) override { return Note("IsWindow " + Text(w), true); }
  bool IsWindowEnabled(WindowHandle w) override { return Note("IsWindowEnabled " + Text(w), true); }
  // Parent and title are both logged, in the order received.
  WindowHandle FindChildWindow(WindowHandle p, std::string_view title) override {
    return Note("FindChildWindow " + Text(p) + " " + std::string(title), WindowHandle{102});
  }
  WindowHandle FirstChild(WindowHandle w) override {
    return Note("FirstChild " + Text(w), WindowHandle{103});
  }
  WindowHandle NextSibling(WindowHandle w) override {
    return Note("NextSibling " + Text(w), WindowHandle{104});
  }
  std::int32_t WindowTextLength(WindowHandle w) override {
    return Note("WindowTextLength " + Text(w), 105);
  }
  std::string WindowText(WindowHandle w, std::int32_t n) override {
    return Note("WindowText " + Text(w) + " " + std::to_string(n), std::string("text"));
  }
  bool SetForegroundWindow(WindowHandle w) override {
    return Note("SetForegroundWindow " + Text(w), true);
  }
  bool IsEscapeDown() override { return Note("IsEscapeDown", true); }
  std::uint32_t TickCount() override { return Note("TickCount", 106u); }
  // Members without a result write to the log directly, since Note has to be given an answer to
  // return.
  void Sleep(std::uint32_t ms) override { log += "Sleep " + std::to_string(ms); }
  void ProcessMessages() override { log += "ProcessMessages"; }
  // Width and height differ so that swapping them would show.
  ScreenSize PrimaryScreenSize() override { return Note("PrimaryScreenSize", ScreenSize{7, 8}); }
  void MessageBox(std::string_view text) override { log += "MessageBox " + std::string(text); }
  // Both texts are logged in order, because exchanging them would reverse the comparison. The
  // answer -3 shows that the value itself is passed on, not merely its sign.
  int CompareTextIgnoreCase(std::string_view a, std::string_view b) override {
    return Note("CompareTextIgnoreCase " + std::string(a) + " " + std::string(b), -3);
  }
  // A comma, so that a wrapper answering with a fixed point would be noticed.
  char DecimalSeparator() override { return Note("DecimalSeparator", ','); }
  std::string ExecutablePath() override { return Note("ExecutablePath", std::string("k.exe")); }

 private:
  static std::string Text(WindowHandle w) { return std::to_string(w); }
  // The answer's type follows from the argument, so one helper serves handles, numbers, flags,
  // texts and the screen size.
  template <class T>
  T Note(const std::string& call, T answer) {
    log += call;
    return answer;
  }
};

// Turning every answer into text lets members with different result types share one table and one
// comparison.
struct Row {
  const char* name;
  // The parameter is the base interface, so each call goes through virtual dispatch, the way
  // callers of Services reach a wrapper.
  std::function<std::string(Services&)> call;  // the answer as text; "" for none
  std::string expected;                        // the wrapped services' log, " = ", the answer
};
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// to_string prints true as 1, hence "IsWindow 5 = 1". Members without an answer end in " = " with
// nothing after it. A new member of Services is covered only once it has a row here.
const Row kRows[] = {
    {"FindTopLevelWindow",
     [](Services& s) { return std::to_string(s.FindTopLevelWindow("nanoCAD 5")); },
     "FindTopLevelWindow nanoCAD 5 = 101"},
    {"IsWindow", [](Services& s) { return std::to_string(s.IsWindow(5)); }, "IsWindow 5 = 1"},
    {"IsWindowEnabled", [](Services& s) { return std::to_string(s.IsWindowEnabled(5)); },
     "IsWindowEnabled 5 = 1"},
    {"FindChildWindow",
     [](Services& s) { return std::to_string(s.FindChildWindow(5, "Command Line")); },
     "FindChildWindow 5 Command Line = 102"},
    {"FirstChild", [](Services& s) { return std::to_string(s.FirstChild(5)); },
     "FirstChild 5 = 103"},
    {"NextSibling", [](Services& s) { return std::to_string(s.NextSibling(5)); },
     "NextSibling 5 = 104"},
    {"WindowTextLength", [](Services& s) { return std::to_string(s.WindowTextLength(5)); },
     "WindowTextLength 5 = 105"},
    {"WindowText", [](Services& s) { return s.WindowText(5, 64); }, "WindowText 5 64 = text"},
    {"SetForegroundWindow", [](Services& s) { return std::to_string(s.SetForegroundWindow(5)); },
     "SetForegroundWindow 5 = 1"},
    {"IsEscapeDown", [](Services& s) { return std::to_string(s.IsEscapeDown()); },
     "IsEscapeDown = 1"},
    {"TickCount", [](Services& s) { return std::to_string(s.TickCount()); }, "TickCount = 106"},
    {"Sleep",
     [](Services& s) {
       s.Sleep(100);
       return std::string();
     },
     "Sleep 100 = "},
    {"ProcessMessages",
     [](Services& s) {
       s.ProcessMessages();
       return std::string();
     },
     "ProcessMessages = "},
    {"PrimaryScreenSize",
     [](Services& s) {
       // Taken once into a local, because asking separately for width and height would log the
       // call twice.
       const ScreenSize size = s.PrimaryScreenSize();
       return std::to_string(size.width) + "x" + std::to_string(size.height);
     },
     "PrimaryScreenSize = 7x8"},
    {"MessageBox",
     [](Services& s) {
       s.MessageBox("hello");
       return std::string();
     },
     "MessageBox hello = "},
    {"CompareTextIgnoreCase",
     [](Services& s) { return std::to_string(s.CompareTextIgnoreCase("a", "B")); },
     "CompareTextIgnoreCase a B = -3"},
    {"DecimalSeparator", [](Services& s) { return std::string(1, s.DecimalSeparator()); },
     "DecimalSeparator = ,"},
    {"ExecutablePath", [](Services& s) { return s.ExecutablePath(); }, "ExecutablePath = k.exe"},
};

class ForwardingServicesTest : public ::testing::TestWithParam<Row> {};

TEST_P(ForwardingServicesTest, ReachesTheSameMemberWithTheSameArguments) {
  // A fresh recorder for each row starts with an empty log, so rows cannot affect one another.
  Recording inner;
  ForwardingServices forwarding(inner);
  // The call stands in its own statement because the log must be read after it. Inside the
  // concatenation below, the order in which the operands are evaluated would not be fixed.
  const std::string answer = GetParam().call(forwarding);
  EXPECT_EQ(inner.log + " = " + answer, GetParam().expected);
}

// Naming each instance after its member makes a failure point straight at the method that was
// forwarded wrongly.
INSTANTIATE_TEST_SUITE_P(EveryMember, ForwardingServicesTest, ::testing::ValuesIn(kRows),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace kestrel
