// The marks' XDATA: per cut, "CUT", the reference's handle, the two end points of the line before
// and the number of pieces.

#include "batch/marks.h"

#include <charconv>
#include <cstddef>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

namespace kestrel::batch {

namespace {

constexpr std::string_view kCutTag = "CUT";

std::optional<double> Number(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.remove_suffix(1);
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// A point as three groups: x under `code`, y under code + 10, z under code + 20.
bool ReadPoint(const std::vector<std::pair<int, std::string>>& pairs, std::size_t& i, int code,
               sim::Vec3& into) {
  double* parts[3] = {&into.x, &into.y, &into.z};
  for (int k = 0; k < 3; ++k, ++i) {
    if (i >= pairs.size() || pairs[i].first != code + 10 * k) return false;
    const std::optional<double> v = Number(pairs[i].second);
    if (!v) return false;
    *parts[k] = *v;
  }
  return true;
}

void WritePoint(std::vector<std::pair<int, std::string>>& pairs, int code, const sim::Vec3& p) {
  // The shortest text that reads back to the same bits: the join gives back the very line.
  pairs.emplace_back(code, fmt::format("{}", p.x));
  pairs.emplace_back(code + 10, fmt::format("{}", p.y));
  pairs.emplace_back(code + 20, fmt::format("{}", p.z));
}

}  // namespace

std::optional<std::vector<CutRecord>> ParseMarks(const sim::DxfXdata& data) {
  std::vector<CutRecord> cuts;
  const auto& pairs = data.pairs;
  std::size_t i = 0;
  while (i < pairs.size()) {
    if (pairs[i].first != 1000 || pairs[i].second != kCutTag) return std::nullopt;
    ++i;
    if (i >= pairs.size() || pairs[i].first != 1005 || pairs[i].second.empty()) {
      return std::nullopt;
    }
    CutRecord cut;
    cut.reference = pairs[i].second;
    ++i;
    if (!ReadPoint(pairs, i, 1010, cut.start) || !ReadPoint(pairs, i, 1011, cut.end) ||
        i >= pairs.size() || pairs[i].first != 1070) {
      return std::nullopt;
    }
    const std::string_view count = pairs[i].second;
    const auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), cut.pieces);
    if (ec != std::errc() || end != count.data() + count.size() || cut.pieces < 1) {
      return std::nullopt;
    }
    ++i;
    cuts.push_back(std::move(cut));
  }
  if (cuts.empty()) return std::nullopt;
  return cuts;
}

sim::DxfXdata MarkXdata(const std::vector<CutRecord>& cuts) {
  sim::DxfXdata data{kMarkApplication, {}};
  for (const CutRecord& cut : cuts) {
    data.pairs.emplace_back(1000, std::string(kCutTag));
    data.pairs.emplace_back(1005, cut.reference);
    WritePoint(data.pairs, 1010, cut.start);
    WritePoint(data.pairs, 1011, cut.end);
    data.pairs.emplace_back(1070, std::to_string(cut.pieces));
  }
  return data;
}

}  // namespace kestrel::batch
