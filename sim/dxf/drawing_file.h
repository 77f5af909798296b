#pragma once

// Drawing files opened and replaced so that nothing but the file named is read or written: no
// folder, FIFO or device read as a drawing, no link planted beside the target followed, no half
// a drawing left where a whole one was. Every message is one line that names the file and why.

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace kestrel::sim {

class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using FileHandle = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// A regular file opened to read. A folder, a FIFO or a device is refused at once, before a byte
// is read (a FIFO with no writer does not keep it waiting).
[[nodiscard]] FileHandle OpenToRead(const std::string& path);

// Refuses a target that writing would not replace by a drawing: a folder, a FIFO, a device or a
// link to one, a folder that is not there or cannot be written in. Nothing at the path yet is fine.
void CheckReplaceable(const std::string& path);

// Whether the two paths name one file: the same file under another spelling, through a link or
// by a second name.
[[nodiscard]] bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// Writes the file whole or not at all. `write` fills a new file made in the target's folder under a
// name no file had (created exclusively, never through a link), which is then flushed to disk and
// moved over the target. When anything fails the new file is removed and whatever was at the
// target stays as it was; an exception from `write` passes through.
void ReplaceFileSafely(const std::string& path, const std::function<void(std::FILE*)>& write);

}  // namespace kestrel::sim
