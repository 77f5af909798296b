#include "sim/com/host_server.h"

#include <ole2.h>
#include <oleauto.h>

#include <memory>
#include <optional>
#include <ostream>

#include "host/com/com_object.h"
#include "host/com/com_owners.h"
#include "host/com/message_filter.h"
#include "host/com/variant_com.h"
#include "host/identifiers.h"
#include "platform/text_win32.h"
#include "sim/com/control.h"
#include "sim/com/dispatch_server.h"
#include "sim/com/event_points.h"
#include "sim/com/host_ids.h"
#include "sim/com/host_view.h"
#include "sim/com/host_window.h"
#include "sim/scenario/scenario_host.h"

namespace kestrel::sim {

namespace {

using com::com_ptr;

HRESULT HresultOf(const HostError& e) { return static_cast<HRESULT>(e.code()); }

// The application as the class factory hands it out. The client's cast of the new object to the
// application's own interface belongs to its creation, which the sim does not count; it is
// answered here instead of by the counted cast of the simulated object.
class CreatedApplication final : public Dispatch,
                                 public std::enable_shared_from_this<CreatedApplication> {
 public:
  explicit CreatedApplication(DispatchPtr app) : app_(std::move(app)) {}
  Variant Get(std::string_view member, std::span<Variant> args) override {
    return app_->Get(member, args);
  }
  void Put(std::string_view member, const Variant& value, std::span<Variant> args) override {
    app_->Put(member, value, args);
  }
  Variant Call(std::string_view member, std::span<Variant> args) override {
    return app_->Call(member, args);
  }
  DispatchPtr Query(const Guid& iid) override {
    if (iid == kestrel::ids::kIidApplication) return shared_from_this();
    return app_->Query(iid);
  }

 private:
  DispatchPtr app_;
};

// Hands out a new application object for every request, with the simulated host's own checks:
// a host that is gone or whose class the scenario leaves unregistered refuses as the sim does.
// Lives as long as the server; COM's references only keep count.
class ClassFactory final : public com::ComObject<ClassFactory, IClassFactory, IID_IClassFactory,
                                                 com::ComLifetime::kOwnedElsewhere> {
 public:
  explicit ClassFactory(SimHost& sim) : sim_(sim) {}

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    try {
      const DispatchPtr app =
          sim_.objects().CreateInstance(kestrel::ids::kClsidApplication, com::FromGuid(iid));
      *out = ServeDispatch(std::make_shared<CreatedApplication>(app)).Detach();
      return S_OK;
    } catch (const HostError& e) {
      return HresultOf(e);
    } catch (const std::exception&) {
      return E_FAIL;
    }
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  SimHost& sim_;
};

// Refuses the first incoming calls as busy, as a host does while a command runs.
class BusyFilter final : public com::ComObject<BusyFilter, IMessageFilter, IID_IMessageFilter> {
 public:
  explicit BusyFilter(int rejects) : rejects_(rejects) {}

  DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO) override {
    if (rejects_ == 0) return SERVERCALL_ISHANDLED;
    if (rejects_ > 0) --rejects_;
    // Wine runs a call answered "retry later" anyway; "rejected" is the answer that reaches the
    // caller there, and the caller's filter retries it as it retries a "retry later".
    return SERVERCALL_REJECTED;
  }
  DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD, DWORD) override {
    return static_cast<DWORD>(-1);  // the server calls no one
  }
  DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD, DWORD) override {
    return PENDINGMSG_WAITDEFPROCESS;
  }

 private:
  int rejects_;
};

// One object in the running object table, taken out again when the server ends.
class ActiveObject {
 public:
  ActiveObject(IDispatch* object, const Guid& clsid) {
    const HRESULT hr =
        RegisterActiveObject(object, com::ToGuid(clsid), ACTIVEOBJECT_STRONG, &cookie_);
    if (FAILED(hr)) throw std::runtime_error("RegisterActiveObject failed for " + clsid.ToString());
  }
  ~ActiveObject() { RevokeActiveObject(cookie_, nullptr); }
  ActiveObject(const ActiveObject&) = delete;
  ActiveObject& operator=(const ActiveObject&) = delete;

 private:
  DWORD cookie_ = 0;
};

class ClassRegistration {
 public:
  ClassRegistration(const Guid& clsid, IClassFactory* factory) {
    const HRESULT hr = CoRegisterClassObject(com::ToGuid(clsid), factory, CLSCTX_LOCAL_SERVER,
                                             REGCLS_MULTIPLEUSE, &cookie_);
    if (FAILED(hr)) throw std::runtime_error("CoRegisterClassObject failed");
  }
  ~ClassRegistration() { CoRevokeClassObject(cookie_); }
  ClassRegistration(const ClassRegistration&) = delete;
  ClassRegistration& operator=(const ClassRegistration&) = delete;

 private:
  DWORD cookie_ = 0;
};

struct Apartment {
  Apartment() {
    if (FAILED(OleInitialize(nullptr))) throw std::runtime_error("OleInitialize failed");
  }
  ~Apartment() { OleUninitialize(); }
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;
};

struct Handle {
  HANDLE h = nullptr;
  ~Handle() {
    if (h != nullptr) CloseHandle(h);
  }
};

void Serve(const ServerOptions& options, scenario::ScenarioHost& host) {
  SimHost& sim = host.sim();
  const Apartment apartment;
  std::optional<com::MessageFilterScope> filter;
  if (options.rejectCalls != 0) {
    filter.emplace(com_ptr<IMessageFilter>::Adopt(new BusyFilter(options.rejectCalls)).get());
  }

  bool stalled = false;
  if (!options.stall.empty()) {
    OnIncomingCall([member = Utf8FromWide(options.stall), &stalled](std::string_view called) {
      if (stalled || called != member) return;
      stalled = true;
      Sleep(kStallMs);  // nothing is answered meanwhile, as from a host that froze
    });
  }
  // Class and objects are registered before the window exists: a client that finds the window
  // then finds this server, never a second copy started for it.
  ClassFactory factory(sim);
  const ClassRegistration registration(kestrel::ids::kClsidApplication, &factory);
  bool quit = false;
  std::unique_ptr<HostWindows> windows;
  // The person's view goes before the windows it lives in.
  std::unique_ptr<HostView> view;
  int own = 0;  // served objects the server itself holds
  const com_ptr<IDispatch> control =
      ServeDispatch(MakeControl(host, {[&] {
                                         if (windows) windows->Destroy();
                                       },
                                       [&] { return static_cast<int>(LiveServerObjects()) - own; },
                                       [&] {
                                         quit = true;
                                         PostQuitMessage(0);
                                       }}));
  ++own;
  const ActiveObject controlEntry(control.get(), ids::kClsidControl);
  std::optional<ActiveObject> appEntry, spreadsheetEntry;
  com_ptr<IDispatch> app, spreadsheet;
  if (sim.config().running) {
    app = ServeDispatch(sim.application());
    ++own;
    appEntry.emplace(app.get(), kestrel::ids::kClsidApplication);
  }
  if (sim.spreadsheetRunning()) {
    spreadsheet = ServeDispatch(sim.objects().GetActiveObject("Excel.Application"));
    ++own;
    spreadsheetEntry.emplace(spreadsheet.get(), ids::kClsidSpreadsheet);
  }

  windows = std::make_unique<HostWindows>(sim.services(), sim.config().title);
  // The demo on its own is for a person: the window shows the drawing and its prompts wait for
  // clicks. With a scenario the scenario is the host's user and its window stays as it was.
  if (options.demo && options.scenario.empty()) {
    view = std::make_unique<HostView>(sim, windows->main(), true);
  }
  sim.config().mainWindow = reinterpret_cast<WindowHandle>(windows->main());
  windows->OnActivated([&sim] {
    Services& s = sim.services();
    s.SetForegroundWindow(s.FindTopLevelWindow(sim.config().title));
  });

  Handle parent;
  if (options.parent != 0) parent.h = OpenProcess(SYNCHRONIZE, FALSE, options.parent);
  if (!options.readyEvent.empty()) {
    Handle ready{OpenEventW(EVENT_MODIFY_STATE, FALSE, options.readyEvent.c_str())};
    if (ready.h != nullptr) SetEvent(ready.h);
  }
  while (!quit) {
    const DWORD waited = parent.h != nullptr
                             ? MsgWaitForMultipleObjects(1, &parent.h, FALSE, INFINITE, QS_ALLINPUT)
                             : MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT);
    if (parent.h != nullptr && waited == WAIT_OBJECT_0) break;  // the runner is gone
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = true;
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // Clients' sinks are let go while the apartment that reaches them is still there.
  DropEventConnections();
  view.reset();
  windows.reset();
  OnIncomingCall(nullptr);
}

}  // namespace

int RunServer(const ServerOptions& options, std::ostream& err) {
  try {
    const std::filesystem::path file(options.scenario);
    const scenario::Json given =
        file.empty() ? scenario::Json::object() : scenario::ReadScenarioFile(file);
    scenario::ScenarioHost host(given, file.parent_path(), options.demo);
    Serve(options, host);
    return 0;
  } catch (const std::exception& e) {
    err << "kestrel-simhost: " << e.what() << '\n';
    return 2;
  }
}

}  // namespace kestrel::sim
