#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_objects.h"
#include "host/object_factory.h"
#include "platform/services.h"

namespace kestrel {

// The title of the host's main window, which is found by it.
inline constexpr std::string_view kHostWindowTitle = "nanoCAD 5";

// Why the host could not be used, for a person to read.
struct HostUnreached {
  enum class Kind {
    kNoWindow,         // no window titled kHostWindowTitle; `others` are those of other versions
    kTakesNoInput,     // the window is disabled: a dialog is open in it
    kNotRegistered,    // the application's class is not registered
    kCannotBeReached,  // the object could not be made: `detail` says why
    kDidNotAnswer,     // the object was made, then `member` failed: `detail` says why
    kBusy,             // the host stayed busy: `detail` says for how long
  };
  Kind kind = Kind::kNoWindow;
  std::vector<std::string> others{};
  std::string member{};
  // The host's or the system's words with the code, which a person can look up.
  std::string detail{};
};

// Finds the running host (kHostWindowTitle, enabled) through the services, creates its
// application object through the factory and, when asked, brings it to the front. False: the
// caller does nothing further; app is then untouched (no usable window or creation failed) or
// already set (a failure after creation). With why given, a false result puts there what a
// person needs to know: which window is missing (naming the windows of other versions), that it
// is disabled, or why the object could not be made.
bool GetHostApp(Services& services, ObjectFactory& objects, std::optional<HostApplication>& app,
                bool bringToFront, HostUnreached* why = nullptr);

}  // namespace kestrel
