// The render API, its manager (target pool, passes, resource unload and reload) and the "gal" module.
#include <gtest/gtest.h>

#include "GalFixture.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTarget.h"
#include "gal/GalModule.h"
#include "gal/Stats.h"
#include "qot/modules/Services.h"
#include "support/AssertCapture.h"

namespace qoz::test {
namespace {

using gal::CRenderManager;
using gal::CTexture;
using TargetID = CRenderManager::CTargetID;

class RenderManager : public GalDeviceTest {
 protected:
  void SetUp() override {
    GalDeviceTest::SetUp();
    mApi = new gal::CRenderAPI();
    ASSERT_NE(mApi->GetRenderManager(), nullptr);
    ASSERT_NE(mApi->GetMainTarget(), nullptr);
  }
  void TearDown() override {
    delete mApi;
    GalDeviceTest::TearDown();
  }
  CRenderManager& Manager() { return *mApi->GetRenderManager(); }
  gal::CRenderAPI* mApi = nullptr;
};

TEST(TargetID, PacksEachFieldInItsBits) {
  struct TCase {
    u32 width, height, format, minFilter, magFilter, wrapS, wrapT, packed;
  };
  const TCase cases[] = {
      {1, 0, 2, 0, 0, 0, 0, 0x00000001u},
      {0, 1, 2, 0, 0, 0, 0, 0x00000800u},
      {0, 0, 2, 1, 0, 0, 0, 0x00400000u},
      {0, 0, 2, 0, 1, 0, 0, 0x01000000u},
      {0, 0, 2, 0, 0, 2, 0, 0x08000000u},
      {0, 0, 2, 0, 0, 0, 2, 0x40000000u},
      {2047, 2047, 2, 3, 3, 7, 7, 0xFFFFFFFFu},
      {640, 480, 2, 1, 1, 0, 1, 0x214F0280u},
  };
  for (const TCase& c : cases) {
    const TargetID id(c.width, c.height, c.format, c.minFilter, c.magFilter, c.wrapS, c.wrapT);
    EXPECT_EQ(id.mFormat, c.format);
    EXPECT_EQ(id.mPacked, c.packed) << c.width << "x" << c.height;
  }
  // Only 11 bits of each side enter the key.
  EXPECT_EQ(TargetID(2048, 16, 2, 1, 1, 0, 0), TargetID(0, 16, 2, 1, 1, 0, 0));
  EXPECT_EQ(TargetID(2049, 16, 2, 1, 1, 0, 0), TargetID(1, 16, 2, 1, 1, 0, 0));
}

TEST_F(RenderManager, TargetsAreReusedAfterRelease) {
  CTexture::TRef first = Manager().GetTarget(64, 32, 2, 1, 1, 0, 0, 0);
  CTexture::TRef second = Manager().GetTarget(64, 32, 2, 1, 1, 0, 0, 0);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(first->GetWidth(), 64);
  EXPECT_EQ(first->GetHeight(), 32);
  Manager().ReleaseTarget(first.get());
  EXPECT_EQ(Manager().GetFreeTargets().size(), 1u);
  CTexture::TRef third = Manager().GetTarget(64, 32, 2, 1, 1, 0, 0, 0);
  EXPECT_EQ(third.get(), first.get());
  // Mipmapping is not part of the key: a free target comes back whatever it was made with.
  Manager().ReleaseTarget(second.get());
  CTexture::TRef mipmapped = Manager().GetTarget(64, 32, 2, 1, 1, 0, 0, 1);
  EXPECT_EQ(mipmapped.get(), second.get());
  // Another description gets its own texture.
  CTexture::TRef other = Manager().GetTarget(64, 32, 2, 0, 1, 0, 0, 0);
  EXPECT_NE(other.get(), first.get());
  EXPECT_NE(other.get(), second.get());
  // Releasing a texture that is not in use changes nothing.
  Manager().ReleaseTarget(nullptr);
  EXPECT_EQ(Manager().GetTargetsInUse().size(), 3u);
}

TEST_F(RenderManager, TargetsWhoseKeysCollideAreNotMixedUp) {
  CTexture::TRef wide = Manager().GetTarget(2049, 16, 2, 1, 1, 0, 0, 0);
  ASSERT_TRUE(wide);
  Manager().ReleaseTarget(wide.get());
  CTexture::TRef narrow = Manager().GetTarget(1, 16, 2, 1, 1, 0, 0, 0);
  ASSERT_TRUE(narrow);
  EXPECT_NE(narrow.get(), wide.get());
  EXPECT_EQ(narrow->GetWidth(), 1);
  CTexture::TRef again = Manager().GetTarget(2049, 16, 2, 1, 1, 0, 0, 0);
  EXPECT_EQ(again.get(), wide.get());
}

TEST_F(RenderManager, AMipmappedTargetIsCompleteAndRenderable) {
  CTexture::TRef target = Manager().GetTarget(32, 32, 2, 1, 1, 0, 0, 1);
  ASSERT_TRUE(target && target->IsLoaded());
  gal::gles20::SetRenderTargets(&target->GetHandle(), nullptr);
  EXPECT_TRUE(gal::gles20::IsFramebufferComplete());
}

TEST_F(RenderManager, PurgeDropsTargetsOnlyThePoolHolds) {
  CTexture::TRef kept = Manager().GetTarget(8, 8, 2, 0, 0, 0, 0, 0);
  CTexture::TRef dropped = Manager().GetTarget(8, 8, 2, 0, 0, 0, 0, 0);
  Manager().ReleaseTarget(dropped.get());
  const u32 live = CTexture::GetLiveCount();
  dropped.reset();
  Manager().PurgeUnreferenced();
  EXPECT_EQ(CTexture::GetLiveCount(), live - 1);
  EXPECT_EQ(Manager().GetFreeTargets().size(), 0u);
  EXPECT_EQ(Manager().GetTargetsInUse().size(), 1u);
}

TEST_F(RenderManager, PassesAreNumberedInOrderUpToWhatAMaskHolds) {
  // The main target's batcher registered its six passes first.
  const s32 base = s32(Manager().GetPassCount());
  EXPECT_EQ(base, 6);
  EXPECT_EQ(Manager().FindPass("DiffuseBlend"), 5);
  EXPECT_EQ(Manager().FindPass("Opaque"), -1);
  EXPECT_EQ(Manager().RegisterPass("Opaque"), base);
  EXPECT_EQ(Manager().RegisterPass("Transparent"), base + 1);
  EXPECT_EQ(Manager().RegisterPass("opaque"), base);
  EXPECT_EQ(Manager().FindPass("Transparent"), base + 1);
  for (int i = base + 2; i < 32; ++i) {
    const std::string name = "Pass" + std::to_string(i);
    EXPECT_EQ(Manager().RegisterPass(name.c_str()), i);
  }
  AssertCapture asserts;
  EXPECT_EQ(Manager().RegisterPass("OneTooMany"), -1);
  EXPECT_EQ(asserts.Reports().size(), 1u);
  EXPECT_EQ(Manager().FindPass("OneTooMany"), -1);
  EXPECT_EQ(Manager().RegisterPass("Pass31"), 31);
}

bool LoadSmallTexture(gal::CResource* resource, const dtl::any&) {
  auto* texture = static_cast<CTexture*>(resource);
  if (texture->IsLoaded()) return true;
  return texture->Setup2D(4, 4, 1, 2, 0, 0, 0, 0, 1.0f, nullptr);
}

TEST_F(RenderManager, BackgroundGivesEverythingBackOnlyWhenAllCanBeRebuilt) {
  CTexture::TRef rebuildable =
      CTexture::Create("rebuildable", gal::TResourceLoader(&LoadSmallTexture), dtl::any(), true);
  ASSERT_TRUE(rebuildable && rebuildable->IsLoaded());
  EXPECT_TRUE(mApi->ReleaseMainTarget());
  EXPECT_EQ(mApi->GetMainTarget(), nullptr);
  EXPECT_FALSE(rebuildable->IsLoaded());
  EXPECT_TRUE(mApi->CreateMainTarget());
  EXPECT_NE(mApi->GetMainTarget(), nullptr);
  EXPECT_TRUE(rebuildable->IsLoaded());
  EXPECT_TRUE(Manager().AreResourcesLoaded());

  // A texture filled by hand cannot be rebuilt: the GPU objects stay.
  CTexture::TRef byHand = CTexture::Create("by hand", gal::TResourceLoader(), dtl::any(), false);
  ASSERT_TRUE(byHand->Setup2D(4, 4, 1, 2, 0, 0, 0, 0, 1.0f, nullptr));
  EXPECT_FALSE(mApi->ReleaseMainTarget());
  EXPECT_NE(mApi->GetMainTarget(), nullptr);
  EXPECT_TRUE(byHand->IsLoaded());
  EXPECT_FALSE(Manager().UnloadResources());
  EXPECT_TRUE(byHand->IsLoaded());
}

TEST_F(RenderManager, ShaderLogicCannotAssign) {
  qot::Types& commands = Manager().GetCommandSet();
  EXPECT_EQ(commands.FindCommand("Set"), nullptr);
  for (const char* name : {"Get", "HasTexture", "IsValid", "HasSemantics", "SelectLOD", "AddVariation", "HasAlpha",
                           "If", "Switch", "Eq"})
    EXPECT_NE(commands.FindCommand(name), nullptr) << name;
  EXPECT_NE(commands.GetOwnerData().get<gal::CCompilerData>(), nullptr);
}

TEST(DeviceQuirks, VendorAndRendererTextsSwitchFeaturesOff) {
  struct TCase {
    const char* vendor;
    const char* renderer;
    u8 reflections, joining;
  };
  const TCase cases[] = {
      {"Mesa", "llvmpipe (LLVM 15.0.6, 256 bits)", 1, 1},
      {"ARM Hisilicon", "Mali", 0, 1},
      {"Qualcomm", "Adreno (TM) 330", 1, 0},
      {"Qualcomm", "Adreno (TM) 330 v2", 1, 0},
      {"Qualcomm", "Adreno (TM) 320", 1, 1},
      {"Qualcomm", "Adreno (TM) 33", 1, 1},
      {nullptr, nullptr, 1, 1},
  };
  for (const TCase& c : cases) {
    gal::Stats().mReflectionObjects = 1;
    gal::Stats().mDrawJoining = 1;
    gal::ApplyDeviceQuirks(c.vendor, c.renderer);
    EXPECT_EQ(gal::Stats().mReflectionObjects, c.reflections) << (c.vendor ? c.vendor : "null");
    EXPECT_EQ(gal::Stats().mDrawJoining, c.joining) << (c.renderer ? c.renderer : "null");
  }
  gal::Stats().mReflectionObjects = 1;
  gal::Stats().mDrawJoining = 1;
}

}  // namespace
}  // namespace qoz::test

namespace qoz::test {
namespace {

TEST_F(RenderManager, SharedGeometryBuffersServeSmallGeometryWhenSwitchedOn) {
  gal::CGeometryBuffer::TRef a, b, skinned;
  s32 ra = -1, rb = -1, rs = -1;
  // Switch off: every request gets its own buffer, and none is listed.
  ASSERT_EQ(Manager().GetSharedGeometryBuffer(0, 0x42, 4, 6, ra, a), 1);
  ASSERT_EQ(Manager().GetSharedGeometryBuffer(0, 0x42, 4, 6, rb, b), 1);
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(Manager().GetSharedGeometryBufferCount(), 0u);

  gal::Stats().mSharedGeometryBuffers = 1;
  ASSERT_EQ(Manager().GetSharedGeometryBuffer(0, 0x42, 4, 6, ra, a), 1);
  ASSERT_EQ(Manager().GetSharedGeometryBuffer(0, 0x42, 8, 12, rb, b), 1);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(a->GetRange(rb)->mFirstVertex, 4);
  EXPECT_EQ(a->GetVertexCount(), 2048u);  // room kept for later requests
  // Skinned formats never share.
  ASSERT_EQ(Manager().GetSharedGeometryBuffer(0, 0x302, 4, 6, rs, skinned), 1);
  EXPECT_NE(skinned.get(), a.get());
  EXPECT_EQ(Manager().GetSharedGeometryBufferCount(), 1u);
  // Another primitive type gets its own shared buffer.
  gal::CGeometryBuffer::TRef lines;
  s32 rl = -1;
  ASSERT_EQ(Manager().GetSharedGeometryBuffer(1, 0x42, 4, 6, rl, lines), 1);
  EXPECT_NE(lines.get(), a.get());

  // Referenced from outside, a shared buffer keeps the GPU context from being given up.
  EXPECT_FALSE(Manager().UnloadResources());
  EXPECT_EQ(Manager().FinaliseSharedGeometryBuffers(), 1);
  EXPECT_TRUE(a->IsFinalised());
  a.reset();
  b.reset();
  lines.reset();
  Manager().DropUnreferencedGeometryBuffers();
  EXPECT_EQ(Manager().GetSharedGeometryBufferCount(), 0u);
  EXPECT_TRUE(Manager().UnloadResources());
  gal::Stats().mSharedGeometryBuffers = 0;
}

}  // namespace
}  // namespace qoz::test
