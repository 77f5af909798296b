#pragma once

// Windows only: what the registry must hold for the host server to be started and its
// interfaces carried across processes, as a file for regedit.

#include <string>

namespace kestrel::sim {

// Writes the entries (REGEDIT4) to path: the host's class served by the server at serverPath;
// every dispatch interface of the type library at typeLibraryPath carried by the standard
// marshaller as that library describes it; the spreadsheet's program identifier. Throws
// std::runtime_error.
void WriteRegistryFile(const std::wstring& path, const std::wstring& serverPath,
                       const std::wstring& typeLibraryPath);

}  // namespace kestrel::sim
