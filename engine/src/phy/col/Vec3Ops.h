#pragma once
// The three-component operations of the collision kernels under short qualified names (v3::Dot),
// so that a kernel reads the same whatever operators are in scope. They are the numeric module's
// own operations; physics is compiled without contraction, so every build evaluates them alike.
#include "numeric/GVec.h"

namespace qoz::phy::col::v3 {

using V = GVec3<float>;

inline V Add(const V& a, const V& b) { return a + b; }
inline V Sub(const V& a, const V& b) { return a - b; }
inline V Mul(const V& a, float s) { return a * s; }
inline V Neg(const V& a) { return -a; }
// a + b * s, the point along a direction.
inline V Mad(const V& a, const V& b, float s) { return a + b * s; }
inline float Dot(const V& a, const V& b) { return qoz::Dot(a, b); }
inline V Cross(const V& a, const V& b) { return qoz::Cross(a, b); }
inline float LengthSq(const V& a) { return qoz::LengthSq(a); }
inline float Length(const V& a) { return qoz::Length(a); }
// The zero vector stays zero: callers that can meet one test the length first.
inline V Normalized(const V& a) {
  const float len = Length(a);
  return len > 0.0f ? Mul(a, 1.0f / len) : V();
}

}  // namespace qoz::phy::col::v3
