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

#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/text_win32.h"
#include "sim/com/dispatch_server.h"
#include "sim/com/host_server.h"
#include "sim/com/registry_file.h"
#include "sim/com/type_library.h"

int wmain(int argc, wchar_t** argv) {
  using kestrel::Utf8FromWide;
  std::vector<std::wstring> args(argv + 1, argv + argc);
  kestrel::sim::ServerOptions options;
  std::vector<std::string> hidden, reshaped;
  std::wstring typeLibrary, registryFile;
  try {
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::wstring& a = args[i];
      const auto value = [&]() -> const std::wstring& {
        if (i + 1 >= args.size()) throw std::invalid_argument(Utf8FromWide(a) + " needs a value");
        return args[++i];
      };
      if (a == L"--typelib") {
        typeLibrary = value();
      } else if (a == L"--regfile") {
        registryFile = value();
      } else if (a == L"--demo") {
        options.demo = true;
      } else if (a == L"--reject-calls") {
        options.rejectCalls = std::stoi(value());
      } else if (a == L"--hide-member") {
        // ROLE.MEMBER: the member's name is unknown to the server's objects.
        const std::wstring& member = value();
        hidden.push_back(Utf8FromWide(member.substr(member.find(L'.') + 1)));
      } else if (a == L"--reshape") {
        // ROLE.MEMBER: its description takes every argument by value and none optional.
        const std::wstring& member = value();
        reshaped.push_back(Utf8FromWide(member.substr(member.find(L'.') + 1)));
      } else if (a == L"--ready") {
        options.readyEvent = value();
      } else if (a == L"--stall") {
        options.stall = value();
      } else if (a == L"--parent") {
        options.parent = static_cast<DWORD>(std::stoul(value()));
      } else if (a == L"-Embedding" || a == L"/Embedding") {
        // Started by COM with no scenario: there is no host to serve.
        std::cerr << "kestrel-simhost: started without a scenario\n";
        return 2;
      } else if (options.scenario.empty() && !a.starts_with(L"--")) {
        options.scenario = a;
      } else {
        throw std::invalid_argument("unknown argument " + Utf8FromWide(a));
      }
    }
    if (!registryFile.empty() && typeLibrary.empty()) {
      throw std::invalid_argument("--regfile needs --typelib");
    }
    if (typeLibrary.empty() && options.scenario.empty() && !options.demo) {
      throw std::invalid_argument("no scenario given");
    }
  } catch (const std::exception& e) {
    std::cerr << "kestrel-simhost: " << e.what() << "\n"
              << "usage: kestrel-simhost [--demo] [--reject-calls N] [--stall MEMBER] "
                 "[--hide-member ROLE.MEMBER]... [--reshape ROLE.MEMBER]... [--ready EVENT] "
                 "[--parent PID] [SCENARIO.json] | --typelib FILE [--regfile REGFILE]\n";
    return 2;
  }
  if (!typeLibrary.empty()) {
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
  kestrel::sim::HideMembers(std::move(hidden));
  try {
    kestrel::sim::DescribeMembers(kestrel::sim::MemberTypeInfo(reshaped));
  } catch (const std::exception& e) {
    std::cerr << "kestrel-simhost: " << e.what() << "\n";
    return 2;
  }
  const int status = kestrel::sim::RunServer(options, std::cerr);
  kestrel::sim::DescribeMembers({});
  return status;
}
