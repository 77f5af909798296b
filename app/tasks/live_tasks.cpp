// CheckBox1: lines cut and mended live, from the host's own document events.

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/form72.h"
#include "app/task_summaries.h"
#include "geometry/live_wiring.h"
#include "host/get_host_app.h"

namespace kestrel {

void TForm72::CheckBox1Click() {
  live_.reset();  // off, or on again afresh: nothing of the old connection stays
  if (!CheckBox1.Checked()) return;
  try {
    std::optional<HostApplication> app;
    if (!GetHostApp(services_, objects_, app, /*bringToFront=*/false)) {
      // Connected at a later pass of the message pump, once the host runs.
      Status.SetText(Say(status::kLiveWaiting));
      return;
    }
    live_ =
        std::make_shared<LiveWiring>(app->ActiveDocument(), [this] { return tasksRunning_ > 0; });
    Status.SetText(Say(status::kLiveOn));
  } catch (const std::exception& e) {
    CheckBox1.SetChecked(false);
    Status.SetText(Say(status::kLiveOff, {e.what()}));
  }
}

void TForm72::LiveTick() {
  // A closed window hears nothing more, though its check box stays as the file keeps it.
  if (closed_ || tasksRunning_ > 0) return;
  if (!live_) {
    // On since the start, or before the host ran: connect once it runs.
    if (!CheckBox1.Checked()) return;
    if (services_.FindTopLevelWindow(kHostWindowTitle) == 0) return;
    CheckBox1Click();
    return;
  }
  if (!live_->Due()) return;
  if (std::string text = SayLive(live_->React(services_), Language()); !text.empty()) {
    Status.SetText({});  // each reaction says its own, also when it reads as the last one did
    Status.SetText(std::move(text));
  }
}

}  // namespace kestrel
