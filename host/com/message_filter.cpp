#include "host/com/message_filter.h"

#include <system_error>
#include <utility>

#include "host/com/com_object.h"
#include "host/com/com_owners.h"

namespace kestrel::com {

namespace {

constexpr DWORD kCancel = static_cast<DWORD>(-1);

thread_local std::optional<std::chrono::milliseconds> threadBound;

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
    return RetryDelay(std::chrono::milliseconds(elapsed), bound_);
  }
  // Messages that arrive while waiting for the host are dispatched as usual.
  DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD, DWORD) override {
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

MessageFilterRegistration::MessageFilterRegistration(std::chrono::milliseconds busyBound) {
  const auto filter = com_ptr<IMessageFilter>::Adopt(new BusyRetryFilter(busyBound));
  const HRESULT hr = CoRegisterMessageFilter(filter.get(), &previous_);
  if (FAILED(hr)) {
    throw std::system_error(static_cast<int>(hr), std::system_category(),
                            "registering the message filter");
  }
  previousBound_ = std::exchange(threadBound, busyBound);
}

MessageFilterRegistration::~MessageFilterRegistration() {
  threadBound = previousBound_;
  IMessageFilter* ours = nullptr;
  CoRegisterMessageFilter(previous_, &ours);
  if (ours != nullptr) ours->Release();
  if (previous_ != nullptr) previous_->Release();
}

}  // namespace kestrel::com
