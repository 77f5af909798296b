#include "app/form72.h"

namespace kestrel {

// Shows which host program and which drawing the tool is attached to. Asks for no input, so the
// window is never minimised.
void TForm72::Button1Click() {
  RunTask([this](HostApplication& app) {
    Memo1.Add(app.FullName());
    Memo1.Add(app.ActiveDocument().FullName());
  });
}

}  // namespace kestrel
