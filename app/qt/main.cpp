// The kestrel executable: the embedded simulated host with the demo drawing (or a DXF drawing
// named by the host's launcher option), then the window.
#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>

#include "app/qt/main_window.h"
#include "app/qt/qt_services.h"
#include "app/session_journal.h"
#include "sim/demo.h"
#include "sim/dxf/dxf_io.h"
#include "sim/qt/host_window.h"
#include "sim/sim_host.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // The options belong to the simulated host's launcher; the tool itself reads no arguments.
  QCommandLineParser options;
  options.setApplicationDescription("Kestrel beside its simulated host");
  options.addHelpOption();
  const QCommandLineOption drawingOption(
      "drawing", "Open this DXF drawing in the simulated host instead of the demo.", "file.dxf");
  options.addOption(drawingOption);
  options.process(app);

  kestrel::sim::SimHost host(kestrel::sim::DemoHostConfig());
  if (options.isSet(drawingOption)) {
    const std::string path = options.value(drawingOption).toStdString();
    try {
      kestrel::sim::DxfReport report = kestrel::sim::ReadDxf(path, host.drawing());
      host.config().fullName = path;
      // What the drawing held that the host does not model: on the host's command line, as a
      // host reports what it met while opening a drawing.
      for (const std::string& w : report.warnings) host.config().history += w + "\r\n";
      // Saved back to the same file with what it held that the host does not model.
      host.SetDrawingFile(std::filesystem::absolute(path).lexically_normal().string(),
                          std::move(report));
    } catch (const std::exception& e) {
      QMessageBox::critical(nullptr, QString::fromStdString(host.config().title),
                            QString::fromStdString(e.what()));
      return 2;
    }
  } else {
    kestrel::sim::BuildDemoDrawing(host);
  }
  // The host's own window: the drawing, its command line, and a person answering its prompts.
  kestrel::simqt::HostWindow hostWindow(host);
  hostWindow.StartSpreadsheet("Book1 - Spreadsheet");
  kestrel::qtfront::QtServices services(host.services(),
                                        [&host](std::uint32_t ms) { host.Advance(ms); });
  kestrel::SessionJournal journal(services, host.objects(), "kestrel");
  kestrel::TForm72 form(journal.services(), journal.objects());
  kestrel::qtfront::MainWindow window(form);
  window.Start();
  // After FormCreate: a journal that cannot be written is said in the language it chose.
  journal.Attach(form);
  // The host's window beside Kestrel's, which stays on top, where FormCreate placed it.
  hostWindow.PlaceBeside(window, QRect(form.Left, form.Top, form.Width, form.Height));
  // Closing Kestrel ends the host too: a changed drawing is asked about first.
  hostWindow.AskBeforeClosing(window);
  hostWindow.show();
  window.raise();
  QApplication::exec();
  return 0;
}
