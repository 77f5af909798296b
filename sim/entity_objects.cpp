// The host's entities: the members every kind shares and those of each kind.

#include <vector>

#include "host/identifiers.h"
#include "sim/core.h"
#include "sim/model/kernel.h"
#include "sim/objects.h"
#include "sim/sim_object.h"

namespace kestrel::sim {

namespace {

// A script's view of one entity. It holds the core and an id and no entity data, so each read goes
// to the drawing and sees its present state, and several objects may stand for the same entity.
// Writes go through Props or SetGeom, or make the same Editable and history calls themselves, as
// Delete does.
class SimEntity final : public SimObject {
 public:
  SimEntity(std::shared_ptr<Core> core, EntityId id) : SimObject(std::move(core), true), id_(id) {}

  [[nodiscard]] EntityId id() const noexcept { return id_; }
  [[nodiscard]] const Entity& entity() const { return core().drawing.entity(id_); }
  // A copy of the geometry, which a setter can alter and hand to SetGeom. std::get throws if the
  // entity is of another kind; each kind's table asks only for its own type.
  template <class G>
  [[nodiscard]] G geom() const {
    return std::get<G>(entity().geom);
  }
  // The entity's properties, for a write the host's undo can take back.
  [[nodiscard]] Entity& Props() {
    // Refusing comes first, so a locked layer leaves no trace in the history, and the history is
    // told before the caller gets the reference to write through. The caller reports the change
    // with Changed() once it has written.
    Editable();
    core().history.Changing(id_);
    return core().drawing.props(id_);
  }
  // Replaces the geometry in the same order as Props: lock check, history, write. It also reports
  // the change, so a setter that ends here has nothing more to call.
  template <class G>
  void SetGeom(G g) {
    Editable();
    core().history.Changing(id_);
    core().drawing.SetGeometry(id_, std::move(g));
    core().Changed();
  }

 protected:
  const MemberTable& Members() const override;
  // Which of these interfaces fit depends on the geometry the entity holds now. A circle, for one,
  // answers false to all three.
  bool Accepts(const Guid& iid) const override {
    const Geometry& g = entity().geom;
    return (iid == ids::kIidLine && std::holds_alternative<LineGeom>(g)) ||
           (iid == ids::kIidBlockReference && std::holds_alternative<InsertGeom>(g)) ||
           (iid == ids::kIidAttributeDefinition && std::holds_alternative<AttdefGeom>(g));
  }
  // Erasing only flags the entity and its id stays taken, so an object kept by a script is refused
  // while the flag is set and works again once undo has cleared it.
  void CheckAlive() const override {
    if (entity().erased) Refuse(HostErrorCode::kObjectErased, "the entity was deleted");
  }

 public:
  // As real hosts do: an entity on a locked layer is neither changed nor deleted.
  void Editable() const {
    // A layer name that is not found counts as unlocked.
    const Layer* layer = core().drawing.FindLayer(entity().layer);
    if (layer != nullptr && layer->locked) {
      Refuse(HostErrorCode::kFailed, "the entity is on a locked layer");
    }
  }

 private:
  EntityId id_;
};

// The members each kind's table starts from. The property setters keep one order: check the value,
// get Props, write, then report Changed. A refused value therefore leaves neither an undo record
// nor a change behind.
MemberTable CommonEntityMembers() {
  using E = SimEntity;
  return TableBuilder<E>()
      .Get("ObjectName", [](E& e, Args) { return Variant(ClassName(e.entity().geom)); })
      .Get("EntityName", [](E& e, Args) { return Variant(ClassName(e.entity().geom)); })
      .Get("Handle", [](E& e, Args) { return Variant(HandleText(e.entity().handle)); })
      .Get("Layer", [](E& e, Args) { return Variant(e.entity().layer.str()); })
      .Put("Layer",
           [](E& e, const Variant& v, Args) {
             const Layer* layer = e.core().drawing.FindLayer(v.ToText());
             if (layer == nullptr)
               Refuse(HostErrorCode::kInvalidArgument, "no layer " + v.ToText());
             // Stores the layer's own name rather than the text that was passed in.
             e.Props().layer = layer->name;
             e.core().Changed();
           })
      .Get("Linetype", [](E& e, Args) { return Variant(e.entity().linetype.str()); })
      .Put("Linetype",
           [](E& e, const Variant& v, Args) {
             e.Props().linetype = v.ToText();
             e.core().Changed();
           })
      .Get("Color", [](E& e, Args) { return Variant(e.entity().color); })
      .Put("Color",
           [](E& e, const Variant& v, Args) {
             const std::int32_t c = v.ToInt32();
             // Both ends are allowed: 0 and 256 pass, -1 and 257 are refused.
             if (c < 0 || c > 256) Refuse(HostErrorCode::kInvalidArgument, "colour out of range");
             e.Props().color = c;
             e.core().Changed();
           })
      .Get("Visible", [](E& e, Args) { return Bool16(e.entity().visible); })
      .Put("Visible",
           [](E& e, const Variant& v, Args) {
             e.Props().visible = v.ToBool();
             e.core().Changed();
           })
      .Call("Update",
            [](E& e, Args) {
              // Nothing is written here, yet a locked layer still refuses the call.
              e.Editable();
              return Variant();
            })
      .Call("Delete",
            [](E& e, Args) {
              e.Editable();
              // The history has to see the entity while it is still live; Erase then sets the
              // flag.
              e.core().history.Changing(e.id());
              e.core().drawing.Erase(e.id());
              e.core().Changed();
              return Variant();
            })
      .Call("Copy",
            [](E& e, Args) {
              // The source is only read, so there is no lock check. Added needs the copy's id and
              // can only follow.
              const EntityId copy = e.core().drawing.Copy(e.id());
              e.core().history.Added(copy);
              e.core().Changed();
              return Variant(MakeEntity(e.corePtr(), copy));
            })
      .Call("IntersectWith",
            [](E& e, Args a) {
              // dynamic_cast gives null both for an empty reference and for an object of another
              // class. An entity of another drawing is told by its core: its id would pick out an
              // unrelated entity here.
              auto* other = dynamic_cast<SimEntity*>(Arg(a, 0).ToDispatch().get());
              if (other == nullptr || &other->core() != &e.core()) {
                Refuse(HostErrorCode::kInvalidArgument, "not an entity of this drawing", 0);
              }
              // CheckAlive looks at the entity the object itself stands for, so the argument needs
              // a check of its own.
              if (other->entity().erased) {
                Refuse(HostErrorCode::kObjectErased, "the other entity was deleted", 0);
              }
              if (Arg(a, 1).ToInt32() != 0) {
                Refuse(HostErrorCode::kInvalidArgument, "only extension option 0 is supported", 1);
              }
              // The points come back as one flat list: two crossings give six numbers, x, y, z and
              // again x, y, z, and no crossing gives an empty array.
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
              // The corners are written into the caller's own arguments, so both must be there.
              // Refusals, here and for an entity without extents, come before the first write and
              // leave the arguments as they were.
              if (a.size() < 2) Refuse(HostErrorCode::kInvalidArgument, "two points by reference");
              const auto box = BoundingBox(e.core().drawing, e.entity());
              if (!box) Refuse(HostErrorCode::kFailed, "the entity has no extents");
              a[0] = FromVec3(box->min);
              a[1] = FromVec3(box->max);
              return Variant();
            })
      .Call("Explode",
            [](E& e, Args) {
              const UndoStep step(e.core().history);  // the parts come as one change
              const std::vector<EntityId> parts = Explode(e.core().drawing, e.id());
              // The step above stays open until the handler returns, so these calls fall inside
              // it.
              for (EntityId id : parts) e.core().history.Added(id);
              e.core().Changed();
              std::vector<Variant> out;
              out.reserve(parts.size());
              // One object for each part, in the order Explode returned them.
              for (EntityId id : parts) out.emplace_back(MakeEntity(e.corePtr(), id));
              return MakeArray(VarType::kVariant, 0, std::move(out));
            })
      .Build();
}

// A setter copies the whole line, replaces one end and writes it back through SetGeom, so the lock
// check, the history and the spatial index are dealt with in one place.
MemberTable LineMembers() {
  using E = SimEntity;
  return TableBuilder<E>(CommonEntityMembers())
      .Get("StartPoint", [](E& e, Args) { return FromVec3(e.geom<LineGeom>().start); })
      .Put("StartPoint",
           [](E& e, const Variant& v, Args) {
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

// Only getters are added: a circle's centre and radius cannot be set through this table.
MemberTable CircleMembers() {
  using E = SimEntity;
  return TableBuilder<E>(CommonEntityMembers())
      .Get("Center", [](E& e, Args) { return FromVec3(e.geom<CircleGeom>().center); })
      .Get("Radius", [](E& e, Args) { return Variant(e.geom<CircleGeom>().radius); })
      .Build();
}

// The angles come out in radians, as they are stored.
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
             // Copies the vertices along with the flag, since SetGeom replaces the geometry as a
             // whole.
             auto g = e.geom<PolylineGeom>();
             g.closed = v.ToBool();
             e.SetGeom(std::move(g));
           })
      .Get("Coordinates",
           [](E& e, Args) {
             // X and Y only, so three vertices give six numbers. The common height is read through
             // Elevation.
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
      .Get("TextString", [](E& e, Args) { return Variant(e.geom<TextGeom>().text()); })
      .Get("InsertionPoint", [](E& e, Args) { return FromVec3(e.geom<TextGeom>().position); })
      .Get("Height", [](E& e, Args) { return Variant(e.geom<TextGeom>().height); })
      .Build();
}

// Read-only additions. Rotation is in radians, as the insert command stores it.
MemberTable InsertMembers() {
  using E = SimEntity;
  return TableBuilder<E>(CommonEntityMembers())
      .Get("Name", [](E& e, Args) { return Variant(e.geom<InsertGeom>().block.str()); })
      .Get("InsertionPoint", [](E& e, Args) { return FromVec3(e.geom<InsertGeom>().at); })
      .Get("XScaleFactor", [](E& e, Args) { return Variant(e.geom<InsertGeom>().sx()); })
      .Get("YScaleFactor", [](E& e, Args) { return Variant(e.geom<InsertGeom>().sy()); })
      .Get("ZScaleFactor", [](E& e, Args) { return Variant(e.geom<InsertGeom>().sz()); })
      .Get("Rotation", [](E& e, Args) { return Variant(e.geom<InsertGeom>().rotation()); })
      // An array's (1, 1 and no spacing for a plain reference).
      .Get("Columns",
           [](E& e, Args) {
             return Variant(static_cast<std::int32_t>(e.geom<InsertGeom>().columns()));
           })
      .Get("Rows",
           [](E& e, Args) {
             return Variant(static_cast<std::int32_t>(e.geom<InsertGeom>().rows()));
           })
      .Get("ColumnSpacing",
           [](E& e, Args) { return Variant(e.geom<InsertGeom>().columnSpacing()); })
      .Get("RowSpacing", [](E& e, Args) { return Variant(e.geom<InsertGeom>().rowSpacing()); })
      .Build();
}

// TextString is the definition's default text here; the tag and the prompt have members of their
// own.
MemberTable AttdefMembers() {
  using E = SimEntity;
  return TableBuilder<E>(CommonEntityMembers())
      .Get("Constant", [](E& e, Args) { return Bool16(e.geom<AttdefGeom>().constant()); })
      .Get("TagString", [](E& e, Args) { return Variant(e.geom<AttdefGeom>().tag.str()); })
      .Get("PromptString", [](E& e, Args) { return Variant(e.geom<AttdefGeom>().prompt().str()); })
      .Get("TextString",
           [](E& e, Args) { return Variant(e.geom<AttdefGeom>().defaultText().str()); })
      .Build();
}

const MemberTable& SimEntity::Members() const {
  // One table per kind, in the order of the Geometry alternatives.
  static const std::vector<MemberTable> tables = [] {
    // Built on the first call and shared by all entities from then on. C++ makes the
    // initialisation of a function's static happen once even when threads race for it.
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
  // Checks the number of kinds only. Swapping two alternatives of Geometry would still compile and
  // give entities the wrong members, so the list above has to be changed with it.
  static_assert(std::variant_size_v<Geometry> == 7);
  return tables.at(entity().geom.index());
}

}  // namespace

// Makes a new object on each call: two calls with one id give two objects for the same entity, and
// comparing pointers does not tell whether entities are the same. The id is not checked here.
DispatchPtr MakeEntity(const std::shared_ptr<Core>& core, EntityId id) {
  return std::make_shared<SimEntity>(core, id);
}

// One point to stand for the entity, whatever its kind. For a circle or an arc it is the centre,
// which is not on the curve.
Vec3 FirstPoint(const Entity& e) {
  struct Visitor {
    Vec3 operator()(const LineGeom& g) const { return g.start; }
    Vec3 operator()(const CircleGeom& g) const { return g.center; }
    Vec3 operator()(const ArcGeom& g) const { return g.center; }
    Vec3 operator()(const PolylineGeom& g) const {
      // A polyline without vertices has no first one to give, so the origin at its elevation
      // stands in.
      return g.vertices.empty() ? Vec3{0, 0, g.elevation}
                                : Vec3{g.vertices[0].x, g.vertices[0].y, g.elevation};
    }
    Vec3 operator()(const TextGeom& g) const { return g.position; }
    Vec3 operator()(const InsertGeom& g) const { return g.at; }
    Vec3 operator()(const AttdefGeom& g) const { return g.position; }
  };
  return std::visit(Visitor{}, e.geom);
}

}  // namespace kestrel::sim
