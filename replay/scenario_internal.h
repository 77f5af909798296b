#pragma once

// The tool's half of a scenario as its files share it: the clicks and the timed input read
// (scenario_clicks.cpp) for the session that runs them (session.cpp, scenario.cpp). The host's
// half and the reading of fields are sim/scenario's.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "replay/scenario.h"
#include "sim/scenario/scenario_read.h"

namespace kestrel::replay {

using scenario::Child;
using scenario::DrawingIds;
using scenario::Fail;
using scenario::HandleOf;
using scenario::Node;
using scenario::OptBool;
using scenario::PrintEntities;

// One click of the person: a control's handler, an item chosen or a text typed in ComboBox1.
struct Click {
  enum class Kind { kControl, kCombo, kComboText, kHostCommand } kind;
  std::string text;    // control name, item text, typed text or the host command
  int itemIndex = -1;  // a combo choice given by position
  std::string path;
  Json given;
};

struct Event {
  std::uint32_t at = 0;
  std::size_t click = 0;
  enum class Kind { kInput, kKeyDown, kKeyUp, kRun, kCloseHost, kDeleteEntity } kind;
  std::string text;
  sim::Handle handle = 0;
};

std::vector<Click> ReadClicks(const Node& clicks);
std::vector<Event> ReadEvents(const Node& events, std::size_t clickCount, const DrawingIds& ids);

}  // namespace kestrel::replay
