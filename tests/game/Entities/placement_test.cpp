#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Entities/CPositionDesc.h"

namespace qoz::game {
namespace {

std::vector<u8> Packed(const CPositionDesc& p, u32 size = CPositionDesc::kPackedSize) {
  std::vector<u8> out(size, 0xAA);
  out.resize(CPositionDesc::Pack(p, out.data(), size));
  return out;
}

TEST(Placement, DefaultPacksToItsHalfFloatsLittleEndian) {
  const std::vector<u8> expected = {0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xBC, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x3C};
  EXPECT_EQ(Packed(CPositionDesc()), expected);
  // A short buffer ends with half a value and nothing past it.
  std::vector<u8> cut(11, 0xAA);
  EXPECT_EQ(CPositionDesc::Pack(CPositionDesc(), cut.data(), 9), 9u);
  EXPECT_EQ(cut[8], 0x00);
  EXPECT_EQ(cut[9], 0xAA);
}

TEST(Placement, UnpackNormalisesTheDirectionAndKeepsTheDefaultForNone) {
  CPositionDesc p(GVec3<float>{1.5f, -2.0f, 3.0f});
  p.mDirection = GVec3<float>{0.0f, 2.0f, 0.0f};
  std::vector<u8> bytes = Packed(p);
  CPositionDesc back;
  ASSERT_EQ(CPositionDesc::Unpack(back, bytes.data(), u32(bytes.size())), 20u);
  EXPECT_EQ(back.mPosition.x, 1.5f);
  EXPECT_EQ(back.mPosition.y, -2.0f);
  EXPECT_EQ(back.mPosition.z, 3.0f);
  EXPECT_EQ(back.mDirection.y, 1.0f);
  EXPECT_EQ(back.mDirection.x, 0.0f);
  EXPECT_EQ(back.mOrientation.w, 1.0f);

  // A zero direction from the wire (and a NaN one) keeps the default instead of a division by zero.
  for (u16 half : {u16(0x0000), u16(0x7E00)}) {
    for (int i = 6; i < 12; i += 2) bytes[size_t(i)] = u8(half), bytes[size_t(i) + 1] = u8(half >> 8);
    CPositionDesc zero;
    ASSERT_EQ(CPositionDesc::Unpack(zero, bytes.data(), 20), 20u);
    EXPECT_EQ(zero.mDirection.x, 0.0f);
    EXPECT_EQ(zero.mDirection.y, -1.0f);
    EXPECT_EQ(zero.mDirection.z, 0.0f);
  }

  // A short payload takes only whole values.
  CPositionDesc part;
  EXPECT_EQ(CPositionDesc::Unpack(part, bytes.data(), 5), 4u);
  EXPECT_EQ(part.mPosition.y, -2.0f);
  EXPECT_EQ(part.mPosition.z, 0.0f);
}

TEST(Placement, ChangeMaskThresholds) {
  const CPositionDesc a;
  CPositionDesc b;
  EXPECT_EQ(CPositionDesc::GetChangeMask(a, b), 0u);
  b.mPosition.x = 0.04f;
  EXPECT_EQ(CPositionDesc::GetChangeMask(a, b), 0u);
  b.mPosition.x = 0.0f;
  b.mOrientation.w = 1.02f;
  EXPECT_EQ(CPositionDesc::GetChangeMask(a, b), 1u << 9);
  b.mPosition.z = 0.06f;
  b.mDirection.y = -0.85f;
  EXPECT_EQ(CPositionDesc::GetChangeMask(a, b), (1u << 9) | (1u << 2) | (1u << 4));
}

TEST(ConvexVolume, ContainsWithinHeightAndEdges) {
  TConvexVolume v;
  v.AddPoint(0, 0, 1.0f);
  EXPECT_EQ(v.mBottom, 1.0f);
  v.Clear();
  // No corners: the whole height range.
  v.mBottom = -1.0f, v.mTop = 2.0f;
  EXPECT_TRUE(v.Contains(100.0f, -50.0f, 0.0f));
  EXPECT_FALSE(v.Contains(0.0f, 0.0f, 2.5f));
  // A counter-clockwise unit square from z 0 to 3.
  v.AddPoint(0, 0, 0.0f);
  v.AddPoint(1, 0, 3.0f);
  v.AddPoint(1, 1, 0.0f);
  v.AddPoint(0, 1, 1.0f);
  EXPECT_EQ(v.mBottom, 0.0f);
  EXPECT_EQ(v.mTop, 3.0f);
  EXPECT_TRUE(v.Contains(0.5f, 0.5f, 1.0f));
  EXPECT_TRUE(v.Contains(1.0f, 0.5f, 3.0f));
  EXPECT_FALSE(v.Contains(1.5f, 0.5f, 1.0f));
  EXPECT_FALSE(v.Contains(0.5f, 0.5f, -0.1f));
}

TEST(ConvexVolume, KeepConvexCornersDropsCloseAndInwardCorners) {
  TConvexVolume v;
  // A square listed counter-clockwise, with a corner 0.05 from the next one and one on an edge.
  const float corners[][2] = {{0, 0}, {1, 0}, {1, 0.05f}, {1, 1}, {0.5f, 1}, {0, 1}};
  for (const auto& c : corners) v.AddPoint(c[0], c[1], 0.0f);
  v.KeepConvexCorners();
  ASSERT_EQ(v.mPoints.size(), 4u);
  EXPECT_TRUE(v.Contains(0.5f, 0.5f, 0.0f));
  EXPECT_FALSE(v.Contains(1.1f, 0.5f, 0.0f));
}

}  // namespace
}  // namespace qoz::game
