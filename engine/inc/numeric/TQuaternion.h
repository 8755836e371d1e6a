#pragma once
// A rotation quaternion stored as x, y, z, w (the vector part first); the identity is (0, 0, 0, 1).
// Default construction gives the identity, the neutral placement of every entity and frame.
// a * b is the Hamilton product a ⊗ b: the rotation that applies b first, then a.
#include <cmath>

#include "numeric/GMat.h"
#include "numeric/GVec.h"

namespace qoz::numeric {

template <class T>
struct TQuaternion {
  T x{}, y{}, z{}, w{1};
  TQuaternion() = default;
  constexpr TQuaternion(T ax, T ay, T az, T aw) : x(ax), y(ay), z(az), w(aw) {}
  // A pure quaternion (v, w): angular velocities and rotation vectors enter products this way.
  constexpr TQuaternion(const GVec3<T>& v, T aw) : x(v.x), y(v.y), z(v.z), w(aw) {}
  static constexpr TQuaternion Identity() { return {T(0), T(0), T(0), T(1)}; }
  T& operator[](unsigned i) { return (&x)[i]; }
  const T& operator[](unsigned i) const { return (&x)[i]; }
  GVec3<T> Vector() const { return GVec3<T>(x, y, z); }
  bool operator==(const TQuaternion& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
  bool operator!=(const TQuaternion& o) const { return !(*this == o); }

  // Four-component arithmetic, for integration steps and blends that renormalise afterwards.
  TQuaternion operator-() const { return TQuaternion(-x, -y, -z, -w); }
  TQuaternion operator+(const TQuaternion& o) const { return TQuaternion(x + o.x, y + o.y, z + o.z, w + o.w); }
  TQuaternion operator-(const TQuaternion& o) const { return TQuaternion(x - o.x, y - o.y, z - o.z, w - o.w); }
  TQuaternion operator*(T s) const { return TQuaternion(x * s, y * s, z * s, w * s); }

  TQuaternion operator*(const TQuaternion& b) const {
    return TQuaternion(w * b.x + x * b.w + y * b.z - z * b.y, w * b.y - x * b.z + y * b.w + z * b.x,
                       w * b.z + x * b.y - y * b.x + z * b.w, w * b.w - x * b.x - y * b.y - z * b.z);
  }
  TQuaternion& operator*=(const TQuaternion& b) { return *this = *this * b; }
};

template <class T>
TQuaternion<T> operator*(T s, const TQuaternion<T>& q) {
  return q * s;
}

template <class T>
T Dot(const TQuaternion<T>& a, const TQuaternion<T>& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

// (-x, -y, -z, w): the inverse rotation of a unit quaternion.
template <class T>
TQuaternion<T> Conjugate(const TQuaternion<T>& q) {
  return TQuaternion<T>(-q.x, -q.y, -q.z, q.w);
}

// Scales q to unit length and answers the length it had. A quaternion without direction (zero, or not
// finite) stands for no rotation: it becomes the identity and 0 is answered.
template <class T>
T Normalize(TQuaternion<T>& q) {
  const T length = NormalizeComponents(q, 4);
  if (!(length > 0)) q = TQuaternion<T>::Identity();
  return length;
}

template <class T>
TQuaternion<T> Normalized(TQuaternion<T> q) {
  Normalize(q);
  return q;
}

// The rotation of angle radians about a unit axis: (axis sin(angle/2), cos(angle/2)). The sine and
// cosine are taken in double precision and rounded back.
template <class T>
TQuaternion<T> FromAxisAngle(const GVec3<T>& axis, T angle) {
  const double half = static_cast<double>(angle) * 0.5;
  const T s = static_cast<T>(std::sin(half));
  return TQuaternion<T>(axis * s, static_cast<T>(std::cos(half)));
}

// v turned by the unit quaternion q: v + w t + u × t with u the vector part and t = 2 (u × v).
template <class T>
GVec3<T> Rotate(const TQuaternion<T>& q, const GVec3<T>& v) {
  const GVec3<T> u = q.Vector();
  const GVec3<T> t = Cross(u, v) * T(2);
  return v + t * q.w + Cross(u, t);
}

// The standard rotation matrix of a unit quaternion; its columns are the turned x, y and z axes.
template <class T>
GMat3x3<T> ToMat3x3(const TQuaternion<T>& q) {
  const T x = q.x, y = q.y, z = q.z, w = q.w;
  GMat3x3<T> r;
  r(0, 0) = 1 - 2 * (y * y + z * z);
  r(0, 1) = 2 * (x * y - z * w);
  r(0, 2) = 2 * (x * z + y * w);
  r(1, 0) = 2 * (x * y + z * w);
  r(1, 1) = 1 - 2 * (x * x + z * z);
  r(1, 2) = 2 * (y * z - x * w);
  r(2, 0) = 2 * (x * z - y * w);
  r(2, 1) = 2 * (y * z + x * w);
  r(2, 2) = 1 - 2 * (x * x + y * y);
  return r;
}

template <class T>
GMat3x4<T> ToMat3x4(const TQuaternion<T>& q, const GVec3<T>& translation) {
  return GMat3x4<T>::FromRotationTranslation(ToMat3x3(q), translation);
}

// The quaternion of a rotation matrix by the trace method: with t = m00 + m11 + m22 above 1e-6 it comes
// from w; otherwise from the largest diagonal element, whose root then stays at least about 1, so no
// input divides by zero. The result is normalised (a zero matrix gives the half turn (0, 0, 1, 0)).
template <class T>
TQuaternion<T> FromMat3x3(const GMat3x3<T>& m) {
  const T t = m(0, 0) + m(1, 1) + m(2, 2);
  TQuaternion<T> q;
  if (t > T(1e-6)) {
    const T w = std::sqrt(t + 1) / 2;
    const T k = 1 / (4 * w);
    q = TQuaternion<T>((m(2, 1) - m(1, 2)) * k, (m(0, 2) - m(2, 0)) * k, (m(1, 0) - m(0, 1)) * k, w);
  } else if (m(0, 0) > m(1, 1) && m(0, 0) > m(2, 2)) {
    const T x = std::sqrt(m(0, 0) - m(1, 1) - m(2, 2) + 1) / 2;
    const T k = 1 / (4 * x);
    q = TQuaternion<T>(x, (m(0, 1) + m(1, 0)) * k, (m(0, 2) + m(2, 0)) * k, (m(2, 1) - m(1, 2)) * k);
  } else if (m(1, 1) > m(2, 2)) {
    const T y = std::sqrt(m(1, 1) - m(0, 0) - m(2, 2) + 1) / 2;
    const T k = 1 / (4 * y);
    q = TQuaternion<T>((m(0, 1) + m(1, 0)) * k, y, (m(1, 2) + m(2, 1)) * k, (m(0, 2) - m(2, 0)) * k);
  } else {
    const T z = std::sqrt(m(2, 2) - m(0, 0) - m(1, 1) + 1) / 2;
    const T k = 1 / (4 * z);
    q = TQuaternion<T>((m(0, 2) + m(2, 0)) * k, (m(1, 2) + m(2, 1)) * k, z, (m(1, 0) - m(0, 1)) * k);
  }
  Normalize(q);
  return q;
}

// The rotation of a 3x4 transform's left 3x3 part.
template <class T>
TQuaternion<T> FromMat3x4(const GMat3x4<T>& m) {
  return FromMat3x3(m.Rotation());
}

}  // namespace qoz::numeric
