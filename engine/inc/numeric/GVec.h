#pragma once
// Small vectors of 2, 3 and 4 components, stored in component order with nothing before, between or
// after them (value types copy them as bytes, resources read them as packed arrays).
namespace qoz {

template <class T>
struct GVec2 {
  T x{}, y{};
  GVec2() = default;
  constexpr GVec2(T ax, T ay) : x(ax), y(ay) {}
  T& operator[](unsigned i) { return (&x)[i]; }
  const T& operator[](unsigned i) const { return (&x)[i]; }
  bool operator==(const GVec2& o) const { return x == o.x && y == o.y; }
  bool operator!=(const GVec2& o) const { return !(*this == o); }
};

template <class T>
struct GVec3 {
  T x{}, y{}, z{};
  GVec3() = default;
  constexpr GVec3(T ax, T ay, T az) : x(ax), y(ay), z(az) {}
  T& operator[](unsigned i) { return (&x)[i]; }
  const T& operator[](unsigned i) const { return (&x)[i]; }
  bool operator==(const GVec3& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator!=(const GVec3& o) const { return !(*this == o); }
};

template <class T>
struct GVec4 {
  T x{}, y{}, z{}, w{};
  GVec4() = default;
  constexpr GVec4(T ax, T ay, T az, T aw) : x(ax), y(ay), z(az), w(aw) {}
  constexpr GVec4(const GVec3<T>& v, T aw) : x(v.x), y(v.y), z(v.z), w(aw) {}
  T& operator[](unsigned i) { return (&x)[i]; }
  const T& operator[](unsigned i) const { return (&x)[i]; }
  GVec3<T> XYZ() const { return {x, y, z}; }
  bool operator==(const GVec4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
  bool operator!=(const GVec4& o) const { return !(*this == o); }
};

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
