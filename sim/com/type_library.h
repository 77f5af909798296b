#pragma once

// Windows only: the host's interfaces as a type library of dispatch interfaces.

#include <oaidl.h>

#include <string>
#include <vector>

#include "host/com/com_owners.h"

namespace kestrel::sim {

// Writes the library to path: every interface of host/identifiers.h (beyond IUnknown and
// IDispatch) as a dispatch interface, which is what the standard marshaller needs to carry a cast
// to it across processes. Throws std::runtime_error.
void WriteTypeLibrary(const std::wstring& path);

// One dispatch interface describing every member the tool uses, with the shape it calls it with
// (one description per name and invoke kind, whatever object has it), with the server's DISPIDs:
// what each served object gives as its type information. The members named in reshaped are
// described by value with every argument required (for tests of the probe). Throws
// std::runtime_error.
[[nodiscard]] com::com_ptr<ITypeInfo> MemberTypeInfo(const std::vector<std::string>& reshaped);

}  // namespace kestrel::sim
