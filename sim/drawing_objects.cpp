// The host's objects over the drawing: application, state, document, blocks, layers, selection
// set, utility and entities.

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_set>

#include "host/identifiers.h"
#include "sim/core.h"
#include "sim/model/kernel.h"
#include "sim/sim_object.h"

namespace kestrel::sim {

namespace {

constexpr double kNoExtents = 1e20;  // what an empty drawing reports as its extents
constexpr std::string_view kModelSpaceName = "*Model_Space";
constexpr std::string_view kPaperSpaceName = "*Paper_Space";
constexpr std::string_view kSelectPrompt = "Select objects:";

// Reads an optional text argument: one that was not given becomes an empty string, so prompts and
// dialog fields can be left out by the caller.
std::string TextArg(Args args, std::size_t i) {
  const Variant& v = Arg(args, i);
  return Given(v) ? v.ToText() : std::string();
}

Variant Bool16(bool b) { return Variant(b); }
// Counts cross to the automation side as 32-bit integers, so n must not exceed 2147483647.
Variant Int(std::size_t n) { return Variant(static_cast<std::int32_t>(n)); }

template <class T>
std::shared_ptr<T> Make(const std::shared_ptr<Core>& core) {
  // Serves the objects that need only the core. SimEntity, SimBlock and SimLayer take a second
  // constructor argument and are created with std::make_shared directly.
  return std::make_shared<T>(core);
}

// ---------------------------------------------------------------------------------------------
// Prompts answered by the user.

Answer Ask(Core& core, PromptKind kind, std::string text, std::optional<Vec3> base = {}) {
  // The answer is returned from the call itself, so the automation call that prompts does not
  // finish until the user has responded. CurrentUser falls back to the script when no other user
  // is set.
  return core.CurrentUser().Respond(Prompt{kind, std::move(text), base});
}

// For an answer of a kind the prompt cannot use. It reports kFailed, which keeps it apart from a
// cancel, reported as kCancelled. Since it does not return, it can end a function or lambda that
// owes a value.
[[noreturn]] void Unfit(std::string_view prompt) {
  Refuse(HostErrorCode::kFailed, "the user's answer does not fit a " + std::string(prompt));
}

// Turns the handle in a user's answer into an id. An entity inside a block definition is refused
// like an unknown handle, because only model space can be picked from. Visibility and layer state
// are not looked at here.
EntityId PickableByHandle(const Core& core, Handle h) {
  const auto id = core.drawing.FindByHandle(h);
  if (!id || core.drawing.entity(*id).owner != kModelSpace) {
    Refuse(HostErrorCode::kFailed, "no live model-space entity with handle " + HandleText(h));
  }
  return *id;
}

// Reduces several kinds of answer to one point. Both picks that carry a point give that point; a
// pick by handle alone gives the entity's FirstPoint, for a line its start. A cancel and an
// unsuitable answer are refused with different codes.
Vec3 PointAnswer(Core& core, const Answer& a, std::string_view prompt) {
  if (const auto* p = std::get_if<PickPoint>(&a)) return p->point;
  if (const auto* p = std::get_if<PickEntityAt>(&a)) return p->point;
  if (const auto* p = std::get_if<PickEntity>(&a)) {
    return FirstPoint(core.drawing.entity(PickableByHandle(core, p->handle)));
  }
  if (std::holds_alternative<Cancel>(a)) Refuse(HostErrorCode::kCancelled, "cancelled by the user");
  Unfit(prompt);
}

// ---------------------------------------------------------------------------------------------
// Selection filters: group codes and patterns side by side.

Filter ParseFilter(const Variant& types, const Variant& data, int typesArg) {
  // Pairs the two arrays by position: types {0, 8} with data {"LINE", "TEST"} give (0, "LINE") and
  // (8, "TEST"). Leaving out both arguments gives a filter without pairs, while leaving out just
  // one is refused.
  Filter f;
  if (!Given(types) && !Given(data)) return f;
  if (!Given(types) || !Given(data) || !types.IsArray() || !data.IsArray()) {
    Refuse(HostErrorCode::kInvalidArgument, "filter types and data must both be arrays", typesArg);
  }
  const VariantArray& t = types.Array();
  const VariantArray& v = data.Array();
  // Entries belong together by index, so the lower bounds have to agree as well as the lengths.
  // The refusal names typesArg + 1 because the data array directly follows the types in each
  // caller's argument list.
  if (t.lowerBound != v.lowerBound || t.elements.size() != v.elements.size()) {
    Refuse(HostErrorCode::kInvalidArgument, "filter arrays of different bounds", typesArg + 1);
  }
  for (std::size_t i = 0; i < t.elements.size(); ++i) {
    f.pairs.emplace_back(t.elements[i].ToInt32(), v.elements[i].ToText());
  }
  return f;
}

std::vector<Vec2> ParsePolygon(const Variant& points, int argIndex) {
  if (!points.IsArray())
    Refuse(HostErrorCode::kInvalidArgument, "points must be an array", argIndex);
  const std::vector<double> xyz = ToDoubles(points);
  // The array is flat, three numbers to a point: 9 numbers make the smallest polygon, while 6 are
  // too few and 10 leave a point incomplete.
  if (xyz.size() % 3 != 0 || xyz.size() < 9) {
    Refuse(HostErrorCode::kInvalidArgument, "a polygon needs at least three x, y, z points",
           argIndex);
  }
  std::vector<Vec2> polygon;
  // Selection works in plan, so each z value is read over and dropped.
  for (std::size_t i = 0; i < xyz.size(); i += 3) polygon.push_back({xyz[i], xyz[i + 1]});
  return polygon;
}

// Decides whether a user could select the entity at all. The filter is a separate test, made by
// the caller.
bool Selectable(const Drawing& d, const Entity& e) {
  if (e.erased || !e.visible || e.owner != kModelSpace) return false;
  const Layer* layer = d.FindLayer(e.layer);
  // A layer name the drawing does not know hides nothing. A known layer must be both on and not
  // frozen; either state alone is enough to hide the entity.
  return layer == nullptr || (layer->on && !layer->frozen);
}

// Appends to the selection and keeps the order in which entities were first chosen. With {4, 7}
// selected, adding {7, 9, 9} gives {4, 7, 9}. Nothing is removed here, so successive selections
// accumulate until Clear.
void AddToSelection(Core& core, const std::vector<EntityId>& ids) {
  std::unordered_set<EntityId> have(core.selection.begin(), core.selection.end());
  for (EntityId id : ids) {
    // The insert both tests and records the id, so a repeat inside ids is caught as well as one
    // already selected.
    if (have.insert(id).second) core.selection.push_back(id);
  }
}

// ---------------------------------------------------------------------------------------------

std::vector<EntityId> LiveMembers(const Drawing& d, SpaceId space) {
  std::vector<EntityId> out;
  for (EntityId id : d.space(space).members) {
    if (!d.entity(id).erased) out.push_back(id);
  }
  return out;
}

// Checks a zero-based index from the automation side and turns it into a position. With a count of
// 0 every index is refused, which callers rely on before they index or dereference.
std::size_t Position(const Variant& index, std::size_t count) {
  const std::int32_t i = index.ToInt32();
  // The sign is tested first so that the cast only sees values it can represent.
  if (i < 0 || static_cast<std::size_t>(i) >= count) {
    Refuse(HostErrorCode::kInvalidArgument, "index " + std::to_string(i) + " out of range", 0);
  }
  return static_cast<std::size_t>(i);
}

// ---------------------------------------------------------------------------------------------
// Entities.

class SimEntity final : public SimObject {
 public:
  // Keeps the id rather than a pointer to the entity and looks it up in the drawing at each
  // access. Two objects made for the same id therefore show the same entity, and a change through
  // one is seen through the other.
  SimEntity(std::shared_ptr<Core> core, EntityId id) : SimObject(std::move(core), true), id_(id) {}

  [[nodiscard]] EntityId id() const noexcept { return id_; }
  [[nodiscard]] const Entity& entity() const { return core().drawing.entity(id_); }
  template <class G>
  [[nodiscard]] G geom() const {
    // Returns a copy, which the setters edit and hand back to SetGeom. Asking for the wrong kind
    // throws std::bad_variant_access; the tables prevent that, since each one asks only for the
    // kind it was built for.
    return std::get<G>(entity().geom);
  }
  template <class G>
  void SetGeom(G g) {
    // The drawing has to hold the new geometry before Changed runs, because the sinks are told at
    // that moment and may read the entity.
    core().drawing.SetGeometry(id_, std::move(g));
    core().Changed();
  }

 protected:
  const MemberTable& Members() const override;
  // Only lines, block references and attribute definitions answer to an interface id of their own
  // kind. The test uses the entity's current geometry, so an object for a circle does not pass as
  // a line.
  bool Accepts(const Guid& iid) const override {
    const Geometry& g = entity().geom;
    return (iid == ids::kIidLine && std::holds_alternative<LineGeom>(g)) ||
           (iid == ids::kIidBlockReference && std::holds_alternative<InsertGeom>(g)) ||
           (iid == ids::kIidAttributeDefinition && std::holds_alternative<AttdefGeom>(g));
  }
  void CheckAlive() const override {
    // An erased entity can still be looked up by its id. That is what lets an old reference be
    // refused with kObjectErased instead of failing in the lookup.
    if (entity().erased) Refuse(HostErrorCode::kObjectErased, "the entity was deleted");
  }

 private:
  EntityId id_;
};

// The members shared by all kinds. Each kind's table starts from a fresh result of this function
// and adds its own, so a member added here appears on every entity.
MemberTable CommonEntityMembers() {
  using E = SimEntity;
  return TableBuilder<E>()
      .Get("ObjectName", [](E& e, Args) { return Variant(ClassName(e.entity().geom)); })
      .Get("EntityName", [](E& e, Args) { return Variant(ClassName(e.entity().geom)); })
      .Get("Handle", [](E& e, Args) { return Variant(HandleText(e.entity().handle)); })
      .Get("Layer", [](E& e, Args) { return Variant(e.entity().layer); })
      .Put("Layer",
           [](E& e, const Variant& v, Args) {
             const Layer* layer = e.core().drawing.FindLayer(v.ToText());
             if (layer == nullptr)
               Refuse(HostErrorCode::kInvalidArgument, "no layer " + v.ToText());
             // Stores the name as the layer itself spells it, not as the caller typed it. The
             // layer must exist, so an entity cannot be moved to an unknown one this way.
             e.core().drawing.props(e.id()).layer = layer->name;
             e.core().Changed();
           })
      .Get("Linetype", [](E& e, Args) { return Variant(e.entity().linetype); })
      .Put("Linetype",
           [](E& e, const Variant& v, Args) {
             // Taken as given: unlike a layer name, it is not looked up first.
             e.core().drawing.props(e.id()).linetype = v.ToText();
             e.core().Changed();
           })
      .Get("Color", [](E& e, Args) { return Variant(e.entity().color); })
      .Put("Color",
           [](E& e, const Variant& v, Args) {
             const std::int32_t c = v.ToInt32();
             // Both ends are allowed, so 0 and 256 pass and 257 does not. The test comes before
             // the writable properties are fetched, and a refused colour changes nothing.
             if (c < 0 || c > 256) Refuse(HostErrorCode::kInvalidArgument, "colour out of range");
             e.core().drawing.props(e.id()).color = c;
             e.core().Changed();
           })
      .Get("Visible", [](E& e, Args) { return Bool16(e.entity().visible); })
      .Put("Visible",
           [](E& e, const Variant& v, Args) {
             e.core().drawing.props(e.id()).visible = v.ToBool();
             e.core().Changed();
           })
      .Call("Update", [](E&, Args) { return Variant(); })
      .Call("Delete",
            [](E& e, Args) {
              // The id stays in the selection if the entity was selected. This object also lives
              // on, but its CheckAlive now refuses.
              e.core().drawing.Erase(e.id());
              e.core().Changed();
              return Variant();
            })
      .Call("Copy",
            [](E& e, Args) {
              // The copy gets its own id, and the object returned stands for it; this object still
              // stands for the original.
              const EntityId copy = e.core().drawing.Copy(e.id());
              e.core().Changed();
              return Variant(MakeEntity(e.corePtr(), copy));
            })
      .Call("IntersectWith",
            [](E& e, Args a) {
              // The argument can be any automation object, so the cast sorts out layers, blocks
              // and the like. The raw pointer stays good for the call because the argument still
              // holds its reference.
              auto* other = dynamic_cast<SimEntity*>(Arg(a, 0).ToDispatch().get());
              // An id means something only within its own drawing. Without the core comparison, an
              // entity of another host would be looked up here under its number and give some
              // unrelated entity.
              if (other == nullptr || &other->core() != &e.core()) {
                Refuse(HostErrorCode::kInvalidArgument, "not an entity of this drawing", 0);
              }
              // CheckAlive looks only at the object's own entity, so the one passed in needs its
              // own test.
              if (other->entity().erased) {
                Refuse(HostErrorCode::kObjectErased, "the other entity was deleted", 0);
              }
              if (Arg(a, 1).ToInt32() != 0) {
                Refuse(HostErrorCode::kInvalidArgument, "only extension option 0 is supported", 1);
              }
              // The points are returned flat, three numbers each: crossings at (1, 2, 0) and (3,
              // 4, 0) give 1, 2, 0, 3, 4, 0. Entities that do not meet give an empty array, not an
              // error.
              std::vector<Variant> xyz;
              for (const Vec3& p : IntersectWith(e.core().drawing, e.entity(), other->entity())) {
                xyz.emplace_back(p.x);
                xyz.emplace_back(p.y);
                xyz.emplace_back(p.z);
              }
              return MakeArray(VarType::kDouble, 0, std::move(xyz));
            })
      .Call("GetBoundingBox",
            [](E& e, Args a) {
              // The corners go back through the caller's own arguments, which are indexed directly
              // below, so their number is checked first.
              if (a.size() < 2) Refuse(HostErrorCode::kInvalidArgument, "two points by reference");
              const auto box = BoundingBox(e.core().drawing, e.entity());
              if (!box) Refuse(HostErrorCode::kFailed, "the entity has no extents");
              // Written only once the box is known, so a refused call leaves both arguments as
              // they were.
              a[0] = FromVec3(box->min);
              a[1] = FromVec3(box->max);
              return Variant();
            })
      .Call("Explode",
            [](E& e, Args) {
              const std::vector<EntityId> parts = Explode(e.core().drawing, e.id());
              // Called once after the whole explosion, so the sinks get the changes together and
              // the returned parts are already announced.
              e.core().Changed();
              std::vector<Variant> out;
              for (EntityId id : parts) out.emplace_back(MakeEntity(e.corePtr(), id));
              return MakeArray(VarType::kVariant, 0, std::move(out));
            })
      .Build();
}

MemberTable LineMembers() {
  using E = SimEntity;
  return TableBuilder<E>(CommonEntityMembers())
      .Get("StartPoint", [](E& e, Args) { return FromVec3(e.geom<LineGeom>().start); })
      .Put("StartPoint",
           [](E& e, const Variant& v, Args) {
             // Edits a copy of the whole line and stores it back, which keeps the other end. If
             // the value is no point, the conversion throws before SetGeom and the line stays as
             // it was.
             auto g = e.geom<LineGeom>();
             g.start = ToVec3(v, 0);
             e.SetGeom(g);
           })
      .Get("EndPoint", [](E& e, Args) { return FromVec3(e.geom<LineGeom>().end); })
      .Put("EndPoint",
           [](E& e, const Variant& v, Args) {
             auto g = e.geom<LineGeom>();
             g.end = ToVec3(v, 0);
             e.SetGeom(g);
           })
      .Build();
}

// The geometry of a circle can be read but not set through automation. The same holds for arcs,
// texts, block references and attribute definitions.
MemberTable CircleMembers() {
  using E = SimEntity;
  return TableBuilder<E>(CommonEntityMembers())
      .Get("Center", [](E& e, Args) { return FromVec3(e.geom<CircleGeom>().center); })
      .Get("Radius", [](E& e, Args) { return Variant(e.geom<CircleGeom>().radius); })
      .Build();
}

// The angles are passed on as stored, in radians, with no conversion to degrees.
MemberTable ArcMembers() {
  using E = SimEntity;
  return TableBuilder<E>(CommonEntityMembers())
      .Get("Center", [](E& e, Args) { return FromVec3(e.geom<ArcGeom>().center); })
      .Get("Radius", [](E& e, Args) { return Variant(e.geom<ArcGeom>().radius); })
      .Get("StartAngle", [](E& e, Args) { return Variant(e.geom<ArcGeom>().startAngle); })
      .Get("EndAngle", [](E& e, Args) { return Variant(e.geom<ArcGeom>().endAngle); })
      .Build();
}

MemberTable PolylineMembers() {
  using E = SimEntity;
  return TableBuilder<E>(CommonEntityMembers())
      .Get("Closed", [](E& e, Args) { return Bool16(e.geom<PolylineGeom>().closed); })
      .Put("Closed",
           [](E& e, const Variant& v, Args) {
             auto g = e.geom<PolylineGeom>();
             g.closed = v.ToBool();
             e.SetGeom(std::move(g));
           })
      .Get("Coordinates",
           [](E& e, Args) {
             // Vertices are flattened to x, y pairs without z, which Elevation reports once for
             // the whole polyline. A closed rectangle of four corners gives eight numbers; the
             // first corner is not repeated at the end.
             std::vector<double> xy;
             for (const Vec2& p : e.geom<PolylineGeom>().vertices) {
               xy.push_back(p.x);
               xy.push_back(p.y);
             }
             return MakeCoordList(xy);
           })
      .Get("Elevation", [](E& e, Args) { return Variant(e.geom<PolylineGeom>().elevation); })
      .Build();
}

MemberTable TextMembers() {
  using E = SimEntity;
  return TableBuilder<E>(CommonEntityMembers())
      .Get("TextString", [](E& e, Args) { return Variant(e.geom<TextGeom>().text); })
      .Get("InsertionPoint", [](E& e, Args) { return FromVec3(e.geom<TextGeom>().position); })
      .Get("Height", [](E& e, Args) { return Variant(e.geom<TextGeom>().height); })
      .Build();
}

// The three scale factors are reported separately and need not be equal. They can be negative too,
// as InsertBlock refuses only zero.
MemberTable InsertMembers() {
  using E = SimEntity;
  return TableBuilder<E>(CommonEntityMembers())
      .Get("Name", [](E& e, Args) { return Variant(e.geom<InsertGeom>().block); })
      .Get("InsertionPoint", [](E& e, Args) { return FromVec3(e.geom<InsertGeom>().at); })
      .Get("XScaleFactor", [](E& e, Args) { return Variant(e.geom<InsertGeom>().sx); })
      .Get("YScaleFactor", [](E& e, Args) { return Variant(e.geom<InsertGeom>().sy); })
      .Get("ZScaleFactor", [](E& e, Args) { return Variant(e.geom<InsertGeom>().sz); })
      .Get("Rotation", [](E& e, Args) { return Variant(e.geom<InsertGeom>().rotation); })
      .Build();
}

MemberTable AttdefMembers() {
  using E = SimEntity;
  return TableBuilder<E>(CommonEntityMembers())
      .Get("Constant", [](E& e, Args) { return Bool16(e.geom<AttdefGeom>().constant); })
      .Get("TagString", [](E& e, Args) { return Variant(e.geom<AttdefGeom>().tag); })
      .Get("PromptString", [](E& e, Args) { return Variant(e.geom<AttdefGeom>().prompt); })
      .Get("TextString", [](E& e, Args) { return Variant(e.geom<AttdefGeom>().defaultText); })
      .Build();
}

// Picks the table by the variant's index at each call: a line has index 0 and takes the first
// table, a block reference has index 5 and takes the sixth. The tables are built once, on first
// use.
const MemberTable& SimEntity::Members() const {
  // One table per kind, in the order of the Geometry alternatives.
  static const std::vector<MemberTable> tables = [] {
    std::vector<MemberTable> t;
    t.push_back(LineMembers());
    t.push_back(CircleMembers());
    t.push_back(ArcMembers());
    t.push_back(PolylineMembers());
    t.push_back(TextMembers());
    t.push_back(InsertMembers());
    t.push_back(AttdefMembers());
    return t;
  }();
  // Stops the build when a kind is added without a table. It does not notice alternatives being
  // reordered; the pushes above must then follow, or the members would ask for a kind the entity
  // does not hold.
  static_assert(std::variant_size_v<Geometry> == 7);
  return tables.at(entity().geom.index());
}

// ---------------------------------------------------------------------------------------------
// Model space, block definitions and the paper space stand-in.

class SimBlock final : public SimObject {
 public:
  // An empty space stands for paper space, which has no space of its own in the drawing. It
  // reports its name and a count of 0, and takes no entities.
  SimBlock(std::shared_ptr<Core> core, std::optional<SpaceId> space)
      : SimObject(std::move(core), true), space_(space) {}

  [[nodiscard]] std::string name() const {
    return space_ ? core().drawing.space(*space_).name : std::string(kPaperSpaceName);
  }
  [[nodiscard]] std::vector<EntityId> live() const {
    return space_ ? LiveMembers(core().drawing, *space_) : std::vector<EntityId>{};
  }
  // The gate for adding: it turns the empty paper space into a refusal before anything reaches the
  // drawing. Reading members test space_ themselves, since an empty answer suits them better than
  // an error.
  [[nodiscard]] SpaceId space() const {
    if (!space_) Refuse(HostErrorCode::kFailed, "paper space takes no entities");
    return *space_;
  }
  // The common end of the Add and Insert calls. It adds the geometry, tells the sinks and wraps
  // the new id, so the caller receives an entity that has already been announced.
  Variant Added(Geometry g) {
    const EntityId id = core().drawing.Add(space(), std::move(g));
    core().Changed();
    return Variant(MakeEntity(corePtr(), id));
  }

 protected:
  const MemberTable& Members() const override;

 private:
  std::optional<SpaceId> space_;
};

const MemberTable& SimBlock::Members() const {
  using B = SimBlock;
  static const MemberTable table =
      TableBuilder<B>()
          .Get("Name", [](B& b, Args) { return Variant(b.name()); })
          .Get("Count",
               [](B& b, Args) {
                 if (!b.space_) return Variant(std::int32_t{0});
                 // Erased entities are not counted, and Item numbers only the live ones. Deleting
                 // item 0 therefore moves the others down by one, so a loop that deletes by index
                 // should run from the last to the first.
                 return Int(b.core().drawing.LiveCount(*b.space_));
               })
          .Call(
              "Item",
              [](B& b, Args a) {
                // Paper space counts as 0, so Position refuses any index and the dereference of
                // space_ below is never reached without a value.
                const std::size_t n = b.space_ ? b.core().drawing.LiveCount(*b.space_) : 0;
                const std::size_t i = Position(Arg(a, 0), n);
                return Variant(MakeEntity(b.corePtr(), b.core().drawing.LiveMember(*b.space_, i)));
              })
          .Call("AddLine",
                [](B& b, Args a) {
                  return b.Added(LineGeom{ToVec3(Arg(a, 0), 0), ToVec3(Arg(a, 1), 1)});
                })
          .Call("AddCircle",
                [](B& b, Args a) {
                  const double r = Arg(a, 1).ToDouble();
                  // Written as a negation so that NaN is refused too; r <= 0 would be false for it
                  // and let it through.
                  if (!(r > 0))
                    Refuse(HostErrorCode::kInvalidArgument, "radius must be positive", 1);
                  return b.Added(CircleGeom{ToVec3(Arg(a, 0), 0), r});
                })
          .Call("AddLightWeightPolyline",
                [](B& b, Args a) {
                  const Variant& coords = Arg(a, 0);
                  if (!coords.IsArray()) Refuse(HostErrorCode::kInvalidArgument, "coordinates", 0);
                  const std::vector<double> xy = ToDoubles(coords);
                  // Four numbers make the shortest polyline, a single segment. An odd count such
                  // as 5 would leave the last vertex without its y.
                  if (xy.size() % 2 != 0 || xy.size() < 4) {
                    Refuse(HostErrorCode::kInvalidArgument, "at least two x, y vertices", 0);
                  }
                  // Only the vertices are filled in; the closed flag and the elevation keep their
                  // defaults, and Closed can be set afterwards on the returned entity.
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
                  // Model space can be found by name like a block, but it is the drawing itself
                  // and may not be inserted.
                  if (!def || *def == kModelSpace) {
                    Refuse(HostErrorCode::kInvalidArgument, "no block named " + name, 1);
                  }
                  // Takes the definition's own spelling, so the reference matches the block's name
                  // however the caller wrote it.
                  g.block = b.core().drawing.space(*def).name;
                  g.sx = Arg(a, 2).ToDouble();
                  g.sy = Arg(a, 3).ToDouble();
                  g.sz = Arg(a, 4).ToDouble();
                  // A zero factor would flatten the block along that axis, while a negative one
                  // mirrors it and is allowed. The refusal names argument 2, the first factor,
                  // whichever of the three is zero.
                  if (g.sx == 0 || g.sy == 0 || g.sz == 0) {
                    Refuse(HostErrorCode::kInvalidArgument, "a scale factor of zero", 2);
                  }
                  g.rotation = Arg(a, 5).ToDouble();
                  return b.Added(std::move(g));
                })
          .Build();
  return table;
}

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
                    // Text is taken as a block name, and any other value as a position in the
                    // collection.
                    const Variant& index = Arg(a, 0);
                    std::optional<SpaceId> space;
                    if (index.IsText()) {
                      const std::string name = index.ToText();
                      // Tested before the drawing is searched, because paper space has no SpaceId
                      // that a search could return.
                      if (EqualsIgnoreAsciiCase(name, kPaperSpaceName)) {
                        return Variant(
                            DispatchPtr(std::make_shared<SimBlock>(b.corePtr(), std::nullopt)));
                      }
                      space = b.core().drawing.FindBlock(name);
                      // Model space is found by its usual name even when the drawing's own lookup
                      // does not know it by that name.
                      if (!space && EqualsIgnoreAsciiCase(name, kModelSpaceName))
                        space = kModelSpace;
                      if (!space)
                        Refuse(HostErrorCode::kInvalidArgument, "no block named " + name, 0);
                    } else {
                      // One more than the number of spaces, as in Count, because paper space takes
                      // a position without being a space of the drawing.
                      const std::size_t i = Position(index, b.core().drawing.spaceCount() + 1);
                      if (i == 1) {
                        return Variant(
                            DispatchPtr(std::make_shared<SimBlock>(b.corePtr(), std::nullopt)));
                      }
                      // Positions after paper space are shifted by one: 0 is space 0, 2 is space 1
                      // and 3 is space 2. With model space and three blocks there are 4 spaces,
                      // and the last position, 4, is space 3.
                      space = static_cast<SpaceId>(i == 0 ? 0 : i - 1);
                    }
                    return Variant(DispatchPtr(std::make_shared<SimBlock>(b.corePtr(), space)));
                  })
            .Build();
    return table;
  }
};

// ---------------------------------------------------------------------------------------------
// Layers.

class SimLayer final : public SimObject {
 public:
  // Keeps the layer's name, not a pointer into the drawing's layers, and looks it up at each
  // access. A reference held while layers are added stays usable, and one whose layer cannot be
  // found is refused.
  SimLayer(std::shared_ptr<Core> core, std::string name)
      : SimObject(std::move(core), true), name_(std::move(name)) {}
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
                   // Affects later selections, where Selectable reads the flag. Entities already
                   // selected stay in the selection set.
                   l.layer().on = v.ToBool();
                   l.core().Changed();
                 })
            .Get("Freeze", [](L& l, Args) { return Bool16(l.layer().frozen); })
            .Put("Freeze",
                 [](L& l, const Variant& v, Args) {
                   // Kept apart from LayerOn: thawing a layer that is switched off does not make
                   // its entities selectable.
                   l.layer().frozen = v.ToBool();
                   l.core().Changed();
                 })
            .Build();
    return table;
  }

 private:
  std::string name_;
};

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
                      // The name is resolved now, so an unknown layer is refused here and not at
                      // the first use of the returned object.
                      const Layer* found = l.core().drawing.FindLayer(index.ToText());
                      if (found == nullptr)
                        Refuse(HostErrorCode::kInvalidArgument, "no layer " + index.ToText(), 0);
                      name = found->name;
                    } else {
                      // The position is used once to find the name. The object returned follows
                      // the name from then on, not the place in the list.
                      name = layers[Position(index, layers.size())].name;
                    }
                    return Variant(
                        DispatchPtr(std::make_shared<SimLayer>(l.corePtr(), std::move(name))));
                  })
            .Build();
    return table;
  }
};

// ---------------------------------------------------------------------------------------------
// The document's selection set.

class SimSelectionSet final : public SimObject {
 public:
  explicit SimSelectionSet(std::shared_ptr<Core> core) : SimObject(std::move(core), true) {}

 protected:
  const MemberTable& Members() const override {
    using S = SimSelectionSet;
    static const MemberTable table =
        TableBuilder<S>()
            .Get("Name", [](S&, Args) { return Variant("ActiveSelectionSet"); })
            .Call("Clear",
                  [](S& s, Args) {
                    // The selection lives in the Core, so clearing it through one object empties
                    // it for all selection set objects of the document.
                    s.core().selection.clear();
                    return Variant();
                  })
            .Get("Count", [](S& s, Args) { return Int(s.core().selection.size()); })
            .Call("Item",
                  [](S& s, Args a) {
                    // Erased members keep their place, so Count and the other positions do not
                    // change when a selected entity is deleted. Item still hands out such an
                    // entity, and its own CheckAlive then reports it as deleted.
                    const auto& sel = s.core().selection;
                    return Variant(MakeEntity(s.corePtr(), sel[Position(Arg(a, 0), sel.size())]));
                  })
            .Call("SelectOnScreen",
                  [](S& s, Args a) {
                    Core& core = s.core();
                    // Parsed before the user is asked, so a malformed filter is refused without
                    // using up an answer.
                    const Filter filter = ParseFilter(Arg(a, 0), Arg(a, 1), 0);
                    // The filter goes along with the prompt, but the user's answer is not bound by
                    // it. The handles that come back are tested against it again below.
                    const Answer answer = core.CurrentUser().Respond(Prompt{
                        PromptKind::kSelection, std::string(kSelectPrompt), {}, filter.pairs});
                    std::vector<Handle> handles;
                    if (const auto* sel = std::get_if<SelectEntities>(&answer)) {
                      handles = sel->handles;
                    } else if (const auto* pick = std::get_if<PickEntity>(&answer)) {
                      // A single pick is treated as a list of one and goes through the same
                      // checks.
                      handles = {pick->handle};
                    } else if (std::holds_alternative<PickPoint>(answer) ||
                               std::holds_alternative<PickEntityAt>(answer)) {
                      const Vec3 p = PointAnswer(core, answer, "selection");
                      // Takes what lies within the pick box around the point. Finding nothing adds
                      // nothing and is not an error, unlike GetEntity, which must return an
                      // entity.
                      AddToSelection(core, SelectAtPoint(core.drawing, {p.x, p.y},
                                                         core.config.pickBox, filter));
                      return Variant();
                    } else if (std::holds_alternative<Cancel>(answer)) {
                      Refuse(HostErrorCode::kCancelled, "cancelled by the user");
                    } else {
                      Unfit("selection");
                    }
                    std::vector<EntityId> chosen;
                    for (Handle h : handles) {
                      const auto id = core.drawing.FindByHandle(h);
                      // One bad handle refuses the whole call. Chosen entities are added only
                      // after the loop, so the selection is then unchanged.
                      if (!id || core.drawing.entity(*id).owner != kModelSpace) {
                        Refuse(HostErrorCode::kFailed,
                               "no model-space entity with handle " + HandleText(h));
                      }
                      const Entity& e = core.drawing.entity(*id);
                      // Entities that are hidden or do not match the filter are left out silently,
                      // as a user's pick would pass over them. Given one wire on a visible layer
                      // and one on a frozen layer, only the first is added.
                      if (Selectable(core.drawing, e) && MatchesFilter(core.drawing, e, filter)) {
                        chosen.push_back(*id);
                      }
                    }
                    AddToSelection(core, chosen);
                    return Variant();
                  })
            .Call("SelectByPolygon",
                  [](S& s, Args a) {
                    const std::int32_t mode = Arg(a, 0).ToInt32();
                    // The number is compared before it is cast, so the selection code only sees
                    // the two modes it is meant for.
                    if (mode != static_cast<int>(PolygonMode::kWindow) &&
                        mode != static_cast<int>(PolygonMode::kCrossing)) {
                      Refuse(HostErrorCode::kInvalidArgument,
                             "mode must be 6 (window) or 7 (crossing)", 0);
                    }
                    // The polygon and the filter are both checked before anything is selected, so
                    // a refused argument leaves the selection as it was.
                    const std::vector<Vec2> polygon = ParsePolygon(Arg(a, 1), 1);
                    const Filter filter = ParseFilter(Arg(a, 2), Arg(a, 3), 2);
                    AddToSelection(s.core(),
                                   SelectByPolygon(s.core().drawing, polygon,
                                                   static_cast<PolygonMode>(mode), filter));
                    return Variant();
                  })
            .Call("SelectAtPoint",
                  [](S& s, Args a) {
                    const Vec3 p = ToVec3(Arg(a, 0), 0);
                    const Filter filter = ParseFilter(Arg(a, 1), Arg(a, 2), 1);
                    // Uses the same configured pick box as a point picked on screen, so both ways
                    // of selecting reach equally far. The z of the point plays no part.
                    AddToSelection(s.core(), SelectAtPoint(s.core().drawing, {p.x, p.y},
                                                           s.core().config.pickBox, filter));
                    return Variant();
                  })
            .Build();
    return table;
  }
};

// ---------------------------------------------------------------------------------------------
// The utility object: prompts, messages, the file dialog, program launch.

class SimUtility final : public SimObject {
 public:
  explicit SimUtility(std::shared_ptr<Core> core) : SimObject(std::move(core), true) {}

 protected:
  const MemberTable& Members() const override {
    using U = SimUtility;
    static const MemberTable table =
        TableBuilder<U>()
            .Call("GetPoint",
                  [](U& u, Args a) {
                    std::optional<Vec3> base;
                    // The base point is optional here, and the prompt is told when there is none.
                    // GetCorner has nothing to span its rectangle from without one and refuses.
                    if (Given(Arg(a, 0))) base = ToVec3(Arg(a, 0), 0);
                    const Answer answer = Ask(u.core(), PromptKind::kPoint, TextArg(a, 1), base);
                    return FromVec3(PointAnswer(u.core(), answer, "point prompt"));
                  })
            .Call("GetCorner",
                  [](U& u, Args a) {
                    if (!Given(Arg(a, 0)))
                      Refuse(HostErrorCode::kInvalidArgument, "a corner needs a base point", 0);
                    const Vec3 base = ToVec3(Arg(a, 0), 0);
                    const Answer answer = Ask(u.core(), PromptKind::kCorner, TextArg(a, 1), base);
                    return FromVec3(PointAnswer(u.core(), answer, "corner prompt"));
                  })
            .Call(
                "GetEntity",
                [](U& u, Args a) {
                  // Checked before the user is asked, so a call without room for its results does
                  // not use up an answer.
                  if (a.size() < 2)
                    Refuse(HostErrorCode::kInvalidArgument, "entity and point by reference");
                  Core& core = u.core();
                  const Answer answer = Ask(core, PromptKind::kEntity, TextArg(a, 2));
                  EntityId id = 0;
                  Vec3 at;
                  // There are two ways to the same pair of results. A handle gives the entity and
                  // its FirstPoint serves as the point; a point is kept as it is and the entity is
                  // searched for around it.
                  if (const auto* pick = std::get_if<PickEntity>(&answer)) {
                    id = PickableByHandle(core, pick->handle);
                    at = FirstPoint(core.drawing.entity(id));
                  } else if (std::holds_alternative<PickEntityAt>(answer) ||
                             std::holds_alternative<PickPoint>(answer)) {
                    at = PointAnswer(core, answer, "entity prompt");
                    // A pick that carries a point is resolved by that point alone, within the pick
                    // box.
                    const auto found = PickAtPoint(core.drawing, {at.x, at.y}, core.config.pickBox);
                    if (!found) Refuse(HostErrorCode::kFailed, "nothing found at the picked point");
                    id = *found;
                  } else if (std::holds_alternative<Cancel>(answer)) {
                    Refuse(HostErrorCode::kCancelled, "cancelled by the user");
                  } else {
                    Unfit("entity prompt");
                  }
                  // Set only after all refusals are past, so a cancelled or missed pick leaves the
                  // caller's arguments alone. The point is the one picked, not moved onto the
                  // entity.
                  a[0] = Variant(MakeEntity(u.corePtr(), id));
                  a[1] = FromVec3(at);
                  return Variant();
                })
            .Call("Prompt",
                  [](U& u, Args a) {
                    u.core().hostMessages.push_back(Arg(a, 0).ToText());
                    return Variant();
                  })
            .Call("GetFileName",
                  [](U& u, Args a) {
                    Core& core = u.core();
                    // Options that were not given are recorded as empty text or 0.
                    FileDialog dialog{TextArg(a, 0), TextArg(a, 1),
                                      Given(Arg(a, 2)) ? Arg(a, 2).ToInt32() : 0, TextArg(a, 3)};
                    // Recorded before the answer is known, so a dialog the user cancels is listed
                    // too.
                    core.fileDialogs.push_back(dialog);
                    const Answer answer = Ask(core, PromptKind::kFileName, dialog.title);
                    if (const auto* file = std::get_if<ChooseFile>(&answer))
                      return Variant(file->path);
                    if (std::holds_alternative<Cancel>(answer))
                      Refuse(HostErrorCode::kCancelled, "dialog cancelled");
                    Unfit("file dialog");
                  })
            .Call("ShellExecute",
                  [](U& u, Args a) {
                    // No program is started; the request is only recorded for whoever inspects the
                    // Core afterwards.
                    u.core().launched.push_back(Launch{TextArg(a, 0), TextArg(a, 1), TextArg(a, 2),
                                                       TextArg(a, 3),
                                                       Given(Arg(a, 4)) ? Arg(a, 4).ToInt32() : 0});
                    return Variant();
                  })
            .Build();
    return table;
  }
};

// ---------------------------------------------------------------------------------------------
// Document, state, application.

Variant Extent(const Drawing& d, bool upper) {
  // The drawing's box is two-dimensional, so a real corner gets z = 0. Without a box the corner
  // asked for lies at 1e20 on the wrong side, which no drawn entity would give.
  const auto box = d.Extents();
  if (!box) {
    const double v = upper ? -kNoExtents : kNoExtents;
    return MakePoint3(v, v, v);
  }
  const Vec2 p = upper ? box->max : box->min;
  return MakePoint3(p.x, p.y, 0);
}

// Directory part of a path: up to and including the last '\', '/' or ':'.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  // Accepts both slash styles and a bare drive: "C:plan.dwg" gives "C:" and "plan.dwg". A path
  // that ends in a separator has an empty name.
  const std::size_t cut = path.find_last_of("\\/:");
  if (cut == std::string::npos) return {std::string(), path};
  return {path.substr(0, cut + 1), path.substr(cut + 1)};
}

// A view on the shared Core with nothing of its own. The collections it returns are new objects
// each time, yet they all work on the same drawing and the same selection.
class SimDocument final : public SimObject {
 public:
  explicit SimDocument(std::shared_ptr<Core> core) : SimObject(std::move(core), true) {}

 protected:
  const MemberTable& Members() const override {
    using D = SimDocument;
    static const MemberTable table =
        TableBuilder<D>()
            .Get(
                "ModelSpace",
                [](D& d, Args) {
                  return Variant(DispatchPtr(std::make_shared<SimBlock>(d.corePtr(), kModelSpace)));
                })
            .Get("Blocks",
                 [](D& d, Args) { return Variant(DispatchPtr(Make<SimBlocks>(d.corePtr()))); })
            .Get("Layers",
                 [](D& d, Args) { return Variant(DispatchPtr(Make<SimLayers>(d.corePtr()))); })
            .Get(
                "ActiveSelectionSet",
                [](D& d, Args) { return Variant(DispatchPtr(Make<SimSelectionSet>(d.corePtr()))); })
            .Get("Utility",
                 [](D& d, Args) { return Variant(DispatchPtr(Make<SimUtility>(d.corePtr()))); })
            .Get("ActiveLayout", [](D& d, Args) { return Variant(MakeLayout(d.corePtr())); })
            .Get("Plot", [](D& d, Args) { return Variant(MakePlot(d.corePtr())); })
            .Get("FullName", [](D& d, Args) { return Variant(d.core().config.fullName); })
            .Get("Name",
                 [](D& d, Args) { return Variant(SplitPath(d.core().config.fullName).second); })
            .Get("Application", [](D& d, Args) { return Variant(MakeApplication(d.corePtr())); })
            .Call("SendCommand",
                  [](D& d, Args a) {
                    const std::string text = Arg(a, 0).ToText();
                    // Logged first, so a command that throws while being typed still shows up
                    // among those sent.
                    d.core().commandsSent.push_back(text);
                    d.core().commands.Type(text);
                    return Variant();
                  })
            .Call("HandleToObject",
                  [](D& d, Args a) {
                    const std::string text = Arg(a, 0).ToText();
                    const auto h = ParseHandle(text);
                    // A lookup is made only when the text parses as a handle; otherwise the empty
                    // result leads to the same refusal as a handle that is not found.
                    const auto id = h ? d.core().drawing.FindByHandle(*h) : std::nullopt;
                    // Deleted entities are no longer found by their handle.
                    if (!id) Refuse(HostErrorCode::kFailed, "no object with handle " + text, 0);
                    return Variant(MakeEntity(d.corePtr(), *id));
                  })
            .Call("GetVariable",
                  [](D& d, Args a) {
                    const std::string name = Arg(a, 0).ToText();
                    const Core& core = d.core();
                    if (EqualsIgnoreAsciiCase(name, "extmin")) return Extent(core.drawing, false);
                    if (EqualsIgnoreAsciiCase(name, "extmax")) return Extent(core.drawing, true);
                    if (EqualsIgnoreAsciiCase(name, "clayer")) return Variant("0");
                    if (EqualsIgnoreAsciiCase(name, "dwgname"))
                      return Variant(SplitPath(core.config.fullName).second);
                    if (EqualsIgnoreAsciiCase(name, "dwgprefix"))
                      return Variant(SplitPath(core.config.fullName).first);
                    // Ends the chain of known names. Refuse does not return, so the lambda yields
                    // a value only for the variables above.
                    Refuse(HostErrorCode::kInvalidArgument, "no drawing variable " + name, 0);
                  })
            .Call("Activate", [](D&, Args) { return Variant(); })
            .Call("Regen",
                  [](D&, Args a) {
                    const std::int32_t which = Arg(a, 0).ToInt32();
                    if (which != 0 && which != 1)
                      Refuse(HostErrorCode::kInvalidArgument, "viewport choice", 0);
                    return Variant();
                  })
            .Build();
    return table;
  }
};

// Carries no snapshot: each read of IsQuiescent reflects the command line at that moment.
class SimState final : public SimObject {
 public:
  explicit SimState(std::shared_ptr<Core> core) : SimObject(std::move(core), true) {}

 protected:
  const MemberTable& Members() const override {
    using S = SimState;
    static const MemberTable table =
        TableBuilder<S>()
            .Get("IsQuiescent", [](S& s, Args) { return Bool16(s.core().commands.idle()); })
            .Build();
    return table;
  }
  bool Accepts(const Guid& iid) const override { return iid == ids::kIidState; }
};

class SimApplication final : public SimObject {
 public:
  explicit SimApplication(std::shared_ptr<Core> core) : SimObject(std::move(core), true) {}

 protected:
  const MemberTable& Members() const override {
    using A = SimApplication;
    static const MemberTable table =
        TableBuilder<A>()
            .Get("ActiveDocument",
                 [](A& app, Args) {
                   // Without an open drawing the application itself still answers; only the way to
                   // the document is closed.
                   if (!app.core().config.documentOpen)
                     Refuse(HostErrorCode::kFailed, "no drawing is open");
                   return Variant(MakeDocument(app.corePtr()));
                 })
            .Get("WindowState", [](A& app, Args) { return Variant(app.core().config.windowState); })
            .Put("WindowState",
                 [](A& app, const Variant& v, Args) {
                   const std::int32_t state = v.ToInt32();
                   // A value outside 1 to 3 is refused before the store, and the window keeps its
                   // state.
                   if (state < 1 || state > 3)
                     Refuse(HostErrorCode::kInvalidArgument, "window state 1..3");
                   app.core().config.windowState = state;
                 })
            .Get("HWND", [](A&, Args) { return Variant(static_cast<std::int32_t>(kMainWindow)); })
            .Get("FullName", [](A& app, Args) { return Variant(app.core().config.programPath); })
            .Call("GetAcadState",
                  [](A& app, Args) { return Variant(DispatchPtr(Make<SimState>(app.corePtr()))); })
            .Call("ZoomWindow",
                  [](A& app, Args a) {
                    // Only records the two corners, in the order given; no view is changed.
                    app.core().zoomWindows.emplace_back(ToVec3(Arg(a, 0), 0), ToVec3(Arg(a, 1), 1));
                    return Variant();
                  })
            .Build();
    return table;
  }
  bool Accepts(const Guid& iid) const override { return iid == ids::kIidApplication; }
};

}  // namespace

DispatchPtr MakeApplication(const std::shared_ptr<Core>& core) {
  return Make<SimApplication>(core);
}
DispatchPtr MakeDocument(const std::shared_ptr<Core>& core) { return Make<SimDocument>(core); }
// Does not check the id, so callers pass only ids they got from the drawing. An erased entity can
// be wrapped too; the object reports that when it is used.
DispatchPtr MakeEntity(const std::shared_ptr<Core>& core, EntityId id) {
  return std::make_shared<SimEntity>(core, id);
}

// Gives a pick by handle a definite point. For circles and arcs this is the centre, which does not
// lie on the curve itself.
Vec3 FirstPoint(const Entity& e) {
  struct Visitor {
    Vec3 operator()(const LineGeom& g) const { return g.start; }
    Vec3 operator()(const CircleGeom& g) const { return g.center; }
    Vec3 operator()(const ArcGeom& g) const { return g.center; }
    Vec3 operator()(const PolylineGeom& g) const {
      // A polyline without vertices falls back to the origin at its own elevation, so the first
      // vertex is read only when there is one.
      return g.vertices.empty() ? Vec3{0, 0, g.elevation}
                                : Vec3{g.vertices[0].x, g.vertices[0].y, g.elevation};
    }
    Vec3 operator()(const TextGeom& g) const { return g.position; }
    Vec3 operator()(const InsertGeom& g) const { return g.at; }
    Vec3 operator()(const AttdefGeom& g) const { return g.position; }
  };
  // The visitor needs an overload for each kind of geometry, so a kind added without one fails to
  // compile here.
  return std::visit(Visitor{}, e.geom);
}

// Derives equality from the ordering: two names are equal when neither sorts before the other. It
// therefore agrees with any container ordered by CaseLess.
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) noexcept {
  return !CaseLess{}(a, b) && !CaseLess{}(b, a);
}

}  // namespace kestrel::sim
