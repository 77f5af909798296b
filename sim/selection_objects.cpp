// The document's selection set and the filters and polygons its selections take.

#include <string>
#include <unordered_set>
#include <vector>

#include "sim/core.h"
#include "sim/model/kernel.h"
#include "sim/objects.h"
#include "sim/sim_object.h"

namespace kestrel::sim {

namespace {

constexpr std::string_view kSelectPrompt = "Select objects:";

// ---------------------------------------------------------------------------------------------
// Selection filters: group codes and patterns side by side.

Filter ParseFilter(const Variant& types, const Variant& data, int typesArg) {
  // With both arguments left out the filter has no pairs; one given without the other goes on to
  // the refusal below.
  Filter f;
  if (!Given(types) && !Given(data)) return f;
  if (!Given(types) || !Given(data) || !types.IsArray() || !data.IsArray()) {
    Refuse(HostErrorCode::kInvalidArgument, "filter types and data must both be arrays", typesArg);
  }
  const VariantArray& t = types.Array();
  const VariantArray& v = data.Array();
  // Codes and patterns are matched by position, so both arrays must start and end alike: codes {0,
  // 8} with patterns {"LINE", "WALLS"} give the pairs (0, "LINE") and (8, "WALLS"). The refusal
  // names typesArg + 1 because callers pass the patterns straight after the codes.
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
  // The points arrive as one flat run of numbers: 9 make three points, while 6 are too few and 10
  // leave a point unfinished.
  if (xyz.size() % 3 != 0 || xyz.size() < 9) {
    Refuse(HostErrorCode::kInvalidArgument, "a polygon needs at least three x, y, z points",
           argIndex);
  }
  std::vector<Vec2> polygon;
  // Drops each z, since the search is flat: 0, 0, 5, 10, 0, 5, 10, 10, 5 becomes (0, 0), (10, 0),
  // (10, 10).
  for (std::size_t i = 0; i < xyz.size(); i += 3) polygon.push_back({xyz[i], xyz[i + 1]});
  return polygon;
}

void AddToSelection(Core& core, const std::vector<EntityId>& ids) {
  // Starts from what is already selected, so the one insert test below catches both an entity
  // selected earlier and one repeated within ids. With A and B selected, ids B, C, C leave A, B,
  // C, and earlier members keep their places.
  std::unordered_set<EntityId> have(core.selection.begin(), core.selection.end());
  for (EntityId id : ids) {
    if (have.insert(id).second) core.selection.push_back(id);
  }
}

// ---------------------------------------------------------------------------------------------
// The document's selection set.

class SimSelectionSet final : public SimObject {
 public:
  // The object holds no list of its own: its members work on core.selection, so two of these made
  // for one core show the same set. The true ties it to the host, and its members fail once the
  // host is gone.
  explicit SimSelectionSet(std::shared_ptr<Core> core) : SimObject(std::move(core), true) {}

 protected:
  const MemberTable& Members() const override {
    using S = SimSelectionSet;
    // Built on first use and shared by every object of the class, which is why the handlers take
    // the object as a parameter and capture nothing.
    static const MemberTable table =
        TableBuilder<S>()
            .Get("Name", [](S&, Args) { return Variant("ActiveSelectionSet"); })
            .Call("Clear",
                  [](S& s, Args) {
                    s.core().selection.clear();
                    return Variant();
                  })
            .Get("Count", [](S& s, Args) { return Int(s.core().selection.size()); })
            .Get(
                "_NewEnum",
                [](S& s, Args) { return Variant(MakeEnumerator(s.corePtr(), s.core().selection)); })
            .Call("Item",
                  [](S& s, Args a) {
                    const auto& sel = s.core().selection;
                    return Variant(MakeEntity(s.corePtr(), sel[Position(Arg(a, 0), sel.size())]));
                  })
            .Call("SelectOnScreen",
                  [](S& s, Args a) {
                    Core& core = s.core();
                    // Parsed before the prompt goes out, so malformed filter arrays are refused
                    // without using up one of the user's answers.
                    const Filter filter = ParseFilter(Arg(a, 0), Arg(a, 1), 0);
                    const Answer answer = core.CurrentUser().Respond(Prompt{
                        PromptKind::kSelection, std::string(kSelectPrompt), {}, filter.pairs});
                    std::vector<Handle> handles;
                    // The two answers that name entities by handle end in one list and share the
                    // checks below; a picked point finds its entities by search and returns early.
                    if (const auto* sel = std::get_if<SelectEntities>(&answer)) {
                      handles = sel->handles;
                    } else if (const auto* pick = std::get_if<PickEntity>(&answer)) {
                      handles = {pick->handle};
                    } else if (std::holds_alternative<PickPoint>(answer) ||
                               std::holds_alternative<PickEntityAt>(answer)) {
                      // The search square reaches pickBox to each side of the point: with 1.5, a
                      // pick at (10, 10) covers 8.5 to 11.5 on both axes.
                      const Vec3 p = PointAnswer(core, answer, "selection");
                      AddToSelection(core, SelectAtPoint(core.drawing, {p.x, p.y},
                                                         core.config.pickBox, filter));
                      return Variant();
                    } else if (std::holds_alternative<Cancel>(answer)) {
                      Refuse(HostErrorCode::kCancelled, "cancelled by the user");
                    } else {
                      // ChooseFile is the one kind of answer left by now, and it cannot answer a
                      // selection prompt.
                      Unfit("selection");
                    }
                    // Gathered apart and added only after the loop, so a bad handle late in the
                    // list refuses the whole answer and leaves the selection as it was.
                    std::vector<EntityId> chosen;
                    for (Handle h : handles) {
                      const auto id = core.drawing.FindByHandle(h);
                      // The test for a missing id must come first, as the second half dereferences
                      // it. An entity inside a block definition has another owner and is refused
                      // too, even though its handle is found.
                      if (!id || core.drawing.entity(*id).owner != kModelSpace) {
                        Refuse(HostErrorCode::kFailed,
                               "no model-space entity with handle " + HandleText(h));
                      }
                      const Entity& e = core.drawing.entity(*id);
                      // A valid entity that cannot be selected or fails the filter is skipped
                      // without an error, unlike a handle that names nothing.
                      if (Selectable(core.drawing, e, filter)) chosen.push_back(*id);
                    }
                    AddToSelection(core, chosen);
                    return Variant();
                  })
            .Call("SelectByPolygon",
                  [](S& s, Args a) {
                    const std::int32_t mode = Arg(a, 0).ToInt32();
                    // Checked while still a plain number, so that the cast to PolygonMode further
                    // down only sees one of the two modes.
                    if (mode != static_cast<int>(PolygonMode::kWindow) &&
                        mode != static_cast<int>(PolygonMode::kCrossing)) {
                      Refuse(HostErrorCode::kInvalidArgument,
                             "mode must be 6 (window) or 7 (crossing)", 0);
                    }
                    // The last argument is the position reported in a refusal: the points are
                    // argument 1, and the filter arrays are 2 and 3.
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
                    // Whatever is found joins the present selection; finding nothing adds nothing
                    // and is no error here.
                    AddToSelection(s.core(), SelectAtPoint(s.core().drawing, {p.x, p.y},
                                                           s.core().config.pickBox, filter));
                    return Variant();
                  })
            .Build();
    return table;
  }
};

// ---------------------------------------------------------------------------------------------
// A collection's enumerator: the items it was made with, a chunk at a time.

class SimEnumerator final : public SimObject {
 public:
  // Keeps ids, not entity objects: an object is made only when Next hands its entity out.
  SimEnumerator(std::shared_ptr<Core> core, std::vector<EntityId> items)
      : SimObject(std::move(core), true), items_(std::move(items)) {}

 protected:
  const MemberTable& Members() const override {
    using E = SimEnumerator;
    static const MemberTable table =
        TableBuilder<E>()
            .Call("Next",
                  [](E& e, Args a) {
                    const std::int32_t asked = Arg(a, 0).ToInt32();
                    // With counts below 1 refused, an empty array from Next can only mean that the
                    // items have run out. It also keeps a negative count from turning huge in the
                    // cast below.
                    if (asked < 1) Refuse(HostErrorCode::kInvalidArgument, "count below 1", 0);
                    std::vector<Variant> given;
                    // Stops at the count asked for or at the end, whichever comes first: with five
                    // items, Next(2) gives 2, 2 and 1 items, then an empty array.
                    while (given.size() < static_cast<std::size_t>(asked) &&
                           e.next_ < e.items_.size()) {
                      given.emplace_back(MakeEntity(e.corePtr(), e.items_[e.next_++]));
                    }
                    return MakeArray(VarType::kVariant, 0, std::move(given));
                  })
            .Build();
    return table;
  }

 private:
  std::vector<EntityId> items_;
  // Index of the next item to hand out. It only grows, so a second pass needs a new enumerator.
  std::size_t next_ = 0;
};

}  // namespace

// Takes the ids by value: an enumerator made from the selection walks a copy, and clearing or
// adding to the selection meanwhile does not disturb it.
DispatchPtr MakeEnumerator(const std::shared_ptr<Core>& core, std::vector<EntityId> items) {
  return std::make_shared<SimEnumerator>(core, std::move(items));
}

DispatchPtr MakeSelectionSet(const std::shared_ptr<Core>& core) {
  return std::make_shared<SimSelectionSet>(core);
}

}  // namespace kestrel::sim
