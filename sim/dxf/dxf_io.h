#pragma once

// Drawings on disk: DXF files read into and written from the simulated host's drawing database.
// The host models the entities the tool works on (lines, circles, arcs,
// lightweight polylines, texts, block references, attribute definitions) in model space and in
// block definitions; every other entity, and everything in paper space, is kept aside unchanged
// in the report so that writing the drawing back loses nothing.

#include <map>
#include <memory>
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

// One application's extended data (XDATA) on an entity: the pairs that follow its 1001 group,
// values as the file holds them (bytes, not decoded).
struct DxfXdata {
  std::string application;
  std::vector<std::pair<int, std::string>> pairs;  // group codes 1000 to 1071
};

// The file as it was read, so that writing the drawing back changes only what changed: its
// text, and for each entity read from it where in the text it lies. What an entity was read as
// the drawing keeps from its first change on (Drawing::Original).
struct DxfSource {
  struct Entry {
    std::size_t begin = 0, end = 0;  // bytes of the text: the entity, its attributes or
                                     // vertices and their SEQEND included
    Handle fileHandle = 0;           // as the file gives it (another object's, too); 0: none
  };
  std::string text;
  EntityId firstEntity = 0;         // entries are the entities from here on, in order
  std::vector<Entry> entries;       // none for an entity dropped or kept aside
  std::vector<std::string> layers;  // the drawing's layer names when the file was read
  [[nodiscard]] const Entry* Find(EntityId id) const noexcept {
    if (id < firstEntity || id - firstEntity >= entries.size()) return nullptr;
    return &entries[id - firstEntity];
  }
};

struct DxfReport {
  std::vector<std::string> warnings;
  std::map<std::string, int> skipped;     // kinds the host does not model, per kind
  std::map<std::string, int> paperSpace;  // paper-space entities kept aside, per kind
  std::string version;                    // $ACADVER, e.g. "AC1027"; empty when not given
  std::optional<Box> headerExtents;       // $EXTMIN/$EXTMAX as the file states them
  std::vector<DxfLinetype> linetypes;     // the file's line type table
  std::vector<DxfKeptEntity> keptAside;   // written back by WriteDxf
  std::string codePage;                   // $DWGCODEPAGE, e.g. "ANSI_1252"; empty when not given
  // Each modelled entity's XDATA as read, per application in the file's order; only entities
  // that carry any.
  std::map<EntityId, std::vector<DxfXdata>> xdata;
  // The file's text, when the drawing came from one: WriteDxf then writes the file back with
  // only the drawing's changes applied.
  std::shared_ptr<const DxfSource> source;
};

// XDATA to set on entities as they are written: per entity, one application's data, which
// replaces that application's data on the entity (the APPID table gets the name when it lacks
// it). An entity given here counts as changed; data with no pairs removes the application's data
// from the entity.
using DxfXdataEdits = std::map<EntityId, DxfXdata>;

// Reads a DXF file into `into` (normally a fresh drawing: layers, blocks and entities are
// added). Throws DxfError when the file cannot be read, before anything is added (a folder, a FIFO
// or a device is refused before a byte is read). An entity with
// a number that is not finite or beyond 1e15, a radius that is not positive, a zero scale or
// fewer than two vertices is dropped with a warning. A reference to a block the file does not
// define is kept, with a warning, and the drawing gets an empty definition of that name.
DxfReport ReadDxf(const std::string& path, Drawing& into);
// The same for DXF text in memory; `name` stands for the file in messages.
DxfReport ReadDxfText(std::string_view text, Drawing& into, std::string_view name = "<memory>");

// Writes the drawing as DXF. A drawing read from a file (`kept` holds its source) is written as
// that file with the drawing's changes applied and nothing else different: every object the
// drawing did not change keeps its bytes and its place; an erased entity is left out; a changed
// LINE keeps its pairs but those of its points and changed properties; a copy of a LINE (a
// split's new piece) takes its original's pairs with its own handle; other new entities are
// written from the drawing in the file's version and code page, each after the entity before
// it in its space; new layers and XDATA applications join their tables; $HANDSEED is raised
// past every handle written. A run that changes nothing writes the input's bytes.
// A drawing from no file is written as a DXF 2000 file (AC1015), numbers in the shortest form
// that reads back to the same bits (angles pass through degrees: the last bit may differ).
// Written through ReplaceFileSafely: throws DxfError, saying why, when the file cannot be
// written; a file already at `path` is then left as it was.
void WriteDxf(const Drawing& drawing, const std::string& path, const DxfReport& kept = {},
              const DxfXdataEdits& xdata = {});
// The text WriteDxf writes.
[[nodiscard]] std::string DxfText(const Drawing& drawing, const DxfReport& kept = {},
                                  const DxfXdataEdits& xdata = {});

// Texts as DXF files hold them, in UTF-8: \U+XXXX escapes decoded; bytes that are not UTF-8
// read as Windows-1252. And back: anything outside printable ASCII written as \U+XXXX.
[[nodiscard]] std::string DecodeDxfText(std::string_view raw);
[[nodiscard]] std::string EncodeDxfText(std::string_view utf8);
// Text for a file of this version ($ACADVER) and code page ($DWGCODEPAGE): UTF-8 from R2007
// on; before, the bytes of the code page where it has the character (Windows-1252 only; other
// code pages get ASCII), \U+XXXX for the rest.
[[nodiscard]] std::string EncodeDxfText(std::string_view utf8, std::string_view version,
                                        std::string_view codePage);

}  // namespace kestrel::sim
