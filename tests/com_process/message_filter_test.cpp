// The message filter: calls a busy host rejects are retried until it takes them, or until the
// bound, then fail as a HostError that says so. Against the simulated host in another process.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>

#include "host/com/com_dispatch.h"
#include "host/com/message_filter.h"
#include "host/com/variant_com.h"
#include "host/identifiers.h"
#include "platform/text_win32.h"
#include "tests/com/com_fixture.h"

namespace kestrel::com {
namespace {

using std::chrono::milliseconds;

struct Retry {
  const char* name;
  milliseconds elapsed, bound;
  DWORD delay;
};

const Retry kRetries[] = {
    {"RejectedAtFirst", milliseconds(0), kBusyBound, 100},
    {"RejectedJustInsideTheBound", milliseconds(29999), kBusyBound, 100},
    {"RejectedForTheWholeBound", milliseconds(30000), kBusyBound, DWORD(-1)},
    {"RejectedBeyondAShortBound", milliseconds(600), milliseconds(500), DWORD(-1)},
};

class RetryTable : public ::testing::TestWithParam<Retry> {};

TEST_P(RetryTable, RetriesEvery100MsWithinTheBound) {
  const Retry& r = GetParam();
  EXPECT_EQ(RetryDelay(r.elapsed, r.bound), r.delay);
}

INSTANTIATE_TEST_SUITE_P(Cases, RetryTable, ::testing::ValuesIn(kRetries),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(MessageFilter, TheRegistrationSetsTheThreadsBoundAndPutsTheOldOneBack) {
  EXPECT_FALSE(ThreadBusyBound());
  {
    const MessageFilterRegistration outer;
    EXPECT_EQ(ThreadBusyBound(), kBusyBound);
    {
      const MessageFilterRegistration inner(milliseconds(500));
      EXPECT_EQ(ThreadBusyBound(), milliseconds(500));
    }
    EXPECT_EQ(ThreadBusyBound(), kBusyBound);
  }
  EXPECT_FALSE(ThreadBusyBound());
}

#ifdef KESTREL_SIMHOST_EXE

// A Unix path as Wine's drive Z: names it.
std::wstring WindowsPath(std::string path) {
  if (!path.empty() && path[0] == '/') {
    for (char& c : path) c = c == '/' ? '\\' : c;
    path = "Z:" + path;
  }
  return WideFromUtf8(path);
}

// The simulated host of a scenario as a local server that refuses its first `rejects` calls as
// busy (-1: every call), and its application object as the running object table gives it.
class BusyHost {
 public:
  explicit BusyHost(int rejects) {
    const std::wstring event = L"kestrel-com-test-ready-" + std::to_wstring(GetCurrentProcessId());
    ready_ = CreateEventW(nullptr, TRUE, FALSE, event.c_str());
    std::wstring command = L"\"" + WindowsPath(KESTREL_SIMHOST_EXE) + L"\" --reject-calls " +
                           std::to_wstring(rejects) + L" --ready " + event + L" --parent " +
                           std::to_wstring(GetCurrentProcessId()) + L" \"" +
                           WindowsPath(KESTREL_SCENARIO) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
      ADD_FAILURE() << "cannot start the server: " << GetLastError();
      return;
    }
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    const HANDLE waits[] = {ready_, process_};
    if (WaitForMultipleObjects(2, waits, FALSE, 60000) != WAIT_OBJECT_0) {
      ADD_FAILURE() << "the server did not start";
    }
  }
  ~BusyHost() {
    // Ours to end: it may be refusing every call, a request to quit among them.
    if (process_ != nullptr) {
      TerminateProcess(process_, 0);
      WaitForSingleObject(process_, 10000);
      CloseHandle(process_);
    }
    if (ready_ != nullptr) CloseHandle(ready_);
  }
  BusyHost(const BusyHost&) = delete;
  BusyHost& operator=(const BusyHost&) = delete;

  // The application object, looked up once the server runs.
  [[nodiscard]] DispatchPtr Application() const {
    com_ptr<IUnknown> running;
    const HRESULT hr = GetActiveObject(ToGuid(ids::kClsidApplication), nullptr, running.Put());
    if (FAILED(hr)) throw HostErrorFromHresult(hr, "GetActiveObject");
    return WrapDispatch(running.As<IDispatch>(IID_IDispatch));
  }

 private:
  HANDLE ready_ = nullptr;
  HANDLE process_ = nullptr;
};

constexpr char kProgramPath[] = "C:\\Program Files\\Host\\nCad.exe";

TEST(MessageFilter, ACallTheHostRejectsAtFirstIsRetriedUntilItIsTaken) {
  const BusyHost host(8);
  const MessageFilterRegistration filter;
  const DispatchPtr app = host.Application();
  EXPECT_EQ(app->Get("FullName").ToText(), kProgramPath);
}

TEST(MessageFilter, WithoutTheFilterTheFirstRejectionFails) {
  const BusyHost host(-1);
  try {
    const DispatchPtr app = host.Application();
    (void)app->Get("FullName");
    FAIL() << "a rejected call succeeded";
  } catch (const HostError& e) {
    EXPECT_EQ(e.code(), HostErrorCode::kHostBusy) << e.what();
  }
}

TEST(MessageFilter, AHostThatStaysBusyFailsClearlyAfterTheBound) {
  const BusyHost host(-1);
  const MessageFilterRegistration filter(milliseconds(500));
  try {
    const DispatchPtr app = host.Application();
    (void)app->Get("FullName");
    FAIL() << "a rejected call succeeded";
  } catch (const HostError& e) {
    EXPECT_EQ(e.code(), HostErrorCode::kHostBusy) << e.what();
    EXPECT_NE(std::string(e.what()).find("busy"), std::string::npos) << e.what();
  }
}

#endif

}  // namespace
}  // namespace kestrel::com
