// Shader parameter blocks: slots, change masks across frames, the changed list, sharing by contents.
#include <gtest/gtest.h>

#include "GalFixture.h"
#include "gal/CParams.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTarget.h"
#include "numeric/GColor.h"
#include "numeric/GVec.h"

namespace qoz::test {
namespace {

using gal::CParams;

class Params : public GalDeviceTest {
 protected:
  void SetUp() override {
    GalDeviceTest::SetUp();
    CParams::EndFrameAll();
    CParams::EndFrameAll();
  }
};

TEST_F(Params, AddKeepsAnEarlierSlotAndOverwritesTheLastOne) {
  CParams::TRef block(CParams::Create());
  EXPECT_EQ(block->Add<float>("a", 1.0f, false), 0);
  EXPECT_EQ(block->Add<float>("b", 2.0f, false), 1);
  EXPECT_EQ(block->Add<float>("a", 5.0f, false), 0);
  EXPECT_EQ(block->GetValue<float>(0), 1.0f);
  EXPECT_EQ(block->Add<float>("b", 6.0f, false), 1);
  EXPECT_EQ(block->GetValue<float>(1), 6.0f);
  EXPECT_EQ(block->Add<float>("a", 7.0f, true), 0);
  EXPECT_EQ(block->GetValue<float>(0), 7.0f);
  // The same name with another type is another parameter.
  EXPECT_EQ(block->Find<GVec2<float>>("a"), -1);
  block->FindAndSetValue<GVec2<float>>("a", GVec2<float>(1, 1), false);
  EXPECT_EQ(block->GetSlotCount(), 2u);
}

TEST_F(Params, ChangeMasksMoveOnAtEachFrameEnd) {
  CParams::TRef block(CParams::Create());
  block->Add<GColor<float>>("c", GColor<float>(1, 0, 0, 1), false);
  block->Add<float>("f", 0.5f, false);
  EXPECT_EQ(block->GetDirtyMask(), 0b11u);
  EXPECT_TRUE(block->IsOnChangedList());
  CParams::EndFrameAll();
  EXPECT_EQ(block->GetDirtyMask(), 0u);
  EXPECT_EQ(block->GetPreviousDirtyMask(), 0b11u);
  EXPECT_FALSE(block->IsOnChangedList());

  // An equal write changes nothing; a forced one marks the slot again.
  block->SetValue(0, GColor<float>(1, 0, 0, 1), false);
  EXPECT_FALSE(block->IsOnChangedList());
  block->SetValue(0, GColor<float>(1, 0, 0, 1), true);
  EXPECT_EQ(block->GetDirtyMask(), 0b01u);
  block->SetValue(1, 0.25f, false);
  EXPECT_EQ(block->GetDirtyMask(), 0b11u);
  EXPECT_EQ(CParams::GetChangedCount(), 1u);
  CParams::EndFrameAll();
  EXPECT_EQ(block->GetPreviousDirtyMask(), 0b11u);
  // A frame without changes leaves the block off the list; the frame before changed nothing.
  CParams::EndFrameAll();
  EXPECT_EQ(block->GetDirtyMask(), 0u);
  EXPECT_EQ(block->GetPreviousDirtyMask(), 0u);
  // The frame before changed nothing.
  EXPECT_EQ(block->GetPreviousDirtyMask(), 0u);

  // -0.0 and 0.0 differ byte for byte.
  block->SetValue(1, 0.0f, false);
  CParams::EndFrameAll();
  block->SetValue(1, -0.0f, false);
  EXPECT_EQ(block->GetDirtyMask(), 0b10u);
}

TEST_F(Params, ABlockLeavingTheChangedListKeepsTheOnesBeforeItOnTheList) {
  // Changed in this order, the list runs c, b, a: b goes from the middle, a from the end.
  CParams::TRef a(CParams::Create()), b(CParams::Create()), c(CParams::Create());
  for (CParams* block : {a.get(), b.get(), c.get()}) block->Add<float>("f", 1.0f, true);
  ASSERT_EQ(CParams::GetChangedCount(), 3u);
  b.reset();
  EXPECT_EQ(CParams::GetChangedCount(), 2u);
  a.reset();
  EXPECT_TRUE(c->IsOnChangedList());
  EXPECT_EQ(CParams::GetChangedCount(), 1u);
  // c, still listed, goes before the frame ends: the walk must not meet it.
  c.reset();
  EXPECT_EQ(CParams::GetChangedCount(), 0u);
  CParams::EndFrameAll();
}

TEST_F(Params, SlotsPastThirtyOneAreStoredWithoutAMaskBit) {
  CParams::TRef block(CParams::Create());
  for (int i = 0; i < 40; ++i) block->Add<float>(("p" + std::to_string(i)).c_str(), float(i), false);
  CParams::EndFrameAll();
  block->SetValue(35, 99.0f, false);
  EXPECT_TRUE(block->IsOnChangedList());
  EXPECT_EQ(block->GetDirtyMask(), 0u);
  EXPECT_EQ(block->GetValue<float>(35), 99.0f);
}

TEST_F(Params, CloneCopiesValuesAndMarksEverySlot) {
  CParams::TRef source(CParams::Create());
  source->Add<float>("a", 1.0f, false);
  source->Add<GVec3<float>>("b", GVec3<float>(1, 2, 3), false);
  source->Add<qot::HashStringNS>("c", qot::HashStringNS("name"), false);
  CParams::EndFrameAll();
  CParams::TRef copy = CParams::Clone(*source);
  EXPECT_EQ(copy->GetDirtyMask(), 0b111u);
  EXPECT_EQ(copy->GetPreviousDirtyMask(), 0u);
  EXPECT_EQ(copy->GetLayoutHash(), source->GetLayoutHash());
  EXPECT_EQ(copy->GetValue<GVec3<float>>(1).z, 3.0f);
  EXPECT_EQ(copy->GetValue<qot::HashStringNS>(2), qot::HashStringNS("NAME"));
  EXPECT_TRUE(copy->SameContents(*source));
}

TEST_F(Params, TextureValuesAreCountedReferences) {
  gal::CTexture::TRef texture = gal::CTexture::Create("t", gal::TResourceLoader(), dtl::any(), false);
  const s32 count = texture->GetRefCount();
  CParams::TRef block(CParams::Create());
  const dtl::CRefPtrConst<gal::CTexture> ref(texture.get());
  const s32 slot = block->Add<dtl::CRefPtrConst<gal::CTexture>>("Diffuse", ref, false);
  EXPECT_EQ(texture->GetRefCount(), count + 2);
  block->SetValue(u32(slot), ref, false);
  EXPECT_EQ(texture->GetRefCount(), count + 2);
  block->SetValue(u32(slot), ref, true);
  EXPECT_EQ(texture->GetRefCount(), count + 2);
  block.reset();
  EXPECT_EQ(texture->GetRefCount(), count + 1);
}

TEST_F(Params, SharedBlocksAreFoundByContentsNotByHashAlone) {
  gal::CRenderAPI api;
  gal::CRenderManager& manager = *api.GetRenderManager();
  CParams::TRef a(CParams::Create());
  a->Add<float>("alpha", 1.0f, false);
  CParams::TRef sameAsA(CParams::Create());
  sameAsA->Add<float>("alpha", 1.0f, false);
  // Same value bytes under another name: the hash ties, the contents do not.
  CParams::TRef other(CParams::Create());
  other->Add<float>("beta", 1.0f, false);
  ASSERT_EQ(a->GetValueHash(), other->GetValueHash());
  EXPECT_EQ(manager.InternParams(a.get()).get(), a.get());
  EXPECT_EQ(manager.InternParams(sameAsA.get()).get(), a.get());
  EXPECT_EQ(manager.InternParams(other.get()).get(), other.get());
}

TEST_F(Params, TheGlobalBlockCarriesTimeAndPixelSizeWhenDeclared) {
  gal::CRenderAPI api;
  CParams* global = api.GetRenderManager()->GetGlobalParams();
  ASSERT_NE(global, nullptr);
  ASSERT_GE(global->Find<float>("_Time"), 0);
  EXPECT_EQ(api.GetRenderManager()->GetDefaultPrimitiveParams()->Find<float>("LOD"), 0);
  gal::CRenderTarget& target = *api.GetMainTarget();
  ASSERT_TRUE(target.BeginFrame(1500));
  EXPECT_FLOAT_EQ(global->GetValue<float>(u32(global->Find<float>("_Time"))), 1.5f);
  EXPECT_EQ(global->Find<GVec2<float>>("_PixelSize"), -1);
  target.EndFrame(nullptr);

  const s32 pixelSize = global->Add<GVec2<float>>("_PixelSize", GVec2<float>(0, 0), false);
  ASSERT_TRUE(target.BeginFrame(0));
  target.SetViewport(gal::TViewport{0, 0, 200, 100});
  EXPECT_FLOAT_EQ(global->GetValue<GVec2<float>>(u32(pixelSize)).x, 1.0f / 200);
  EXPECT_FLOAT_EQ(global->GetValue<GVec2<float>>(u32(pixelSize)).y, 1.0f / 100);
  target.EndFrame(nullptr);
}

}  // namespace
}  // namespace qoz::test
