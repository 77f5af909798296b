// Waiting for a host command that the user finishes in the host, and the single line built on it.

#include "interact/wait_for_command.h"

#include <cstdint>
#include <exception>
#include <string>

#include "app/form72.h"

namespace kestrel {

namespace {

constexpr std::uint32_t kPauseMs = 100;
constexpr std::uint32_t kMsPerSecond = 1000;

constexpr std::string_view kStartLine = "line\r";
constexpr std::string_view kEndCommand = "^C";
constexpr std::uint32_t kDrawTimeoutSeconds = 60;

constexpr std::string_view kLineClass = "AcDbLine";
constexpr std::int32_t kNewLineColor = 4;

}  // namespace

std::int32_t WaitForCommand(Services& services, const HostDocument& doc, bool watchAdded,
                            std::uint32_t timeoutSeconds, std::exception_ptr* failure) {
  const HostDocument document = doc;  // our own reference for the whole wait
  std::int32_t result = kWaitTimeout;
  // Outside the guard: a drawing that cannot be counted is the caller's failure, not a time-out.
  const std::int32_t c0 = document.ModelSpace().Count();
  const std::uint32_t t0 = services.TickCount();
  const std::uint32_t timeoutMs = timeoutSeconds * kMsPerSecond;
  try {
    const HostState state = document.Application().GetAcadState();
    for (;;) {
      services.Sleep(kPauseMs);
      services.ProcessMessages();
      if (watchAdded && document.ModelSpace().Count() > c0) {
        result = kWaitEntityAdded;
        break;
      }
      if (services.IsEscapeDown()) {
        result = kWaitEscape;
        break;
      }
      if (state.IsQuiescent()) {
        result = kWaitIdle;
        break;
      }
      // Unsigned difference: a tick count that wraps past 2^32 still measures the elapsed time.
      const std::uint32_t elapsed = services.TickCount() - t0;
      if (elapsed > timeoutMs) break;
    }
  } catch (const std::exception&) {
    // A host that stops answering ends the wait as a time-out does; the caller may learn why.
    result = kWaitTimeout;
    if (failure != nullptr) *failure = std::current_exception();
  }
  return result;
}

std::int32_t DrawOneLine(TForm72& form, const HostDocument& doc) {
  form.MinimiseForInput();
  doc.SendCommand(std::string(kStartLine));
  std::exception_ptr failure;
  const std::int32_t r = WaitForCommand(form.services(), doc, true, kDrawTimeoutSeconds, &failure);
  if (failure) form.NoteFailure(failure);
  // The line command would go on asking for further points.
  if (r == kWaitEntityAdded) doc.SendCommand(std::string(kEndCommand));
  form.Memo1.Add(std::to_string(r));
  form.SetWindowState(TWindowState::kNormal);
  return r;
}

void TForm72::Button23Click() {
  RunTask(
      [this](HostApplication& app) {
        const HostDocument doc = app.ActiveDocument();
        if (DrawOneLine(*this, doc) != kWaitEntityAdded) return;
        const std::int32_t count = doc.ModelSpace().Count();
        const HostEntity newest = doc.ModelSpace().Item(count - 1);
        Memo1.Add(newest.ObjectName());
        if (newest.ObjectName() == kLineClass) HostLine::From(newest).SetColor(kNewLineColor);
      },
      TaskStyle{.restoreAfterGuard = false});
}

}  // namespace kestrel
