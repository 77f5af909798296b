/*
 * Writes DXF text by hand, as pairs of group code and value, so that benchmarks have an input file
 * of a chosen size. The first call for a size builds the file and remembers its path; later calls
 * return the remembered path. The returned reference stays valid until the program's statics are
 * destroyed, since a map never moves its entries.
 */
#pragma once

// A generated DXF drawing of N lines on layer WIRES and 1000 references of a small block, written
// once per size into the temporary directory and removed when the program ends.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <fmt/format.h>
#include <unistd.h>

namespace kestrel::bench {

inline constexpr int kReferences = 1000;

inline const std::string& DxfFileWith(std::int64_t lines) {
  static std::map<std::int64_t, std::string> files;
  // Declared after `files`, so destroyed before it: the map is still alive when the destructor
  // walks it.
  static struct Cleanup {
    ~Cleanup() {
      for (const auto& [n, path] : files) std::filesystem::remove(path);
    }
  } cleanup;
  auto it = files.find(lines);
  if (it != files.end()) return it->second;
  // The process id keeps benchmark programs running at the same time off each other's files.
  const std::string path = (std::filesystem::temp_directory_path() /
                            fmt::format("kestrel_dxf_bench_{}_{}.dxf", ::getpid(), lines))
                               .string();
  std::ofstream out(path, std::ios::binary);
  std::string s = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n";
  s += "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n0\nLAYER\n2\n0\n70\n0\n62\n7\n6\nCONTINUOUS\n";
  s += "0\nLAYER\n2\nWIRES\n70\n0\n62\n1\n6\nCONTINUOUS\n0\nENDTAB\n0\nENDSEC\n";
  s += "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nSYM\n70\n0\n10\n0\n20\n0\n30\n0\n";
  s += "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n2\n21\n0\n31\n0\n";
  s += "0\nCIRCLE\n8\n0\n10\n1\n20\n0.5\n30\n0\n40\n0.5\n";
  s +=
      "0\nLWPOLYLINE\n8\n0\n90\n4\n70\n1\n10\n0\n20\n0\n10\n2\n20\n0\n10\n2\n20\n1\n10\n0\n20\n1\n";
  s += "0\nENDBLK\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
  out << s;
  std::string chunk;
  for (std::int64_t i = 0; i < lines; ++i) {
    const std::int64_t column = i % 1000, row = i / 1000;
    const double x = static_cast<double>(column) * 3.25, y = static_cast<double>(row) * 1.5;
    fmt::format_to(std::back_inserter(chunk),
                   "0\nLINE\n5\n{:X}\n8\nWIRES\n10\n{}\n20\n{}\n30\n0.0\n11\n{}\n21\n{}\n31\n0.0\n",
                   i + 0x100, x, y, x + 2.875, y + 0.125);
    // `lines` must be a multiple of kReferences for the count to come out: 100,000 lines give a
    // step of 100, so references at i = 0, 100, ... 99,900.
    if (i % (lines / kReferences) == 0) {
      fmt::format_to(std::back_inserter(chunk),
                     "0\nINSERT\n8\n0\n2\nSYM\n10\n{}\n20\n{}\n30\n0.0\n41\n1.5\n42\n1.5\n50\n30\n",
                     x, y + 0.75);
    }
    // Flushing at about 1 MiB keeps memory use flat however many lines are asked for.
    if (chunk.size() > (1u << 20)) {
      out << chunk;
      chunk.clear();
    }
  }
  out << chunk << "0\nENDSEC\n0\nEOF\n";
  return files.emplace(lines, path).first->second;
}

}  // namespace kestrel::bench
