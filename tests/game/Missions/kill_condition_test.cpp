// The kills condition on the level's own records: which kills of the local player pass its filters,
// how each counting mode counts and reports, and what a reset, a reload and a new entity clear.
#include <memory>
#include <string>
#include <vector>

#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/CMotor.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityMessages.h"
#include "Level/LevelMessages.h"
#include "Level/MatchMessages.h"
#include "Missions/CObjectiveConditionKills.h"
#include "Missions/ObjectiveMessages.h"
#include "MissionsFixture.h"
#include "qot/mem/CreateObjects.h"
#include "support/MessageRecorder.h"

namespace qoz::test {
namespace {

using namespace game;
using TName = qot::HashStringNS;

constexpr s32 kPlayerId = 100;
constexpr u8 kByLocal = TMsgPlayerKilled::kKillerIsLocal;

class KillsTest : public MissionsTest {
 protected:
  void SetUp() override {
    MissionsTest::SetUp();
    mFiles.Write("weapons.txt",
                 "{ .entities {"
                 "  .reed_gun { .type weapon .tags [ reed ] }"
                 "  .splat_gun { .type weapon .tags [ splat ] }"
                 "  .barrel { .type explosive_obstacle .tags [ target ] }"
                 "  .crate { .type dummy .tags [ target ] }"
                 "  .rock { .type dummy } } }");
    ASSERT_TRUE(CEntityDescLibrary::Get()->LoadFile(resFileId("weapons.txt"), 0));
    mObjective = std::make_unique<CChannel>("KillsObjective");
    mLevel = std::make_unique<CChannel>("Level");
    mRecorder.Listen<TMsgObjectiveConditionEvent>(mObjective.get(), "condition");
    mPlayer.mId = kPlayerId;
    mPlayer.AddComponent(cfg::CreateObject<CMotor>(0, {}, kPlayerId, nullptr, CPositionDesc(GVec3<float>(0, 0, 0)),
                                                   nullptr, nullptr, ENTITY_TYPE_PLAYER));
  }
  void TearDown() override {
    mCondition.reset();
    mInfo.reset();
    mLevel.reset();
    mObjective.reset();
    MissionsTest::TearDown();
  }

  struct TDestroy {
    void operator()(CObjectiveCondition* c) const { DestroyObjectiveCondition(c); }
  };

  // The condition of the entry, started in a match and given the local player.
  CObjectiveConditionKills* Make(const std::string& entry) {
    mCondition.reset();
    mInfo = Condition(entry);
    EXPECT_TRUE(mInfo) << entry;
    if (!mInfo) return nullptr;
    mCondition.reset(CreateObjectiveCondition(mInfo.get(), mObjective.get()));
    auto* kills = dynamic_cast<CObjectiveConditionKills*>(mCondition.get());
    EXPECT_NE(kills, nullptr);
    if (!kills) return nullptr;
    kills->OnStartMatch(TMsgStartMatch(), mLevel.get());
    kills->OnPlayerCreated(&mPlayer);
    mRecorder.Clear();
    return kills;
  }
  static s32 Weapon(const char* name) { return CEntityDescLibrary::Get()->GetDescIndex(name, nullptr); }
  // A kill of the victim entity (and player) with the weapon at a distance along x from the player.
  void Kill(s32 victim, s32 weapon = -1, u8 flags = kByLocal, float distance = 5.0f, s64 victimPlayer = 0) {
    TMsgPlayerKilled k;
    k.mKillerEntityId = kPlayerId;
    k.mVictimEntityId = victim;
    k.mVictimNetId = qotNetInt64(static_cast<long long>(victimPlayer ? victimPlayer : s64(victim)));
    k.mSourceIndex = weapon == -1 ? Weapon("reed_gun") : weapon;
    k.mFlags = flags;
    const GVec3<float> from = mPlayer.GetComponent<CMotor>()->GetPosition().mPosition;
    k.mVictimPlacement.mPosition = from + GVec3<float>(distance, 0, 0);
    mLevel->SendMessage(k);
  }
  void Hit(u32 attacker, s32 victim, float lifeLeft) {
    TMsgDamageDone d;
    d.mAttackerId = attacker;
    d.mVictimId = victim;
    d.mLife = lifeLeft;
    mLevel->SendMessage(d);
  }
  // The kinds the condition reported since the last call.
  std::vector<s32> Reports() {
    std::vector<s32> kinds;
    for (const auto& e : mRecorder.Got<TMsgObjectiveConditionEvent>()) kinds.push_back(e.mKind);
    mRecorder.Clear();
    return kinds;
  }
  std::pair<s32, s32> Progress() const {
    s32 current = -9, total = -9;
    EXPECT_TRUE(mCondition->GetProgress(&current, &total));
    return {current, total};
  }

  std::unique_ptr<CChannel> mObjective;
  std::unique_ptr<CChannel> mLevel;
  CEntity mPlayer;
  Recorder mRecorder;
  TCondition mInfo;
  std::unique_ptr<CObjectiveCondition, TDestroy> mCondition;
};

constexpr s32 P = TMsgObjectiveConditionEvent::kProgress;
constexpr s32 S = TMsgObjectiveConditionEvent::kSatisfied;
constexpr s32 F = TMsgObjectiveConditionEvent::kFailed;

TEST_F(KillsTest, OnlyKillsByTheLocalPlayerOfAnotherPlayerCount) {
  for (const char* mode : {"global", "each_target", "any_target", "single_target_in_a_row"}) {
    SCOPED_TRACE(mode);
    auto* k = Make(std::string("{ .type kills .kills 2 .kill_count_mode ") + mode + " .reset_all_on_fail true }");
    ASSERT_TRUE(k);
    // A suicide (killer and victim local), a kill by someone else, the local player killed.
    for (u8 flags : {u8(3), u8(0), u8(2)}) Kill(7, -1, flags);
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(Progress().first, 0);
    Kill(7);
    EXPECT_EQ(Reports(), (std::vector<s32>{P}));
    Kill(7);
    EXPECT_EQ(Reports(), (std::vector<s32>{S}));
  }
}

TEST_F(KillsTest, TheFiltersOfAKill) {
  struct Case {
    const char* keys;
    s32 weapon;  // -2: no description
    float distance;
    bool counts;
  } cases[] = {
      {".weapon_tags reed", 0, 5, true},
      {".weapon_tags splat", 0, 5, false},
      // A weapon the library does not describe shows no tag: ignored, even where only tagged
      // weapons may kill.
      {".weapon_tags reed", -2, 5, false},
      {".weapon_tags reed .only_tagged_weapons true", -2, 5, false},
      // Bounds are strict.
      {".range_min 10", 0, 10, false},
      {".range_min 10", 0, 10.5f, true},
      {".range_max 10", 0, 10, false},
      {".range_max 10", 0, 9.5f, true},
      {".body_part head", 0, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    auto* k = Make(std::string("{ .type kills .kills 5 ") + c.keys + " }");
    ASSERT_TRUE(k);
    Kill(7, c.weapon == -2 ? 1000 : -1, kByLocal, c.distance);
    EXPECT_EQ(k->GetKillCount(), c.counts ? 1 : 0);
    EXPECT_EQ(Reports(), c.counts ? std::vector<s32>{P} : std::vector<s32>{});
    EXPECT_FALSE(k->IsCancelled());
  }
}

TEST_F(KillsTest, AnUntaggedWeaponFailsWhereOnlyTaggedOnesMayKillButABarrelDoesNot) {
  auto* k = Make("{ .type kills .kills 5 .weapon_tags reed .only_tagged_weapons true .reset_all_on_fail true }");
  ASSERT_TRUE(k);
  Kill(7, Weapon("barrel"));
  EXPECT_TRUE(Reports().empty());
  Kill(7, Weapon("splat_gun"));
  EXPECT_EQ(Reports(), (std::vector<s32>{F}));
  EXPECT_TRUE(k->IsCancelled());
  Kill(7);  // deaf until the next match or reset
  EXPECT_EQ(k->GetKillCount(), 0);
  k->OnStartMatch(TMsgStartMatch(), mLevel.get());
  Kill(7);
  EXPECT_EQ(k->GetKillCount(), 1);
}

TEST_F(KillsTest, EachWeaponCountsOnceAndUsedWeaponsAreKeptAnyway) {
  auto* k = Make("{ .type kills .kills 3 .use_weapons_once true }");
  ASSERT_TRUE(k);
  Kill(7);
  Kill(8);
  Kill(9, Weapon("barrel"));
  EXPECT_EQ(k->GetKillCount(), 1);
  Kill(8, Weapon("splat_gun"));
  EXPECT_EQ(k->GetKillCount(), 2);
  auto* plain = Make("{ .type kills .kills 3 }");
  Kill(7);
  Kill(7);
  EXPECT_EQ(plain->GetKillCount(), 2);
  EXPECT_TRUE(plain->GetData()->mUsedWeapons.contains(Weapon("reed_gun")));
}

TEST_F(KillsTest, OneShotIgnoresSurvivorsUntilTheirIdIsGivenAgain) {
  auto* k = Make("{ .type kills .kills 5 .one_shot true }");
  ASSERT_TRUE(k);
  Hit(kPlayerId, 7, 40.0f);
  Hit(99, 8, 40.0f);  // survived another attacker
  Kill(7);
  Kill(8);
  EXPECT_EQ(k->GetKillCount(), 1);
  CEntity reused;
  reused.mId = 7;
  mLevel->SendMessage(TMsgEntityCreated{0, &reused, CPositionDesc()});
  Kill(7);
  EXPECT_EQ(k->GetKillCount(), 2);
}

TEST_F(KillsTest, ASingleTargetInARow) {
  // Without a reset on failure the count and the first victim stay: only that one counts.
  auto* k = Make("{ .type kills .kills 3 .kill_count_mode single_target_in_a_row .cancel_on_fail false }");
  ASSERT_TRUE(k);
  Kill(7);
  Kill(7);
  Kill(8);
  EXPECT_EQ(k->GetKillCount(), 2);
  EXPECT_EQ(k->GetData()->mLastTargetId, 7);
  EXPECT_EQ(Reports(), (std::vector<s32>{P, P}));  // the failure resets nothing: not reported
  Kill(8);
  EXPECT_EQ(k->GetKillCount(), 2);
  Kill(7);
  EXPECT_EQ(Reports(), (std::vector<s32>{S}));
  // With it, the failure is reported; the objective's reset then clears the count and the victim.
  auto* r = Make("{ .type kills .kills 3 .kill_count_mode single_target_in_a_row .reset_all_on_fail true }");
  Kill(7);
  Kill(8);
  EXPECT_EQ(Reports(), (std::vector<s32>{P, F}));
  r->Reset();
  EXPECT_EQ(r->GetKillCount(), 0);
  EXPECT_EQ(r->GetData()->mLastTargetId, -1);
  Kill(8);
  EXPECT_EQ(r->GetKillCount(), 1);
}

TEST_F(KillsTest, EachTargetWaitsForEveryOtherPlayerIncludingLateJoiners) {
  struct Players : CWeakRefTarget {
    void On(const TMsgQueryMatchPlayers* msg) {
      auto* q = const_cast<TMsgQueryMatchPlayers*>(msg);
      q->mPlayers[q->mCount++] = qotNetInt64(2LL);
      q->mPlayers[q->mCount++] = qotNetInt64(3LL);
    }
  } players;
  mLevel->RegisterCallback<TMsgQueryMatchPlayers>(&players, &Players::On);
  auto* k = Make("{ .type kills .kills 2 .kill_count_mode each_target }");
  ASSERT_TRUE(k);
  EXPECT_EQ(Progress(), std::make_pair(0, 2));
  for (s64 victim : {2, 2, 3}) Kill(s32(victim), -1, kByLocal, 5, victim);
  EXPECT_EQ(Progress(), std::make_pair(1, 2));
  mLevel->SendMessage(TMsgPlayerCreated{qotNetInt64(4LL), nullptr, 0});
  Kill(3, -1, kByLocal, 5, 3);
  EXPECT_EQ(Progress(), std::make_pair(2, 3));
  EXPECT_TRUE(Reports().back() == P);
  Kill(4, -1, kByLocal, 5, 4);
  Kill(4, -1, kByLocal, 5, 4);
  EXPECT_EQ(Reports().back(), S);
  EXPECT_EQ(Progress(), std::make_pair(3, 3));
  // A reset empties the players: only new victims fill it again.
  k->OnReset();
  EXPECT_EQ(Progress(), std::make_pair(0, 0));
  Kill(2, -1, kByLocal, 5, 2);
  EXPECT_EQ(k->GetData()->mKillsByPlayer.size(), 1u);
}

TEST_F(KillsTest, AnyTargetShowsTheBestVictim) {
  auto* k = Make("{ .type kills .kills 3 .kill_count_mode any_target }");
  ASSERT_TRUE(k);
  for (s64 victim : {5, 6, 6}) Kill(s32(victim), -1, kByLocal, 5, victim);
  EXPECT_EQ(Progress(), std::make_pair(2, 3));
  Kill(6, -1, kByLocal, 5, 6);
  EXPECT_EQ(Reports().back(), S);
}

TEST_F(KillsTest, TaggedTargetsFoundAtTheStartAndMadeLaterFallToThePlayer) {
  CEntity standing;
  standing.mId = 20;
  standing.mDescription =
      CEntityDescLibrary::Get()->CloneDesc("crate", *CEntityDescLibrary::Get()->FindDesc("crate", nullptr));
  struct Finder : CWeakRefTarget {
    CEntity* entity = nullptr;
    CChannel* level = nullptr;
    void On(const TMsgFindEntities* msg) { level->SendMessage(TMsgEntityFound{msg->mQueryId, entity}); }
  } finder;
  finder.entity = &standing;
  finder.level = mLevel.get();
  mLevel->RegisterCallback<TMsgFindEntities>(&finder, &Finder::On);
  auto* k =
      Make("{ .type kills .kill_count_mode tagged_targets .target_tags [ target ] .tagged_entities_filter [ dummy ] }");
  ASSERT_TRUE(k);
  EXPECT_EQ(Progress(), std::make_pair(0, 1));
  // An answer to another search adds nothing.
  mLevel->SendMessage(TMsgEntityFound{-1, &standing});
  CEntity made, barrel, plain;
  made.mId = 21;
  made.mDescription =
      CEntityDescLibrary::Get()->CloneDesc("crate", *CEntityDescLibrary::Get()->FindDesc("crate", nullptr));
  barrel.mId = 22;  // tagged, but not of a type of the filter
  barrel.mDescription =
      CEntityDescLibrary::Get()->CloneDesc("barrel", *CEntityDescLibrary::Get()->FindDesc("barrel", nullptr));
  plain.mId = 23;
  plain.mDescription =
      CEntityDescLibrary::Get()->CloneDesc("rock", *CEntityDescLibrary::Get()->FindDesc("rock", nullptr));
  for (CEntity* e : {&made, &barrel, &plain}) mLevel->SendMessage(TMsgEntityCreated{0, e, CPositionDesc()});
  EXPECT_EQ(Progress(), std::make_pair(0, 2));
  Hit(99, 20, 0.0f);  // destroyed by someone else: still standing for the mission
  Hit(kPlayerId, 21, 10.0f);
  EXPECT_EQ(Progress(), std::make_pair(0, 2));
  Hit(kPlayerId, 20, 0.0f);
  EXPECT_EQ(Progress(), std::make_pair(1, 2));
  EXPECT_EQ(Reports(), (std::vector<s32>{P}));
  Hit(kPlayerId, 21, -5.0f);
  EXPECT_EQ(Reports(), (std::vector<s32>{S}));
}

TEST_F(KillsTest, AReloadRestartsTheCountAndOnlyTheCountIsSaved) {
  auto* k = Make("{ .type kills .kills 5 .reset_on_reload true }");
  ASSERT_TRUE(k);
  Kill(7);
  Kill(8);
  mPlayer.mChannel.SendMessage(TMsgReload{});
  EXPECT_EQ(k->GetKillCount(), 0);
  Kill(9);
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  root.SetType(res::TYPE_DICT);
  ASSERT_TRUE(k->SaveProgress(root));
  auto* again = Make("{ .type kills .kills 5 }");
  ASSERT_TRUE(again->LoadProgress(Flatten(tree)));
  EXPECT_EQ(again->GetKillCount(), 1);
}

}  // namespace
}  // namespace qoz::test
