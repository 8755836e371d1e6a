#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Data/CStatsTable.h"
#include "Data/StatIds.h"
#include "Entities/CMotor.h"
#include "Entities/EntityTypes.h"
#include "EntitiesFixture.h"
#include "Game/CChannel.h"
#include "phy/col/IDebugDrawer.h"
#include "support/MessageRecorder.h"

namespace qoz::test {
namespace {

using namespace game;
using TVec = GVec3<float>;

void ExpectNear(const TVec& a, const TVec& b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

bool Finite(const TVec& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Floors are axis-aligned rectangles at a height; a polygon reference is a floor's index plus a base
// (set it to 0xFFFF to give a real polygon the "none" value). Moves slide inside the start's floor;
// a jump link of a floor drops a move that crosses x = edge onto the landing floor. Paths are the
// straight line unless one is given. Avoidance is recorded.
class FlatMesh : public IEntityNavigation, public IEntityAvoidance {
 public:
  struct TFloor {
    float x0, y0, x1, y1, z;
  };
  struct TLink {
    u32 fromFloor;
    float edgeX;  // moves whose target passes this x drop
    TVec landing;
    u32 toFloor;
  };

  u32 Ref(u32 floor) const { return base + floor; }

  bool FindNearestPoly(const TVec& p, float half, u32* poly, TVec* point) override {
    ++nearestCalls;
    for (u32 i = 0; i < floors.size(); ++i) {
      const TFloor& f = floors[i];
      const TVec q(std::fmin(std::fmax(p.x, f.x0), f.x1), std::fmin(std::fmax(p.y, f.y0), f.y1), f.z);
      if (std::fabs(q.x - p.x) <= half && std::fabs(q.y - p.y) <= half && std::fabs(q.z - p.z) <= half) {
        *poly = Ref(i);
        *point = q;
        return true;
      }
    }
    return false;
  }
  bool ProbeDown(const TVec& p, float depth, u32* poly, TVec* hit) override {
    probes.push_back(p);
    for (u32 i = 0; i < floors.size(); ++i) {
      const TFloor& f = floors[i];
      if (p.x >= f.x0 && p.x <= f.x1 && p.y >= f.y0 && p.y <= f.y1 && f.z <= p.z && f.z >= p.z - depth) {
        *poly = Ref(i);
        *hit = TVec(p.x, p.y, f.z);
        return true;
      }
    }
    return false;
  }
  bool MoveAlongSurface(const TVec& ground, u32 poly, const TVec& target, float maxAngle, TVec* position, u32* newPoly,
                        TVec* displacement) override {
    moves.push_back({ground, target, maxAngle});
    if (poly < base || poly - base >= floors.size()) return true;  // a failed move: outputs untouched
    const u32 i = poly - base;
    for (const TLink& l : links) {
      if (l.fromFloor == i && maxAngle >= 0.0f && target.x > l.edgeX) {
        *position = l.landing;
        *newPoly = Ref(l.toFloor);
        *displacement = ground - l.landing;
        return true;
      }
    }
    const TFloor& f = floors[i];
    *position = TVec(std::fmin(std::fmax(target.x, f.x0), f.x1), std::fmin(std::fmax(target.y, f.y0), f.y1), f.z);
    *newPoly = poly;
    return true;
  }
  bool FindPath(const TVec& from, const TVec& to, CNavPath* path) override {
    if (noPath) return false;
    path->Clear();
    if (emptyPath) return true;
    path->AddPoint(from.x, from.y, from.z);
    for (const TVec& w : via) path->AddPoint(w.x, w.y, w.z);
    path->AddPoint(to.x, to.y, to.z);
    return true;
  }
  void AddPath(CNavPath* path) override { paths.push_back(path); }
  void RemovePath(CNavPath* path) override {
    for (size_t i = 0; i < paths.size(); ++i)
      if (paths[i] == path) paths.erase(paths.begin() + long(i--));
  }
  IEntityAvoidance* GetAvoidanceResolver() override { return this; }

  void UpdateItem(u32 id, const TVec& position, float radius) override {
    log.push_back("update " + std::to_string(id) + " r" + std::to_string(int(radius * 100)));
    items[id] = {position, radius, true};
  }
  void SetItemActive(u32 id, bool active) override {
    log.push_back(std::string(active ? "on " : "off ") + std::to_string(id));
    items[id].active = active;
  }
  void RemoveItem(u32 id) override {
    log.push_back("remove " + std::to_string(id));
    items.erase(id);
  }
  TVec Resolve(const TVec& from, const TVec& to) override {
    log.push_back("resolve");
    // Pushes the target back to the circle of any active item it ends inside (along -x is enough here).
    for (auto& [id, item] : items)
      if (item.active && Length(to - item.position) < item.radius) return item.position - TVec(item.radius, 0, 0);
    (void)from;
    return to;
  }

  struct TMove {
    TVec ground, target;
    float angle;
  };
  struct TItem {
    TVec position;
    float radius = 0.0f;
    bool active = false;
  };
  u32 base = 1;
  std::vector<TFloor> floors{{-50.0f, -50.0f, 50.0f, 50.0f, 0.0f}};
  std::vector<TLink> links;
  std::vector<TVec> via;
  bool noPath = false;
  bool emptyPath = false;
  u32 nearestCalls = 0;
  std::vector<TVec> probes;
  std::vector<TMove> moves;
  std::vector<CNavPath*> paths;
  std::vector<std::string> log;
  std::map<u32, TItem> items;
};

class Motor : public EntitiesTest {
 protected:
  void SetUp() override {
    EntitiesTest::SetUp();
    CMotor::CreateOrderPool();
    stats = std::make_unique<CStatsTable>("motor");
    stats->SetStat(STAT_SPEED, 30.0f);  // one unit a tick
    rec.Listen<TMsgEntityMoved>(&channel, "moved");
    rec.Listen<TMsgEntityFalling>(&channel, "falling");
    rec.Listen<TMsgEntityReoriented>(&channel, "reoriented");
  }
  void TearDown() override {
    motors.clear();
    EXPECT_EQ(CMotor::GetOrderPoolCount(), 0u);
    CMotor::DestroyOrderPool();
    stats.reset();
    EntitiesTest::TearDown();
  }
  CMotor* Make(const TVec& at, s32 type = ENTITY_TYPE_ENEMY, IEntityNavigation* nav = nullptr, s32 id = 7) {
    motors.push_back(std::make_unique<CMotor>(id, nav ? nav : &mesh, CPositionDesc(at), stats.get(), &channel, type));
    return motors.back().get();
  }
  void Order(s32 type, float a = 0, float b = 0, float c = 0, float d = 0) {
    TMsgMoveOrder m;
    m.mType = type;
    m.mA = a, m.mB = b, m.mC = c, m.mD = d;
    channel.SendMessage(m);
  }
  void Tick(u32 n = 1) {
    for (u32 i = 0; i < n; ++i) channel.SendMessage(TMsgUpdateMotor{});
  }
  TVec Pos(const CMotor* m) const { return m->GetPosition().mPosition; }

  FlatMesh mesh;
  CChannel channel{"motor"};
  Recorder rec;
  std::unique_ptr<CStatsTable> stats;
  std::vector<std::unique_ptr<CMotor>> motors;
};

TEST_F(Motor, ConstructionSnapsToTheMeshOrKeepsThePosition) {
  struct Row {
    const char* name;
    TVec at;
    bool onMesh;
    TVec expect;
  } rows[] = {
      {"above, within 4", {3, 4, 2}, true, {3, 4, 0}},
      {"far, within 1000", {3, 4, 300}, true, {3, 4, 0}},
      {"nothing within 1000", {3, 4, 2000}, false, {3, 4, 2000}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    rec.Clear();
    CMotor* m = Make(r.at);
    EXPECT_EQ(m->IsOnMesh(), r.onMesh);
    EXPECT_EQ(m->mPoly, r.onMesh ? mesh.Ref(0) : CMotor::kNoPoly);
    ExpectNear(Pos(m), r.expect);
    ASSERT_EQ(rec.Got<TMsgEntityMoved>().size(), 1u);
    const TMsgEntityMoved& moved = rec.Got<TMsgEntityMoved>()[0];
    EXPECT_TRUE(moved.mTeleport);
    ExpectNear(moved.mPlacement.mPosition, r.expect);
    ExpectNear(moved.mVelocity, {0, 0, 0});
  }
}

// A polygon whose 32-bit reference is 0xFFFF is a polygon: the motor stands and walks on it.
TEST_F(Motor, APolygonNumberedLikeNoneIsStillAPolygon) {
  mesh.base = 0xFFFF;
  CMotor* m = Make({0, 0, 0});
  EXPECT_TRUE(m->IsOnMesh());
  EXPECT_EQ(m->mPoly, 0xFFFFu);
  Order(TMsgMoveOrder::kDirection, 1, 0, 0);
  Tick();
  ExpectNear(Pos(m), {1, 0, 0});
  // Off the mesh nothing is asked of it and nothing moves.
  CMotor* off = Make({0, 0, 5000}, ENTITY_TYPE_ENEMY, nullptr, 8);
  const size_t asked = mesh.moves.size();
  TMsgMoveOrder order;
  order.mType = TMsgMoveOrder::kDirection;
  order.mA = 1;
  off->OnMoveOrder(&order);
  off->UpdateOrders();
  EXPECT_EQ(mesh.moves.size(), asked);
  ExpectNear(Pos(off), {0, 0, 5000});
}

TEST_F(Motor, GravityBringsTheDisplacementDownAndLands) {
  stats->SetStat(STAT_GRAVITY, -18.0f);
  CMotor* m = Make({0, 0, 0});
  rec.Clear();
  ASSERT_TRUE(m->SetDisplacement(2, 0, 3));
  ExpectNear(Pos(m), {2, 0, 3});
  Tick();
  EXPECT_NEAR(m->mFallSpeed, -0.02f, 1e-6f);
  ExpectNear(m->GetDisplacement(), {1.8f, 0, 2.98f});
  ExpectNear(Pos(m) - m->GetGroundPosition(), m->GetDisplacement());
  u32 ticks = 1;
  float lastSpeed = m->mFallSpeed;
  while (m->GetDisplacement().z > 0 && ticks < 1000) {
    lastSpeed = m->mFallSpeed - 0.02f;
    Tick();
    ++ticks;
  }
  ExpectNear(m->GetDisplacement(), {0, 0, 0});
  ExpectNear(Pos(m), {0, 0, 0});
  const std::vector<TMsgEntityFalling>& f = rec.Got<TMsgEntityFalling>();
  ASSERT_EQ(f.size(), ticks + 1);
  EXPECT_EQ(f.front().mKind, TMsgEntityFalling::kTakeOff);
  for (size_t i = 1; i + 1 < f.size(); ++i) EXPECT_EQ(f[i].mKind, TMsgEntityFalling::kAirborne);
  EXPECT_EQ(f.back().mKind, TMsgEntityFalling::kLanded);
  EXPECT_NEAR(f.back().mLandingSpeed, -30.0f * lastSpeed, 1e-3f);
  EXPECT_GT(f.back().mFallDistance, 3.0f - 0.1f);
  EXPECT_EQ(m->mFallSpeed, 0.0f);
  EXPECT_EQ(m->mFallDistance, 0.0f);

  // Not airborne: the horizontal part stays as it is.
  ASSERT_TRUE(m->SetDisplacement(2, 0, 0));
  Tick(3);
  ExpectNear(m->GetDisplacement(), {2, 0, 0});
}

TEST_F(Motor, EveryTickAnnouncesTheMoveWithItsVelocity) {
  CMotor* m = Make({0, 0, 0});
  rec.Clear();
  Tick();
  Order(TMsgMoveOrder::kDirection, 0, 2, 0, 0);  // the direction normalised, the length a speed factor
  Tick();
  ASSERT_EQ(rec.Got<TMsgEntityMoved>().size(), 2u);
  ExpectNear(rec.Got<TMsgEntityMoved>()[0].mVelocity, {0, 0, 0});
  ExpectNear(rec.Got<TMsgEntityMoved>()[1].mVelocity, {0, 2, 0});
  EXPECT_FALSE(rec.Got<TMsgEntityMoved>()[1].mTeleport);
  ExpectNear(m->mMoveVector, {0, 1, 0});
}

TEST_F(Motor, DirectionOrdersMoveOneTickEach) {
  struct Row {
    const char* name;
    s32 type;
    float a, b, c, d;
    float speed;
    TVec expect;
  } rows[] = {
      {"speed per tick", TMsgMoveOrder::kDirection, 1, 0, 0, 0, 30, {1, 0, 0}},
      {"weighted by the whole length", TMsgMoveOrder::kDirection, 3, 0, 0, 4, 30, {5, 0, 0}},
      {"fixed step ignores the speed", TMsgMoveOrder::kFixedStep, 0.1f, 0, 0, 0, 300, {0.1f, 0, 0}},
      {"a weight without a direction stands still", TMsgMoveOrder::kDirection, 0, 0, 0, 1, 30, {0, 0, 0}},
      {"nothing at all adds nothing", TMsgMoveOrder::kDirection, 0, 0, 0, 0, 30, {0, 0, 0}},
      {"non-finite is ignored",
       TMsgMoveOrder::kDirection,
       std::numeric_limits<float>::infinity(),
       0,
       0,
       0,
       30,
       {0, 0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    stats->SetStat(STAT_SPEED, r.speed);
    motors.clear();
    CMotor* m = Make({0, 0, 0});
    Order(r.type, r.a, r.b, r.c, r.d);
    Tick();
    EXPECT_TRUE(Finite(Pos(m)));
    EXPECT_TRUE(Finite(m->mMoveVector));
    ExpectNear(Pos(m), r.expect);
    Tick();  // one tick only
    ExpectNear(Pos(m), r.expect);
    EXPECT_EQ(m->GetOrderCount(), 0u);
  }
}

TEST_F(Motor, PathOrdersWalkTheWaypoints) {
  mesh.via = {{5, 0, 0}};
  CMotor* m = Make({0, 0, 0});
  Order(TMsgMoveOrder::kWalkTo, 5, 5.9f, 0);
  TMsgQueryNextWaypoint q;
  channel.SendMessage(q);
  EXPECT_TRUE(q.mFound);  // created: the path is not asked for yet
  std::vector<TVec> trace;
  for (u32 i = 0; i < 20 && m->GetOrderCount(); ++i) {
    Tick();
    trace.push_back(Pos(m));
  }
  EXPECT_EQ(m->GetOrderCount(), 0u);
  // The start point is passed at once, the intermediate waypoint reached exactly, the last one left
  // 0.9 short.
  ExpectNear(trace[0], {0, 0, 0});
  ExpectNear(trace[5], {5, 0, 0});
  ExpectNear(trace.back(), {5, 5, 0});
  EXPECT_TRUE(mesh.paths.empty());  // given back once used up
  TMsgQueryNextWaypoint none;
  none.mFound = true;
  channel.SendMessage(none);
  EXPECT_FALSE(none.mFound);
}

TEST_F(Motor, PathOrdersReplaceEachOtherAndFailWithoutAPath) {
  CMotor* m = Make({0, 0, 0});
  Order(TMsgMoveOrder::kWalkTo, 10, 0, 0);
  Order(TMsgMoveOrder::kWalkTo, 0, -10, 0);
  EXPECT_EQ(m->GetOrderCount(), 1u);
  Tick(3);
  ExpectNear(Pos(m), {0, -2, 0});
  ASSERT_EQ(mesh.paths.size(), 1u);
  // Facing the next waypoint, and asked for it.
  rec.Clear();
  Order(TMsgMoveOrder::kFaceWaypoint);
  ExpectNear(m->GetPosition().mDirection, {0, -1, 0});
  ASSERT_EQ(rec.Got<TMsgEntityReoriented>().size(), 1u);
  TMsgQueryNextWaypoint q;
  channel.SendMessage(q);
  EXPECT_TRUE(q.mFound);
  ExpectNear(q.mWaypoint, {0, -10, 0});
  // Dropping the queue gives the path back.
  Order(TMsgMoveOrder::kClearOrders);
  EXPECT_EQ(m->GetOrderCount(), 0u);
  EXPECT_TRUE(mesh.paths.empty());
  // Facing a waypoint without a path, or of a path order that has not found its path yet (the same
  // tick), changes nothing.
  rec.Clear();
  Order(TMsgMoveOrder::kFaceWaypoint);
  Order(TMsgMoveOrder::kWalkTo, 10, -2, 0);
  Order(TMsgMoveOrder::kFaceWaypoint);
  EXPECT_TRUE(rec.Got<TMsgEntityReoriented>().empty());
  ExpectNear(m->GetPosition().mDirection, {0, -1, 0});
  Order(TMsgMoveOrder::kClearOrders);

  mesh.noPath = true;
  Order(TMsgMoveOrder::kWalkTo, 10, 0, 0);
  Tick(2);
  ExpectNear(Pos(m), {0, -2, 0});
  EXPECT_EQ(m->GetOrderCount(), 0u);
  // A path found without points leads nowhere and ends.
  mesh.noPath = false;
  mesh.emptyPath = true;
  Order(TMsgMoveOrder::kWalkTo, 10, 0, 0);
  Tick(2);
  ExpectNear(Pos(m), {0, -2, 0});
  EXPECT_EQ(m->GetOrderCount(), 0u);
  EXPECT_TRUE(mesh.paths.empty());
}

TEST_F(Motor, JumpLinksDropTheEntityAndGravityLandsIt) {
  stats->SetStat(STAT_GRAVITY, -18.0f);
  mesh.floors = {{-10, -10, 10, 10, 3}, {10, -10, 30, 10, 0}};
  mesh.links = {{0, 9.5f, {11, 0, 0}, 1}};
  CMotor* m = Make({9, 0, 3});
  m->mJumpLinkMaxAngle = 45.0f;
  rec.Clear();
  Order(TMsgMoveOrder::kDirection, 1, 0, 0);
  Tick();
  EXPECT_EQ(m->mPoly, mesh.Ref(1));
  ExpectNear(m->GetGroundPosition(), {11, 0, 0});
  ExpectNear(m->GetDisplacement(), {-2, 0, 3});
  ExpectNear(Pos(m), {9, 0, 3});  // seen where it left, then brought down
  ASSERT_FALSE(rec.Got<TMsgEntityFalling>().empty());
  EXPECT_EQ(rec.Got<TMsgEntityFalling>()[0].mKind, TMsgEntityFalling::kTakeOff);
  Tick(60);
  ExpectNear(Pos(m), {11, 0, 0});
  EXPECT_EQ(rec.Got<TMsgEntityFalling>().back().mKind, TMsgEntityFalling::kLanded);
  EXPECT_EQ(mesh.moves.front().angle, 45.0f);
}

// A path down a drop runs to the top of the drop, then to the floor below. A mover fast enough to
// cross the jump-down edge before it is within reach of the top drops there, and goes on to the next
// waypoint instead of walking against the wall below the one it can no longer reach.
TEST_F(Motor, APathWhoseDropIsTakenEarlyGoesOnBelow) {
  stats->SetStat(STAT_GRAVITY, -18.0f);
  mesh.floors = {{-10, -10, 10, 10, 3}, {10, -10, 30, 10, 0}};
  mesh.links = {{0, 9.5f, {11, 0, 0}, 1}};
  mesh.via = {{9.8f, 0, 3}};
  CMotor* m = Make({8, 0, 3});
  m->mJumpLinkMaxAngle = 45.0f;
  Order(TMsgMoveOrder::kWalkTo, 20, 0, 0);
  Tick(3);  // the first waypoint is where it stands, then 8 -> 9, then 9 -> over the edge at 9.5
  ExpectNear(m->GetGroundPosition(), {11, 0, 0});  // dropped 0.8 short of the top's waypoint
  Tick(60);
  EXPECT_EQ(m->GetOrderCount(), 0u);
  EXPECT_LT(std::fabs(m->GetGroundPosition().x - 20.0f), 1.0f);
  ExpectNear(m->GetDisplacement(), {0, 0, 0});
}

TEST_F(Motor, TeleportsLandOnTheMeshBelowOrFail) {
  mesh.floors = {{-10, -10, 10, 10, 0}, {20, -10, 30, 10, 5}};
  CMotor* m = Make({0, 0, 0});
  m->SetDisplacement(0, 0, 0.5f);
  rec.Clear();
  Order(TMsgMoveOrder::kTeleport, 25, 0, 5.1f);
  Tick();
  ExpectNear(Pos(m), {25, 0, 5});
  ExpectNear(m->GetDisplacement(), {0, 0, 0});
  EXPECT_EQ(m->mPoly, mesh.Ref(1));
  ASSERT_EQ(rec.Got<TMsgEntityMoved>().size(), 1u);
  EXPECT_TRUE(rec.Got<TMsgEntityMoved>()[0].mTeleport);
  for (const TMsgEntityFalling& f : rec.Got<TMsgEntityFalling>())  // teleporting is no landing
    EXPECT_NE(f.mKind, TMsgEntityFalling::kLanded);
  Tick();
  EXPECT_FALSE(rec.Got<TMsgEntityMoved>().back().mTeleport);

  // Nothing within 10 below: the first probe 0.25 up, the retry 0.5 up, and the entity stays.
  mesh.probes.clear();
  Order(TMsgMoveOrder::kTeleport, 100, 0, 0);
  Tick();
  ExpectNear(Pos(m), {25, 0, 5});
  ASSERT_EQ(mesh.probes.size(), 2u);
  ExpectNear(mesh.probes[0], {100, 0, 0.25f});
  ExpectNear(mesh.probes[1], {100, 0, 0.5f});
  EXPECT_EQ(m->GetOrderCount(), 0u);
}

TEST_F(Motor, FacingOrdersTurnAtOnce) {
  CMotor* m = Make({0, 0, 0});
  rec.Clear();
  Order(TMsgMoveOrder::kFaceDirection, 1, 0, 0);
  ExpectNear(m->GetPosition().mDirection, {1, 0, 0});
  // Yaw pi/2 about z: the reference axis (0, -1, 0) turns onto +x.
  EXPECT_NEAR(m->GetPosition().mOrientation.z, std::sin(float(M_PI) / 4), 1e-5f);
  Order(TMsgMoveOrder::kFacePoint, 0, 3, 0);
  ExpectNear(m->GetPosition().mDirection, {0, 1, 0});
  Order(TMsgMoveOrder::kFacePoint, 0, 0, 0);  // its own position: nothing
  const float s = std::sqrt(0.5f);
  Order(TMsgMoveOrder::kOrientation, 0, 0, s, s);
  ExpectNear(m->GetPosition().mDirection, {1, 0, 0});
  ASSERT_EQ(rec.Got<TMsgEntityReoriented>().size(), 3u);
  ExpectNear(rec.Got<TMsgEntityReoriented>()[2].mDirection, {1, 0, 0});
  EXPECT_EQ(m->GetOrderCount(), 0u);
}

TEST_F(Motor, NetworkOrdersSnapThenExtrapolate) {
  CMotor* m = Make({0, 0, 0});
  TMsgMoveOrder net;
  net.mType = TMsgMoveOrder::kNetwork;
  net.mPlacement = CPositionDesc(TVec(4, 4, 0));
  channel.SendMessage(net);  // still: snaps and finishes at once
  rec.Clear();
  Tick();
  ExpectNear(Pos(m), {4, 4, 0});
  EXPECT_EQ(m->GetOrderCount(), 0u);
  ExpectNear(rec.Got<TMsgEntityMoved>()[0].mVelocity, {0, 0, 0});

  net.mPlacement = CPositionDesc(TVec(6, 4, 0));
  net.mVelocity = TVec(0.5f, 0, 0);
  channel.SendMessage(net);
  rec.Clear();
  Tick(3);
  ExpectNear(Pos(m), {7, 4, 0});
  for (const TMsgEntityMoved& moved : rec.Got<TMsgEntityMoved>()) ExpectNear(moved.mVelocity, {0.5f, 0, 0});
  EXPECT_EQ(mesh.moves.back().angle, -1.0f);  // no jump links while extrapolating
  // New data goes to the queued order; a non-finite placement is refused.
  net.mPlacement = CPositionDesc(TVec(std::numeric_limits<float>::quiet_NaN(), 0, 0));
  channel.SendMessage(net);
  net.mPlacement = CPositionDesc(TVec(1, 1, 0));
  net.mVelocity = TVec();
  channel.SendMessage(net);
  EXPECT_EQ(m->GetOrderCount(), 1u);
  Tick();
  ExpectNear(Pos(m), {1, 1, 0});
  EXPECT_EQ(m->GetOrderCount(), 0u);
}

TEST_F(Motor, AvoidanceCircleIsOffWhileOrdersMoveAndGoesOnDeath) {
  CMotor* m = Make({0, 0, 0}, ENTITY_TYPE_ENEMY, nullptr, 3);
  m->mAvoidance = true;
  CMotor* other = Make({3, 0, 0}, ENTITY_TYPE_ENEMY, nullptr, 4);
  other->mAvoidance = true;
  stats->SetStat(STAT_SPEED, 90.0f);
  Tick();  // both register; one channel ticks both
  mesh.log.clear();
  TMsgMoveOrder go;
  go.mType = TMsgMoveOrder::kDirection;
  go.mA = 1;
  m->OnMoveOrder(&go);
  m->OnUpdateMotor(nullptr);
  EXPECT_EQ(mesh.log, (std::vector<std::string>{"update 3 r75", "off 3", "resolve", "on 3"}));
  // The other's circle (0.75 around x = 3) pushed the target back to its edge.
  ExpectNear(Pos(m), {2.25f, 0, 0});
  mesh.log.clear();
  TMsgDamageDone hurt;
  hurt.mLife = 5;
  m->OnDamageDone(&hurt);
  EXPECT_TRUE(mesh.log.empty());
  hurt.mLife = 0;
  m->OnDamageDone(&hurt);
  EXPECT_FALSE(m->mAvoidance);
  EXPECT_EQ(mesh.log, (std::vector<std::string>{"remove 3"}));
  mesh.log.clear();
  motors.clear();
  EXPECT_EQ(mesh.log, (std::vector<std::string>{"remove 4"}));
}

TEST_F(Motor, PositionQueriesAnswerOnce) {
  CMotor* player = Make({1, 0, 0}, ENTITY_TYPE_PLAYER, nullptr, 0x10000000);
  Make({2, 0, 0}, ENTITY_TYPE_ENEMY, nullptr, 9);
  Make({3, 0, 0}, ENTITY_TYPE_ENEMY, nullptr, 10);
  struct Row {
    const char* name;
    s32 id, type;
    bool found;
    float x;
  } rows[] = {
      {"type 0 finds the player whatever the id", 9, ENTITY_TYPE_PLAYER, true, 1},
      {"by id", 10, -1, true, 3},
      {"first motor wins", -1, ENTITY_TYPE_ENEMY, true, 2},
      {"both -1", -1, -1, false, 0},
      {"no match", 11, -1, false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TMsgGetEntityPosDesc q;
    q.mEntityId = r.id;
    q.mEntityType = r.type;
    channel.SendMessage(q);
    EXPECT_EQ(q.mFound, r.found);
    if (r.found) EXPECT_FLOAT_EQ(q.mPlacement.mPosition.x, r.x);
  }
  EXPECT_EQ(player->GetJumpLinkMaxAngle(), 0.0f);  // no game parameters loaded
}

// Handlers of the messages sent during a tick may drop the queue or end the motor itself.
TEST_F(Motor, HandlersMayClearTheQueueOrEndTheMotorMidTick) {
  struct Reactor : CWeakRefTarget {
    void OnFalling(const TMsgEntityFalling*) {
      if (clear) {
        TMsgMoveOrder m;
        m.mType = TMsgMoveOrder::kDirection;
        m.mA = 1;
        channel->SendMessage(m);
      }
      if (owner) owner->reset();
    }
    CChannel* channel = nullptr;
    bool clear = false;
    std::unique_ptr<CMotor>* owner = nullptr;
  };
  stats->SetStat(STAT_GRAVITY, -18.0f);
  mesh.floors = {{-10, -10, 10, 10, 3}, {10, -10, 30, 10, 0}};
  mesh.links = {{0, 9.5f, {11, 0, 0}, 1}};
  for (int ending = 0; ending < 2; ++ending) {
    SCOPED_TRACE(ending ? "ends the motor" : "replaces the queue");
    motors.clear();
    CMotor* m = Make({9, 0, 3});
    m->mJumpLinkMaxAngle = 90.0f;
    Reactor reactor;
    reactor.channel = &channel;
    reactor.clear = !ending;
    if (ending) reactor.owner = &motors.back();
    channel.RegisterCallback<TMsgEntityFalling>(&reactor, &Reactor::OnFalling);
    Order(TMsgMoveOrder::kDirection, 1, 0, 0);
    Order(TMsgMoveOrder::kDirection, 1, 0, 0);
    Tick();
    if (!ending) {
      EXPECT_EQ(m->GetOrderCount(), 1u);  // the order queued by the handler waits for the next tick
      ExpectNear(m->GetGroundPosition(), {11, 0, 0});
    } else {
      EXPECT_EQ(motors.back(), nullptr);
    }
    channel.RemoveAllCallbacks(&reactor);
  }
}

// A take-off's handlers (animation, network relay, fall damage) read the motor: it is already on the
// landing's ground and polygon, seen where it left.
TEST_F(Motor, TakeOffHandlersSeeTheMotorWhole) {
  struct Watcher : CWeakRefTarget {
    void OnFalling(const TMsgEntityFalling* msg) {
      if (msg->mKind != TMsgEntityFalling::kTakeOff) return;
      seen = motor->GetPosition().mPosition;
      ground = motor->GetGroundPosition();
      poly = motor->mPoly;
    }
    CMotor* motor = nullptr;
    TVec seen, ground;
    u32 poly = 0;
  };
  mesh.floors = {{-10, -10, 10, 10, 3}, {10, -10, 30, 10, 0}};
  mesh.links = {{0, 9.5f, {11, 0, 0}, 1}};
  CMotor* m = Make({9, 0, 3});
  m->mJumpLinkMaxAngle = 45.0f;
  Watcher watcher;
  watcher.motor = m;
  channel.RegisterCallback<TMsgEntityFalling>(&watcher, &Watcher::OnFalling);
  Order(TMsgMoveOrder::kDirection, 1, 0, 0);
  Tick();
  ExpectNear(watcher.seen, {9, 0, 3});
  ExpectNear(watcher.ground, {11, 0, 0});
  EXPECT_EQ(watcher.poly, mesh.Ref(1));
  channel.RemoveAllCallbacks(&watcher);
}

// A teleport ends a fall: the next fall starts from rest and reports only its own distance.
TEST_F(Motor, ATeleportEndsTheFallItCutsShort) {
  stats->SetStat(STAT_GRAVITY, -18.0f);
  CMotor* m = Make({0, 0, 0});
  ASSERT_TRUE(m->SetDisplacement(0, 0, 30));
  Tick(10);
  ASSERT_LT(m->mFallSpeed, -0.1f);
  Order(TMsgMoveOrder::kTeleport, 5, 0, 0);
  Tick();
  ExpectNear(Pos(m), {5, 0, 0});
  EXPECT_EQ(m->mFallSpeed, 0.0f);
  EXPECT_EQ(m->mFallDistance, 0.0f);
  rec.Clear();
  ASSERT_TRUE(m->SetDisplacement(0, 0, 1));
  Tick();
  EXPECT_NEAR(m->mFallSpeed, -0.02f, 1e-6f);
  Tick(60);
  ASSERT_FALSE(rec.Got<TMsgEntityFalling>().empty());
  const TMsgEntityFalling& landed = rec.Got<TMsgEntityFalling>().back();
  EXPECT_EQ(landed.mKind, TMsgEntityFalling::kLanded);
  EXPECT_GT(landed.mFallDistance, 1.0f - 0.2f);
  EXPECT_LT(landed.mFallDistance, 1.0f + 0.2f);
}

TEST_F(Motor, OrdersNeedThePoolAndOutliveNoneOfIt) {
  CMotor* m = Make({0, 0, 0});
  Order(TMsgMoveOrder::kWalkTo, 10, 0, 0);
  Tick();
  EXPECT_EQ(CMotor::GetOrderPoolCount(), 1u);
  // The application's end frees the pool under a motor still alive: its queue reads empty.
  CMotor::DestroyOrderPool();
  EXPECT_EQ(m->GetOrderCount(), 0u);
  Tick();
  Order(TMsgMoveOrder::kDirection, 1, 0, 0);  // no pool: dropped
  Tick();
  EXPECT_EQ(m->GetOrderCount(), 0u);
  CMotor::CreateOrderPool();
  Order(TMsgMoveOrder::kDirection, 1, 0, 0);
  EXPECT_EQ(m->GetOrderCount(), 1u);
}

// Orders behind the queue run one after another in the same tick: each finished one goes and the
// walk goes on; the first order still running stops it.
TEST_F(Motor, QueueFlagsAppendReplaceTheFirstOrAll) {
  CMotor* m = Make({0, 0, 0});
  m->AddOrder(m->MakeOrder<CMotor::TDirectionOrder>(TVec(1, 0, 0), 1.0f, 0u));
  m->AddOrder(m->MakeOrder<CMotor::TDirectionOrder>(TVec(0, 1, 0), 1.0f, u32(CMotor::kFlagQueue)));
  m->AddOrder(m->MakeOrder<CMotor::TDirectionOrder>(TVec(0, 1, 0), 2.0f, u32(CMotor::kFlagQueue)));
  EXPECT_EQ(m->GetOrderCount(), 3u);
  Tick();
  ExpectNear(Pos(m), {1, 3, 0});
  EXPECT_EQ(m->GetOrderCount(), 0u);

  // A path runs for several ticks: the direction order behind it waits.
  m->AddOrder(m->MakeOrder<CMotor::TPathOrder>(CPositionDesc(TVec(1, 8, 0)), 1.0f, 0u));
  m->AddOrder(m->MakeOrder<CMotor::TDirectionOrder>(TVec(1, 0, 0), 1.0f, u32(CMotor::kFlagQueue)));
  Tick(3);
  ExpectNear(Pos(m), {1, 5, 0});
  EXPECT_EQ(m->GetOrderCount(), 2u);
  // In front: a finished first order would go, a running one stays behind it.
  m->AddOrder(m->MakeOrder<CMotor::TDirectionOrder>(TVec(-1, 0, 0), 1.0f, u32(CMotor::kFlagReplaceFirst)));
  EXPECT_EQ(m->GetOrderCount(), 3u);
  Tick();
  // The new first order, then the path goes on towards its waypoint from there.
  const float r = 1.0f / std::sqrt(10.0f);
  ExpectNear(Pos(m), {r, 5 + 3 * r, 0});
  // Without a flag every queued order goes.
  m->AddOrder(m->MakeOrder<CMotor::TDirectionOrder>(TVec(0, -1, 0), 1.0f, 0u));
  EXPECT_EQ(m->GetOrderCount(), 1u);
  EXPECT_TRUE(mesh.paths.empty());
}

struct LineRecorder : phy::col::IDebugDrawer {
  void DrawLine(const TVec& a, const TVec& b, const GVec4<float>& colour, u32) override {
    lines.push_back({a, b, colour.x});
  }
  void DrawBox(const TVec&, const TVec&, const GVec4<float>&, const GVec4<float>&, u32) override {}
  void DrawSphere(const TVec&, float, const GVec4<float>&, const GVec4<float>&, u32, u32) override {}
  void DrawCapsule(const GMat3x4<float>&, float, float, const GVec4<float>&, const GVec4<float>&, u32) override {}
  void DrawBox(const GMat3x4<float>&, const TVec&, const GVec4<float>&, const GVec4<float>&) override {}
  void DrawQuad(const TVec&, const TVec&, const TVec&, const TVec&, const GVec4<float>&, const GVec4<float>&) override {
  }
  void DrawTriangle(const TVec&, const TVec&, const TVec&, const GVec4<float>&, const GVec4<float>&) override {}
  phy::col::TDebugVertex* BeginBatch(phy::col::EDebugPrimitive, u32) override { return nullptr; }
  void EndBatch() override {}
  void DrawText(const TVec&, const char*, u32, const GVec4<float>&, float, u32) override {}
  struct TLine {
    TVec a, b;
    float red;
  };
  std::vector<TLine> lines;
};

TEST_F(Motor, PathsDrawPassedAndComingSegments) {
  mesh.via = {{3, 0, 0}, {3, 3, 0}};
  CMotor* m = Make({0, 0, 0});
  Order(TMsgMoveOrder::kWalkTo, 6, 3, 0);
  Tick(5);  // past the first turn
  const CMotor::TOrder* order = m->FindOrder(CMotor::kKindPath);
  ASSERT_NE(order, nullptr);
  LineRecorder drawer;
  order->DebugDraw(&drawer);
  order->DebugDraw(nullptr);
  ASSERT_EQ(drawer.lines.size(), 3u);
  EXPECT_EQ(drawer.lines[0].red, 1.0f);
  EXPECT_FLOAT_EQ(drawer.lines[1].red, 0.3f);
  EXPECT_FLOAT_EQ(drawer.lines[2].red, 0.3f);
  ExpectNear(drawer.lines[2].b, {6, 3, 0});
}

}  // namespace
}  // namespace qoz::test
