// Fade queues: plays that start at once or at the next boundary, fades sampled along their ramp, chains
// of at most three, delayed plays, time events by the design's numbers, root motion across loops, and
// the updates that must end (animations under a millisecond, transition points already passed).
#include <cmath>

#include "AnmTestUtil.h"
#include "anm/CFadeQueue.h"
#include "anm/CMemPoolManager.h"
#include "anm/HierarchyTable.h"
#include "anm/TStateGetter.h"

namespace {
using namespace qoz;
using namespace anmtest;
using qot::HashStringNS;
using TVec3 = GVec3<float>;

struct AnmFade : AnmFixture {
  // A 1000 ms animation of two frames whose "Character" goes from x0 to x1 along x.
  anm::CAnimResRef Moving(const std::string& name, float x0, float x1, const std::string& props = "") {
    return LoadText(name, Anim(".duration 2 .framerate 2 .Version 7" + props,
                               Header({Node("Character", -1, 1, ".Positions 0")}),
                               ".Positions " + Group("RawFloatSample", Floats({x0, 0, 0, x1, 0, 0}), {0})));
  }
  anm::CFadeQueueRef Queue(const anm::CAnimResRef& skeleton) {
    anm::CFadeQueueRef q = anm::CreateFadeQueue();
    output = anm::BuildHierarchyTable(anm::THeaderNode(skeleton));
    q->SetOutput(output);
    return q;
  }
  float X() const {
    for (u32 i = 0; i < output.Size(); ++i)
      if (output.GetName(i) == HashStringNS("Positions") && output.IsType<TVec3>(i)) return output.GetValue<TVec3>(i)->x;
    ADD_FAILURE() << "no Positions entry";
    return NAN;
  }
  static u32 ChainLength(const anm::CFadeQueueRef& q) {
    u32 n = 0;
    for (anm::CFadePlayer* p = q->GetCurrent(); p; p = p->GetPrevious()) ++n;
    return n;
  }
  static u32 PlayersInPool() {
    return anm::GetAPI()->GetPoolManager()->GetPool(anm::CMemPoolManager::kFadePlayers).count();
  }
  CPropTable output;
};

TEST_F(AnmFade, TwoPlaysFadeOverTheFirstAnimationsFifth) {
  const anm::CAnimResRef a = Moving("a.anm", 0, 0), b = Moving("b.anm", 100, 100);
  anm::CFadeQueueRef q = Queue(a);
  const s32 first = q->Play(a, anm::TPlayParams(), anm::TFadeParams());
  const s32 second = q->Play(b, anm::TPlayParams(), anm::TFadeParams());
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  // The first starts at once; the second waits for the first boundary of the next update.
  EXPECT_EQ(ChainLength(q), 1u);
  EXPECT_TRUE(q->IsPlaying(first));
  EXPECT_TRUE(q->IsPlaying(second));
  EXPECT_EQ(q->GetNextEventTime(), 0);
  q->Update(0);
  ASSERT_EQ(ChainLength(q), 2u);
  EXPECT_EQ(q->GetCurrent()->GetRamp().GetDuration(), 200);  // 0.2 of a's 1000 ms
  // Sampled along the ramp: a writes the table, b blends over it with its weight. The update that
  // reaches the ramp's end drops a at its last (zero-length) advance.
  const struct {
    int step;
    float x;
    u32 chain;
  } samples[] = {{0, 0, 2}, {100, 50, 2}, {50, 75, 2}, {50, 100, 1}};
  for (const auto& s : samples) {
    q->Update(s.step);
    q->Evaluate();
    EXPECT_NEAR(X(), s.x, 1e-3f) << s.step;
    EXPECT_EQ(ChainLength(q), s.chain) << s.step;
  }
  EXPECT_FALSE(q->IsPlaying(first));
  EXPECT_EQ(PlayersInPool(), 1u);
  // Nothing moved: sampling is skipped.
  const u32 counter = output.GetBody()->mValueCounter;
  q->Evaluate();
  EXPECT_EQ(output.GetBody()->mValueCounter, counter);
  q->Stop();
  EXPECT_EQ(PlayersInPool(), 0u);
  EXPECT_EQ(q->GetCurrent(), nullptr);
}

TEST_F(AnmFade, ChainsHoldThreePlayers) {
  const anm::CAnimResRef a = Moving("a.anm", 0, 10);
  anm::CFadeQueueRef q = Queue(a);
  s32 ids[4];
  for (s32& id : ids) {
    id = q->Play(a, anm::TPlayParams(), anm::TFadeParams());
    q->Update(0);
  }
  EXPECT_EQ(ChainLength(q), 3u);
  EXPECT_EQ(PlayersInPool(), 3u);
  EXPECT_FALSE(q->IsPlaying(ids[0]));
  EXPECT_EQ(q->GetCurrent()->FindPlay(ids[1]), q->GetCurrent()->GetPrevious()->GetPrevious());
  // One binder for the one skeleton, released with the last player.
  EXPECT_TRUE(q->HasBinding(a));
  q->DropChain();
  EXPECT_FALSE(q->HasBinding(a));
  EXPECT_EQ(PlayersInPool(), 0u);
  q->RequestBinding(a);
  EXPECT_TRUE(q->HasBinding(a));
  q->FinishBinding(a);
  EXPECT_TRUE(q->IsBound(a));
  q->ReleaseBinding(a);
  EXPECT_FALSE(q->HasBinding(a));
}

TEST_F(AnmFade, TimeEventsByTheDesignsNumbers) {
  const anm::CAnimResRef a = Moving("a.anm", 0, 10);
  struct Case {
    bool acknowledge;
    int second;
    int expected;
  } cases[] = {{true, 1000, 300}, {false, 1000, 1500}};
  for (const Case& c : cases) {
    anm::CFadeQueueRef q = Queue(a);
    const s32 play = q->Play(a, anm::TPlayParams(), anm::TFadeParams());
    const s32 event = q->AddTimeEvent(play, 500);
    EXPECT_EQ(event, 1);
    q->Update(1200);
    ASSERT_EQ(q->GetEventCount(), 1u);
    const TAnimEvent e = q->GetEvents()[0];
    EXPECT_EQ(e.type, TAnimEvent::kTimeEvent);
    EXPECT_EQ(e.eventId, event);
    EXPECT_EQ(e.playId, play);
    EXPECT_EQ(e.time, 500);
    EXPECT_EQ(e.animTime, 500);
    if (c.acknowledge) q->SetEventsConsumed();
    q->Update(c.second);
    ASSERT_EQ(q->GetEventCount(), c.acknowledge ? 1u : 2u);
    EXPECT_EQ(q->GetEvents()[q->GetEventCount() - 1].time, c.expected);
  }
  // An event at exactly the end of a step fires in the next one, at offset 0.
  anm::CFadeQueueRef q = Queue(a);
  const s32 play = q->Play(a, anm::TPlayParams(), anm::TFadeParams());
  q->AddTimeEvent(play, 300);
  q->Update(300);
  EXPECT_EQ(q->GetEventCount(), 0u);
  q->SetEventsConsumed();
  q->Update(10);
  ASSERT_EQ(q->GetEventCount(), 1u);
  EXPECT_EQ(q->GetEvents()[0].time, 0);
  // Events of two plays in one update come out in time order: the newer play (starting at 0) reaches
  // 50 before the older one (at 310) reaches 380.
  const s32 other = q->Play(a, anm::TPlayParams(), anm::TFadeParams());
  q->AddTimeEvent(play, 380);
  q->AddTimeEvent(other, 50);
  q->SetEventsConsumed();
  q->Update(100);
  ASSERT_EQ(q->GetEventCount(), 2u);
  EXPECT_EQ(q->GetEvents()[0].playId, other);
  EXPECT_EQ(q->GetEvents()[0].time, 50);
  EXPECT_EQ(q->GetEvents()[1].playId, play);
  EXPECT_EQ(q->GetEvents()[1].time, 70);
}

}  // namespace

namespace {

TEST_F(AnmFade, DelayedPlaysReplaceTheChainWhenTheirDelayRunsOut) {
  const anm::CAnimResRef a = Moving("a.anm", 0, 0), b = Moving("b.anm", 100, 100);
  anm::CFadeQueueRef q = Queue(a);
  const s32 first = q->Play(a, anm::TPlayParams(), anm::TFadeParams());
  const s32 pending = q->Play(a, anm::TPlayParams(), anm::TFadeParams());
  q->AddTimeEvent(pending, 10);
  const s32 later = q->PlayDelayed(b, anm::TPlayParams(), 250);
  EXPECT_TRUE(q->IsPlaying(later));
  q->Update(0);  // the pending play starts; the delayed one waits
  EXPECT_EQ(ChainLength(q), 2u);
  q->Update(200);
  EXPECT_EQ(q->GetDelayed().size(), 1u);
  EXPECT_EQ(q->GetDelayed()[0].delay, 50);
  EXPECT_EQ(q->GetNextEventTime(), 50);
  q->Update(100);
  // At 250 the chain went and the delayed play started alone, 50 ms ago.
  EXPECT_TRUE(q->GetDelayed().empty());
  ASSERT_EQ(ChainLength(q), 1u);
  EXPECT_EQ(q->GetCurrent()->GetPlayId(), later);
  EXPECT_EQ(int(q->GetState()->clock.GetTime()), 50);
  EXPECT_FALSE(q->IsPlaying(first));
  EXPECT_FALSE(q->IsPlaying(pending));
  EXPECT_TRUE(q->GetBase().mTimeEvents.empty());
  q->Evaluate();
  EXPECT_NEAR(X(), 100, 1e-3f);
}

TEST_F(AnmFade, RootMotionAcrossALoop) {
  const anm::CAnimResRef a = Moving("a.anm", 0, 1000);
  anm::CFadeQueueRef q = Queue(a);
  anmTransform motion;
  q->Update(100, motion);  // idle
  EXPECT_EQ(motion.position, TVec3());
  q->Play(a, anm::TPlayParams(), anm::TFadeParams());
  q->Update(250, motion);
  EXPECT_NEAR(motion.position.x, 250, 0.5f);
  q->Update(1200, motion);  // 750 to the end, then 450 from the start
  EXPECT_NEAR(motion.position.x, 1200, 0.5f);
  q->Update(0, motion);
  EXPECT_NEAR(motion.position.x, 0, 1e-3f);
}

TEST_F(AnmFade, UpdatesEnd) {
  // A looping animation under a millisecond: its loop end is always now.
  const anm::CAnimResRef tiny = LoadText("t.anm", Anim(".duration 1 .framerate 2000 .Version 7",
                                                       Header({Node("Character", -1, 1, ".Positions 0")}), ""));
  anm::CFadeQueueRef q = Queue(tiny);
  const s32 id = q->Play(tiny, anm::TPlayParams(), anm::TFadeParams());
  q->AddTimeEvent(id, 0);
  q->Update(1000);
  EXPECT_EQ(q->GetBase().mTotalTime, 1000);
  EXPECT_TRUE(q->IsPlaying(id));

  // A transition point already passed on a clock that does not loop is due now, not 300 ms back.
  const anm::CAnimResRef a = Moving("a.anm", 0, 10);
  anm::CFadeQueueRef r = Queue(a);
  anm::TPlayParams once;
  once.loop = 0;
  r->Play(a, once, anm::TFadeParams());
  r->Update(800);
  anm::TFadeParams half;
  half.transitionPoint = 0.5f;
  r->Play(a, anm::TPlayParams(), half);
  EXPECT_EQ(r->GetNextEventTime(), -300);
  r->SetEventsConsumed();
  r->Update(100);
  ASSERT_EQ(ChainLength(r), 2u);
  EXPECT_EQ(int(r->GetState()->clock.GetTime()), 100);
  EXPECT_EQ(int(r->GetCurrent()->GetPrevious()->GetState()->clock.GetTime()), 900);
  EXPECT_EQ(r->GetBase().mTotalTime, 100);
}

TEST_F(AnmFade, PoseAnimationsWithoutBindPoseElements) {
  // A "Pose" animation whose skeleton names no position or rotation channel: its bind pose has no
  // element for the root.
  const anm::CAnimResRef bare = LoadText("bare.anm", Anim(".duration 2 .framerate 2 .Version 7 .Pose 1",
                                                          Header({Node("Character", -1, 1, ".Fov 0")}), ""));
  ASSERT_TRUE(bare.IsValid());
  anm::CFadeQueueRef q = Queue(bare);
  q->Play(bare, anm::TPlayParams(), anm::TFadeParams());
  q->Update(100);
  q->Evaluate();
  anmTransform motion;
  q->Update(100, motion);
  EXPECT_EQ(motion.position, TVec3());

  // With a bind pose the root's is handed to the root player: the pose's values sit on it.
  const anm::CAnimResRef pose = anm::LoadAnimRes(resFileId("anm/pose.anm"));
  ASSERT_TRUE(pose.IsValid());
  anm::CFadeQueueRef p = Queue(pose);
  p->Play(pose, anm::TPlayParams(), anm::TFadeParams());
  p->Evaluate();
  EXPECT_TRUE(p->IsBound(pose));
}

TEST_F(AnmFade, StateGetterFollowsTheNewestPlayer) {
  const anm::CAnimResRef a = Moving("a.anm", 0, 10), b = LoadText("long.anm", Anim(".duration 4 .framerate 2 .Version 7",
                                                                                     Header({Node("Character", -1, 1, ".Positions 0")}), ""));
  anm::CFadeQueueRef q = Queue(a);
  const anm::TStateGetter getter(q);
  EXPECT_TRUE(getter.IsFinished());
  EXPECT_EQ(getter.GetLength(), 0u);
  q->Play(a, anm::TPlayParams(), anm::TFadeParams());
  EXPECT_EQ(getter.GetLength(), 1000u);
  q->Play(b, anm::TPlayParams(), anm::TFadeParams());
  q->Update(300);
  EXPECT_EQ(getter.GetLength(), 2000u);
  EXPECT_EQ(getter.GetTime(), 300.0f);
  EXPECT_EQ(q->GetRefCount(), 2);
}

TEST_F(AnmFade, QueuesOutliveTheModule) {
  const anm::CAnimResRef a = Moving("a.anm", 0, 10);
  anm::CFadeQueueRef q = Queue(a);
  for (int i = 0; i < 3; ++i) {
    q->Play(a, anm::TPlayParams(), anm::TFadeParams());
    q->Update(10);
  }
  q->Evaluate();
  ASSERT_EQ(ChainLength(q), 3u);
  qot::UnloadModules("anm");
  EXPECT_EQ(q->GetCurrent(), nullptr);
  q->Update(10);
  q->Evaluate();
  EXPECT_EQ(q->Play(a, anm::TPlayParams(), anm::TFadeParams()), 4);
  EXPECT_EQ(q->GetCurrent(), nullptr);
  q.Release();
  ASSERT_EQ(qot::LoadModules("anm"), 0);
}

TEST_F(AnmFade, PoolItemsAreFadePlayers) {
  EXPECT_EQ(anm::CMemPoolManager::GetItemSize(anm::CMemPoolManager::kFadePlayers), u32(sizeof(anm::CFadePlayer)));
}

}  // namespace
