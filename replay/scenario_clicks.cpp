// Reading the tool's half of a scenario: the clicks and the timed input, each control named
// checked against the form's control table.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/form72.h"
#include "replay/scenario_internal.h"

namespace kestrel::replay {

namespace {

// A control that is in the table but has no handler counts as absent, since clicking it could run
// nothing.
bool IsControl(std::string_view name) {
  const auto& controls = TForm72::Controls();
  return std::any_of(controls.begin(), controls.end(),
                     [&](const ControlSpec& c) { return c.name == name && c.handler != nullptr; });
}

std::string ControlName(const Node& n) {
  std::string name = n.Text();
  if (!IsControl(name)) Fail(n.path, "no control \"" + name + "\" with a handler");
  return name;
}

}  // namespace

std::vector<Click> ReadClicks(const Node& clicks) {
  std::vector<Click> out;
  for (std::size_t i = 0; i < clicks.ArraySize(); ++i) {
    const Node c = clicks.At(i);
    // Starts as a control click. The index -1 means that no position was given; the path is kept
    // for errors found only when the click runs, and the value is echoed as the step's "click".
    Click click{Click::Kind::kControl, {}, -1, c.path, c.value};
    if (c.value.is_string()) {
      click.text = ControlName(c);
    } else {
      c.Object({"combo", "comboText", "hostCommand"});
      // Exactly one key is allowed, so {} and {"combo": 1, "comboText": "x"} both fail. The last
      // else below relies on this to mean hostCommand.
      if (c.value.size() != 1)
        Fail(c.path,
             "expected a control name, {\"combo\": ...}, {\"comboText\": ...} or "
             "{\"hostCommand\": ...}");
      if (c.Has("combo")) {
        const Node v = c.At("combo");
        click.kind = Click::Kind::kCombo;
        // The JSON type decides: {"combo": 2} picks the item at index 2, {"combo": "2"} the item
        // whose text is "2". Whether the item exists is checked when the click runs, against the
        // list as it is then.
        if (v.value.is_number_integer()) {
          click.itemIndex = static_cast<int>(v.Integer(0, 1 << 30));
        } else {
          click.text = v.Text();
        }
      } else if (c.Has("comboText")) {
        click.kind = Click::Kind::kComboText;
        click.text = c.At("comboText").Text();
      } else {
        click.kind = Click::Kind::kHostCommand;
        click.text = c.At("hostCommand").Text();
      }
    }
    out.push_back(std::move(click));
  }
  return out;
}

std::vector<Event> ReadEvents(const Node& events, std::size_t clickCount, const DrawingIds& ids) {
  std::vector<Event> out;
  for (std::size_t i = 0; i < events.ArraySize(); ++i) {
    const Node e = events.At(i);
    e.Object({"at", "click", "input", "keyDown", "keyUp", "run", "closeHost", "deleteEntity"});
    Event ev{};
    // Milliseconds from the start of the event's click. The limit 2^31 fits the unsigned field; it
    // is written with 1LL because it does not fit a 32-bit int.
    ev.at = static_cast<std::uint32_t>(e.Required("at").Integer(0, 1LL << 31));
    if (e.Has("click")) {
      const Node c = e.At("click");
      const auto last = static_cast<std::int64_t>(clickCount) - 1;
      // Comes before last is used, which would be -1 here. With 3 clicks the accepted indexes are
      // 0 to 2.
      if (clickCount == 0) Fail(c.path, "there are no clicks");
      ev.click = static_cast<std::size_t>(c.Integer(0, last));
    } else if (clickCount == 0) {
      // An event without "click" belongs to click 0, which has to exist.
      Fail(e.path, "there are no clicks");
    }
    // Counts the keys other than "at" and "click". {"at": 100, "click": 1, "run": "X"} gives 3 - 1
    // - 1 = 1; {"at": 100} gives 0 and is refused.
    const std::size_t actions = e.value.size() - 1 - (e.Has("click") ? 1 : 0);
    if (actions != 1) {
      Fail(e.path, "expected exactly one of input, keyDown, keyUp, run, closeHost, deleteEntity");
    }
    if (e.Has("input")) {
      ev.kind = Event::Kind::kInput;
      ev.text = e.At("input").Text();
    } else if (e.Has("keyDown") || e.Has("keyUp")) {
      const bool down = e.Has("keyDown");
      const Node k = e.At(down ? "keyDown" : "keyUp");
      if (k.Text() != "Escape") Fail(k.path, "expected \"Escape\"");
      ev.kind = down ? Event::Kind::kKeyDown : Event::Kind::kKeyUp;
    } else if (e.Has("run")) {
      ev.kind = Event::Kind::kRun;
      ev.text = ControlName(e.At("run"));
    } else if (e.Has("closeHost")) {
      // False is refused rather than read as an event that does nothing.
      if (!e.At("closeHost").Bool()) Fail(Child(e.path, "closeHost"), "expected true");
      ev.kind = Event::Kind::kCloseHost;
    } else {
      ev.kind = Event::Kind::kDeleteEntity;
      ev.handle = HandleOf(e.At("deleteEntity"), ids);
    }
    out.push_back(std::move(ev));
  }
  // Events of one click fire in time order; those of equal time in the order given.
  std::stable_sort(out.begin(), out.end(),
                   [](const Event& a, const Event& b) { return a.at < b.at; });
  return out;
}

}  // namespace kestrel::replay
