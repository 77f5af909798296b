// kestrel-probe.exe: what the running host has of the members the tool uses, without changing
// the drawing.
//
//   kestrel-probe [FILE.json]
//
// Prints a table (role, member, DISPID, shape found, verdict) and the document's connection points
// with their event members, and writes both as JSON to FILE
// (kestrel-probe.json when none is given). Exit 0: every member as expected; 1: some differ;
// 2: no host to attach to.

#include <ole2.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/com/com_dispatch.h"
#include "host/com/com_events.h"
#include "host/com/com_objects.h"
#include "host/com/message_filter.h"
#include "host/com/type_info.h"
#include "host/get_host_app.h"
#include "host/probe_host.h"
#include "platform/text_win32.h"
#include "platform/win32/win32_services.h"

namespace {

int Probe(const std::string& file) {
  // A host busy with its own work rejects calls; they are retried, not given up at once.
  const kestrel::com::MessageFilterRegistration filter;
  const std::unique_ptr<kestrel::Services> services = kestrel::MakeWin32Services();
  const std::unique_ptr<kestrel::ObjectFactory> objects = kestrel::com::MakeComObjectFactory();
  std::optional<kestrel::HostApplication> app;
  if (!kestrel::GetHostApp(*services, *objects, app, false) || !app) {
    std::cerr << "kestrel-probe: no host to attach to: start \"" << kestrel::kHostWindowTitle
              << "\" with a drawing open, close its dialogs, and run this again.\n";
    return 2;
  }
  std::string host;
  try {
    host = app->dispatch()->Get("FullName").ToText();
  } catch (const std::exception&) {
  }
  const std::vector<kestrel::ProbeRow> rows =
      kestrel::ProbeHost(app->dispatch(), kestrel::com::MakeComDescriber());
  std::cout << kestrel::ProbeTable(rows);
  // The document's connection points and their event members, read without subscribing.
  std::vector<kestrel::ProbeEventSource> events;
  std::string eventsFailure;
  try {
    const kestrel::DispatchPtr doc = app->ActiveDocument().dispatch();
    events = kestrel::com::DescribeEventSources(kestrel::com::ComObjectOf(*doc));
  } catch (const std::exception& e) {
    eventsFailure = e.what();
  }
  std::cout << kestrel::ProbeEventsText(events, eventsFailure);
  std::ofstream out(std::filesystem::path(kestrel::WideFromUtf8(file)), std::ios::binary);
  out << kestrel::ProbeJson(rows, host, events, eventsFailure);
  out.close();
  if (!out) {
    std::cerr << "kestrel-probe: cannot write " << file << "\n";
  } else {
    std::cout << "Written to " << file << ": please send this file.\n";
  }
  return kestrel::ProbeExitCode(rows);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc > 2) {
    std::cerr << "usage: kestrel-probe [FILE.json]\n";
    return 2;
  }
  const std::string file = argc == 2 ? kestrel::Utf8FromWide(argv[1]) : "kestrel-probe.json";
  if (FAILED(OleInitialize(nullptr))) return 2;
  int exitCode = 2;
  try {
    exitCode = Probe(file);
  } catch (const std::exception& e) {
    exitCode = 1;
    std::cerr << "kestrel-probe: " << e.what() << "\n";
  }
  OleUninitialize();
  return exitCode;
}
