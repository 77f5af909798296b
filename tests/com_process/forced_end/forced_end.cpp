// kestrel_com_forced_end SERVER.exe SCENARIO.json: starts the host server and ends it by force
// once it takes calls, as a crash would, so that its class stays registered for the prefix.

#include <objbase.h>

#include <cstdio>
#include <exception>

#include "tests/com_process/simhost_process.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kestrel_com_forced_end SERVER.exe SCENARIO.json\n");
    return 2;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  int rc = 0;
  try {
    auto host = kestrel::com::testing::StartSimHost(argv[1], argv[2], 0);
    host.EndByForce();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    rc = 1;
  }
  CoUninitialize();
  return rc;
}
