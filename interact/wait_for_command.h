#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

#include "host/host_objects.h"
#include "platform/services.h"

namespace kestrel {

// What a wait knows of the tool's own doings; the tool's form is one.
class ToolActivity {
 public:
  // The tool's window has closed.
  [[nodiscard]] virtual bool Closed() const noexcept = 0;
  // Tasks of the tool that ran to their end so far.
  [[nodiscard]] virtual std::uint64_t TasksRun() const noexcept = 0;

 protected:
  ~ToolActivity() = default;
};

// Why a pause loop ended: what its stop rule gave, or its passes ran out.
enum class WaitEnd { kEntityAdded, kEscape, kIdle, kTimeout, kPassesUsed, kClosed };
// Asked after every pause: a reason to stop, or nothing to go on waiting.
using StopRule = std::function<std::optional<WaitEnd>()>;

// The one wait loop: pause 100 ms, let the message queue run, ask `stop`; at most `maxPasses`
// passes (none: no limit). Returns the rule's reason, or kPassesUsed.
WaitEnd PauseUntil(Services& services, const StopRule& stop, std::optional<int> maxPasses);

// Why a wait for a host command ended.
inline constexpr std::int32_t kWaitEntityAdded = 2;
inline constexpr std::int32_t kWaitEscape = -1;
inline constexpr std::int32_t kWaitIdle = 1;
inline constexpr std::int32_t kWaitTimeout = 0;

// With the tool given, the wait knows the tool's own doings: the window closed ends it as
// Escape does, before any further host call; a task of the tool that ran inside the wait (a
// second click) made what it added, so the count is taken anew and only what comes after it
// counts as the user's.
std::int32_t WaitForCommand(Services& services, const HostDocument& doc, bool watchAdded,
                            std::uint32_t timeoutSeconds, std::exception_ptr* failure = nullptr,
                            const ToolActivity* tool = nullptr);

// The user draws one line with the host's line command: a wait of up to a minute for a new
// entity, the command ended once one was added. Returns the wait's result, which the caller
// shows. The caller minimises its window before and sets it back to normal after. A host
// failure that ended the wait is kept in `failure` when given.
std::int32_t DrawOneLine(Services& services, const HostDocument& doc,
                         std::exception_ptr* failure = nullptr, const ToolActivity* tool = nullptr);

}  // namespace kestrel
