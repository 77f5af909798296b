#pragma once

// The main thread's OLE message filter: a call the host rejects because it is busy is retried
// every 100 ms until it has been rejected for the bound, then cancelled (the call then fails as
// HostError kHostBusy). Where the COM run time hands a rejection straight back instead of asking
// the filter (Wine does), the Dispatch over IDispatch retries by the same rule while a filter is
// registered on its thread.

#include <objidl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace kestrel::com {

inline constexpr std::chrono::milliseconds kRetryInterval{100};
inline constexpr std::chrono::milliseconds kBusyBound{30000};

// The answer to a rejected call: milliseconds until the retry, or -1 to give up. elapsed is the
// time since the call was first made.
[[nodiscard]] DWORD RetryDelay(std::chrono::milliseconds elapsed, std::chrono::milliseconds bound);

// The bound of the filter registered on the calling thread; none when no filter is.
[[nodiscard]] std::optional<std::chrono::milliseconds> ThreadBusyBound() noexcept;

// Why the tool is waiting on the host: a busy host's rejected call is being retried, or a call is
// out and has not come back.
enum class HostWait { kBusy, kCallOut };

// What the tool does while it waits on the host: told why and how long ago the call was first
// made; false stops the retries or cancels the call that is out (the person pressed Escape, the
// window closed), and the call then fails (HostError kHostBusy or kCallCancelled).
using BusyWatch = std::function<bool(HostWait why, std::chrono::milliseconds elapsed)>;

// Installs a watch on the calling thread for its lifetime, and puts the one before back. While
// a call is out, the thread is woken every 250 ms, so that the filter is asked about the pending
// call even when no other message comes.
class BusyWatchScope {
 public:
  explicit BusyWatchScope(BusyWatch watch);
  ~BusyWatchScope();
  BusyWatchScope(const BusyWatchScope&) = delete;
  BusyWatchScope& operator=(const BusyWatchScope&) = delete;

  struct CallsOut;  // shared with the waking timer's thread

 private:
  BusyWatch previous_;
  CallsOut* previousCalls_ = nullptr;
  std::unique_ptr<CallsOut> calls_;
  HANDLE timer_ = nullptr;
};

// Asks the thread's watch, if any, whether to go on retrying; a false answer is kept until the
// call made anew clears it (BeginCall), so that a run time that consulted the filter does not
// have the call made again.
[[nodiscard]] bool WatchAllowsRetry(std::chrono::milliseconds elapsed);
[[nodiscard]] bool RetriesStopped() noexcept;
void BeginCall() noexcept;
// True when the last call was cancelled while it was out (the filter answered "cancel").
[[nodiscard]] bool CallOutCancelled() noexcept;

// Marks a call as out for its lifetime, for the waking timer of the thread's watch.
class CallOutTicker {
 public:
  CallOutTicker() noexcept;
  ~CallOutTicker();
  CallOutTicker(const CallOutTicker&) = delete;
  CallOutTicker& operator=(const CallOutTicker&) = delete;

 private:
  BusyWatchScope::CallsOut* calls_;
};

// Makes the call again, as the filter would, while the host rejects it and a filter is registered
// on the thread: a run time that consulted the filter itself hands the rejection back only after
// the bound, so the call is not made again.
template <class Call>
HRESULT RetryWhileBusy(Call call) {
  const ULONGLONG start = GetTickCount64();
  BeginCall();
  for (;;) {
    const HRESULT hr = [&] {
      const CallOutTicker ticker;
      return call();
    }();
    const auto bound = ThreadBusyBound();
    if ((hr != RPC_E_CALL_REJECTED && hr != RPC_E_SERVERCALL_RETRYLATER) || !bound) return hr;
    if (RetriesStopped()) return RPC_E_CALL_CANCELED;
    const auto elapsed = std::chrono::milliseconds(GetTickCount64() - start);
    const DWORD delay = RetryDelay(elapsed, *bound);
    if (delay == static_cast<DWORD>(-1)) return hr;
    Sleep(delay);
    if (!WatchAllowsRetry(elapsed + std::chrono::milliseconds(delay))) return RPC_E_CALL_CANCELED;
  }
}

// Registers a message filter in the calling thread's single-threaded apartment for the scope's
// lifetime and puts the one that was there back afterwards, on every way out. The scope holds a
// reference to the filter, so COM never keeps a pointer to one that is gone.
class MessageFilterScope {
 public:
  // Throws std::system_error when the apartment refuses the filter.
  explicit MessageFilterScope(IMessageFilter* filter);
  ~MessageFilterScope();
  MessageFilterScope(const MessageFilterScope&) = delete;
  MessageFilterScope& operator=(const MessageFilterScope&) = delete;

 private:
  IMessageFilter* filter_ = nullptr;    // one reference, ours
  IMessageFilter* previous_ = nullptr;  // the reference COM handed back
};

// The tool's filter, registered for the registration's lifetime, with its bound as the thread's.
class MessageFilterRegistration {
 public:
  explicit MessageFilterRegistration(std::chrono::milliseconds busyBound = kBusyBound);
  ~MessageFilterRegistration();
  MessageFilterRegistration(const MessageFilterRegistration&) = delete;
  MessageFilterRegistration& operator=(const MessageFilterRegistration&) = delete;

 private:
  MessageFilterScope scope_;
  std::optional<std::chrono::milliseconds> previousBound_;
};

}  // namespace kestrel::com
