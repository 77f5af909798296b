#pragma once

// The simulated host of a scenario as a local server in another process, started and ended here.

#include <windows.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "host/com/com_dispatch.h"
#include "host/com/message_filter.h"
#include "host/com/variant_com.h"
#include "host/identifiers.h"
#include "platform/text_win32.h"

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
// options of its own.
class SimHostProcess {
 public:
  SimHostProcess(const std::string& server, const std::string& scenario, int rejects,
                 const std::wstring& options = {}) {
    const std::wstring event = L"kestrel-simhost-ready-" + std::to_wstring(GetCurrentProcessId());
    ready_ = CreateEventW(nullptr, TRUE, FALSE, event.c_str());
    std::wstring command = L"\"" + WindowsPath(server) + L"\" --reject-calls " +
                           std::to_wstring(rejects) + L" " + options + L" --ready " + event +
                           L" --parent " + std::to_wstring(GetCurrentProcessId()) + L" \"" +
                           WindowsPath(scenario) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
      CloseHandle(ready_);
      throw std::runtime_error("cannot start the server: error " + std::to_string(GetLastError()));
    }
    CloseHandle(info.hThread);
    thread_ = info.dwThreadId;
    process_ = info.hProcess;
    const HANDLE waits[] = {ready_, process_};
    if (WaitForMultipleObjects(2, waits, FALSE, 60000) != WAIT_OBJECT_0) {
      End();
      throw std::runtime_error("the server did not start");
    }
  }
  // Ours to end: it may be refusing every call, a request to quit among them, so it is told by a
  // thread message. A server ended by force leaves its class registered for the whole prefix, and
  // the next server's callers reach the dead one.
  ~SimHostProcess() { End(); }
  SimHostProcess(const SimHostProcess&) = delete;
  SimHostProcess& operator=(const SimHostProcess&) = delete;

  // Ends the server as a crash would, its registrations left behind (for the test of what the
  // next session then does).
  void EndByForce() {
    TerminateProcess(process_, 0);
    WaitForSingleObject(process_, 10000);
    CloseHandle(std::exchange(process_, nullptr));
  }

  // The application object as the running object table gives it.
  [[nodiscard]] static DispatchPtr Application() {
    com_ptr<IUnknown> running;
    const HRESULT hr = RetryWhileBusy(
        [&] { return GetActiveObject(ToGuid(ids::kClsidApplication), nullptr, running.Put()); });
    if (FAILED(hr)) throw HostErrorFromHresult(hr, "GetActiveObject");
    return WrapRunning(running.get());
  }

 private:
  void End() {
    if (process_ != nullptr) {
      if (PostThreadMessageW(thread_, WM_QUIT, 0, 0) == 0 ||
          WaitForSingleObject(process_, 10000) != WAIT_OBJECT_0) {
        TerminateProcess(process_, 0);
        WaitForSingleObject(process_, 10000);
      }
      CloseHandle(std::exchange(process_, nullptr));
    }
    if (ready_ != nullptr) CloseHandle(std::exchange(ready_, nullptr));
  }

  HANDLE ready_ = nullptr;
  HANDLE process_ = nullptr;
  DWORD thread_ = 0;
};

}  // namespace kestrel::com::testing
