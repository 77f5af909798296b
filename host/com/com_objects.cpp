#include "host/com/com_objects.h"

#include <ole2.h>
#include <oleauto.h>

#include <string>

#include "host/com/com_dispatch.h"
#include "host/com/com_owners.h"
#include "host/com/message_filter.h"
#include "host/com/variant_com.h"
#include "platform/host_error.h"
#include "platform/text_win32.h"

namespace kestrel::com {

namespace {

class ComObjectFactory final : public ObjectFactory {
 public:
  DispatchPtr CreateInstance(const Guid& clsid, const Guid& iid) override {
    // The class's basic interface first, then the cast the caller asks for; both are asked again
    // while a busy host rejects them.
    com_ptr<IUnknown> created;
    HRESULT hr = RetryWhileBusy([&] {
      return CoCreateInstance(ToGuid(clsid), nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                              IID_IUnknown, reinterpret_cast<void**>(created.Put()));
    });
    if (hr == RPC_E_SERVER_DIED || hr == HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE) ||
        hr == CO_E_SERVER_EXEC_FAILURE) {
      // Wine keeps the class registration of a server that was killed, and the creation goes to
      // the dead one until the Wine session ends; the application a new copy of the host put in
      // the running object table is the same object.
      com_ptr<IUnknown> running;
      if (SUCCEEDED(::GetActiveObject(ToGuid(clsid), nullptr, running.Put())) && running) {
        created = std::move(running);
        hr = S_OK;
      }
    }
    if (FAILED(hr)) throw HostErrorFromHresult(hr, "CreateInstance");
    com_ptr<IUnknown> cast;
    hr = RetryWhileBusy(
        [&] { return created->QueryInterface(ToGuid(iid), reinterpret_cast<void**>(cast.Put())); });
    if (FAILED(hr)) throw HostErrorFromHresult(hr, "QueryInterface");
    // Its dispatch interface (asked again while the host is busy), owned by the Dispatch.
    return WrapRunning(cast.get());
  }

  DispatchPtr GetActiveObject(std::string_view progId) override {
    CLSID clsid{};
    if (FAILED(CLSIDFromProgID(WideFromUtf8(progId).c_str(), &clsid))) {
      throw HostError(HostErrorCode::kFailed, "GetActiveObject",
                      "no running object " + std::string(progId));
    }
    com_ptr<IUnknown> running;
    const HRESULT hr =
        RetryWhileBusy([&] { return ::GetActiveObject(clsid, nullptr, running.Put()); });
    if (FAILED(hr) || !running) {
      throw HostError(HostErrorCode::kFailed, "GetActiveObject",
                      "no running object " + std::string(progId));
    }
    return WrapRunning(running.get());
  }
};

}  // namespace

std::unique_ptr<ObjectFactory> MakeComObjectFactory() {
  return std::make_unique<ComObjectFactory>();
}

}  // namespace kestrel::com
