// Scene actions: action lists and triggers as traces of a kind of the test's own, the readers of
// action, event, shot and sequence descriptions and their live re-reads, the built-in actions'
// effects, sequences timed over scene updates, and the public trigger and sequence handles.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "../anm/AnmTestUtil.h"
#include "DescFixture.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnAnimPlayer.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/CWorld.h"
#include "gfx/desc/ActionDesc.h"
#include "qot/mem/CreateObjects.h"
#include "qot/tasks/CQueueManager.h"

namespace qoz::test {
namespace {

using gfx::CScnActionInstance;
using gfx::CScnAnimEntity;
using TNames = dtl::vector<HS>;

// What the "Trace" kind was asked to do, in order: "execute a", "undo b", "prepare c", ...
std::vector<std::string> gTrace;
bool gReady = true;
int gUpdatesLeft = 0;
// What a "Trace" execution does to its scene besides tracing, given its id.
std::function<void(gfxScene, const std::string&)> gOnExecute;

std::string Id(const CPropTable& params) {
  // Ids compare without regard to case and keep the spelling they were first made with.
  const HS* id = params.FindValue<HS>(HS("Id"));
  std::string text = id && !id->IsEmpty() ? id->GetText() : "";
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}
bool TraceExecute(gfxScene scene, const HS&, const CPropTable& p, dtl::any&) {
  gTrace.push_back("execute " + Id(p));
  if (gOnExecute) gOnExecute(scene, Id(p));
  const bool* fail = p.FindValue<bool>(HS("Fail"));
  return !(fail && *fail);
}
bool TracePrepare(gfxScene, const HS&, const CPropTable& p, qotTaskQueue&) {
  gTrace.push_back("prepare " + Id(p));
  return true;
}
bool TraceReady(gfxScene, const HS&, const CPropTable&) { return gReady; }
bool TraceUndo(gfxScene, const HS&, const CPropTable& p, const dtl::any&) {
  gTrace.push_back("undo " + Id(p));
  return true;
}
bool TraceUpdate(gfxScene, const HS&, const CPropTable& p, int ms) {
  gTrace.push_back("update " + Id(p) + " " + std::to_string(ms));
  return --gUpdatesLeft > 0;
}
void TraceEnd(gfxScene, const HS&, const CPropTable& p, dtl::any&) { gTrace.push_back("end " + Id(p)); }

class GfxSceneAction : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    gTrace.clear();
    gReady = true;
    gUpdatesLeft = 0;
    gOnExecute = nullptr;
    CPropTable params;
    params.Add(HS("Id"), HS());
    params.Add(HS("Fail"), false);
    params.Add(HS("Unread"), s32(7));
    gfx::CScnAction* trace = cfg::CreateObject<gfx::CScnAction>(
        0, cfg::TMemoryMonitorInfo(), HS("Trace"), gfx::CScnAction::TExecute(&TraceExecute),
        gfx::CScnAction::TPrepare(&TracePrepare), gfx::CScnAction::TIsReady(&TraceReady),
        gfx::CScnAction::TUndo(&TraceUndo), params, gfx::CScnAction::TUpdate(&TraceUpdate),
        gfx::CScnAction::TEnd(&TraceEnd));
    ASSERT_TRUE(Manager()->RegisterAction(gfx::CScnAction::TConstRef(trace)));
    qot::io::CFileSystem::Instance()->Mount(qot::io::CPath::Normalize("animmem"), 10, &mMem);
  }
  void TearDown() override {
    qot::io::CFileSystem::Instance()->Unmount(&mMem);
    gOnExecute = nullptr;
    Manager()->UnregisterAction(HS("Trace"));
    gfx::SetScnActionHost(gfx::TScnActionHost());
    GfxTest::TearDown();
  }
  static gfx::CManager* Manager() { return gfx::CManager::Get(); }

  dtl::CRefPtr<gfx::CScnTrigger> Trigger(const std::string& text) {
    dtl::CRefPtr<gfx::CScnTrigger> t(cfg::CreateObject<gfx::CScnTrigger>(0, cfg::TMemoryMonitorInfo(), HS("t"), &Scene()));
    TextDoc doc(text);
    EXPECT_TRUE(doc.ok) << text;
    mRead = gfx::LoadTriggerDesc(doc.Root(), *t, resLock());
    return t;
  }
  // Every instance a description gives; the answer of the parse in mRead.
  gfx::TScnInstances Parse(const std::string& text) {
    TextDoc doc(text);
    EXPECT_TRUE(doc.ok) << text;
    gfx::TScnInstances out;
    mRead = gfx::ParseActionList(&Scene(), out, doc.Root());
    return out;
  }
  // A one-second clip (two frames) of a node's position, at animmem/<name>.
  void Clip(const std::string& name) {
    using namespace anmtest;
    mMem.files[name] =
        Anim(".duration 2 .framerate 2 .Version 7", Header({Node("Dummy", -1, 1, ".Positions 0")}),
             ".Positions " + anmtest::Group("RawFloatSample", Floats({0, 0, 0, 10, 0, 0}), {0}));
  }
  gfx::CScnGrp* Group(const char* name) {
    gfx::CScnGrp* g = Scene().GetOrCreateGroup(HS(name));
    g->SetEnabled(true);
    return g;
  }

  anmtest::CMemFileSystem mMem;
  bool mRead = false;
};

// ---- action lists and triggers ----

TEST_F(GfxSceneAction, ATriggerRunsItsActionsInOrderAndStopsExecutingAtTheFirstFailure) {
  auto t = Trigger("[ { .Trace { .Id a } } { .Trace { .Id b .Fail true } } { .Trace { .Id c } } ]");
  ASSERT_TRUE(mRead);
  ASSERT_EQ(t->GetActionCount(), 3u);
  for (u32 i = 0; i < 3; ++i) t->GetAction(i)->mActive = false;
  EXPECT_FALSE(t->ExecuteActions());
  EXPECT_EQ(gTrace, (std::vector<std::string>{"execute a", "execute b"}));
  // The rest are marked active, not executed.
  for (u32 i = 0; i < 3; ++i) EXPECT_TRUE(t->GetAction(i)->mActive) << i;
  // Every Undo runs.
  gTrace.clear();
  EXPECT_TRUE(t->UndoActions());
  EXPECT_EQ(gTrace, (std::vector<std::string>{"undo a", "undo b", "undo c"}));
  // End ends the active instances that end with their reference, once.
  gTrace.clear();
  t->GetAction(1)->mEndWithReference = false;
  t->EndActions();
  t->EndActions();
  EXPECT_EQ(gTrace, (std::vector<std::string>{"end a", "end c"}));
}

TEST_F(GfxSceneAction, AnUnregisteredKindIsSkippedByExecuteButNeverReady) {
  auto t = Trigger("[ { .Trace { .Id a } } { .Nobody { .Id x .Count 3 } } { .Trace { .Id c } } ]");
  ASSERT_TRUE(mRead);
  ASSERT_EQ(t->GetActionCount(), 3u);
  // The unknown kind keeps its parameters, converted.
  const CScnActionInstance::TRef unknown = t->GetAction(1);
  EXPECT_FALSE(unknown->mAction);
  EXPECT_EQ(unknown->mParams.Size(), 2u);
  EXPECT_TRUE(t->ExecuteActions());
  EXPECT_EQ(gTrace, (std::vector<std::string>{"execute a", "execute c"}));
  EXPECT_FALSE(t->AreActionsReady());
  t->RemoveAction(1);
  EXPECT_TRUE(t->AreActionsReady());
  gReady = false;
  EXPECT_FALSE(t->AreActionsReady());
}

TEST_F(GfxSceneAction, PreparationMakesOneQueueAndExecutingFinishesItFirst) {
  auto t = Trigger("[ { .Trace { .Id a } } { .Trace { .Id b } } ]");
  ASSERT_TRUE(t->StartPreparation());
  const qotTaskQueue queue = t->GetPreparationQueue();
  ASSERT_TRUE(queue.IsValid());
  ASSERT_TRUE(t->StartPreparation());
  EXPECT_EQ(t->GetPreparationQueue().Get(), queue.Get());
  // Nothing ran yet: executing runs the preparation step first, and drops the queue.
  EXPECT_TRUE(gTrace.empty());
  EXPECT_TRUE(t->ExecuteActions());
  EXPECT_EQ(gTrace, (std::vector<std::string>{"prepare a", "prepare b", "execute a", "execute b"}));
  EXPECT_FALSE(t->GetPreparationQueue().IsValid());
  // Through the queue manager's frames, the step runs once.
  gTrace.clear();
  ASSERT_TRUE(t->StartPreparation());
  for (int i = 0; i < 3; ++i) qot::CQueueManager::Update(qot::GetQueueManager());
  EXPECT_EQ(gTrace, (std::vector<std::string>{"prepare a", "prepare b"}));
}

// ---- the readers ----

TEST_F(GfxSceneAction, DescriptionsGiveTheirInstances) {
  {
    auto list = Parse("[ { .LoadGroupList [ a \"b\" ] } ]");
    ASSERT_TRUE(mRead);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->GetKindName(), HS("LoadGroup"));
    EXPECT_EQ(*list[0]->mParams.FindValue<TNames>(HS("Groups")), (TNames{HS("a"), HS("b")}));
  }
  {
    auto list = Parse("[ { .SetAnimationList [ { .Anim x .Entity g } { .Anim y .Entity { .Camera c } } ] } ]");
    ASSERT_TRUE(mRead);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(*list[0]->mParams.FindValue<HS>(HS("Anim")), HS("x"));
    EXPECT_EQ(*list[1]->mParams.FindValue<CScnAnimEntity>(HS("Entity")), (CScnAnimEntity{HS("c"), 1}));
    // "AnimTypes" absent: both slots.
    EXPECT_EQ(*list[0]->mParams.FindValue<u32>(HS("AnimTypes")), 3u);
  }
  {
    auto list = Parse("[ { .SetFlags { .Group [ g ] .Flags { .Cullable 1 .Visible 0 } } } ]");
    ASSERT_TRUE(mRead);
    EXPECT_EQ(*list[0]->mParams.FindValue<u32>(HS("Flags")), 0x9u);
    EXPECT_EQ(*list[0]->mParams.FindValue<u32>(HS("FlagsValue")), 0x2u);
    // "Group" stands in for a missing "Groups".
    EXPECT_EQ(*list[0]->mParams.FindValue<TNames>(HS("Groups")), TNames{HS("g")});
  }
  {
    auto list = Parse("[ { .CustomAction { .Name Trace .Params { .Id z .EndWithReference 0 } } } ]");
    ASSERT_TRUE(mRead);
    EXPECT_EQ(Id(list[0]->mParams), "z");
    EXPECT_FALSE(list[0]->mEndWithReference);
  }
  {
    // Events in time, with their slots and their own kind's parameters.
    auto list = Parse(
        "[ { .SetAnimation { .Anim x .Entity g .AnimTypes [ Property ] .Events [ { .OnAnimTime { .Time 250 .Name Trace "
        ".Types [ Hierarchy ] .Params { .Id e } } } ] } } ]");
    ASSERT_TRUE(mRead);
    EXPECT_EQ(*list[0]->mParams.FindValue<u32>(HS("AnimTypes")), 2u);
    const gfx::TScnEvents& events = *list[0]->mParams.FindValue<gfx::TScnEvents>(HS("Events"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->mTime, 250);
    EXPECT_EQ(events[0]->mSlotMask, 1);
    EXPECT_EQ(Id(events[0]->mParams), "e");
  }
}

TEST_F(GfxSceneAction, BrokenEntriesFailTheirList) {
  struct TCase {
    const char* text;
    size_t made;  // instances appended before the failure
  };
  const TCase cases[] = {
      {"[ { .SetAnimation { .Entity { .Group g .Camera c } } } ]", 1},
      {"[ { .SetAnimation { .Entity { } } } ]", 1},
      {"[ { .SetAnimation { .Entity \"\" } } ]", 1},
      {"[ { .SetAnimation { .Events [ { .OnAnimTime { .Name Trace } } ] } } ]", 1},
      {"[ { .SetAnimation { .Events [ { .OnAnimTime { .Time 1.5 .Name Trace } } ] } } ]", 1},
      {"[ { .SetAnimation { .Events [ { .OnAnimTime { .Time 4000000000 .Name Trace } } ] } } ]", 1},
      {"[ { .SetAnimation { .Events [ { .Other { .Time 1 .Name Trace } } ] } } ]", 1},
      {"[ { .Trace { .Id a } } 7 ]", 1},
      {"[ { .Trace { .Id a } } { } ]", 1},
      {"[ { .SetTransform { .Position [ 1 2 ] } } ]", 1},
      {"[ { .SetTransform { .Position [ 1 nan 2 ] } } ]", 1},
      {"[ { .SetTransform [ a ] } ]", 1},
      {"[ { .LoadGroup { .Groups [ a 3 ] } } ]", 1},
      {"{ .Trace { } }", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    auto list = Parse(c.text);
    EXPECT_FALSE(mRead);
    EXPECT_EQ(list.size(), c.made);
  }
}

TEST_F(GfxSceneAction, InstancesDifferingOnlyInADefaultAreEqual) {
  auto a = Parse("[ { .SetAnimSpeed { .Entity g .Speed 1 } } { .LoadGroup [ a b ] } ]");
  auto b = Parse("[ { .SetAnimSpeed { .Entity g } } { .LoadGroup { .Groups [ a b ] } } ]");
  auto c = Parse("[ { .SetAnimSpeed { .Entity g .Speed 2 } } { .LoadGroup [ b a ] } ]");
  ASSERT_EQ(a.size(), 2u);
  EXPECT_TRUE(*a[0] == *b[0]);
  EXPECT_TRUE(*a[1] == *b[1]);
  EXPECT_FALSE(*a[0] == *c[0]);
  EXPECT_FALSE(*a[1] == *c[1]);
}

TEST_F(GfxSceneAction, AReReadKeepsTheActionsThatDidNotChange) {
  const std::string first = "[ { .Trace { .Id a } } { .Trace { .Id b } } { .Trace { .Id c } } ]";
  const std::string second = "[ { .Trace { .Id a } } { .Trace { .Id x } } { .Trace { .Id c } } ]";
  TextDoc one(first), two(second), same(first);
  dtl::CRefPtr<gfx::CScnTrigger> t(cfg::CreateObject<gfx::CScnTrigger>(0, cfg::TMemoryMonitorInfo(), HS("t"), &Scene()));
  ASSERT_TRUE(gfx::LoadActionList(one.Root(), *t, resLock()));
  std::vector<const CScnActionInstance*> before;
  for (u32 i = 0; i < 3; ++i) before.push_back(t->GetAction(i).get());
  t->GetAction(0)->mActive = false;
  // The same content: nothing is touched, not even the state.
  ASSERT_TRUE(gfx::LoadActionList(same.Root(), *t, one.Root()));
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(t->GetAction(i).get(), before[i]);
  EXPECT_FALSE(t->GetAction(0)->mActive);
  // One parameter changed: only that action is new, and it goes to the end.
  ASSERT_TRUE(gfx::LoadActionList(two.Root(), *t, one.Root()));
  ASSERT_EQ(t->GetActionCount(), 3u);
  EXPECT_EQ(t->GetAction(0).get(), before[0]);
  EXPECT_EQ(t->GetAction(1).get(), before[2]);
  EXPECT_NE(t->GetAction(2).get(), before[1]);
  EXPECT_EQ(Id(t->GetAction(2)->mParams), "x");
  EXPECT_FALSE(t->GetAction(0)->mActive);
}

TEST_F(GfxSceneAction, AReReadOfALongListStaysLinear) {
  // Legitimate big lists read and re-read in place; pairing goes by hash, not by every pair.
  std::string text = "[", changed = "[";
  for (int i = 0; i < 5000; ++i) {
    text += " { .Trace { .Id a" + std::to_string(i) + " } }";
    changed += " { .Trace { .Id " + std::string(i == 4000 ? "z" : "a") + std::to_string(i) + " } }";
  }
  text += " ]";
  changed += " ]";
  TextDoc one(text), two(changed);
  dtl::CRefPtr<gfx::CScnTrigger> t(cfg::CreateObject<gfx::CScnTrigger>(0, cfg::TMemoryMonitorInfo(), HS("t"), &Scene()));
  ASSERT_TRUE(gfx::LoadActionList(one.Root(), *t, resLock()));
  const CScnActionInstance* kept = t->GetAction(10).get();
  ASSERT_TRUE(gfx::LoadActionList(two.Root(), *t, one.Root()));
  ASSERT_EQ(t->GetActionCount(), 5000u);
  EXPECT_EQ(t->GetAction(10).get(), kept);
  EXPECT_EQ(Id(t->GetAction(4999)->mParams), "z4000");
}

// ---- the built-in actions ----

TEST_F(GfxSceneAction, LoadGroupLoadsUpToAMissingGroupAndIsNeverReadyWithoutIt) {
  // Groups from the scene file, contents deferred.
  ASSERT_EQ(mScene.Load(resFileId("gfx/level.scn"), 2, true), 1);
  gfx::CScnGrp* terrain = Scene().FindGroup(HS("Terrain"));
  gfx::CScnGrp* props = Scene().FindGroup(HS("Props"));
  ASSERT_TRUE(terrain && props);
  ASSERT_FALSE(terrain->IsLoaded());
  auto t = Trigger("[ { .LoadGroup [ Terrain Missing Props ] } ]");
  EXPECT_FALSE(t->AreActionsReady());
  EXPECT_FALSE(t->ExecuteActions());
  EXPECT_TRUE(terrain->IsLoaded());
  EXPECT_FALSE(props->IsLoaded());
  EXPECT_FALSE(t->AreActionsReady());

  // Prepared, the groups load in the background and the list turns ready.
  auto both = Trigger("[ { .LoadGroup [ Props ] } ]");
  ASSERT_TRUE(both->StartPreparation());
  for (int i = 0; i < 50 && !both->AreActionsReady(); ++i) qot::CQueueManager::Update(qot::GetQueueManager());
  EXPECT_TRUE(both->AreActionsReady());
  EXPECT_TRUE(both->ExecuteActions());
  EXPECT_TRUE(props->IsLoaded());

  // Unloading empties the group; a missing one answers false.
  auto unload = Trigger("[ { .UnloadGroup [ Props Missing ] } ]");
  EXPECT_FALSE(unload->ExecuteActions());
  EXPECT_FALSE(props->IsLoaded());
}

TEST_F(GfxSceneAction, ALoadThatFailsIsReportedAndThenSettled) {
  gfx::CScnGrp* broken = Scene().AddGroup(HS("Broken"), resFileId("gfx/failing_group.grp"), 0);
  ASSERT_NE(broken, nullptr);
  auto t = Trigger("[ { .LoadGroup [ Broken ] } ]");
  EXPECT_FALSE(t->AreActionsReady());
  // Its file does not read: executing says so, where the group merely being found would say true.
  EXPECT_FALSE(t->ExecuteActions());
  EXPECT_TRUE(broken->HasLoadFailed());
  // Waiting on it would wait for ever: the failed load counts as settled.
  EXPECT_TRUE(t->AreActionsReady());
}

TEST_F(GfxSceneAction, FlagsAndEnablingChangeOnlyTheBitsTheyName) {
  gfx::CScnGrp* a = Group("A");
  gfx::CScnGrp* b = Group("B");
  gfx::CScnGrp* c = Group("C");
  c->SetEnabled(false);
  a->SetFlags((a->GetFlags() & ~0xFFu) | 0x80u | 0x4u);
  // The value is not masked: bits 0 and 1 are set although the mask names bit 0 only.
  auto flags = Trigger("[ { .SetFlags { .Groups [ A ] .Flags { .Visible 1 .ShadowCast 1 } } } ]");
  flags->GetAction(0)->mParams.FindAndSetValue(HS("Flags"), u32(1));
  flags->GetAction(0)->mParams.FindAndSetValue(HS("FlagsValue"), u32(3));
  EXPECT_TRUE(flags->ExecuteActions());
  EXPECT_EQ(a->GetFlags() & 0xFFu, 0x80u | 0x4u | 0x3u);
  EXPECT_FALSE(Trigger("[ { .SetFlags { .Groups [ Missing ] .Flags { .Visible 1 } } } ]")->ExecuteActions());
  EXPECT_FALSE(Trigger("[ { .SetFlags { .Flags { .Visible 1 } } } ]")->ExecuteActions());

  EXPECT_TRUE(Trigger("[ { .EnableGroup [ C ] } ]")->ExecuteActions());
  EXPECT_TRUE(a->GetFlags() & gfx::kFlagEnabled);
  EXPECT_TRUE(b->GetFlags() & gfx::kFlagEnabled);
  EXPECT_TRUE(c->GetFlags() & gfx::kFlagEnabled);
  EXPECT_TRUE(Trigger("[ { .EnableGroup { .Groups [ B ] .DisableOthers true } } ]")->ExecuteActions());
  EXPECT_FALSE(a->GetFlags() & gfx::kFlagEnabled);
  EXPECT_TRUE(b->GetFlags() & gfx::kFlagEnabled);
  EXPECT_FALSE(c->GetFlags() & gfx::kFlagEnabled);
}

TEST_F(GfxSceneAction, CamerasAndTransformsFollowTheirActions) {
  gfx::CScnGrp* g = Group("G");
  gfx::CScnCam* inGroup = g->CreateCamera(HS("Side"), HS("Side"));
  ASSERT_NE(inGroup, nullptr);
  ASSERT_TRUE(inGroup->SetProjection(1.0f, 1.5f, 0.5f, 100.0f, 0));

  EXPECT_TRUE(Trigger("[ { .SetTransform { .Group G .Position [ 1 2 3 ] } } ]")->ExecuteActions());
  EXPECT_EQ(g->GetWorldPosition(), GVec3<float>(1, 2, 3));
  EXPECT_TRUE(Trigger("[ { .SetTransform { .Group G .Camera Side .Position [ 4 5 6 ] } } ]")->ExecuteActions());
  const GVec3<float> at = inGroup->GetWorldPosition();
  EXPECT_NEAR(at.x, 4.0f, 1e-4f);
  EXPECT_NEAR(at.z, 6.0f, 1e-4f);
  EXPECT_FALSE(Trigger("[ { .SetTransform { .Group G .Camera Nope } } ]")->ExecuteActions());
  EXPECT_FALSE(Trigger("[ { .SetTransform { .Group Nope } } ]")->ExecuteActions());

  EXPECT_TRUE(
      Trigger("[ { .SetCameraProperties { .Group G .Camera Side .Eye [ 0 -10 0 ] .LookAt [ 0 0 0 ] .Fov 0.5 "
              ".Aspect 2 .Near 1 .Far 50 } } ]")
          ->ExecuteActions());
  EXPECT_NEAR(inGroup->GetAspect(), 2.0f, 1e-6f);
  EXPECT_NEAR(inGroup->GetFar(), 50.0f, 1e-6f);
  EXPECT_NEAR(inGroup->GetPosition().y, -10.0f, 1e-4f);
  EXPECT_FALSE(Trigger("[ { .SetCameraProperties { .Camera Nope } } ]")->ExecuteActions());

  // The active camera is the application's: it is handed over through the host.
  gfxScnCam active;
  struct TSink {
    gfxScnCam* to;
    void Set(const gfxScnCam& c) { *to = c; }
  } sink{&active};
  gfx::TScnActionHost host;
  host.setActiveCamera = dtl::delegate<void(const gfxScnCam&)>(&sink, &TSink::Set);
  gfx::SetScnActionHost(host);
  EXPECT_TRUE(Trigger("[ { .SetActiveCamera { .Group G .Camera Side } } ]")->ExecuteActions());
  EXPECT_EQ(active.Get(), inGroup);
  EXPECT_FALSE(Trigger("[ { .SetActiveCamera { .Group G .Camera Nope } } ]")->ExecuteActions());
}

TEST_F(GfxSceneAction, AnimationsStartStopAndChangeSpeed) {
  Clip("a.anm");
  gfx::CScnGrp* g = Group("G");
  g->SetLoaded(true);
  // Played backwards from a quarter in: it starts three quarters in.
  ASSERT_GE(Scene().AddAnim(HS("Back"), resFileId("animmem/a.anm"), 0.25f, -1.0f, 0, 0, 1), 0);
  EXPECT_TRUE(Trigger("[ { .SetAnimation { .Anim Back .Entity G } } ]")->ExecuteActions());
  gfx::CScnAnimPlayer* slot1 = g->GetAnimSlot(1, false);
  ASSERT_NE(slot1, nullptr);
  EXPECT_NEAR(gfxAnimation(slot1).GetInfo().GetTime(), 750.0f, 1.0f);
  EXPECT_FALSE(slot1->IsIdle());

  EXPECT_TRUE(Trigger("[ { .SetAnimSpeed { .Entity G .Speed 3 .AnimTypes [ Hierarchy ] } } ]")->ExecuteActions());
  EXPECT_EQ(gfxAnimation(slot1).GetInfo().GetSpeed(), 3.0f);
  EXPECT_FALSE(Trigger("[ { .SetAnimSpeed { .Entity Nope } } ]")->ExecuteActions());

  EXPECT_TRUE(Trigger("[ { .StopAnimation { .Entity G .AnimTypes [ Hierarchy ] } } ]")->ExecuteActions());
  EXPECT_TRUE(slot1->IsIdle());
  // Without "Anim" both animations stop.
  EXPECT_TRUE(Trigger("[ { .SetAnimation { .Anim Back .Entity G } } ]")->ExecuteActions());
  EXPECT_FALSE(slot1->IsIdle());
  EXPECT_TRUE(Trigger("[ { .SetAnimation { .Entity G } } ]")->ExecuteActions());
  EXPECT_TRUE(slot1->IsIdle());
  EXPECT_FALSE(Trigger("[ { .SetAnimation { .Anim Back .Entity Nope } } ]")->ExecuteActions());
  EXPECT_FALSE(Trigger("[ { .StopAnimation { .Entity Nope } } ]")->ExecuteActions());
}

// ---- sequences ----

class GfxSequence : public GfxSceneAction {
 protected:
  // Three groups, each with a one-second animation, and a sequence of one shot per group; the
  // middle shot has a trace event half-way in.
  gfx::CScnSequence* Make(bool loop) {
    for (const char* n : {"G0", "G1", "G2"}) Group(n);
    Clip("clip.anm");
    for (const char* n : {"A0", "A1", "A2"}) EXPECT_GE(Scene().AddAnim(HS(n), resFileId("animmem/clip.anm"), 0, 1, 0, 0, 1), 0);
    const std::string text =
        std::string("{ .Loop ") + (loop ? "true" : "false") +
        " .Shots {"
        " .One { .ReferenceGroup G0 .Actions [ { .SetAnimation { .Anim A0 .Entity G0 } } { .Trace { .Id one } } ] }"
        " .Two { .ReferenceGroup G1 .Actions [ { .SetAnimation { .Anim A1 .Entity G1 .Events [ { .OnAnimTime { .Time "
        "500 .Name Trace .Params { .Id half } } } ] } } ] }"
        " .Three { .ReferenceGroup G2 .Actions [ { .SetAnimation { .Anim A2 .Entity G2 } } { .Trace { .Id three } } ] }"
        " } }";
    mDoc = std::make_unique<TextDoc>(text);
    mSequence = Scene().GetOrCreateSequence(HS("Seq"), resFileId());
    EXPECT_TRUE(gfx::LoadSequenceDesc(mDoc->Root(), *mSequence, resLock(), qotTaskQueue()));
    return mSequence.get();
  }
  s32 Time() const { return mSequence->GetShot(mSequence->GetCurrent())->GetReferenceTime(); }

  std::unique_ptr<TextDoc> mDoc;
  dtl::CRefPtr<gfx::CScnSequence> mSequence;
};

TEST_F(GfxSequence, ThreeShotsPlayInOrderOverTheTicksCarryingTheTimeLeftOver) {
  gfx::CScnSequence* s = Make(false);
  ASSERT_EQ(s->GetShotCount(), 3u);
  EXPECT_TRUE(gfxScnSequence(&Scene(), s32(Scene().FindSequence(HS("Seq")))).Play(1.0f));
  EXPECT_TRUE(s->IsPlaying());
  EXPECT_EQ(s->GetCurrent(), 0u);
  // Starting a stopped sequence ends the last shot first, although it never started.
  EXPECT_EQ(gTrace, (std::vector<std::string>{"end three", "execute one"}));
  struct TStep {
    s32 ms;
    u32 shot;
    s32 time;
  };
  // 1000 ms a shot: a tick that passes the end starts the next shot with what is left over.
  const TStep steps[] = {{400, 0, 400}, {400, 0, 800}, {400, 1, 200}, {400, 1, 600},
                         {300, 1, 900}, {300, 2, 200}, {700, 2, 900}};
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.ms);
    mScene.Update(step.ms);
    EXPECT_EQ(s->GetCurrent(), step.shot);
    EXPECT_NEAR(Time(), step.time, 2);
  }
  // The kind's Update answers false at once: a pending instance is ended after its first update. The
  // event ends with its shot.
  EXPECT_EQ(gTrace, (std::vector<std::string>{"end three", "execute one", "update one 400", "end one", "execute half",
                                              "end half", "execute three", "update three 700", "end three"}));
  EXPECT_TRUE(s->IsPlaying());
  // The last shot's animation runs out: the sequence stops, every shot rewound and ended.
  gTrace.clear();
  mScene.Update(200);
  EXPECT_FALSE(s->IsPlaying());
  EXPECT_EQ(s->GetCurrent(), 0u);
  EXPECT_EQ(gTrace, (std::vector<std::string>{"undo three", "end three", "undo one", "end one"}));
}

TEST_F(GfxSequence, PlayingFromALaterShotRunsTheEarlierOnesThroughTheirEvents) {
  gfx::CScnSequence* s = Make(true);
  EXPECT_TRUE(s->Play(1.0f, 2, 100));
  EXPECT_EQ(s->GetCurrent(), 2u);
  EXPECT_NEAR(Time(), 100, 2);
  // Shots 0 and 1 ran through to their ends, the event at its time; then shot 1 is ended again and
  // shot 2 started once more at the offset.
  EXPECT_EQ(gTrace, (std::vector<std::string>{"end one", "execute one", "end one", "execute half", "end half",
                                              "execute three", "execute three"}));
  // With loop on, the shot after the last is the first.
  gTrace.clear();
  mScene.Update(1000);
  EXPECT_EQ(s->GetCurrent(), 0u);
  EXPECT_NEAR(Time(), 100, 2);
  EXPECT_EQ(gTrace, (std::vector<std::string>{"update three 1000", "end three", "execute one"}));
  EXPECT_TRUE(s->Stop(false));
  EXPECT_FALSE(s->IsPlaying());
}

TEST_F(GfxSequence, BackwardsItStartsWithTheLastShotAtItsEnd) {
  gfx::CScnSequence* s = Make(false);
  EXPECT_TRUE(s->Play(-1.0f, 0, 0));
  EXPECT_EQ(s->GetCurrent(), 2u);
  EXPECT_EQ(s->GetSpeed(), -1.0f);
  EXPECT_EQ(gfxAnimation(Scene().FindGroup(HS("G2"))->GetAnimSlot(1, false)).GetInfo().GetSpeed(), -1.0f);
  // Double speed through the handle restarts it forwards from the first shot.
  s->Stop(true);
  EXPECT_EQ(gfxScnSequence(&Scene(), 0).Play(2.0f), 1);
  EXPECT_EQ(s->GetCurrent(), 0u);
  EXPECT_EQ(s->GetSpeed(), 2.0f);
  EXPECT_EQ(gfxAnimation(Scene().FindGroup(HS("G0"))->GetAnimSlot(1, false)).GetInfo().GetSpeed(), 2.0f);
}

TEST_F(GfxSequence, AShotWithoutAnimationLastsNoTime) {
  TextDoc doc("{ .Shots { .Still { .Actions [ { .Trace { .Id still } } ] } .After { .Actions [ { .Trace { .Id after } } ] } } }");
  dtl::CRefPtr<gfx::CScnSequence> s = Scene().GetOrCreateSequence(HS("S"), resFileId());
  ASSERT_TRUE(gfx::LoadSequenceDesc(doc.Root(), *s, resLock(), qotTaskQueue()));
  // Without a reference animation the start is no success, but the sequence plays on.
  EXPECT_FALSE(s->Play(1.0f, 0, 0));
  EXPECT_TRUE(s->IsPlaying());
  mScene.Update(1);
  EXPECT_EQ(s->GetCurrent(), 1u);
  EXPECT_EQ(gTrace, (std::vector<std::string>{"end after", "execute still", "end still", "execute after"}));
  mScene.Update(1);
  EXPECT_FALSE(s->IsPlaying());
}

TEST_F(GfxSequence, AReReadWhilePlayingCarriesOnFromTheSameShot) {
  gfx::CScnSequence* s = Make(false);
  ASSERT_TRUE(s->Play(1.0f, 0, 0));
  mScene.Update(1300);
  ASSERT_EQ(s->GetCurrent(), 1u);
  const gfx::CScnShot* two = s->GetShot(1);
  // The middle shot's event moves; the shots stay the same objects.
  const std::string text =
      "{ .Shots {"
      " .One { .ReferenceGroup G0 .Actions [ { .SetAnimation { .Anim A0 .Entity G0 } } { .Trace { .Id one } } ] }"
      " .Two { .ReferenceGroup G1 .Actions [ { .SetAnimation { .Anim A1 .Entity G1 .Events [ { .OnAnimTime { .Time "
      "800 .Name Trace .Params { .Id late } } } ] } } ] }"
      " .Three { .ReferenceGroup G2 .Actions [ { .SetAnimation { .Anim A2 .Entity G2 } } { .Trace { .Id three } } ] }"
      " } }";
  TextDoc changed(text);
  gTrace.clear();
  ASSERT_TRUE(gfx::LoadSequenceDesc(changed.Root(), *s, mDoc->Root(), qotTaskQueue()));
  EXPECT_TRUE(s->IsPlaying());
  EXPECT_EQ(s->GetCurrent(), 1u);
  EXPECT_EQ(s->GetShot(1), two);
  EXPECT_EQ(s->GetShotCount(), 3u);
  mScene.Update(600);
  EXPECT_NE(std::find(gTrace.begin(), gTrace.end(), "execute late"), gTrace.end());
}

TEST_F(GfxSequence, PendingActionsAreUpdatedUntilTheyAnswerFalse) {
  for (const char* n : {"G0"}) Group(n);
  Clip("clip.anm");
  ASSERT_GE(Scene().AddAnim(HS("A0"), resFileId("animmem/clip.anm"), 0, 1, 0, 0, 1), 0);
  TextDoc doc("{ .Shots { .One { .ReferenceGroup G0 .Actions [ { .SetAnimation { .Anim A0 .Entity G0 } } "
              "{ .Trace { .Id p } } ] } } }");
  dtl::CRefPtr<gfx::CScnSequence> s = Scene().GetOrCreateSequence(HS("P"), resFileId());
  ASSERT_TRUE(gfx::LoadSequenceDesc(doc.Root(), *s, resLock(), qotTaskQueue()));
  gUpdatesLeft = 2;
  ASSERT_TRUE(s->Play(1.0f, 0, 0));
  EXPECT_EQ(s->GetPendingCount(0), 1u);
  gTrace.clear();
  mScene.Update(100);
  mScene.Update(100);
  mScene.Update(100);
  EXPECT_EQ(gTrace, (std::vector<std::string>{"update p 100", "update p 100", "end p"}));
}

// ---- handles ----

TEST_F(GfxSceneAction, HandlesFollowTheirPositionAndAnswerZeroPastTheList) {
  ASSERT_TRUE(Scene().GetOrCreateTrigger(HS("First"), resFileId()));
  ASSERT_TRUE(Scene().GetOrCreateTrigger(HS("Second"), resFileId()));
  TextDoc doc("[ { .Trace { .Id second } } ]");
  ASSERT_TRUE(gfx::LoadTriggerDesc(doc.Root(), *Scene().GetTriggerAt(1), resLock()));
  const gfxScnTrigger second = mScene.FindTrigger(HS("Second"));
  ASSERT_TRUE(second);
  EXPECT_EQ(second.GetIndex(), 1);
  EXPECT_EQ(second.StartPreparation(), 1);
  EXPECT_EQ(second.IsReady(), 1);
  EXPECT_EQ(second.Execute(), 1);
  EXPECT_EQ(gTrace, (std::vector<std::string>{"prepare second", "execute second"}));
  EXPECT_FALSE(mScene.FindTrigger(HS("Third")));
  // The list shrank under the handle: its position reaches nothing, and it answers 0.
  Scene().RemoveTrigger(HS("First"));
  Scene().RemoveTrigger(HS("Second"));
  EXPECT_EQ(second.Execute(), 0);
  EXPECT_EQ(second.IsReady(), 0);
  EXPECT_EQ(second.StartPreparation(), 0);
  EXPECT_EQ(gfxScnTrigger(&Scene(), 1000).Execute(), 0);
  EXPECT_EQ(gfxScnSequence(&Scene(), 1000).Play(1.0f), 0);
  EXPECT_EQ(gfxScnSequence(&Scene(), -1).Play(1.0f), 0);
}


// ---- hostile walks and limits ----

TEST_F(GfxSequence, AShotWhoseGroupGoesAwayEndsAndTheSequenceMovesOn) {
  Make(false);
  ASSERT_TRUE(mSequence->Play(1.0f, 0, 0));
  mScene.Update(400);
  // The group lets its players go: the shot's reference animation has no time left.
  gfx::CScnGrp* g = Scene().FindGroup(HS("G0"));
  g->ReleaseAnimSlots();
  g->Clear();
  // The time left is the one the last update saw: the tick after that moves on.
  mScene.Update(100);
  mScene.Update(100);
  EXPECT_EQ(mSequence->GetCurrent(), 1u);
  // The group leaves the scene altogether.
  Scene().RemoveGroup(HS("G1"));
  mScene.Update(100);
  mScene.Update(100);
  EXPECT_EQ(mSequence->GetCurrent(), 2u);
  for (int i = 0; i < 12; ++i) mScene.Update(100);
  EXPECT_FALSE(mSequence->IsPlaying());
  // Played again without those groups: the shots without them last no time.
  mSequence->Play(1.0f, 0, 0);
  for (int i = 0; i < 14; ++i) mScene.Update(100);
  EXPECT_FALSE(mSequence->IsPlaying());
}

TEST_F(GfxSceneAction, ActionsThatReReadOrEmptyTheirListDuringAWalkFinishItOnTheListTheyBegan) {
  TextDoc first("[ { .Trace { .Id a } } { .Trace { .Id b } } { .Trace { .Id c } } ]");
  TextDoc second("[ { .Trace { .Id x } } ]");
  dtl::CRefPtr<gfx::CScnTrigger> t = Scene().GetOrCreateTrigger(HS("T"), resFileId());
  ASSERT_TRUE(gfx::LoadTriggerDesc(first.Root(), *t, resLock()));
  gOnExecute = [&](gfxScene, const std::string& id) {
    if (id == "a") gfx::LoadTriggerDesc(second.Root(), *t, first.Root());
    if (id == "x") while (t->GetActionCount()) t->RemoveAction(0);
  };
  t->StartPreparation();
  EXPECT_TRUE(t->ExecuteActions());
  EXPECT_EQ(gTrace, (std::vector<std::string>{"prepare a", "prepare b", "prepare c", "execute a", "execute b",
                                              "execute c"}));
  EXPECT_EQ(t->GetActionCount(), 1u);
  EXPECT_TRUE(t->ExecuteActions());
  EXPECT_TRUE(t->UndoActions());
  t->EndActions();
  EXPECT_EQ(t->GetActionCount(), 0u);
}

TEST_F(GfxSceneAction, AnActionThatUnloadsItsSceneLeavesTheRestOfTheListWithoutOne) {
  dtl::CRefPtr<gfx::CScnTrigger> t = Scene().GetOrCreateTrigger(HS("T"), resFileId());
  TextDoc doc("[ { .Trace { .Id a } } { .LoadGroup { .Groups [ X ] } } { .Trace { .Id c } } ]");
  ASSERT_TRUE(gfx::LoadTriggerDesc(doc.Root(), *t, resLock()));
  Group("X");
  gOnExecute = [](gfxScene s, const std::string& id) { if (id == "a" && s) s.Get()->Unload(resFileId()); };
  const gfxScnTrigger h = mScene.FindTrigger(HS("T"));
  EXPECT_EQ(h.StartPreparation(), 1);
  EXPECT_EQ(h.Execute(), 0);
  // The trigger outlives its scene's list: LoadGroup finds no scene and fails, the rest is not run.
  EXPECT_EQ(gTrace, (std::vector<std::string>{"prepare a", "prepare c", "execute a"}));
  EXPECT_FALSE(mScene.FindTrigger(HS("T")));
  EXPECT_FALSE(t->ExecuteActions());
  EXPECT_TRUE(t->StartPreparation());
  for (int i = 0; i < 3; ++i) qot::CQueueManager::Update(qot::GetQueueManager());
  EXPECT_FALSE(t->AreActionsReady());
  // A trigger let go of while its preparation waits takes its queue with it: the step never runs.
  gTrace.clear();
  {
    dtl::CRefPtr<gfx::CScnTrigger> gone = Scene().GetOrCreateTrigger(HS("Gone"), resFileId());
    TextDoc g("[ { .Trace { .Id g } } ]");
    ASSERT_TRUE(gfx::LoadTriggerDesc(g.Root(), *gone, resLock()));
    EXPECT_TRUE(gone->StartPreparation());
    Scene().RemoveTrigger(HS("Gone"));
  }
  for (int i = 0; i < 3; ++i) qot::CQueueManager::Update(qot::GetQueueManager());
  EXPECT_TRUE(gTrace.empty());
}

TEST_F(GfxSequence, ASequenceTakenAwayByItsOwnShotStopsCleanly) {
  for (int variant = 0; variant < 3; ++variant) {
    SCOPED_TRACE(variant);
    Make(false);
    gOnExecute = [this, variant](gfxScene, const std::string& id) {
      if (id != "three" && id != "half") return;
      if (variant == 0) Scene().RemoveSequence(HS("Seq"));
      else if (variant == 1) Scene().Unload(resFileId());
      else mSequence->RemoveShot(0), mSequence->RemoveShot(0), mSequence->RemoveShot(0);
    };
    ASSERT_TRUE(mSequence->Play(1.0f, 0, 0));
    for (int i = 0; i < 8; ++i) mScene.Update(400);
    EXPECT_FALSE(mSequence->IsPlaying());
    gOnExecute = nullptr;
    mSequence->Stop(true);
    Scene().RemoveSequence(HS("Seq"));
  }
}

TEST_F(GfxSequence, SpeedsAtTheLimitsPlayWithoutOverflowAndNonFiniteOnesAreRefused) {
  const float inf = std::numeric_limits<float>::infinity();
  // A stopped speed keeps the first shot for ever; a huge one runs the clock past any int.
  for (float v : {0.0f, -0.0f, 1e-30f, 3e38f, -3e38f}) {
    SCOPED_TRACE(v);
    Make(false);
    mSequence->Play(v, 0, 0);
    for (int i = 0; i < 4; ++i) mScene.Update(400);
    mScene.Update(std::numeric_limits<s32>::max() / 2);
    if (v == 0.0f) {
      EXPECT_TRUE(mSequence->IsPlaying());
      EXPECT_EQ(mSequence->GetCurrent(), 0u);
    }
    mScene.Update(0);
    mScene.Update(-400);
    mSequence->Play(v, 2, std::numeric_limits<s32>::max());
    mSequence->Play(v, 1, std::numeric_limits<s32>::min());
    mScene.Update(400);
    EXPECT_TRUE(mSequence->Stop(true));
    Scene().RemoveSequence(HS("Seq"));
  }
  Make(false);
  for (float v : {std::nanf(""), inf, -inf}) {
    SCOPED_TRACE(v);
    gTrace.clear();
    EXPECT_FALSE(mSequence->Play(v, 0, 0));
    EXPECT_FALSE(mSequence->IsPlaying());
    EXPECT_EQ(mSequence->GetSpeed(), 1.0f);
    EXPECT_TRUE(gTrace.empty());
    EXPECT_EQ(gfxScnSequence(&Scene(), s32(Scene().FindSequence(HS("Seq")))).Play(v), 0);
  }
}

TEST_F(GfxSceneAction, AnimationEntriesAndEventTimesAtTheLimitsPlayWithoutOverflow) {
  Group("G0");
  Clip("clip.anm");
  const float inf = std::numeric_limits<float>::infinity();
  struct TCase { float time, speed; u32 offset; };
  const TCase cases[] = {{0, 0, 0}, {0.25f, -1, 0}, {5, 3e38f, 0}, {-3, -3e38f, 0}, {0, inf, 0}, {0, -inf, 0},
                         {std::nanf(""), std::nanf(""), 0}, {0, 1, 0xFFFFFFFFu}, {0, 1, 0x7FFFFFFFu}};
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(n);
    const std::string name = "A" + std::to_string(n++);
    ASSERT_GE(Scene().AddAnim(HS(name.c_str()), resFileId("animmem/clip.anm"), c.time, c.speed, 0, c.offset, 3), 0);
    for (const char* when : {"0", "2147483647", "-5", "999"}) {
      auto t = Trigger("[ { .SetAnimation { .Anim " + name + " .Entity G0 .Events [ { .OnAnimTime { .Time " + when +
                       " .Name Trace .Params { .Id zero } } } ] } } { .SetAnimSpeed { .Entity G0 .AnimTypes 3 .Speed 2 } } ]");
      t->ExecuteActions();
      for (int i = 0; i < 3; ++i) mScene.Update(400);
      mScene.Update(std::numeric_limits<s32>::max());
      mScene.Update(-1);
    }
  }
}

}  // namespace
}  // namespace qoz::test
