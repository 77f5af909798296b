#include "app/form72.h"

namespace kestrel {

// Placement arrives with the app shell.
void TForm72::FormCreate() {}
void TForm72::FormDestroy() {}
std::string TForm72::PlacementFile() const { return {}; }

}  // namespace kestrel
