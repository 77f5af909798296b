// Handlers whose tasks are not built yet: a click does nothing.
#include "app/form72.h"

namespace kestrel {


}  // namespace kestrel
