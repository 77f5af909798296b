#pragma once

// Plain point values in drawing units and their component-wise arithmetic. Header-only, so the
// simulated host's drawing model and the tool's geometry core share one type without linking
// the platform library. Only the value and these operators are shared: each side keeps its own
// routines (products, distances, intersections) in its own namespace.

namespace kestrel {

struct Vec2 {
  double x = 0.0;
  double y = 0.0;

  friend constexpr bool operator==(const Vec2&, const Vec2&) noexcept = default;
};

struct Vec3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  [[nodiscard]] constexpr Vec2 xy() const noexcept { return {x, y}; }

  friend constexpr bool operator==(const Vec3&, const Vec3&) noexcept = default;
};

[[nodiscard]] constexpr Vec2 operator+(Vec2 a, Vec2 b) noexcept { return {a.x + b.x, a.y + b.y}; }
[[nodiscard]] constexpr Vec2 operator-(Vec2 a, Vec2 b) noexcept { return {a.x - b.x, a.y - b.y}; }
[[nodiscard]] constexpr Vec2 operator-(Vec2 a) noexcept { return {-a.x, -a.y}; }
[[nodiscard]] constexpr Vec2 operator*(Vec2 a, double k) noexcept { return {a.x * k, a.y * k}; }
[[nodiscard]] constexpr Vec2 operator*(double k, Vec2 a) noexcept { return a * k; }

[[nodiscard]] constexpr Vec3 operator+(Vec3 a, Vec3 b) noexcept {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
[[nodiscard]] constexpr Vec3 operator-(Vec3 a, Vec3 b) noexcept {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
[[nodiscard]] constexpr Vec3 operator-(Vec3 a) noexcept { return {-a.x, -a.y, -a.z}; }
[[nodiscard]] constexpr Vec3 operator*(Vec3 a, double k) noexcept {
  return {a.x * k, a.y * k, a.z * k};
}
[[nodiscard]] constexpr Vec3 operator*(double k, Vec3 a) noexcept { return a * k; }

}  // namespace kestrel
