/*
 * Lets a caller drive the simulated host and read its records by member name. Get answers with
 * records and process facts, Call acts on the SimHost or runs a hook, and Put refuses every name.
 * Structured results leave as JSON text through Dump; an unknown name or a missing argument leaves
 * as a HostError.
 */
#include "sim/com/control.h"

#include <windows.h>

#include <string>

#include "sim/scenario/scenario_host.h"

namespace kestrel::sim {

namespace {

class Control final : public Dispatch {
 public:
  Control(scenario::ScenarioHost& host, ControlHooks hooks)
      : host_(host), hooks_(std::move(hooks)) {}

  Variant Get(std::string_view member, std::span<Variant> args) override {
    if (!args.empty()) Unknown(member);
    if (member == "Record") return Variant(Dump(host_.Record()));
    if (member == "ObjectsHeld") return Variant(static_cast<std::int32_t>(hooks_.objectsHeld()));
    // Which server answers: a runner makes sure it is the one it started.
    if (member == "ProcessId") return Variant(static_cast<std::int32_t>(GetCurrentProcessId()));
    Unknown(member);
  }
  void Put(std::string_view member, const Variant&, std::span<Variant>) override {
    Unknown(member);
  }
  Variant Call(std::string_view member, std::span<Variant> args) override {
    SimHost& sim = host_.sim();
    // Checked on use, so a missing argument throws before the host is touched, while surplus
    // arguments are ignored.
    const auto arg = [&](std::size_t i) -> const Variant& {
      if (i >= args.size()) {
        throw HostError(HostErrorCode::kInvalidArgument, std::string(member), "missing argument");
      }
      return args[i];
    };
    if (member == "TypeCommandInput") {
      sim.TypeCommandInput(arg(0).ToText());
    } else if (member == "SetEscape") {
      sim.SetEscape(arg(0).ToBool());
    } else if (member == "CloseHost") {
      sim.CloseHost();
      hooks_.hostClosed();
    } else if (member == "DeleteEntity") {
      // The handle is read in base ten: "31" is handle 31, and text that does not start with a
      // number throws std::invalid_argument.
      sim.DeleteEntity(std::stoull(arg(0).ToText()));
    } else if (member == "ResetCalls") {
      sim.ResetCalls();
    } else if (member == "Finish") {
      return Variant(Dump(host_.Finish()));
    } else if (member == "Quit") {
      hooks_.quit();
    } else {
      Unknown(member);
    }
    return {};
  }
  DispatchPtr Query(const Guid&) override {
    throw HostError(HostErrorCode::kNoInterface, "QueryInterface", "interface not supported");
  }

 private:
  [[noreturn]] static void Unknown(std::string_view member) {
    throw HostError(HostErrorCode::kUnknownName, std::string(member), "unknown name");
  }
  // One line of UTF-8. With the replace handler an invalid byte becomes U+FFFD; the default
  // handler would throw and lose the whole record.
  static std::string Dump(const scenario::Json& j) {
    return j.dump(-1, ' ', false, scenario::Json::error_handler_t::replace);
  }

  // Not owned: the host must outlive every DispatchPtr to this object.
  scenario::ScenarioHost& host_;
  ControlHooks hooks_;
};

}  // namespace

DispatchPtr MakeControl(scenario::ScenarioHost& host, ControlHooks hooks) {
  return std::make_shared<Control>(host, std::move(hooks));
}

}  // namespace kestrel::sim
