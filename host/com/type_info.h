#pragma once

// What a COM object says of a member without calling it: GetIDsOfNames, and where the object
// gives type information, the member's forms in it.

#include <oaidl.h>

#include <string_view>

#include "host/probe.h"

namespace kestrel::com {

// The member's DISPID and forms (functions and variables of the object's type, and of the types
// it derives from, with that DISPID). Nothing is invoked.
[[nodiscard]] FoundMember DescribeComMember(IDispatch* object, std::string_view name);

}  // namespace kestrel::com
