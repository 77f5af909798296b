// Reading DXF into the drawing, in one pass over the text: every pair is checked as it is read
// (sim/dxf/dxf_pairs.h) and the text is walked object by object (an object runs from one group
// code 0 to the next). The objects the host models become entities; everything else is kept
// aside as it is. A file that turns out unreadable halfway takes back what it added, so the
// drawing is left as it was.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <numbers>
#include <set>
#include <span>
#include <system_error>
#include <unordered_set>

#include <fmt/format.h>

#include "platform/angles.h"
#include "platform/ascii.h"
#include "sim/dxf/drawing_file.h"
#include "sim/dxf/dxf_io.h"
#include "sim/dxf/dxf_pairs.h"
#include "sim/dxf/dxf_reader.h"

namespace kestrel::sim {
namespace dxf {

void Reader::Warn(std::uint32_t line, std::string_view what) {
  report_.warnings.push_back(line ? fmt::format("{}, line {}: {}", name_, line, what)
                                  : fmt::format("{}: {}", name_, what));
}

void Reader::Drop(std::uint32_t line, std::string_view kind, std::string_view why) {
  if (++drops_ <= kMaxDropWarnings) Warn(line, fmt::format("{} dropped: {}", kind, why));
}

const std::string& Reader::LayerName(std::string_view raw) {
  auto it = layerNames_.find(raw);
  if (it == layerNames_.end()) {
    std::string name = Decode(Trim(raw));
    it = layerNames_.emplace(std::string(raw), name.empty() ? std::string(1, '0') : std::move(name))
             .first;
  }
  return it->second;
}

// The object's handle (group 5, or 105 in a dimension style), and whether an object before
// took it.
void Reader::ObjectHandle(std::span<const Pair> obj) {
  objHandle_.reset();
  objHandleTaken_ = false;
  const std::string_view type = Trim(obj.front().value);
  if (section_ == Section::kHeader || type == "SECTION") return;
  // A dimension style's group 5 is a block's name in the oldest files.
  const int code = type == "DIMSTYLE" ? 105 : 5;
  for (const Pair& p : obj) {
    if (p.code != code) continue;
    objHandle_ = ParseHandle(Trim(p.value));
    if (objHandle_ == 0) objHandle_.reset();
    if (!objHandle_) return;
    lastHandle_ = std::max(lastHandle_, *objHandle_);
    objHandleTaken_ = *objHandle_ >= kProvisionalHandle || !handles_.insert(*objHandle_).second;
    return;
  }
}

void Reader::Object(std::span<const Pair> obj) {
  const std::string_view type = Trim(obj.front().value);
  if (type == "SECTION") {
    const Pair* name = Find(obj, 2);
    const std::string_view s = name ? Trim(name->value) : "";
    section_ = s == "HEADER"     ? Section::kHeader
               : s == "TABLES"   ? Section::kTables
               : s == "BLOCKS"   ? Section::kBlocks
               : s == "ENTITIES" ? Section::kEntities
                                 : Section::kOther;
    if (section_ == Section::kHeader) Header(obj);  // the variables follow the section name
    if (section_ == Section::kEntities) {
      entitiesAt_ = objEnd_;
      entitiesSeen_ = 0;
    }
    return;
  }
  if (type == "ENDSEC") {
    EndSequence();
    section_ = Section::kNone;
    inBlock_ = false;
    return;
  }
  switch (section_) {
    case Section::kTables:
      if (type == "LAYER") LayerEntry(obj);
      if (type == "LTYPE") LinetypeEntry(obj);
      return;
    case Section::kBlocks:
      if (type == "BLOCK") {
        EndSequence();
        Block(obj);
      } else if (type == "ENDBLK") {
        EndSequence();
        inBlock_ = false;
        block_.reset();
      } else if (inBlock_ && block_) {
        EntityObject(obj, type, *block_, blockPaper_);
      }
      return;
    case Section::kEntities:
      if (++entitiesSeen_ == kEstimateAfter) Reserve(obj.front().at);
      EntityObject(obj, type, kModelSpace, IntOf(obj, 67, 0) == 1);
      return;
    default:
      return;
  }
}

void Reader::Reserve(std::size_t at) {
  const std::size_t perObject = std::max<std::size_t>((at - entitiesAt_) / entitiesSeen_, 1);
  const std::size_t rest = (source_->text.size() - std::min(at, source_->text.size())) / perObject;
  const std::size_t more = rest + rest / 16;  // a few to spare for those a little shorter
  d_.Reserve(d_.entityCount() + more, kModelSpace);
  source_->entries.reserve(d_.entityCount() + more - source_->firstEntity);
}

namespace {

std::string CountsText(const std::map<std::string, int>& counts) {
  std::string s;
  for (const auto& [kind, n] : counts) {
    if (!s.empty()) s += ", ";
    s += fmt::format("{} {}", n, kind);
  }
  return s;
}

}  // namespace

void Reader::Finish() {
  for (const EntityId id : references_) {
    const auto& g = std::get<InsertGeom>(d_.entity(id).geom);
    const std::optional<SpaceId> def = d_.FindBlock(g.block);
    if (!def || d_.space(*def).name == g.block) continue;
    InsertGeom named = g;
    named.block = d_.space(*def).name;
    d_.SetGeometry(id, std::move(named));
  }
  // New handles follow every handle of the file, whatever its $HANDSEED says; a file without
  // handles gets those the drawing would have given.
  d_.SetHandleSeed(lastHandle_ == 0 ? initialSeed_
                                    : std::max(handSeed_.value_or(0), lastHandle_ + 1));
  for (const auto& [id, taken] : rehandle_) {
    d_.Rehandle(id);
    if (!taken) continue;
    Warn(0, fmt::format("{} with handle {}: another object of the file has that handle; it is "
                        "given handle {}",
                        DxfTypeName(d_.entity(id).geom), HandleText(*taken),
                        HandleText(d_.entity(id).handle)));
  }
  d_.KeepOriginals(source_->firstEntity,
                   source_->firstEntity + static_cast<EntityId>(source_->entries.size()));
  for (const Layer& l : d_.layers()) source_->layers.push_back(l.name);
  if (extMin_ && extMax_) {
    const Vec3 lo = *extMin_, hi = *extMax_;
    bool ok = lo.x <= hi.x && lo.y <= hi.y;
    for (double v : {lo.x, lo.y, hi.x, hi.y}) ok = ok && std::abs(v) <= kMaxMagnitude;
    if (ok) report_.headerExtents = Box{{lo.x, lo.y}, {hi.x, hi.y}};
  }
  // References to blocks the file never defined are said where they were read.
  for (auto& [upper, refs] : undefined_) {
    for (auto& [index, warning] : refs) report_.warnings[index] = std::move(warning);
  }
  std::erase_if(report_.warnings, [](const std::string& w) { return w.empty(); });
  if (drops_ > kMaxDropWarnings) {
    Warn(0, fmt::format("{} more entities dropped", drops_ - kMaxDropWarnings));
  }
  if (!report_.skipped.empty()) {
    Warn(0, fmt::format("kept aside, the host does not model them: {}; they are written back "
                        "unchanged",
                        CountsText(report_.skipped)));
  }
  if (!report_.paperSpace.empty()) {
    Warn(0, fmt::format("kept aside from paper space, the host models model space only: {}; "
                        "they are written back unchanged",
                        CountsText(report_.paperSpace)));
  }
}

DxfReport Reader::Run(PairReader& pairs) {
  if (pairs.StartsWith("AutoCAD Binary DXF")) {
    dxf::Fail(name_, 0, "binary DXF is not supported; save the drawing as ASCII DXF");
  }
  const Drawing::Additions before = d_.Mark();
  try {
    dxf::Checker checker(name_);
    std::vector<Pair> obj;
    Pair p;
    bool eof = false;
    while (!eof) {
      // What the object and the sequence in hand refer to stays where the reader can see it.
      const char* held = nullptr;
      if (sequence_ && !sequence_->pairs.empty()) held = sequence_->pairs.front().value.data();
      if (!obj.empty() && (held == nullptr || obj.front().value.data() < held)) {
        held = obj.front().value.data();
      }
      pairs.Hold(held);
      if (!pairs.Next(p)) checker.End(pairs.line());
      if (pairs.Moved()) {
        for (Pair& q : obj) pairs.Rebase(q.value);
        if (sequence_) {
          for (Pair& q : sequence_->pairs) pairs.Rebase(q.value);
        }
      }
      eof = checker.Take(p);
      if (p.code == 999) continue;
      if (p.code == 0) {
        if (!obj.empty()) {
          objEnd_ = p.at;
          ObjectHandle(obj);
          Object(obj);
        }
        obj.clear();
      }
      obj.push_back(p);
    }
    EndSequence();
  } catch (const DxfError&) {
    d_.DropAdditions(before);
    throw;
  } catch (const std::exception& e) {
    d_.DropAdditions(before);
    throw DxfError(fmt::format("{}: cannot be read: {}", name_, e.what()));
  }
  Finish();
  report_.source = std::move(source_);
  return std::move(report_);
}

}  // namespace dxf
DxfReport ReadDxfText(std::string_view text, Drawing& into, std::string_view name) {
  auto source = std::make_shared<DxfSource>();
  source->text = std::string(text);
  dxf::PairReader pairs(source->text, name);
  return dxf::Reader(into, name, std::move(source)).Run(pairs);
}

DxfReport ReadDxf(const std::string& path, Drawing& into) {
  FileHandle file(nullptr, &std::fclose);
  try {
    file = OpenToRead(path);
  } catch (const FileError& e) {
    throw DxfError(e.what());
  }
  // The text is kept whole: the drawing is written back as it, changes applied.
  auto source = std::make_shared<DxfSource>();
  std::string& text = source->text;
  // Room for the whole file at once, and one byte for the read that finds its end: grown piece
  // by piece, the text would hold up to twice the file for the whole run.
  std::error_code sized;
  const std::uintmax_t size = std::filesystem::file_size(std::filesystem::path(path), sized);
  if (!sized && size < std::numeric_limits<std::size_t>::max()) {
    text.reserve(static_cast<std::size_t>(size) + 1);
  }
  constexpr std::size_t kPiece = 1 << 20;
  for (;;) {
    const std::size_t had = text.size();
    text.resize(had + (text.capacity() > had ? text.capacity() - had : kPiece));
    const std::size_t got = std::fread(text.data() + had, 1, text.size() - had, file.get());
    text.resize(had + got);
    if (got == 0) break;
  }
  if (std::ferror(file.get())) throw DxfError(fmt::format("{}: cannot be read", path));
  dxf::PairReader pairs(text, path);
  if (pairs.Empty()) throw DxfError(fmt::format("{}: the file is empty", path));
  return dxf::Reader(into, path, std::move(source)).Run(pairs);
}

}  // namespace kestrel::sim
