#pragma once
// Small vectors of 2, 3 and 4 components, stored in component order.
namespace qoz {

template <class T>
struct GVec2 {
  T x{}, y{};
  GVec2() = default;
  GVec2(T ax, T ay) : x(ax), y(ay) {}
  T& operator[](unsigned i) { return (&x)[i]; }
  const T& operator[](unsigned i) const { return (&x)[i]; }
  bool operator==(const GVec2& o) const { return x == o.x && y == o.y; }
  bool operator!=(const GVec2& o) const { return !(*this == o); }
};

template <class T>
struct GVec3 {
  T x{}, y{}, z{};
  GVec3() = default;
  GVec3(T ax, T ay, T az) : x(ax), y(ay), z(az) {}
  T& operator[](unsigned i) { return (&x)[i]; }
  const T& operator[](unsigned i) const { return (&x)[i]; }
  bool operator==(const GVec3& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator!=(const GVec3& o) const { return !(*this == o); }
};

template <class T>
struct GVec4 {
  T x{}, y{}, z{}, w{};
  GVec4() = default;
  GVec4(T ax, T ay, T az, T aw) : x(ax), y(ay), z(az), w(aw) {}
  T& operator[](unsigned i) { return (&x)[i]; }
  const T& operator[](unsigned i) const { return (&x)[i]; }
  bool operator==(const GVec4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
  bool operator!=(const GVec4& o) const { return !(*this == o); }
};

}  // namespace qoz

// Their text forms travel with them, so that every user of a vector sees the same ones.
#include "numeric/GVecText.h"
