#pragma once

// The group code/value pairs of an ASCII DXF text, read in one pass from memory or from a file
// piece by piece, and the checks every pair passes as it is read.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::sim::dxf {

struct Pair {
  int code = 0;
  std::string_view value;  // the value line without its line end
  std::uint32_t line = 0;  // line of the group code, from 1
  std::size_t at = 0;      // byte where the group code's line begins, from the text's first
  // The value as a number, for a code that holds one: parsed once, by the Checker.
  double real = 0;
  std::int64_t integer = 0;
};

enum class ValueType { kString, kReal, kInt };
[[nodiscard]] ValueType TypeOf(int code) noexcept;

// A value without the spaces and tabs around it, nor the CR of a CR LF line end.
[[nodiscard]] inline std::string_view Trim(std::string_view v) noexcept {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) {
    v.remove_suffix(1);
  }
  return v;
}

// Numbers as DXF writes them; spaces around allowed. A real out of range reads as infinity
// (the caller rejects it with the other absurd values), "nan" and "inf" read as themselves.
[[nodiscard]] std::optional<double> ParseReal(std::string_view v) noexcept;
[[nodiscard]] std::optional<std::int64_t> ParseInt(std::string_view v) noexcept;

[[noreturn]] void Fail(std::string_view name, std::uint32_t line, std::string_view what);

// Walks the pairs of a text; throws DxfError for a line that is not a group code and for a
// code without its value. Read from a file, the text is held a piece at a time: values of pairs
// already read stay valid only from the byte given to Hold on, and when a later Next moved them,
// Rebase brings a view to where its bytes are now.
class PairReader {
 public:
  PairReader(std::string_view text, std::string_view name);
  PairReader(std::FILE* file, std::string_view name);
  bool Next(Pair& p);
  [[nodiscard]] std::uint32_t line() const noexcept { return line_; }
  // The text begins so (after a byte-order mark); the first piece of a file is read for it.
  [[nodiscard]] bool StartsWith(std::string_view prefix);
  [[nodiscard]] bool Empty();

  void Hold(const char* from) noexcept { hold_ = from; }
  [[nodiscard]] bool Moved() const noexcept { return moved_; }
  void Rebase(std::string_view& v) const noexcept;

 private:
  bool NextLine(std::string_view& out);
  bool Refill();
  std::string_view text_;
  std::string_view name_;
  std::FILE* file_ = nullptr;
  std::string buffer_;  // the piece of a file in hand
  bool started_ = false;
  std::size_t pos_ = 0;
  std::uint32_t line_ = 0;  // lines consumed
  std::size_t offset_ = 0;  // bytes of the text before text_ (a byte-order mark, pieces read)
  const char* hold_ = nullptr;
  bool moved_ = false;
  // Since the last Next began: where the held bytes were, how many before them were dropped,
  // and where the buffer is now.
  std::uintptr_t oldBase_ = 0;
  std::size_t dropped_ = 0;
  const char* newBase_ = nullptr;
};

// The structure of a text checked pair by pair: numbers where numbers belong, sections, tables
// and blocks opened and closed in order, and the closing EOF. Throws DxfError naming the line.
class Checker {
 public:
  explicit Checker(std::string_view name) : name_(name) {}
  // True at the EOF that ends the text. A number's value is put into the pair.
  bool Take(Pair& p);
  // The text ended before its EOF.
  [[noreturn]] void End(std::uint32_t line) const;

 private:
  std::string_view name_;
  std::string section_;  // empty outside a section
  std::uint32_t sectionLine_ = 0, blockLine_ = 0, tableLine_ = 0;
  bool inBlock_ = false, inTable_ = false, wantSectionName_ = false, wantObject_ = false;
  bool seenSection_ = false;
};

// Text without a leading byte-order mark.
[[nodiscard]] std::string_view StripBom(std::string_view text) noexcept;

}  // namespace kestrel::sim::dxf
