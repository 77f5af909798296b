#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "host/host_objects.h"

namespace kestrel {

// The user picks one entity at `prompt`; true when it is a block reference. The entity starts as
// the 32-bit integer 0, as the host's pick expects; afterwards entity and point hold what the pick
// gave. False when the pick ended with nothing or with an entity of another class.
bool PickBlockReference(const HostDocument& doc, std::string_view prompt, Variant& entity,
                        Variant& point);
// The same at "ブロックを選択", the prompt of the tasks that work on one block reference; the pick
// point is not kept.
bool PickBlockReference(const HostDocument& doc, Variant& entity);
// The same, taking an array of references too (`array` then true).
bool PickBlockReferenceOrArray(const HostDocument& doc, Variant& entity, bool& array);

// Shows the class names of what the user selects on screen, in the order of the set;
// `beforeInput` runs just before the user is asked.
void ListSelectedClasses(HostApplication& app, const Variant& types, const Variant& data,
                         const std::function<void(std::string)>& show,
                         const std::function<void()>& beforeInput);

}  // namespace kestrel
