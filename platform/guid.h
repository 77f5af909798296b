#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel {

// A class or interface identifier, kept as the 16 bytes of its registry text.
struct Guid {
  std::array<std::uint8_t, 16> bytes{};

  // Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; throws std::invalid_argument otherwise.
  static Guid Parse(std::string_view text);
  [[nodiscard]] std::string ToString() const;  // upper case, with braces

  friend auto operator<=>(const Guid&, const Guid&) = default;
};

}  // namespace kestrel
