// The editor tools' entity manager: the registry of named managers, managers of uniquely named
// entities, the default selection on removal, and entities drawing their boxes before each frame of
// a running application on a headless device (read back).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gut/CEngine.h"
#include "gut/CGameApp.h"
#include "gut/EntityManager.h"
#include "qot/bindings/CExpose.h"
#include "qot/mem/CreateObjects.h"
#include "support/GutRuntime.h"

namespace {
using namespace qoz;
using namespace qoz::test;
using NS = qot::HashStringNS;
using V3 = GVec3<float>;

template <class T, class... Args>
dtl::CRefPtr<T> Make(Args&&... args) {
  return dtl::CRefPtr<T>(cfg::CreateObject<T>(0, cfg::TMemoryMonitorInfo(), static_cast<Args&&>(args)...));
}

// A shape that counts its draws.
class CountingShape : public CShape {
 public:
  u32 GetTypeTag() const override { return dtl::TypeId<CountingShape>::Id(); }
  void Draw(const gfxDebugDrawer&) const override { ++mDraws; }
  void GetBounds(V3& a, V3& b) const override { a = b = V3(0, 0, 0); }
  bool Intersect(const V3&, const V3&, float&) const override { return false; }
  mutable int mDraws = 0;
};

class Entities : public RuntimeTest {
 protected:
  void TearDown() override {
    EntityAPI::Destroy();
    if (CGameApp* app = CGameApp::GetInstance()) app->Shutdown();
    RuntimeTest::TearDown();
  }
};

TEST_F(Entities, ManagersAreNamedOnceAndFoundInOrder) {
  EntityAPI* api = EntityAPI::Get();
  ASSERT_NE(api, nullptr);
  EXPECT_EQ(EntityAPI::Get(), api);
  const dtl::CRefPtr<EntityManager> level = api->CreateManager(NS("Level"));
  ASSERT_TRUE(level);
  EXPECT_EQ(level->GetOwner(), api);
  EXPECT_EQ(level->GetName(), NS("level"));
  EXPECT_EQ(api->CreateManager(NS("LEVEL")), level);
  EXPECT_EQ(api->GetManagerCount(), 1u);
  const dtl::CRefPtr<EntityManager> unnamed = api->CreateManager(NS());
  EXPECT_EQ(api->GetManagerCount(), 2u);
  EXPECT_EQ(api->FindManager(NS()), unnamed);
  EXPECT_FALSE(api->HasManager(NS("Other")));
  EXPECT_FALSE(api->GetManager(2));
  EXPECT_FALSE(api->RemoveManager(NS("Other")));
  EXPECT_EQ(api->GetManagerCount(), 2u);

  // A removed manager lives on with its holder.
  ASSERT_EQ(level->AddEntity(Make<Entity>(NS("crate"))), 1);
  EXPECT_TRUE(api->HasEntity(NS("Crate")));
  EXPECT_TRUE(api->RemoveManager(NS("Level")));
  EXPECT_FALSE(api->HasEntity(NS("crate")));
  EXPECT_EQ(level->GetEntityCount(), 1u);

  // Destroyed, the registry empties its managers; the next Get makes a new one.
  unnamed->AddEntity(Make<Entity>(NS("a")));
  EntityAPI::Destroy();
  EXPECT_FALSE(EntityAPI::Exists());
  EXPECT_EQ(unnamed->GetEntityCount(), 0u);
  EXPECT_EQ(EntityAPI::Get()->GetManagerCount(), 0u);
}

TEST_F(Entities, EntityNamesAreUniqueWithinAManager) {
  const dtl::CRefPtr<EntityManager> manager = EntityAPI::Get()->CreateManager(NS("m"));
  const dtl::CRefPtr<Entity> first = Make<Entity>(NS("Barrel"));
  EXPECT_EQ(manager->AddEntity(first), 1);
  EXPECT_EQ(manager->AddEntity(Make<Entity>(NS("barrel"))), -1);
  EXPECT_EQ(manager->AddEntity(dtl::CRefPtr<Entity>()), -1);
  EXPECT_EQ(manager->AddEntity(Make<Entity>(NS("Wall"))), 2);
  EXPECT_EQ(manager->GetEntityCount(), 2u);
  EXPECT_EQ(manager->FindEntity(NS("BARREL")), first);
  EXPECT_FALSE(manager->FindEntity(NS("Nobody")));

  EXPECT_FALSE(manager->RemoveEntityAt(2));
  EXPECT_FALSE(manager->RemoveEntity(NS("Nobody")));
  EXPECT_EQ(manager->GetEntityCount(), 2u);
  EXPECT_TRUE(EntityAPI::Get()->RemoveEntity(NS("barrel")));
  EXPECT_EQ(manager->GetEntityCount(), 1u);
  EXPECT_EQ(manager->GetEntity(0)->GetName(), NS("Wall"));
  // The removed entity lives on while held.
  EXPECT_EQ(first->GetRefCount(), 1);
}

TEST_F(Entities, ALayerOfALevelsEntitiesKeepsItsNamesUniqueThroughRemovals) {
  const dtl::CRefPtr<EntityManager> manager = EntityAPI::Get()->CreateManager(NS("level"));
  auto name = [](int i) { return NS(("placed_" + std::to_string(i)).c_str()); };
  constexpr int kCount = 5000;
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(manager->AddEntity(Make<Entity>(name(i))), i + 1);
  EXPECT_EQ(manager->AddEntity(Make<Entity>(NS("PLACED_4999"))), -1);
  // Every other one leaves, and comes back; the ones that stayed are still refused a twin.
  for (int i = 0; i < kCount; i += 2) ASSERT_TRUE(manager->RemoveEntity(name(i)));
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(manager->HasEntity(name(i)), i % 2 == 1) << i;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < kCount; i += 2) ASSERT_GT(manager->AddEntity(Make<Entity>(name(i))), 0);
    for (int i = 0; i < kCount; i += 2) ASSERT_TRUE(manager->RemoveEntity(name(i)));
  }
  for (int i = 1; i < kCount; i += 2) {
    ASSERT_EQ(manager->AddEntity(Make<Entity>(name(i))), -1);
    ASSERT_EQ(manager->FindEntity(name(i))->GetName(), name(i));
  }
  EXPECT_EQ(manager->GetEntityCount(), u32(kCount / 2));
  manager->ClearEntities();
  EXPECT_FALSE(manager->HasEntity(name(1)));
  EXPECT_EQ(manager->AddEntity(Make<Entity>(name(1))), 1);
}

TEST_F(Entities, ARemovedEntityLeavesTheDefaultSelection) {
  ASSERT_EQ(qot::CreateExposeCore(), 1);
  const dtl::CRefPtr<EntityManager> manager = EntityAPI::Get()->CreateManager(NS("m"));
  const dtl::CRefPtr<Entity> crate = Make<Entity>(NS("crate"));
  const dtl::CRefPtr<Entity> wall = Make<Entity>(NS("wall"));
  manager->AddEntity(wall);
  manager->AddEntity(crate);
  const qotSelection selection = qot::GetSelection(NS(), true);
  ASSERT_TRUE(selection.IsValid());
  ASSERT_TRUE(selection.Insert(qotBindedObj(Entity::GetClassType(), nullptr, crate.get(), crate.get()), 0));
  ASSERT_TRUE(selection.Insert(qotBindedObj(Entity::GetClassType(), nullptr, wall.get(), wall.get()), 1));

  // A listener of the selection removes the entity before it while the crate's removal is announced:
  // the crate is no longer where it was found, and is still the one taken out.
  struct TListener {
    EntityManager* manager;
    std::vector<const void*> removed;
    bool removing = false;
    void OnChange(qot::CSelection::TRun, qot::CSelection::TRun gone) {
      for (u32 i = 0; i < gone.size(); ++i) removed.push_back(gone[i].GetConstObject());
      if (removing) return;
      removing = true;
      manager->RemoveEntity(NS("wall"));
    }
  } listener{manager.get(), {}};
  selection.AddListener(qot::CSelection::TListener(&listener, &TListener::OnChange));
  EXPECT_TRUE(manager->RemoveEntity(NS("crate")));
  selection.RemoveListener(qot::CSelection::TListener(&listener, &TListener::OnChange));
  EXPECT_EQ(manager->GetEntityCount(), 0u);
  EXPECT_FALSE(selection.IsSelected(crate.get(), Entity::GetClassType()));
  EXPECT_FALSE(selection.IsSelected(wall.get(), Entity::GetClassType()));
  ASSERT_EQ(listener.removed.size(), 2u);
  EXPECT_EQ(listener.removed[0], crate.get());
  EXPECT_EQ(listener.removed[1], wall.get());
  qot::DestroyExposeCore();
}

// Entities that go without a removal (a manager emptied, the registry destroyed) leave every selection
// too, the default one held by a tool as well as a kept one: none keeps the address of a freed entity.
TEST_F(Entities, ADestroyedEntityLeavesTheSelections) {
  ASSERT_EQ(qot::CreateExposeCore(), 1);
  const qotSelection kept = qot::GetSelection(NS("picked"), true);
  const qotSelection byDefault = qot::GetSelection(NS(), false);
  ASSERT_TRUE(kept.IsValid() && byDefault.IsValid());
  const dtl::CRefPtr<EntityManager> manager = EntityAPI::Get()->CreateManager(NS("m"));
  for (const char* name : {"crate", "wall"}) {
    Entity* entity = cfg::CreateObject<Entity>(0, cfg::TMemoryMonitorInfo(), NS(name));
    ASSERT_GT(manager->AddEntity(dtl::CRefPtr<Entity>(entity)), 0);
    const qotBindedObj bound(Entity::GetClassType(), nullptr, entity, entity);
    ASSERT_TRUE(kept.Insert(bound, 0));
    ASSERT_TRUE(byDefault.Insert(bound, 0));
  }
  manager->RemoveEntityAt(5);
  EXPECT_EQ(byDefault.Get()->GetCount(), 2u);
  manager->ClearEntities();
  EXPECT_EQ(kept.Get()->GetCount(), 0u);
  EXPECT_EQ(byDefault.Get()->GetCount(), 0u);

  manager->AddEntity(Make<Entity>(NS("barrel")));
  ASSERT_TRUE(byDefault.Insert(qotBindedObj(Entity::GetClassType(), nullptr, manager->GetEntity(0).get(),
                                            manager->GetEntity(0).get()),
                               0));
  EntityAPI::Destroy();
  EXPECT_EQ(byDefault.Get()->GetCount(), 0u);
  qot::DestroyExposeCore();
}

TEST_F(Entities, ANewBoxAndTheRayThroughItsTurnedSelf) {
  const dtl::CRefPtr<CBox> box = Make<CBox>();
  V3 low, high;
  box->GetBounds(low, high);
  EXPECT_EQ(low, V3(-0.5f, -0.5f, 0.0f));
  EXPECT_EQ(high, V3(0.5f, 0.5f, 1.0f));
  EXPECT_EQ(box->GetTypeTag(), dtl::TypeId<CBox>::Id());

  // Standing at (10, 0, 0): a ray down the x axis at height 0.5 enters its face at x = 9.5.
  box->mPosition = V3(10, 0, 0);
  float distance = -1.0f;
  ASSERT_TRUE(box->Intersect(V3(0, 0, 0.5f), V3(1, 0, 0), distance));
  EXPECT_NEAR(distance, 9.5f, 1e-4f);
  // Stretched along its own x, it meets a ray across it at x = 12.5; turned 90 degrees about z, its
  // long side lies along y and that ray passes by.
  box->mMinimum = V3(-3.0f, -0.5f, 0.0f);
  box->mMaximum = V3(3.0f, 0.5f, 1.0f);
  ASSERT_TRUE(box->Intersect(V3(12.5f, -10, 0.5f), V3(0, 1, 0), distance));  // across its long side
  EXPECT_NEAR(distance, 9.5f, 1e-4f);
  const float h = std::sqrt(0.5f);
  box->mRotation = numeric::TQuaternion<float>(0, 0, h, h);
  EXPECT_FALSE(box->Intersect(V3(12.5f, -10, 0.5f), V3(0, 1, 0), distance));  // turned away
  ASSERT_TRUE(box->Intersect(V3(10, -10, 0.5f), V3(0, 1, 0), distance));
  EXPECT_NEAR(distance, 7.0f, 1e-4f);
  ASSERT_TRUE(box->Intersect(V3(0, 2.5f, 0.5f), V3(1, 0, 0), distance));
  EXPECT_NEAR(distance, 9.5f, 1e-4f);
  // Lifted by its base: a ray under it misses.
  EXPECT_FALSE(box->Intersect(V3(10, -10, -0.1f), V3(0, 1, 0), distance));
}

TEST_F(Entities, OnlyActiveEntitiesWithAShapeDraw) {
  LoadGraphics();
  WriteFile("engine.cfg", "{ .Engine { .Display { .Width 160 .Height 120 } } }");
  SetArgs({"quillbrawler", "-cfg", mTmp / "engine.cfg"});
  CGameApp* app = cfg::CreateObject<CGameApp>(0, cfg::TMemoryMonitorInfo(), qot::io::CFileId("GameApp.cfg"), true);
  ASSERT_TRUE(app->Init());
  CEngine* engine = app->GetEngine();
  const u32 callbacks = engine->GetPreRenderCallbackCount();
  {
    const dtl::CRefPtr<Entity> plain = Make<Entity>(NS("plain"));
    EXPECT_TRUE(plain->IsDrawn());
    EXPECT_EQ(engine->GetPreRenderCallbackCount(), callbacks + 1);
    const dtl::CRefPtr<CountingShape> shape = Make<CountingShape>();
    plain->OnPreRender(0);  // no shape: nothing drawn
    plain->SetShape(shape);
    plain->OnPreRender(0);
    EXPECT_EQ(shape->mDraws, 1);
    plain->SetActive(false);
    plain->OnPreRender(0);
    EXPECT_EQ(shape->mDraws, 1);
  }
  EXPECT_EQ(engine->GetPreRenderCallbackCount(), callbacks);

  // A red box in front of the camera, seen in the frame while it is active.
  engine->GetCamera().SetLookAt(V3(0, -4, 0.5f), V3(0, 0, 0.5f), V3(0, 0, 1));
  const dtl::CRefPtr<Entity> crate = Make<Entity>(NS("crate"));
  const dtl::CRefPtr<CBox> box = Make<CBox>();
  box->mColour = GColor<float>(1, 0, 0, 1);
  box->mFillColour = GColor<float>(1, 0, 0, 1);
  crate->SetShape(box);
  auto redAtCentre = [&] {
    std::vector<u8> pixels(160 * 120 * 4, 0);
    u16 w = 0, h = 0;
    EXPECT_TRUE(engine->RenderToBuffer(pixels.data(), u32(pixels.size()), w, h, 0, 0, 0, 0, 2));
    const u8* p = &pixels[(60u * 160u + 80u) * 4u];
    return p[0] > 200 && p[1] < 60 && p[2] < 60;
  };
  EXPECT_TRUE(redAtCentre());
  crate->SetActive(false);
  EXPECT_FALSE(redAtCentre());
  crate->SetActive(true);
  EXPECT_TRUE(redAtCentre());

  // The application's end empties the registry before its engine goes; an entity still held outlives
  // both harmlessly, and one made without an application is never drawn.
  const dtl::CRefPtr<EntityManager> manager = EntityAPI::Get()->CreateManager(NS("level"));
  manager->AddEntity(crate);
  app->Shutdown();
  EXPECT_FALSE(EntityAPI::Exists());
  EXPECT_EQ(manager->GetEntityCount(), 0u);
  const dtl::CRefPtr<Entity> orphan = Make<Entity>(NS("orphan"));
  EXPECT_FALSE(orphan->IsDrawn());
}

}  // namespace

namespace {

// Lets go of another entity when it is drawn.
class DroppingEntity : public Entity {
 public:
  DroppingEntity(const NS& name, dtl::CRefPtr<Entity>* victim) : Entity(name), mVictim(victim) {}
  void OnPreRender(unsigned elapsedMs) override {
    mVictim->reset();
    Entity::OnPreRender(elapsedMs);
  }
  dtl::CRefPtr<Entity>* mVictim;
};

TEST_F(Entities, ALevelOfEntitiesSharesOneCallbackAndOneLeavingDuringTheFrameIsNotDrawn) {
  LoadGraphics();
  WriteFile("engine.cfg", "{ .Engine { .Display { .Width 64 .Height 48 } } }");
  SetArgs({"quillbrawler", "-cfg", mTmp / "engine.cfg"});
  CGameApp* app = cfg::CreateObject<CGameApp>(0, cfg::TMemoryMonitorInfo(), qot::io::CFileId("GameApp.cfg"), true);
  ASSERT_TRUE(app->Init());
  CEngine* engine = app->GetEngine();
  const u32 callbacks = engine->GetPreRenderCallbackCount();
  // An editor copy per entity of a large level: the engine's list does not grow with them.
  const dtl::CRefPtr<CountingShape> shape = Make<CountingShape>();
  std::vector<dtl::CRefPtr<Entity>> level;
  for (int i = 0; i < 4000; ++i) {
    level.push_back(Make<Entity>(NS(("placed_" + std::to_string(i)).c_str())));
    level.back()->SetShape(shape);
  }
  EXPECT_EQ(engine->GetPreRenderCallbackCount(), callbacks + 1);
  EXPECT_EQ(Entity::GetDrawnCount(), 4000u);

  // The one after the dropping entity goes during the pass and is not drawn; the others are, once.
  dtl::CRefPtr<Entity> victim;
  const dtl::CRefPtr<DroppingEntity> dropping = Make<DroppingEntity>(NS("dropping"), &victim);
  dropping->SetShape(shape);
  victim = Make<Entity>(NS("victim"));
  const dtl::CRefPtr<CountingShape> victimShape = Make<CountingShape>();
  victim->SetShape(victimShape);
  const dtl::CRefPtr<Entity> last = Make<Entity>(NS("last"));
  last->SetShape(shape);
  std::vector<u8> pixels(64 * 48 * 4, 0);
  u16 w = 0, h = 0;
  ASSERT_TRUE(engine->RenderToBuffer(pixels.data(), u32(pixels.size()), w, h, 0, 0, 0, 0, 2));
  EXPECT_EQ(shape->mDraws, 4002);
  EXPECT_EQ(victimShape->mDraws, 0);
  EXPECT_EQ(victim.get(), nullptr);
  level.clear();
  EXPECT_EQ(engine->GetPreRenderCallbackCount(), callbacks + 1);
  app->Shutdown();
}

}  // namespace
