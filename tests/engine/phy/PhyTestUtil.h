#pragma once
// Vectors and float checks shared by the collision suites.
#include <gtest/gtest.h>

#include <cmath>

#include "numeric/GMat.h"
#include "numeric/GVec.h"

namespace qoz::test {

using V3 = GVec3<float>;

inline ::testing::AssertionResult Near(const V3& actual, const V3& expected, float tol = 1e-5f) {
  if (std::fabs(actual.x - expected.x) <= tol && std::fabs(actual.y - expected.y) <= tol &&
      std::fabs(actual.z - expected.z) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") vs ("
                                       << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

// A transform from its three axes and its translation.
inline GMat3x4<float> Frame(V3 x, V3 y, V3 z, V3 t) {
  GMat3x4<float> m;
  m.SetColumn(0, x);
  m.SetColumn(1, y);
  m.SetColumn(2, z);
  m.SetTranslation(t);
  return m;
}
inline GMat3x4<float> Translated(V3 t) { return Frame(V3(1, 0, 0), V3(0, 1, 0), V3(0, 0, 1), t); }

inline bool Finite(const V3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace qoz::test
