#pragma once
// The few three-component operations the collision kernels need, spelled out so that every build
// evaluates them in the same order (physics is compiled without contraction). Called qualified
// (v3::Dot) so that they never compete with operators the numeric module declares for GVec3.
#include <cmath>

#include "numeric/GVec.h"

namespace qoz::phy::col::v3 {

using V = GVec3<float>;

inline V Add(const V& a, const V& b) { return V(a.x + b.x, a.y + b.y, a.z + b.z); }
inline V Sub(const V& a, const V& b) { return V(a.x - b.x, a.y - b.y, a.z - b.z); }
inline V Mul(const V& a, float s) { return V(a.x * s, a.y * s, a.z * s); }
inline V Neg(const V& a) { return V(-a.x, -a.y, -a.z); }
// a + b * s, the point along a direction.
inline V Mad(const V& a, const V& b, float s) { return V(a.x + b.x * s, a.y + b.y * s, a.z + b.z * s); }
inline float Dot(const V& a, const V& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V Cross(const V& a, const V& b) {
  return V(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline float LengthSq(const V& a) { return Dot(a, a); }
inline float Length(const V& a) { return std::sqrt(Dot(a, a)); }
// The zero vector stays zero: callers that can meet one test the length first.
inline V Normalized(const V& a) {
  const float len = Length(a);
  return len > 0.0f ? Mul(a, 1.0f / len) : V();
}

}  // namespace qoz::phy::col::v3
