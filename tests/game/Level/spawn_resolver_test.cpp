// The spawn resolver: points and groups gathered from the level, the forced point, free-for-all and
// team choices (groups, reuse, enemy distance, deaths and invasion), jitter and facing.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Data/CDeviceProfiles.h"
#include "Data/CGameParams.h"
#include "Data/GameMath.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/CEntity.h"
#include "Entities/CMotor.h"
#include "Entities/ComponentMessages.h"
#include "Level/CSpawnResolver.h"
#include "Level/LevelMessages.h"
#include "Level/MatchMessages.h"
#include "DrawQueue.h"
#include "LevelFixture.h"
#include "sal/clock.h"

namespace qoz::test {
namespace {

using namespace game;
using TVec = GVec3<float>;

const char* const kLibrary =
    "{ .entities {"
    "  .hero { .type player .stats { .faction [ 0 ] } }"
    "  .spawn { .type spawn_point }"
    "} }";

// The game clock, driven by the test.
s64 gNowMs = 0;
void TestClock(s64& seconds, s64& microseconds) {
  seconds = gNowMs / 1000;
  microseconds = (gNowMs % 1000) * 1000;
}

// The match configuration module and the game module's faction answers.
class MatchAnswers : public CWeakRefTarget {
 public:
  MatchAnswers(CChannel* application, CChannel* level) {
    application->RegisterCallback<TMsgQueryMatchConfig>(this, &MatchAnswers::OnConfig);
    level->RegisterCallback<TMsgQueryPlayerFaction>(this, &MatchAnswers::OnFaction);
  }
  void OnConfig(const TMsgQueryMatchConfig* msg) {
    if (msg->mConfig && mode != -2) msg->mConfig->mMatchMode = mode;
  }
  void OnFaction(const TMsgQueryPlayerFaction* msg) {
    auto it = factions.find(msg->mPlayerId.GetValue());
    if (it != factions.end()) const_cast<TMsgQueryPlayerFaction*>(msg)->mFaction = it->second;
  }
  s32 mode = -2;  // -2: unanswered
  std::map<s64, u16> factions;
};

class SpawnResolverTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    ASSERT_TRUE(LoadEntities("library.txt", kLibrary));
    CGameParams* params = CGameParams::Get();
    params->CreateData();
    datatest::TextRes doc(
        "{ .unlock_price_mods { } .stats { .respawn_invasion_dist [ 3 ] .respawn_reuse_time_in_secs [ 5 ]"
        "  .deaths_to_change_respawn_group [ 3 ] .respawn_invasion_players_count [ 2 ] } }");
    ASSERT_TRUE(params->Load(doc.root()));
    CDeviceProfiles::Get()->Load();
    ASSERT_EQ(params->GetParamByName("respawn_reuse_time_in_secs"), 5.0f);
    gNowMs = 100000;
    sal::SetClockSource(TestClock);
    ASSERT_TRUE(NewLevel()->Init(qotNetInt64(1LL), Desc("{ .scene \"scene.txt\" .modules [ ] }"), nullptr));
    answers = std::make_unique<MatchAnswers>(mApplication.get(), LevelChannel());
  }
  void TearDown() override {
    sal::SetClockSource(nullptr);
    resolver.reset();
    answers.reset();
    LevelTest::TearDown();
  }
  // Game time moves on by ms: the wall's clock and the level's, which ticks once at the new time.
  void Advance(s64 ms) {
    gNowMs += ms;
    levelMs += u32(ms);
    LevelChannel()->SendMessage(TMsgOnTick{++tick, levelMs});
  }
  // The wall's clock alone, as a loaded or unpaced run's: the level has not simulated that time.
  void AdvanceWallOnly(s64 ms) { gNowMs += ms; }
  u32 levelMs = 0, tick = 0;

  CEntity* Spawn(const char* name, const TVec& at, float heading = 0.0f) {
    TMsgCreateEntity msg;
    msg.mRequest = NextCreateRequest();
    std::strncpy(msg.mEntityName, name, sizeof msg.mEntityName - 1);
    std::strncpy(msg.mDescName, "spawn", sizeof msg.mDescName - 1);
    msg.mPlacement.mPosition = at;
    QuatFromAngleZ(msg.mPlacement.mOrientation, heading);
    RotateReferenceAxis(msg.mPlacement.mDirection, msg.mPlacement.mOrientation);
    LevelChannel()->SendMessage(msg);
    return mLevel->GetEntityMgr()->FindEntity(msg.mEntityId);
  }
  CEntity* Player(u16 faction, const TVec& at) {
    TMsgCreateEntity msg;
    msg.mRequest = NextCreateRequest();
    std::strncpy(msg.mDescName, "hero", sizeof msg.mDescName - 1);
    msg.mPlacement.mPosition = at;
    LevelChannel()->SendMessage(msg);
    CEntity* e = mLevel->GetEntityMgr()->FindEntity(msg.mEntityId);
    if (e) e->mChannel.SendMessage(TMsgSetStat{STAT_FACTION, float(faction), false});
    return e;
  }
  CSpawnResolver* Collect() {
    resolver = std::make_unique<CSpawnResolver>(LevelChannel());
    CPositionDesc def(TVec(7, 7, 7));
    resolver->CollectSpawnPoints(def);
    return resolver.get();
  }
  // The name of the point a placement came from (within the jitter), "default" for the default.
  std::string PointOf(const CPositionDesc& at) {
    if (at.mPosition == TVec(7, 7, 7)) return "default";
    for (const CSpawnResolver::TSpawnPoint* p : resolver->GetPoints()) {
      const TVec& q = p->mPlacement.mPosition;
      if (std::abs(q.x - at.mPosition.x) <= 0.1f && std::abs(q.y - at.mPosition.y) <= 0.1f && q.z == at.mPosition.z)
        return p->mName.c_str();
    }
    return "?";
  }
  std::string Choose(u16 faction, const dtl::vector<CEntity*>& players, int* result = nullptr) {
    CPositionDesc out;
    const int r = resolver->GetSpawnPosition(faction, players, &out);
    if (result) *result = r;
    return PointOf(out);
  }
  void Kill(s64 playerId) {
    TMsgPlayerKilled killed;
    killed.mVictimNetId = qotNetInt64((long long)playerId);
    LevelChannel()->SendMessage(killed);
  }

  DrawQueue draws;
  std::unique_ptr<MatchAnswers> answers;
  std::unique_ptr<CSpawnResolver> resolver;
};

TEST_F(SpawnResolverTest, PointsFormGroupsByTheLetterAfterTheMarker) {
  Spawn("Spawn_Point_A1", {0, 0, 1});
  Spawn("spawn_point_b2", {10, 0, 0});
  Spawn("spawn_point_1", {5, 5, 0});
  Spawn("north_SPAWN_POINT_a2", {2, 4, 3});
  Spawn("spawn_point_", {1, 1, 1});
  Spawn("spawn_point_za", {-4, -4, 0});
  Player(0, {3, 3, 0});  // not a spawn point
  CSpawnResolver* r = Collect();

  std::vector<std::string> names;
  for (const auto* p : r->GetPoints()) names.push_back(p->mName.c_str());
  EXPECT_EQ(names, (std::vector<std::string>{"Spawn_Point_A1", "spawn_point_b2", "spawn_point_1",
                                             "north_SPAWN_POINT_a2", "spawn_point_", "spawn_point_za"}));
  struct {
    char letter;
    std::vector<std::string> points;
    TVec centre;
  } const groups[] = {{'a', {"Spawn_Point_A1", "north_SPAWN_POINT_a2"}, {1, 2, 2}},
                      {'b', {"spawn_point_b2"}, {10, 0, 0}},
                      {'z', {"spawn_point_za"}, {-4, -4, 0}}};
  for (const auto& g : groups) {
    SCOPED_TRACE(g.letter);
    const CSpawnResolver::TSpawnGroup* group = r->FindGroup(g.letter);
    ASSERT_NE(group, nullptr);
    std::vector<std::string> points;
    for (const auto* p : group->mPoints) points.push_back(p->mName.c_str());
    EXPECT_EQ(points, g.points);
    EXPECT_EQ(group->mCentre, g.centre);
    EXPECT_EQ(group->mOwner, CSpawnResolver::kFreeGroup);
  }
  EXPECT_EQ(r->FindGroup('c'), nullptr);

  // Answers to another search add nothing; a new gathering starts again from the level.
  CEntity* extra = Spawn("spawn_point_c1", {0, 0, 0});
  LevelChannel()->SendMessage(TMsgEntityFound{NextEntitySearch(), extra});
  LevelChannel()->SendMessage(TMsgNoMoreEntitiesFound{NextEntitySearch()});
  EXPECT_EQ(r->GetPoints().size(), 6u);
  EXPECT_EQ(r->FindGroup('c'), nullptr);
  r->CollectSpawnPoints(CPositionDesc());
  EXPECT_EQ(r->GetPoints().size(), 7u);
  EXPECT_NE(r->FindGroup('c'), nullptr);
}

TEST_F(SpawnResolverTest, DefaultPlacementForcedPointAndMissingAnswers) {
  // No points at all.
  Collect();
  answers->mode = 1;
  int result = -1;
  EXPECT_EQ(Choose(0, {}, &result), "default");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(resolver->GetSpawnPosition(0, {}, nullptr), 0);

  Spawn("spawn_point_a1", {1, 0, 0}, 0.5f);
  Spawn("spawn_point_b1", {-1, 0, 0});
  Collect();
  // No answer to the match configuration, or a mode that is neither team nor free-for-all.
  for (s32 mode : {-2, 2}) {
    answers->mode = mode;
    EXPECT_EQ(Choose(0, {}, &result), "default");
    EXPECT_EQ(result, 0);
  }
  answers->mode = 1;
  // An empty name changes nothing; a name wins over every rule and keeps the point's placement whole.
  LevelChannel()->SendMessage(TMsgSetPlayerSpawn{});
  EXPECT_NE(Choose(0, {}), "default");
  TMsgSetPlayerSpawn forced;
  std::strcpy(forced.mName, "spawn_point_a1");
  LevelChannel()->SendMessage(forced);
  CPositionDesc out;
  EXPECT_EQ(resolver->GetSpawnPosition(0, {}, &out), 1);
  EXPECT_EQ(out.mPosition, TVec(1, 0, 0));
  EXPECT_NEAR(AngleZOfQuat(out.mOrientation), 0.5f, 1e-5f);
  std::strcpy(forced.mName, "nowhere");
  LevelChannel()->SendMessage(forced);
  EXPECT_EQ(Choose(0, {}, &result), "default");
  EXPECT_EQ(result, 0);
}

TEST_F(SpawnResolverTest, FreeForAllPointChoice) {
  Spawn("west", {-10, 0, 0});
  Spawn("middle", {0, 0, 0});
  Spawn("east", {10, 0, 0});
  Collect();
  answers->mode = 1;
  CEntity* nearWest = Player(1, {-9, 0, 0});
  CEntity* friendEast = Player(0, {9, 0, 0});

  // No other player: a point drawn uniformly (RandomInt over three points).
  DrawQueue::Draws() = {2, 1};
  EXPECT_EQ(Choose(0, {}), "east");
  EXPECT_EQ(Choose(0, {}), "middle");
  EXPECT_TRUE(DrawQueue::Draws().empty());

  // Steps of one faction-0 player's life, each a second after the last (reuse time 5 s). The clock
  // was installed at 0, younger than the reuse time: points never used count as free all the same.
  struct Step {
    const char* what;
    std::vector<CEntity*> players;
    const char* expected;
  } const steps[] = {
      {"farthest from the only enemy; the friend near east counts for nothing", {nearWest, friendEast}, "east"},
      {"east used 1 s ago: the farthest of the others", {nearWest, friendEast}, "middle"},
      {"east and middle recent: west, though the enemy stands on it", {nearWest}, "west"},
      {"every point recent: the one unused for longest", {nearWest}, "east"},
      {"no enemy: the point unused for longest, not a random one", {friendEast}, "middle"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    dtl::vector<CEntity*> players;
    for (CEntity* e : s.players) players.push_back(e);
    EXPECT_EQ(Choose(0, players), s.expected);
    Advance(1000);
  }
  // Every point free again: the enemy decides.
  Advance(5000);
  dtl::vector<CEntity*> enemy;
  enemy.push_back(nearWest);
  EXPECT_EQ(Choose(0, enemy), "east");
}

// The reuse time is the match's, which a loaded or unpaced run simulates in more or less of the
// wall's: a point used a second of match ago stays taken however long the wall clock took, and is
// free again once the match has run its five seconds however quickly.
TEST_F(SpawnResolverTest, AReuseTimeIsMeasuredOnTheMatchsClock) {
  Spawn("west", {-10, 0, 0});
  Spawn("east", {10, 0, 0});
  Collect();
  answers->mode = 1;
  dtl::vector<CEntity*> enemy;
  enemy.push_back(Player(1, {9, 0, 0}));
  Advance(1000);
  EXPECT_EQ(Choose(0, enemy), "west");
  // West is a second of match old: taken, so east, though the enemy stands on it.
  Advance(1000);
  AdvanceWallOnly(10000);
  EXPECT_EQ(Choose(0, enemy), "east");
  // Five seconds of match on, both are free: the farthest from the enemy again.
  Advance(5000);
  EXPECT_EQ(Choose(0, enemy), "west");
}

// The clock read in 32 signed bits passes its half-way mark after 24.8 days of running: a point never
// used is still the one unused for longest.
TEST_F(SpawnResolverTest, PastTheClocksHalfWayANeverUsedPointIsStillTheOldest) {
  Spawn("first", {-10, 0, 0});
  Spawn("second", {10, 0, 0});
  Collect();
  answers->mode = 1;
  dtl::vector<CEntity*> friendOnly;
  friendOnly.push_back(Player(0, {0, 0, 0}));
  Advance(0x80000000ll + 1000);
  EXPECT_EQ(Choose(0, friendOnly), "first");
  Advance(6000);
  EXPECT_EQ(Choose(0, friendOnly), "second");
}

TEST_F(SpawnResolverTest, JitterStaysWithinATenthAndFacingFollowsThePoint) {
  // At the origin the offsets are read exactly: added to other coordinates they would be rounded.
  Spawn("spot", {0, 0, 1.5f}, 1.0f);
  Collect();
  answers->mode = 1;
  dtl::vector<CEntity*> enemy;
  enemy.push_back(Player(1, {5, 5, 0}));
  // Lowest, middle and highest draws for x then y.
  const struct {
    int dx, dy;
    float lowX, highX, lowY, highY;
  } cases[] = {{0, 0, -0.1f, -0.1f, -0.1f, -0.1f},
               {0x7FFFFFFF, 0x7FFFFFFF, 0.0999f, 0.1f, 0.0999f, 0.1f},
               {0x7FFFFFFF, 0, 0.0999f, 0.1f, -0.1f, -0.1f},
               {0x40000000, 0x40000000, 0, 0, 0, 0}};
  for (const auto& c : cases) {
    DrawQueue::Draws() = {c.dx, c.dy};
    CPositionDesc out;
    out.mOrientation = TMathQuat(0.1f, 0.2f, 0.3f, 0.9f);
    ASSERT_EQ(resolver->GetSpawnPosition(0, enemy, &out), 1);
    const float dx = out.mPosition.x, dy = out.mPosition.y;
    EXPECT_GE(dx, c.lowX - 1e-6f);
    EXPECT_LE(dx, c.highX + 1e-6f);
    EXPECT_LT(dx, 0.1f);
    EXPECT_GE(dy, c.lowY - 1e-6f);
    EXPECT_LE(dy, c.highY + 1e-6f);
    EXPECT_LT(dy, 0.1f);
    EXPECT_EQ(out.mPosition.z, 1.5f);
    // Facing from the point's orientation; the caller's orientation is left alone.
    EXPECT_NEAR(out.mDirection.x, std::sin(1.0f), 1e-5f);
    EXPECT_NEAR(out.mDirection.y, -std::cos(1.0f), 1e-5f);
    EXPECT_NEAR(out.mDirection.z, 0.0f, 1e-5f);
    EXPECT_EQ(out.mOrientation.w, 0.9f);
    Advance(10000);
  }
}

class SpawnTeamsTest : public SpawnResolverTest {
 protected:
  void SetUp() override {
    SpawnResolverTest::SetUp();
    answers->mode = 0;
    answers->factions = {{1, 0}, {2, 1}};
  }
  // Groups a (two points) and b facing each other, and, when asked, c far north and d near the middle.
  void Arena(bool withFree) {
    Spawn("spawn_point_a1", {-10, 0, 0});
    Spawn("spawn_point_a2", {-10, 4, 0});
    Spawn("spawn_point_b1", {10, 0, 0});
    if (withFree) {
      Spawn("spawn_point_c1", {0, 20, 0});
      Spawn("spawn_point_d1", {0, 2, 0});
    }
    Collect();
  }
  char GroupOf(const std::string& point) { return point.size() > 12 ? point[12] : '?'; }
  char Owned(u16 faction) {
    for (char c = 'a'; c <= 'z'; ++c)
      if (const auto* g = resolver->FindGroup(c); g && g->mOwner == faction) return c;
    return 0;
  }
};

TEST_F(SpawnTeamsTest, FirstTeamsTakeAAndBByTheDraw) {
  Arena(true);
  for (const double u : {0.25, 0.5, 0.75}) {
    SCOPED_TRACE(u);
    // A new gathering forgets the owners.
    resolver->CollectSpawnPoints(CPositionDesc(TVec(7, 7, 7)));
    DrawQueue::Draws() = {DrawQueue::For(u)};
    const char first = GroupOf(Choose(0, {}));
    EXPECT_EQ(first, u <= 0.5 ? 'a' : 'b');
    EXPECT_EQ(GroupOf(Choose(1, {})), first == 'a' ? 'b' : 'a');
    EXPECT_EQ(Owned(0), first);
    EXPECT_EQ(resolver->FindGroup(first)->mDeathsLeft, 3);
    // The same faction keeps its group.
    EXPECT_EQ(GroupOf(Choose(0, {})), first);
  }
}

TEST_F(SpawnTeamsTest, DeathsMoveATeamToTheFreeGroupFarthestFromTheOthers) {
  Arena(true);
  DrawQueue::Draws() = {DrawQueue::For(0.25)};
  EXPECT_EQ(GroupOf(Choose(0, {})), 'a');
  EXPECT_EQ(GroupOf(Choose(1, {})), 'b');
  // Two deaths of faction 0 (player 1) and one of faction 1 (player 2): a still has one to take.
  Kill(1), Kill(2), Kill(1);
  EXPECT_EQ(resolver->FindGroup('a')->mDeathsLeft, 1);
  EXPECT_EQ(resolver->FindGroup('b')->mDeathsLeft, 2);
  EXPECT_EQ(GroupOf(Choose(0, {})), 'a');
  Kill(1);
  // Free are c and d; the only other team's centre is b's, 22.4 from c and 10.2 from d.
  EXPECT_EQ(GroupOf(Choose(0, {})), 'c');
  EXPECT_EQ(resolver->FindGroup('a')->mOwner, CSpawnResolver::kFreeGroup);
  EXPECT_EQ(resolver->FindGroup('c')->mDeathsLeft, 3);
  // A victim whose faction nobody knows counts against no group, free ones included.
  EXPECT_EQ(resolver->FindGroup('a')->mDeathsLeft, 0);
  Kill(99);
  EXPECT_EQ(resolver->FindGroup('c')->mDeathsLeft, 3);
  EXPECT_EQ(resolver->FindGroup('a')->mDeathsLeft, 0);
  EXPECT_EQ(resolver->FindGroup('d')->mDeathsLeft, 0x7FFFFFFF);
}

TEST_F(SpawnTeamsTest, WithNoFreeGroupATeamStays) {
  Arena(false);
  DrawQueue::Draws() = {DrawQueue::For(0.25)};
  EXPECT_EQ(GroupOf(Choose(0, {})), 'a');
  EXPECT_EQ(GroupOf(Choose(1, {})), 'b');
  for (int i = 0; i < 4; ++i) Kill(1);
  EXPECT_EQ(GroupOf(Choose(0, {})), 'a');
  // Invaded by two enemies with nowhere free to go: still a, not the default placement.
  Advance(10000);
  dtl::vector<CEntity*> invaders;
  invaders.push_back(Player(1, {-10, 1, 0}));
  invaders.push_back(Player(1, {-11, 0, 0}));
  int result = -1;
  EXPECT_EQ(GroupOf(Choose(0, invaders, &result)), 'a');
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Owned(0), 'a');
}

TEST_F(SpawnTeamsTest, EnoughEnemiesNearAGroupInvadeIt) {
  Arena(true);
  DrawQueue::Draws() = {DrawQueue::For(0.25)};
  EXPECT_EQ(GroupOf(Choose(0, {})), 'a');
  EXPECT_EQ(GroupOf(Choose(1, {})), 'b');
  // One enemy within 3 of one point of a: one count, below the threshold of 2; a friend counts none.
  dtl::vector<CEntity*> players;
  players.push_back(Player(1, {-10, -2, 0}));
  players.push_back(Player(0, {-10, 1, 0}));
  EXPECT_EQ(GroupOf(Choose(0, players)), 'a');
  // The same enemy between both points of a is near two: invaded. a is left for the free group
  // farthest from b, c.
  players[0]->GetComponent<CMotor>()->SetPlacement(CPositionDesc(TVec(-10, 2, 0)));
  EXPECT_EQ(GroupOf(Choose(0, players)), 'c');
  EXPECT_EQ(resolver->FindGroup('a')->mOwner, CSpawnResolver::kFreeGroup);
}

}  // namespace
}  // namespace qoz::test
