#pragma once

#include <cstdint>
#include <exception>

#include "host/host_objects.h"
#include "platform/services.h"

namespace kestrel {

class TForm72;

// Why a wait for a host command ended.
inline constexpr std::int32_t kWaitEntityAdded = 2;
inline constexpr std::int32_t kWaitEscape = -1;
inline constexpr std::int32_t kWaitIdle = 1;
inline constexpr std::int32_t kWaitTimeout = 0;

std::int32_t WaitForCommand(Services& services, const HostDocument& doc, bool watchAdded,
                            std::uint32_t timeoutSeconds, std::exception_ptr* failure = nullptr);

// The user draws one line with the host's line command: the form minimised, a wait of up to a
// minute for a new entity, the command ended once one was added, the wait's result added to
// Memo1 and the form set back to normal. Returns that result.
std::int32_t DrawOneLine(TForm72& form, const HostDocument& doc);

}  // namespace kestrel
