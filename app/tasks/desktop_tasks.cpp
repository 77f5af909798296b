// Desktop: the host's file dialog, a running spreadsheet, and programs started through the host.

#include "app/form72.h"
#include "desktop/desktop.h"
#include "host/host_objects.h"

namespace kestrel {

void TForm72::Button14Click() {
  RunTask([this](HostApplication& app) { Memo1.Add(ChooseDrawingFile(app.ActiveDocument())); });
}

// Works without the host: the spreadsheet is another program, found among the running objects.
void TForm72::Button15Click() {
  Memo1.Clear();
  WriteRunningSpreadsheet(objects(), Memo1.Adder());
}

void TForm72::Button16Click() {
  RunTask([](HostApplication& app) { EditHostConfig(app); });
}

void TForm72::Button17Click() {
  RunTask([](HostApplication& app) { StartSpreadsheet(app); });
}

}  // namespace kestrel
