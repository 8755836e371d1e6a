// Baked textures: a fresh texture read from the texture description at every load, the "ID", a
// lent render target given back (and only then) at unload, readiness, and the reloads after the
// GPU context comes back.
#include <gtest/gtest.h>

#include <string>

#include "GalFixture.h"
#include "gal/CBakedTexture.h"
#include "gal/CParams.h"
#include "gal/CRenderManager.h"
#include "gal/ShaderLogic.h"
#include "qot/cmd/Types.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "res/resLock.h"

namespace qoz::test {
namespace {

using gal::CBakedTexture;
using HS = qot::HashStringNS;

const char* kRed = "{ .ID Shadows .SizeX 1 .SizeY 1 .Format R8G8B8A8 .Mips [ [!4 ff0000ff ] ] }";
const char* kGreenNoId = "{ .SizeX 2 .SizeY 1 .Format R8G8B8A8 .Mips [ [!4 00ff00ff00ff00ff ] ] }";
// Too few texels for its size.
const char* kBroken = "{ .SizeX 4 .SizeY 4 .Format R8G8B8A8 .Mips [ [!4 ff0000ff ] ] }";

class BakedTextures : public GalApiTest {
 protected:
  static void SetUpTestSuite() {
    GalDeviceTest::SetUpTestSuite();
    qot::Types::RegisterAll();
  }
  static void TearDownTestSuite() {
    qot::Types::UnregisterAll();
    GalDeviceTest::TearDownTestSuite();
  }
  resLock Parse(const char* text) {
    mDocs.emplace_back(new res::CRes());
    qot::CMemInputStream in(text, u32(std::char_traits<char>::length(text)));
    EXPECT_TRUE(res::ParseTextToRes(&in, *mDocs.back())) << text;
    return resLock(mDocs.back().get());
  }
  std::vector<std::unique_ptr<res::CRes>> mDocs;
};

TEST_F(BakedTextures, EachLoadReadsAFreshTextureAndTheIdOnlyWhenAsked) {
  CBakedTexture::TRef baked = CBakedTexture::Create(HS("bake"), gal::TResourceLoader(), dtl::any(), false);
  ASSERT_TRUE(baked);
  EXPECT_EQ(CBakedTexture::Find(HS("bake")), baked.get());
  EXPECT_EQ(baked->GetKind(), gal::Resource::kBakedTexture);

  ASSERT_TRUE(CBakedTexture::LoadDescription(baked.get(), Parse(kRed), true));
  EXPECT_TRUE(baked->IsLoaded());
  EXPECT_TRUE(baked->IsReady());
  EXPECT_EQ(baked->GetId(), HS("Shadows"));
  gal::CTexture::TRef first = baked->GetTexture();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->GetName(), HS("BakedTexture"));
  EXPECT_EQ(first->GetWidth(), 1);
  const u32 counter = baked->GetChangeCounter();

  // The first texture is dropped by the second load: only the test holds it now.
  ASSERT_TRUE(CBakedTexture::LoadDescription(baked.get(), Parse(kGreenNoId), false));
  EXPECT_NE(baked->GetTexture().get(), first.get());
  EXPECT_EQ(first->GetRefCount(), 1);
  EXPECT_EQ(baked->GetTexture()->GetWidth(), 2);
  EXPECT_EQ(baked->GetId(), HS("Shadows"));  // not read: kept
  EXPECT_GT(baked->GetChangeCounter(), counter);
  ASSERT_TRUE(CBakedTexture::LoadDescription(baked.get(), Parse(kGreenNoId), true));
  EXPECT_TRUE(baked->GetId().IsEmpty());  // read, absent: empty

  // A failed read keeps the empty new texture and the loaded mark.
  EXPECT_FALSE(CBakedTexture::LoadDescription(baked.get(), Parse(kBroken), true));
  EXPECT_TRUE(baked->IsLoaded());
  ASSERT_TRUE(baked->GetTexture());
  EXPECT_FALSE(baked->GetTexture()->IsLoaded());
  EXPECT_FALSE(baked->IsReady());

  baked->Unload();
  EXPECT_FALSE(baked->GetTexture());
  EXPECT_FALSE(baked->IsReady());
}

bool LoadFromLock(gal::CResource* resource, const dtl::any& argument) {
  const resLock* lock = argument.get<resLock>();
  return lock && CBakedTexture::LoadDescription(static_cast<CBakedTexture*>(resource), *lock, true);
}

TEST_F(BakedTextures, CreateWithLoadNowDropsAFailedFirstLoadAndReloadAllRebuilds) {
  const u32 live = CBakedTexture::GetLiveCount();
  EXPECT_FALSE(CBakedTexture::Create(HS("broken"), gal::TResourceLoader(&LoadFromLock), dtl::any(Parse(kBroken)), true));
  EXPECT_EQ(CBakedTexture::GetLiveCount(), live);

  CBakedTexture::TRef baked =
      CBakedTexture::Create(HS("red"), gal::TResourceLoader(&LoadFromLock), dtl::any(Parse(kRed)), true);
  ASSERT_TRUE(baked);
  ASSERT_TRUE(baked->GetTexture());
  // The context goes: the render manager gives up baked textures with the rest (their own textures
  // with them), then rebuilds them.
  EXPECT_TRUE(Manager().UnloadResources());
  EXPECT_FALSE(baked->GetTexture());
  EXPECT_FALSE(baked->IsReady());
  EXPECT_TRUE(Manager().ReloadResources());
  EXPECT_TRUE(baked->IsReady());
  EXPECT_EQ(baked->GetTexture()->GetWidth(), 1);
}

TEST_F(BakedTextures, OnlyALentTargetGoesBackToTheRenderManager) {
  gal::CTexture::TRef target = Manager().GetTarget(8, 8, 2, 0, 0, 0, 0, 0);
  ASSERT_TRUE(target);
  ASSERT_EQ(Manager().GetTargetsInUse().size(), 1u);

  // Holding the same texture without the lent mark: unloading leaves the manager's lists alone.
  CBakedTexture::TRef plain = CBakedTexture::Create(HS("plain"), gal::TResourceLoader(), dtl::any(), false);
  ASSERT_TRUE(CBakedTexture::LoadDescription(plain.get(), Parse(kRed), false));
  plain->Unload();
  EXPECT_EQ(Manager().GetTargetsInUse().size(), 1u);
  EXPECT_EQ(Manager().GetFreeTargets().size(), 0u);

  CBakedTexture::TRef lent = CBakedTexture::Create(HS("lent"), gal::TResourceLoader(), dtl::any(), false);
  int heard = 0;
  struct TEar {
    int* heard;
    void On(const CBakedTexture*) { ++*heard; }
  } ear{&heard};
  lent->AddListener(CBakedTexture::TListener(&ear, &TEar::On));
  lent->SetLentTarget(target);
  EXPECT_TRUE(lent->IsLentTarget());
  EXPECT_FALSE(lent->IsReady());  // nothing baked into it yet
  lent->SetContent(true);
  EXPECT_TRUE(lent->IsReady());
  EXPECT_EQ(heard, 1);
  lent->Unload();
  EXPECT_FALSE(lent->IsLentTarget());
  EXPECT_FALSE(lent->HasContent());
  EXPECT_EQ(Manager().GetTargetsInUse().size(), 0u);
  EXPECT_EQ(Manager().GetFreeTargets().size(), 1u);
}

TEST_F(BakedTextures, ShaderLogicTestsABakedTextureForReadiness) {
  gal::CParams::TRef local(gal::CParams::Create());
  const s32 slot = local->Add<CBakedTexture::TRef>("Lightmap", CBakedTexture::TRef(), true);
  local->Add<dtl::CRefPtrConst<gal::CTexture>>("Diffuse", nullptr, true);
  ASSERT_GE(slot, 0);
  gal::CLogicData data;
  data.mBlocks[0] = Manager().GetGlobalParams();
  data.mBlocks[1] = local.get();
  data.mBlocks[2] = Manager().GetDefaultPrimitiveParams();
  auto compile = [&](const char* text, qot::Types::TProgram& out) {
    Manager().GetCompilerData() = gal::CCompilerData();
    return Manager().GetCommandSet().CompileProgram(Parse(text), dtl::any_ptr(&data), out);
  };
  auto run = [&](const qot::Types::TProgram& program) {
    s32 result = -7;
    qot::Types::Execute(program, dtl::any_ptr(&data), dtl::any_ptr(&result));
    return result;
  };
  qot::Types::TProgram valid, has;
  ASSERT_TRUE(compile("[ ( If ( IsValid ( Get Lightmap ) ) [ ( Return +1 ) ] ) ( Return +0 ) ]", valid));
  ASSERT_TRUE(compile("[ ( If ( HasTexture ( Get Lightmap ) ) [ ( Return +1 ) ] ) ( Return +0 ) ]", has));
  // "IsValid" takes a baked texture only.
  qot::Types::TProgram wrong;
  EXPECT_FALSE(compile("[ ( IsValid ( Get Diffuse ) ) ]", wrong));
  EXPECT_FALSE(compile("[ ( IsValid ( Get Lightmap ) ( Get Lightmap ) ) ]", wrong));

  EXPECT_EQ(run(valid), 0);  // empty
  CBakedTexture::TRef baked = CBakedTexture::Create(HS("lm"), gal::TResourceLoader(), dtl::any(), false);
  local->SetValue<CBakedTexture::TRef>(u32(slot), baked, false);
  EXPECT_EQ(run(valid), 0);  // no texture yet
  EXPECT_EQ(run(has), 0);
  ASSERT_TRUE(CBakedTexture::LoadDescription(baked.get(), Parse(kRed), true));
  EXPECT_EQ(run(valid), 1);
  EXPECT_EQ(run(has), 1);
  local->SetValue<CBakedTexture::TRef>(u32(slot), CBakedTexture::TRef(), false);
}

}  // namespace
}  // namespace qoz::test
