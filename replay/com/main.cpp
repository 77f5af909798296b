// kestrel-replay.exe [--demo] [--journal J.jsonl] SCENARIO.json: kestrel-replay with the host in
// kestrel-simhost.exe, so every host call of the tool goes over COM to another process. Prints what
// kestrel-replay prints.
// --demo: the host and drawing start as the run command opens them; the scenario adds to them.
// Exit code 1, with a line on standard error, when the server still holds objects of the
// session afterwards (a reference the tool never released), when the session ran fewer clicks
// than it was asked for, or when the tool never reached a host that the scenario has running.

#include <ole2.h>
#include <windows.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/com/message_filter.h"
#include "platform/text_win32.h"
#include "replay/com/remote_host.h"
#include "replay/scenario.h"

namespace {

// The bytes as they are: the C run time's text mode would put a CR before each LF.
void Write(DWORD stream, const std::string& bytes) {
  const HANDLE h = GetStdHandle(stream);
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD n = 0;
    if (!WriteFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n, nullptr) ||
        n == 0) {
      return;
    }
    done += n;
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  using namespace kestrel;
  using namespace kestrel::replay;
  if (FAILED(OleInitialize(nullptr))) {
    Write(STD_ERROR_HANDLE, "kestrel-replay: COM cannot be started\n");
    return 1;
  }
  std::ostringstream out, err;
  int left = 0;
  int code = 0;
  try {
    const com::MessageFilterRegistration filter;
    const Utf8Arguments args(argc, argv);
    code = ReplayMain(
        args.argc(), args.argv(), out, err,
        [&](const std::filesystem::path& file, const std::shared_ptr<Journal>& journal, bool demo) {
          // Read and checked here first, so that a bad scenario is told as
          // kestrel-replay tells it.
          Scenario local(ReadScenarioFile(file), file.parent_path(), demo);
          const std::unique_ptr<HostSide> remote = StartRemoteHost(file, local.host(), demo);
          Json result = RunSession(*remote, local.clicks(), local.events(), local.live(), journal);
          left = ObjectsLeftInServer(*remote);
          // A session that ran no click it was asked for, or whose tool never
          // reached the server, says nothing of the tool: it must not pass.
          if (result["steps"].size() != local.clicks().size()) {
            throw std::runtime_error("the session ran " + std::to_string(result["steps"].size()) +
                                     " of its " + std::to_string(local.clicks().size()) +
                                     " clicks");
          }
          if (const std::string why = HostUnreached(*remote); !why.empty()) {
            throw std::runtime_error("the tool never reached the host server: " + why);
          }
          return result;
        });
  } catch (const std::exception& e) {
    err << "kestrel-replay: " << e.what() << '\n';
    code = 1;
  }
  OleUninitialize();
  if (code == 0 && left != 0) {
    err << "kestrel-replay: the host server still holds " << left << " objects of the session\n";
    code = 1;
  }
  Write(STD_OUTPUT_HANDLE, out.str());
  Write(STD_ERROR_HANDLE, err.str());
  return code;
}
