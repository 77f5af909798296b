#pragma once

// The main thread's OLE message filter: a call the host rejects because it is busy is retried
// every 100 ms until it has been rejected for the bound, then cancelled (the call then fails as
// HostError kHostBusy). Where the COM run time hands a rejection straight back instead of asking
// the filter (Wine does), the Dispatch over IDispatch retries by the same rule while a filter is
// registered on its thread.

#include <objidl.h>

#include <chrono>
#include <cstdint>
#include <optional>

namespace kestrel::com {

inline constexpr std::chrono::milliseconds kRetryInterval{100};
inline constexpr std::chrono::milliseconds kBusyBound{30000};

// The answer to a rejected call: milliseconds until the retry, or -1 to give up. elapsed is the
// time since the call was first made.
[[nodiscard]] DWORD RetryDelay(std::chrono::milliseconds elapsed, std::chrono::milliseconds bound);

// The bound of the filter registered on the calling thread; none when no filter is.
[[nodiscard]] std::optional<std::chrono::milliseconds> ThreadBusyBound() noexcept;

// Makes the call again, as the filter would, while the host rejects it and a filter is registered
// on the thread: a run time that consulted the filter itself hands the rejection back only after
// the bound, so the call is not made again.
template <class Call>
HRESULT RetryWhileBusy(Call call) {
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    const HRESULT hr = call();
    const auto bound = ThreadBusyBound();
    if ((hr != RPC_E_CALL_REJECTED && hr != RPC_E_SERVERCALL_RETRYLATER) || !bound) return hr;
    const DWORD delay = RetryDelay(std::chrono::milliseconds(GetTickCount64() - start), *bound);
    if (delay == static_cast<DWORD>(-1)) return hr;
    Sleep(delay);
  }
}

// Registers the filter in the calling thread's single-threaded apartment for its lifetime and
// puts the one that was there back afterwards.
class MessageFilterRegistration {
 public:
  explicit MessageFilterRegistration(std::chrono::milliseconds busyBound = kBusyBound);
  ~MessageFilterRegistration();
  MessageFilterRegistration(const MessageFilterRegistration&) = delete;
  MessageFilterRegistration& operator=(const MessageFilterRegistration&) = delete;

 private:
  IMessageFilter* previous_ = nullptr;
  std::optional<std::chrono::milliseconds> previousBound_;
};

}  // namespace kestrel::com
