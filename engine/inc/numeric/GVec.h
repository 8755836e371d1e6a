#pragma once
// Small vectors of 2, 3 and 4 components, stored in component order with nothing before, between or
// after them (value types copy them as bytes, resources read them as packed arrays).
#include <cmath>
#include <type_traits>

namespace qoz {

template <class T>
struct GVec2 {
  T x{}, y{};
  GVec2() = default;
  constexpr GVec2(T ax, T ay) : x(ax), y(ay) {}
  template <class U>
  constexpr explicit GVec2(const GVec2<U>& o) : x(static_cast<T>(o.x)), y(static_cast<T>(o.y)) {}
  T& operator[](unsigned i) { return (&x)[i]; }
  const T& operator[](unsigned i) const { return (&x)[i]; }
  bool operator==(const GVec2& o) const { return x == o.x && y == o.y; }
  bool operator!=(const GVec2& o) const { return !(*this == o); }
  GVec2 operator-() const { return GVec2(-x, -y); }
  GVec2 operator+(const GVec2& o) const { return GVec2(x + o.x, y + o.y); }
  GVec2 operator-(const GVec2& o) const { return GVec2(x - o.x, y - o.y); }
  GVec2 operator*(T s) const { return GVec2(x * s, y * s); }
  GVec2 operator/(T s) const { return GVec2(x / s, y / s); }
  GVec2& operator+=(const GVec2& o) { return *this = *this + o; }
  GVec2& operator-=(const GVec2& o) { return *this = *this - o; }
  GVec2& operator*=(T s) { return *this = *this * s; }
  GVec2& operator/=(T s) { return *this = *this / s; }
};

template <class T>
struct GVec3 {
  T x{}, y{}, z{};
  GVec3() = default;
  constexpr GVec3(T ax, T ay, T az) : x(ax), y(ay), z(az) {}
  template <class U>
  constexpr explicit GVec3(const GVec3<U>& o) : x(static_cast<T>(o.x)), y(static_cast<T>(o.y)), z(static_cast<T>(o.z)) {}
  T& operator[](unsigned i) { return (&x)[i]; }
  const T& operator[](unsigned i) const { return (&x)[i]; }
  bool operator==(const GVec3& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator!=(const GVec3& o) const { return !(*this == o); }
  GVec3 operator-() const { return GVec3(-x, -y, -z); }
  GVec3 operator+(const GVec3& o) const { return GVec3(x + o.x, y + o.y, z + o.z); }
  GVec3 operator-(const GVec3& o) const { return GVec3(x - o.x, y - o.y, z - o.z); }
  GVec3 operator*(T s) const { return GVec3(x * s, y * s, z * s); }
  GVec3 operator/(T s) const { return GVec3(x / s, y / s, z / s); }
  GVec3& operator+=(const GVec3& o) { return *this = *this + o; }
  GVec3& operator-=(const GVec3& o) { return *this = *this - o; }
  GVec3& operator*=(T s) { return *this = *this * s; }
  GVec3& operator/=(T s) { return *this = *this / s; }
};

template <class T>
struct GVec4 {
  T x{}, y{}, z{}, w{};
  GVec4() = default;
  constexpr GVec4(T ax, T ay, T az, T aw) : x(ax), y(ay), z(az), w(aw) {}
  constexpr GVec4(const GVec3<T>& v, T aw) : x(v.x), y(v.y), z(v.z), w(aw) {}
  template <class U>
  constexpr explicit GVec4(const GVec4<U>& o) : x(static_cast<T>(o.x)), y(static_cast<T>(o.y)), z(static_cast<T>(o.z)), w(static_cast<T>(o.w)) {}
  T& operator[](unsigned i) { return (&x)[i]; }
  const T& operator[](unsigned i) const { return (&x)[i]; }
  GVec3<T> XYZ() const { return {x, y, z}; }
  bool operator==(const GVec4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
  bool operator!=(const GVec4& o) const { return !(*this == o); }
  GVec4 operator-() const { return GVec4(-x, -y, -z, -w); }
  GVec4 operator+(const GVec4& o) const { return GVec4(x + o.x, y + o.y, z + o.z, w + o.w); }
  GVec4 operator-(const GVec4& o) const { return GVec4(x - o.x, y - o.y, z - o.z, w - o.w); }
  GVec4 operator*(T s) const { return GVec4(x * s, y * s, z * s, w * s); }
  GVec4 operator/(T s) const { return GVec4(x / s, y / s, z / s, w / s); }
  GVec4& operator+=(const GVec4& o) { return *this = *this + o; }
  GVec4& operator-=(const GVec4& o) { return *this = *this - o; }
  GVec4& operator*=(T s) { return *this = *this * s; }
  GVec4& operator/=(T s) { return *this = *this / s; }
};

template <class V>
inline constexpr bool kIsGVec = false;
template <class T>
inline constexpr bool kIsGVec<GVec2<T>> = true;
template <class T>
inline constexpr bool kIsGVec<GVec3<T>> = true;
template <class T>
inline constexpr bool kIsGVec<GVec4<T>> = true;
// The whole-vector helpers below take any of the three sizes, and nothing else.
template <class V>
concept AnyGVec = kIsGVec<V>;

template <class T>
GVec2<T> operator*(T s, const GVec2<T>& v) { return v * s; }
template <class T>
GVec3<T> operator*(T s, const GVec3<T>& v) { return v * s; }
template <class T>
GVec4<T> operator*(T s, const GVec4<T>& v) { return v * s; }

template <class T>
T Dot(const GVec2<T>& a, const GVec2<T>& b) { return a.x * b.x + a.y * b.y; }
template <class T>
T Dot(const GVec3<T>& a, const GVec3<T>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
template <class T>
T Dot(const GVec4<T>& a, const GVec4<T>& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

template <class T>
GVec3<T> Cross(const GVec3<T>& a, const GVec3<T>& b) {
  return GVec3<T>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Component by component (per-axis gains, scales).
template <class T>
GVec3<T> MulComponents(const GVec3<T>& a, const GVec3<T>& b) { return GVec3<T>(a.x * b.x, a.y * b.y, a.z * b.z); }

// Component-wise minimum and maximum: widening bounds by a point or another box.
template <class T>
GVec3<T> Min(const GVec3<T>& a, const GVec3<T>& b) {
  return GVec3<T>(b.x < a.x ? b.x : a.x, b.y < a.y ? b.y : a.y, b.z < a.z ? b.z : a.z);
}
template <class T>
GVec3<T> Max(const GVec3<T>& a, const GVec3<T>& b) {
  return GVec3<T>(b.x > a.x ? b.x : a.x, b.y > a.y ? b.y : a.y, b.z > a.z ? b.z : a.z);
}

template <AnyGVec V>
auto LengthSq(const V& v) { return Dot(v, v); }
template <AnyGVec V>
auto Length(const V& v) { return std::sqrt(Dot(v, v)); }
template <AnyGVec V>
auto DistanceSq(const V& a, const V& b) { return LengthSq(b - a); }
template <AnyGVec V>
auto Distance(const V& a, const V& b) { return Length(b - a); }

namespace numeric {

// Scales the n components of v to unit length and answers the length they had, or answers 0 and leaves
// them alone when they have no direction (all zero, or not finite). Lengths whose square would overflow
// or underflow are measured on the components scaled by the largest one, so every finite nonzero
// input keeps its direction.
template <class V>
auto NormalizeComponents(V& v, unsigned n) {
  using T = std::remove_cvref_t<decltype(v[0])>;
  T sq = 0;
  for (unsigned i = 0; i < n; ++i) sq += v[i] * v[i];
  if (std::isnormal(sq)) {
    const T length = std::sqrt(sq);
    const T inv = T(1) / length;
    for (unsigned i = 0; i < n; ++i) v[i] *= inv;
    return length;
  }
  T big = 0;
  for (unsigned i = 0; i < n; ++i) {
    const T a = std::fabs(v[i]);
    if (!std::isfinite(a)) return T(0);
    if (a > big) big = a;
  }
  if (!(big > 0)) return T(0);
  sq = 0;
  for (unsigned i = 0; i < n; ++i) {
    v[i] /= big;
    sq += v[i] * v[i];
  }
  const T scaled = std::sqrt(sq);
  for (unsigned i = 0; i < n; ++i) v[i] /= scaled;
  return big * scaled;
}

}  // namespace numeric

// Scales v to unit length and answers the length it had. A vector without direction (zero, or with a
// component that is not finite) becomes the zero vector and 0 is answered, never a division by zero.
template <AnyGVec V>
auto Normalize(V& v) {
  const auto length = numeric::NormalizeComponents(v, sizeof(V) / sizeof(v[0]));
  if (!(length > 0)) v = V();
  return length;
}

template <AnyGVec V>
V Normalized(V v) {
  Normalize(v);
  return v;
}

// (1 - t) a + t b, exact at both ends.
template <AnyGVec V, class T>
V Lerp(const V& a, const V& b, T t) { return a * (1 - t) + b * t; }

namespace gla {

template <class T, unsigned N>
struct TVectorOf;
template <class T>
struct TVectorOf<T, 2> {
  using Type = GVec2<T>;
};
template <class T>
struct TVectorOf<T, 3> {
  using Type = GVec3<T>;
};
template <class T>
struct TVectorOf<T, 4> {
  using Type = GVec4<T>;
};

// The collision and geometry code names vectors by size; they are the same values as GVecN, so the
// two spellings exchange data without copies.
template <class T, unsigned N>
using TVector = typename TVectorOf<T, N>::Type;

}  // namespace gla
}  // namespace qoz

// Their text forms travel with them, so that every user of a vector sees the same ones.
#include "numeric/GVecText.h"
