#pragma once

// What a COM object says of a member without calling it: GetIDsOfNames, and where the object
// gives type information, the member's forms in it.

#include <oaidl.h>

#include <string_view>

#include "host/probe_host.h"

namespace kestrel::com {

// The member's DISPID and forms (functions and variables of the object's type, and of the types
// it derives from, with that DISPID). Nothing is invoked.
[[nodiscard]] FoundMember DescribeComMember(IDispatch* object, std::string_view name);

// The same for a walk over many members of each object: an object's type information is asked
// for once (over a process boundary each question is a call).
[[nodiscard]] DescribeMember MakeComDescriber();

}  // namespace kestrel::com
