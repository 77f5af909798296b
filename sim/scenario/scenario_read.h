#pragma once

// Reading a scenario and writing what happened, for both halves of it: every field checked by
// its JSON path (Node), the host's fields read into the simulated host, and the output's values
// and entities.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <iosfwd>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/dxf/dxf_io.h"
#include "sim/scenario/scenario_host.h"
#include "sim/sim_host.h"

namespace kestrel::scenario {

using sim::Vec3;

[[noreturn]] void Fail(const std::string& path, const std::string& message);
std::string Child(const std::string& path, std::string_view key);
std::string Index(const std::string& path, std::size_t i);

// One JSON value with the path that names it in messages.
struct Node {
  const Json& value;
  std::string path;

  [[nodiscard]] Node At(std::string_view key) const { return {value.at(key), Child(path, key)}; }
  [[nodiscard]] Node At(std::size_t i) const { return {value.at(i), Index(path, i)}; }
  [[nodiscard]] bool Has(std::string_view key) const { return value.contains(key); }

  // An object whose keys are all among `allowed`.
  const Node& Object(std::initializer_list<std::string_view> allowed) const {
    return Object(allowed.begin(), allowed.end());
  }
  // The same with the allowed keys in [first, last).
  template <class It>
  const Node& Object(It first, It last) const {
    if (!value.is_object()) Fail(path, "expected an object");
    for (const auto& item : value.items()) {
      if (std::find(first, last, item.key()) == last) {
        Fail(Child(path, item.key()), "unknown field");
      }
    }
    return *this;
  }
  [[nodiscard]] std::size_t ArraySize() const {
    if (!value.is_array()) Fail(path, "expected an array");
    return value.size();
  }
  [[nodiscard]] bool Bool() const {
    if (!value.is_boolean()) Fail(path, "expected true or false");
    return value.get<bool>();
  }
  [[nodiscard]] std::string Text() const {
    if (!value.is_string()) Fail(path, "expected a string");
    return value.get<std::string>();
  }
  // A scenario built in code may hold infinity; no drawing can hold it, nor a file take it.
  [[nodiscard]] double Number() const {
    if (!value.is_number()) Fail(path, "expected a number");
    const double v = value.get<double>();
    if (!std::isfinite(v)) Fail(path, "expected a finite number");
    return v;
  }
  [[nodiscard]] std::int64_t Integer(std::int64_t min, std::int64_t max) const {
    if (!value.is_number_integer()) Fail(path, "expected an integer");
    const bool negative = value.is_number_unsigned() ? false : value.get<std::int64_t>() < 0;
    if (!negative && value.get<std::uint64_t>() > static_cast<std::uint64_t>(max)) {
      Fail(path, "expected an integer from " + std::to_string(min) + " to " + std::to_string(max));
    }
    const std::int64_t v = value.get<std::int64_t>();
    if (v < min || v > max) {
      Fail(path, "expected an integer from " + std::to_string(min) + " to " + std::to_string(max));
    }
    return v;
  }
  [[nodiscard]] std::int32_t Int32() const {
    return static_cast<std::int32_t>(Integer(std::numeric_limits<std::int32_t>::min(),
                                             std::numeric_limits<std::int32_t>::max()));
  }
  [[nodiscard]] Vec3 Point() const {
    if (!value.is_array() || value.size() < 2 || value.size() > 3 ||
        !std::all_of(value.begin(), value.end(), [](const Json& c) { return c.is_number(); })) {
      Fail(path, "expected [x, y] or [x, y, z]");
    }
    const Vec3 p{value[0].get<double>(), value[1].get<double>(),
                 value.size() == 3 ? value[2].get<double>() : 0.0};
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
      Fail(path, "expected finite numbers");
    }
    return p;
  }
  [[nodiscard]] std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < ArraySize(); ++i) out.push_back(At(i).Text());
    return out;
  }

  template <class T, class F>
  [[nodiscard]] T Get(std::string_view key, T fallback, F read) const {
    return Has(key) ? read(At(key)) : fallback;
  }
  [[nodiscard]] Node Required(std::string_view key) const {
    if (!Has(key)) Fail(Child(path, key), "missing");
    return At(key);
  }
};

bool OptBool(const Node& n, std::string_view key, bool fallback);
std::string OptText(const Node& n, std::string_view key, std::string fallback);
double OptNumber(const Node& n, std::string_view key, double fallback);
Vec3 OptPoint(const Node& n, std::string_view key, Vec3 fallback);

// A file name the scenario gives, taken from the scenario's folder unless absolute.
std::filesystem::path FilePath(const Node& n, const std::filesystem::path& baseDir);

// Drawings on disk.
std::optional<sim::DxfReport> ReadDrawingFile(const Node& file, const std::filesystem::path& path,
                                              sim::Drawing& into);
// Where the drawing goes: refused when it is the drawing read (`input`, drawing.file) under any
// name, or a place a drawing cannot be written to.
std::filesystem::path OutputDrawingPath(const Node& n, const std::filesystem::path& baseDir,
                                        const std::optional<std::filesystem::path>& input);
// What the file read kept aside is written back with the drawing. A write that fails leaves
// whatever was at the path as it was.
void WriteDrawing(const sim::Drawing& drawing, const std::filesystem::path& path,
                  const std::optional<sim::DxfReport>& report);

void ReadHost(const Node& host, sim::HostConfig& config);
void ReadFaults(const Node& host, sim::SimHost& sim);

// The drawing: the file's content first, then what the scenario adds on top of it. Returns what
// the reader reported about the file, which writing the drawing back needs.
std::optional<sim::DxfReport> ReadDrawing(const Node& drawing, const std::filesystem::path& baseDir,
                                          sim::SimHost& host, DrawingIds& ids);
std::vector<sim::Answer> ReadUser(const Node& user, const DrawingIds& ids);
// An entity the scenario names: by its id, or {"handle": "2A"}.
sim::Handle HandleOf(const Node& n, const DrawingIds& ids);

// ---- Writing what happened. ----

Json Coords(const Vec3& p);
Json VariantJson(const Variant& v);
Json EntityJson(const sim::Entity& e);
// The live model-space entities as the output's drawing.entities array prints, written as they
// are formatted: the same text as the array of their EntityJson objects.
void PrintEntities(const sim::Drawing& d, std::ostream& out);

}  // namespace kestrel::scenario
