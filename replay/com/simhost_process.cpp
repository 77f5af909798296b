/*
 * Starts the simulated host as a child process, proves that the control object it talks to belongs
 * to that child, and ends the child again. The constructor returns only after the server has
 * signalled a named event. Control() then looks the object up among the running COM objects,
 * checks its process id and keeps it for later calls. End() asks the server to quit, first through
 * that object, then by a thread message, and terminates it if neither works in time.
 */
#include "replay/com/simhost_process.h"

#include <ole2.h>
#include <oleauto.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "host/com/com_dispatch.h"
#include "host/com/com_owners.h"
#include "host/com/variant_com.h"
#include "sim/com/host_ids.h"

namespace kestrel::replay {

namespace {

// Closes its handle on scope exit; null means there is nothing to close, which is how CreateEventW
// reports failure.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (h_ != nullptr) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  [[nodiscard]] HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

std::wstring Quoted(const std::wstring& s) { return L"\"" + s + L"\""; }

// How long a server may take to start; Wine's first start in a fresh prefix takes seconds.
constexpr DWORD kStartTimeoutMs = 60000;
// The pause comes before the second and third try only, so retrying adds at most 400 ms of sleep.
constexpr int kStartAttempts = 3;
constexpr DWORD kStartRetryMs = 200;
// Applies to each wait separately: End() may wait this long for a quit and again after a forced
// end.
constexpr DWORD kEndTimeoutMs = 30000;

// One event per server started, so that a program may run several at once.
std::wstring ReadyEventName() {
  // The process id separates client programs and the counter separates servers within one: process
  // 1234 makes names ending in "1234-0", then "1234-1".
  static std::atomic<unsigned> started = 0;
  return L"Local\\kestrel-simhost-ready-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(started++);
}

}  // namespace

SimHostProcess::SimHostProcess(const std::filesystem::path& server, const SimHostOptions& options) {
  const std::wstring eventName = ReadyEventName();
  // Made before the server starts, so the server can open it by name. It is a manual-reset event
  // and stays set, so a signal given before the wait begins is not lost.
  const Handle ready(CreateEventW(nullptr, TRUE, FALSE, eventName.c_str()));
  if (ready.get() == nullptr) throw std::runtime_error("the server's start event cannot be made");
  std::wstring command = Quoted(server.wstring()) + L" --ready " + Quoted(eventName) +
                         L" --parent " + std::to_wstring(GetCurrentProcessId());
  if (options.demo) command += L" --demo";
  if (options.rejectCalls != 0)
    command += L" --reject-calls " + std::to_wstring(options.rejectCalls);
  if (!options.stall.empty()) command += L" --stall " + Quoted(options.stall);
  // Added without quotes, so it can carry several arguments.
  if (!options.more.empty()) command += L" " + options.more;
  if (!options.scenario.empty()) {
    // Made absolute here, so the path no longer depends on any current directory.
    command += L" " + Quoted(std::filesystem::absolute(options.scenario).wstring());
  }
  // The server's complaints go where the client's go; it has nothing else to say.
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  // Only an inheritable handle reaches the child, so the error stream is marked first. If there is
  // none or marking fails, the server starts without inherited handles.
  const bool passErr = err != nullptr && err != INVALID_HANDLE_VALUE &&
                       SetHandleInformation(err, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  if (passErr) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = err;
  }
  PROCESS_INFORMATION info{};
  // Wine now and then refuses a start with an internal error that the next try does not meet.
  DWORD error = 0;
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    if (attempt > 0) Sleep(kStartRetryMs);
    std::wstring line = command;  // CreateProcessW may write to it
    error = CreateProcessW(nullptr, line.data(), nullptr, nullptr, passErr ? TRUE : FALSE,
                           CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info)
                ? 0
                : GetLastError();
    if (error == 0) break;
  }
  if (error != 0) {
    throw std::runtime_error("kestrel-simhost.exe cannot be started (error " +
                             std::to_string(error) + ")");
  }
  // Closing the handle does not touch the thread. Its id is enough for the WM_QUIT that End() may
  // post.
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  id_ = info.dwProcessId;
  thread_ = info.dwThreadId;
  const HANDLE waits[] = {ready.get(), process_};
  // Returns when either handle is signalled, and the lower index wins if both are. Index 0 is a
  // ready server, index 1 one that ended first; any other result counts as not started.
  const DWORD w = WaitForMultipleObjects(2, waits, FALSE, kStartTimeoutMs);
  if (w != WAIT_OBJECT_0) {
    // A constructor that throws gets no destructor call, so the process has to be ended and its
    // handle closed here.
    End();
    throw std::runtime_error(w == WAIT_OBJECT_0 + 1 ? "kestrel-simhost.exe ended at its start"
                                                    : "kestrel-simhost.exe did not start");
  }
}

SimHostProcess::~SimHostProcess() { End(); }

std::filesystem::path SimHostProcess::BesideThisProgram() {
  std::wstring path(MAX_PATH, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(n);
  return std::filesystem::path(path).parent_path() / L"kestrel-simhost.exe";
}

// The object is stored only after its process id has been checked, so a failed call leaves nothing
// cached. The returned reference is to the member, which End() empties.
const DispatchPtr& SimHostProcess::Control() {
  if (control_) return control_;
  com::com_ptr<IUnknown> running;
  if (FAILED(::GetActiveObject(com::ToGuid(sim::ids::kClsidControl), nullptr, running.Put()))) {
    throw std::runtime_error("the server's control object is not registered");
  }
  const auto dispatch = running.As<IDispatch>(IID_IDispatch);
  if (!dispatch) throw std::runtime_error("the server's control object cannot be called");
  DispatchPtr control = com::WrapDispatch(dispatch);
  std::int32_t answering = 0;
  try {
    answering = control->Get("ProcessId").ToInt32();
  } catch (const std::exception&) {
    // A call that fails is treated like an answer from the wrong process, since 0 is never the id
    // of a started server.
    answering = 0;
  }
  // The id arrives as a signed 32-bit number, so id_ is converted the same way; an id above
  // 2147483647 then compares equal as a negative number.
  if (answering != static_cast<std::int32_t>(id_)) {
    control.reset();
    // Our own server, which no control of ours reaches: its host window closed, it quits and
    // takes its registrations with it before the run ends.
    EnumWindows(
        [](HWND w, LPARAM own) -> BOOL {
          DWORD owner = 0;
          GetWindowThreadProcessId(w, &owner);
          // Posted rather than sent, so a server that is slow to answer cannot block the
          // enumeration.
          if (owner == static_cast<DWORD>(own)) PostMessageW(w, WM_CLOSE, 0, 0);
          return TRUE;
        },
        static_cast<LPARAM>(id_));
    if (Wait(std::chrono::milliseconds(kEndTimeoutMs)) == STILL_ACTIVE) EndByForce();
    throw std::runtime_error(
        "another kestrel-simhost.exe answers in this Wine session; end it or run in a prefix of "
        "its own");
  }
  control_ = std::move(control);
  return control_;
}

// Gives the exit code, or STILL_ACTIVE if the process outlasts the bound. Without a process the
// answer is 0.
DWORD SimHostProcess::Wait(std::chrono::milliseconds bound) const {
  if (process_ == nullptr) return 0;
  WaitForSingleObject(process_, static_cast<DWORD>(bound.count()));
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process_, &code);
  return code;
}

void SimHostProcess::EndByForce() {
  if (process_ == nullptr) return;
  TerminateProcess(process_, 1);
  // Termination only begins with the call above, so the wait lets the process actually go. The
  // handle stays open for End() to close.
  WaitForSingleObject(process_, kEndTimeoutMs);
}

void SimHostProcess::End() {
  if (process_ == nullptr) return;
  if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
    bool told = false;
    if (control_) {
      try {
        control_->Call("Quit");
        told = true;
      } catch (const std::exception&) {
        // A server that is going already needs no telling.
      }
      // Released before the wait below, so this client holds no reference to the server while it
      // shuts down.
      control_.reset();
    }
    // The fallback when there is no control object or Quit failed. Posting fails if the thread is
    // gone or has no message queue, and then force is used without waiting.
    if (!told) told = PostThreadMessageW(thread_, WM_QUIT, 0, 0) != 0;
    if (!told || WaitForSingleObject(process_, kEndTimeoutMs) != WAIT_OBJECT_0) EndByForce();
  }
  control_.reset();
  // Leaves process_ null, so a second End(), such as the destructor's after an explicit one,
  // returns at once.
  CloseHandle(std::exchange(process_, nullptr));
}

}  // namespace kestrel::replay
