#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include "sim/dxf/dxf_io.h"

namespace kestrel::sim::testing {

using Counts = std::map<std::string, int>;

// Live entities of one space per DXF type name.
inline Counts CountsOf(const Drawing& d, SpaceId space) {
  Counts c;
  for (EntityId id : d.space(space).members) {
    if (!d.entity(id).erased) ++c[std::string(DxfTypeName(d.entity(id).geom))];
  }
  return c;
}

// Every block definition with what it holds.
inline std::map<std::string, Counts> BlocksOf(const Drawing& d) {
  std::map<std::string, Counts> blocks;
  for (SpaceId s = 1; s < d.spaceCount(); ++s) blocks[d.space(s).name] = CountsOf(d, s);
  return blocks;
}

inline bool Finite(Vec3 p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// No coordinate, size or angle in the drawing is NaN or infinite.
inline bool AllFinite(const Drawing& d) {
  for (std::size_t i = 0; i < d.entityCount(); ++i) {
    const bool ok = std::visit(
        [](const auto& g) {
          using G = std::decay_t<decltype(g)>;
          if constexpr (std::is_same_v<G, LineGeom>) return Finite(g.start) && Finite(g.end);
          if constexpr (std::is_same_v<G, CircleGeom>)
            return Finite(g.center) && std::isfinite(g.radius);
          if constexpr (std::is_same_v<G, ArcGeom>) {
            return Finite(g.center) && std::isfinite(g.radius) && std::isfinite(g.startAngle) &&
                   std::isfinite(g.endAngle);
          }
          if constexpr (std::is_same_v<G, PolylineGeom>) {
            for (const Vec2& v : g.vertices) {
              if (!std::isfinite(v.x) || !std::isfinite(v.y)) return false;
            }
            return std::isfinite(g.elevation);
          }
          if constexpr (std::is_same_v<G, TextGeom>)
            return Finite(g.position) && std::isfinite(g.height);
          if constexpr (std::is_same_v<G, InsertGeom>) {
            return Finite(g.at) && std::isfinite(g.sx) && std::isfinite(g.sy) &&
                   std::isfinite(g.sz) && std::isfinite(g.rotation);
          }
          if constexpr (std::is_same_v<G, AttdefGeom>)
            return Finite(g.position) && std::isfinite(g.height);
          return true;
        },
        d.entity(static_cast<EntityId>(i)).geom);
    if (!ok) return false;
  }
  return true;
}

// A directory of its own per test, removed afterwards.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    dir_ = std::filesystem::temp_directory_path() /
           ("kestrel_dxf_" + std::to_string(::getpid()) + "_" + name);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  [[nodiscard]] std::string Path(const std::string& file) const { return (dir_ / file).string(); }

  std::filesystem::path dir_;
};

// The shared sample drawings beside the repository; empty when they are not there.
inline std::filesystem::path SamplesDir() {
#ifdef KESTREL_DXF_SAMPLES
  const std::filesystem::path dir(KESTREL_DXF_SAMPLES);
  if (std::filesystem::is_directory(dir)) return dir;
#endif
  return {};
}

// A minimal file: the given TABLES, BLOCKS and ENTITIES content, each "" for none.
inline std::string DxfFile(const std::string& entities, const std::string& blocks = "",
                           const std::string& tables = "") {
  std::string s;
  if (!tables.empty()) s += "0\nSECTION\n2\nTABLES\n" + tables + "0\nENDSEC\n";
  if (!blocks.empty()) s += "0\nSECTION\n2\nBLOCKS\n" + blocks + "0\nENDSEC\n";
  s += "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
  return s;
}

}  // namespace kestrel::sim::testing
