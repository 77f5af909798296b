/*
 * Turns DXF text into checked group code/value pairs. PairReader takes two lines at a time, the
 * code and its value, out of memory or a buffer refilled from a file. Checker then converts
 * numeric values and tracks which section, table or block is open. The caller alternates the two:
 * Next, then Rebase on the views it keeps if Moved says so, then Take, until Take returns true;
 * when Next returns false first, End reports how the text broke off. Errors leave through Fail as
 * DxfError.
 */
#include "sim/dxf/dxf_pairs.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "sim/dxf/dxf_io.h"

namespace kestrel::sim::dxf {
namespace {

constexpr int kMaxGroupCode = 1071;

// Keeps error messages one readable line whatever the file holds.
std::string Shown(std::string_view v) {
  // Works on bytes: control characters and each byte of a multi-byte UTF-8 character become '?',
  // and only the first 40 bytes are shown.
  std::string s;
  for (char ch : v.substr(0, 40)) s += (ch >= 0x20 && ch < 0x7F) ? ch : '?';
  if (v.size() > 40) s += "...";
  return s;
}

}  // namespace

// Decides which values Checker::Take parses. Codes in none of the ranges are strings, so 8 gives
// kString, 40 gives kReal and 62 gives kInt; a code wrongly put in a numeric range would make Take
// reject files with text there.
ValueType TypeOf(int code) noexcept {
  if ((code >= 10 && code <= 59) || (code >= 110 && code <= 149) || (code >= 210 && code <= 239) ||
      (code >= 460 && code <= 469) || (code >= 1010 && code <= 1059)) {
    return ValueType::kReal;
  }
  if ((code >= 60 && code <= 79) || (code >= 90 && code <= 99) || (code >= 160 && code <= 179) ||
      (code >= 270 && code <= 299) || (code >= 370 && code <= 389) ||
      (code >= 400 && code <= 409) || (code >= 420 && code <= 429) ||
      (code >= 440 && code <= 459) || (code >= 1060 && code <= 1071)) {
    return ValueType::kInt;
  }
  return ValueType::kString;
}

std::optional<double> ParseReal(std::string_view v) noexcept {
  v = Trim(v);
  // from_chars does not accept a leading plus sign, so it is taken off first.
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  double d = 0;
  const auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
  // The whole value must be a number: "1.5x" stops at the x and is refused. An out-of-range number
  // still passes here, since from_chars then points past all its digits.
  if (ptr != v.data() + v.size()) return std::nullopt;
  // from_chars leaves d untouched in this case, so the result is made by hand: "1e-400" gives 0,
  // "-1e400" gives minus infinity.
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small in magnitude: which one shows in the exponent's sign.
    const bool tiny =
        v.find("e-") != std::string_view::npos || v.find("E-") != std::string_view::npos;
    if (tiny) return 0.0;
    return v.front() == '-' ? -std::numeric_limits<double>::infinity()
                            : std::numeric_limits<double>::infinity();
  }
  if (ec != std::errc{}) return std::nullopt;
  return d;
}

std::optional<std::int64_t> ParseInt(std::string_view v) noexcept {
  v = Trim(v);
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  std::int64_t n = 0;
  const auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  // Unlike ParseReal, a number too large for 64 bits is refused, as is "3.0", where parsing stops
  // at the point.
  if (ec != std::errc{} || ptr != v.data() + v.size()) return std::nullopt;
  return n;
}

void Fail(std::string_view name, std::uint32_t line, std::string_view what) {
  if (line == 0) throw DxfError(fmt::format("{}: {}", name, what));
  throw DxfError(fmt::format("{}, line {}: {}", name, line, what));
}

std::string_view StripBom(std::string_view text) noexcept {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

// offset_ starts at 3 when a byte-order mark was cut off, else 0, so that Pair::at still counts
// from the first byte of the text given. file_ stays null, so Refill returns false at once and
// views into the text do not move.
PairReader::PairReader(std::string_view text, std::string_view name)
    : text_(StripBom(text)), name_(name), started_(true), offset_(text.size() - text_.size()) {}

PairReader::PairReader(std::FILE* file, std::string_view name) : name_(name), file_(file) {}

// Drops the bytes no longer needed, appends up to 1 MiB from the file and points text_ at the
// result. Any view into the buffer may be invalid afterwards, even when this returns false; held
// ones can be recovered with Rebase.
bool PairReader::Refill() {
  if (file_ == nullptr) return false;
  constexpr std::size_t kPiece = 1 << 20;
  // Everything before the held bytes (or before the next line when none are held) goes.
  std::size_t keep = pos_;
  if (hold_ != nullptr) keep = std::min(keep, static_cast<std::size_t>(hold_ - buffer_.data()));
  // Kept as an integer because the resize below may free this storage, while Rebase still needs
  // the old address to compute offsets.
  const auto oldBase = reinterpret_cast<std::uintptr_t>(buffer_.data());
  buffer_.erase(0, keep);
  pos_ -= keep;
  offset_ += keep;
  const std::size_t had = buffer_.size();
  buffer_.resize(had + kPiece);
  const std::size_t got = std::fread(buffer_.data() + had, 1, kPiece, file_);
  buffer_.resize(had + got);
  if (got == 0) {
    if (std::ferror(file_)) Fail(name_, 0, "cannot be read");
    // Ends further reading; the FILE itself is not closed here and stays the caller's.
    file_ = nullptr;
  }
  if (!started_) {
    started_ = true;
    if (std::string_view(buffer_).starts_with("\xEF\xBB\xBF")) {
      buffer_.erase(0, 3);
      offset_ = 3;
    }
  }
  // Needed even when nothing was read, since the erase has already shifted the bytes.
  text_ = buffer_;
  if (hold_ != nullptr) {
    // One Next can refill several times for a long line. The first refill fixes the old base;
    // after it the held bytes start the buffer, so later ones drop nothing more and only newBase_
    // changes.
    if (!moved_) {
      oldBase_ = oldBase;
      dropped_ = 0;
    }
    moved_ = true;
    dropped_ += keep;
    newBase_ = buffer_.data();
    hold_ = buffer_.data();
  }
  return got > 0;
}

// Example: the buffer was at address 1000, 300 bytes were dropped and it is now at 5000; a view at
// 1400 has offset 1400 - 1000 - 300 = 100 and moves to 5100. Valid only for views from the held
// byte on, and only once per Next that reports Moved.
void PairReader::Rebase(std::string_view& v) const noexcept {
  const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(v.data()) - oldBase_ - dropped_;
  v = std::string_view(newBase_ + offset, v.size());
}

bool PairReader::StartsWith(std::string_view prefix) {
  // Refills until the prefix could fit or the file ends, so a short file simply gives false.
  while (text_.size() < prefix.size() + pos_ && Refill()) {
  }
  return text_.substr(pos_).starts_with(prefix);
}

bool PairReader::Empty() {
  if (pos_ >= text_.size()) Refill();
  return pos_ >= text_.size();
}

bool PairReader::NextLine(std::string_view& out) {
  std::size_t end = text_.find('\n', pos_);
  while (end == std::string_view::npos && Refill()) end = text_.find('\n', pos_);
  // A line end at the very end of the text starts no further line: "0\nEOF\n" has two lines, not
  // three.
  if (pos_ >= text_.size()) return false;
  const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
  out = text_.substr(pos_, stop - pos_);
  if (!out.empty() && out.back() == '\r') out.remove_suffix(1);
  pos_ = end == std::string_view::npos ? text_.size() : end + 1;
  ++line_;
  return true;
}

namespace {

// A group code as files mostly write it: up to four digits, spaces before them allowed. Anything
// else goes to the full parse, which knows what is wrong with it.
std::optional<std::int64_t> CodeOf(std::string_view line) noexcept {
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  const std::size_t digits = line.size() - i;
  // Four digits cannot overflow, so the loop below needs no check. "  10" has two digits and gives
  // 10; a tab or a sign falls through to ParseInt.
  if (digits == 0 || digits > 4) return ParseInt(line);
  std::int64_t code = 0;
  for (; i < line.size(); ++i) {
    const char c = line[i];
    if (c < '0' || c > '9') return ParseInt(line);
    code = code * 10 + (c - '0');
  }
  return code;
}

}  // namespace

bool PairReader::Next(Pair& p) {
  moved_ = false;
  std::string_view codeLine;
  if (!NextLine(codeLine)) return false;
  const std::optional<std::int64_t> code = CodeOf(codeLine);
  if (!code) {
    if (line_ == 1) Fail(name_, line_, "not a DXF file: it does not begin with a group code");
    Fail(name_, line_, fmt::format("a group code expected, found '{}'", Shown(codeLine)));
  }
  // CodeOf lets through values such as 9999 or -5, which are stopped here before the cast to int.
  if (*code < 0 || *code > kMaxGroupCode) {
    Fail(name_, line_, fmt::format("group code {} is out of range", *code));
  }
  p.code = static_cast<int>(*code);
  p.line = line_;
  // Computed before the value is read, because a refill changes both offset_ and text_.
  p.at = offset_ + static_cast<std::size_t>(codeLine.data() - text_.data());
  // The code line may be moved by reading on for its value; it is not needed any more.
  if (!NextLine(p.value)) {
    Fail(name_, line_, fmt::format("the file ends after group code {} (truncated)", p.code));
  }
  return true;
}

// Numbers are checked first, then the structure. Only the field matching the code's type is set: a
// caller that reuses one Pair, as Reader::Run does, finds an earlier number in the other.
bool Checker::Take(Pair& p) {
  const ValueType type = TypeOf(p.code);
  if (type == ValueType::kReal) {
    const std::optional<double> d = ParseReal(p.value);
    if (!d) {
      Fail(name_, p.line,
           fmt::format("group code {} needs a number, found '{}'", p.code, Shown(p.value)));
    }
    p.real = *d;
  }
  if (type == ValueType::kInt) {
    const std::optional<std::int64_t> n = ParseInt(p.value);
    // Codes 160 to 169 may use all 64 bits; other integers must fit 32, so 2147483648 passes under
    // 160 but fails under 90.
    const bool wide = p.code >= 160 && p.code <= 169;
    if (!n || (!wide && (*n < std::numeric_limits<std::int32_t>::min() ||
                         *n > std::numeric_limits<std::int32_t>::max()))) {
      Fail(name_, p.line,
           fmt::format("group code {} needs an integer, found '{}'", p.code, Shown(p.value)));
    }
    p.integer = *n;
  }
  // Comments are skipped before the structure checks, so they may stand anywhere, even between
  // SECTION and its name.
  if (p.code == 999) return false;

  if (wantSectionName_) {
    if (p.code != 2 || Trim(p.value).empty()) {
      Fail(name_, p.line,
           fmt::format("group code {} out of place: a section name (2) expected", p.code));
    }
    // Copied into a string, as the value's view can be invalidated by a later refill.
    section_ = Trim(p.value);
    wantSectionName_ = false;
    // HEADER is not among these because its variables follow the section name directly, with no
    // group code 0.
    wantObject_ = section_ == "ENTITIES" || section_ == "BLOCKS" || section_ == "TABLES";
    return false;
  }
  if (p.code != 0) {
    if (section_.empty()) {
      Fail(name_, p.line, fmt::format("group code {} out of place: outside any section", p.code));
    }
    if (wantObject_) {
      Fail(name_, p.line,
           fmt::format("group code {} out of place: section {} needs an entry (0) first", p.code,
                       section_));
    }
    return false;
  }

  // Group code 0: the next object.
  const std::string_view type0 = Trim(p.value);
  if (type0.empty()) Fail(name_, p.line, "group code 0 without an object type");
  wantObject_ = false;
  if (type0 == "EOF") {
    if (!section_.empty()) {
      Fail(name_, p.line,
           fmt::format("EOF inside section {} opened at line {} (ENDSEC missing)", section_,
                       sectionLine_));
    }
    return true;
  }
  if (section_.empty()) {
    if (type0 != "SECTION") {
      if (!seenSection_) Fail(name_, p.line, "not a DXF file: it does not begin with a SECTION");
      Fail(name_, p.line, fmt::format("{} out of place: outside any section", Shown(type0)));
    }
    seenSection_ = true;
    sectionLine_ = p.line;
    wantSectionName_ = true;
    return false;
  }
  if (type0 == "SECTION") {
    Fail(name_, p.line,
         fmt::format("SECTION inside section {} opened at line {} (ENDSEC missing)", section_,
                     sectionLine_));
  }
  if (type0 == "ENDSEC") {
    // An open block or table is refused before the section closes, so the next section starts with
    // both flags false.
    if (inBlock_) {
      Fail(name_, p.line, fmt::format("ENDSEC inside the block opened at line {}", blockLine_));
    }
    if (inTable_) {
      Fail(name_, p.line, fmt::format("ENDSEC inside the table opened at line {}", tableLine_));
    }
    section_.clear();
    return false;
  }
  if (section_ == "BLOCKS") {
    if (type0 == "BLOCK") {
      if (inBlock_) {
        Fail(name_, p.line,
             fmt::format("BLOCK inside the block opened at line {} (ENDBLK missing)", blockLine_));
      }
      inBlock_ = true;
      blockLine_ = p.line;
    } else if (type0 == "ENDBLK") {
      if (!inBlock_) Fail(name_, p.line, "ENDBLK without BLOCK");
      inBlock_ = false;
    } else if (!inBlock_) {
      Fail(name_, p.line, fmt::format("{} out of place: outside any block", Shown(type0)));
    }
  } else if (section_ == "TABLES") {
    if (type0 == "TABLE") {
      if (inTable_) {
        Fail(name_, p.line,
             fmt::format("TABLE inside the table opened at line {} (ENDTAB missing)", tableLine_));
      }
      inTable_ = true;
      tableLine_ = p.line;
    } else if (type0 == "ENDTAB") {
      if (!inTable_) Fail(name_, p.line, "ENDTAB without TABLE");
      inTable_ = false;
    } else if (!inTable_) {
      Fail(name_, p.line, fmt::format("{} out of place: outside any table", Shown(type0)));
    }
  } else if (section_ == "ENTITIES" || section_ == "HEADER") {
    // In HEADER any object reaching this point is out of place; ENTITIES refuses only the block
    // and table markers.
    if (type0 == "BLOCK" || type0 == "ENDBLK" || type0 == "TABLE" || type0 == "ENDTAB" ||
        section_ == "HEADER") {
      Fail(name_, p.line, fmt::format("{} out of place in section {}", Shown(type0), section_));
    }
  }
  return false;
}

void Checker::End(std::uint32_t line) const {
  // The most specific cause comes first: an open section, then no section seen, then only the EOF
  // missing.
  if (!section_.empty()) {
    Fail(name_, line,
         fmt::format("the file ends inside section {} opened at line {} (truncated)", section_,
                     sectionLine_));
  }
  if (!seenSection_) Fail(name_, line, "not a DXF file: no SECTION in it");
  Fail(name_, line, "the file ends without EOF (truncated)");
}

}  // namespace kestrel::sim::dxf
