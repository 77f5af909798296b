#include "geometry/block_extents.h"

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string_view>
#include <vector>

#include "geometry/layers.h"
#include "geometry/point_ops.h"
#include "platform/text.h"

namespace kestrel {

namespace {

// Only these classes make up a block's visible extent; text, hatches, nested references and
// attribute definitions do not.
bool IsContributingClass(std::string_view cls) {
  return cls == "AcDbCircle" || cls == "AcDbArc" || cls == "AcDbLine" || cls == "AcDbPolyline";
}

// Widens lower/upper over the box corners p and q, X then Y; equal values leave them unchanged.
void ExtendCorners(Variant& lower, Variant& upper, const Variant& p, const Variant& q) {
  for (std::int32_t k = 0; k < 2; ++k) {
    if (upper.DoubleAt(k) < p.DoubleAt(k)) upper.At(k) = p.At(k);
    if (lower.DoubleAt(k) > p.DoubleAt(k)) lower.At(k) = p.At(k);
    if (upper.DoubleAt(k) < q.DoubleAt(k)) upper.At(k) = q.At(k);
    if (lower.DoubleAt(k) > q.DoubleAt(k)) lower.At(k) = q.At(k);
  }
}

struct Placement {
  Variant base;  // the definition's base point
  Variant insertion;
  double sx = 1, sy = 1, rotation = 0;
};

// Relative to the base point, scale, then margin, in the block's own axes; then rotation about
// the base point and the move to the insertion point.
Variant PlaceOutline(const Variant& lower, const Variant& upper, const Placement& at,
                     double margin) {
  const double bx = at.base.DoubleAt(0);
  const double by = at.base.DoubleAt(1);
  const double x1 = (lower.DoubleAt(0) - bx) * at.sx - margin;
  const double y1 = (lower.DoubleAt(1) - by) * at.sy - margin;
  const double x3 = (upper.DoubleAt(0) - bx) * at.sx + margin;
  const double y3 = (upper.DoubleAt(1) - by) * at.sy + margin;
  const Variant a1 = RotatePoint(MakePoint3(x1, y1, 0), at.rotation);
  const Variant a3 = RotatePoint(MakePoint3(x3, y3, 0), at.rotation);
  const Variant a2 = RotatePoint(MakePoint3(x3, y1, 0), at.rotation);
  const Variant a4 = RotatePoint(MakePoint3(x1, y3, 0), at.rotation);
  const double ix = at.insertion.DoubleAt(0);
  const double iy = at.insertion.DoubleAt(1);
  return MakeCoordList({a1.DoubleAt(0) + ix, a1.DoubleAt(1) + iy, a2.DoubleAt(0) + ix,
                        a2.DoubleAt(1) + iy, a3.DoubleAt(0) + ix, a3.DoubleAt(1) + iy,
                        a4.DoubleAt(0) + ix, a4.DoubleAt(1) + iy});
}

// An entity on layer "0" inside a block is shown with the reference's layer.
constexpr std::string_view kLayerZero = "0";

}  // namespace

void LateBoundingBox(const Variant& entity, Variant& p, Variant& q) {
  std::array<Variant, 2> args{Variant(), Variant()};
  entity.ToDispatch()->Call("GetBoundingBox", args);
  p = std::move(args[0]);
  q = std::move(args[1]);
}

std::string ElapsedLine(std::uint32_t start, std::uint32_t end) {
  return std::to_string(static_cast<std::uint32_t>(end - start)) + "msec";
}

void AddClosedOutline(const HostDocument& doc, const Variant& outline) {
  doc.ModelSpace().AddLightWeightPolyline(outline).SetClosed(true);
}

void AddClosedBox(const HostDocument& doc, const Variant& p, const Variant& q) {
  const double x0 = p.DoubleAt(0), y0 = p.DoubleAt(1);
  const double x1 = q.DoubleAt(0), y1 = q.DoubleAt(1);
  AddClosedOutline(doc, MakeCoordList({x0, y0, x1, y0, x1, y1, x0, y1}));
}

void BlockDefinitions::Read(const HostBlock& def, Definition& found) const {
  found.found = true;
  found.block = def;
  HostItemWalk walk(def);
  while (std::optional<HostEntity> entity = walk.Next()) {
    Member member;
    member.entity = std::move(*entity);
    member.contributing = IsContributingClass(member.entity.ObjectName());
    if (member.contributing) member.layer = member.entity.Layer();
    found.members.push_back(std::move(member));
  }
}

BlockDefinitions::Definition& BlockDefinitions::Find(const HostDocument& doc,
                                                     const std::string& blockName) {
  if (const auto it = definitions_.find(blockName); it != definitions_.end()) return it->second;
  Definition found;
  if (!blocks_) blocks_ = doc.Blocks();
  const HostBlocks& blocks = *blocks_;
  // The collection finds a name without regard to letter case; the name must match exactly.
  std::optional<HostBlock> named;
  try {
    named = blocks.Item(blockName);
  } catch (const HostError&) {
    // No such definition, or a refusal: the walk below tells which.
  }
  if (named && named->Name() == blockName) {
    Read(*named, found);
  } else {
    // Only where the collection gave another spelling, or nothing: the first definition of
    // exactly that name, by a walk over all of them.
    const std::int32_t n = blocks.Count();
    for (std::int32_t i = 0; i < n; ++i) {
      const HostBlock def = blocks.Item(i);
      if (def.Name() != blockName) continue;
      Read(def, found);
      break;
    }
  }
  return definitions_.emplace(blockName, std::move(found)).first->second;
}

bool BlockDefinitions::Extents(const HostDocument& doc, const std::string& blockName,
                               const std::function<std::string()>& referenceLayer, Variant& lower,
                               Variant& upper, Variant* base) {
  Definition& def = Find(doc, blockName);
  if (!def.found) return false;
  std::string shownOn;  // the reference's layer, for the entities on layer "0"
  if (referenceLayer) {
    shownOn = referenceLayer();
    if (layers_.Hidden(doc, shownOn)) return false;  // the whole reference is hidden
  }
  // The corners start at the first contributing box, not at the drawing's extents: a drawing
  // away from the origin need not enclose the definition's own geometry.
  Variant lo, up;
  int contributed = 0;
  for (Member& member : def.members) {
    if (!member.contributing) continue;
    const bool inherits = member.layer == kLayerZero && !shownOn.empty();
    if (layers_.Hidden(doc, inherits ? shownOn : member.layer)) continue;
    if (!member.box) {
      Variant p, q;
      member.entity.GetBoundingBox(p, q);
      member.box.emplace(std::move(p), std::move(q));
    }
    const auto& [p, q] = *member.box;
    if (contributed == 0) {
      lo = p;
      up = q;
    }
    ExtendCorners(lo, up, p, q);
    ++contributed;
  }
  if (contributed == 0) return false;
  lower = std::move(lo);
  upper = std::move(up);
  if (base != nullptr) {
    if (!def.base) def.base = def.block.Origin();
    *base = *def.base;
  }
  return true;
}

namespace {

// Reads the placement of a reference (through `read`) onto the measured definition.
template <class ReadPlacement>
bool PlaceReference(BlockDefinitions& defs, const HostDocument& doc, const std::string& name,
                    const std::function<std::string()>& referenceLayer, ReadPlacement read,
                    Variant& outline, double margin) {
  Variant lower, upper;
  Placement at;
  if (!defs.Extents(doc, name, referenceLayer, lower, upper, &at.base)) return false;
  read(at);
  outline = PlaceOutline(lower, upper, at, margin);
  return true;
}

}  // namespace

bool BlockOutline(BlockDefinitions& defs, const HostDocument& doc, const Variant& blockRef,
                  Variant& outline, double margin) {
  defs.failure = nullptr;
  try {
    const std::string name = LateGet(blockRef, "Name").ToText();
    return PlaceReference(
        defs, doc, name, [&] { return LateGet(blockRef, "Layer").ToText(); },
        [&](Placement& at) {
          at.insertion = LateGet(blockRef, "InsertionPoint");
          at.sx = LateGet(blockRef, "XScaleFactor").ToDouble();
          at.sy = LateGet(blockRef, "YScaleFactor").ToDouble();
          at.rotation = LateGet(blockRef, "Rotation").ToDouble();
        },
        outline, margin);
  } catch (const std::exception&) {
    defs.failure = std::current_exception();
    return false;
  }
}

bool BlockOutlineIntf(BlockDefinitions& defs, const HostDocument& doc,
                      const HostBlockReference& blockRef, Variant& outline, double margin) {
  defs.failure = nullptr;
  try {
    const std::string name = blockRef.Name();
    return PlaceReference(
        defs, doc, name, [&] { return blockRef.Layer(); },
        [&](Placement& at) {
          at.insertion = blockRef.InsertionPoint();
          at.sx = blockRef.XScaleFactor();
          at.sy = blockRef.YScaleFactor();
          at.rotation = blockRef.Rotation();
        },
        outline, margin);
  } catch (const std::exception&) {
    defs.failure = std::current_exception();
    return false;
  }
}

void DrawExplodedExtents(LayerStates& layers, const HostDocument& doc, const Variant& entity,
                         const std::function<void(std::string)>& show) {
  const Variant exploded = LateCall(entity, "Explode");
  if (exploded.IsArray()) {
    const std::int32_t lowIndex = exploded.LowerBound();
    const std::int32_t highIndex = exploded.UpperBound();
    // The exploded copies are temporary: whatever fails, none of them may stay in the drawing.
    std::vector<bool> deleted(exploded.Array().elements.size(), false);
    try {
      // Crossed on purpose: the upper corner starts at the drawing's lower extent and the lower
      // corner at its upper one, a box turned inside out that every piece widens. The pieces
      // normally lie within the drawing's extents, and the box ends as their union; past stale
      // extents, a side keeps its start value. Z keeps the start values.
      Variant upper = doc.GetVariable("extmin");
      Variant lower = doc.GetVariable("extmax");
      show(std::to_string(highIndex));
      int cnt = 0;
      // The pieces were shown as the reference showed them: those on layer "0" with its layer.
      std::optional<std::string> shownOn;
      for (std::int32_t i = lowIndex; i <= highIndex; ++i) {
        const Variant& e = exploded.At(i);
        if (IsContributingClass(LateGet(e, "EntityName").ToText())) {
          std::string layer = AsciiUpperCase(LateGet(e, "Layer").ToText());
          if (!shownOn) shownOn = AsciiUpperCase(LateGet(entity, "Layer").ToText());
          if (layer == kLayerZero) layer = *shownOn;
          // A reference on a hidden layer shows none of its pieces.
          if (layers.Shown(doc, *shownOn) && layers.Shown(doc, layer)) {
            Variant p, q;
            LateBoundingBox(e, p, q);
            ExtendCorners(lower, upper, p, q);
            ++cnt;
          }
        }
        LateCall(e, "Delete");
        deleted[static_cast<std::size_t>(i - lowIndex)] = true;
      }
      show("cnt=" + std::to_string(cnt));
      if (cnt > 0) AddClosedBox(doc, lower, upper);
    } catch (const std::exception&) {
      for (std::int32_t i = lowIndex; i <= highIndex; ++i) {
        if (deleted[static_cast<std::size_t>(i - lowIndex)]) continue;
        try {
          LateCall(exploded.At(i), "Delete");
        } catch (const std::exception&) {
          // Best effort: one refused deletion must not keep the others in the drawing.
        }
      }
      throw;
    }
  }
}

}  // namespace kestrel
