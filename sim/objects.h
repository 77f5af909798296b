#pragma once

// What the host's automation objects share across their files: small conversions, the user's
// answers to prompts, and the objects one hands out from another.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/core.h"
#include "sim/sim_object.h"

namespace kestrel::sim {

inline Variant Bool16(bool b) { return Variant(b); }
inline Variant Int(std::size_t n) { return Variant(static_cast<std::int32_t>(n)); }

inline std::size_t Position(const Variant& index, std::size_t count) {
  const std::int32_t i = index.ToInt32();
  if (i < 0 || static_cast<std::size_t>(i) >= count) {
    Refuse(HostErrorCode::kInvalidArgument, "index " + std::to_string(i) + " out of range", 0);
  }
  return static_cast<std::size_t>(i);
}

// Prompts answered by the user (utility_objects.cpp).
[[noreturn]] void Unfit(std::string_view prompt);
[[nodiscard]] Vec3 PointAnswer(Core& core, const Answer& a, std::string_view prompt);

// Objects made afresh for every request; a null space is the paper space stand-in.
[[nodiscard]] DispatchPtr MakeBlock(const std::shared_ptr<Core>& core,
                                    std::optional<SpaceId> space);
[[nodiscard]] DispatchPtr MakeBlocks(const std::shared_ptr<Core>& core);
[[nodiscard]] DispatchPtr MakeLayers(const std::shared_ptr<Core>& core);
[[nodiscard]] DispatchPtr MakeSelectionSet(const std::shared_ptr<Core>& core);
[[nodiscard]] DispatchPtr MakeUtility(const std::shared_ptr<Core>& core);
// A collection's enumerator (its `_NewEnum`) over the entities it held when asked: `Next(n)`
// gives the following n or fewer, an array of objects; fewer than asked only at the end.
[[nodiscard]] DispatchPtr MakeEnumerator(const std::shared_ptr<Core>& core,
                                         std::vector<EntityId> items);

}  // namespace kestrel::sim
