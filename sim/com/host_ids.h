#pragma once

// Identifiers that only the simulated host's server and its scenario runner know.

#include "platform/guid.h"

namespace kestrel::sim::ids {

// The server's private control object, in the running object table under this class.
inline const Guid kClsidControl = Guid::Parse("{6C1E2F4A-93B7-4D05-A1C8-2F7E9B3D5A61}");
// The type library that describes the host's interfaces, so COM can carry them across processes.
inline const Guid kTypeLibrary = Guid::Parse("{0D4B8E27-5C31-4F9A-B6E2-7A19C3F08D54}");
// The document's event interface, the source of its connection point.
inline const Guid kIidDocumentEvents = Guid::Parse("{8A3F61C2-4D7E-4B19-9C05-E2B7D4A81F36}");
// The running spreadsheet's class, as its program identifier names it.
inline const Guid kClsidSpreadsheet = Guid::Parse("{00024500-0000-0000-C000-000000000046}");

}  // namespace kestrel::sim::ids
