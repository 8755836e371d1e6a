#pragma once
// Vectors and float checks shared by the collision suites.
#include <gtest/gtest.h>

#include <cmath>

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

inline bool Finite(const V3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace qoz::test
