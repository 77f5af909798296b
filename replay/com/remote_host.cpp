#include "replay/com/remote_host.h"

#include <ole2.h>
#include <oleauto.h>
#include <windows.h>

#include <stdexcept>
#include <string>

#include "host/com/com_dispatch.h"
#include "host/com/com_objects.h"
#include "host/com/variant_com.h"
#include "host/get_host_app.h"
#include "host/identifiers.h"
#include "platform/forwarding_services.h"
#include "platform/text_win32.h"
#include "platform/win32/win32_services.h"
#include "sim/com/host_ids.h"

#undef MessageBox  // the Services member, not the Win32 macro

namespace kestrel::replay {

namespace {

// The tool's services: the host's windows through the system; the person's side (clock, Escape,
// message boxes, screen) from the scenario, as kestrel-replay has them.
class PersonServices final : public ForwardingServices {
 public:
  PersonServices(Services& system, Services& person)
      : ForwardingServices(system), person_(person) {}

  bool IsEscapeDown() override { return person_.IsEscapeDown(); }
  std::uint32_t TickCount() override { return person_.TickCount(); }
  void Sleep(std::uint32_t milliseconds) override { person_.Sleep(milliseconds); }
  void ProcessMessages() override {
    ForwardingServices::ProcessMessages();
    person_.ProcessMessages();
  }
  ScreenSize PrimaryScreenSize() override { return person_.PrimaryScreenSize(); }
  void MessageBox(std::string_view text) override { person_.MessageBox(text); }

 private:
  Services& person_;
};

// The host's objects over COM, noting whether the tool made the host's application, and why it
// could not when it could not.
class ReachingObjects final : public ForwardingObjectFactory {
 public:
  explicit ReachingObjects(ObjectFactory& system) : ForwardingObjectFactory(system) {}

  bool hostReached = false;
  std::string creationFailure;

  DispatchPtr CreateInstance(const Guid& clsid, const Guid& iid) override {
    try {
      DispatchPtr made = ForwardingObjectFactory::CreateInstance(clsid, iid);
      if (clsid == ids::kClsidApplication) hostReached = true;
      return made;
    } catch (const std::exception& e) {
      if (clsid == ids::kClsidApplication && creationFailure.empty()) creationFailure = e.what();
      throw;
    }
  }
};

struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  explicit Handle(HANDLE handle) : h(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h != nullptr) CloseHandle(h);
  }
};

std::wstring ServerPath() {
  std::wstring path(MAX_PATH, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(n);
  return path.substr(0, path.find_last_of(L"\\/") + 1) + L"kestrel-simhost.exe";
}

std::wstring Quoted(const std::wstring& s) { return L"\"" + s + L"\""; }

// How long a server may take to start; Wine's first start in a fresh prefix takes seconds.
constexpr DWORD kStartTimeoutMs = 60000;
constexpr int kStartAttempts = 3;
constexpr DWORD kStartRetryMs = 200;

class Remote final : public HostSide {
 public:
  Remote(const std::filesystem::path& scenario, ScenarioHost& local, bool demo)
      : local_(local),
        system_(MakeWin32Services()),
        services_(*system_, local.sim().services()),
        systemObjects_(com::MakeComObjectFactory()),
        objects_(*systemObjects_) {
    const std::wstring eventName =
        L"Local\\kestrel-simhost-ready-" + std::to_wstring(GetCurrentProcessId());
    const Handle ready(CreateEventW(nullptr, TRUE, FALSE, eventName.c_str()));
    if (ready.h == nullptr) throw std::runtime_error("the server's start event cannot be made");
    const std::wstring command = Quoted(ServerPath()) + L" --ready " + Quoted(eventName) +
                                 L" --parent " + std::to_wstring(GetCurrentProcessId()) +
                                 (demo ? L" --demo " : L" ") +
                                 Quoted(std::filesystem::absolute(scenario).wstring());
    // The server's complaints go where the runner's go; it has nothing else to say.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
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
    CloseHandle(info.hThread);
    process_.h = info.hProcess;
    const HANDLE waits[] = {ready.h, process_.h};
    const DWORD w = WaitForMultipleObjects(2, waits, FALSE, kStartTimeoutMs);
    if (w != WAIT_OBJECT_0) {
      throw std::runtime_error(w == WAIT_OBJECT_0 + 1 ? "kestrel-simhost.exe ended at its start"
                                                      : "kestrel-simhost.exe did not start");
    }
    control_ = Control();
    // Another server registered in the same Wine session (scripts/run-windows.sh's, say) would
    // answer in this one's place: the run stops instead of driving another host.
    std::int32_t answering = 0;
    try {
      answering = control_->Get("ProcessId").ToInt32();
    } catch (const std::exception&) {
      answering = 0;
    }
    if (answering != static_cast<std::int32_t>(info.dwProcessId)) {
      control_.reset();
      EndOwnServer(info.dwProcessId);
      throw std::runtime_error(
          "another kestrel-simhost.exe answers in this Wine session; end it or run in a prefix of "
          "its own");
    }
  }

  ~Remote() override {
    try {
      control_->Call("Quit");
    } catch (const std::exception&) {
      // A server that is gone already needs no telling.
    }
    control_.reset();
    if (WaitForSingleObject(process_.h, 10000) != WAIT_OBJECT_0) TerminateProcess(process_.h, 1);
  }
  Remote(const Remote&) = delete;
  Remote& operator=(const Remote&) = delete;

  Services& services() override { return services_; }
  ObjectFactory& objects() override { return objects_; }
  std::uint32_t Now() override { return local_.sim().now(); }
  void At(std::uint32_t msFromNow, std::function<void()> action) override {
    local_.sim().At(msFromNow, std::move(action));
  }
  void OnProcessMessages(std::function<void()> action) override {
    local_.sim().onProcessMessages = std::move(action);
  }
  void TypeCommandInput(std::string_view text) override {
    Variant args[] = {Variant(text)};
    control_->Call("TypeCommandInput", args);
  }
  void SetEscape(bool down) override {
    local_.sim().SetEscape(down);  // the key as the tool's thread sees it
    Variant args[] = {Variant(down)};
    control_->Call("SetEscape", args);
  }
  void CloseHost() override { control_->Call("CloseHost"); }
  void DeleteEntity(sim::Handle handle) override {
    Variant args[] = {Variant(std::to_string(handle))};
    control_->Call("DeleteEntity", args);
  }
  void ResetCalls() override { control_->Call("ResetCalls"); }
  Json Record() override {
    Json out = Json::parse(control_->Get("Record").ToText());
    out["messageBoxes"] = local_.sim().messageBoxes();
    return out;
  }
  Json Finish() override { return Json::parse(control_->Call("Finish").ToText()); }

  int ObjectsLeft() { return control_->Get("ObjectsHeld").ToInt32(); }

  // Why the tool never reached a host that the scenario has running and registered; empty when
  // it did, or never tried to make its application (some tasks only read the host's windows).
  [[nodiscard]] std::string Unreached() const {
    const sim::HostConfig& c = local_.sim().config();
    const bool reachable = c.running && c.enabled && c.registered && c.title == kHostWindowTitle;
    if (!reachable || objects_.hostReached || objects_.creationFailure.empty()) return {};
    return "the host's application could not be made: " + objects_.creationFailure;
  }

 private:
  static DispatchPtr Control() {
    IUnknown* unknown = nullptr;
    const HRESULT hr = ::GetActiveObject(com::ToGuid(sim::ids::kClsidControl), nullptr, &unknown);
    if (FAILED(hr)) throw std::runtime_error("the server's control object is not registered");
    IDispatch* dispatch = nullptr;
    const HRESULT qi = unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    unknown->Release();
    if (FAILED(qi)) throw std::runtime_error("the server's control object cannot be called");
    return com::WrapDispatch(com::com_ptr<IDispatch>::Adopt(dispatch));
  }

  // Our own server, which no control of ours reaches: its host window closed, it quits and takes
  // its registrations with it before the run ends.
  void EndOwnServer(DWORD processId) {
    struct Own {
      DWORD id;
    } own{processId};
    EnumWindows(
        [](HWND w, LPARAM param) -> BOOL {
          DWORD owner = 0;
          GetWindowThreadProcessId(w, &owner);
          if (owner == reinterpret_cast<const Own*>(param)->id) PostMessageW(w, WM_CLOSE, 0, 0);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&own));
    if (WaitForSingleObject(process_.h, 10000) != WAIT_OBJECT_0) TerminateProcess(process_.h, 1);
  }

  ScenarioHost& local_;
  std::unique_ptr<Services> system_;
  PersonServices services_;
  std::unique_ptr<ObjectFactory> systemObjects_;
  ReachingObjects objects_;
  Handle process_;
  DispatchPtr control_;
};

}  // namespace

std::unique_ptr<HostSide> StartRemoteHost(const std::filesystem::path& scenario,
                                          ScenarioHost& local, bool demo) {
  return std::make_unique<Remote>(scenario, local, demo);
}

int ObjectsLeftInServer(HostSide& remote) { return static_cast<Remote&>(remote).ObjectsLeft(); }

std::string HostUnreached(HostSide& remote) { return static_cast<Remote&>(remote).Unreached(); }

}  // namespace kestrel::replay
