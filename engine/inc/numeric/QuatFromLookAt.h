#pragma once
// The rotation of a look-at frame as a unit quaternion (x, y, z, w): z points from the target to the
// eye, x = up × z, y = z × x. The GUI's model view and the editor cameras place themselves with it.
#include <cmath>

#include "numeric/GVec.h"
#include "numeric/TQuaternion.h"

namespace qoz::gla {

// Eye on the target, or an up along the view, leaves no frame to take: the identity is answered
// rather than a quaternion of NaNs from a division by a zero length.
template <class T>
void Quat_From_LookAt(numeric::TQuaternion<T>& q, const GVec3<T>& eye, const GVec3<T>& target, const GVec3<T>& up) {
  q = numeric::TQuaternion<T>(T(0), T(0), T(0), T(1));
  const auto unit = [](GVec3<T> v, bool& ok) {
    const T length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    ok = std::isfinite(length) && length > T(0);
    return ok ? GVec3<T>(v.x / length, v.y / length, v.z / length) : v;
  };
  const auto cross = [](const GVec3<T>& a, const GVec3<T>& b) {
    return GVec3<T>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
  };
  bool ok = false;
  const GVec3<T> z = unit(GVec3<T>(eye.x - target.x, eye.y - target.y, eye.z - target.z), ok);
  if (!ok) return;
  const GVec3<T> x = unit(cross(up, z), ok);
  if (!ok) return;
  const GVec3<T> y = cross(z, x);
  // R has the columns x, y, z: R(r, c) is column c's component r.
  numeric::TQuaternion<T> r;
  const T trace = x.x + y.y + z.z;
  if (trace > T(1e-6)) {
    const T w = std::sqrt(trace + T(1)) / T(2);
    const T f = T(1) / (T(4) * w);
    r = numeric::TQuaternion<T>((y.z - z.y) * f, (z.x - x.z) * f, (x.y - y.x) * f, w);
  } else if (x.x > y.y && x.x > z.z) {
    const T s = std::sqrt(x.x - y.y - z.z + T(1)) / T(2);
    const T f = T(1) / (T(4) * s);
    r = numeric::TQuaternion<T>(s, (x.y + y.x) * f, (x.z + z.x) * f, (y.z - z.y) * f);
  } else if (z.z < y.y) {
    const T s = std::sqrt(y.y - x.x - z.z + T(1)) / T(2);
    const T f = T(1) / (T(4) * s);
    r = numeric::TQuaternion<T>((x.y + y.x) * f, s, (z.y + y.z) * f, (z.x - x.z) * f);
  } else {
    const T s = std::sqrt(z.z - x.x - y.y + T(1)) / T(2);
    const T f = T(1) / (T(4) * s);
    r = numeric::TQuaternion<T>((x.z + z.x) * f, (z.y + y.z) * f, s, (x.y - y.x) * f);
  }
  const T n = T(1) / std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
  q = numeric::TQuaternion<T>(r.x * n, r.y * n, r.z * n, r.w * n);
}

}  // namespace qoz::gla
