// Waiting for a host command that the user finishes in the host, and the single line built on it.

#include "interact/wait_for_command.h"

#include <cstdint>
#include <exception>
#include <string>

namespace kestrel {

namespace {

constexpr std::uint32_t kPauseMs = 100;
constexpr std::uint32_t kMsPerSecond = 1000;

constexpr std::string_view kStartLine = "line\r";
constexpr std::string_view kEndCommand = "^C";
constexpr std::uint32_t kDrawTimeoutSeconds = 60;

}  // namespace

WaitEnd PauseUntil(Services& services, const StopRule& stop, std::optional<int> maxPasses) {
  for (int pass = 0; !maxPasses || pass < *maxPasses; ++pass) {
    services.Sleep(kPauseMs);
    services.ProcessMessages();
    if (const std::optional<WaitEnd> end = stop()) return *end;
  }
  return WaitEnd::kPassesUsed;
}

std::int32_t WaitForCommand(Services& services, const HostDocument& doc, bool watchAdded,
                            std::uint32_t timeoutSeconds, std::exception_ptr* failure,
                            const ToolActivity* tool) {
  // Outside the guard: a drawing that cannot be counted is the caller's failure, not a time-out.
  // The model space and the state object are held for the whole wait, one of each for every pass.
  const HostModelSpace space = doc.ModelSpace();
  std::int32_t c0 = space.Count();
  std::uint64_t tasksSeen = tool != nullptr ? tool->TasksRun() : 0;
  const std::uint32_t t0 = services.TickCount();
  const std::uint32_t timeoutMs = timeoutSeconds * kMsPerSecond;
  try {
    const HostState state = doc.Application().GetAcadState();
    const WaitEnd end = PauseUntil(
        services,
        [&]() -> std::optional<WaitEnd> {
          if (tool != nullptr) {
            if (tool->Closed()) return WaitEnd::kClosed;
            // A split piece of a nested cut is no line the user drew.
            if (tool->TasksRun() != tasksSeen) {
              tasksSeen = tool->TasksRun();
              if (watchAdded) c0 = space.Count();
              return std::nullopt;
            }
          }
          if (watchAdded && space.Count() > c0) return WaitEnd::kEntityAdded;
          if (services.IsEscapeDown()) return WaitEnd::kEscape;
          if (state.IsQuiescent()) return WaitEnd::kIdle;
          // Unsigned difference: a tick count that wraps past 2^32 still measures the elapsed
          // time.
          const std::uint32_t elapsed = services.TickCount() - t0;
          if (elapsed > timeoutMs) return WaitEnd::kTimeout;
          return std::nullopt;
        },
        std::nullopt);
    switch (end) {
      case WaitEnd::kEntityAdded:
        return kWaitEntityAdded;
      case WaitEnd::kEscape:
      case WaitEnd::kClosed:
        return kWaitEscape;
      case WaitEnd::kIdle:
        return kWaitIdle;
      case WaitEnd::kTimeout:
      case WaitEnd::kPassesUsed:
        return kWaitTimeout;
    }
  } catch (const std::exception&) {
    // A host that stops answering ends the wait as a time-out does; the caller may learn why.
    if (failure != nullptr) *failure = std::current_exception();
  }
  return kWaitTimeout;
}

std::int32_t DrawOneLine(Services& services, const HostDocument& doc, std::exception_ptr* failure,
                         const ToolActivity* tool) {
  doc.SendCommand(std::string(kStartLine));
  const std::int32_t r = WaitForCommand(services, doc, true, kDrawTimeoutSeconds, failure, tool);
  // The line command would go on asking for further points.
  if (r == kWaitEntityAdded) doc.SendCommand(std::string(kEndCommand));
  return r;
}

}  // namespace kestrel
