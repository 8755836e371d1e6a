#pragma once
// A rotation quaternion stored as x, y, z, w (the vector part first); the identity is (0, 0, 0, 1).
// Default construction gives the identity, the neutral placement of every entity and frame.
namespace qoz::numeric {

template <class T>
struct TQuaternion {
  T x{}, y{}, z{}, w{1};
  TQuaternion() = default;
  constexpr TQuaternion(T ax, T ay, T az, T aw) : x(ax), y(ay), z(az), w(aw) {}
  static constexpr TQuaternion Identity() { return {T(0), T(0), T(0), T(1)}; }
  T& operator[](unsigned i) { return (&x)[i]; }
  const T& operator[](unsigned i) const { return (&x)[i]; }
  bool operator==(const TQuaternion& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
  bool operator!=(const TQuaternion& o) const { return !(*this == o); }
};

}  // namespace qoz::numeric
