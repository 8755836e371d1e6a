// Anim players: clocks by the design's numbers, frames written into the skeleton's hierarchy table,
// pose animations composed onto the bind pose, records registered after loading, model-space output.
#include <cmath>

#include "AnmTestUtil.h"
#include "anm/CAnimPlayer.h"
#include "anm/FrameOps.h"
#include "anm/HierarchyTable.h"

namespace {
using namespace qoz;
using namespace anmtest;
using qot::HashStringNS;
using TVec3 = GVec3<float>;
using TQuat = numeric::TQuaternion<float>;

using AnmPlayer = AnmFixture;

void ExpectNear(const TVec3& a, const TVec3& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

TEST_F(AnmPlayer, ClocksAdvanceLoopAndStop) {
  anm::CAnimResRef a = LoadText("p.anm", Anim(".duration 31 .framerate 31 .Version 7",
                                              Header({Node("root", -1, 1, ".Positions 0")}), ""));
  ASSERT_EQ(a.GetLength(), 1000u);
  struct Case {
    float speed, start;
    u8 loop;
    int first, second;
    int at1, at2;
  } cases[] = {
      {1.0f, 0, 1, 900, 250, 900, 150}, {1.0f, 0, 0, 900, 250, 900, 1000}, {-1.0f, 0.1f, 1, 0, 250, 100, 0},
  };
  for (const Case& c : cases) {
    anm::TPlayParams p;
    p.speed = c.speed;
    p.start = c.start;
    p.loop = c.loop;
    anm::CAnimPlayerRef player = anm::CreateAnimPlayer(a, p);
    ASSERT_TRUE(player.IsValid());
    anm::Update(player, c.first);
    EXPECT_EQ(int(player.Get()->GetState()->clock.GetTime()), c.at1) << c.speed << " " << int(c.loop);
    anm::Update(player, c.second);
    EXPECT_EQ(int(player.Get()->GetState()->clock.GetTime()), c.at2) << c.speed << " " << int(c.loop);
  }
  // Backwards to 0 stops there; the next advance starts again from the end.
  anm::TPlayParams back;
  back.speed = -1.0f;
  anm::CAnimPlayerRef player = anm::CreateAnimPlayer(a, back);
  anm::Update(player, 100);
  anm::Update(player, 100);
  EXPECT_EQ(int(player.Get()->GetState()->clock.GetTime()), 900);
  // Speed 0 changes nothing; starts past 1 and below 0 are clamped.
  back.speed = 0;
  back.start = 0.5f;
  anm::CAnimPlayerRef still = anm::CreateAnimPlayer(a, back);
  anm::Update(still, 300);
  EXPECT_EQ(int(still.Get()->GetState()->clock.GetTime()), 500);
  back.start = 1.5f;
  EXPECT_EQ(anm::CreateAnimPlayer(a, back).Get()->GetFrame(), 30.0f);
  // A looping animation under a millisecond: the update ends.
  anm::CAnimResRef tiny = LoadText("t.anm", Anim(".duration 1 .framerate 2000 .Version 7",
                                                 Header({Node("root", -1, 1, ".Positions 0")}), ""));
  anm::CAnimPlayerRef looping = anm::CreateAnimPlayer(tiny, anm::TPlayParams());
  anm::Update(looping, 1000000);
  EXPECT_EQ(looping.Get()->GetState()->clock.GetPosition(), 0);
}

TEST_F(AnmPlayer, FramesReachTheHierarchyTable) {
  anm::CAnimResRef a = anm::LoadAnimRes(resFileId("anm/raw.anm"));
  ASSERT_TRUE(a.IsValid());
  anm::CAnimPlayerRef player = anm::CreateAnimPlayer(a, anm::TPlayParams());
  // Clocks count whole milliseconds (5 frames: 166 ms): frame 2 comes back a hair below 2, so the
  // rotation is blended (and normalised) with frame 1 by almost nothing.
  anm::SetFrame(player, 2.0f);
  const CPropTable out = anm::GetOutput(player);
  // root: Positions (element 1 = channel 0), Rotations, Scales; l_arm: Positions (element 0), Rotations.
  ASSERT_EQ(out.Size(), 7u);
  ExpectNear(*out.GetValue<TVec3>(1), TVec3(2, 4, -2), "root");
  const TQuat r = *out.GetValue<TQuat>(2), want = anm::NormalizedOrIdentity(TQuat(0, 0, 2 / 8.0f, 1));
  EXPECT_NEAR(r.z, want.z, 1e-4f);
  EXPECT_NEAR(r.w, want.w, 1e-4f);
  EXPECT_EQ(*out.GetValue<TVec3>(3), TVec3(1, 2, 0.5f));
  ExpectNear(*out.GetValue<TVec3>(5), TVec3(12, 5, -2), "arm");
  const u32 counter = out.GetBody()->mValueCounter;
  // The same frame again writes nothing.
  anm::SetFrame(player, 2.0f);
  EXPECT_EQ(out.GetBody()->mValueCounter, counter);
  anm::SetFrame(player, 4.0f);
  EXPECT_EQ(*out.GetValue<TVec3>(1), TVec3(4, 8, -4));
  // Model space: l_arm (parent root) is turned and moved by the root.
  const CPropTable global = anm::GetGlobalOutput(player);
  const TQuat rootRot(0, 0, 0.5f, 1);
  ExpectNear(*global.GetValue<TVec3>(5), TVec3(4, 8, -4) + numeric::Rotate(rootRot, TVec3(14, 9, -4)), "global arm");
  EXPECT_EQ(anm::GetOutput(anm::CAnimPlayerRef()).Size(), 0u);
}

TEST_F(AnmPlayer, PoseAnimationsComposeOntoTheBindPose) {
  anm::CAnimResRef a = anm::LoadAnimRes(resFileId("anm/pose.anm"));
  ASSERT_TRUE(a.IsValid());
  anm::CAnimPlayerRef player = anm::CreateAnimPlayer(a, anm::TPlayParams());
  anm::SetFrame(player, 1.0f);
  const CPropTable out = anm::GetOutput(player);
  // root: bind (1, 2, 3) turned by (0, 0.6, 0, 0.8) and the pose's (0, 0, 4) on top.
  ASSERT_GE(out.Size(), 3u);
  ExpectNear(*out.GetValue<TVec3>(1), TVec3(1 + 3.84f, 2, 3 + 1.12f), "pose root");
  EXPECT_EQ(*out.GetValue<TQuat>(2), TQuat(0, 0.6f, 0, 0.8f));
}

TEST_F(AnmPlayer, RecordsRegisteredAfterLoadingWriteNothing) {
  const std::string header = Header({Node("root", -1, 1, ".Positions 0 .Glow 0")});
  anm::CAnimResRef early = LoadText("early.anm", Anim(".duration 2 .Version 7", header,
                                                      ".Glow " + Group("RawFloatSample", Floats({1, 2}), {0})));
  anm::CAnimResRef later = LoadText("later.anm", Anim(".Version 7", header, "", "", " .AnmProperties { .Glow float }"));
  ASSERT_TRUE(early.IsValid() && later.IsValid());
  anm::CAnimPlayerRef player = anm::CreateAnimPlayer(early, anm::TPlayParams());
  anm::SetFrame(player, 1.0f);
  const CPropTable out = anm::GetOutput(player);
  // The table has a "Glow" entry now, but this animation has no provider for it.
  ASSERT_EQ(out.Size(), 3u);
  EXPECT_EQ(out.GetName(2), HashStringNS("Glow"));
  EXPECT_EQ(*out.GetValue<float>(2), 0.0f);
}

TEST_F(AnmPlayer, HandlesOutliveTheModule) {
  anm::CAnimResRef a = anm::LoadAnimRes(resFileId("anm/raw.anm"));
  anm::CAnimPlayerRef player = anm::CreateAnimPlayer(a, anm::TPlayParams());
  anm::SetFrame(player, 2.0f);
  qot::UnloadModules("anm");
  EXPECT_FALSE(player.IsValid());
  anm::Update(player, 10);
  player.Release();
  ASSERT_EQ(qot::LoadModules("anm"), 0);
}

}  // namespace

#include "anm/TStateGetter.h"

namespace {

TEST_F(AnmPlayer, StateGetters) {
  anm::CAnimResRef a = LoadText("g.anm", Anim(".duration 31 .framerate 31 .Version 7",
                                              Header({Node("Character", -1, 1, ".Positions 0")}), ""));
  anm::TPlayParams once;
  once.loop = 0;
  anm::CAnimPlayerRef player = anm::CreateAnimPlayer(a, once);
  const anm::TStateGetter getter(player);
  EXPECT_EQ(player.Get()->GetRefCount(), 2);
  anm::Update(player, 900);
  EXPECT_FALSE(getter.IsFinished());
  EXPECT_EQ(getter.GetTimeLeft(), 100);
  anm::Update(player, 250);
  EXPECT_EQ(getter.GetTime(), 1000.0f);
  EXPECT_TRUE(getter.IsFinished());
  EXPECT_EQ(getter.GetLength(), 1000u);
  EXPECT_EQ(getter.GetFrameCount(), 31u);
  EXPECT_EQ(getter.GetHeaderRes().Get(), a.Get());
  anm::TStateGetter root(anm::CreateRootPlayer(a, anm::TPlayParams()));
  root.SetSpeed(2.0f);
  EXPECT_EQ(root.GetSpeed(), 2.0f);
  root.SetTime(400);
  EXPECT_EQ(root.GetTime(), 400.0f);
  EXPECT_FALSE(root.IsFinished());
  const anm::TStateGetter empty;
  EXPECT_TRUE(empty.IsFinished());
  EXPECT_EQ(empty.GetTime(), 0.0f);
  EXPECT_EQ(empty.GetFrameCount(), 0u);
  EXPECT_FALSE(empty.GetHeaderRes().IsValid());
}

}  // namespace
