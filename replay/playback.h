#pragma once

// Playback of a call journal: the same clicks through TForm72 against a host and services that
// answer every call from the journal, in order, each compared with what the journal recorded.

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "replay/scenario.h"

namespace kestrel::replay {

// A journal that cannot be played: what() is one line.
class JournalFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct JournalFile {
  std::string program;
  std::vector<Json> entries;
};

// Throws JournalFileError for a file that cannot be read, a line that is not JSON, or a journal
// of another format version.
[[nodiscard]] JournalFile ReadJournal(const std::filesystem::path& file);
// The same from a stream; name is the file's name in messages.
[[nodiscard]] JournalFile ReadJournal(std::istream& in, const std::string& name);

struct PlaybackResult {
  Json output;  // "steps": what each click showed, as kestrel-replay prints it
  // The first call that differs, in one text naming the expected and the made call.
  std::optional<std::string> difference;
};

[[nodiscard]] PlaybackResult Play(const JournalFile& journal);

// What the journal shows about the host, apart from the drawing: each member called, with its
// call and failure counts, the types of its results, its error codes and its time.
[[nodiscard]] Json HostFacts(const JournalFile& journal);

}  // namespace kestrel::replay
