// The player info overlay: names and health bars over heads projected through a known camera, sight
// by ray tests, enemy markers on the border, blinking, fades and the cases that would divide by zero.
#include <cmath>
#include <functional>
#include <map>

#include "Data/CGameParams.h"
#include "Data/StatIds.h"
#include "Entities/CMotor.h"
#include "Entities/ComponentMessages.h"
#include "Hud/CFadeScreen.h"
#include "Hud/CPlayerInfoOverlay.h"
#include "Hud/CPlayerInfoOverlayData.h"
#include "Hud/OverlayMessages.h"
#include "Level/LevelMessages.h"
#include "Level/NetMessages.h"
#include "game/Hud/OverlayFixture.h"

namespace qoz::test {
namespace {

gfxScnCam NoCamera() { return gfxScnCam(); }

// Answers the head zone of one entity and the level's ray tests.
struct TWorld : game::CWeakRefTarget {
  std::map<s32, V3> heads;
  s32 rayHits = -2;  // -2 nothing hit, else the entity id hit (-1 level geometry)
  u32 rays = 0;
  std::vector<game::TMsgEntityExposed> exposed;
  void OnZone(const game::TMsgGetEntityZonePos* m) {
    auto* w = const_cast<game::TMsgGetEntityZonePos*>(m);
    if (!heads.count(m->mEntityId) || m->mZone != 4) return;
    w->mPosition = heads[m->mEntityId];
    w->mFound = true;
  }
  std::function<void()> duringRay;
  void OnRay(const game::TMsgTracePhysicsRay* m) {
    ++rays;
    if (duringRay) duringRay();
    auto* w = const_cast<game::TMsgTracePhysicsRay*>(m);
    w->mHit = rayHits != -2;
    w->mHitEntityId = rayHits;
  }
  void OnExposed(const game::TMsgEntityExposed* m) { exposed.push_back(*m); }
};

const float kPi = float(M_PI);

class InfoOverlayTest : public OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    Sizes()["g/marker"] = {16, 16};
    Sizes()["g/confused"] = {8, 8};
    game::CGameParams* params = game::CGameParams::Get();
    params->CreateData();
    SetParam(game::STAT_PLAYER_OVERLAY_FADE_TIME, 1.5f);
    SetParam(game::STAT_HEALTH_BAR_TIME_TO_DIE, 2.0f);
    SetParam(game::STAT_HEALTH_BAR_TIME_TO_HIDE, 1.0f);
    SetParam(game::STAT_HEALTH_BAR_PIXELS_WIDTH, 40.0f);
    SetParam(game::STAT_HEALTH_BAR_PIXELS_HEIGHT, 8.0f);
    SetParam(game::STAT_PLAYER_OVERLAY_MARKER_BLINK_TIME, 0.5f);
    SetParam(game::STAT_PLAYER_OVERLAY_MARKER_BLINK_PERIOD, 500.0f);
    mLevel->RegisterCallback<game::TMsgTracePhysicsRay>(&mWorld, &TWorld::OnRay);
    mPlayer.stats->SetStat(game::STAT_FACTION, 1.0f);
    mEnemy.stats->SetStat(game::STAT_FACTION, 2.0f);
    mEnemy.stats->SetStat(game::STAT_LIFE, 100.0f);
    std::snprintf(mEnemy.entity.mName, sizeof(mEnemy.entity.mName), "Grunt");
    for (TestEntity* e : {&mPlayer, &mEnemy}) {
      e->entity.mChannel.RegisterCallback<game::TMsgGetEntityZonePos>(&mWorld, &TWorld::OnZone);
      e->entity.mChannel.RegisterCallback<game::TMsgEntityExposed>(&mWorld, &TWorld::OnExposed);
    }
  }
  void TearDown() override {
    mElements.clear();
    game::CGameParams::Get()->Release();
    OverlayTest::TearDown();
  }
  static void SetParam(u32 stat, float v) { game::CGameParams::Get()->GetData()->mGlobalStats.SetStat(stat, v); }
  game::CPlayerInfoOverlay* Overlay(const char* more = "") {
    auto* o = Make<game::CPlayerInfoOverlay>(
        &game::CreatePlayerInfoOverlay,
        std::string("{ .enemy_color [ 255 0 0 ] .my_team_color [ 0 0 255 ] .boss_color [ 255 255 0 ]"
                    "  .Sprites { .marker { .file \"g/marker\" } .confused { .file \"g/confused\" } } ") +
            more + " }");
    return o;
  }
  void Spawn(game::CPlayerInfoOverlay*, const V3& enemyHead) {
    mWorld.heads[0] = V3(0, -1, 0);
    mWorld.heads[5] = enemyHead;
    mLevel->SendMessage(game::TMsgPlayerCreated{qotNetInt64(1LL), &mPlayer.entity, 1});
    mLevel->SendMessage(game::TMsgEntityCreated{0, &mEnemy.entity, game::CPositionDesc(enemyHead)});
  }
  const game::CPlayerInfoOverlay::Data::TPlayerInfo& Info(game::CPlayerInfoOverlay* o, u32 i) {
    return o->GetData()->mInfos[i];
  }
  // The enemy tagged "elite", a tag that gives it the icon "g/tagicon" (6 x 10).
  game::CPlayerInfoOverlay* EliteOverlay() {
    Sizes()["g/tagicon"] = {6, 10};
    auto* o = Overlay(".by_tag { .elite { .icon \"g/tagicon\" } }");
    auto* tags = cfg::CreateObject<game::CTagList>(0);
    tags->Add(game::CTagList::TTag("elite"));
    mEnemy.entity.AddComponent(tags);
    return o;
  }
  void HitEnemy(float lifeAfter, float damage) {
    game::TMsgDamageDone hit;
    hit.mVictimId = 5;
    hit.mLife = lifeAfter;
    hit.mDamage = damage;
    mLevel->SendMessage(hit);
  }
  std::vector<TDrawCall> Markers(const std::vector<TDrawCall>& calls) {
    std::vector<TDrawCall> out;
    for (const TDrawCall& c : calls)
      if (c.kind == TDrawCall::kSprite && c.size == V2(16, 16)) out.push_back(c);
    return out;
  }

  TWorld mWorld;
  TestEntity mPlayer{game::ENTITY_TYPE_PLAYER, 0};
  TestEntity mEnemy{game::ENTITY_TYPE_ENEMY, 5, {"character"}};
};

TEST_F(InfoOverlayTest, NameInSightAndHealthBarAfterDamage) {
  auto* o = Overlay();
  Spawn(o, V3(0, 10, 0));
  ASSERT_EQ(o->GetData()->mInfos.size(), 2u);
  EXPECT_EQ(o->GetData()->mInfos[1].mColour, GColor<float>(1, 0, 0, 1));  // another faction
  EXPECT_EQ(o->GetData()->mDefaultFadeTime, 1000);  // 1.5 s: whole seconds only
  mWorld.rayHits = 5;
  Frame(o, 601);  // past any first visibility delay: the test runs, the character is seen
  EXPECT_TRUE(Info(o, 1).mLineOfSight);
  ASSERT_FALSE(mWorld.exposed.empty());
  EXPECT_EQ(mWorld.exposed.back().mKind, 3);
  EXPECT_EQ(mWorld.exposed.back().mDurationMs, 1000);
  EXPECT_EQ(mWorld.exposed.back().mExposerId, 5u);
  auto calls = Frame(o, 16);
  ASSERT_EQ(mDrawer->texts, std::vector<std::string>{"Grunt"});
  auto sprites = mDrawer->Of(TDrawCall::kSprite);
  ASSERT_EQ(sprites.size(), 1u);
  EXPECT_NEAR(sprites[0].at.x, 240.0f, 1e-3f);
  EXPECT_NEAR(sprites[0].at.y, 160.0f, 1e-3f);  // no marker, bar or confusion: no lift
  EXPECT_FLOAT_EQ(sprites[0].colour.r, 1.0f);

  game::TMsgDamageDone hit;
  hit.mVictimId = 5;
  hit.mLife = 50.0f;
  hit.mDamage = 50.0f;
  mLevel->SendMessage(hit);
  calls = Frame(o, 500);
  const auto fills = mDrawer->Of(TDrawCall::kFill);
  ASSERT_EQ(fills.size(), 6u);  // background, four borders, the fill
  // 20 x 4 centred 5 units above the head point.
  EXPECT_NEAR(fills[0].at.x, 230.0f, 1e-3f);
  EXPECT_NEAR(fills[0].at.y, 160.0f - 5.0f - 2.0f, 1e-3f);
  EXPECT_EQ(fills[0].size, V2(20, 4));
  EXPECT_EQ(fills[5].size, V2(9, 3));  // half of 19
  EXPECT_FLOAT_EQ(fills[0].colour.r, 0.5f);  // the background at half the colour
  // The name rises above the bar.
  EXPECT_NEAR(mDrawer->Of(TDrawCall::kSprite)[0].at.y, 160.0f - 15.0f, 1e-3f);
  // A hit's bar fades over "health_bar_time_to_hide" (1 s), a kill's over "health_bar_time_to_die" (2 s).
  EXPECT_NEAR(Info(o, 1).mBarAlpha, 0.5f, 1e-5f);
  hit.mLife = 0.0f;
  mLevel->SendMessage(hit);
  Frame(o, 500);
  EXPECT_NEAR(Info(o, 1).mBarAlpha, 0.75f, 1e-5f);
}

TEST_F(InfoOverlayTest, MarkersBehindAndOnEveryBorder) {
  auto* o = Overlay();
  mPlayer.stats->SetStat(game::STAT_ENEMY_MARKERS_ENABLED, 1.0f);
  Spawn(o, V3(3, -10, 0));
  mWorld.rayHits = 5;
  Frame(o, 601);
  // Behind the camera: no name, no bar, the marker on the bottom edge on the same side, turned 0.
  auto calls = Frame(o, 16);
  EXPECT_TRUE(mDrawer->Of(TDrawCall::kFill).empty());
  auto markers = Markers(calls);
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_FLOAT_EQ(markers[0].at.y, 320.0f);
  EXPECT_GT(markers[0].at.x, 240.0f);
  EXPECT_EQ(markers[0].angle, 0.0f);
  EXPECT_TRUE(mDrawer->texts.empty());

  struct Case {
    V3 head;
    V2 at;
    float rotation;
  } cases[] = {
      {V3(0, 10, 0), V2(240, 160), 0.0f},            // in view: over the head, upright
      {V3(30, 10, -1), V2(480, -1), 3 * kPi / 2},    // right edge
      {V3(-30, 10, -1), V2(0, -1), kPi / 2},         // left edge
      {V3(1, 10, 30), V2(-1, 0), kPi},               // top edge
      {V3(1, 10, -30), V2(-1, 320), 0.0f},           // bottom edge
  };
  for (const Case& c : cases) {
    mWorld.heads[5] = c.head;
    markers = Markers(Frame(o, 16));
    ASSERT_EQ(markers.size(), 1u);
    if (c.at.x >= 0) {
      EXPECT_NEAR(markers[0].at.x, c.at.x, 1e-3f) << c.head.x << " " << c.head.z;
    }
    if (c.at.y >= 0) {
      EXPECT_NEAR(markers[0].at.y, c.at.y, 1e-3f) << c.head.x << " " << c.head.z;
    }
    EXPECT_NEAR(markers[0].angle, c.rotation, 1e-5f) << c.head.x << " " << c.head.z;
  }
  // A dead character has no marker.
  mEnemy.stats->SetStat(game::STAT_LIFE, 0.0f);
  EXPECT_TRUE(Markers(Frame(o, 16)).empty());
}

TEST_F(InfoOverlayTest, MarkersBlinkBelowTheThresholdAndAZeroPeriodDoesNotDivide) {
  mPlayer.stats->SetStat(game::STAT_ENEMY_MARKERS_ENABLED, 0.25f);
  auto* o = Overlay();
  Spawn(o, V3(0, 10, 0));
  std::vector<size_t> shown;
  for (int i = 0; i < 10; ++i) shown.push_back(Markers(Frame(o, 100)).size());
  // Clock 100..1000: hidden while (clock mod 500) < 250.
  EXPECT_EQ(shown, (std::vector<size_t>{0, 0, 1, 1, 0, 0, 0, 1, 1, 0}));

  SetParam(game::STAT_PLAYER_OVERLAY_MARKER_BLINK_PERIOD, 0.0f);
  auto* steady = Overlay();
  mLevel->SendMessage(game::TMsgEntityCreated{0, &mEnemy.entity, game::CPositionDesc()});
  mLevel->SendMessage(game::TMsgPlayerCreated{qotNetInt64(1LL), &mPlayer.entity, 1});
  EXPECT_EQ(Markers(Frame(steady, 100)).size(), 1u);
  EXPECT_EQ(Markers(Frame(steady, 100)).size(), 1u);
}

TEST_F(InfoOverlayTest, RespawnsKeepTheirInfoAndTagsColour) {
  auto* o = Overlay(".by_tag { .elite { .color [ 0 255 0 ] .draw_name false .fade_time 300 } .plain 5 }");
  TestEntity remote(game::ENTITY_TYPE_NETWORK_PLAYER, 0x20000000);
  TestEntity again(game::ENTITY_TYPE_NETWORK_PLAYER, 0x20000000);
  mLevel->SendMessage(game::TMsgPlayerCreated{qotNetInt64(9LL), &remote.entity, 0});
  mLevel->SendMessage(game::TMsgPlayerCreated{qotNetInt64(9LL), &again.entity, 0});
  EXPECT_EQ(o->GetData()->mInfos.size(), 1u);
  TestEntity bot1(game::ENTITY_TYPE_ENEMY, 0x20000001);
  TestEntity bot2(game::ENTITY_TYPE_ENEMY, 0x20000002, {}, {"elite"});
  mLevel->SendMessage(game::TMsgPlayerCreated{qotNetInt64(-1LL), &bot1.entity, 0});
  mLevel->SendMessage(game::TMsgEntityCreated{0, &bot2.entity, game::CPositionDesc()});
  ASSERT_EQ(o->GetData()->mInfos.size(), 3u);
  const auto& elite = Info(o, 2);
  EXPECT_EQ(elite.mColour, GColor<float>(0, 1, 0, 1));
  EXPECT_FALSE(elite.mDrawName);
  EXPECT_EQ(elite.mFadeTime, 300);
  EXPECT_EQ(Info(o, 1).mFadeTime, 1000);
  // A player's own id (low bits clear) announced as an entity is not a second record.
  mLevel->SendMessage(game::TMsgEntityCreated{0, &again.entity, game::CPositionDesc()});
  EXPECT_EQ(o->GetData()->mInfos.size(), 3u);
}

TEST_F(InfoOverlayTest, ConfusionExposureAndTheGadgetBar) {
  SetParam(game::STAT_GADGET_BAR_PIXELS_WIDTH, 60.0f);
  SetParam(game::STAT_GADGET_BAR_PIXELS_HEIGHT, 6.0f);
  auto* o = Overlay();
  mEnemy.stats->SetStat(game::STAT_CONFUSED, 1.0f);
  Spawn(o, V3(0, 10, 0));
  // Not in sight: the confused icon is drawn, but clear.
  auto calls = Frame(o, 16);
  auto sprites = mDrawer->Of(TDrawCall::kSprite);
  ASSERT_EQ(sprites.size(), 1u);
  EXPECT_EQ(sprites[0].size, V2(8, 8));
  EXPECT_EQ(sprites[0].colour.a, 0.0f);
  EXPECT_TRUE(mDrawer->texts.empty());
  // Exposed by someone else: the longest exposure counts.
  mLevel->SendMessage(game::TMsgEntityExposed{2, 5u, 300, 9u});
  EXPECT_EQ(Info(o, 1).mExposure, 300);
  mLevel->SendMessage(game::TMsgEntityExposed{2, 5u, 100, 9u});  // a shorter one does not shorten it
  EXPECT_EQ(Info(o, 1).mExposure, 300);
  // The name is only wanted in sight: the exposure holds the fade timer full, and counts down only
  // in frames where the name could be drawn.
  Frame(o, 100);
  EXPECT_EQ(Info(o, 1).mFadeTimer, 1000);
  EXPECT_EQ(Info(o, 1).mExposure, 300);
  // The local player's gadget bar while a special ability runs, in the team colour.
  mPlayer.stats->SetStat(game::STAT_INVISIBILITY, 0.5f);
  mWorld.heads[0] = V3(0, 10, 0);
  calls = Frame(o, 16);
  std::vector<TDrawCall> team;
  for (const TDrawCall& c : mDrawer->Of(TDrawCall::kFill))
    if (c.colour.b > 0.0f) team.push_back(c);
  ASSERT_EQ(team.size(), 6u);
  EXPECT_EQ(team[0].size, V2(30, 3));
  EXPECT_NEAR(team[0].at.y, 160.0f - 5.0f - 1.5f, 1e-3f);
  EXPECT_EQ(team[5].size.x, float(s32(29 * 0.5f)));
}

// A character announced while the overlay walks its records (here by the level's ray test) joins
// the list without the walk losing its place.
TEST_F(InfoOverlayTest, CharactersAnnouncedDuringTheWalkJoinSafely) {
  auto* o = Overlay();
  Spawn(o, V3(0, 10, 0));
  std::vector<std::unique_ptr<TestEntity>> crowd;
  mWorld.rayHits = 5;
  mWorld.duringRay = [&] {
    for (int i = 0; i < 40; ++i) {
      crowd.push_back(std::make_unique<TestEntity>(game::ENTITY_TYPE_ENEMY, 0x30000000 + s32(crowd.size()) + 1));
      mLevel->SendMessage(game::TMsgEntityCreated{0, &crowd.back()->entity, game::CPositionDesc()});
    }
  };
  Frame(o, 601);
  mWorld.duringRay = nullptr;
  EXPECT_GE(o->GetData()->mInfos.size(), 42u);
  EXPECT_TRUE(Info(o, 1).mLineOfSight);
  // Gone characters leave one a frame.
  const size_t count = o->GetData()->mInfos.size();
  crowd.clear();
  Frame(o, 16);
  EXPECT_EQ(o->GetData()->mInfos.size(), count - 1);
}

TEST_F(InfoOverlayTest, BossesGetTheirColourAndIconAboveTheName) {
  auto* o = Overlay();
  mEnemy.stats->SetStat(game::STAT_BOT_IS_BOSS, 1.0f);
  Spawn(o, V3(0, 10, 0));
  EXPECT_EQ(Info(o, 1).mColour, GColor<float>(1, 1, 0, 1));
  mWorld.rayHits = 5;
  Frame(o, 601);
  Frame(o, 16);
  const auto sprites = mDrawer->Of(TDrawCall::kSprite);
  ASSERT_EQ(sprites.size(), 2u);  // the name, then the boss icon 20 above it
  EXPECT_NEAR(sprites[1].at.y, sprites[0].at.y - 20.0f, 1e-3f);
  EXPECT_EQ(sprites[1].colour, GColor<float>(1, 1, 1, 1));
  // A character of the local faction is in the team colour.
  TestEntity friendBot(game::ENTITY_TYPE_ENEMY, 0x00000009);
  friendBot.stats->SetStat(game::STAT_FACTION, 1.0f);
  mLevel->SendMessage(game::TMsgEntityCreated{0, &friendBot.entity, game::CPositionDesc()});
  EXPECT_EQ(Info(o, 2).mColour, GColor<float>(0, 0, 1, 1));
}

// An ally near the local player counts as in sight without a ray test; one farther away does not.
TEST_F(InfoOverlayTest, AlliesCloseByAreInSight) {
  SetParam(game::STAT_PLAYER_OVERLAY_ALLY_MIN_DIST, 5.0f);
  auto* o = Overlay();
  mPlayer.entity.AddComponent(cfg::CreateObject<game::CMotor>(0, {}, 0, nullptr, game::CPositionDesc(V3(0, 0, 0)),
                                                              mPlayer.stats, nullptr, game::ENTITY_TYPE_PLAYER));
  TestEntity nearAlly(game::ENTITY_TYPE_ENEMY, 0x00000011);
  TestEntity farAlly(game::ENTITY_TYPE_ENEMY, 0x00000012);
  for (auto [ally, y] : {std::pair{&nearAlly, 4.0f}, std::pair{&farAlly, 6.0f}}) {
    ally->stats->SetStat(game::STAT_FACTION, 1.0f);
    ally->entity.AddComponent(cfg::CreateObject<game::CMotor>(0, {}, ally->entity.mId, nullptr,
                                                              game::CPositionDesc(V3(0, y, 0)), ally->stats, nullptr,
                                                              game::ENTITY_TYPE_ENEMY));
  }
  Spawn(o, V3(0, 10, 0));
  mLevel->SendMessage(game::TMsgEntityCreated{0, &nearAlly.entity, game::CPositionDesc()});
  mLevel->SendMessage(game::TMsgEntityCreated{0, &farAlly.entity, game::CPositionDesc()});
  Frame(o, 16);
  ASSERT_EQ(o->GetData()->mInfos.size(), 4u);
  EXPECT_TRUE(Info(o, 2).mLineOfSight);
  EXPECT_EQ(Info(o, 2).mFadeTimer, 1000);
  EXPECT_FALSE(Info(o, 3).mLineOfSight);
  EXPECT_FALSE(Info(o, 1).mLineOfSight);  // the enemy is not an ally
}

TEST_F(InfoOverlayTest, ATagsIconHangsLeftOfItsPointAboveTheName) {
  auto* o = EliteOverlay();
  Spawn(o, V3(0, 10, 0));
  EXPECT_EQ(Info(o, 1).mIconSprite.mOffsetX, 6.0f);
  EXPECT_EQ(Info(o, 1).mIconSprite.mOffsetY, 5.0f);
  mWorld.rayHits = 5;
  Frame(o, 601);
  Frame(o, 16);
  const auto sprites = mDrawer->Of(TDrawCall::kSprite);
  ASSERT_EQ(sprites.size(), 2u);
  EXPECT_EQ(sprites[1].size, V2(6, 10));
  EXPECT_NEAR(sprites[1].at.y, sprites[0].at.y - 20.0f, 1e-3f);
}

struct TParty : game::CWeakRefTarget {
  qotNetInt64 member{5LL};
  void OnQuery(const game::TMsgQueryPlayerInLocalSquad* m) {
    const_cast<game::TMsgQueryPlayerInLocalSquad*>(m)->mInSquad = m->mNetId == member;
  }
};

// Teammates in the local player's squad (the party's answer on "Application") take the squad colour,
// other teammates the team colour.
TEST_F(InfoOverlayTest, TheSquadColourComesFromTheParty) {
  game::CChannel application("Application");
  TParty party;
  application.RegisterCallback<game::TMsgQueryPlayerInLocalSquad>(&party, &TParty::OnQuery);
  auto* o = Overlay(".my_squad_color [ 0 255 0 ]");
  mLevel->SendMessage(game::TMsgPlayerCreated{qotNetInt64(1LL), &mPlayer.entity, 1});
  TestEntity mate(game::ENTITY_TYPE_NETWORK_PLAYER, 0x20000000);
  TestEntity other(game::ENTITY_TYPE_NETWORK_PLAYER, 0x30000000);
  for (TestEntity* e : {&mate, &other}) e->stats->SetStat(game::STAT_FACTION, 1.0f);
  mLevel->SendMessage(game::TMsgPlayerCreated{qotNetInt64(5LL), &mate.entity, 0});
  mLevel->SendMessage(game::TMsgPlayerCreated{qotNetInt64(6LL), &other.entity, 0});
  ASSERT_EQ(o->GetData()->mInfos.size(), 3u);
  EXPECT_EQ(Info(o, 1).mColour, GColor<float>(0, 1, 0, 1));
  EXPECT_TRUE(Info(o, 1).mInLocalSquad);
  EXPECT_EQ(Info(o, 2).mColour, GColor<float>(0, 0, 1, 1));
}

// The local player destroyed by a listener while the overlay walks (here during an enemy's ray
// test): the allies after it no longer measure their distance from its freed motor.
TEST_F(InfoOverlayTest, TheLocalPlayerDestroyedDuringTheWalk) {
  SetParam(game::STAT_PLAYER_OVERLAY_ALLY_MIN_DIST, 5.0f);
  auto* o = Overlay();
  auto local = std::make_unique<TestEntity>(game::ENTITY_TYPE_PLAYER, 0x10000000);
  local->stats->SetStat(game::STAT_FACTION, 2.0f);
  local->entity.AddComponent(cfg::CreateObject<game::CMotor>(0, {}, 0, nullptr, game::CPositionDesc(V3(0, 0, 0)),
                                                             local->stats, nullptr, game::ENTITY_TYPE_PLAYER));
  TestEntity ally(game::ENTITY_TYPE_ENEMY, 0x10000003);
  ally.stats->SetStat(game::STAT_FACTION, 2.0f);
  ally.entity.AddComponent(cfg::CreateObject<game::CMotor>(0, {}, ally.entity.mId, nullptr,
                                                           game::CPositionDesc(V3(0, 4, 0)), ally.stats, nullptr,
                                                           game::ENTITY_TYPE_ENEMY));
  mLevel->SendMessage(game::TMsgPlayerCreated{qotNetInt64(1LL), &local->entity, 1});
  mLevel->SendMessage(game::TMsgEntityCreated{0, &mEnemy.entity, game::CPositionDesc()});
  mLevel->SendMessage(game::TMsgEntityCreated{0, &ally.entity, game::CPositionDesc()});
  ASSERT_EQ(o->GetData()->mInfos.size(), 3u);
  mWorld.heads[5] = V3(0, 10, 0);
  mWorld.rayHits = -1;  // level geometry: nobody is seen by the ray
  mWorld.duringRay = [&] { local.reset(); };
  Frame(o, 601);
  mWorld.duringRay = nullptr;
  EXPECT_FALSE(Info(o, 2).mLineOfSight);  // no local player left to stand close to
  Frame(o, 16);
  EXPECT_EQ(o->GetData()->mInfos.size(), 2u);  // its record leaves
}

// The party answering the squad query may itself announce characters: the record being filled is
// looked up again after the answer.
TEST_F(InfoOverlayTest, CharactersAnnouncedDuringTheSquadQuery) {
  game::CChannel application("Application");
  struct TBusyParty : game::CWeakRefTarget {
    game::CChannel* level = nullptr;
    std::vector<std::unique_ptr<TestEntity>> crowd;
    void OnQuery(const game::TMsgQueryPlayerInLocalSquad* m) {
      const_cast<game::TMsgQueryPlayerInLocalSquad*>(m)->mInSquad = true;
      if (!crowd.empty()) return;
      for (int i = 0; i < 40; ++i) {
        crowd.push_back(std::make_unique<TestEntity>(game::ENTITY_TYPE_ENEMY, 0x30000001 + i));
        level->SendMessage(game::TMsgEntityCreated{0, &crowd.back()->entity, game::CPositionDesc()});
      }
    }
  } party;
  party.level = mLevel.get();
  application.RegisterCallback<game::TMsgQueryPlayerInLocalSquad>(&party, &TBusyParty::OnQuery);
  auto* o = Overlay(".my_squad_color [ 0 255 0 ]");
  mLevel->SendMessage(game::TMsgPlayerCreated{qotNetInt64(1LL), &mPlayer.entity, 1});
  ASSERT_EQ(o->GetData()->mInfos.size(), 41u);
  EXPECT_TRUE(Info(o, 0).mInLocalSquad);
  EXPECT_EQ(Info(o, 0).mColour, GColor<float>(0, 1, 0, 1));
  EXPECT_EQ(Info(o, 0).mNetId, qotNetInt64(1LL));
}

// A hurt character's icon goes with its bar: behind the camera (or on its plane) neither is drawn.
TEST_F(InfoOverlayTest, AnIconIsNotDrawnBehindTheCamera) {
  auto* o = EliteOverlay();
  Spawn(o, V3(0, 10, 0));
  HitEnemy(50.0f, 50.0f);
  Frame(o, 16);
  EXPECT_EQ(mDrawer->Of(TDrawCall::kSprite).size(), 1u);  // in front: the icon at the bar's left edge
  EXPECT_EQ(mDrawer->Of(TDrawCall::kFill).size(), 6u);
  for (const V3& head : {V3(0, -10, 0), V3(5, 0, 0)}) {  // behind; on the camera's plane
    mWorld.heads[5] = head;
    HitEnemy(50.0f, 50.0f);
    Frame(o, 16);
    EXPECT_TRUE(mDrawer->Of(TDrawCall::kFill).empty()) << head.y;
    EXPECT_TRUE(mDrawer->Of(TDrawCall::kSprite).empty()) << head.y;
  }
}

// Bar sizes from game data far past any int are drawn at the largest int, not overflowed.
TEST_F(InfoOverlayTest, HugeBarSizesFromTheGameData) {
  SetParam(game::STAT_HEALTH_BAR_PIXELS_WIDTH, 1e30f);
  SetParam(game::STAT_HEALTH_BAR_PIXELS_HEIGHT, -1e30f);
  SetParam(game::STAT_GADGET_BAR_PIXELS_WIDTH, 1e30f);
  SetParam(game::STAT_GADGET_BAR_PIXELS_HEIGHT, 1e30f);
  auto* o = Overlay();
  Spawn(o, V3(0, 10, 0));
  mPlayer.stats->SetStat(game::STAT_FORCE_FIELD, 1.0f);
  mWorld.heads[0] = V3(0, 10, 0);
  HitEnemy(50.0f, 50.0f);
  Frame(o, 16);
  const auto fills = mDrawer->Of(TDrawCall::kFill);
  ASSERT_EQ(fills.size(), 12u);  // the gadget bar, the health bar
  EXPECT_EQ(fills[0].size.x, float(INT32_MAX));
  for (const TDrawCall& c : fills) EXPECT_LE(std::fabs(c.size.y), float(INT32_MAX));
}

TEST_F(InfoOverlayTest, ZeroTimesZeroLifeMissingSpritesAndNoCamera) {
  SetParam(game::STAT_HEALTH_BAR_TIME_TO_HIDE, 0.0f);
  SetParam(game::STAT_HEALTH_BAR_TIME_TO_DIE, 0.0f);
  mEnemy.stats->SetStat(game::STAT_LIFE, 0.0f);  // no full length for the bar
  mPlayer.stats->SetStat(game::STAT_ENEMY_MARKERS_ENABLED, 1.0f);
  mEnemy.stats->SetStat(game::STAT_CONFUSED, 1.0f);
  auto* bare = Make<game::CPlayerInfoOverlay>(&game::CreatePlayerInfoOverlay, "{ }");
  Spawn(bare, V3(0, 10, 0));
  game::TMsgDamageDone hit;
  hit.mVictimId = 5;
  hit.mLife = 10.0f;
  hit.mDamage = 5.0f;
  mLevel->SendMessage(hit);
  const auto calls = Frame(bare, 16);
  const auto fills = mDrawer->Of(TDrawCall::kFill);
  ASSERT_EQ(fills.size(), 6u);
  EXPECT_EQ(fills[5].size.x, 0.0f);  // life over an initial life of 0: an empty fill
  for (const TDrawCall& c : calls) EXPECT_TRUE(std::isfinite(c.colour.a));
  EXPECT_EQ(Info(bare, 1).mBarAlpha, 0.0f);  // a bar time of 0 hides it at once
  EXPECT_TRUE(mDrawer->Of(TDrawCall::kSprite).empty());  // no marker nor confused sprite in the list

  game::SetHUDCameraSource(&NoCamera);
  mLevel->SendMessage(hit);
  EXPECT_TRUE(Frame(bare, 16).empty());
  EXPECT_EQ(Info(bare, 1).mBarAlpha, 1.0f);  // no time passed without a camera
}

}  // namespace
}  // namespace qoz::test

namespace qoz::test {
namespace {

// The golden overlay frame: over a grey screen (a fade that keeps its colour), a hurt enemy in view
// with its health bar and marker over its head, a second enemy off the right edge whose marker (wider
// than high) stands turned on the border, and the letterbox bars half grown. The grey is what makes the
// black bars show in the colours compared.
TEST_F(InfoOverlayTest, GoldenOverlayFrame) {
  Sizes()["g/marker"] = {16, 8};
  SetParam(game::STAT_HEALTH_BAR_TIME_TO_HIDE, 100.0f);  // the bar stays nearly opaque
  mPlayer.stats->SetStat(game::STAT_ENEMY_MARKERS_ENABLED, 1.0f);
  auto* o = Make<game::CPlayerInfoOverlay>(
      &game::CreatePlayerInfoOverlay,
      "{ .enemy_color [ 255 0 0 ] .Sprites { .marker { .file \"g/marker\" .CenterX center .CenterY center } } }");
  TestEntity far(game::ENTITY_TYPE_ENEMY, 6, {"character"});
  far.stats->SetStat(game::STAT_FACTION, 2.0f);
  far.stats->SetStat(game::STAT_LIFE, 100.0f);
  far.entity.mChannel.RegisterCallback<game::TMsgGetEntityZonePos>(&mWorld, &TWorld::OnZone);
  mWorld.heads[6] = V3(30, 10, -2);
  Spawn(o, V3(-2, 10, -1));
  mLevel->SendMessage(game::TMsgEntityCreated{0, &far.entity, game::CPositionDesc()});
  game::TMsgDamageDone hit;
  hit.mVictimId = 5;
  hit.mLife = 25.0f;
  hit.mDamage = 75.0f;
  mLevel->SendMessage(hit);
  auto* bars = Make<game::CBlackBars>(&game::CreateBlackBars, "{ .bar_size 0.1 .transition_time 400 }");
  mLevel->SendMessage(game::TMsgBlackBars{true});
  auto* grey = Make<game::CFadeScreen>(&game::CreateFadeScreen, "{ }");
  mLevel->SendMessage(game::TMsgFadeScreen{2, 0.0f, false, GColor<float>(0.5f, 0.5f, 0.5f, 1.0f)});
  mWorld.rayHits = 5;
  Frame(o, 601);  // the near one is seen

  mHud->GetCarpet()->BeginFrame();
  grey->Update(16);
  o->Update(16);
  bars->Update(200);
  std::vector<u8> rgba;
  ASSERT_TRUE(Draw(rgba));
  // The near enemy: head at (208, 176); bar 20 x 4 centred 40 units up (a marker is shown), the
  // fill a quarter of 19 in red over the dark background; the marker over the head in blue.
  EXPECT_NEAR(At(rgba, 201, 136).r, 253, 3);
  EXPECT_NEAR(At(rgba, 214, 136).r, 127, 3);
  EXPECT_EQ(At(rgba, 208, 176).b, 255);
  EXPECT_NEAR(At(rgba, 208 + 9, 176).b, 128, 2);  // the grey beside it
  // The far enemy's marker: centred on the right border, turned upright (8 wide, 16 high).
  EXPECT_EQ(At(rgba, 478, 192 + 6).b, 255);
  EXPECT_NEAR(At(rgba, 470, 192).b, 128, 2);
  // The bars: 24 units of black at 0.75 over the top and bottom edges, a quarter of the grey left.
  for (const int y : {0, 23, 296, 319}) EXPECT_NEAR(At(rgba, 100, y).g, 32, 3) << y;
  for (const int y : {24, 160, 295}) EXPECT_NEAR(At(rgba, 100, y).g, 128, 2) << y;
  ExpectGolden(rgba, 480, 320, std::string(QOZ_TEST_DATA) + "/hud/golden_overlay_frame.png",
               "golden_overlay_frame_actual.png");
}

}  // namespace
}  // namespace qoz::test
