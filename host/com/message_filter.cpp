#include "host/com/message_filter.h"

#include <atomic>
#include <system_error>
#include <utility>

#include "host/com/com_object.h"
#include "host/com/com_owners.h"

namespace kestrel::com {

namespace {

constexpr DWORD kCancel = static_cast<DWORD>(-1);

thread_local std::optional<std::chrono::milliseconds> threadBound;
thread_local BusyWatch threadWatch;
thread_local bool retriesStopped = false;
thread_local bool callOutCancelled = false;
constexpr DWORD kTickMs = 250;

}  // namespace

struct BusyWatchScope::CallsOut {
  DWORD thread = 0;
  std::atomic<int> out{0};
};

namespace {

thread_local BusyWatchScope::CallsOut* threadCalls = nullptr;

// Runs on the timer's thread: wakes the watched thread's wait for the host's answer.
void CALLBACK Tick(PVOID param, BOOLEAN) {
  const auto* calls = static_cast<const BusyWatchScope::CallsOut*>(param);
  if (calls->out.load() > 0) PostThreadMessageW(calls->thread, WM_NULL, 0, 0);
}

class BusyRetryFilter final
    : public ComObject<BusyRetryFilter, IMessageFilter, IID_IMessageFilter> {
 public:
  explicit BusyRetryFilter(std::chrono::milliseconds bound) : bound_(bound) {}

  // Calls into the tool are taken as they come.
  DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO) override {
    return SERVERCALL_ISHANDLED;
  }
  // A host that is busy ("retry later") and one that rejects the call outright are treated alike.
  DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD elapsed, DWORD) override {
    const DWORD delay = RetryDelay(std::chrono::milliseconds(elapsed), bound_);
    if (delay == kCancel || !WatchAllowsRetry(std::chrono::milliseconds(elapsed))) return kCancel;
    return delay;
  }
  // Messages that arrive while waiting for the host are dispatched as usual; the tool's watch
  // may cancel the call.
  DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD elapsed, DWORD) override {
    if (threadWatch &&
        !BusyWatch(threadWatch)(HostWait::kCallOut, std::chrono::milliseconds(elapsed))) {
      callOutCancelled = true;
      return PENDINGMSG_CANCELCALL;
    }
    return PENDINGMSG_WAITDEFPROCESS;
  }

 private:
  std::chrono::milliseconds bound_;
};

}  // namespace

DWORD RetryDelay(std::chrono::milliseconds elapsed, std::chrono::milliseconds bound) {
  if (elapsed >= bound) return kCancel;
  return static_cast<DWORD>(kRetryInterval.count());
}

std::optional<std::chrono::milliseconds> ThreadBusyBound() noexcept { return threadBound; }

BusyWatchScope::BusyWatchScope(BusyWatch watch)
    : previous_(std::exchange(threadWatch, std::move(watch))),
      calls_(std::make_unique<CallsOut>()) {
  calls_->thread = GetCurrentThreadId();
  if (!CreateTimerQueueTimer(&timer_, nullptr, &Tick, calls_.get(), kTickMs, kTickMs,
                             WT_EXECUTEDEFAULT)) {
    timer_ = nullptr;
  }
  previousCalls_ = std::exchange(threadCalls, calls_.get());
}

BusyWatchScope::~BusyWatchScope() {
  // Waits for a tick under way, so that none reads the state after it is gone.
  if (timer_ != nullptr) DeleteTimerQueueTimer(nullptr, timer_, INVALID_HANDLE_VALUE);
  threadCalls = previousCalls_;
  threadWatch = std::move(previous_);
}

bool WatchAllowsRetry(std::chrono::milliseconds elapsed) {
  if (retriesStopped) return false;
  // A watch that pumps messages may see a call made inside it; its own answer stands.
  if (threadWatch && !BusyWatch(threadWatch)(HostWait::kBusy, elapsed)) retriesStopped = true;
  return !retriesStopped;
}

bool RetriesStopped() noexcept { return retriesStopped; }

void BeginCall() noexcept {
  retriesStopped = false;
  callOutCancelled = false;
}

bool CallOutCancelled() noexcept { return callOutCancelled; }

CallOutTicker::CallOutTicker() noexcept : calls_(threadCalls) {
  if (calls_ != nullptr) ++calls_->out;
}

CallOutTicker::~CallOutTicker() {
  if (calls_ != nullptr) --calls_->out;
}

MessageFilterScope::MessageFilterScope(IMessageFilter* filter) : filter_(filter) {
  if (filter_ != nullptr) filter_->AddRef();
  const HRESULT hr = CoRegisterMessageFilter(filter_, &previous_);
  if (FAILED(hr)) {
    if (filter_ != nullptr) filter_->Release();
    throw std::system_error(static_cast<int>(hr), std::system_category(),
                            "registering the message filter");
  }
}

MessageFilterScope::~MessageFilterScope() {
  IMessageFilter* ours = nullptr;
  CoRegisterMessageFilter(previous_, &ours);
  if (ours != nullptr) ours->Release();
  if (previous_ != nullptr) previous_->Release();
  if (filter_ != nullptr) filter_->Release();
}

namespace {

com_ptr<IMessageFilter> MakeBusyRetryFilter(std::chrono::milliseconds bound) {
  return com_ptr<IMessageFilter>::Adopt(new BusyRetryFilter(bound));
}

}  // namespace

MessageFilterRegistration::MessageFilterRegistration(std::chrono::milliseconds busyBound)
    : scope_(MakeBusyRetryFilter(busyBound).get()),
      previousBound_(std::exchange(threadBound, busyBound)) {}

MessageFilterRegistration::~MessageFilterRegistration() { threadBound = previousBound_; }

}  // namespace kestrel::com
