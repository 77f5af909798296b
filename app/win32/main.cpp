// Kestrel.exe: the tool beside a running host, in a window of the system's own controls.
#include <windows.h>

#include <commctrl.h>
#include <ole2.h>

#include <memory>

#include "app/form72.h"
#include "app/session_journal.h"
#include "app/win32/main_window.h"
#include "host/com/message_filter.h"
#include "platform/win32/win32_services.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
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
    kestrel::SessionJournal journal(*services, "Kestrel.exe");
    kestrel::TForm72 form(journal.services());
    journal.Attach(form);
    kestrel::win32front::MainWindow window(form, instance);
    if (window.Handle() == nullptr) {
      exitCode = 1;
    } else {
      window.Start();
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
  return exitCode;
}
