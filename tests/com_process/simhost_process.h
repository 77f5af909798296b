#pragma once

// The simulated host of a scenario as a local server in another process, started and ended here.

#include <windows.h>

#include <string>
#include <utility>

#include "host/com/com_dispatch.h"
#include "host/com/message_filter.h"
#include "host/com/variant_com.h"
#include "host/identifiers.h"
#include "platform/text_win32.h"
#include "replay/com/simhost_process.h"

namespace kestrel::com::testing {

// A Unix path as Wine's drive Z: names it; a Windows path as it is.
inline std::wstring WindowsPath(std::string path) {
  if (!path.empty() && path[0] == '/') {
    for (char& c : path) c = c == '/' ? '\\' : c;
    path = "Z:" + path;
  }
  return WideFromUtf8(path);
}

// The server that refuses its first `rejects` calls as busy (-1: every call), with further
// options of its own. Ended as it goes out of scope.
inline replay::SimHostProcess StartSimHost(const std::string& server, const std::string& scenario,
                                           int rejects, std::wstring more = {}) {
  replay::SimHostOptions options;
  options.scenario = WindowsPath(scenario);
  options.rejectCalls = rejects;
  options.more = std::move(more);
  return {WindowsPath(server), options};
}

// The application object as the running object table gives it.
[[nodiscard]] inline DispatchPtr RunningApplication() {
  com_ptr<IUnknown> running;
  const HRESULT hr = RetryWhileBusy(
      [&] { return GetActiveObject(ToGuid(ids::kClsidApplication), nullptr, running.Put()); });
  if (FAILED(hr)) throw HostErrorFromHresult(hr, "GetActiveObject");
  return WrapRunning(running.get());
}

}  // namespace kestrel::com::testing
