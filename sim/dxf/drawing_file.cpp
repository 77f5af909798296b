#include "sim/dxf/drawing_file.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdint>
#include <random>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kestrel::sim {

namespace {

namespace fs = std::filesystem;

// The system's own words for an errno value ("Permission denied", "No space left on device").
std::string Reason(int code) {
  return std::error_code(code == 0 ? EIO : code, std::generic_category()).message();
}

// What a path that is there but no regular file is, as the messages name it.
std::string_view KindOf(fs::file_type type) {
  switch (type) {
    case fs::file_type::directory:
      return "a folder";
    case fs::file_type::fifo:
      return "a FIFO";
    case fs::file_type::socket:
      return "a socket";
    case fs::file_type::block:
    case fs::file_type::character:
      return "a device";
    default:
      return "not a regular file";
  }
}

[[noreturn]] void RefuseToRead(const std::string& path, fs::file_type type) {
  if (type == fs::file_type::directory)
    throw FileError(fmt::format("{}: is a folder, not a file", path));
  throw FileError(fmt::format("{}: is {}, not a file", path, KindOf(type)));
}

fs::path FolderOf(const fs::path& p) {
  return p.has_parent_path() ? p.parent_path() : fs::path(".");
}

// A name no one can foresee, so that nothing can be planted there before the file is made.
std::string TemporaryName(const fs::path& folder) {
  static thread_local std::mt19937_64 random{(std::uint64_t{std::random_device{}()} << 32) ^
                                             std::random_device{}()};
  return (folder / fmt::format(".kestrel-{:016x}.part", random())).string();
}

constexpr int kAttempts = 100;

#ifdef _WIN32

std::string LastError() {
  return std::error_code(static_cast<int>(::GetLastError()), std::system_category()).message();
}

// The new file, created where no file of that name is, as a stream to write; its name in `temp`.
std::FILE* CreateTemporary(const std::string& path, std::string& temp) {
  const fs::path folder = FolderOf(fs::path(path));
  for (int attempt = 0;; ++attempt) {
    temp = TemporaryName(folder);
    const HANDLE h = ::CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      if ((error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) && attempt < kAttempts) {
        continue;
      }
      throw FileError(fmt::format("{}: cannot be written: {}", path, LastError()));
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_WRONLY | _O_BINARY);
    std::FILE* file = fd < 0 ? nullptr : ::_fdopen(fd, "wb");
    if (file) return file;
    if (fd < 0) {
      ::CloseHandle(h);
    } else {
      ::_close(fd);
    }
    ::DeleteFileA(temp.c_str());
    throw FileError(fmt::format("{}: cannot be written: {}", path, Reason(errno)));
  }
}

bool FlushToDisk(std::FILE* file) {
  return ::FlushFileBuffers(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)))) != 0;
}
std::string FlushError() { return LastError(); }

void RemoveTemporary(const std::string& temp) { ::DeleteFileA(temp.c_str()); }

// Empty when moved.
std::string MoveOver(const std::string& temp, const std::string& path) {
  if (::MoveFileExA(temp.c_str(), path.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
    return {};
  }
  return LastError();
}

#else

std::FILE* CreateTemporary(const std::string& path, std::string& temp) {
  const fs::path folder = FolderOf(fs::path(path));
  for (int attempt = 0;; ++attempt) {
    temp = TemporaryName(folder);
    // O_EXCL fails on any name that is there, a link included: a planted link is never followed.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST && attempt < kAttempts) continue;
      throw FileError(fmt::format("{}: cannot be written: {}", path, Reason(errno)));
    }
    if (std::FILE* file = ::fdopen(fd, "wb")) return file;
    const int error = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    throw FileError(fmt::format("{}: cannot be written: {}", path, Reason(error)));
  }
}

bool FlushToDisk(std::FILE* file) { return ::fsync(::fileno(file)) == 0; }
std::string FlushError() { return Reason(errno); }

void RemoveTemporary(const std::string& temp) { ::unlink(temp.c_str()); }

std::string MoveOver(const std::string& temp, const std::string& path) {
  return ::rename(temp.c_str(), path.c_str()) == 0 ? std::string() : Reason(errno);
}

#endif

}  // namespace

FileHandle OpenToRead(const std::string& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(fs::path(path), ec);
  // Known before opening: opening a FIFO waits for a writer, a device may act on being opened.
  if (fs::exists(status) && !fs::is_regular_file(status)) RefuseToRead(path, status.type());
#ifdef _WIN32
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) throw FileError(fmt::format("{}: cannot be opened: {}", path, Reason(errno)));
  return {file, &std::fclose};
#else
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw FileError(fmt::format("{}: cannot be opened: {}", path, Reason(errno)));
  // The file opened may not be the one looked at: it is the one opened that counts.
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    RefuseToRead(path, S_ISDIR(opened.st_mode)    ? fs::file_type::directory
                       : S_ISFIFO(opened.st_mode) ? fs::file_type::fifo
                       : S_ISSOCK(opened.st_mode) ? fs::file_type::socket
                                                  : fs::file_type::character);
  }
  const int flags = ::fcntl(fd, F_GETFL);
  std::FILE* file =
      flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ? nullptr : ::fdopen(fd, "rb");
  if (!file) {
    const int error = errno;
    ::close(fd);
    throw FileError(fmt::format("{}: cannot be opened: {}", path, Reason(error)));
  }
  return {file, &std::fclose};
#endif
}

void CheckReplaceable(const std::string& path) {
  const fs::path target(path);
  std::error_code ec;
  const fs::file_status status = fs::status(target, ec);  // through a link, to what it names
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    throw FileError(fmt::format("{}: cannot be written: is {}", path, KindOf(status.type())));
  }
  const fs::path folder = FolderOf(target);
  if (!fs::is_directory(folder, ec)) {
    throw FileError(
        fmt::format("{}: cannot be written: the folder {} does not exist", path, folder.string()));
  }
#ifndef _WIN32
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    throw FileError(fmt::format("{}: cannot be written: {}", path, Reason(errno)));
  }
#endif
}

bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code ea, eb;
  if (fs::exists(a, ea) && fs::exists(b, eb)) {
    const bool same = fs::equivalent(a, b, ea);
    if (!ea) return same;
  }
  // One is not there yet: the same when their spellings come to one path.
  const auto spelled = [](const fs::path& p) {
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(p, ec);
    return ec ? fs::absolute(p, ec).lexically_normal() : canonical;
  };
  return spelled(a) == spelled(b);
}

void ReplaceFileSafely(const std::string& path, const std::function<void(std::FILE*)>& write) {
  CheckReplaceable(path);
  std::string temp;
  FileHandle file(CreateTemporary(path, temp), &std::fclose);
  const auto fail = [&](std::string_view what, const std::string& why) {
    file.reset();
    RemoveTemporary(temp);
    throw FileError(fmt::format("{}: {}: {}", path, what, why));
  };
  try {
    errno = 0;
    write(file.get());
  } catch (...) {
    file.reset();
    RemoveTemporary(temp);
    throw;
  }
  // A failed write leaves its errno; the writes after it fail alike.
  if (std::ferror(file.get()) != 0) fail("writing failed", Reason(errno));
  if (std::fflush(file.get()) != 0) fail("writing failed", Reason(errno));
  if (!FlushToDisk(file.get())) fail("writing failed", FlushError());
  if (std::fclose(file.release()) != 0) {
    const int error = errno;
    RemoveTemporary(temp);
    throw FileError(fmt::format("{}: writing failed: {}", path, Reason(error)));
  }
  if (const std::string why = MoveOver(temp, path); !why.empty()) {
    RemoveTemporary(temp);
    throw FileError(fmt::format("{}: cannot be written: {}", path, why));
  }
}

}  // namespace kestrel::sim
