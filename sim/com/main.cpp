// kestrel-simhost.exe: the simulated host as a COM local server.
//
//   kestrel-simhost [--demo] [--reject-calls N] [--stall MEMBER] [--hide-member ROLE.MEMBER]...
//                   [--reshape ROLE.MEMBER]... [--ready EVENT] [--parent PID] SCENARIO.json
//   kestrel-simhost --demo [options]
//   kestrel-simhost --typelib FILE [--regfile REGFILE]
//
// The first form sets the host and drawing of the scenario up, registers the application's class
// and objects, makes the host's windows and serves calls until told to quit (or until the process
// PID ends, or its main window is closed). --demo: the host and drawing of the run command, with
// the scenario (its user's answers, say) on top. --reject-calls N: the first N incoming calls are
// refused as busy (-1: every call). For tests of the probe: --hide-member: no object knows the
// member's name; --reshape: the objects' type information describes the member by value with
// every argument required.
// --ready EVENT: the named event is set once the server takes calls. --stall MEMBER: the first
// call of that member is answered only after 4 s (a frozen host, for the tool's tests). The second
// form writes the type library that lets COM carry the host's interfaces across processes, and
// with --regfile the registry entries (for regedit) that register this server and that library.

#include <ole2.h>
#include <windows.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text_win32.h"
#include "sim/com/dispatch_server.h"
#include "sim/com/host_server.h"
#include "sim/com/registry_file.h"
#include "sim/com/type_library.h"

namespace {

constexpr std::string_view kUsage =
    "usage: kestrel-simhost [--demo] [--reject-calls N] [--stall MEMBER] "
    "[--hide-member ROLE.MEMBER]... [--reshape ROLE.MEMBER]... [--ready EVENT] "
    "[--parent PID] [SCENARIO.json] | --typelib FILE [--regfile REGFILE]\n";

// ROLE.MEMBER: the member's own name.
std::vector<std::string> MemberNames(const std::vector<std::string>& qualified) {
  std::vector<std::string> names;
  for (const std::string& q : qualified) names.push_back(q.substr(q.find('.') + 1));
  return names;
}

// The type library, and with a registry file the entries that register this server and it.
int WriteDescriptions(const std::wstring& typeLibrary, const std::wstring& registryFile) {
  try {
    kestrel::sim::WriteTypeLibrary(typeLibrary);
    if (!registryFile.empty()) {
      std::wstring self(MAX_PATH, L'\0');
      self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
      kestrel::sim::WriteRegistryFile(registryFile, self, typeLibrary);
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "kestrel-simhost: " << e.what() << "\n";
    return 2;
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  using kestrel::WideFromUtf8;
  for (int i = 1; i < argc; ++i) {
    const std::wstring_view a = argv[i];
    if (a == L"-Embedding" || a == L"/Embedding") {
      // Started by COM with no scenario: there is no host to serve.
      std::cerr << "kestrel-simhost: started without a scenario\n";
      return 2;
    }
  }
  kestrel::sim::ServerOptions options;
  std::vector<std::string> hidden, reshaped;
  std::string typeLibrary, registryFile, scenario, ready, stall;
  CLI::App app("The simulated host as a COM local server.", "kestrel-simhost");
  CLI::Option* typeLibraryOption =
      app.add_option("--typelib", typeLibrary,
                     "write the type library that carries the host's interfaces, and end");
  app.add_option("--regfile", registryFile,
                 "with --typelib: also write the registry entries of this server and the library")
      ->needs(typeLibraryOption);
  app.add_flag("--demo", options.demo,
               "the host and drawing of the run command, with the scenario on top");
  app.add_option("--reject-calls", options.rejectCalls,
                 "refuse the first N incoming calls as busy (-1: every call)");
  app.add_option("--stall", stall, "answer the first call of MEMBER only after 4 s");
  app.add_option("--hide-member", hidden, "ROLE.MEMBER: no object knows the member's name")
      ->allow_extra_args(false);
  app.add_option("--reshape", reshaped,
                 "ROLE.MEMBER: described by value, with every argument required")
      ->allow_extra_args(false);
  app.add_option("--ready", ready, "the named event to set once calls are taken");
  app.add_option("--parent", options.parent, "end with the process PID");
  CLI::Option* scenarioOption = app.add_option("scenario", scenario, "SCENARIO.json");
  try {
    const kestrel::Utf8Arguments args(argc, argv);
    app.parse(args.argc(), args.argv());
    if (typeLibraryOption->count() == 0 && scenarioOption->count() == 0 && !options.demo) {
      throw std::invalid_argument("no scenario given");
    }
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "kestrel-simhost: " << e.what() << "\n" << kUsage;
    return 2;
  }
  if (typeLibraryOption->count() != 0) {
    return WriteDescriptions(WideFromUtf8(typeLibrary), WideFromUtf8(registryFile));
  }
  options.scenario = WideFromUtf8(scenario);
  options.readyEvent = WideFromUtf8(ready);
  options.stall = WideFromUtf8(stall);
  kestrel::sim::HideMembers(MemberNames(hidden));
  try {
    kestrel::sim::DescribeMembers(kestrel::sim::MemberTypeInfo(MemberNames(reshaped)));
  } catch (const std::exception& e) {
    std::cerr << "kestrel-simhost: " << e.what() << "\n";
    return 2;
  }
  const int status = kestrel::sim::RunServer(options, std::cerr);
  kestrel::sim::DescribeMembers({});
  return status;
}
