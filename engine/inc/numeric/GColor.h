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

  // Red in bits 0-7, green 8-15, blue 16-23, alpha 24-31. Channels are meant to lie in 0 to 1: one
  // above 1 gives 255, one at or below 0 (or not a number) gives 0, since such a float turned into
  // an unsigned value has no defined result; the rest is the channel times 255 cut toward zero.
  unsigned ToRGBA8() const {
    return Channel8(r) | (Channel8(g) << 8) | (Channel8(b) << 16) | (Channel8(a) << 24);
  }

 private:
  static unsigned Channel8(T c) {
    if (c > T(1)) return 255u;
    if (!(c > T(0))) return 0u;
    return static_cast<unsigned>(c * T(255));
  }
};

}  // namespace qoz
