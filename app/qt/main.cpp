// The kestrel executable: the embedded simulated host with the demo drawing, then the window.
#include <QApplication>

#include "app/qt/main_window.h"
#include "app/qt/qt_services.h"
#include "sim/demo.h"
#include "sim/qt/host_window.h"
#include "sim/sim_host.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);  // argc and argv are Qt's own; the tool reads no arguments
  kestrel::sim::SimHost host;
  kestrel::sim::BuildDemoDrawing(host);
  // The host's own window: the drawing, its command line, and a person answering its prompts.
  kestrel::simqt::HostWindow hostWindow(host);
  hostWindow.StartSpreadsheet("Book1 - Spreadsheet");
  kestrel::qtfront::QtServices services(host.services(),
                                        [&host](std::uint32_t ms) { host.Advance(ms); });
  kestrel::TForm72 form(services);
  kestrel::qtfront::MainWindow window(form);
  window.Start();
  // The host's window beside Kestrel's, which stays on top.
  hostWindow.PlaceBeside(window);
  hostWindow.show();
  window.raise();
  QApplication::exec();
  return 0;
}
