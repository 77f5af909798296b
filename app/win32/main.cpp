// Kestrel.exe: the tool beside a running host, in a window of the system's own controls.
#include <windows.h>

#include <commctrl.h>
#include <ole2.h>

#include <memory>

#include "app/form72.h"
#include "app/session_journal.h"
#include "app/win32/main_window.h"
#include "host/com/com_objects.h"
#include "host/com/message_filter.h"
#include "platform/win32/win32_services.h"

namespace {

// One Kestrel per desktop session: a second start brings the running one to the front and ends.
constexpr wchar_t kInstanceName[] = L"Local\\Kestrel.TForm72";

bool BringRunningToFront() {
  const HWND running = FindWindowW(kestrel::win32front::MainWindow::kClassName, nullptr);
  if (running == nullptr) return false;
  if (IsIconic(running)) ShowWindow(running, SW_RESTORE);
  SetForegroundWindow(running);
  return true;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  const HANDLE instanceMutex = CreateMutexW(nullptr, FALSE, kInstanceName);
  if (instanceMutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
    // The running one may still be making its window: asked again for a moment.
    for (int attempt = 0; attempt < 50 && !BringRunningToFront(); ++attempt) Sleep(100);
    CloseHandle(instanceMutex);
    return 0;
  }
  // One single-threaded apartment: every host call is made on this thread.
  if (FAILED(OleInitialize(nullptr))) return 1;
  // The manifest asks for version 6 of the common controls; this loads them.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  int exitCode = 0;
  {
    // A host busy with its own work rejects calls; they are retried, not given up at once.
    const kestrel::com::MessageFilterRegistration filter;
    const std::unique_ptr<kestrel::Services> services = kestrel::MakeWin32Services();
    const std::unique_ptr<kestrel::ObjectFactory> objects = kestrel::com::MakeComObjectFactory();
    kestrel::SessionJournal journal(*services, *objects, "Kestrel.exe");
    kestrel::TForm72 form(journal.services(), journal.objects());
    kestrel::win32front::MainWindow window(form, instance);
    // While a busy host is retried or a call is out, the window stays alive, says so, and
    // Escape or closing it stops the wait.
    const kestrel::com::BusyWatchScope busyWatch(
        [&window](kestrel::com::HostWait why, std::chrono::milliseconds elapsed) {
          return window.WhileHostWaits(why == kestrel::com::HostWait::kCallOut, elapsed);
        });
    if (window.Handle() == nullptr) {
      exitCode = 1;
    } else {
      window.Start();
      // After FormCreate: a journal that cannot be written is said in the language it chose.
      journal.Attach(form);
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Tab and the arrow keys move the focus between the controls.
        if (window.Handle() != nullptr && IsDialogMessageW(window.Handle(), &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
  }
  OleUninitialize();
  if (instanceMutex != nullptr) CloseHandle(instanceMutex);
  return exitCode;
}
