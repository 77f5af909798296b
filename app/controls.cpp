#include "app/form72.h"

namespace kestrel {

// The control table arrives with the app shell.
const std::vector<ControlSpec>& TForm72::Controls() {
  static const std::vector<ControlSpec> kControls;
  return kControls;
}

bool TForm72::Click(std::string_view) { return false; }
void TForm72::Button1Click() {}

}  // namespace kestrel
