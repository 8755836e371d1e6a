#pragma once
// A colour with red, green, blue and alpha, stored in that order with nothing between them.
namespace qoz {

template <class T>
struct GColor {
  T r{}, g{}, b{}, a{};
  GColor() = default;
  constexpr GColor(T ar, T ag, T ab, T aa) : r(ar), g(ag), b(ab), a(aa) {}
  T& operator[](unsigned i) { return (&r)[i]; }
  const T& operator[](unsigned i) const { return (&r)[i]; }
  bool operator==(const GColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const GColor& o) const { return !(*this == o); }
  // Blending works channel by channel, alpha included.
  GColor operator+(const GColor& o) const { return GColor(r + o.r, g + o.g, b + o.b, a + o.a); }
  GColor operator-(const GColor& o) const { return GColor(r - o.r, g - o.g, b - o.b, a - o.a); }
  GColor operator*(T s) const { return GColor(r * s, g * s, b * s, a * s); }
};

}  // namespace qoz
