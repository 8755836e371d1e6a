// Play clock, fade ramp, play state, transition queue and the header readers, with the numbers of
// their design.
#include <cmath>

#include "AnmTestUtil.h"
#include "anm/CTransQueue.h"
#include "anm/HeaderReaders.h"
#include "anm/PlayClock.h"

namespace {
using namespace qoz;
using namespace anmtest;

struct AnmClock : AnmFixture {
  // An animation of frames at 30 per second (frames 30: 1000 ms).
  anm::CAnimResRef Make(u32 frames, u32 framerate = 30) {
    return LoadText("c" + std::to_string(n++) + ".anm",
                    Anim(".duration " + std::to_string(frames) + " .framerate " + std::to_string(framerate) + " .Version 7",
                         Header({Node("root", -1, 1, ".Positions 0")}), ""));
  }
  int n = 0;
};

TEST_F(AnmClock, AdvanceRescaleAndWrap) {
  anm::CAnimResRef a = Make(30);
  ASSERT_EQ(a.GetLength(), 1000u);
  anm::TPlayClock c;
  c.Init(a.Get());
  // Speed 2: end 500; 600 ms from 0 overshoots by 100 and stands at the end.
  EXPECT_EQ(c.Advance(600, 2.0f), 100);
  EXPECT_EQ(c.GetEnd(), 500);
  EXPECT_EQ(c.GetNormalized(), 1.0f);
  EXPECT_EQ(c.Wrap(), 1);
  EXPECT_EQ(c.GetPosition(), 0);
  // Backwards from 50: stops at 0 and answers -50; a backward clock at 0 wraps to its end.
  c.Init(a.Get());
  c.Advance(50, 1.0f);
  EXPECT_EQ(c.Advance(-100, 1.0f), -50);
  EXPECT_EQ(c.GetPosition(), 0);
  EXPECT_EQ(c.Wrap(), 1);
  EXPECT_EQ(c.GetPosition(), c.GetEnd());
  // Speed 0.5 from position 300 at speed 1: position 600, end 2000.
  c.Init(a.Get());
  c.Advance(300, 1.0f);
  EXPECT_EQ(c.Advance(0, 0.5f), 0);
  EXPECT_EQ(c.GetPosition(), 600);
  EXPECT_EQ(c.GetEnd(), 2000);
  // Frames: negative is 0, past the last is the end.
  c.Init(a.Get());
  c.SetFrame(-3);
  EXPECT_EQ(c.GetPosition(), 0);
  c.SetFrame(99);
  EXPECT_EQ(c.GetPosition(), c.GetEnd());
  // GetTimeTo 250 at speed 2: 125, and the end becomes 500.
  c.Init(a.Get());
  EXPECT_EQ(c.GetTimeTo(250, 2.0f), 125);
  EXPECT_EQ(c.GetEnd(), 500);
  EXPECT_EQ(c.GetTimeLeft(0), anm::kNoTimeLimit);
  // A speed near zero saturates instead of overflowing.
  c.Init(a.Get());
  c.Advance(10, 2e-6f);
  EXPECT_EQ(c.GetTimeTo(2000000000, 2e-6f), 2147483647 - c.GetPosition());
}

TEST_F(AnmClock, FramesOfShortAnimationsAndLoopingAtEndZero) {
  for (u32 frames : {0u, 1u}) {
    anm::CAnimResRef a = Make(frames);
    anm::TPlayClock c;
    c.Init(a.Get());
    EXPECT_EQ(c.GetInverseLastFrame(), 0.0f);
    c.SetFrame(5);
    EXPECT_EQ(c.GetPosition(), 0) << frames;
  }
  // An animation under a millisecond (1 frame at 1200 per second): a looping advance stops.
  anm::CAnimResRef tiny = Make(1, 1200);
  ASSERT_EQ(tiny.GetLength(), 0u);
  anm::TPlayClock c;
  c.Init(tiny.Get());
  EXPECT_EQ(c.AdvancePlayer(100, 1.0f, true), 100);
  // A long overshoot goes round once: 1000 ms at 30 ms past 10 loops lands at 30.
  anm::CAnimResRef a = Make(30);
  c.Init(a.Get());
  c.Advance(900, 1.0f);
  EXPECT_EQ(c.AdvancePlayer(10130, 1.0f, true), 0);
  EXPECT_EQ(c.GetPosition(), 30);
  // Exactly ten lengths from the end stands at the end, as stepping lap by lap would.
  EXPECT_EQ(c.AdvancePlayer(970 + 9000, 1.0f, true), 0);
  EXPECT_EQ(c.GetPosition(), 1000);
  // Not looping: the rest is answered and the clock stands at its end.
  c.Init(a.Get());
  c.Advance(900, 1.0f);
  EXPECT_EQ(c.AdvancePlayer(250, 1.0f, false), 150);
  EXPECT_EQ(c.GetPosition(), 1000);
}

TEST_F(AnmClock, PlayStateFrames) {
  anm::CAnimResRef a = Make(31, 31);
  ASSERT_EQ(a.GetLength(), 1000u);
  anm::TPlayParams p;
  p.start = 0.41f;
  anm::TPlayState s(a, p);
  EXPECT_NEAR(s.GetFrame(), 12.3f, 1e-3f);
  s.params.fractional = 0;
  EXPECT_EQ(s.GetFrame(), 12.0f);
  p.start = 1.5f;
  anm::TPlayState end(a, p);
  EXPECT_EQ(end.GetFrame(), 30.0f);
  p.start = -0.2f;
  EXPECT_EQ(anm::TPlayState(a, p).clock.GetPosition(), 0);
}

TEST(AnmRamp, WeightsAndSpeeds) {
  anm::TFadeRamp r;
  r.Init(0.25f, 100, 300);
  EXPECT_EQ(r.Advance(99, 1.0f), 0);
  EXPECT_EQ(r.GetWeight(), 0.25f);
  r.Advance(101, 1.0f);
  EXPECT_EQ(r.GetWeight(), 0.5f);
  r.Advance(200, 1.0f);
  EXPECT_EQ(r.GetWeight(), 1.0f);
  r.Init(0.0f, 0, 300);
  EXPECT_EQ(r.Advance(100, 2.0f), 0);
  EXPECT_EQ(r.GetEnd(), 150);
  EXPECT_EQ(r.GetPosition(), 100);
  // 100 ms at double speed are 200 of the ramp's 300 ticks.
  EXPECT_FLOAT_EQ(r.GetWeight(), 2.0f / 3);
  EXPECT_EQ(r.Advance(60, 2.0f), 20);
  EXPECT_EQ(r.GetWeight(), 1.0f);
  // A negative speed advances like the positive one; speed 0 (as a stopped player asks) changes nothing.
  anm::TFadeRamp b;
  b.Init(0.0f, 0, 300);
  b.Advance(100, -2.0f);
  EXPECT_EQ(b.GetPosition(), 100);
  b.SetSpeed(0);
  EXPECT_EQ(b.GetEnd(), 150);
  EXPECT_EQ(b.GetPosition(), 100);
}

// A ramp played faster or slower rises evenly to 1, its delay kept in the ramp's own ticks.
TEST(AnmRamp, WeightRisesEvenlyAtAnySpeed) {
  const struct {
    float speed;
    int delay, duration, step;
  } cases[] = {{2.0f, 0, 400, 10}, {0.5f, 0, 100, 7}, {4.0f, 100, 200, 3}, {-2.0f, 50, 300, 5}};
  for (const auto& c : cases) {
    anm::TFadeRamp r;
    r.Init(0.0f, c.delay, c.duration);
    float last = 0.0f;
    for (int t = 0; t < 10000 && r.GetPosition() < r.GetEnd(); t += c.step) {
      r.Advance(c.step, c.speed);
      const float ticks = std::fabs(c.speed) * float(r.GetPosition());
      const float expected = r.GetPosition() == r.GetEnd() ? 1.0f
                             : ticks < float(c.delay)      ? 0.0f
                                                           : (ticks - float(c.delay)) / float(c.duration);
      EXPECT_NEAR(r.GetWeight(), expected, 1e-5f) << c.speed << " at " << r.GetPosition();
      // Never a jump larger than the step's share of the ramp.
      EXPECT_LE(r.GetWeight() - last, std::fabs(c.speed) * float(c.step) / float(c.duration) + 1e-4f) << c.speed;
      last = r.GetWeight();
    }
    EXPECT_EQ(r.GetWeight(), 1.0f) << c.speed;
  }
}

TEST_F(AnmClock, TransitionQueue) {
  anm::CTransQueue q;
  EXPECT_EQ(q.GetTimeToHead(nullptr), anm::kNoTimeLimit);
  EXPECT_EQ(q.Find(3), 0u);
  anm::CAnimResRef a = Make(30);
  anm::CTransQueue::TInfo info;
  info.animation = a;
  info.fade.transitionPoint = 0.5f;
  info.playId = 3;
  q.GetRequests().push_back(info);
  EXPECT_EQ(a->GetRefCount(), 3);  // a, info and the queued copy
  anm::TPlayParams p;
  p.speed = 2.0f;
  anm::TPlayState current(a, p);
  current.clock.TakeSpeed(2.0f);
  EXPECT_EQ(current.clock.GetEnd(), 500);
  EXPECT_EQ(q.GetTimeToHead(&current), 125);
  // Without a current player the head is due at once, without a fade.
  const anm::CTransQueue::TInfo now = q.Adjust(info, nullptr);
  EXPECT_EQ(now.fade.transitionPoint, -1.0f);
  EXPECT_EQ(now.fade.fadeLength, 0.0f);
  EXPECT_EQ(q.Adjust(info, &current).fade.fadeLength, 0.2f);
  q.GetRequests()[0].fade.transitionPoint = -1.0f;
  EXPECT_EQ(q.GetTimeToHead(&current), 0);
  EXPECT_EQ(q.Find(3), 0u);
  EXPECT_EQ(q.Find(4), 1u);
}

TEST_F(AnmClock, HeaderReadersAndValidation) {
  // root (l_arm (l_hand), r_arm)
  const std::string header = Header({Node("root", -1, 4, ".Positions 0 .Rotations 0"),
                                     Node("l_arm", 0, 2, ".Rotations 1 .Glow 0"), Node("l_hand", 2, 1, ".Rotations 2"),
                                     Node("r_arm", 0, 1, ".Rotations 3 .Positions 9")});
  anm::CAnimResRef a = LoadText("h.anm", Anim(".Version 7", header, ""));
  ASSERT_TRUE(a.IsValid());
  const res::CResLock h = a->GetHeaderLock();
  ASSERT_EQ(h.GetSize(), 8u);
  EXPECT_EQ(anm::HeaderGetNodeName(h, 2), qot::HashStringNS("l_arm"));
  EXPECT_EQ(anm::HeaderGetParent(h, 4), 2);
  EXPECT_EQ(anm::HeaderGetTreeSize(h, 0), 4u);
  EXPECT_EQ(anm::HeaderFirstChild(h, 0), 2u);
  EXPECT_EQ(anm::HeaderNextSibling(h, 2), 6u);
  EXPECT_EQ(anm::HeaderNextSibling(h, 6), 8u);  // the last child
  EXPECT_EQ(anm::HeaderFindNode(h, 0, qot::HashStringNS("r_arm")), 6u);
  EXPECT_EQ(anm::HeaderFindNode(h, 2, qot::HashStringNS("r_arm")), 8u);  // outside l_arm's subtree
  u32 index = 0;
  EXPECT_EQ(anm::HeaderFindChannel(h, 6, qot::HashStringNS("Rotations"), index), 1);
  EXPECT_EQ(index, 3u);
  EXPECT_EQ(anm::HeaderFindChannel(h, 4, qot::HashStringNS("Positions"), index), 0);
  EXPECT_EQ(anm::HeaderHasPropertyChannels(h, 2), 1);
  EXPECT_EQ(anm::HeaderHasPropertyChannels(h, 0), 0);
  // Indices past the array answer neutrally.
  EXPECT_EQ(anm::HeaderGetTreeSize(h, 100), 0u);
  EXPECT_EQ(anm::HeaderGetNodeName(h, 101), qot::HashStringNS());
  EXPECT_EQ(anm::HeaderNextSibling(h, 100), 8u);

  struct Case {
    const char* why;
    std::string header;
  } bad[] = {
      {"odd item count", "[ root ]"},
      {"subtree size 0", Header({Node("root", -1, 0, "")})},
      {"subtree past the array", Header({Node("root", -1, 3, ""), Node("a", 0, 1, "")})},
      {"child past its parent's subtree", Header({Node("root", -1, 2, ""), Node("a", 0, 2, ""), Node("b", 2, 1, "")})},
      {"parent after the child", Header({Node("root", -1, 2, ""), Node("a", 4, 1, "")})},
      {"name not an id", "[ \"root\" { .NodeId 0 .Static 0 .ParentId -1 .TreeSize 1 .Channels { } } ]"},
      {"size not a uint", "[ root { .NodeId 0 .Static 0 .ParentId -1 .TreeSize +1 .Channels { } } ]"},
      {"no channels", "[ root { .NodeId 0 .Static 0 .ParentId -1 .TreeSize 1 } ]"},
  };
  int n = 0;
  for (const Case& c : bad) EXPECT_FALSE(LoadText("bad" + std::to_string(n++) + ".anm", Anim(".Version 7", c.header, "")).IsValid()) << c.why;
  EXPECT_TRUE(LoadText("empty.anm", Anim(".Version 7", "[ ]", "")).IsValid());
}

}  // namespace
