#pragma once

// The group code/value pairs of an ASCII DXF text, and the checks a text passes before dxflib
// sees any of it: dxflib trusts its input (counts, indices, line lengths), so only text that
// is well formed reaches it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::sim::dxf {

struct Pair {
  int code = 0;
  std::string_view value;  // the value line without its line end
  std::uint32_t line = 0;  // line of the group code, from 1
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
// code without its value.
class PairReader {
 public:
  PairReader(std::string_view text, std::string_view name);
  bool Next(Pair& p);
  [[nodiscard]] std::uint32_t line() const noexcept { return line_; }

 private:
  bool NextLine(std::string_view& out);
  std::string_view text_;
  std::string_view name_;
  std::size_t pos_ = 0;
  std::uint32_t line_ = 0;  // lines consumed
};

struct Summary {
  std::vector<std::string> blocks;  // names of the block definitions, as written
  std::uint32_t eofLine = 0;
};

// Checks the whole text: numbers where numbers belong, sections, tables and blocks opened and
// closed in order, and the closing EOF. Throws DxfError naming the line.
Summary Validate(std::string_view text, std::string_view name);

// Text without a leading byte-order mark.
[[nodiscard]] std::string_view StripBom(std::string_view text) noexcept;

}  // namespace kestrel::sim::dxf
