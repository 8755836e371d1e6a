#include <gtest/gtest.h>

#include <cmath>

#include "phy/FastInvSqrt.h"

namespace qoz {
namespace {

TEST(PhyFastInvSqrt, IsCloseToTheLibraryAndTheSameEveryTime) {
  for (float x : {1e-6f, 0.01f, 0.25f, 1.0f, 2.0f, 4.0f, 1000.0f, 3.4e30f}) {
    const float y = phy::FastInvSqrt(x);
    EXPECT_NEAR(y * std::sqrt(x), 1.0f, 1e-5f) << x;
  }
  // Two Newton steps from the estimate give these exact bits on every build, not the library's.
  const struct {
    float x;
    u32 bits;
  } exact[] = {{2.0f, 0x3f3504f1u}, {4.0f, 0x3effffb7u}, {0.01f, 0x411fffd0u}};
  for (const auto& c : exact) EXPECT_EQ(std::bit_cast<u32>(phy::FastInvSqrt(c.x)), c.bits) << c.x;
}

}  // namespace
}  // namespace qoz
