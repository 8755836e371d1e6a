// The animation event dispatcher and scene events: events of a "SetAnimation" run by a trigger fire
// through the dispatcher at their animation times, keep firing on every loop while the entry plays,
// are updated every tick while their action asks, and are left to a shot when a sequence runs them;
// a shot's end updates the dispatcher by 0.
#include <string>
#include <vector>

#include "engine/anm/AnmTestUtil.h"
#include "engine/gfx/DescFixture.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnAnimPlayer.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/desc/ActionDesc.h"
#include "gut/CAnimEventDispatcher.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::test {
namespace {

std::vector<std::string> gTrace;
int gUpdatesLeft = 0;

std::string Id(const CPropTable& params) {
  const HS* id = params.FindValue<HS>(HS("Id"));
  return id && !id->IsEmpty() ? id->GetText() : "";
}
bool Execute(gfxScene scene, const HS&, const CPropTable& p, dtl::any&) {
  gTrace.push_back("execute " + Id(p) + (scene ? "" : " without a scene"));
  return true;
}
bool Undo(gfxScene, const HS&, const CPropTable&, const dtl::any&) { return true; }
bool Update(gfxScene, const HS&, const CPropTable& p, int ms) {
  gTrace.push_back("update " + Id(p) + " " + std::to_string(ms));
  return --gUpdatesLeft > 0;
}
void End(gfxScene, const HS&, const CPropTable& p, dtl::any&) { gTrace.push_back("end " + Id(p)); }

class GutSceneEvents : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    gTrace.clear();
    gUpdatesLeft = 0;
    CPropTable params;
    params.Add(HS("Id"), HS());
    for (const char* kind : {"Mark", "Ticking"}) {
      const bool ticking = std::string(kind) == "Ticking";
      gfx::CScnAction* action = cfg::CreateObject<gfx::CScnAction>(
          0, cfg::TMemoryMonitorInfo(), HS(kind), gfx::CScnAction::TExecute(&Execute), gfx::CScnAction::TPrepare(),
          gfx::CScnAction::TIsReady(), gfx::CScnAction::TUndo(&Undo), params,
          ticking ? gfx::CScnAction::TUpdate(&Update) : gfx::CScnAction::TUpdate(),
          ticking ? gfx::CScnAction::TEnd(&End) : gfx::CScnAction::TEnd());
      ASSERT_TRUE(gfx::CManager::Get()->RegisterAction(gfx::CScnAction::TConstRef(action)));
    }
    qot::io::CFileSystem::Instance()->Mount(qot::io::CPath::Normalize("animmem"), 10, &mMem);
    // A one-second clip of a node's position.
    using namespace anmtest;
    mMem.files["clip.anm"] =
        Anim(".duration 2 .framerate 2 .Version 7", Header({Node("Dummy", -1, 1, ".Positions 0")}),
             ".Positions " + anmtest::Group("RawFloatSample", Floats({0, 0, 0, 10, 0, 0}), {0}));
    mGroup = Scene().GetOrCreateGroup(HS("G"));
    mGroup->SetEnabled(true);
    mGroup->SetLoaded(true);
    ASSERT_GE(Scene().AddAnim(HS("Loop"), resFileId("animmem/clip.anm"), 0, 1, 1, 0, 1), 0);
    ASSERT_GE(Scene().AddAnim(HS("Once"), resFileId("animmem/clip.anm"), 0, 1, 0, 0, 1), 0);
    mDispatcher = cfg::CreateObject<CAnimEventDispatcher>(0);
    ASSERT_EQ(mDispatcher->Init(), 1);
  }
  void TearDown() override {
    if (mDispatcher) {
      mDispatcher->End();
      cfg::DestroyObject(0, mDispatcher);
    }
    qot::io::CFileSystem::Instance()->Unmount(&mMem);
    for (const char* kind : {"Mark", "Ticking"}) gfx::CManager::Get()->UnregisterAction(HS(kind));
    GfxTest::TearDown();
  }

  dtl::CRefPtr<gfx::CScnTrigger> Trigger(const std::string& text) {
    dtl::CRefPtr<gfx::CScnTrigger> t(cfg::CreateObject<gfx::CScnTrigger>(0, cfg::TMemoryMonitorInfo(), HS("t"), &Scene()));
    TextDoc doc(text);
    EXPECT_TRUE(doc.ok) << text;
    EXPECT_TRUE(gfx::LoadTriggerDesc(doc.Root(), *t, resLock())) << text;
    return t;
  }
  // A trigger playing the animation on group G with a ticking event at that time.
  static std::string TickingOn(const std::string& anim, int time) {
    return "[ { .SetAnimation { .Anim " + anim + " .Entity G .Events [ { .OnAnimTime { .Time " +
           std::to_string(time) + " .Name Ticking .Params { .Id tick } } } ] } } ]";
  }
  // A sequence "S" of one shot playing the animation on the group, its reference.
  dtl::CRefPtr<gfx::CScnSequence> OneShot(const std::string& group, const std::string& anim) {
    TextDoc doc("{ .Shots { .One { .ReferenceGroup " + group + " .Actions [ { .SetAnimation { .Anim " + anim +
                " .Entity " + group + " } } ] } } }");
    dtl::CRefPtr<gfx::CScnSequence> s = Scene().GetOrCreateSequence(HS("S"), resFileId());
    if (!doc.ok || !gfx::LoadSequenceDesc(doc.Root(), *s, resLock(), qotTaskQueue())) return {};
    return s;
  }
  // The frame: the scene's animations, then the dispatcher's update.
  void Tick(s32 ms) {
    mScene.Update(ms);
    mDispatcher->Update(u32(ms));
  }

  anmtest::CMemFileSystem mMem;
  gfx::CScnGrp* mGroup = nullptr;
  CAnimEventDispatcher* mDispatcher = nullptr;
};

TEST_F(GutSceneEvents, ATriggersAnimationFiresItsEventAtItsTimeOnEveryLoopUntilItStops) {
  auto t = Trigger(
      "[ { .SetAnimation { .Anim Loop .Entity G .Events [ { .OnAnimTime { .Time 500 .Name Mark .Params { .Id half } } } ] "
      "} } ]");
  ASSERT_TRUE(t->ExecuteActions());
  EXPECT_EQ(mDispatcher->GetSceneAnimCount(), 1u);
  const struct {
    s32 ms;
    size_t fired;
  } steps[] = {{300, 0}, {300, 1}, {300, 1}, {300, 1}, {400, 2}, {1000, 3}};
  for (const auto& s : steps) {
    Tick(s.ms);
    EXPECT_EQ(gTrace.size(), s.fired) << s.ms;
  }
  EXPECT_EQ(gTrace[0], "execute half");
  // Stopped, the entry never passes its time again and the registration goes.
  ASSERT_TRUE(Trigger("[ { .StopAnimation { .Entity G .AnimTypes [ Hierarchy ] } } ]")->ExecuteActions());
  for (int i = 0; i < 4; ++i) Tick(300);
  EXPECT_EQ(gTrace.size(), 3u);
  EXPECT_EQ(mDispatcher->GetSceneAnimCount(), 0u);
}

TEST_F(GutSceneEvents, AnEventWithAnUpdateIsTickedUntilItAnswersFalseThenEnded) {
  gUpdatesLeft = 2;
  ASSERT_TRUE(Trigger(TickingOn("Once", 200))->ExecuteActions());
  for (int i = 0; i < 5; ++i) Tick(250);
  EXPECT_EQ(gTrace, (std::vector<std::string>{"execute tick", "update tick 250", "update tick 250", "end tick"}));
}

TEST_F(GutSceneEvents, WithoutADispatcherOrInsideAShotNothingIsRegistered) {
  const std::string text =
      "[ { .SetAnimation { .Anim Loop .Entity G .Events [ { .OnAnimTime { .Time 100 .Name Mark .Params { .Id e } } } ] "
      "} } ]";
  {
    // A shot starting its actions watches their events itself.
    const gfx::CShotEventsScope shot;
    ASSERT_TRUE(Trigger(text)->ExecuteActions());
  }
  EXPECT_EQ(mDispatcher->GetSceneAnimCount(), 0u);
  mDispatcher->End();
  ASSERT_TRUE(Trigger(text)->ExecuteActions());
  EXPECT_EQ(mDispatcher->GetSceneAnimCount(), 0u);
  for (int i = 0; i < 3; ++i) Tick(300);
  EXPECT_TRUE(gTrace.empty());
  // A dispatcher started again takes the events over.
  ASSERT_EQ(mDispatcher->Init(), 1);
  ASSERT_TRUE(Trigger(text)->ExecuteActions());
  Tick(300);
  EXPECT_EQ(gTrace, (std::vector<std::string>{"execute e"}));
}

TEST_F(GutSceneEvents, AShotThatEndsLetsTheDispatcherSeeItsAnimationsStoppedAtOnce) {
  gUpdatesLeft = 100;
  ASSERT_TRUE(Trigger(TickingOn("Loop", 100))->ExecuteActions());
  Tick(200);
  ASSERT_EQ(gTrace, (std::vector<std::string>{"execute tick", "update tick 200"}));
  // A shot takes the group's animation over; its end stops it and the dispatcher updates by 0 then,
  // not at the next frame.
  dtl::CRefPtr<gfx::CScnSequence> s = OneShot("G", "Once");
  ASSERT_TRUE(s && s->Play(1.0f, 0, 0));
  gTrace.clear();
  ASSERT_TRUE(s->Stop(false));
  EXPECT_EQ(gTrace, (std::vector<std::string>{"update tick 0"}));
  EXPECT_TRUE(Scene().FindGroup(HS("G"))->GetAnimSlot(1, false)->IsIdle());
  // Without a dispatcher a shot's end updates nothing.
  mDispatcher->End();
  ASSERT_TRUE(s->Play(1.0f, 0, 0));
  gTrace.clear();
  ASSERT_TRUE(s->Stop(false));
  EXPECT_TRUE(gTrace.empty());
}

// An event's action that stops a sequence ends a shot during the dispatcher's own pass: the pass
// goes on once, no second pass runs inside it.
dtl::CRefPtr<gfx::CScnSequence> gStopped;
bool StopSequence(gfxScene, const HS&, const CPropTable& p, dtl::any&) {
  gTrace.push_back("stop " + Id(p));
  return gStopped && gStopped->Stop(true);
}

TEST_F(GutSceneEvents, AShotEndedByAnEventDuringTheDispatchersPassRunsNoPassInsideIt) {
  CPropTable params;
  params.Add(HS("Id"), HS());
  ASSERT_TRUE(gfx::CManager::Get()->RegisterAction(gfx::CScnAction::TConstRef(cfg::CreateObject<gfx::CScnAction>(
      0, cfg::TMemoryMonitorInfo(), HS("StopSeq"), gfx::CScnAction::TExecute(&StopSequence),
      gfx::CScnAction::TPrepare(), gfx::CScnAction::TIsReady(), gfx::CScnAction::TUndo(&Undo), params,
      gfx::CScnAction::TUpdate(), gfx::CScnAction::TEnd()))));
  gfx::CScnGrp* h = Scene().GetOrCreateGroup(HS("H"));
  h->SetEnabled(true);
  h->SetLoaded(true);
  ASSERT_GE(Scene().AddAnim(HS("Long"), resFileId("animmem/clip.anm"), 0, 1, 1, 0, 1), 0);
  gUpdatesLeft = 100;
  ASSERT_TRUE(Trigger("[ { .SetAnimation { .Anim Loop .Entity G .Events [ { .OnAnimTime { .Time 100 .Name Ticking "
                      ".Params { .Id tick } } } { .OnAnimTime { .Time 100 .Name StopSeq .Params { .Id seq } } } ] } } ]")
                  ->ExecuteActions());
  gStopped = OneShot("H", "Long");
  ASSERT_TRUE(gStopped && gStopped->Play(1.0f, 0, 0));
  Tick(200);
  gStopped.reset();
  gfx::CManager::Get()->UnregisterAction(HS("StopSeq"));
  // The tick registered by the first event is ticked once, by this pass's own tick step.
  EXPECT_EQ(gTrace, (std::vector<std::string>{"execute tick", "stop seq", "update tick 200"}));
}

TEST_F(GutSceneEvents, ASceneLetGoWhileItsSequencePlaysGoesOnceEndingTheShot) {
  gUpdatesLeft = 100;
  ASSERT_TRUE(Trigger(TickingOn("Loop", 100))->ExecuteActions());
  Tick(200);
  dtl::CRefPtr<gfx::CScnSequence> s = OneShot("G", "Once");
  ASSERT_TRUE(s && s->Play(1.0f, 0, 0));
  s.reset();
  gTrace.clear();
  // The last reference: the scene stops the sequence (its shot's actions see the scene) and goes.
  mScene.Get()->Destroy();
  mScene = gfxScene();
  EXPECT_EQ(gTrace, (std::vector<std::string>{"update tick 0"}));
}

}  // namespace
}  // namespace qoz::test
