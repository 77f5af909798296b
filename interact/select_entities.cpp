#include "interact/select_entities.h"

#include <cstdint>
#include <functional>
#include <string>

#include "app/form72.h"
#include "host/host_objects.h"

namespace kestrel {

namespace {

constexpr std::string_view kBlockReferenceClass = "AcDbBlockReference";
constexpr std::string_view kArrayClass = "AcDbMInsertBlock";  // an array of references
constexpr std::string_view kPickBlockPrompt = "ブロックを選択";

// Lists into memo the class names of what the user selects on screen, in the order of the set;
// beforeInput runs just before the user is asked.
void SelectAndList(HostApplication& app, const Variant& types, const Variant& data, TMemo& memo,
                   const std::function<void()>& beforeInput) {
  const HostDocument doc = app.ActiveDocument();
  const HostSelectionSet set = doc.ActiveSelectionSet();
  set.Clear();
  beforeInput();
  set.SelectOnScreen(types, data);
  if (set.Count() < 1) return;
  const std::int32_t n = set.Count();
  for (std::int32_t i = 0; i < n; ++i) memo.Add(set.Item(i).ObjectName());
}

}  // namespace

bool PickBlockReference(const HostDocument& doc, std::string_view prompt, Variant& entity,
                        Variant& point) {
  entity = Variant(std::int32_t{0});
  point = Variant();
  doc.Utility().GetEntity(entity, point, std::string(prompt));
  return !entity.IsEmpty() && LateGet(entity, "EntityName").ToText() == kBlockReferenceClass;
}

bool PickBlockReferenceOrArray(const HostDocument& doc, Variant& entity, bool& array) {
  Variant point;
  entity = Variant(std::int32_t{0});
  doc.Utility().GetEntity(entity, point, std::string(kPickBlockPrompt));
  if (entity.IsEmpty()) return false;
  const std::string cls = LateGet(entity, "EntityName").ToText();
  array = cls == kArrayClass;
  return array || cls == kBlockReferenceClass;
}

bool PickBlockReference(const HostDocument& doc, Variant& entity) {
  Variant point;
  return PickBlockReference(doc, kPickBlockPrompt, entity, point);
}

void TForm72::Button4Click() {
  RunTask([this](HostApplication& app) {
    SelectAndList(app, Variant::MissingParam(), Variant::MissingParam(), Memo1,
                  [this] { MinimiseForInput(); });
  });
}

void TForm72::Button6Click() {
  RunTask([this](HostApplication& app) {
    // Layer "0" or "TEST", and a text or any type whose name ends in LINE.
    const TypeFilter filter = MakeTypeFilter({{8, "0,TEST"}, {0, "TEXT,*LINE"}});
    SelectAndList(app, filter.types, filter.data, Memo1, [this] { MinimiseForInput(); });
  });
}

void TForm72::Button5Click() {
  RunTask([this](HostApplication& app) {
    const HostDocument doc = app.ActiveDocument();
    MinimiseForInput();
    Variant entity(std::int32_t{0});
    Variant point;
    doc.Utility().GetEntity(entity, point, "図形を選択");
    // A pick that left the preset integer fails here, as reading a name off a non-object does.
    if (!entity.IsEmpty()) Memo1.Add(LateGet(entity, "EntityName").ToText());
  });
}

}  // namespace kestrel
