#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "host/host_objects.h"
#include "host/object_factory.h"

namespace kestrel {

// The directory part of a path: up to and including its last '\' or ':'; "" when it has neither.
[[nodiscard]] std::string DirectoryPart(std::string_view path);

// The host's file dialog for drawings, opened in the drawing's own directory; the file chosen.
[[nodiscard]] std::string ChooseDrawingFile(const HostDocument& doc);
// A running spreadsheet, found among the running objects without the host: its caption is shown
// and "TEST" written into cell A1. Nothing happens when none runs or it refuses.
void WriteRunningSpreadsheet(ObjectFactory& objects, const std::function<void(std::string)>& show);
// The editor started through the host on the host's configuration file.
void EditHostConfig(const HostApplication& app);
// The spreadsheet program started through the host.
void StartSpreadsheet(const HostApplication& app);

}  // namespace kestrel
