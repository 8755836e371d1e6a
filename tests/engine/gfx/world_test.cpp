// The world's scenes and node pools, and the visual kinds with their pools.
#include "GfxFixture.h"
#include "gfx/api/CRenderer.h"
#include "gfx/api/CVisualStd.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "qot/streams/CMemInputStream.h"

namespace qoz::test {
namespace {

using GfxWorld = GfxTest;

TEST_F(GfxWorld, ScenesAreFoundFirstCreatedFirstAndIndicesPastTheCountAnswerNull) {
  gfx::CWorld* world = gfx::CAPI::GetWorld().Get();
  gfxScene a = gfx::CAPI::GetWorld().CreateScene(HS("twin"));
  gfxScene b = gfx::CAPI::GetWorld().CreateScene(HS("twin"));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(gfx::CAPI::GetWorld().FindScene(HS("twin")).Get(), a.Get());
  EXPECT_FALSE(gfx::CAPI::GetWorld().FindScene(HS("nowhere")));
  const u32 count = world->GetSceneCount();
  EXPECT_TRUE(world->GetScene(count - 1));
  EXPECT_FALSE(world->GetScene(count));
  EXPECT_FALSE(gfxWorld().FindScene(HS("twin")));
  EXPECT_FALSE(gfxWorld().CreateScene(HS("x")));
}

TEST_F(GfxWorld, ASceneTakenOutOfTheWorldLivesOnInItsHolders) {
  const gfxWorld world = gfx::CAPI::GetWorld();
  const u32 count = world.Get()->GetSceneCount();
  gfxScene held = world.CreateScene(HS("held"));
  ASSERT_TRUE(held);
  EXPECT_EQ(held.GetRefCount(), 2);  // the world and the handle
  world.DestroyScene(held);
  EXPECT_EQ(world.Get()->GetSceneCount(), count);
  EXPECT_FALSE(world.FindScene(HS("held")));
  ASSERT_EQ(held.GetRefCount(), 1);
  EXPECT_EQ(held.Get()->GetWorld(), nullptr);
  EXPECT_EQ(held.Get()->GetName(), HS("held"));
  // Taken out twice: nothing more is let go.
  world.DestroyScene(held);
  EXPECT_EQ(held.GetRefCount(), 1);
  held = gfxScene();  // the last holder: the scene goes here (ASan watches)

  // A scene only the world holds goes at once.
  gfx::CScene* alone = world.Get()->CreateScene(HS("alone"));
  ASSERT_TRUE(alone);
  world.Get()->DestroyScene(alone);
  EXPECT_EQ(world.Get()->GetSceneCount(), count);
}

TEST_F(GfxWorld, ReleasedNodesGoBackToTheirPoolAndTheNextNodeOfTheClassReusesTheSlot) {
  const u32 cameras = gfx::CWorld::GetPoolItemsInUse(gfx::kKindCamera);
  dtl::CRefPtr<gfx::CScnCam> first(gfx::CWorld::CreateNamedCamera(HS("c"), HS("c")));
  ASSERT_TRUE(first);
  const void* slot = first.get();
  EXPECT_EQ(gfx::CWorld::GetPoolItemsInUse(gfx::kKindCamera), cameras + 1);
  first.reset();
  EXPECT_EQ(gfx::CWorld::GetPoolItemsInUse(gfx::kKindCamera), cameras);
  dtl::CRefPtr<gfx::CScnCam> second(gfx::CWorld::CreateCamera(HS("d"), nullptr));
  EXPECT_EQ(second.get(), slot);

  // A second world shares the process's pools: nodes of both live side by side.
  dtl::CRefPtr<gfx::CWorld> other(cfg::CreateObject<gfx::CWorld>(0));
  EXPECT_EQ(gfx::CWorld::GetPoolItemsInUse(gfx::kKindCamera), cameras + 1);
  dtl::CRefPtr<gfx::CScnCam> third(gfx::CWorld::CreateNamedCamera(HS("e"), HS("e")));
  EXPECT_EQ(gfx::CWorld::GetPoolItemsInUse(gfx::kKindCamera), cameras + 2);
  other.reset();
  EXPECT_EQ(gfx::CWorld::GetPoolItemsInUse(gfx::kKindCamera), cameras + 2);
}

TEST_F(GfxWorld, LightsComeFromTheirPoolsSkeletonsAreNotAvailableYetObjectsReadTheirDescriptions) {
  const u32 objects = gfx::CWorld::GetPoolItemsInUse(gfx::kKindObject);
  const u32 pending = gfx::GetNotAvailableCount();
  // Types outside 1 to 3 are refused before anything is asked for.
  EXPECT_EQ(gfx::CWorld::CreateLight(HS("l"), nullptr, 0), nullptr);
  EXPECT_EQ(gfx::CWorld::CreateLight(HS("l"), nullptr, 4), nullptr);
  EXPECT_EQ(gfx::GetNotAvailableCount(), pending);
  // Each light type from its own pool, shown and enabled before any description.
  for (u32 type = 1; type <= 3; ++type) {
    const u32 before = gfx::CWorld::GetLightPoolItemsInUse(type);
    {
      dtl::CRefPtr<gfx::CScnLight> light(gfx::CWorld::CreateLight(HS("l"), nullptr, type));
      ASSERT_TRUE(light);
      EXPECT_EQ(light->GetLightType(), type);
      EXPECT_EQ(light->GetFlags(), 0x81u);
      EXPECT_EQ(gfx::CWorld::GetLightPoolItemsInUse(type), before + 1);
    }
    EXPECT_EQ(gfx::CWorld::GetLightPoolItemsInUse(type), before);
  }
  EXPECT_EQ(gfx::GetNotAvailableCount(), pending);
  // Without an animation there is no skeleton to make an object of.
  EXPECT_EQ(gfx::CWorld::CreateSkeletonObject(HS("s"), anm::CAnimResRef()), nullptr);
  EXPECT_EQ(gfx::GetNotAvailableCount(), pending);

  // A standalone object through the handle, with or without a description to apply.
  gfxScnObj obj = gfx::CAPI::GetWorld().CreateObject(HS("solo"), resRef());
  ASSERT_TRUE(obj);
  EXPECT_EQ(obj.Get()->GetName(), HS("solo"));
  EXPECT_EQ(obj.Get()->GetParent(), nullptr);
  EXPECT_EQ(obj.GetRefCount(), 1);
  res::CRes doc;
  const std::string text = "{ .Properties { .Position [ 1 2 3 ] } .Visuals { .v { .Mesh { .PrimType Box } } } }";
  qot::CMemInputStream in(text.data(), u32(text.size()));
  ASSERT_TRUE(res::ParseTextToRes(&in, doc));
  gfxScnObj described = gfx::CAPI::GetWorld().CreateObject(HS("described"), resLock(&doc).GetRef());
  ASSERT_TRUE(described);
  EXPECT_EQ(described.Get()->GetLocalPosition(), GVec3<float>(1, 2, 3));
  EXPECT_EQ(described.Get()->GetVisualCount(), 1u);
  EXPECT_EQ(gfx::CWorld::GetPoolItemsInUse(gfx::kKindObject), objects + 2);
  // One whose description does not read is not handed out, and its item goes back.
  res::CRes bad;
  const std::string badText = "{ .Visuals { .v { .Mesh @\"gfx/missing.mesh\" } } }";
  qot::CMemInputStream in2(badText.data(), u32(badText.size()));
  ASSERT_TRUE(res::ParseTextToRes(&in2, bad));
  EXPECT_FALSE(gfx::CAPI::GetWorld().CreateObject(HS("broken"), resLock(&bad).GetRef()));
  EXPECT_EQ(gfx::CWorld::GetPoolItemsInUse(gfx::kKindObject), objects + 2);
  EXPECT_FALSE(gfxWorld().CreateObject(HS("x"), resRef()));
}

TEST_F(GfxWorld, EachVisualKindHasAPoolFromItsFirstVisualToItsLast) {
  gfx::CManager* manager = gfx::CManager::Get();
  gfx::CVisualFactory<gfx::CVisualStd>& factory = gfx::CVisualStd::GetFactory();
  ASSERT_FALSE(factory.HasPool());
  gfx::CVisual::TRef a = manager->CreateVisual(resRef(), HS());
  ASSERT_TRUE(a);
  EXPECT_EQ(a->GetType(), HS("visStd"));
  EXPECT_EQ(a->GetFlags(), 0u);  // the reader's Init(0)
  EXPECT_TRUE(factory.HasPool());
  gfx::CVisual::TRef test = manager->CreateVisual(resRef(), HS("visTest"));
  gfx::CVisual::TRef b = test->Clone();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->GetType(), HS("visTest"));
  gfx::CVisual::TRef c = a->Clone();
  EXPECT_EQ(c->GetType(), HS("visStd"));
  EXPECT_EQ(factory.GetCount(), 2u);
  // Dropping a visual of another kind leaves this pool alone.
  test.reset();
  b.reset();
  EXPECT_EQ(factory.GetCount(), 2u);
  a.reset();
  EXPECT_EQ(factory.GetCount(), 1u);
  c.reset();
  EXPECT_FALSE(factory.HasPool());
  // A fresh pool for the next one.
  EXPECT_TRUE(manager->CreateVisual(resRef(), HS("visStd")));
  EXPECT_FALSE(factory.HasPool());
}

TEST_F(GfxWorld, AStandardVisualWhoseDescriptionDoesNotReadIsNotMadeAndItsItemGoesBack) {
  res::CRes doc;
  const std::string text = "{ .Type visStd .Mesh @\"gfx/missing.mesh\" }";
  qot::CMemInputStream in(text.data(), u32(text.size()));
  ASSERT_TRUE(res::ParseTextToRes(&in, doc));
  EXPECT_FALSE(gfx::CManager::Get()->CreateVisual(resLock(&doc).GetRef(), HS("visStd")));
  EXPECT_FALSE(gfx::CVisualStd::GetFactory().HasPool());
  // An empty dictionary reads: the default primitive, a sphere.
  res::CRes empty;
  const std::string none = "{ }";
  qot::CMemInputStream in2(none.data(), u32(none.size()));
  ASSERT_TRUE(res::ParseTextToRes(&in2, empty));
  EXPECT_TRUE(gfx::CManager::Get()->CreateVisual(resLock(&empty).GetRef(), HS("visStd")));
}

}  // namespace
}  // namespace qoz::test
