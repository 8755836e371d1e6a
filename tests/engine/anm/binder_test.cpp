// Binders and the binder manager: binding by name, "Positions" falling back to "BonePos", typed
// targets, ten groups a run, sharing by key and the released list.
#include "AnmTestUtil.h"
#include "anm/CBinder.h"
#include "anm/CPropRegistry.h"
#include "anm/HierarchyTable.h"
#include "qot/mem/CreateObjects.h"
#include "res/ResFile.h"

namespace {
using namespace qoz;
using namespace anmtest;
using qot::HashStringNS;

struct AnmBinder : AnmFixture {
  CPropTable target;
  CPropTable Target() { return target; }
  anm::TTargetDelegate Delegate() { return anm::TTargetDelegate(this, &AnmBinder::Target); }
};

const std::string kSkeleton = Header({Node("root", -1, 3, ".Positions 0 .Rotations 0"),
                                      Node("hip", 0, 1, ".BonePos 0 .BoneRot 0"), Node("tail", 0, 1, ".Fov 0")});

TEST_F(AnmBinder, BindsByNameWithBonePositionFallback) {
  anm::CAnimResRef a = LoadText("b.anm", Anim(".Version 7", kSkeleton, ""));
  ASSERT_TRUE(a.IsValid());
  target = anm::BuildHierarchyTable(anm::THeaderNode(a));
  // root: Positions, Rotations; hip: Positions (from BonePos), Rotations (from BoneRot); tail: Fov.
  ASSERT_EQ(target.Size(), 8u);
  // A wrong-typed entry: "Fov" as a vector would take 4 bytes of a 12-byte value.
  target.Add(HashStringNS("tail"), anmHierarchy{1, -1, 3});
  target.Add(HashStringNS("Fov"), GVec3<float>());
  anm::CBinderManager manager;
  manager.SetDelegate(Delegate());
  const anm::TBinderKey key{anm::THeaderNode(a), false};
  EXPECT_EQ(manager.GetBinding(key).binds, nullptr);  // never requested
  manager.Request(key);
  const anm::CBinderManager::TBinding b = manager.GetBinding(key);
  ASSERT_NE(b.binds, nullptr);
  EXPECT_TRUE(manager.IsFinished(key));
  EXPECT_TRUE(b.target.SharesBodyWith(target));
  const char* groups[] = {"Positions", "Rotations", "BonePos", "BoneRot", "Fov"};
  ASSERT_EQ(b.binds->Size(), 5u);
  for (u32 i = 0; i < 5; ++i) {
    EXPECT_EQ(b.binds->GetTable().GetName(i), HashStringNS(groups[i])) << i;
    ASSERT_EQ(b.binds->GetGrp(i)->binds.size(), 1u) << i;
  }
  // hip's "Positions" entry (4) takes element 0 of "BonePos"; the vector "Fov" entry is not bound.
  EXPECT_EQ(b.binds->GetGrp(2)->binds[0].destination, 4);
  EXPECT_EQ(b.binds->GetGrp(4)->binds[0].destination, 7);
  EXPECT_EQ(b.binds->GetGrp(4)->maxSource, 0);
  // A new target restarts from entry 0.
  target = anm::BuildHierarchyTable(anm::THeaderNode(a));
  const anm::CBinderManager::TBinding again = manager.GetBinding(key);
  EXPECT_TRUE(again.target.SharesBodyWith(target));
  EXPECT_EQ(again.binds->Size(), 5u);
  EXPECT_EQ(again.binds->GetGrp(4)->binds.size(), 1u);
}

TEST_F(AnmBinder, TenGroupsARun) {
  std::vector<std::string> nodes = {Node("root", -1, 25, ".Positions 0")};
  for (int i = 1; i < 25; ++i) nodes.push_back(Node("n" + std::to_string(i), 0, 1, ".Positions " + std::to_string(i)));
  anm::CAnimResRef a = LoadText("big.anm", Anim(".Version 7", Header(nodes), ""));
  ASSERT_TRUE(a.IsValid());
  target = anm::BuildHierarchyTable(anm::THeaderNode(a));
  anm::CBinder binder(Delegate(), anm::TBinderKey{anm::THeaderNode(a), false});
  binder.RefreshTarget();
  binder.Bind(10);
  EXPECT_EQ(binder.GetProgress(), 20u);  // ten nodes of two entries
  EXPECT_FALSE(binder.IsFinished());
  binder.Finish();
  EXPECT_TRUE(binder.IsFinished());
  EXPECT_EQ(binder.GetBindList().GetGrp(0)->binds.size(), 25u);
}

TEST_F(AnmBinder, SharingAndTheReleasedList) {
  anm::CBinderManager manager;
  std::vector<anm::CAnimResRef> anims;
  for (int i = 0; i < 10; ++i)
    anims.push_back(LoadText("s" + std::to_string(i) + ".anm", Anim(".Version 7", Header({Node("k" + std::to_string(i), -1, 1, "")}), "")));
  // Two animations of one header file share a binder.
  Put("skel.anm", Anim(".Version 7", kSkeleton, ""));
  anm::CAnimResRef x = LoadText("x.anm", Anim(".Version 7", "@\"mem/skel.anm\"", ""));
  anm::CAnimResRef y = LoadText("y.anm", Anim(".Version 7", "@\"mem/skel.anm\"", ""));
  const anm::TBinderKey kx{anm::THeaderNode(x), false}, ky{anm::THeaderNode(y), false};
  EXPECT_TRUE(kx == ky);
  manager.Request(kx);
  manager.Request(ky);
  EXPECT_EQ(manager.GetActive().size(), 1u);
  manager.Release(kx);
  EXPECT_TRUE(manager.Has(ky));
  manager.Release(ky);
  EXPECT_FALSE(manager.Has(ky));
  ASSERT_EQ(manager.GetReleased().size(), 1u);
  const anm::CBinder* shared = manager.GetReleased()[0].binder;
  // Nine more released fill the list; the tenth takes the ninth place.
  for (int i = 0; i < 9; ++i) {
    const anm::TBinderKey k{anm::THeaderNode(anims[i]), false};
    manager.Request(k);
    manager.Release(k);
  }
  ASSERT_EQ(manager.GetReleased().size(), 9u);
  EXPECT_EQ(manager.GetReleased()[0].binder, shared);
  const anm::CBinder* ninth = manager.GetReleased()[8].binder;
  const anm::TBinderKey last{anm::THeaderNode(anims[9]), false};
  manager.Request(last);
  manager.Release(last);
  ASSERT_EQ(manager.GetReleased().size(), 9u);
  EXPECT_TRUE(manager.GetReleased()[8].binder->GetKey() == last);
  EXPECT_FALSE(manager.GetReleased()[8].binder == ninth);
  // A released binder is reactivated by its key.
  manager.Request(kx);
  EXPECT_EQ(manager.GetActive()[0].binder, shared);
  EXPECT_EQ(manager.GetReleased().size(), 8u);
}

TEST_F(AnmBinder, SkeletonsWithoutFileHashesGetTheirOwnBinders) {
  // Loaded from locks alone: no file, so no content hash.
  res::CRes first, second;
  for (auto [res, name] : {std::pair{&first, "a"}, std::pair{&second, "b"}}) {
    const std::string text = Anim(".Version 7", Header({Node(name, -1, 1, ".Positions 0")}), "");
    qot::CMemInputStream in(text.data(), u32(text.size()));
    ASSERT_TRUE(res::ParseTextToRes(&in, *res));
  }
  anm::CAnimRes* a = cfg::CreateObject<anm::CAnimRes>(0);
  anm::CAnimRes* b = cfg::CreateObject<anm::CAnimRes>(0);
  const anm::CAnimResRef ra(a), rb(b);
  ASSERT_EQ(a->Load(res::CResLock(&first)), 1);
  ASSERT_EQ(b->Load(res::CResLock(&second)), 1);
  EXPECT_EQ(a->GetHeaderHash(), qot::THashValue<4>());
  const anm::TBinderKey ka{anm::THeaderNode(ra), false}, kb{anm::THeaderNode(rb), false};
  EXPECT_FALSE(ka == kb);
  anm::CBinderManager manager;
  manager.Request(ka);
  manager.Request(kb);
  EXPECT_EQ(manager.GetActive().size(), 2u);
}

}  // namespace

#include "qot/tasks/CQueueManager.h"

namespace {

TEST_F(AnmBinder, BindsInTheBackgroundOnTheIdleDefaultQueue) {
  qotQueueManager queues;
  ASSERT_TRUE(qot::CreateQueueManager(queues, 1000));
  const qotQueueManager previous = qot::GetQueueManager();
  qot::SetQueueManager(queues);
  {
    std::vector<std::string> nodes = {Node("root", -1, 25, ".Positions 0")};
    for (int i = 1; i < 25; ++i) nodes.push_back(Node("n" + std::to_string(i), 0, 1, ".Positions " + std::to_string(i)));
    anm::CAnimResRef a = LoadText("bg.anm", Anim(".Version 7", Header(nodes), ""));
    target = anm::BuildHierarchyTable(anm::THeaderNode(a));
    anm::CBinderManager manager;
    manager.SetDelegate(Delegate());
    const anm::TBinderKey key{anm::THeaderNode(a), false};
    manager.Request(key);
    qotTaskQueue idle;
    qot::GetDefaultQueue(idle, queues, qot::ETaskPriority_Idle);
    ASSERT_TRUE(idle.IsValid());
    EXPECT_EQ(idle->mTasks.size(), 1u);
    // Three runs of ten groups bind 25 nodes.
    for (int run = 0; run < 10 && !manager.IsFinished(key); ++run) qot::CQueueManager::Update(queues);
    EXPECT_TRUE(manager.IsFinished(key));
    manager.Release(key);
  }
  qot::SetQueueManager(previous);
}

}  // namespace
