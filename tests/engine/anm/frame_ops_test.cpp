// Frame and table operations: copies, blends, weights, the modified marks and by-reference sources.
#include <cmath>

#include "AnmTestUtil.h"
#include "anm/FrameOps.h"
#include "qot/ptable/CPropTable.h"

namespace {
using namespace qoz;
using qot::HashStringNS;
using TVec3 = GVec3<float>;
using TQuat = numeric::TQuaternion<float>;

struct AnmFrameOps : ::testing::Test {
  void SetUp() override { holder = CreatePropHolder(); }
  void TearDown() override {
    dst = CPropTable();
    src = CPropTable();
    if (holder) DestroyPropHolder();
  }
  ptable& D() { return *dst.GetValues(); }
  ptable& S() { return *src.GetValues(); }

  bool holder = false;
  CPropTable dst, src;
};

template <class T>
anm::TArray<const T> View(const std::vector<T>& v) {
  return anm::TArray<const T>(v.data(), u32(v.size()));
}

TEST_F(AnmFrameOps, FramesCopyAndBlendIntoMarkedEntries) {
  dst.Add(HashStringNS("a"), 1.0f);
  dst.Add(HashStringNS("p"), TVec3(0, 0, 0));
  dst.Add(HashStringNS("b"), 2.0f);
  D().ClearModified();
  const float frame[] = {10.0f, 20.0f};
  const std::vector<anm::TBindAnim> binds = {{1, 0}, {0, 2}, {5, 0}, {0, 9}};
  anm::CopyFrame<float>(D(), anm::TArray<const void>(frame, 2), View(binds));
  EXPECT_EQ(*dst.GetValue<float>(0), 20.0f);
  EXPECT_EQ(*dst.GetValue<float>(2), 10.0f);
  EXPECT_TRUE(dst.IsModified(0));
  EXPECT_FALSE(dst.IsModified(1));
  anm::CopyBlendFrame<float>(D(), anm::TArray<const void>(frame, 2), View(std::vector<anm::TBindAnim>{{0, 0}}), 0.25f);
  EXPECT_EQ(*dst.GetValue<float>(0), 0.25f * 10 + 0.75f * 20);
}

TEST_F(AnmFrameOps, TableBlendsByWeight) {
  dst.Add(HashStringNS("v"), 1.0f);
  dst.Add(HashStringNS("q"), TQuat(0, 0, 0, 1));
  dst.Add(HashStringNS("c"), GVec3<unsigned char>(10, 20, 30));
  src.Add(HashStringNS("v"), 1.0f / 3);
  src.Add(HashStringNS("q"), TQuat(0, 0, 0, -1));
  src.Add(HashStringNS("c"), GVec3<unsigned char>(11, 21, 31));
  D().ClearModified();

  // Weight 1 copies exactly (no rounding through the blend); 0 keeps the value and still marks.
  anm::BlendTables<float>(D(), S(), View(std::vector<anm::TBindMixer>{{0, 0, 1.0f}}));
  EXPECT_EQ(*dst.GetValue<float>(0), 1.0f / 3);
  anm::BlendTables<float>(D(), S(), View(std::vector<anm::TBindMixer>{{0, 0, 0.0f}}));
  EXPECT_EQ(*dst.GetValue<float>(0), 1.0f / 3);
  EXPECT_TRUE(dst.IsModified(0));
  // The opposite quaternion blends to the same rotation.
  anm::BlendTables<TQuat>(D(), S(), View(std::vector<anm::TBindMixer>{{1, 1, 0.5f}}));
  EXPECT_EQ(*dst.GetValue<TQuat>(1), TQuat(0, 0, 0, 1));
  // Bytes round down; weights past 1 in the faded blend and NaN stay within a byte.
  anm::BlendTables<GVec3<unsigned char>>(D(), S(), View(std::vector<anm::TBindMixer>{{2, 2, 0.5f}}));
  EXPECT_EQ(*dst.GetValue<GVec3<unsigned char>>(2), GVec3<unsigned char>(10, 20, 30));
  *dst.GetValueW<GVec3<unsigned char>>(2) = GVec3<unsigned char>(0, 200, 255);
  src.GetValueW<GVec3<unsigned char>>(2)[0] = GVec3<unsigned char>(255, 255, 0);
  anm::BlendTablesWithFade<GVec3<unsigned char>>(D(), S(), View(std::vector<anm::TBindMixer>{{2, 2, 2.0f}}), 2.0f);
  EXPECT_EQ(*dst.GetValue<GVec3<unsigned char>>(2), GVec3<unsigned char>(255, 255, 0));
  src.GetValueW<GVec3<unsigned char>>(2)[0] = GVec3<unsigned char>(0, 0, 255);
  anm::BlendTables<GVec3<unsigned char>>(D(), S(), View(std::vector<anm::TBindMixer>{{2, 2, -1.0f}}));
  EXPECT_EQ(*dst.GetValue<GVec3<unsigned char>>(2), GVec3<unsigned char>(255, 255, 0));
  anm::BlendTables<GVec3<unsigned char>>(D(), S(), View(std::vector<anm::TBindMixer>{{2, 2, std::nanf("")}}));
  EXPECT_EQ(*dst.GetValue<GVec3<unsigned char>>(2), GVec3<unsigned char>(255, 255, 0));
  // Fade 0.5 with weight 1 blends half way.
  *dst.GetValueW<float>(0) = 0.0f;
  *src.GetValueW<float>(0) = 8.0f;
  anm::BlendTablesWithFade<float>(D(), S(), View(std::vector<anm::TBindMixer>{{0, 0, 1.0f}}), 0.5f);
  EXPECT_EQ(*dst.GetValue<float>(0), 4.0f);
}

TEST_F(AnmFrameOps, ByReferenceSourcesAreReadThroughTheirPointer) {
  TVec3 outside(4, 5, 6);
  src.AddByRef(HashStringNS("p"), &outside);
  dst.Add(HashStringNS("p"), TVec3());
  anm::CopyTables<TVec3>(D(), S(), View(std::vector<anm::TBindAnim>{{0, 0}}));
  EXPECT_EQ(*dst.GetValue<TVec3>(0), TVec3(4, 5, 6));
  EXPECT_TRUE(dst.IsModified(0));
}

}  // namespace
