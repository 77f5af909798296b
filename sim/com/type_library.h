#pragma once

// Windows only: the host's interfaces as a type library of dispatch interfaces.

#include <string>

namespace kestrel::sim {

// Writes the library to path: every interface of host/identifiers.h (beyond IUnknown and
// IDispatch) as a dispatch interface, which is what the standard marshaller needs to carry a cast
// to it across processes. Throws std::runtime_error.
void WriteTypeLibrary(const std::wstring& path);

}  // namespace kestrel::sim
