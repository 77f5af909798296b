/*
 * Walks from the application object to the other objects of kProbed and returns rows judging the
 * table's members on them. ProbeHost hands a Reached from step to step: Property reads an object
 * from its parent, FirstItem searches a collection, Cast asks for another interface, and Judge
 * turns the outcome into rows. A step that fails yields a null object with a reason, which the
 * steps after it pass on, so an object that cannot be reached does not stop the walk.
 */
#include "host/probe_host.h"

#include <array>
#include <string>

#include "host/identifiers.h"
#include "platform/ascii.h"

namespace kestrel {

namespace {

// The roles whose rows an object reached as role is judged by (its own, then inherited ones).
struct Probed {
  std::string_view role;
  // A role with one source leaves the second slot an empty view, which Judge skips.
  std::array<std::string_view, 2> rows;
};
// The rows may come from another role than the one reported: ModelSpace is judged by Block's
// members, and a Line by Line's and then Entity's, yet the results carry the names ModelSpace and
// Line.
constexpr Probed kProbed[] = {
    {"Application", {"Application"}},
    {"State", {"State"}},
    {"Document", {"Document"}},
    {"ModelSpace", {"Block"}},
    {"Blocks", {"Blocks"}},
    {"Block", {"Block"}},
    {"Layers", {"Layers"}},
    {"Layer", {"Layer"}},
    {"SelectionSet", {"SelectionSet"}},
    {"Utility", {"Utility"}},
    {"Layout", {"Layout"}},
    {"Plot", {"Plot"}},
    {"Line", {"Line", "Entity"}},
    {"BlockReference", {"BlockReference", "Entity"}},
};

// An object as the probe reached it, or why it did not.
struct Reached {
  // Null when the object was not reached; `why` is read only then.
  DispatchPtr object;
  std::string why;
};

Reached Property(const Reached& from, std::string_view member) {
  // The earliest reason travels down the chain: with no application, the document, its model space
  // and the first line all report "no host".
  if (!from.object) return {nullptr, from.why};
  try {
    return {from.object->Get(member).ToDispatch(), {}};
  } catch (const std::exception& e) {
    return {nullptr, std::string(member) + " could not be read: " + e.what()};
  }
}

// The tool takes these objects through their own interface; a refused cast is judged uncast.
Reached Cast(Reached r, const Guid& iid) {
  if (!r.object) return r;
  try {
    // Replaced only by a cast that gave an object, so a null answer or an exception leaves the
    // uncast one in place.
    if (DispatchPtr cast = r.object->Query(iid)) r.object = std::move(cast);
  } catch (const std::exception&) {
  }
  return r;
}

std::int32_t CountOf(Dispatch& collection) { return collection.Get("Count").ToInt32(); }

DispatchPtr ItemAt(Dispatch& collection, std::int32_t i) {
  std::array<Variant, 1> args{Variant(i)};
  return collection.Call("Item", args).ToDispatch();
}

// The first item of the collection that passes; why none when there is none.
template <class Pass>
Reached FirstItem(const Reached& collection, Pass pass, const std::string& none) {
  if (!collection.object) return {nullptr, collection.why};
  try {
    // The guard spans the count, the fetch and the test, so an item that throws ends the search
    // with a reason instead of being passed over.
    const std::int32_t count = CountOf(*collection.object);
    for (std::int32_t i = 0; i < count; ++i) {
      DispatchPtr item = ItemAt(*collection.object, i);
      if (item && pass(*item)) return {std::move(item), {}};
    }
    return {nullptr, none};
  } catch (const std::exception& e) {
    return {nullptr, std::string("its items could not be read: ") + e.what()};
  }
}

auto ObjectNamed(std::string_view name) {
  // Captures a view, not a copy: the name must outlive the returned test, as the literals passed
  // below do.
  return [name](Dispatch& entity) {
    return EqualsIgnoreAsciiCase(entity.Get("ObjectName").ToText(), name);
  };
}

void Judge(std::vector<ProbeRow>& rows, std::string_view role, const Reached& r,
           const DescribeMember& describe) {
  const Probed* probed = nullptr;
  for (const Probed& p : kProbed) {
    if (p.role == role) probed = &p;
  }
  // An unknown role adds no rows, so a newly probed object needs an entry in kProbed as well as a
  // Judge call in ProbeHost.
  if (probed == nullptr) return;
  for (const std::string_view from : probed->rows) {
    if (from.empty()) continue;
    for (const HostMember& m : HostMembers()) {
      if (m.role != from) continue;
      if (!r.object) {
        // Members of an unreached object still get a row each, so the number of rows does not
        // depend on what the drawing contains.
        rows.push_back(UnreachedMember(role, m, r.why));
        continue;
      }
      rows.push_back(JudgeMember(role, m, describe(*r.object, m)));
    }
  }
}

}  // namespace

std::vector<ProbeRow> ProbeHost(const DispatchPtr& application, const DescribeMember& describe) {
  std::vector<ProbeRow> rows;
  const Reached app{application, application ? "" : "no host"};
  Judge(rows, "Application", app, describe);

  // The state comes from a method call, not a property, so it needs a guard of its own in place of
  // Property's.
  Reached state{nullptr, {}};
  try {
    if (app.object) {
      state = Cast({app.object->Call("GetAcadState").ToDispatch(), {}}, ids::kIidState);
    } else {
      state.why = app.why;
    }
  } catch (const std::exception& e) {
    state = {nullptr, std::string("GetAcadState failed: ") + e.what()};
  }
  Judge(rows, "State", state, describe);

  const Reached doc = Property(app, "ActiveDocument");
  Judge(rows, "Document", doc, describe);
  const Reached model = Property(doc, "ModelSpace");
  Judge(rows, "ModelSpace", model, describe);
  const Reached blocks = Property(doc, "Blocks");
  Judge(rows, "Blocks", blocks, describe);
  // A block definition of the drawing's own: spaces' names begin with '*'.
  Judge(rows, "Block",
        FirstItem(
            blocks, [](Dispatch& b) { return !b.Get("Name").ToText().starts_with('*'); },
            "the drawing has no block definition"),
        describe);
  const Reached layers = Property(doc, "Layers");
  Judge(rows, "Layers", layers, describe);
  Judge(rows, "Layer",
        FirstItem(
            layers, [](Dispatch&) { return true; }, "no layer"),
        describe);
  Judge(rows, "SelectionSet", Property(doc, "ActiveSelectionSet"), describe);
  Judge(rows, "Utility", Property(doc, "Utility"), describe);
  Judge(rows, "Layout", Property(doc, "ActiveLayout"), describe);
  Judge(rows, "Plot", Cast(Property(doc, "Plot"), ids::kIidPlot), describe);
  // The class name is tested on the item as the collection gave it; only the item found is cast.
  Judge(rows, "Line",
        Cast(FirstItem(model, ObjectNamed("AcDbLine"), "the drawing has no line"), ids::kIidLine),
        describe);
  Judge(rows, "BlockReference",
        Cast(FirstItem(model, ObjectNamed("AcDbBlockReference"),
                       "the drawing has no block reference"),
             ids::kIidBlockReference),
        describe);
  return rows;
}

}  // namespace kestrel
