// What the count of the host's undo makes of event orders the simulated host never raises: a
// command inside a command, an edit outside any command, undo commands it cannot count.

#include "app/undo_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_names.h"

namespace kestrel {
namespace {

// One command of the person's: its name, whether it changed the drawing, and whether the task
// is said to be undone after it. "+" is an edit outside any command, "(" a command begun inside
// the running one and ended with it.
struct Step {
  const char* command;
  bool changes;
  bool undone;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};

const Case kCases[] = {
    {"names are read without their prefixes and case",
     {{"_u", false, true}, {".Redo", false, false}}},
    {"an edit outside any command ends the count",
     {{"+", true, false}, {"U", false, false}, {"U", false, false}}},
    {"a command inside a command ends the count",
     {{"(", true, false}, {"U", false, false}, {"U", false, false}}},
    {"UNDO is not counted, and a redo after it says nothing either",
     {{"UNDO", false, false}, {"REDO", false, false}}},
    {"once undone an uncounted redo takes the word off",
     {{"U", false, true}, {"MREDO", false, false}, {"U", false, false}}},
    {"a cancelled command that changed something is a step",
     {{"ERASE!", true, false}, {"U", false, false}, {"U", false, true}}},
};

class UndoWatchCount : public ::testing::TestWithParam<Case> {};

TEST_P(UndoWatchCount, SaysOnlyWhatItIsSureOf) {
  std::vector<bool> said;
  TaskUndoWatch watch([&](bool undone) { said.push_back(undone); });
  const auto hear = [&](HostEventKind kind, std::string text = {}) {
    watch.OnHostEvent(HostEvent{kind, {}, std::move(text)});
  };
  for (const Step& step : GetParam().steps) {
    std::string name = step.command;
    if (name == "+") {
      hear(HostEventKind::kObjectAdded);
    } else {
      const bool cancelled = name.ends_with('!');
      if (cancelled) name.pop_back();
      const bool nested = name == "(";
      hear(HostEventKind::kCommandBegan, nested ? "LINE" : name);
      if (nested) hear(HostEventKind::kCommandBegan, "ZOOM");
      if (step.changes) hear(HostEventKind::kObjectModified);
      if (nested) hear(HostEventKind::kCommandEnded, "ZOOM");
      hear(cancelled ? HostEventKind::kCommandCancelled : HostEventKind::kCommandEnded,
           nested ? "LINE" : name);
    }
    EXPECT_EQ(watch.undone(), step.undone) << "after " << step.command;
  }
  // Said only when it changed.
  for (std::size_t i = 1; i < said.size(); ++i) EXPECT_NE(said[i], said[i - 1]);
}

INSTANTIATE_TEST_SUITE_P(Orders, UndoWatchCount, ::testing::ValuesIn(kCases),
                         testing::CaseName<Case>);

}  // namespace
}  // namespace kestrel
