// The drawing's named tables: model space, block definitions and the paper space stand-in, and
// layers.

#include <optional>
#include <string>
#include <vector>

#include "sim/core.h"
#include "sim/objects.h"
#include "sim/sim_object.h"

namespace kestrel::sim {

namespace {

constexpr std::string_view kModelSpaceName = "*Model_Space";
// Paper space has no SpaceId in the drawing. It is represented by an empty optional, and this name
// is supplied here rather than read from the model.
constexpr std::string_view kPaperSpaceName = "*Paper_Space";

// ---------------------------------------------------------------------------------------------
// Model space, block definitions and the paper space stand-in.

class SimBlock final : public SimObject {
 public:
  SimBlock(std::shared_ptr<Core> core, std::optional<SpaceId> space)
      : SimObject(std::move(core), true), space_(space) {}

  [[nodiscard]] std::string name() const {
    return space_ ? core().drawing.space(*space_).name : std::string(kPaperSpaceName);
  }
  // Every Add member and InsertBlock reach this through Added, so the refusal for paper space
  // lives in one place.
  [[nodiscard]] SpaceId space() const {
    if (!space_) Refuse(HostErrorCode::kFailed, "paper space takes no entities");
    return *space_;
  }
  // The common end of all members that create entities. space() is evaluated before Add runs, so a
  // refusal leaves drawing and history untouched. The entity must be in the drawing first, because
  // its id is what the history records and what the returned object wraps.
  Variant Added(Geometry g) {
    const EntityId id = core().drawing.Add(space(), std::move(g));
    core().history.Added(id);
    core().Changed();
    return Variant(MakeEntity(corePtr(), id));
  }

 protected:
  const MemberTable& Members() const override;

 private:
  std::optional<SpaceId> space_;
};

// The table is built once and shared by all blocks. The lambdas receive the object as a parameter
// and must not capture state of a particular block.
const MemberTable& SimBlock::Members() const {
  using B = SimBlock;
  static const MemberTable table =
      TableBuilder<B>()
          .Get("Name", [](B& b, Args) { return Variant(b.name()); })
          // The base point the definition's geometry is placed relative to; read-only.
          .Get("Origin",
               [](B& b, Args) {
                 // Paper space has no stored base, so it reports a default Vec3.
                 return FromVec3(b.space_ ? b.core().drawing.space(*b.space_).base : Vec3{});
               })
          .Get("Count",
               [](B& b, Args) {
                 if (!b.space_) return Variant(std::int32_t{0});
                 return Int(b.core().drawing.LiveCount(*b.space_));
               })
          .Get("_NewEnum",
               [](B& b, Args) {
                 // The ids are copied before the enumerator is made, so entities added while a
                 // caller iterates do not join that enumeration.
                 std::vector<EntityId> items;
                 const std::size_t n = b.space_ ? b.core().drawing.LiveCount(*b.space_) : 0;
                 items.reserve(n);
                 for (std::size_t i = 0; i < n; ++i) {
                   items.push_back(b.core().drawing.LiveMember(*b.space_, i));
                 }
                 return Variant(MakeEnumerator(b.corePtr(), std::move(items)));
               })
          .Call(
              "Item",
              [](B& b, Args a) {
                // Paper space counts as zero members. The code below relies on Position refusing
                // any index against a count of zero, because *b.space_ has no value then.
                const std::size_t n = b.space_ ? b.core().drawing.LiveCount(*b.space_) : 0;
                const std::size_t i = Position(Arg(a, 0), n);
                return Variant(MakeEntity(b.corePtr(), b.core().drawing.LiveMember(*b.space_, i)));
              })
          .Call("AddLine",
                [](B& b, Args a) {
                  // Braced initialisation runs left to right, so when both points are bad the
                  // refusal names argument 0.
                  return b.Added(LineGeom{ToVec3(Arg(a, 0), 0), ToVec3(Arg(a, 1), 1)});
                })
          .Call("AddCircle",
                [](B& b, Args a) {
                  const double r = Arg(a, 1).ToDouble();
                  // Written as a negation so that NaN is refused too; r <= 0 would let it through.
                  // The radius is checked before the centre is converted.
                  if (!(r > 0))
                    Refuse(HostErrorCode::kInvalidArgument, "radius must be positive", 1);
                  return b.Added(CircleGeom{ToVec3(Arg(a, 0), 0), r});
                })
          .Call("AddLightWeightPolyline",
                [](B& b, Args a) {
                  const Variant& coords = Arg(a, 0);
                  if (!coords.IsArray()) Refuse(HostErrorCode::kInvalidArgument, "coordinates", 0);
                  const std::vector<double> xy = ToDoubles(coords);
                  // The coordinates are a flat x, y list: 4 numbers make two vertices, 6 make
                  // three, and 5 are refused because the last x has no y.
                  if (xy.size() % 2 != 0 || xy.size() < 4) {
                    Refuse(HostErrorCode::kInvalidArgument, "at least two x, y vertices", 0);
                  }
                  PolylineGeom g;
                  for (std::size_t i = 0; i < xy.size(); i += 2)
                    g.vertices.push_back({xy[i], xy[i + 1]});
                  return b.Added(std::move(g));
                })
          .Call("InsertBlock",
                [](B& b, Args a) {
                  InsertGeom g;
                  g.at = ToVec3(Arg(a, 0), 0);
                  const std::string name = Arg(a, 1).ToText();
                  const auto def = b.core().drawing.FindBlock(name);
                  // Model space is a space like the definitions but cannot be inserted as a block,
                  // so finding it counts as finding nothing.
                  if (!def || *def == kModelSpace) {
                    Refuse(HostErrorCode::kInvalidArgument, "no block named " + name, 1);
                  }
                  // Stores the name as the drawing spells it, not as the caller typed it.
                  g.block = b.core().drawing.space(*def).name;
                  g.sx() = Arg(a, 2).ToDouble();
                  g.sy() = Arg(a, 3).ToDouble();
                  g.sz() = Arg(a, 4).ToDouble();
                  // Negative factors pass; only an exact zero is refused. The refusal names
                  // argument 2 whichever of the three factors was zero.
                  if (g.sx() == 0 || g.sy() == 0 || g.sz() == 0) {
                    Refuse(HostErrorCode::kInvalidArgument, "a scale factor of zero", 2);
                  }
                  // The angle is stored as given, without a unit conversion here.
                  g.rotation() = Arg(a, 5).ToDouble();
                  return b.Added(std::move(g));
                })
          .Build();
  return table;
}

// Presents the drawing's spaces plus paper space as one collection, so its count is one more than
// the drawing's own. Item makes a new SimBlock on each call; two look-ups of one block give two
// objects over the same space.
class SimBlocks final : public SimObject {
 public:
  explicit SimBlocks(std::shared_ptr<Core> core) : SimObject(std::move(core), true) {}

 protected:
  const MemberTable& Members() const override {
    using B = SimBlocks;
    // *Model_Space, *Paper_Space, then the definitions (spaces 1..n-1).
    static const MemberTable table =
        TableBuilder<B>()
            .Get("Count", [](B& b, Args) { return Int(b.core().drawing.spaceCount() + 1); })
            .Call("Item",
                  [](B& b, Args a) {
                    const Variant& index = Arg(a, 0);
                    std::optional<SpaceId> space;
                    if (index.IsText()) {
                      const std::string name = index.ToText();
                      // Paper space is tested by name before the drawing is asked, as the drawing
                      // has no space to return for it.
                      if (EqualsIgnoreAsciiCase(name, kPaperSpaceName)) {
                        return Variant(MakeBlock(b.corePtr(), std::nullopt));
                      }
                      space = b.core().drawing.FindBlock(name);
                      // A match from the drawing wins; the fixed model space name is a fallback,
                      // accepted in any ASCII case.
                      if (!space && EqualsIgnoreAsciiCase(name, kModelSpaceName))
                        space = kModelSpace;
                      if (!space)
                        Refuse(HostErrorCode::kInvalidArgument, "no block named " + name, 0);
                    } else {
                      const std::size_t i = Position(index, b.core().drawing.spaceCount() + 1);
                      if (i == 1) {
                        return Variant(MakeBlock(b.corePtr(), std::nullopt));
                      }
                      // Paper space takes position 1 and shifts the definitions up by one. With
                      // three spaces the valid positions are 0 to 3: 0 gives space 0, 1 gives
                      // paper space, 2 gives space 1 and 3 gives space 2. This mapping and the
                      // Count above must change together.
                      space = static_cast<SpaceId>(i == 0 ? 0 : i - 1);
                    }
                    return Variant(MakeBlock(b.corePtr(), space));
                  })
            .Build();
    return table;
  }
};

// ---------------------------------------------------------------------------------------------
// Layers.

class SimLayer final : public SimObject {
 public:
  // Holds the layer's name, not a pointer into the drawing, so the object can outlive the layer it
  // stands for.
  SimLayer(std::shared_ptr<Core> core, std::string name)
      : SimObject(std::move(core), true), name_(std::move(name)) {}
  // Looks the layer up afresh for each access and refuses once it is gone. Use the reference at
  // once rather than keeping it across calls that may change the layer table.
  [[nodiscard]] Layer& layer() const {
    Layer* l = core().drawing.FindLayer(name_);
    if (l == nullptr) Refuse(HostErrorCode::kObjectErased, "the layer is gone");
    return *l;
  }

 protected:
  const MemberTable& Members() const override {
    using L = SimLayer;
    static const MemberTable table =
        TableBuilder<L>()
            .Get("Name", [](L& l, Args) { return Variant(l.layer().name); })
            .Get("LayerOn", [](L& l, Args) { return Bool16(l.layer().on); })
            .Put("LayerOn",
                 [](L& l, const Variant& v, Args) {
                   // Changed() runs on every successful put, even when the value stays the same. A
                   // value that fails to convert throws first, so neither the layer nor the change
                   // notice is touched. Freeze and Lock follow the same pattern.
                   l.layer().on = v.ToBool();
                   l.core().Changed();
                 })
            .Get("Freeze", [](L& l, Args) { return Bool16(l.layer().frozen); })
            .Put("Freeze",
                 [](L& l, const Variant& v, Args) {
                   l.layer().frozen = v.ToBool();
                   l.core().Changed();
                 })
            .Get("Lock", [](L& l, Args) { return Bool16(l.layer().locked); })
            .Put("Lock",
                 [](L& l, const Variant& v, Args) {
                   l.layer().locked = v.ToBool();
                   l.core().Changed();
                 })
            .Build();
    return table;
  }

 private:
  std::string name_;
};

// Resolves a name or a position to a layer name and hands that to a new SimLayer, which does its
// own look-up from then on.
class SimLayers final : public SimObject {
 public:
  explicit SimLayers(std::shared_ptr<Core> core) : SimObject(std::move(core), true) {}

 protected:
  const MemberTable& Members() const override {
    using L = SimLayers;
    static const MemberTable table =
        TableBuilder<L>()
            .Get("Count", [](L& l, Args) { return Int(l.core().drawing.layers().size()); })
            .Call("Item",
                  [](L& l, Args a) {
                    const Variant& index = Arg(a, 0);
                    const auto& layers = l.core().drawing.layers();
                    std::string name;
                    if (index.IsText()) {
                      const Layer* found = l.core().drawing.FindLayer(index.ToText());
                      if (found == nullptr)
                        Refuse(HostErrorCode::kInvalidArgument, "no layer " + index.ToText(), 0);
                      // Takes the name from the table instead of the caller's text, so the later
                      // look-ups by SimLayer use the stored spelling.
                      name = found->name;
                    } else {
                      // The result of Position is used directly as a vector index, so it must be
                      // zero-based and below layers.size().
                      name = layers[Position(index, layers.size())].name;
                    }
                    return Variant(
                        DispatchPtr(std::make_shared<SimLayer>(l.corePtr(), std::move(name))));
                  })
            .Build();
    return table;
  }
};

}  // namespace

// Pass std::nullopt for paper space. The id is not checked here; it is first used when a member
// reads the drawing.
DispatchPtr MakeBlock(const std::shared_ptr<Core>& core, std::optional<SpaceId> space) {
  return std::make_shared<SimBlock>(core, space);
}
DispatchPtr MakeBlocks(const std::shared_ptr<Core>& core) {
  return std::make_shared<SimBlocks>(core);
}
DispatchPtr MakeLayers(const std::shared_ptr<Core>& core) {
  return std::make_shared<SimLayers>(core);
}

}  // namespace kestrel::sim
