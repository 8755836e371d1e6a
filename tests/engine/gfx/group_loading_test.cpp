// Group loading at once and in the background: the node tree made when the load starts, the visuals
// one a task step over the queue manager's frames, finishing early, cancelling, polling, and the
// calls that change nothing.
#include "GfxFixture.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/CScnObj.h"
#include "qot/tasks/CQueueManager.h"

namespace qoz::test {
namespace {

class GfxGroupLoading : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    ASSERT_TRUE(qot::CreateQueueManager(mQueues, 1));
    qot::SetQueueManager(mQueues);
    ASSERT_EQ(mScene.Load(resFileId("gfx/props.scn"), 2, true), 1);
    mGroup = Scene().FindGroup(HS("Props"));
    ASSERT_NE(mGroup, nullptr);
    ASSERT_EQ(mGroup->GetFirstChild(), nullptr);  // deferred
  }
  void TearDown() override {
    GfxTest::TearDown();
    qot::SetQueueManager(qotQueueManager());
    mQueues.Reset();
  }
  u32 Visuals() {
    u32 n = 0;
    for (const char* name : {"Crate", "Barrel", "Lamp"})
      if (gfx::CScnObj* o = mGroup->FindObject(HS(name), 1)) n += o->GetVisualCount();
    return n;
  }
  qotQueueManager mQueues;
  gfx::CScnGrp* mGroup = nullptr;
};

TEST_F(GfxGroupLoading, AtOnceEverythingIsReadAndAGroupWithoutAFileIsNotTouched) {
  EXPECT_TRUE(mGroup->Load());
  EXPECT_TRUE(mGroup->IsLoaded());
  EXPECT_EQ(Visuals(), 5u);
  EXPECT_NE(mGroup->FindCamera(HS("Eye"), 1), nullptr);
  gfxScnGrp loose = mScene.CreateGroup(HS("Loose"));
  gfxScnDummy kept = loose.CreateDummy(HS("kept"));
  EXPECT_FALSE(loose.Get()->Load());
  EXPECT_EQ(kept.Get()->GetParent(), loose.Get());
  EXPECT_FALSE(loose.Get()->IsLoaded());
}

TEST_F(GfxGroupLoading, InTheBackgroundTheVisualsCompleteOverTicks) {
  ASSERT_TRUE(mGroup->LoadAsync());
  EXPECT_TRUE(mGroup->IsLoading());
  EXPECT_FALSE(mGroup->LoadAsync());  // one at a time; the first goes on
  // The tree is there at once, the visuals come with the ticks.
  EXPECT_NE(mGroup->FindObject(HS("Barrel"), 1), nullptr);
  EXPECT_EQ(Visuals(), 0u);
  EXPECT_FALSE(mGroup->IsLoaded());
  u32 ticks = 0;
  while (!mGroup->IsLoaded() && ticks < 200) {
    qot::CQueueManager::Update(mQueues);
    ++ticks;
  }
  EXPECT_TRUE(mGroup->IsLoaded());
  EXPECT_GT(ticks, 1u);
  EXPECT_EQ(Visuals(), 5u);
  EXPECT_TRUE(mGroup->IsLoading());
  EXPECT_TRUE(mGroup->FinishLoad());
  EXPECT_FALSE(mGroup->IsLoading());
  EXPECT_TRUE(mGroup->IsLoaded());
}

TEST_F(GfxGroupLoading, FinishingEarlyRunsWhatIsLeftAndCancellingEmptiesTheGroup) {
  ASSERT_TRUE(mGroup->LoadAsync());
  qot::CQueueManager::Update(mQueues);
  EXPECT_TRUE(mGroup->FinishLoad());
  EXPECT_EQ(Visuals(), 5u);
  EXPECT_TRUE(mGroup->IsLoaded());
  // Without a load running: finishing keeps the state, cancelling changes nothing.
  EXPECT_TRUE(mGroup->FinishLoad());
  EXPECT_TRUE(mGroup->IsLoaded());
  mGroup->CancelLoad();
  EXPECT_NE(mGroup->GetFirstChild(), nullptr);

  mGroup->DetachAll();
  ASSERT_TRUE(mGroup->LoadAsync());
  mGroup->CancelLoad();
  EXPECT_FALSE(mGroup->IsLoading());
  EXPECT_FALSE(mGroup->IsLoaded());
  EXPECT_EQ(mGroup->GetFirstChild(), nullptr);
  // The queue is gone from the manager: further ticks load nothing.
  for (int i = 0; i < 5; ++i) qot::CQueueManager::Update(mQueues);
  EXPECT_EQ(mGroup->GetFirstChild(), nullptr);
}

TEST_F(GfxGroupLoading, SceneModeOneStartsEveryGroupInTheBackground) {
  Scene().Unload(resFileId());
  ASSERT_EQ(mScene.Load(resFileId("gfx/props.scn"), 1, true), 1);
  gfx::CScnGrp* props = Scene().FindGroup(HS("Props"));
  ASSERT_NE(props, nullptr);
  EXPECT_TRUE(props->IsLoading());
  EXPECT_TRUE(props->FinishLoad());
  mGroup = props;
  EXPECT_EQ(Visuals(), 5u);
}

TEST_F(GfxGroupLoading, CancelledHalfWayOrTakenOutOfItsSceneNothingIsLoadedAfterwards) {
  ASSERT_TRUE(mGroup->LoadAsync());
  qot::CQueueManager::Update(mQueues);
  const u32 early = Visuals();
  EXPECT_LT(early, 5u);
  mGroup->CancelLoad();
  EXPECT_EQ(mGroup->GetFirstChild(), nullptr);
  for (int i = 0; i < 5; ++i) qot::CQueueManager::Update(mQueues);
  EXPECT_EQ(mGroup->GetFirstChild(), nullptr);
  // Loaded again after a cancel: the whole group comes back.
  ASSERT_TRUE(mGroup->LoadAsync());
  EXPECT_TRUE(mGroup->FinishLoad());
  EXPECT_EQ(Visuals(), 5u);

  // A group taken out of its scene mid-load is destroyed with its load: the queue's tasks go with it.
  mGroup->DetachAll();
  ASSERT_TRUE(mGroup->LoadAsync());
  qot::CQueueManager::Update(mQueues);
  EXPECT_EQ(Scene().RemoveGroup(HS("Props")), 1);
  mGroup = nullptr;
  for (int i = 0; i < 10; ++i) qot::CQueueManager::Update(mQueues);
  EXPECT_EQ(Scene().FindGroup(HS("Props")), nullptr);

  // A group someone still holds keeps loading out of the scene, and cancels when let go.
  ASSERT_EQ(mScene.Load(resFileId("gfx/props.scn"), 2, true), 1);
  dtl::CRefPtr<gfx::CScnGrp> held(Scene().FindGroup(HS("Props")));
  ASSERT_TRUE(held && held->LoadAsync());
  EXPECT_EQ(Scene().RemoveGroup(HS("Props")), 1);
  for (int i = 0; i < 3; ++i) qot::CQueueManager::Update(mQueues);
  EXPECT_TRUE(held->IsLoading());
  held.reset();
  for (int i = 0; i < 10; ++i) qot::CQueueManager::Update(mQueues);
}

// A task that fails ends the queue's work; the group still counts as loaded once finished, with what
// the tasks made before the failure.
TEST_F(GfxGroupLoading, FinishingAfterAFailedTaskMarksTheGroupLoadedWithWhatWasMade) {
  Scene().Unload(resFileId());
  ASSERT_EQ(mScene.Load(resFileId("gfx/failing.scn"), 2, true), 1);
  gfx::CScnGrp* group = Scene().FindGroup(HS("Broken"));
  ASSERT_NE(group, nullptr);
  ASSERT_TRUE(group->LoadAsync());
  u32 ticks = 0;
  while (!group->IsLoaded() && ticks < 50) {
    qot::CQueueManager::Update(mQueues);
    ++ticks;
  }
  EXPECT_TRUE(group->IsLoaded());
  EXPECT_TRUE(group->IsLoading());
  EXPECT_TRUE(group->FinishLoad());
  EXPECT_TRUE(group->IsLoaded());
  EXPECT_FALSE(group->IsLoading());
  gfx::CScnObj* wreck = group->FindObject(HS("Wreck"), 1);
  ASSERT_NE(wreck, nullptr);
  EXPECT_EQ(wreck->GetVisualCount(), 1u);
  EXPECT_GE(wreck->FindVisual(HS("body")), 0);
  // At once the same group reports the failure.
  group->DetachAll();
  EXPECT_FALSE(group->Load());
  EXPECT_EQ(group->FindObject(HS("Crate"), 1)->GetVisualCount(), 1u);
}

}  // namespace
}  // namespace qoz::test
