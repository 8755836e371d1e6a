// Packing a float colour into four bytes.
#include <gtest/gtest.h>

#include <limits>

#include "numeric/GColor.h"

namespace {
using namespace qoz;

TEST(NumericColor, ToRGBA8PacksEachChannelHeldToItsByte) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct TCase {
    GColor<float> colour;
    unsigned packed;
  };
  const TCase cases[] = {
      {{1.5f, 0.5f, 0.0f, 1.0f}, 0xFF007FFFu},  // above 1 is 255; 127.5 is cut to 127
      {{1.0f, 1.0f, 1.0f, 1.0f}, 0xFFFFFFFFu},
      {{0.0f, 0.0f, 0.0f, 0.0f}, 0x00000000u},
      {{0.2f, 0.4f, 0.6f, 0.8f}, 0xCC996633u},  // 51, 102, 153, 204
      {{0.999f, 0.001f, 0.004f, 1.0001f}, 0xFF0100FEu},
      // Outside the range below: nothing defined comes from turning these into unsigned values.
      {{-0.5f, -1.0f, -300.0f, 0.5f}, 0x7F000000u},
      {{nan, 0.5f, -nan, 1.0f}, 0xFF007F00u},
      {{-inf, inf, 0.0f, -0.0f}, 0x0000FF00u},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(c.colour.ToRGBA8(), c.packed) << c.colour.r << " " << c.colour.g << " " << c.colour.b << " " << c.colour.a;
}

}  // namespace
