// Tasks at the host's command line: the frame and a line typed into it, its history read back,
// and one line the user draws with the host's line command.

#include <cstdint>
#include <exception>
#include <string>

#include "app/form72.h"
#include "host/host_objects.h"
#include "host/undo_mark.h"
#include "interact/command_line.h"
#include "interact/wait_for_command.h"

namespace kestrel {

namespace {

constexpr std::string_view kLineClass = "AcDbLine";
constexpr std::int32_t kNewLineColor = 4;

}  // namespace

void TForm72::Button2Click() {
  RunTask([this](HostApplication& app) {
    DrawFrameAndLine(services(), app, *this, [this] { MinimiseForInput(); });
  });
}

void TForm72::Button18Click() { Memo1.SetText(ReadCommandHistory(services())); }

std::int32_t TForm72::DrawOneLineMinimised(const HostDocument& doc) {
  MinimiseForInput();
  std::exception_ptr waitFailure;
  const std::int32_t drawn = DrawOneLine(services(), doc, &waitFailure, this);
  Memo1.Add(std::to_string(drawn));
  SetWindowState(TWindowState::kNormal);
  if (waitFailure) NoteFailure(waitFailure);
  return drawn;
}

void TForm72::Button23Click() {
  RunTask(
      [this](HostApplication& app) {
        const HostDocument doc = app.ActiveDocument();
        if (DrawOneLineMinimised(doc) != kWaitEntityAdded) return;
        const std::int32_t count = doc.ModelSpace().Count();
        const HostEntity newest = doc.ModelSpace().Item(count - 1);
        Memo1.Add(newest.ObjectName());
        if (newest.ObjectName() != kLineClass) return;
        // The host's line command was its own step; the colour is one more.
        UndoMark& mark = EditMark(doc);
        mark.Start();
        HostLine::From(newest).SetColor(kNewLineColor);
      },
      TaskStyle{.restoreAfterGuard = false});
}

}  // namespace kestrel
