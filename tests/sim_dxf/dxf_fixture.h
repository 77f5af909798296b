#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <map>
#include <string>

#include "sim/dxf/dxf_io.h"
#include "tests/sim_dxf/finite_drawing.h"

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

// The sample drawings kept with the tests (tests/data/dxf, where their source and licence are).
inline std::filesystem::path SamplesDir() { return KESTREL_DXF_SAMPLES; }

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
