// The kestrel executable: the embedded simulated host with the demo drawing, then the window.
#include <QApplication>

#include "app/qt/main_window.h"
#include "app/qt/qt_services.h"
#include "sim/demo.h"
#include "sim/sim_host.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);  // argc and argv are Qt's own; the tool reads no arguments
  kestrel::sim::SimHost host;
  kestrel::sim::BuildDemoDrawing(host);
  kestrel::qtfront::QtServices services(host.services(),
                                        [&host](std::uint32_t ms) { host.Advance(ms); });
  kestrel::TForm72 form(services);
  kestrel::qtfront::MainWindow window(form);
  window.Start();
  QApplication::exec();
  return 0;
}
