// Markers projected from world positions through a known camera: the entity spotter and the gadget
// awareness, on screen, behind the camera and off screen at the border, and without a camera.
#include <cmath>

#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/CProjectileDesc.h"
#include "Entities/ComponentMessages.h"
#include "Hud/CEntitySpotter.h"
#include "Hud/CGadgetAwareness.h"
#include "game/Hud/OverlayFixture.h"

namespace qoz::test {
namespace {

gfxScnCam NoCamera() { return gfxScnCam(); }

game::TMsgEntityMoved Moved(s32 id, const V3& at) {
  game::TMsgEntityMoved m;
  m.mEntityId = id;
  m.mPlacement = game::CPositionDesc(at);
  return m;
}

TEST_F(OverlayTest, ProjectionOfKnownPoints) {
  const gfxScnCam cam = game::GetHUDCamera();
  struct Case {
    V3 world;
    V2 screen;
    bool inView;
  } cases[] = {
      {V3(0, 10, 0), V2(240, 160), true},     // straight ahead: the centre
      {V3(0, 10, 5), V2(240, 80), true},      // half way up
      {V3(7.5f, 10, 0), V2(360, 160), true},  // half way right (aspect 1.5)
      {V3(30, 10, 0), V2(720, 160), false},   // past the right edge
      {V3(5, -10, 0), V2(240 + 80, 320), false},  // behind, to the right: on the bottom, same side
      // On the camera's plane, at the camera, or not finite: straight behind, the bottom's middle.
      {V3(5, 0, 0), V2(240, 320), false},
      {V3(0, 0, 0), V2(240, 320), false},
      {V3(NAN, 10, 0), V2(240, 320), false},
      {V3(0, INFINITY, 0), V2(240, 320), false},
  };
  for (const Case& c : cases) {
    const game::THUDProjection p = game::ProjectForHUD(cam, c.world);
    const V2 s = game::HUDScreenPoint(p.mNdc, V2(480, 320));
    EXPECT_NEAR(s.x, c.screen.x, 1e-3f) << c.world.x << " " << c.world.y << " " << c.world.z;
    EXPECT_NEAR(s.y, c.screen.y, 1e-3f) << c.world.x << " " << c.world.y << " " << c.world.z;
    EXPECT_EQ(p.mInView, c.inView);
  }
}

// ---- entity spotter ----

class SpotterTest : public OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    game::GetStatId("spot_a");
    game::GetStatId("spot_b");
    Sizes()["g/mark"] = {10, 20};
  }
  // The element's sprite list is also where each sprite's marking settings are read.
  game::CEntitySpotter* Spotter(const char* mark = "", const char* more = "") {
    return Make<game::CEntitySpotter>(&game::CreateEntitySpotter,
                                      std::string("{ .tags [ mine ] .enable_if_stats [ spot_a spot_b no_such_enabler ]"
                                                  "  .max_distance 40 .Sprites { .mark { .file \"g/mark\" ") +
                                          mark + " } " + more + " } }");
  }
  void Enable(float a, float b) {
    mPlayer.stats->SetStat(game::GetStatId("spot_a"), a);
    mPlayer.stats->SetStat(game::GetStatId("spot_b"), b);
  }
  TestEntity mPlayer{game::ENTITY_TYPE_PLAYER, 0};
};

TEST_F(SpotterTest, EnablingStatsSwitchItOnWhileAnyIsOn) {
  auto* s = Spotter();
  TestEntity mine(game::ENTITY_TYPE_ENEMY, 5, {"mine"});
  TestEntity other(game::ENTITY_TYPE_ENEMY, 6, {"rock"});
  Created(mPlayer);
  Created(mine, V3(0, 10, 0));
  Created(other, V3(0, 10, 0));
  EXPECT_EQ(s->GetTrackedCount(), 1u);
  EXPECT_TRUE(Frame(s, 16).empty());
  Enable(1, 1);
  Enable(0, 1);
  EXPECT_TRUE(s->IsEnabled());
  EXPECT_EQ(Frame(s, 16).size(), 1u);
  Enable(0, 0);
  EXPECT_FALSE(s->IsEnabled());
  // A respawned player switches it off until its stats say otherwise.
  Enable(1, 0);
  TestEntity again(game::ENTITY_TYPE_PLAYER, 0x10000000);
  Created(again);
  EXPECT_FALSE(s->IsEnabled());
  mLevel->SendMessage(game::TMsgDestroyEntity{5, game::ENTITY_TYPE_ENEMY});
  EXPECT_EQ(s->GetTrackedCount(), 0u);
}

TEST_F(SpotterTest, InViewOffScreenAndBehind) {
  auto* s = Spotter(".rotate true .margins [ 10 20 30 40 ]",
                    ".boss_mark { .file \"g/mark\" .tag boss .on_screen false }");
  TestEntity mine(game::ENTITY_TYPE_ENEMY, 5, {"mine"});
  TestEntity boss(game::ENTITY_TYPE_ENEMY, 7, {"mine"}, {"boss"});
  Created(mPlayer);
  Created(mine, V3(0, 10, 0));
  Enable(1, 0);
  // In view: over the point, raised by half the sprite, not turned.
  auto calls = Frame(s, 16);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NEAR(calls[0].at.x, 240.0f, 1e-3f);
  EXPECT_NEAR(calls[0].at.y, 150.0f, 1e-3f);
  EXPECT_EQ(calls[0].angle, 0.0f);

  // Off the right edge: pinned into the margins' box, turned towards it.
  mine.entity.mChannel.SendMessage(Moved(5, V3(30, 10, -1)));
  calls = Frame(s, 16);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_FLOAT_EQ(calls[0].at.x, 460.0f);
  const float ndcX = 2.0f, ndcY = -0.1f;
  EXPECT_NEAR(calls[0].angle, std::atan(1.5f * ndcX / ndcY), 1e-4f);

  // Behind, to the left: on the bottom margin, on the left, turned by atan(1.5 x / -1).
  mine.entity.mChannel.SendMessage(Moved(5, V3(-5, -10, 0)));
  calls = Frame(s, 16);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_FLOAT_EQ(calls[0].at.y, 290.0f);
  EXPECT_LT(calls[0].at.x, 240.0f);
  EXPECT_NEAR(calls[0].angle, std::atan(1.5f * (-1.0f / 3.0f) / -1.0f), 1e-4f);

  // A tagged sprite only for the tagged entity, and not while in view.
  Created(boss, V3(0, 10, 0));
  EXPECT_EQ(Frame(s, 16).size(), 2u);  // the first entity's mark, the boss's mark
  boss.entity.mChannel.SendMessage(Moved(7, V3(0, -10, 0)));
  EXPECT_EQ(Frame(s, 16).size(), 3u);  // its boss mark joins off screen
}

TEST_F(SpotterTest, DistanceLimitDeathFadeAndNoCamera) {
  auto* s = Spotter();
  TestEntity mine(game::ENTITY_TYPE_ENEMY, 5, {"mine"});
  Created(mPlayer);
  Created(mine, V3(0, 40, 0));  // exactly at the maximum distance
  Enable(1, 0);
  EXPECT_EQ(Frame(s, 16).size(), 1u);
  mine.entity.mChannel.SendMessage(Moved(5, V3(0, 40.01f, 0)));
  EXPECT_TRUE(Frame(s, 16).empty());
  // The player walking up brings it back.
  mPlayer.entity.mChannel.SendMessage(Moved(0, V3(0, 1, 0)));
  EXPECT_EQ(Frame(s, 16).size(), 1u);

  game::TMsgDamageDone kill;
  kill.mVictimId = 5;
  kill.mLife = 0.0f;
  mine.entity.mChannel.SendMessage(kill);
  EXPECT_FLOAT_EQ(Frame(s, 500)[0].colour.a, 1.0f);
  EXPECT_FLOAT_EQ(Frame(s, 500)[0].colour.a, 0.5f);
  EXPECT_FLOAT_EQ(Frame(s, 500)[0].colour.a, 0.0f);
  EXPECT_FLOAT_EQ(Frame(s, 500)[0].colour.a, 0.0f);

  // Without a camera every point would project onto the centre: nothing is drawn.
  game::SetHUDCameraSource(&NoCamera);
  EXPECT_TRUE(Frame(s, 16).empty());
}

// The marked point: the zone's position when the entity answers for it, plus the offset times the
// visual scale, raised by the vertical offset.
struct THeadZone : game::CWeakRefTarget {
  s32 asked = -1;
  void OnZone(const game::TMsgGetEntityZonePos* m) {
    asked = m->mZone;
    auto* w = const_cast<game::TMsgGetEntityZonePos*>(m);
    w->mPosition = V3(0, 10, 0);
    w->mFound = true;
  }
};

TEST_F(SpotterTest, ZoneOffsetVisualScaleAndVerticalOffset) {
  auto* s = Make<game::CEntitySpotter>(&game::CreateEntitySpotter,
                                       "{ .tags [ mine ] .enable_if_stats [ spot_a ] .entity_zone HEAD"
                                       "  .offset [ 0 0 1 ] .Sprites { .mark { .file \"g/mark\" } } }");
  TestEntity mine(game::ENTITY_TYPE_ENEMY, 5, {"mine"});
  mine.stats->SetStat(game::STAT_VISUAL_SCALE, 2.0f);
  mine.stats->SetStat(game::STAT_INFO_OVERLAY_VOFFSET, 1.0f);
  THeadZone zone;
  mine.entity.mChannel.RegisterCallback<game::TMsgGetEntityZonePos>(&zone, &THeadZone::OnZone);
  Created(mPlayer);
  Created(mine, V3(0, 30, 0));
  mine.entity.mChannel.SendMessage(Moved(5, V3(0, 30, 0)));
  EXPECT_EQ(zone.asked, 4);  // "HEAD" names the head zone whatever its case
  Enable(1, 0);
  const auto calls = Frame(s, 16);
  ASSERT_EQ(calls.size(), 1u);
  // (0, 10, 0) + (0, 0, 1) x 2 + 1 up: 3 up at 10 ahead is 0.3 of the half height above the centre.
  EXPECT_NEAR(calls[0].at.y, 160.0f - 0.3f * 160.0f - 10.0f, 1e-3f);
}

// Tracked entities announced while a move is answered (the zone query) join without the move
// writing into freed records.
struct TCrowdingZone : game::CWeakRefTarget {
  game::CChannel* level = nullptr;
  std::vector<std::unique_ptr<TestEntity>> crowd;
  void OnZone(const game::TMsgGetEntityZonePos* m) {
    for (int i = 0; i < 40; ++i) {
      crowd.push_back(std::make_unique<TestEntity>(game::ENTITY_TYPE_ENEMY, 100 + s32(crowd.size()),
                                                   std::initializer_list<const char*>{"mine"}));
      level->SendMessage(game::TMsgEntityCreated{0, &crowd.back()->entity, game::CPositionDesc()});
    }
    auto* w = const_cast<game::TMsgGetEntityZonePos*>(m);
    w->mPosition = V3(0, 20, 0);
    w->mFound = true;
  }
};

TEST_F(SpotterTest, EntitiesAnnouncedDuringAMoveJoinSafely) {
  auto* s = Spotter();
  TestEntity mine(game::ENTITY_TYPE_ENEMY, 5, {"mine"});
  Created(mPlayer);
  Created(mine, V3(0, 10, 0));
  TCrowdingZone zone;
  zone.level = mLevel.get();
  mine.entity.mChannel.RegisterCallback<game::TMsgGetEntityZonePos>(&zone, &TCrowdingZone::OnZone);
  mine.entity.mChannel.SendMessage(Moved(5, V3(0, 12, 0)));
  EXPECT_EQ(s->GetTrackedCount(), 41u);
  Enable(1, 0);
  const auto calls = Frame(s, 16);
  ASSERT_FALSE(calls.empty());
  EXPECT_NEAR(calls[0].at.y, 160.0f - 10.0f, 1e-3f);  // the zone's answer, straight ahead
}

// Non-finite positions, at creation as in moves, are not taken: the entity keeps its last sound one
// (the origin at first), as does the player for the distance limit.
TEST_F(SpotterTest, NonFinitePositionsAreNotTaken) {
  mCamera->SetLookAt(V3(0, -10, 0), V3(0, 0, 0), V3(0, 0, 1));
  auto* s = Spotter();
  TestEntity mine(game::ENTITY_TYPE_ENEMY, 5, {"mine"});
  Created(mPlayer, V3(NAN, 0, 0));
  Created(mine, V3(0, 10, INFINITY));
  Enable(1, 0);
  auto calls = Frame(s, 16);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NEAR(calls[0].at.x, 240.0f, 1e-3f);
  EXPECT_NEAR(calls[0].at.y, 150.0f, 1e-3f);  // the origin, straight ahead
  mine.entity.mChannel.SendMessage(Moved(5, V3(0, 10, 0)));
  mPlayer.entity.mChannel.SendMessage(Moved(0, V3(NAN, NAN, NAN)));
  EXPECT_EQ(Frame(s, 16).size(), 1u);
  // Beyond the distance limit from the player's last sound position.
  mine.entity.mChannel.SendMessage(Moved(5, V3(0, 50, 0)));
  EXPECT_TRUE(Frame(s, 16).empty());
}

// A tracked entity destroyed by the answer to its own zone query: the move finds no record to write.
struct TDestroyingZone : game::CWeakRefTarget {
  game::CChannel* level = nullptr;
  void OnZone(const game::TMsgGetEntityZonePos*) {
    game::TMsgDestroyEntity destroy;
    destroy.mEntityId = 5;
    destroy.mEntityType = game::ENTITY_TYPE_ENEMY;
    level->SendMessage(destroy);
  }
};

TEST_F(SpotterTest, AnEntityDestroyedDuringItsMove) {
  auto* s = Spotter();
  TestEntity mine(game::ENTITY_TYPE_ENEMY, 5, {"mine"});
  TestEntity other(game::ENTITY_TYPE_ENEMY, 6, {"mine"});
  Created(mPlayer);
  Created(mine, V3(0, 10, 0));
  Created(other, V3(0, 10, 5));
  TDestroyingZone zone;
  zone.level = mLevel.get();
  mine.entity.mChannel.RegisterCallback<game::TMsgGetEntityZonePos>(&zone, &TDestroyingZone::OnZone);
  mine.entity.mChannel.SendMessage(Moved(5, V3(0, 10, -5)));
  EXPECT_EQ(s->GetTrackedCount(), 1u);
  Enable(1, 0);
  const auto calls = Frame(s, 16);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NEAR(calls[0].at.y, 80.0f - 10.0f, 1e-3f);  // the other one, where it was put
}

// ---- gadget awareness ----

class GadgetAwarenessTest : public OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    Sizes()["g/arrow"] = {8, 8};
    Sizes()["g/badge"] = {20, 20};
  }
  game::CGadgetAwareness* Awareness(const char* sprites =
                                        ".Sprites { .arrow { .file \"g/arrow\" } .background { .file \"g/badge\" } }") {
    return Make<game::CGadgetAwareness>(&game::CreateGadgetAwareness, std::string("{ .font 0 ") + sprites + " }");
  }
  std::unique_ptr<TestEntity> Grenade(s32 id, const V3& at, float fuse, float radius = 5.0f) {
    auto g = std::make_unique<TestEntity>(game::ENTITY_TYPE_PROJECTILE, id);
    auto* p = cfg::CreateObject<game::CProjectileDesc>(0);
    p->mExplodeOnCollision = false;
    p->mShowOnHud = true;
    g->entity.mDescription->AddComponent(p);
    g->stats->SetStat(game::STAT_TIME_TO_LIVE, fuse);
    g->stats->SetStat(game::STAT_OUTER_RADIUS, radius);
    Created(*g, at);
    return g;
  }
  static std::vector<s32> Numbers(const std::vector<TDrawCall>& calls) {
    std::vector<s32> n;
    for (const TDrawCall& c : calls)
      if (c.kind == TDrawCall::kNumber) n.push_back(c.value);
    return n;
  }
  TestEntity mPlayer{game::ENTITY_TYPE_PLAYER, 0};
};

TEST_F(GadgetAwarenessTest, ShownAfterHalfASecondWithinItsRadius) {
  auto* g = Awareness();
  Created(mPlayer);
  auto near = Grenade(0x10000001, V3(0, 2, 0), 10.0f);
  auto far = Grenade(0x10000002, V3(0, 6, 0), 10.0f);
  ASSERT_EQ(g->GetMarkerCount(), 2u);
  EXPECT_TRUE(Frame(g, 500).empty());
  const auto calls = Frame(g, 1);
  // Only the near one: arrow, badge and the seconds.
  ASSERT_EQ(calls.size(), 3u);
  // In view: the arrow at the point, the badge half its height above, the number centred on it.
  const V2 p = game::HUDScreenPoint(game::ProjectForHUD(game::GetHUDCamera(), V3(0, 2, 0)).mNdc, V2(480, 320));
  EXPECT_NEAR(calls[0].at.x, p.x, 1e-3f);
  EXPECT_NEAR(calls[0].at.y, p.y, 1e-3f);
  EXPECT_NEAR(calls[1].at.y, p.y - 10.0f, 1e-3f);
  EXPECT_EQ(calls[2].value, 10);
  // Destroyed: the marker goes.
  mLevel->SendMessage(game::TMsgDestroyEntity{0x10000001, game::ENTITY_TYPE_PROJECTILE});
  EXPECT_EQ(g->GetMarkerCount(), 1u);
  EXPECT_TRUE(Frame(g, 16).empty());
}

TEST_F(GadgetAwarenessTest, SecondsLeftRoundUpAndStatusReportsShowAtOnce) {
  auto* g = Awareness();
  Created(mPlayer);
  auto grenade = Grenade(0x10000001, V3(0, 3, 0), 20.0f);
  // 45 ticks: 1.5 s, shown at once.
  game::TMsgProjectileStatus status;
  status.mEntityId = 0x10000001;
  status.mTicksToExplode = 45;
  grenade->entity.mChannel.SendMessage(status);
  EXPECT_FLOAT_EQ(g->GetMarker(0).mSecondsLeft, 1.5f);
  EXPECT_EQ(Numbers(Frame(g, 1)), std::vector<s32>{2});
  // 2.3 s: 3 until 2 s remain, then 2; the second counter when the first is 0.
  status.mTicksToExplode = 0;
  status.mActivationTicks = 69;
  grenade->entity.mChannel.SendMessage(status);
  EXPECT_EQ(Numbers(Frame(g, 100)), std::vector<s32>{3});
  EXPECT_EQ(Numbers(Frame(g, 150)), std::vector<s32>{3});
  EXPECT_EQ(Numbers(Frame(g, 100)), std::vector<s32>{2});
  // A projectile whose "disable_awareness" turns on is hidden.
  grenade->stats->SetStat(game::STAT_DISABLE_AWARENESS, 1.0f);
  EXPECT_TRUE(Frame(g, 16).empty());
}

TEST_F(GadgetAwarenessTest, ThePulseSwingsAndABadgeBehindIsPinnedToTheBottom) {
  auto* g = Awareness();
  Created(mPlayer);
  for (float expected : {1.0f, 0.7f, 1.0f}) {
    Frame(g, 150);
    Frame(g, 150);
    EXPECT_NEAR(g->GetPulse(), expected, 1e-5f);
  }
  auto grenade = Grenade(0x10000001, V3(1, -3, 0), 10.0f);
  const auto calls = Frame(g, 600);
  ASSERT_EQ(calls.size(), 3u);
  // Badge first, pinned half its height inwards from the border point; arrow on the bottom border.
  const TDrawCall& badge = calls[0];
  const TDrawCall& arrow = calls[1];
  EXPECT_FLOAT_EQ(arrow.at.y, 320.0f);
  EXPECT_GT(arrow.at.x, 240.0f);  // behind and to the right stays on the right
  EXPECT_LT(badge.at.y, 320.0f);
  EXPECT_NEAR(badge.scale.x, g->GetPulse(), 1e-6f);
  const float x = 2.0f * (arrow.at.x / 480.0f) - 1.0f;
  EXPECT_NEAR(arrow.angle, std::atan(1.5f * x / -1.0f), 1e-4f);
}

TEST_F(GadgetAwarenessTest, MissingSpritesAndNoCameraDrawOnlyWhatExists) {
  auto* bare = Awareness("");
  Created(mPlayer);
  auto grenade = Grenade(0x10000001, V3(0, 2, 0), 10.0f);
  const auto calls = Frame(bare, 600);
  ASSERT_EQ(calls.size(), 1u);  // the number alone
  EXPECT_EQ(calls[0].kind, TDrawCall::kNumber);
  game::SetHUDCameraSource(&NoCamera);
  EXPECT_TRUE(Frame(bare, 600).empty());
  EXPECT_NEAR(bare->GetMarker(0).mSecondsLeft, 8.8f, 1e-4f);  // the fuse still runs
}

}  // namespace
}  // namespace qoz::test
