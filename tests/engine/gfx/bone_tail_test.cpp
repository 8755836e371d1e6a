// Bone tails: their description, bones looked up on the first update, samples recorded as bones
// move, the two-sided strips they draw, and hostile sample counts refused.
#include "EffectFixture.h"
#include "gfx/api/CScnObj.h"
#include "gfx/desc/EffectDesc.h"
#include "gfx/visuals/CVisualBoneTail.h"

namespace qoz::test {
namespace {

using gfx::CVisualBoneTail;

GMat3x4<float> At(float x, float y, float z) {
  GMat3x4<float> m = GMat3x4<float>::Identity();
  m.SetTranslation(GVec3<float>(x, y, z));
  return m;
}

dtl::CRefPtr<CVisualBoneTail> MakeBoneTail(const std::string& keys) {
  TextDoc doc("{ .type visBoneTail " + keys + " }");
  gfx::CVisual::TRef v = MakeVisual(doc, "visBoneTail");
  return dtl::CRefPtr<CVisualBoneTail>(static_cast<CVisualBoneTail*>(v.get()));
}

CVisualBoneTail& Fresh(dtl::CRefPtr<CVisualBoneTail>& keep) {
  keep = dtl::CRefPtr<CVisualBoneTail>(
      static_cast<CVisualBoneTail*>(gfx::CManager::Get()->CreateVisual(resRef(), HS("visBoneTail")).get()));
  return *keep;
}

TEST_F(GfxTest, BoneTailDescriptionsNeedTheirBones) {
  dtl::CRefPtr<CVisualBoneTail> keep;
  TextDoc none("{ .type visBoneTail .tailMaxSamples 8 .tailDuration 2 }");
  CVisualBoneTail& a = Fresh(keep);
  EXPECT_FALSE(gfx::LoadBoneTailDesc(none.Root(), a, resLock(), qotTaskQueue()));
  EXPECT_EQ(a.GetMaxSamples(), 8u);
  EXPECT_FLOAT_EQ(a.GetDuration(), 2.0f);

  auto tail = MakeBoneTail(".tailBones [ hand \"\" blade ]");
  ASSERT_TRUE(tail);
  ASSERT_EQ(tail->GetTrailCount(), 2u);
  EXPECT_EQ(tail->GetTrail(1).mBoneName, HS("blade"));
  EXPECT_EQ(tail->GetMaxSamples(), 15u);
  EXPECT_EQ(tail->GetTrail(0).mSamples.size(), 16u);
  EXPECT_FLOAT_EQ(tail->GetTrail(0).mDuration, 1.0f);
  // No sample kept still means one entry a bone.
  auto zero = MakeBoneTail(".tailMaxSamples 0 .tailBones [ hand ]");
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->GetTrail(0).mSamples.size(), 1u);

  TextDoc two("{ .type visBoneTail .tailBones [ hand ] .Materials { .a { .ShaderType @\"gfx/desc/lit.shd\" }"
              " .b { .ShaderType @\"gfx/desc/lit.shd\" } } }");
  CVisualBoneTail& b = Fresh(keep);
  EXPECT_FALSE(gfx::LoadBoneTailDesc(two.Root(), b, resLock(), qotTaskQueue()));
}

TEST_F(GfxTest, HostileBoneTailCountsAreBounded) {
  // An unset or huge sample count cannot wrap the ring size or the reserved index count.
  auto huge = MakeBoneTail(".tailMaxSamples 4294967295 .tailBones [ a ]");
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->GetMaxSamples(), CVisualBoneTail::kMaxSamples);
  EXPECT_EQ(huge->GetTrail(0).mSamples.size(), CVisualBoneTail::kMaxSamples + 1);
  dtl::CRefPtr<CVisualBoneTail> keep;
  CVisualBoneTail& unset = Fresh(keep);
  ASSERT_TRUE(unset.AddBone(HS("a")));
  EXPECT_EQ(unset.Init(0), 1);
  EXPECT_EQ(OwnGeometry(unset)->GetSubSet(0).GetIndexCount(), 0u);
  // No trail: 12c - 12 would wrap below zero; nothing is reserved.
  CVisualBoneTail& bare = Fresh(keep);
  bare.SetMaxSamples(15);
  EXPECT_EQ(bare.Init(0), 1);
  EXPECT_EQ(OwnGeometry(bare)->GetSubSet(0).GetIndexCount(), 0u);
  // Two trails of 15: room for both full.
  ASSERT_TRUE(bare.AddBone(HS("a")) && bare.AddBone(HS("b")));
  EXPECT_EQ(bare.Init(0), 1);
  EXPECT_EQ(OwnGeometry(bare)->GetSubSet(0).GetVertexCount(), 60u);
  EXPECT_EQ(OwnGeometry(bare)->GetSubSet(0).GetIndexCount(), 12u * 30 - 12);
  // Many bones with long rings: the rings together stay bounded, and the read says what it left out.
  std::string names;
  for (int i = 0; i < 40; ++i) names += " b" + std::to_string(i);
  TextDoc many("{ .type visBoneTail .tailMaxSamples 30000 .tailBones [" + names + " ] }");
  CVisualBoneTail& m = Fresh(keep);
  EXPECT_FALSE(gfx::LoadBoneTailDesc(many.Root(), m, resLock(), qotTaskQueue()));
  EXPECT_EQ(m.GetTrailCount(), 2u);
  // Legitimate rigs: 40 bones of 15 samples read whole.
  auto rig = MakeBoneTail(".tailBones [" + names + " ]");
  ASSERT_TRUE(rig);
  EXPECT_EQ(rig->GetTrailCount(), 40u);
}

TEST_F(GfxTest, BoneTailsRecordMovingBonesAndDrawTwoSidedStrips) {
  auto tail = MakeBoneTail(".tailMaxSamples 3 .tailBones [ tip ghost ]");
  ASSERT_TRUE(tail);
  gfxScnObj object = mScene.CreateGroup(HS("g")).CreateObject(HS("o"));
  gfx::CScnObj& obj = *object.Get();
  gfx::CScnBone* root = obj.AddBone(HS("root"), &obj, At(0, 0, 0));
  gfx::CScnBone* tip = obj.AddBone(HS("tip"), root, At(0, 1, 0));
  ASSERT_TRUE(root && tip);
  obj.AddVisual(HS("trail"), tail.get(), 0xFFFFFFFFu);
  gal::CRenderTarget& target = ViewFrom(GVec3<float>(0, 0, 10), GVec3<float>(0, 0, 0));
  // The missing bone's trail goes at the first update.
  tail->Update(0.016f);
  ASSERT_EQ(tail->GetTrailCount(), 1u);
  EXPECT_EQ(tail->GetTrail(0).GetCount(), 1u);
  // One sample draws nothing.
  tail->BuildGeometry(target);
  EXPECT_TRUE(ReadGeometry(*OwnGeometry(*tail), 0).positions.empty());
  // A move within 0.1 adds nothing.
  obj.SetLocalPosition(GVec3<float>(0.05f, 0, 0));
  tail->Update(0.016f);
  EXPECT_EQ(tail->GetTrail(0).GetCount(), 1u);
  for (int i = 1; i <= 4; ++i) {
    obj.SetLocalPosition(GVec3<float>(float(i), 0, 0));
    tail->Update(0.016f);
  }
  // Three samples kept of four moves, oldest first.
  ASSERT_EQ(tail->GetTrail(0).GetCount(), 3u);
  EXPECT_NEAR(tail->GetTrail(0).GetSample(0).mBone.x, 2.0f, 1e-5f);
  EXPECT_NEAR(tail->GetTrail(0).GetSample(2).mParent.x, 4.0f, 1e-5f);
  tail->BuildGeometry(target);
  const TDrawn d = ReadGeometry(*OwnGeometry(*tail), 0);
  ASSERT_EQ(d.positions.size(), 6u);
  ASSERT_EQ(d.indices.size(), 24u);
  // In the object's space (the object now at x = 4): bone above its parent.
  ExpectNear(d.positions[0], GVec3<float>(-2, 1, 0), "oldest bone");
  ExpectNear(d.positions[1], GVec3<float>(-2, 0, 0), "oldest parent");
  ExpectNear(d.positions[4], GVec3<float>(0, 1, 0), "newest bone");
  EXPECT_EQ(d.colors[0], 0x00FFFFFFu);
  EXPECT_EQ(d.colors[2], 0x55FFFFFFu);
  EXPECT_EQ(d.colors[4], 0xAAFFFFFFu);
  EXPECT_FLOAT_EQ(d.uvs[3].x, 1.0f);
  EXPECT_FLOAT_EQ(d.uvs[3].y, 0.5f);
  EXPECT_EQ(std::vector<u32>(d.indices.begin(), d.indices.begin() + 12),
            (std::vector<u32>{0, 1, 2, 1, 2, 3, 3, 2, 1, 2, 1, 0}));
  EXPECT_NEAR(tail->GetBoundingBox()->mMin.x, -2.0f, 1e-5f);

  // A clone follows the same bones with its own empty rings.
  gfx::CVisual::TRef copy = tail->Clone();
  ASSERT_TRUE(copy);
  const auto& c = static_cast<const CVisualBoneTail&>(*copy);
  ASSERT_EQ(c.GetTrailCount(), 1u);
  EXPECT_EQ(c.GetTrail(0).mBoneName, HS("tip"));
  EXPECT_EQ(c.GetMaxSamples(), 3u);
}

}  // namespace
}  // namespace qoz::test
