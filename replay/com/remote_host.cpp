/*
 * Runs a replay session against a host in another process while the person at the tool stays
 * simulated in this one. The tool's window searches and object creation go through the system to
 * the server; its clock, Escape key, message boxes and screen size come from the local scenario.
 * The session driver uses a third path, the server's control object, to type, delete, close and
 * collect results. State that both processes simulate, such as the Escape key, has to be set on
 * both sides.
 */
#include "replay/com/remote_host.h"

#include <ole2.h>
#include <oleauto.h>
#include <windows.h>

#include <stdexcept>
#include <string>

#include "host/com/com_objects.h"
#include "host/com/variant_com.h"
#include "host/get_host_app.h"
#include "host/identifiers.h"
#include "platform/forwarding_services.h"
#include "platform/text_win32.h"
#include "platform/win32/win32_services.h"
#include "replay/com/simhost_process.h"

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
  // The one call that goes to both sides: the system's messages first, then the scenario's turn.
  // Without the first, this thread's real window messages would wait; without the second, the
  // simulated person would.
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
  // Passes creations on and watches only those of the application class. hostReached stays true
  // after one success, and creationFailure keeps the first failure, not the latest.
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
      // Rethrown unchanged, so the tool meets the same failure as it would without this observer.
      throw;
    }
  }
};

SimHostOptions ServerOptions(const std::filesystem::path& scenario, bool demo) {
  SimHostOptions options;
  options.scenario = scenario;
  options.demo = demo;
  return options;
}

class Remote final : public HostSide {
 public:
  // Starts the server and then fetches its control object. If Control() throws, server_ is already
  // built, so its destructor still ends the process.
  Remote(const std::filesystem::path& scenario, ScenarioHost& local, bool demo)
      : local_(local),
        system_(MakeWin32Services()),
        services_(*system_, local.sim().services()),
        systemObjects_(com::MakeComObjectFactory()),
        objects_(*systemObjects_),
        server_(SimHostProcess::BesideThisProgram(), ServerOptions(scenario, demo)),
        control_(*server_.Control()) {}

  Remote(const Remote&) = delete;
  Remote& operator=(const Remote&) = delete;

  Services& services() override { return services_; }
  ObjectFactory& objects() override { return objects_; }
  std::uint32_t Now() override { return local_.sim().now(); }
  // The delay counts on the local virtual clock, the same one Now() reads; the server is not
  // involved.
  void At(std::uint32_t msFromNow, std::function<void()> action) override {
    local_.sim().At(msFromNow, std::move(action));
  }
  void OnProcessMessages(std::function<void()> action) override {
    local_.sim().onProcessMessages = std::move(action);
  }
  // Like the other driver commands, this goes straight to control_ and not through objects_, so it
  // never counts as the tool reaching the host.
  void TypeCommandInput(std::string_view text) override {
    Variant args[] = {Variant(text)};
    control_.Call("TypeCommandInput", args);
  }
  void SetEscape(bool down) override {
    local_.sim().SetEscape(down);  // the key as the tool's thread sees it
    Variant args[] = {Variant(down)};
    // The server simulates its own keyboard state in its own process, so it has to be told
    // separately.
    control_.Call("SetEscape", args);
  }
  void CloseHost() override { control_.Call("CloseHost"); }
  void DeleteEntity(sim::Handle handle) override {
    // The handle travels as decimal text: 255 goes as "255".
    Variant args[] = {Variant(std::to_string(handle))};
    control_.Call("DeleteEntity", args);
  }
  void ResetCalls() override { control_.Call("ResetCalls"); }
  Json Record() override {
    Json out = Json::parse(control_.Get("Record").ToText());
    // The tool's message boxes appear on the local side, so the local list replaces whatever the
    // server's record has under this key.
    out["messageBoxes"] = local_.sim().messageBoxes();
    return out;
  }
  Json Finish() override { return Json::parse(control_.Call("Finish").ToText()); }

  // Asks the running server, so it must be called before this object is destroyed.
  int ObjectsLeft() { return control_.Get("ObjectsHeld").ToInt32(); }

  // Why the tool never reached a host that the scenario has running and registered; empty when
  // it did, or never tried to make its application (some tasks only read the host's windows).
  [[nodiscard]] std::string Unreached() const {
    const sim::HostConfig& c = local_.sim().config();
    // Taken from the scenario's settings, not from the live server. If any of the four conditions
    // fails, the tool was not expected to get through, and a failed creation is not reported.
    const bool reachable = c.running && c.enabled && c.registered && c.title == kHostWindowTitle;
    // A first attempt that failed and a later one that succeeded leave both fields set;
    // hostReached then decides, and the result is empty.
    if (!reachable || objects_.hostReached || objects_.creationFailure.empty()) return {};
    return "the host's application could not be made: " + objects_.creationFailure;
  }

 private:
  // Declaration order matters. services_ refers to *system_, objects_ to *systemObjects_, and
  // control_ to an object that server_ keeps alive, so each must follow what it uses. Destruction
  // runs backwards, which ends the server before the factories and services go.
  ScenarioHost& local_;
  std::unique_ptr<Services> system_;
  PersonServices services_;
  std::unique_ptr<ObjectFactory> systemObjects_;
  ReachingObjects objects_;
  SimHostProcess server_;
  Dispatch& control_;
};

}  // namespace

std::unique_ptr<HostSide> StartRemoteHost(const std::filesystem::path& scenario,
                                          ScenarioHost& local, bool demo) {
  return std::make_unique<Remote>(scenario, local, demo);
}

// The cast is unchecked: remote must come from StartRemoteHost, here and in HostUnreached.
int ObjectsLeftInServer(HostSide& remote) { return static_cast<Remote&>(remote).ObjectsLeft(); }

std::string HostUnreached(HostSide& remote) { return static_cast<Remote&>(remote).Unreached(); }

}  // namespace kestrel::replay
