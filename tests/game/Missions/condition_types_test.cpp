// The thirteen condition types beside the kills: what each counts or holds, from the records the
// match, the shop, the missions and the profile send, what it saves and restores, and how it reports
// to its objective.
#include <memory>
#include <string>
#include <vector>

#include "App/AppMessages.h"
#include "Modules/Match/MatchSessionMessages.h"
#include "Modules/Missions/MissionMessages.h"
#include "Modules/Match/ScoreBoardMessages.h"
#include "Data/CStatsTable.h"
#include "Data/DataReaders.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/CMotor.h"
#include "Entities/ComponentMessages.h"
#include "Level/CNetAdapter.h"
#include "Level/EntityMgrMessages.h"
#include "Level/LevelMessages.h"
#include "Level/PickUpMessages.h"
#include "Missions/CMissionsLibrary.h"
#include "Missions/CObjective.h"
#include "Missions/CObjectiveConditionCounting.h"
#include "Missions/CObjectiveConditionMatch.h"
#include "Missions/CObjectiveConditionStates.h"
#include "Missions/ObjectiveMessages.h"
#include "MissionsFixture.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CUserProfile.h"
#include "Profile/EquipmentSlotTypes.h"
#include "Shop/ShopMessages.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"
#include "support/MessageRecorder.h"

namespace qoz::test {
namespace {

using namespace game;

constexpr s32 P = TMsgObjectiveConditionEvent::kProgress;
constexpr s32 S = TMsgObjectiveConditionEvent::kSatisfied;
constexpr s32 F = TMsgObjectiveConditionEvent::kFailed;
using TKinds = std::vector<s32>;

class ConditionTypesTest : public MissionsTest {
 protected:
  void SetUp() override {
    MissionsTest::SetUp();
    mFiles.Write("things.txt",
                 "{ .entities {"
                 "  .reed { .type weapon .tags [ reed rifle ] }"
                 "  .splat { .type weapon .tags [ shotgun ] }"
                 "  .ink_hood { .type body_part .tags [ hood ] }"
                 "  .ammo_box { .type dummy .tags [ ammo ] }"
                 "  .rock { .type dummy } } }");
    ASSERT_TRUE(CEntityDescLibrary::Get()->LoadFile(resFileId("things.txt"), 0));
    mObjective = std::make_unique<CChannel>("ConditionObjective");
    mLevel = std::make_unique<CChannel>("Level");
    mRecorder.Listen<TMsgObjectiveConditionEvent>(mObjective.get(), "condition");
    mPlayer.mId = 100;
    mPlayer.mDescription = nullptr;
    mPlayer.AddComponent(cfg::CreateObject<CMotor>(0, {}, 100, nullptr, CPositionDesc(GVec3<float>(0, 0, 0)), nullptr,
                                                   nullptr, ENTITY_TYPE_PLAYER));
    mPlayer.AddComponent(cfg::CreateObject<CStatsTable>(0));
    CNetAdapter::Get();
  }
  void TearDown() override {
    mCondition.reset();
    mInfo.reset();
    UseProfile("");
    mLevel.reset();
    mObjective.reset();
    MissionsTest::TearDown();
  }
  // The active player profile of the device, from its text; none for an empty text.
  void UseProfile(const std::string& text) {
    if (mUser) {
      mUser->SetActivePlayerProfile(-1);
      CUserProfile::SetDeviceProfile(nullptr);
      mUser.reset();
    }
    if (text.empty()) return;
    mUser = std::make_unique<CUserProfile>();
    ASSERT_TRUE(mUser->Load(Doc("{ .profiles [ " + text + " ] }"), 1));
    CUserProfile::SetDeviceProfile(mUser.get());
    mUser->SetActivePlayerProfile(0);
  }
  struct TDestroy {
    void operator()(CObjectiveCondition* c) const { DestroyObjectiveCondition(c); }
  };
  // The condition of the entry; started in a match and given the player unless told otherwise.
  template <class T>
  T* Make(const std::string& entry, bool start = true) {
    mCondition.reset();
    mInfo = Condition(entry);
    EXPECT_TRUE(mInfo) << entry;
    if (!mInfo) return nullptr;
    mCondition.reset(CreateObjectiveCondition(mInfo.get(), mObjective.get()));
    T* made = dynamic_cast<T*>(mCondition.get());
    EXPECT_NE(made, nullptr) << entry;
    if (made && start) {
      made->OnStartMatch(TMsgStartMatch(), mLevel.get());
      made->OnPlayerCreated(&mPlayer);
    }
    mRecorder.Clear();
    return made;
  }
  TKinds Reports() {
    TKinds kinds;
    for (const auto& e : mRecorder.Got<TMsgObjectiveConditionEvent>()) kinds.push_back(e.mKind);
    mRecorder.Clear();
    return kinds;
  }
  std::pair<s32, s32> Progress() const {
    s32 current = -9, total = -9;
    EXPECT_TRUE(mCondition->GetProgress(&current, &total));
    return {current, total};
  }
  // The condition's saved keys, written and read back.
  resLock Saved() {
    auto tree = std::make_unique<res::EditRes>();
    res::CEditResRef root = tree->GetRoot();
    root.SetType(res::TYPE_DICT);
    EXPECT_TRUE(mCondition->SaveProgress(root));
    mTrees.push_back(std::move(tree));
    return Flatten(*mTrees.back());
  }
  void Award(const char* name, const CTagList* tags = nullptr, s32 weapon = -1) {
    TMsgAwardGiven award;
    award.mText = name;
    award.mTags = tags;
    award.mExtra = weapon;
    mPlayer.mChannel.SendMessage(award);
  }
  void Buy(u32 item, s32 result = 0) {
    TMsgBuyResponse response;
    response.mItemId = s32(item);
    response.mResult = result;
    mApplication->SendMessage(response);
  }
  void Move(float dx, float speed = 1.0f) {
    mPosition.x += dx;
    TMsgEntityMoved moved;
    moved.mPlacement.mPosition = mPosition;
    moved.mVelocity = GVec3<float>(speed, 0, 0);
    mPlayer.mChannel.SendMessage(moved);
  }
  void Falling(s32 kind) {
    TMsgEntityFalling falling;
    falling.mKind = kind;
    mPlayer.mChannel.SendMessage(falling);
  }
  void Results(s32 result, s32 position, u32 kills = 0, u32 deaths = 0) {
    TMsgFinishedMatchResults msg;
    msg.mResult = result;
    msg.mPosition = position;
    msg.mKills = kills;
    msg.mDeaths = deaths;
    mLevel->SendMessage(msg);
  }
  static s32 Desc(const char* name) { return CEntityDescLibrary::Get()->GetDescIndex(name, nullptr); }

  std::unique_ptr<CChannel> mObjective;
  std::unique_ptr<CChannel> mLevel;
  std::unique_ptr<CUserProfile> mUser;
  CEntity mPlayer;
  GVec3<float> mPosition{0, 0, 0};
  Recorder mRecorder;
  TCondition mInfo;
  std::unique_ptr<CObjectiveCondition, TDestroy> mCondition;
  std::vector<std::unique_ptr<res::EditRes>> mTrees;
};

// ---- counting ----

TEST_F(ConditionTypesTest, AwardsCountByNameOrByTagsAndSaveWhatRemains) {
  auto* c = Make<CObjectiveConditionAward>("{ .type award .awards { .a 2 .b 1 } }");
  ASSERT_TRUE(c);
  EXPECT_EQ(Progress(), std::make_pair(0, 3));
  Award("A");  // names ignore case
  EXPECT_EQ(Progress(), std::make_pair(1, 3));
  Award("c");
  Award("");
  Award("b");
  EXPECT_EQ(Progress(), std::make_pair(2, 3));
  EXPECT_EQ(Reports(), (TKinds{P, P}));
  Award("a");
  EXPECT_EQ(Reports(), TKinds{S});
  EXPECT_EQ(Progress(), std::make_pair(3, 3));
  Award("a");  // satisfied: nothing more
  EXPECT_TRUE(Reports().empty());

  // An entry with tags counts a message sharing one of them, whatever its name; progress restored.
  c = Make<CObjectiveConditionAward>("{ .type award .awards { .any_medal { .count 2 .tags [ gold silver ] } .b 1 } }");
  ASSERT_TRUE(c);
  CTagList silver;
  silver.Add(CTagList::TTag("silver"));
  Award("whatever", &silver);
  EXPECT_EQ(Progress(), std::make_pair(1, 3));
  const resLock saved = Saved();
  c->OnReset();
  EXPECT_EQ(Progress(), std::make_pair(0, 3));
  c->LoadProgress(saved);
  EXPECT_EQ(Progress(), std::make_pair(1, 3));
  // A saved count of 0 is an award received in full, and a name the description no longer lists is
  // none to wait for: the remaining award completes the condition.
  c->OnReset();
  c->LoadProgress(Doc("{ .any_medal 0 .gone 4 }"));
  EXPECT_EQ(Progress(), std::make_pair(2, 3));
  Reports();
  Award("b");
  EXPECT_EQ(Reports(), TKinds{S});

  // "weapon_tags": only awards of a weapon described with one of them.
  c = Make<CObjectiveConditionAward>("{ .type award .awards { .a 1 } .weapon_tags [ shotgun ] }");
  Award("a", nullptr, Desc("reed"));
  Award("a", nullptr, -1);
  EXPECT_TRUE(Reports().empty());
  Award("a", nullptr, Desc("splat"));
  EXPECT_EQ(Reports(), TKinds{S});
}

TEST_F(ConditionTypesTest, OneAwardCompletesARepeatedSetOnce) {
  // The completion resets the set's conditions during the award's own pass: the refilled awards must
  // wait for the next message, however many entries the message matched.
  const auto info = Objective("{ .type achievement .conditions_sets { .medals { .repeat 3 .conditions {"
                              "  .m { .type award .awards { .a { .count 1 .tags [ gold ] } .b { .count 1 .tags [ gold ] } } } } } } }");
  ASSERT_TRUE(info);
  CChannel owner("Owner");
  CObjective objective;
  ASSERT_TRUE(objective.Init(&owner, mApplication.get(), info.get()));
  objective.SetActive(true);
  const CObjective::TConditionsSet* set = (*objective.GetSets())[0];
  const TMsgPlayerCreated created{qotNetInt64(), &mPlayer, 1};
  objective.OnPlayerCreated(&created);
  CTagList gold;
  gold.Add(CTagList::TTag("gold"));
  Award("medal", &gold);
  EXPECT_EQ(set->mCompleted, 1u);
  EXPECT_FALSE(objective.IsCompleted());
  s32 current = -1, total = -1;
  EXPECT_TRUE(set->mConditions[0]->GetProgress(&current, &total));
  EXPECT_EQ(std::make_pair(current, total), std::make_pair(0, 2));
}

TEST_F(ConditionTypesTest, PurchasesCountByItemAndBySlotRentalsIncluded) {
  auto* c = Make<CObjectiveConditionBuy>("{ .type buy .item reed .slot [ head weapon ] }");
  ASSERT_TRUE(c);
  EXPECT_EQ(Progress(), std::make_pair(0, 3));
  Buy(Id("reed"), 1);  // failed
  Buy(Id("coat"));     // neither the item nor a slot asked
  EXPECT_TRUE(Reports().empty());
  Buy(Id("reed"));  // the item and the weapon slot
  EXPECT_EQ(Progress(), std::make_pair(2, 3));
  Buy(Id("splat"));  // the weapon slot again adds nothing
  EXPECT_EQ(Reports(), TKinds{P});
  Buy(Id("ink_hood"));
  EXPECT_EQ(Reports(), TKinds{S});
  // Saved by names, restored into a fresh condition.
  const resLock saved = Saved();
  c = Make<CObjectiveConditionBuy>("{ .type buy .item reed .slot [ head weapon ] }");
  c->LoadProgress(saved);
  EXPECT_EQ(Progress(), std::make_pair(3, 3));

  // A rental counts for the slots of what it rents.
  c = Make<CObjectiveConditionBuy>("{ .type buy .slot weapon }");
  Buy(Id("spear_day"));
  EXPECT_EQ(Reports(), TKinds{S});
}

TEST_F(ConditionTypesTest, APurchaseCheckOnStartCountsWhatTheProfileHasAtTheFirstUpdate) {
  UseProfile("{ .name \"Ada\" .body_type female .stats { }"
             "  .equipment { .owned { .reed { .count 1 } .ink_hood { .count 1 .equipped_slot 0 } } } }");
  for (bool check : {false, true}) {
    SCOPED_TRACE(check);
    auto* c = Make<CObjectiveConditionBuy>(std::string("{ .type buy .item [ reed splat ] .slot head .check_on_start ") +
                                           (check ? "true" : "false") + " }");
    ASSERT_TRUE(c);
    c->Update();
    c->Update();
    EXPECT_EQ(Progress(), check ? std::make_pair(2, 3) : std::make_pair(0, 3));
    EXPECT_EQ(Reports(), check ? TKinds{P} : TKinds{});
  }
}

TEST_F(ConditionTypesTest, MissionEventsCountCompletedMissionsWithTheRequiredTagsAndNames) {
  CMissionsLibrary* library = CMissionsLibrary::Get();
  ASSERT_TRUE(library->Load(Doc("{ .m1 { .type mission .icon kill .slot fidelity .tier 1 .tags [ starter combat ]"
                                "        .conditions { .k { .type kills .kills 1 } } }"
                                "  .m2 { .type mission .icon kill .slot skill .tier 1 .tags [ combat ]"
                                "        .conditions { .k { .type kills .kills 1 } } } }")));
  const CMissionInfo* m1 = library->FindMission("m1");
  const CMissionInfo* m2 = library->FindMission("m2");
  ASSERT_TRUE(m1 && m2);
  auto* c = Make<CObjectiveConditionMissionEvent>("{ .type mission_event .count 2 .required_tags [ starter ] }");
  ASSERT_TRUE(c);
  mApplication->SendMessage(TMsgMissionEvent{m1, 0, TMsgMissionEvent::kStarted});
  mApplication->SendMessage(TMsgMissionEvent{m2, 0, TMsgMissionEvent::kCompleted});
  mApplication->SendMessage(TMsgMissionEvent{nullptr, 0, TMsgMissionEvent::kCompleted});
  EXPECT_TRUE(Reports().empty());
  mApplication->SendMessage(TMsgMissionEvent{m1, 0, TMsgMissionEvent::kCompleted});
  EXPECT_EQ(Reports(), TKinds{P});
  EXPECT_EQ(Progress(), std::make_pair(1, 2));
  c = Make<CObjectiveConditionMissionEvent>("{ .type mission_event .count 1 .mission_names [ m2 ] }");
  mApplication->SendMessage(TMsgMissionEvent{m1, 0, TMsgMissionEvent::kCompleted});
  mApplication->SendMessage(TMsgMissionEvent{m2, 0, TMsgMissionEvent::kCompleted});
  EXPECT_EQ(Reports(), TKinds{S});
}

// The level's answer to a search by id, as the entity manager gives it.
class LevelEntities : public CWeakRefTarget {
 public:
  std::vector<CEntity*> mEntities;
  bool mEquipped = true;
  void OnFind(const TMsgFindEntities* msg) {
    for (CEntity* e : mEntities)
      if (e->mId == msg->mEntityId && msg->mReply) msg->mReply->SendMessage(TMsgEntityFound{msg->mQueryId, e});
  }
  void OnHasTags(const TMsgQueryEntityHasTags* msg) { const_cast<TMsgQueryEntityHasTags*>(msg)->mResult = mEquipped; }
};

TEST_F(ConditionTypesTest, PickupsCountTaggedPickUpsOfThePlayer) {
  LevelEntities level;
  mLevel->RegisterCallback<TMsgFindEntities>(&level, &LevelEntities::OnFind);
  mLevel->RegisterCallback<TMsgQueryEntityHasTags>(&level, &LevelEntities::OnHasTags);
  // The test's entities borrow the library's descriptions, and give them back (an entity owns its own).
  struct Borrowed {
    CEntity e;
    Borrowed(const char* name, s32 id) {
      e.mId = id;
      e.mDescription = const_cast<CEntityDesc*>(CEntityDescLibrary::Get()->FindDesc(name, nullptr));
    }
    ~Borrowed() { e.mDescription = nullptr; }
  } box("ammo_box", 7), rock("rock", 8);
  ASSERT_TRUE(box.e.mDescription && rock.e.mDescription);
  level.mEntities = {&box.e, &rock.e};
  CEntity other;
  other.mId = 200;
  struct Case {
    const char* keys;
    s32 picked;
    CEntity* taker;
    bool equipped;
    bool counts;
  } cases[] = {
      {".pickup_tags [ ammo ]", 7, &mPlayer, true, true},
      {".pickup_tags [ ammo ]", 8, &mPlayer, true, false},     // untagged
      {".pickup_tags [ ammo ]", 9, &mPlayer, true, false},     // gone
      {".pickup_tags [ ammo ]", 7, &other, true, false},       // someone else
      {"", 7, &mPlayer, true, false},                          // an empty list lets nothing count
      {".pickup_tags [ ammo ] .equipment_tags [ reed ]", 7, &mPlayer, false, false},
      {".pickup_tags [ ammo ] .equipment_tags [ reed ]", 7, &mPlayer, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + " " + std::to_string(c.picked));
    auto* p = Make<CObjectiveConditionPickups>(std::string("{ .type pickups .count 3 ") + c.keys + " }");
    ASSERT_TRUE(p);
    level.mEquipped = c.equipped;
    mLevel->SendMessage(TMsgPickupItem{c.picked, c.taker, -1});
    EXPECT_EQ(p->GetCount(), c.counts ? 1 : 0);
  }
  // An older save's "dogtags" is read and written back as "retrieved".
  auto* p = Make<CObjectiveConditionPickups>("{ .type pickups .count 3 .pickup_tags ammo }");
  p->LoadProgress(Doc("{ .dogtags 2 }"));
  EXPECT_EQ(p->GetCount(), 2);
  const resLock saved = Saved();
  EXPECT_EQ(Keys(saved), std::vector<std::string>{"retrieved"});
  EXPECT_EQ(ResReadInt(saved.DictFind("retrieved"), 0), 2);
  p->LoadProgress(Doc("{ .retrieved 1 }"));
  EXPECT_EQ(p->GetCount(), 1);
}

TEST_F(ConditionTypesTest, ReloadsCountFinishedReloadsWithTheTaggedWeaponWorn) {
  UseProfile("{ .name \"Ada\" .body_type female .stats { } .equipment { .owned { .reed { .count 1 .equipped_slot 0 } } } }");
  for (const char* tags : {"", ".weapon_tags reed", ".weapon_tags [ reed shotgun ]"}) {
    SCOPED_TRACE(tags);
    auto* c = Make<CObjectiveConditionReload>(std::string("{ .type reload .count 2 ") + tags + " }");
    ASSERT_TRUE(c);
    for (s32 state : {0, 1, 3}) mPlayer.mChannel.SendMessage(TMsgReload{0, state, 100, 0});
    mPlayer.mChannel.SendMessage(TMsgReload{0, TMsgReload::kCompleted, 100, 0});
    const bool eligible = std::string(tags).find("shotgun") == std::string::npos;
    EXPECT_EQ(c->IsEligible(), eligible);
    EXPECT_EQ(c->GetCount(), eligible ? 1 : 0);
  }
  // Without a profile nothing counts.
  UseProfile("");
  auto* c = Make<CObjectiveConditionReload>("{ .type reload .count 2 }");
  mPlayer.mChannel.SendMessage(TMsgReload{0, TMsgReload::kCompleted, 100, 0});
  EXPECT_EQ(c->GetCount(), 0);
}

TEST_F(ConditionTypesTest, RunCountsWholeMetresMovedOnTheGround) {
  auto* c = Make<CObjectiveConditionRun>("{ .type run .count 3 }");
  ASSERT_TRUE(c);
  Move(0.6f);
  EXPECT_TRUE(Reports().empty());
  Move(0.6f);  // 1.2 m: progress once, at the first whole metre
  EXPECT_EQ(Reports(), TKinds{P});
  EXPECT_EQ(Progress(), std::make_pair(1, 3));
  Move(5.0f, 0.0f);  // no velocity: nothing, and the last position stays
  Falling(TMsgEntityFalling::kTakeOff);
  Move(5.0f);
  Falling(TMsgEntityFalling::kAirborne);
  Move(5.0f);
  Falling(TMsgEntityFalling::kLanded);
  EXPECT_TRUE(Reports().empty());
  // A placement that jumped (a respawn, a teleport) was not run.
  mPosition.x += 40.0f;
  TMsgEntityMoved jump;
  jump.mPlacement.mPosition = mPosition;
  jump.mVelocity = GVec3<float>(40, 0, 0);
  jump.mTeleport = true;
  mPlayer.mChannel.SendMessage(jump);
  EXPECT_TRUE(Reports().empty());
  EXPECT_FLOAT_EQ(c->GetDistance(), 1.2f);
  Move(1.0f);
  EXPECT_EQ(Reports(), TKinds{P});
  Move(1.0f);
  EXPECT_EQ(Reports(), TKinds{S});
  // Saved as "meters", restored.
  const resLock saved = Saved();
  c->OnReset();
  c->LoadProgress(saved);
  EXPECT_EQ(Progress(), std::make_pair(3, 3));
  // Equipment that must be worn, or must not.
  UseProfile("{ .name \"Ada\" .body_type female .stats { } .equipment { .owned { .reed { .count 1 .equipped_slot 0 } } } }");
  for (auto [keys, eligible] : {std::pair{".equipment_tags reed", true}, std::pair{".equipment_tags shotgun", false},
                                std::pair{".exclude_equipment_tags rifle", false}}) {
    SCOPED_TRACE(keys);
    mPosition = GVec3<float>(0, 0, 0);
    c = Make<CObjectiveConditionRun>(std::string("{ .type run .count 3 ") + keys + " }");
    Move(2.0f);
    EXPECT_EQ(c->IsEligible(), eligible);
    EXPECT_EQ(Progress().first, eligible ? 2 : 0);
  }
}

// ---- states ----

TEST_F(ConditionTypesTest, DeathFailsOnlyOnTheLocalPlayersOwnDeath) {
  auto* c = Make<CObjectiveConditionDeath>("{ .type death }", false);
  ASSERT_TRUE(c);
  EXPECT_FALSE(c->IsSatisfied());
  c->OnStartMatch(TMsgStartMatch(), mLevel.get());
  c->OnPlayerCreated(&mPlayer);
  EXPECT_TRUE(c->IsSatisfied());
  const qotNetInt64 local = CNetAdapter::Get()->GetLocalPlayerId();
  TMsgPlayerKilled other;
  other.mVictimNetId = qotNetInt64(static_cast<long long>(12345));
  other.mKillerNetId = local;
  other.mFlags = TMsgPlayerKilled::kKillerIsLocal;
  mLevel->SendMessage(other);
  EXPECT_TRUE(c->IsSatisfied());
  TMsgPlayerKilled suicide;
  suicide.mVictimNetId = suicide.mKillerNetId = local;
  suicide.mFlags = 3;
  mLevel->SendMessage(suicide);
  EXPECT_FALSE(c->IsSatisfied());
  c->Reset();
  EXPECT_TRUE(c->IsSatisfied());
}

TEST_F(ConditionTypesTest, UndamagedFailsOnAnyHitAboveZero) {
  auto* c = Make<CObjectiveConditionPlayerUndamaged>("{ .type player_undamaged }");
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->IsSatisfied());
  TMsgDamageDone hit;
  hit.mDamage = 0.0f;
  mPlayer.mChannel.SendMessage(hit);
  EXPECT_TRUE(c->IsSatisfied());
  hit.mDamage = 0.5f;
  mPlayer.mChannel.SendMessage(hit);
  EXPECT_FALSE(c->IsSatisfied());
}

TEST_F(ConditionTypesTest, EquipmentNeedsEveryIncludeTagAndNoForbiddenShot) {
  UseProfile("{ .name \"Ada\" .body_type female .stats { } .equipment { .owned { .reed { .count 1 .equipped_slot 0 } } } }");
  auto* c = Make<CObjectiveConditionEquipment>("{ .type equipment .include_tags [ reed hood ] }", false);
  ASSERT_TRUE(c);
  c->OnStartMatch(TMsgStartMatch(), mLevel.get());
  EXPECT_TRUE(c->IsSatisfied());
  c->OnPlayerCreated(&mPlayer);
  EXPECT_FALSE(c->IsSatisfied());
  // Wearing the hood later helps only from the next reset, or the next match start.
  mUser->GetActivePlayerProfile()->AddOwnedItem(SLOT_TYPE_HEAD, Id("ink_hood"), 1);
  EXPECT_FALSE(c->IsSatisfied());
  c->OnStartMatch(TMsgStartMatch(), mLevel.get());
  EXPECT_TRUE(c->IsSatisfied());

  c = Make<CObjectiveConditionEquipment>("{ .type equipment .include_tags reed .dont_use [ SPLAT ] }");
  c->OnStartMatch(TMsgStartMatch(), mLevel.get());
  c->OnPlayerCreated(&mPlayer);
  EXPECT_TRUE(c->IsSatisfied());
  TMsgShoot shot;
  shot.mWeaponIndex = Desc("reed");
  mPlayer.mChannel.SendMessage(shot);
  EXPECT_TRUE(c->IsSatisfied());
  shot.mWeaponIndex = Desc("splat");
  mPlayer.mChannel.SendMessage(shot);
  EXPECT_FALSE(c->IsSatisfied());
  c->Reset();
  EXPECT_TRUE(c->IsSatisfied());
}

TEST_F(ConditionTypesTest, ShootPressedHoldsWhileFiringAndItsReleaseResetsTheObjective) {
  for (const char* how : {"stop", "swap", "ammo"}) {
    SCOPED_TRACE(how);
    auto* c = Make<CObjectiveConditionShootPressed>("{ .type shoot_pressed }");
    ASSERT_TRUE(c);
    CStatsTable* stats = mPlayer.GetComponent<CStatsTable>();
    stats->SetStat(STAT_CURRENT_AMMO, 10.0f);
    mPlayer.mChannel.SendMessage(TMsgActionEvent{4, CPositionDesc(), false, -1});
    EXPECT_EQ(Reports(), TKinds{S});
    mPlayer.mChannel.SendMessage(TMsgActionEvent{4, CPositionDesc(), false, -1});
    stats->SetStat(STAT_CURRENT_AMMO, 9.0f);  // shots use ammunition: still holding
    EXPECT_TRUE(Reports().empty());
    EXPECT_TRUE(c->IsHolding());
    if (std::string(how) == "stop") mPlayer.mChannel.SendMessage(TMsgActionEvent{7, CPositionDesc(), false, -1});
    else if (std::string(how) == "swap") mPlayer.mChannel.SendMessage(TMsgItem{TMsgItem::kUnequipped, 1});
    else stats->SetStat(STAT_CURRENT_AMMO, 12.0f);  // reloaded while firing
    // Failed, without "reset_all_on_fail", and told to the objective so that it resets everything.
    EXPECT_EQ(Reports(), TKinds{F});
    EXPECT_FALSE(c->IsHolding());
    EXPECT_FALSE(c->IsSatisfied());
  }
}

// ---- match results, stats and time ----

TEST_F(ConditionTypesTest, ResultsCompareResultAndUnsignedPlaces) {
  constexpr s32 W = MATCH_RESULT_WINNER, L = MATCH_RESULT_LOSER;
  struct Case {
    const char* keys;
    s32 result, position;
    u32 kills, deaths;
    bool qualifies;
  } cases[] = {
      {"", L, -1, 0, 0, true},
      {".result winner", L, 1, 0, 0, false},
      {".result winner", W, 5, 0, 0, true},
      {".condition position_higher .position 3", W, 2, 0, 0, true},
      {".condition position_higher .position 3", W, 3, 0, 0, false},
      {".condition position_higher .position 3", W, -1, 0, 0, false},  // no place is worse than any
      {".condition position_lower .position 3", W, -1, 0, 0, true},
      {".condition position_higher_equal .position 3", W, 3, 0, 0, true},
      {".condition position_lower_equal .position 3", W, 2, 0, 0, false},
      {".condition position_eq .position 2", W, 2, 0, 0, true},
      {".condition position_not .position 2", W, 2, 0, 0, false},
      {".condition deaths_lower_equal .position 2", W, 1, 0, 3, false},
      {".condition kills_lower_equal .position 2", W, 1, 2, 3, true},
      {".condition more_kills_than_deaths", W, 1, 3, 3, false},
      {".condition more_kills_than_deaths", W, 1, 4, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    auto* r = Make<CObjectiveConditionResults>(std::string("{ .type results ") + c.keys + " }");
    ASSERT_TRUE(r);
    Results(c.result, c.position, c.kills, c.deaths);
    EXPECT_EQ(r->IsSatisfied(), c.qualifies);
    EXPECT_EQ(Reports(), c.qualifies ? TKinds{S} : TKinds{});
    // One match is no streak: no progress to show.
    EXPECT_FALSE(r->GetProgress(nullptr, nullptr));
  }
}

TEST_F(ConditionTypesTest, AResultsStreakBreaksOnAFailedOrLeftMatchButNotOnAHostMigration) {
  auto* r = Make<CObjectiveConditionResults>("{ .type results .result winner .consecutive_matches 3 }");
  ASSERT_TRUE(r);
  Results(MATCH_RESULT_WINNER, 1);
  r->OnStartMatch(TMsgStartMatch(), mLevel.get());
  Results(MATCH_RESULT_WINNER, 1);
  EXPECT_EQ(Progress(), std::make_pair(2, 3));
  EXPECT_EQ(Reports(), (TKinds{P, P}));
  r->OnStartMatch(TMsgStartMatch(), mLevel.get());
  Results(MATCH_RESULT_LOSER, 2);
  EXPECT_EQ(r->GetMatchCount(), 0);
  // Left matches break it too; a host migration and a regular end do not.
  Results(MATCH_RESULT_WINNER, 1);
  mLevel->SendMessage(TMsgEndMatch{kEndMatchHostMigration, 0});
  mLevel->SendMessage(TMsgEndMatch{kEndMatchEnded, 0});
  EXPECT_EQ(r->GetMatchCount(), 1);
  mLevel->SendMessage(TMsgEndMatch{kEndMatchLeaveGame, 0});
  EXPECT_EQ(r->GetMatchCount(), 0);
  // Saved and restored as "consecutive_matches"; the third match satisfies it.
  Results(MATCH_RESULT_WINNER, 1);
  Results(MATCH_RESULT_WINNER, 1);
  const resLock saved = Saved();
  r = Make<CObjectiveConditionResults>("{ .type results .result winner .consecutive_matches 3 }");
  r->LoadProgress(saved);
  EXPECT_EQ(r->GetMatchCount(), 2);
  Results(MATCH_RESULT_WINNER, 1);
  EXPECT_TRUE(r->IsSatisfied());
}

TEST_F(ConditionTypesTest, StatsFollowIncrementsOrTheCurrentValueUpToTheTarget) {
  CStatsTable* stats = mPlayer.GetComponent<CStatsTable>();
  stats->SetStat(STAT_CURRENT_AMMO, 10.0f);
  auto* inc = Make<CObjectiveConditionStat>("{ .type stat .entity_stat current_ammo .mode increment .value 8 }");
  ASSERT_TRUE(inc);
  EXPECT_EQ(inc->GetValue(), 0.0f);
  stats->SetStat(STAT_CURRENT_AMMO, 7.0f);
  EXPECT_EQ(inc->GetValue(), 0.0f);
  stats->SetStat(STAT_CURRENT_AMMO, 12.0f);
  EXPECT_EQ(inc->GetValue(), 5.0f);
  EXPECT_EQ(Progress(), std::make_pair(5, 8));
  stats->SetStat(STAT_CURRENT_AMMO, 20.0f);
  EXPECT_EQ(inc->GetValue(), 8.0f);  // never past the target
  EXPECT_TRUE(inc->IsSatisfied());

  auto* now = Make<CObjectiveConditionStat>("{ .type stat .entity_stat current_ammo .mode current_value .value 30 }");
  EXPECT_EQ(now->GetValue(), 20.0f);  // settled as soon as the table is followed
  stats->SetStat(STAT_CURRENT_AMMO, 4.0f);
  EXPECT_EQ(now->GetValue(), 4.0f);
  EXPECT_EQ(Reports(), TKinds{P});

  // The active profile's stats, followed at once and again when a profile becomes active.
  UseProfile("{ .name \"Ada\" .body_type female .stats { .matchmaking_num_matches [ add 3 ] } }");
  auto* played = Make<CObjectiveConditionStat>("{ .type stat .player_stat matchmaking_num_matches .mode current_value .value 50 }");
  EXPECT_EQ(played->GetValue(), 3.0f);
  mUser->GetActivePlayerProfile()->AddStat(STAT_MATCHMAKING_NUM_MATCHES, 1.0f, nullptr);
  EXPECT_EQ(played->GetValue(), 4.0f);
  // The live events' stats: no source yet, nothing followed.
  auto* event = Make<CObjectiveConditionStat>("{ .type stat .event_stat matchmaking_num_matches .mode increment .value 5 }");
  event->OnEventResult(nullptr, 0);
  EXPECT_EQ(event->GetValue(), 0.0f);
}

TEST_F(ConditionTypesTest, TimeLimitsAndTimersCountThirtyUpdatesASecond) {
  struct LevelStatus : CWeakRefTarget {
    s32 status = kLevelReadyToPlay;
    void On(const TMsgQueryLevelStatus* msg) { const_cast<TMsgQueryLevelStatus*>(msg)->mStatus = status; }
  } level;
  mLevel->RegisterCallback<TMsgQueryLevelStatus>(&level, &LevelStatus::On);
  for (const char* mode : {"limit", "timer"}) {
    SCOPED_TRACE(mode);
    const bool limit = std::string(mode) == "limit";
    auto* t = Make<CObjectiveConditionTime>(std::string("{ .type time .mode ") + mode +
                                            " .time_in_secs 60 .start_trigger match_start }");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->IsSatisfied(), limit);
    for (int i = 0; i < 1799; ++i) t->Update();
    EXPECT_EQ(t->IsSatisfied(), limit);
    t->Update();
    EXPECT_EQ(t->IsSatisfied(), !limit);
    EXPECT_FALSE(t->IsRunning());
  }
  // A level not yet playing starts the countdown when it says so.
  level.status = kLevelReady;
  auto* t = Make<CObjectiveConditionTime>("{ .type time .mode timer .time_in_secs 0 .start_trigger match_start }");
  EXPECT_FALSE(t->IsRunning());
  mLevel->SendMessage(TMsgLevelStatusChanged{kLevelReadyToPlay, qotNetInt64(), nullptr});
  EXPECT_TRUE(t->IsRunning());
  t->Update();  // 0 seconds run out at the first update
  EXPECT_TRUE(t->IsSatisfied());
  // Without a time, a timer is satisfied when the match ends, but not by a host migration.
  level.status = kLevelReadyToPlay;
  t = Make<CObjectiveConditionTime>("{ .type time .mode timer .time_in_secs -1 .start_trigger match_start }");
  for (int i = 0; i < 5000; ++i) t->Update();
  EXPECT_FALSE(t->IsSatisfied());
  mApplication->SendMessage(TMsgEndMatch{kEndMatchHostMigration, 0});
  EXPECT_FALSE(t->IsSatisfied());
  mApplication->SendMessage(TMsgEndMatch{kEndMatchLeaveGame, 0});
  EXPECT_TRUE(t->IsSatisfied());
}

TEST_F(ConditionTypesTest, TimeStartsOnceWhenTheWatchedConditionOfItsObjectiveIsSatisfied) {
  const auto info = Objective("{ .type achievement .conditions {"
                              "  .Medals { .type award .awards { .a 1 .b 1 } }"
                              "  .clock { .type time .mode limit .time_in_secs 1 .start_trigger [ cond_completed medals ] }"
                              "  .reloads { .type reload .count 5 } } }");
  ASSERT_TRUE(info);
  CChannel owner("Owner");
  CObjective objective;
  ASSERT_TRUE(objective.Init(&owner, mApplication.get(), info.get()));
  objective.SetActive(true);
  ASSERT_TRUE(objective.HasConditionSets());
  const CObjective::TConditionsSet* set = (*objective.GetSets())[0];
  ASSERT_EQ(set->mConditions.size(), 3u);
  auto* clock = dynamic_cast<CObjectiveConditionTime*>(set->mConditions[1]);
  ASSERT_TRUE(clock);
  const TMsgPlayerCreated created{qotNetInt64(), &mPlayer, 1};
  objective.OnPlayerCreated(&created);
  Award("a");  // progress of the watched condition: not its trigger
  EXPECT_FALSE(clock->IsRunning());
  Award("b");
  EXPECT_TRUE(clock->IsRunning());
  for (int i = 0; i < 10; ++i) objective.Update();
  const s32 left = clock->GetTicksLeft();
  EXPECT_EQ(left, 20);
  // Later reports of the watched condition do not start it again.
  set->mConditions[0]->SetSatisfied(true);
  EXPECT_EQ(clock->GetTicksLeft(), left);
}

}  // namespace
}  // namespace qoz::test
