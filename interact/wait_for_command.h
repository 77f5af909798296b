#pragma once

#include <cstdint>

#include "host/host_objects.h"
#include "platform/services.h"

namespace kestrel {

// Why a wait for a host command ended.
inline constexpr std::int32_t kWaitEntityAdded = 2;
inline constexpr std::int32_t kWaitEscape = -1;
inline constexpr std::int32_t kWaitIdle = 1;
inline constexpr std::int32_t kWaitTimeout = 0;

std::int32_t WaitForCommand(Services& services, const HostDocument& doc, bool watchAdded,
                            std::uint32_t timeoutSeconds);

}  // namespace kestrel
