#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

#include "numeric/GColor.h"
#include "numeric/GMat.h"
#include "numeric/GVec.h"
#include "numeric/TQuaternion.h"

namespace {
using namespace qoz;
using numeric::TQuaternion;

// Stored values, resources and packets rely on these exact byte layouts.
static_assert(sizeof(GVec2<float>) == 8 && sizeof(GVec3<float>) == 12 && sizeof(GVec4<float>) == 16);
static_assert(sizeof(GVec3<unsigned char>) == 3 && sizeof(GVec4<short>) == 8);
static_assert(sizeof(GColor<float>) == 16 && sizeof(TQuaternion<float>) == 16);
static_assert(sizeof(GMat3x3<float>) == 36 && sizeof(GMat3x4<float>) == 48 && sizeof(GMat4x4<float>) == 64);
static_assert(offsetof(TQuaternion<float>, x) == 0 && offsetof(TQuaternion<float>, w) == 12);
static_assert(offsetof(GColor<float>, a) == 12);
static_assert(std::is_trivially_copyable_v<GMat3x4<float>> && std::is_standard_layout_v<GMat3x4<float>>);
static_assert(std::is_trivially_copyable_v<TQuaternion<float>> && std::is_standard_layout_v<GVec3<float>>);
static_assert(std::is_same_v<gla::TVector<float, 3u>, GVec3<float>>);
static_assert(std::is_same_v<gla::TMatrix<float, 3u, 4u>, GMat3x4<float>>);

TEST(NumericLayout, DefaultsAndStorageOrder) {
  EXPECT_EQ(TQuaternion<float>(), TQuaternion<float>(0, 0, 0, 1));
  EXPECT_EQ(GVec3<float>(), GVec3<float>(0, 0, 0));
  for (float f : GMat4x4<float>().m) EXPECT_EQ(f, 0.0f);

  // Row after row: (row, column) of a 3x4 is element row * 4 + column; the translation is column 3.
  GMat3x4<float> t = GMat3x4<float>::Identity();
  t(0, 3) = 7;
  t(2, 3) = 9;
  EXPECT_EQ(t[3], 7.0f);
  EXPECT_EQ(t[11], 9.0f);
  const float id3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (unsigned i = 0; i < 9; ++i) EXPECT_EQ(GMat3x3<float>::Identity()[i], id3[i]) << i;
  for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(GMat4x4<float>::Identity()[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
}

}  // namespace
