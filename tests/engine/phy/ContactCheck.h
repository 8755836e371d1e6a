#pragma once
// Checks shared by the contact suites: a manifold against the expected header, and the convention
// every contact keeps (the point on B is the point on A moved by normal * depth).
#include <gtest/gtest.h>

#include <cmath>

#include "engine/phy/PhyTestUtil.h"
#include "phy/col/TContactManifold.h"

namespace qoz::test {

inline ::testing::AssertionResult ContactsConsistent(const phy::col::TContactManifold& m, float tol = 1e-4f) {
  if (m.mCount > phy::col::TContactManifold::kMaxContacts) return ::testing::AssertionFailure() << "count " << m.mCount;
  if (std::fabs(Length(m.mNormal) - 1.0f) > tol) return ::testing::AssertionFailure() << "normal not unit";
  for (u32 i = 0; i < m.mCount; ++i) {
    const phy::col::TContactPoint& p = m.mPoints[i];
    if (!Finite(p.mPointA) || !Finite(p.mPointB) || !std::isfinite(p.mDepth))
      return ::testing::AssertionFailure() << "point " << i << " not finite";
    if (!Near(p.mPointB, p.mPointA + p.mNormal * p.mDepth, tol))
      return ::testing::AssertionFailure() << "point " << i << ": B is not A moved by normal * depth: "
                                           << Near(p.mPointB, p.mPointA + p.mNormal * p.mDepth, tol).message();
    if (!Near(p.mNormal, m.mNormal, tol)) return ::testing::AssertionFailure() << "point " << i << " normal";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace qoz::test
