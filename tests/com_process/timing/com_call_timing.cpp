// The time a host call takes across processes: kestrel_com_call_timing SERVER.exe SCENARIO.json.
// Not a test: it prints milliseconds per call for a few kinds of call.

#include <objbase.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/com_process/simhost_process.h"

namespace {

void Time(const char* what, int count, const std::function<void()>& call) {
  for (int i = 0; i < 20; ++i) call();  // the first calls set up the connection
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) call();
  const std::chrono::duration<double, std::milli> total = std::chrono::steady_clock::now() - start;
  std::printf("%-48s %8.3f ms per call (%d calls)\n", what, total.count() / count, count);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kestrel_com_call_timing SERVER.exe SCENARIO.json\n");
    return 2;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  int rc = 0;
  try {
    using namespace kestrel;
    const auto host = com::testing::StartSimHost(argv[1], argv[2], 0);
    const DispatchPtr app = com::testing::RunningApplication();
    const DispatchPtr doc = app->Get("ActiveDocument").ToDispatch();
    Time("property read (text)", 2000, [&] { (void)app->Get("FullName"); });
    Time("property read giving an object", 1000, [&] { (void)app->Get("ActiveDocument"); });
    Time("method giving a Point3", 1000, [&] {
      std::vector<Variant> args = {Variant("extmax")};
      (void)doc->Call("GetVariable", args);
    });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    rc = 1;
  }
  CoUninitialize();
  return rc;
}
