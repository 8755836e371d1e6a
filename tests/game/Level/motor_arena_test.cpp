// Motors on the sample arena's navigation mesh, through the level's adapter: a 24 x 24 floor with a
// 4 x 4 block in the centre whose top (z 1.2) drops to the floor on each side. Paths round the block,
// a walk off the platform that falls and lands, teleports onto the platform, and two entities
// crossing each other's way.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Data/CStatsTable.h"
#include "Data/StatIds.h"
#include "Entities/CMotor.h"
#include "Entities/EntityTypes.h"
#include "Level/CLevelNavigation.h"
#include "Nav/CRcNavMesh.h"
#include "game/Entities/EntitiesFixture.h"
#include "support/MessageRecorder.h"
#include "support/SampleDocument.h"

namespace qoz::test {
namespace {

using namespace game;
using V = GVec3<float>;

float Flat(const V& a, const V& b) { return std::hypot(a.x - b.x, a.y - b.y); }

constexpr float kFloor = 0.05f;
constexpr float kTop = 1.25f;
constexpr float kTolerance = 0.06f;

class MotorOnArena : public EntitiesTest {
 protected:
  void SetUp() override {
    EntitiesTest::SetUp();
    CMotor::CreateOrderPool();
    mMeshDoc = std::make_unique<TSampleDoc>(ReadSampleText("levels/arena_nav.txt"));
    mLinksDoc = std::make_unique<TSampleDoc>(ReadSampleText("levels/arena_navlinks.txt"));
    ASSERT_TRUE(mMeshDoc->ok && mLinksDoc->ok);
    mMesh = std::make_unique<CRcNavMesh>();
    ASSERT_TRUE(mMesh->Load(mMeshDoc->Lock(), mLinksDoc->Lock(), true));
    mNavigation.Bind(mMesh.get());
    mStats.SetStat(STAT_SPEED, 6.0f);  // 0.2 a tick
    mStats.SetStat(STAT_GRAVITY, -18.0f);
  }
  void TearDown() override {
    mMotors.clear();
    CMotor::DestroyOrderPool();
    mMesh.reset();
    EntitiesTest::TearDown();
  }
  CMotor* Make(const V& at, s32 id, CChannel* channel) {
    mMotors.push_back(
        std::make_unique<CMotor>(id, &mNavigation, CPositionDesc(at), &mStats, channel, ENTITY_TYPE_ENEMY));
    return mMotors.back().get();
  }
  static void Order(CChannel& channel, s32 type, float a, float b, float c) {
    TMsgMoveOrder m;
    m.mType = type;
    m.mA = a, m.mB = b, m.mC = c;
    channel.SendMessage(m);
  }

  std::unique_ptr<TSampleDoc> mMeshDoc, mLinksDoc;
  std::unique_ptr<CRcNavMesh> mMesh;
  CLevelNavigation mNavigation;
  CStatsTable mStats{"arena"};
  std::vector<std::unique_ptr<CMotor>> mMotors;
};

TEST_F(MotorOnArena, WalksAPathRoundTheBlock) {
  CChannel channel("walker");
  Recorder rec;
  rec.Listen<TMsgEntityMoved>(&channel, "moved");
  CMotor* m = Make(V(-8, 0, 0.5f), 1, &channel);
  ASSERT_TRUE(m->IsOnMesh());
  EXPECT_NEAR(m->GetPosition().mPosition.z, kFloor, kTolerance);
  Order(channel, TMsgMoveOrder::kWalkTo, 8, 0, 0);
  u32 ticks = 0;
  for (; ticks < 400 && m->GetOrderCount(); ++ticks) channel.SendMessage(TMsgUpdateMotor{});
  EXPECT_EQ(m->GetOrderCount(), 0u);
  EXPECT_LT(Flat(m->GetPosition().mPosition, V(8, 0, 0)), 1.0f);
  EXPECT_EQ(mMesh->GetRegisteredPathCount(), 0u);  // given back
  // Never faster than the speed, never through the block, always on the floor.
  for (const TMsgEntityMoved& moved : rec.Got<TMsgEntityMoved>()) {
    const V p = moved.mPlacement.mPosition;
    // The surface's own rounding aside.
    EXPECT_LE(std::hypot(moved.mVelocity.x, moved.mVelocity.y), 0.2f * 1.1f);
    EXPECT_FALSE(std::fabs(p.x) < 2.0f && std::fabs(p.y) < 2.0f);
    EXPECT_NEAR(p.z, kFloor, kTolerance);
  }
  // Round the block is longer than straight through it (16 units, 80 ticks).
  EXPECT_GT(ticks, 80u);
}

TEST_F(MotorOnArena, WalksOffThePlatformFallsAndLands) {
  CChannel channel("jumper");
  Recorder rec;
  rec.Listen<TMsgEntityFalling>(&channel, "falling");
  CMotor* m = Make(V(1.0f, 0.2f, 1.2f), 2, &channel);
  m->mJumpLinkMaxAngle = 45.0f;
  EXPECT_NEAR(m->GetPosition().mPosition.z, kTop, kTolerance);
  for (u32 i = 0; i < 8 && m->GetDisplacement().z == 0.0f; ++i) {
    Order(channel, TMsgMoveOrder::kDirection, 1, 0, 0);
    channel.SendMessage(TMsgUpdateMotor{});
  }
  // Landed below, still seen at the height it left from.
  EXPECT_NEAR(m->GetGroundPosition().z, kFloor, kTolerance);
  EXPECT_GT(m->GetGroundPosition().x, 2.0f);
  EXPECT_NEAR(m->GetPosition().mPosition.z, kTop, kTolerance);
  ASSERT_FALSE(rec.Got<TMsgEntityFalling>().empty());
  EXPECT_EQ(rec.Got<TMsgEntityFalling>()[0].mKind, TMsgEntityFalling::kTakeOff);
  for (u32 i = 0; i < 60 && m->GetDisplacement().z > 0.0f; ++i) channel.SendMessage(TMsgUpdateMotor{});
  EXPECT_EQ(m->GetDisplacement(), V());
  EXPECT_NEAR(m->GetPosition().mPosition.z, kFloor, kTolerance);
  const TMsgEntityFalling& landed = rec.Got<TMsgEntityFalling>().back();
  EXPECT_EQ(landed.mKind, TMsgEntityFalling::kLanded);
  EXPECT_NEAR(landed.mFallDistance, kTop - kFloor, 0.15f);
  EXPECT_GT(landed.mLandingSpeed, 0.0f);
}

TEST_F(MotorOnArena, TeleportsOntoThePlatformOrNowhere) {
  CChannel channel("teleported");
  CMotor* m = Make(V(-8, -8, 0), 3, &channel);
  Order(channel, TMsgMoveOrder::kTeleport, 0.5f, 0.5f, 1.2f);
  channel.SendMessage(TMsgUpdateMotor{});
  EXPECT_NEAR(m->GetPosition().mPosition.z, kTop, kTolerance);
  EXPECT_LT(Flat(m->GetPosition().mPosition, V(0.5f, 0.5f, 0)), 1e-3f);
  u32 ref = 0;
  V nearest;
  ASSERT_TRUE(mMesh->FindNearestPoly(V(0.5f, 0.5f, 1.2f), &ref, &nearest));
  EXPECT_EQ(m->mPoly, ref);
  // Outside the arena there is nothing below.
  Order(channel, TMsgMoveOrder::kTeleport, 30, 0, 0);
  channel.SendMessage(TMsgUpdateMotor{});
  EXPECT_NEAR(m->GetPosition().mPosition.z, kTop, kTolerance);
}

// Two entities walking at each other a little off a common line (north of the covers) pass without
// walking into each other.
TEST_F(MotorOnArena, EntitiesCrossingKeepApart) {
  CChannel entities("Entities");
  CChannel a("a"), b("b");
  entities.Link(&a);
  entities.Link(&b);
  for (int avoid = 0; avoid <= 1; ++avoid) {
    SCOPED_TRACE(avoid ? "with avoidance" : "without");
    mMotors.clear();
    CMotor* ma = Make(V(-8, 9, 0), 10, &a);
    CMotor* mb = Make(V(8, 9.2f, 0), 11, &b);
    ma->mAvoidance = mb->mAvoidance = avoid != 0;
    float closest = 100.0f;
    for (int tick = 0; tick < 120; ++tick) {
      Order(a, TMsgMoveOrder::kDirection, 1, 0, 0);
      Order(b, TMsgMoveOrder::kDirection, -1, 0, 0);
      entities.SendMessage(TMsgUpdateMotor{});
      closest = std::fmin(closest, Flat(ma->GetPosition().mPosition, mb->GetPosition().mPosition));
    }
    if (avoid) {
      // Each keeps out of the other's 0.75 circle, give or take the step the other made meanwhile.
      EXPECT_GT(closest, 0.75f - 0.2f);
      EXPECT_GT(ma->GetPosition().mPosition.x, 8.0f);  // and both got past
      EXPECT_LT(mb->GetPosition().mPosition.x, -8.0f);
    } else {
      EXPECT_LT(closest, 0.3f);
    }
  }
  EXPECT_EQ(mMesh->GetAvoidanceResolver()->GetItemCount(), 2u);
  mMotors.clear();
  EXPECT_EQ(mMesh->GetAvoidanceResolver()->GetItemCount(), 0u);
}

// A motor that outlives the level's mesh finds nothing to walk on, and says so by standing still.
TEST_F(MotorOnArena, AMeshGoneLeavesMotorsStanding) {
  CChannel channel("orphan");
  CMotor* m = Make(V(-8, 0, 0), 4, &channel);
  m->mAvoidance = true;
  channel.SendMessage(TMsgUpdateMotor{});
  mMesh.reset();
  const V at = m->GetPosition().mPosition;
  for (s32 type : {TMsgMoveOrder::kDirection, TMsgMoveOrder::kWalkTo, TMsgMoveOrder::kTeleport}) {
    Order(channel, type, 1, 0, 0);
    channel.SendMessage(TMsgUpdateMotor{});
    EXPECT_EQ(m->GetPosition().mPosition, at);
  }
  EXPECT_EQ(mNavigation.GetAvoidanceResolver(), nullptr);
  EXPECT_EQ(mNavigation.Resolve(V(0, 0, 0), V(1, 2, 3)), V(1, 2, 3));
  mMotors.clear();
}

}  // namespace
}  // namespace qoz::test
