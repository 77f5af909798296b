/*
 * Asks the user to pick or select entities and reports on their classes. The pick functions hand
 * the caller's variants to the host to be filled, then compare the class name read late from the
 * entity. ListSelectedClasses works on the document's active selection set instead, emptying it
 * before the user selects.
 */
#include "interact/select_entities.h"

#include <cstdint>
#include <functional>
#include <string>

#include "host/host_objects.h"

namespace kestrel {

namespace {

constexpr std::string_view kBlockReferenceClass = "AcDbBlockReference";
constexpr std::string_view kArrayClass = "AcDbMInsertBlock";  // an array of references
constexpr std::string_view kPickBlockPrompt = "ブロックを選択";

}  // namespace

bool PickBlockReference(const HostDocument& doc, std::string_view prompt, Variant& entity,
                        Variant& point) {
  entity = Variant(std::int32_t{0});
  point = Variant();
  doc.Utility().GetEntity(entity, point, std::string(prompt));
  // The emptiness test comes first, so no name is asked of an entity that was not picked.
  return !entity.IsEmpty() && LateGet(entity, "EntityName").ToText() == kBlockReferenceClass;
}

bool PickBlockReferenceOrArray(const HostDocument& doc, Variant& entity, bool& array) {
  Variant point;
  entity = Variant(std::int32_t{0});
  doc.Utility().GetEntity(entity, point, std::string(kPickBlockPrompt));
  // `array` is left as the caller had it on this path; it means something only after a pick that
  // gave an entity.
  if (entity.IsEmpty()) return false;
  const std::string cls = LateGet(entity, "EntityName").ToText();
  array = cls == kArrayClass;
  return array || cls == kBlockReferenceClass;
}

bool PickBlockReference(const HostDocument& doc, Variant& entity) {
  Variant point;
  return PickBlockReference(doc, kPickBlockPrompt, entity, point);
}

void ListSelectedClasses(HostApplication& app, const Variant& types, const Variant& data,
                         const std::function<void(std::string)>& show,
                         const std::function<void()>& beforeInput) {
  const HostDocument doc = app.ActiveDocument();
  const HostSelectionSet set = doc.ActiveSelectionSet();
  // Without this, entities left in the set from an earlier selection would be listed too.
  set.Clear();
  beforeInput();
  set.SelectOnScreen(types, data);
  if (set.Count() < 1) return;
  const std::int32_t n = set.Count();
  for (std::int32_t i = 0; i < n; ++i) show(set.Item(i).ObjectName());
}

}  // namespace kestrel
