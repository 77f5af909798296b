#pragma once

// Drawings on disk: DXF files read into and written from the simulated host's drawing database.
// The host models the entities the tool works on (lines, circles, arcs,
// lightweight polylines, texts, block references, attribute definitions) in model space and in
// block definitions; every other entity, and everything in paper space, is kept aside unchanged
// in the report so that writing the drawing back loses nothing.

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/model/drawing.h"

namespace kestrel::sim {

// A file that cannot be read as DXF: missing, unreadable, not DXF, truncated, or a group code
// out of place. The message names the file and, where there is one, the line.
class DxfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An entity the host does not model, as the file gave it: its group code/value pairs (texts
// converted to UTF-8; handle and owner references left out, the writer gives new ones).
struct DxfKeptEntity {
  std::string kind;  // "DIMENSION", "MTEXT", ... ; "ATTRIB" for a reference's attributes
  int line = 0;      // where it starts in the file
  SpaceId space = kModelSpace;
  bool paperSpace = false;
  // Written right after this entity of the same space; none: at the start of the space.
  std::optional<EntityId> after;
  // The attributes (and closing SEQEND) of the block reference `after`.
  bool attributesOf = false;
  std::vector<std::pair<int, std::string>> pairs;  // from the entity's own "0" group on
};

struct DxfLinetype {
  std::string name, description;
  int flags = 0;
  double patternLength = 0;
  std::vector<double> dashes;
};

struct DxfReport {
  std::vector<std::string> warnings;
  std::map<std::string, int> skipped;     // kinds the host does not model, per kind
  std::map<std::string, int> paperSpace;  // paper-space entities kept aside, per kind
  std::string version;                    // $ACADVER, e.g. "AC1027"; empty when not given
  std::optional<Box> headerExtents;       // $EXTMIN/$EXTMAX as the file states them
  std::vector<DxfLinetype> linetypes;     // the file's line type table
  std::vector<DxfKeptEntity> keptAside;   // written back by WriteDxf
};

// Reads a DXF file into `into` (normally a fresh drawing: layers, blocks and entities are
// added). Throws DxfError when the file cannot be read, before anything is added (a folder, a FIFO
// or a device is refused before a byte is read). An entity with
// a number that is not finite or beyond 1e15, a radius that is not positive, a zero scale or
// fewer than two vertices is dropped with a warning. A reference to a block the file does not
// define is kept, with a warning, and the drawing gets an empty definition of that name.
DxfReport ReadDxf(const std::string& path, Drawing& into);
// The same for DXF text in memory; `name` stands for the file in messages.
DxfReport ReadDxfText(std::string_view text, Drawing& into, std::string_view name = "<memory>");

// Writes the drawing as a DXF 2000 file (AC1015), numbers in the shortest form that reads back
// to the same bits (angles pass through degrees: the last bit may differ). `kept` brings back
// what a read kept aside. Written through ReplaceFileSafely: throws DxfError, saying why, when the
// file cannot be written; a file already at `path` is then left as it was.
void WriteDxf(const Drawing& drawing, const std::string& path, const DxfReport& kept = {});

// Texts as DXF files hold them, in UTF-8: \U+XXXX escapes decoded; bytes that are not UTF-8
// read as Windows-1252. And back: anything outside printable ASCII written as \U+XXXX.
[[nodiscard]] std::string DecodeDxfText(std::string_view raw);
[[nodiscard]] std::string EncodeDxfText(std::string_view utf8);

}  // namespace kestrel::sim
