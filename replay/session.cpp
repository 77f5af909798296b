// The tool's half of a scenario: TForm72, the clicks and the timed input, against a HostSide.

#include "replay/session.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/form72.h"
#include "host/journal.h"
#include "replay/history_lines.h"

namespace kestrel::replay {

namespace {

class Session {
 public:
  Session(HostSide& host, Services& services, ObjectFactory& objects,
          const std::shared_ptr<Journal>& journal, const std::vector<Click>& clicks,
          const std::vector<Event>& events, bool live)
      : host_(host),
        journal_(journal),
        form_(services, objects),
        clicks_(clicks),
        events_(events),
        live_(live) {
    if (journal_) {
      form_.onUserInput = [this](std::string_view op, std::string_view control, const Variant& v) {
        // A click left waiting while another task ran is "queued": playback runs it where the
        // journal has it, within the step of the click it waited for.
        if (queued_ && op == "click") op = "queued";
        // The scenario's own switch before the first click is no step of the session.
        if (settingUp_ && op == "click") op = "setup";
        journal_->NoteUser(op, control, v.IsEmpty() ? std::vector<Variant>{} : std::vector{v});
      };
    }
    form_.onWindowStateChange = [this](TWindowState s) {
      windowStates_.push_back(s == TWindowState::kMinimised ? "minimised" : "normal");
    };
    // Every text the status line showed, a nested task's included.
    form_.Status.onChange = [this] {
      if (!form_.Status.Text().empty()) statuses_.push_back(form_.Status.Text());
    };
    // A second handler clicked while one waits runs when the waiting one processes messages.
    host_.OnProcessMessages([this] { RunPendingClicks(); });
  }
  ~Session() { host_.OnProcessMessages({}); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Json Run() {
    Json setup;
    if (live_) {
      // Its calls are counted apart: a fault given by call number may fall on them.
      host_.ResetCalls();
      settingUp_ = true;
      Guarded([&] { form_.Click("CheckBox1"); });
      settingUp_ = false;
      setup["calls"] = std::move(host_.Record()["calls"]);
      if (!statuses_.empty()) setup["status"] = statuses_;
    }
    Json steps = Json::array();
    for (std::size_t i = 0; i < clicks_.size(); ++i) steps.push_back(RunClick(i));
    Json out;
    out["steps"] = std::move(steps);
    if (!setup.is_null()) out["setup"] = std::move(setup);
    Json closing = host_.Finish();
    for (auto& [key, value] : closing.items()) out[key] = std::move(value);
    return out;
  }

 private:
  void Apply(const Event& e) {
    switch (e.kind) {
      case Event::Kind::kInput:
        host_.TypeCommandInput(e.text);
        break;
      case Event::Kind::kKeyDown:
        host_.SetEscape(true);
        break;
      case Event::Kind::kKeyUp:
        host_.SetEscape(false);
        break;
      case Event::Kind::kRun:
        pendingClicks_.push_back(e.text);
        break;
      case Event::Kind::kCloseHost:
        host_.CloseHost();
        break;
      case Event::Kind::kDeleteEntity:
        host_.DeleteEntity(e.handle);
        break;
    }
  }

  // The message pump's pass: the live reactions, when CheckBox1 is on.
  void Pump() {
    if (live_) Guarded([&] { form_.LiveTick(); });
  }

  void RunPendingClicks() {
    while (!pendingClicks_.empty()) {
      const std::string name = pendingClicks_.front();
      pendingClicks_.erase(pendingClicks_.begin());
      const bool outer = queued_;
      queued_ = true;
      Guarded([&] { form_.Click(name); });
      queued_ = outer;
    }
  }

  // A failure that a handler lets through is what the framework would show; it is recorded.
  template <class F>
  void Guarded(F f) {
    try {
      f();
    } catch (const ScenarioError&) {
      throw;
    } catch (const std::exception& e) {
      failures_.push_back(e.what());
    }
  }

  void Perform(const Click& click) {
    switch (click.kind) {
      case Click::Kind::kControl:
        form_.Click(click.text);
        break;
      case Click::Kind::kCombo: {
        const auto& items = form_.ComboBox1.Items();
        int i = click.itemIndex;
        if (i < 0) {
          const auto it = std::find(items.begin(), items.end(), click.text);
          if (it == items.end()) {
            Fail(Child(click.path, "combo"), "ComboBox1 has no item \"" + click.text + "\"");
          }
          i = static_cast<int>(it - items.begin());
        } else if (i >= static_cast<int>(items.size())) {
          Fail(Child(click.path, "combo"),
               "ComboBox1 has " + std::to_string(items.size()) + " items");
        }
        form_.ComboBox1.Choose(i);
        break;
      }
      case Click::Kind::kComboText:
        form_.ComboBox1.Type(click.text);
        break;
      case Click::Kind::kHostCommand:
        // The person types into the host's own command line: input to the host, not the tool.
        if (journal_) journal_->NoteUser("hostCommand", "", {Variant(click.text)});
        host_.TypeCommandInput(click.text);
        break;
    }
  }

  Json RunClick(std::size_t index) {
    const Click& click = clicks_[index];
    const Json before = host_.Record();
    windowStates_.clear();
    statuses_.clear();
    failures_.clear();
    host_.ResetCalls();
    const std::uint32_t start = host_.Now();

    // The click's timed input; what its handler did not wait for happens right after it.
    std::vector<std::pair<const Event*, std::shared_ptr<bool>>> due;
    for (const Event& e : events_) {
      if (e.click != index) continue;
      auto fired = std::make_shared<bool>(false);
      due.emplace_back(&e, fired);
      host_.At(e.at, [this, &e, fired] {
        if (*fired) return;
        *fired = true;
        Apply(e);
        Pump();
      });
    }

    Guarded([&] { Perform(click); });
    const std::uint32_t elapsed = host_.Now() - start;
    for (auto& [e, fired] : due) {
      if (*fired) continue;
      *fired = true;
      Apply(*e);
      Pump();
    }
    RunPendingClicks();
    Pump();

    Json after = host_.Record();
    const auto since = [&](const char* key) {
      Json& all = after[key];
      const std::size_t from = std::min(before[key].size(), all.size());
      return Json(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
    };
    Json step;
    step["click"] = click.given;
    step["memo"] = form_.Memo1.Lines();
    step["hostMessages"] = since("hostMessages");
    if (click.kind == Click::Kind::kHostCommand) {
      // What the host's command line said: the lines it added to the history.
      step["hostMessages"] = NewLines(HistoryLines(before["history"].get<std::string>()),
                                      HistoryLines(after["history"].get<std::string>()));
    }
    step["messageBoxes"] = since("messageBoxes");
    step["windowStates"] = windowStates_;
    step["commandsSent"] = since("commandsSent");
    step["launched"] = since("launched");
    step["combo"] = {{"items", form_.ComboBox1.Items()},
                     {"index", form_.ComboBox1.ItemIndex()},
                     {"text", form_.ComboBox1.Text()}};
    step["calls"] = std::move(after["calls"]);
    step["elapsedMs"] = elapsed;
    if (!statuses_.empty()) step["status"] = statuses_;
    if (!failures_.empty()) step["failures"] = failures_;
    return step;
  }

  HostSide& host_;
  std::shared_ptr<Journal> journal_;
  TForm72 form_;
  const std::vector<Click>& clicks_;
  const std::vector<Event>& events_;
  bool live_;
  std::vector<std::string> windowStates_;
  std::vector<std::string> statuses_;
  std::vector<std::string> failures_;
  std::vector<std::string> pendingClicks_;
  bool queued_ = false;
  bool settingUp_ = false;
};

}  // namespace

Json RunSession(HostSide& host, const std::vector<Click>& clicks, const std::vector<Event>& events,
                bool live, const std::shared_ptr<Journal>& journal) {
  if (!journal) {
    Session session(host, host.services(), host.objects(), nullptr, clicks, events, live);
    return session.Run();
  }
  JournalServices services(host.services(), journal);
  JournalObjectFactory objects(host.objects(), journal);
  Session session(host, services, objects, journal, clicks, events, live);
  return session.Run();
}

}  // namespace kestrel::replay
