// The pick-ups on the match host (offline, the local peer is the host and messages come back
// through the network adapter): kill reports, drops and their ids, category limits, requests and
// their answers, the pick-up's life, catch-up and the level cache, the configuration; and the drop
// selector's walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Data/CDeviceProfiles.h"
#include "Data/CGameParams.h"
#include "Data/CWeightedProbability.h"
#include "Data/GameMath.h"
#include "Data/StatIds.h"
#include "Entities/CEntity.h"
#include "Entities/CMotor.h"
#include "Level/CNetAdapter.h"
#include "Level/CPickUpsMgr.h"
#include "Level/LevelMessages.h"
#include "Level/MatchMessages.h"
#include "DrawQueue.h"
#include "LevelFixture.h"
#include "support/FakeGameSession.h"

namespace qoz::test {
namespace {

using namespace game;
using TVec = GVec3<float>;
using TName = qot::HashStringNS;

const char* const kLibrary =
    "{ .entities {"
    "  .hero { .type player }"
    "  .ammo_box { .type trigger .tags [ ammo ] .stats { .life [ 10 ] } }"
    "  .ink_pot { .type trigger .tags [ health ] .stats { .faction [ 9 ] } }"
    "  .plain_box { .type trigger }"
    "  .mirror { .type network_player }"
    "  .quill_rifle { .type weapon .tags [ long_gun inked ] }"
    "} .entities_aliases {"
    "  .drop [ { .tags [ ally local ] .policy match_target .template ink_pot }"
    "          { .tags [ enemy ] .policy match_target .template ammo_box } ]"
    "} }";

constexpr u32 kHero = 0x10000000u;
constexpr u32 kFoe = 0x20000000u;
const qotNetInt64 kHeroPlayer(0x11ull);
const qotNetInt64 kFoePlayer(0x22ull);

// What the match controller, the game module, the bot manager and the match configuration answer.
class Answers : public CWeakRefTarget {
 public:
  Answers(CChannel* application, CChannel* level) {
    application->RegisterCallback<TMsgQueryMatchConfig>(this, &Answers::OnConfig);
    level->RegisterCallback<TMsgQueryEntityFaction>(this, &Answers::OnEntityFaction);
    level->RegisterCallback<TMsgQueryPlayerFaction>(this, &Answers::OnPlayerFaction);
    level->RegisterCallback<TMsgQueryIsBossMatch>(this, &Answers::OnBoss);
    level->RegisterCallback<TMsgQueryIsHumanFaction>(this, &Answers::OnHuman);
  }
  void OnConfig(const TMsgQueryMatchConfig* msg) {
    if (msg->mConfig && mode != -2) msg->mConfig->mMatchMode = mode;
  }
  void OnEntityFaction(const TMsgQueryEntityFaction* msg) {
    auto it = entityFactions.find(msg->mEntityId);
    if (it != entityFactions.end()) const_cast<TMsgQueryEntityFaction*>(msg)->mFaction = it->second;
  }
  void OnPlayerFaction(const TMsgQueryPlayerFaction* msg) {
    if (ownFaction >= 0 && msg->mPlayerId == CNetAdapter::OfflinePlayerId())
      const_cast<TMsgQueryPlayerFaction*>(msg)->mFaction = u16(ownFaction);
  }
  void OnBoss(const TMsgQueryIsBossMatch* msg) {
    if (bossFaction < 0) return;
    auto* m = const_cast<TMsgQueryIsBossMatch*>(msg);
    m->mIsBoss = 1, m->mBossFaction = u16(bossFaction);
  }
  void OnHuman(const TMsgQueryIsHumanFaction* msg) {
    const_cast<TMsgQueryIsHumanFaction*>(msg)->mIsHuman = msg->mFaction < 50 ? 1 : 0;
  }
  s32 mode = -2;  // -2: unanswered
  std::map<s32, u16> entityFactions = {{s32(kHero), 0}, {s32(kFoe), 1}};
  s32 ownFaction = 0;
  s32 bossFaction = -1;
};

class PickUpsTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    ASSERT_TRUE(LoadEntities("library.txt", kLibrary));
    ASSERT_TRUE(NewLevel()->Init(qotNetInt64(1LL), Desc("{ .scene \"scene.txt\" .modules [ ] }"), nullptr));
    answers = std::make_unique<Answers>(mApplication.get(), LevelChannel());
    CNetAdapter::Get()->AttachGameSession(comGameSession());
    heard.Listen<TMsgRequestPickUpResponse>(LevelChannel(), "response");
    heard.Listen<TMsgCreatePickUpRequest>(&CNetAdapter::Get()->GetInputChannel(), "report");
    heard.Listen<TMsgDestroyEntity>(LevelChannel(), "destroy");
  }
  void TearDown() override {
    mgr.reset();
    CNetAdapter::Get()->DetachGameSession();
    client.Reset();
    answers.reset();
    LevelTest::TearDown();
  }
  // This peer joins a session as player 2 of host 1 (left at tear-down); null when it cannot.
  FakeSession* JoinAsClient() {
    FakeSession* fake = cfg::CreateObject<FakeSession>(0);
    if (!fake) return nullptr;
    client = comGameSession(fake);
    if (!fake->Init(comGameSession::TResultDelegate(), nullptr)) return nullptr;
    fake->host = false;
    fake->local = qotNetInt64(2ull);
    fake->Add(1, ePlayer_Playing);
    fake->Add(2, ePlayer_Playing);
    CNetAdapter* adapter = CNetAdapter::Get();
    adapter->DetachGameSession();
    adapter->AttachGameSession(client);
    return adapter->IsHost() ? nullptr : fake;
  }
  // The game parameters with this "pickups_config" (none for an empty text) and the selector file.
  void Params(const std::string& config, const std::string& selector = "") {
    if (!selector.empty()) WriteFile("drops.txt", "{ .selector " + selector + " }");
    CGameParams* params = CGameParams::Get();
    params->CreateData();
    datatest::TextRes doc("{ .unlock_price_mods { } " + (config.empty() ? "" : ".pickups_config " + config) + " }");
    ASSERT_TRUE(doc.ok);
    ASSERT_TRUE(params->Load(doc.root()));
  }
  bool Start(const std::string& selector, const std::string& limits = "{ .ammo 2 .health 1 }") {
    Params("{ .max_pickups_by_tag " + limits + " .file \"drops.txt\" }", selector);
    mgr = std::make_unique<CPickUpsMgr>();
    return mgr->Init(LevelChannel());
  }
  // Another selector over the running manager's configuration.
  void Reselect(const std::string& selector, const char* file) {
    WriteFile(file, "{ .selector " + selector + " }");
    datatest::TextRes config(std::string("{ .file \"") + file + "\" }");
    LevelChannel()->SendMessage(TMsgSetPickupsConfig{config.root()});
  }
  CEntity* Character(u32 id, const qotNetInt64& player, const TVec& at = TVec(), const char* desc = "hero",
                     u8 local = 1) {
    TMsgCreateEntity msg;
    msg.mRequest = NextCreateRequest();
    std::strncpy(msg.mDescName, desc, sizeof msg.mDescName - 1);
    msg.mEntityId = s32(id);
    msg.mPlacement.mPosition = at;
    LevelChannel()->SendMessage(msg);
    CEntity* e = mLevel->GetEntityMgr()->FindEntity(s32(id));
    if (e) LevelChannel()->SendMessage(TMsgPlayerCreated{player, e, local});
    return e;
  }
  void Kill(const qotNetInt64& killer, u32 killerEntity, u32 victim, const TVec& at = TVec(1, 2, 0),
            float heading = 0.0f, s32 weapon = -1) {
    TMsgPlayerKilled killed;
    killed.mKillerNetId = killer;
    killed.mKillerEntityId = s32(killerEntity);
    killed.mVictimEntityId = s32(victim);
    killed.mSourceIndex = weapon;
    killed.mVictimPlacement.mPosition = at;
    QuatFromAngleZ(killed.mVictimPlacement.mOrientation, heading);
    LevelChannel()->SendMessage(killed);
  }
  std::vector<TMsgCreatePickUpResponse> Live() {
    std::vector<TMsgCreatePickUpResponse> out;
    dtl::vector<TMsgCreatePickUpResponse> records;
    LevelChannel()->SendMessage(TMsgFillActivePickUps{&records});
    for (const auto& r : records) out.push_back(r);
    return out;
  }
  std::vector<u32> LiveIds() {
    std::vector<u32> ids;
    for (const auto& r : Live()) ids.push_back(r.mEntityId);
    return ids;
  }
  CEntity* Find(u32 id) { return mLevel->GetEntityMgr()->FindEntity(s32(id)); }
  const char* Select(u32 killer = kHero, u32 victim = kFoe, s32 weapon = -1, s16 kf = 0, s16 vf = 1,
                     bool* parenthood = nullptr) {
    return mgr->Select(killer, victim, weapon, kf, vf, parenthood);
  }

  DrawQueue draws;
  std::unique_ptr<Answers> answers;
  std::unique_ptr<CPickUpsMgr> mgr;
  Recorder heard;
  comGameSession client;
};

TEST_F(PickUpsTest, InitNeedsACategoryAndASelectorThatLoads) {
  WriteFile("drops.txt", "{ .selector { .entity ammo_box } }");
  WriteFile("empty.txt", "{ .other 1 }");
  const struct {
    const char* config;  // "" no parameter
    bool started;
  } cases[] = {
      {"", false},
      {"{ .max_pickups_by_tag { } .file \"drops.txt\" }", false},
      {"{ .max_pickups_by_tag { .ammo 2 } }", false},
      {"{ .max_pickups_by_tag { .ammo 2 } .file \"missing.txt\" }", false},
      {"{ .max_pickups_by_tag { .ammo 2 } .file \"../outside/drops.txt\" }", false},
      {"{ .max_pickups_by_tag { .ammo 2 } .file \"empty.txt\" }", false},
      {"{ .max_pickups_by_tag 7 .file \"drops.txt\" }", false},
      {"{ .max_pickups_by_tag { .ammo 0 } .file \"drops.txt\" }", true},
      {"{ .max_pickups_by_tag { .ammo 2 .health 1 } .file \"drops.txt\" }", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    Params(c.config);
    CPickUpsMgr manager;
    EXPECT_EQ(manager.Init(LevelChannel()), c.started);
  }
}

TEST_F(PickUpsTest, KillsOfTrackedCharactersDropAndTheOldestOfAFullCategoryGoes) {
  ASSERT_TRUE(Start("{ .switch victim_type .cases { .suicide { .entity none } .default { .entity ammo_box } } }"));
  answers->mode = 1;
  Character(kHero, kHeroPlayer);
  ASSERT_NE(Character(kFoe, kFoePlayer), nullptr);
  // A network player is mirrored here, not simulated: never tracked.
  ASSERT_NE(Character(0x30000000u, qotNetInt64(0x33ull), TVec(), "mirror"), nullptr);
  EXPECT_EQ(mgr->GetData().mTrackedPlayers.size(), 2u);

  LevelChannel()->SendMessage(TMsgSetDogTagValue{kHero, 5});
  LevelChannel()->SendMessage(TMsgSetDogTagValue{kHero, 3});
  Kill(kHeroPlayer, kHero | 0x123u, kFoe, {1, 2, 0}, 0.5f, 7);
  ASSERT_EQ(heard.Got<TMsgCreatePickUpRequest>().size(), 1u);
  const TMsgCreatePickUpRequest& report = heard.Got<TMsgCreatePickUpRequest>()[0];
  EXPECT_EQ(report.mKillerId, kHero);
  EXPECT_EQ(report.mVictimId, kFoe);
  EXPECT_EQ(report.mWeaponIndex, 7u);
  EXPECT_EQ(report.mDogTags, 5);
  EXPECT_EQ(report.mKillerFaction, 0);
  EXPECT_EQ(report.mVictimFaction, 1);
  EXPECT_EQ(report.mPosition, TVec(1, 2, 0));
  EXPECT_NEAR(report.mHeading, 0.5f, 1e-5f);
  EXPECT_EQ(mgr->GetData().mDogTags.get(kHero) ? *mgr->GetData().mDogTags.get(kHero) : -1, 0);

  // The pick-up carries the killer's owner bits, stands where the victim fell, turned as it was,
  // with the victim's faction and the description's own life.
  ASSERT_EQ(LiveIds(), std::vector<u32>{0x18000000u});
  const TMsgCreatePickUpResponse record = Live()[0];
  EXPECT_STREQ(record.mDescName, "ammo_box");
  EXPECT_EQ(record.mDropperId, kFoe);
  EXPECT_EQ(record.mFaction, 1);
  EXPECT_EQ(record.mLife, -1.0f);
  CEntity* box = Find(0x18000000u);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetComponent<CMotor>()->GetPosition().mPosition, TVec(1, 2, 0));
  EXPECT_NEAR(AngleZOfQuat(box->GetComponent<CMotor>()->GetPosition().mOrientation), 0.5f, 1e-5f);
  EXPECT_EQ(box->GetStat(STAT_FACTION, -1), 1.0f);
  EXPECT_EQ(box->GetStat(STAT_LIFE, -1), 10.0f);

  // Kills by a player this peer does not simulate are its own peer's to report; suicides drop nothing.
  Kill(qotNetInt64(0x33ull), 0x30000000u, kFoe);
  EXPECT_EQ(heard.Got<TMsgCreatePickUpRequest>().size(), 1u);
  Kill(kHeroPlayer, kHero, kHero);
  EXPECT_EQ(heard.Got<TMsgCreatePickUpRequest>().size(), 2u);
  EXPECT_EQ(LiveIds().size(), 1u);

  // A third drop in a category of two evicts the oldest, answered to everyone as not granted.
  Kill(kHeroPlayer, kHero, kFoe);
  Kill(kHeroPlayer, kHero, kFoe);
  EXPECT_EQ(LiveIds(), (std::vector<u32>{0x18000001u, 0x18000002u}));
  ASSERT_EQ(heard.Got<TMsgRequestPickUpResponse>().size(), 1u);
  const TMsgRequestPickUpResponse evicted = heard.Got<TMsgRequestPickUpResponse>()[0];
  EXPECT_EQ(evicted.mPickUpId, 0x18000000u);
  EXPECT_EQ(evicted.mRequesterId, 0xFFFFFFFFu);
  EXPECT_EQ(evicted.mGranted, 0);
  EXPECT_EQ(evicted.mDropperId, -1);
  EXPECT_NE(Find(0x18000000u), nullptr);
  Flush(2);
  EXPECT_EQ(Find(0x18000000u), nullptr);
  EXPECT_NE(Find(0x18000001u), nullptr);
  ASSERT_EQ(heard.Got<TMsgDestroyEntity>().size(), 1u);
  EXPECT_EQ(heard.Got<TMsgDestroyEntity>()[0].mEntityType, ENTITY_TYPE_TRIGGER);
}

// The report's dog-tag field holds 16 bits: a count past it is reported as the most it holds, not
// as a negative count.
TEST_F(PickUpsTest, ADogTagCountPastTheReportsFieldIsReportedAsItsMost) {
  ASSERT_TRUE(Start("{ .entity none }"));
  Character(kHero, kHeroPlayer);
  for (const s32 count : {32767, 40000, 0x7FFFFFFF}) {
    SCOPED_TRACE(count);
    LevelChannel()->SendMessage(TMsgSetDogTagValue{kHero, count});
    Kill(kHeroPlayer, kHero, kFoe);
    ASSERT_FALSE(heard.Got<TMsgCreatePickUpRequest>().empty());
    EXPECT_EQ(heard.Got<TMsgCreatePickUpRequest>().back().mDogTags, 32767);
  }
}

TEST_F(PickUpsTest, OnlyTheFirstOfTwoRequestsIsGrantedAndEveryPeerRemovesThePickUp) {
  ASSERT_TRUE(Start("{ .entity ammo_box }"));
  Character(kHero, kHeroPlayer);
  Kill(kHeroPlayer, kHero, kFoe);
  ASSERT_EQ(LiveIds(), std::vector<u32>{0x18000000u});

  // The request_pickup action asks on "Level"; another peer's request arrives from the network.
  LevelChannel()->SendMessage(TMsgRequestPickUp{0x18000000u, kHero});
  CNetAdapter::Get()->GetInputChannel().SendMessage(TMsgRequestPickUp{0x18000000u, kFoe});
  const auto& replies = heard.Got<TMsgRequestPickUpResponse>();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].mRequesterId, kHero);
  EXPECT_EQ(replies[0].mGranted, 1);
  EXPECT_EQ(replies[0].mDropperId, s32(kFoe));
  EXPECT_EQ(replies[1].mRequesterId, kFoe);
  EXPECT_EQ(replies[1].mGranted, 0);
  EXPECT_EQ(replies[1].mDropperId, -1);
  EXPECT_TRUE(LiveIds().empty());
  Flush(2);
  EXPECT_EQ(Find(0x18000000u), nullptr);

  // An answer from the network for an id nobody lists still removes that entity.
  Kill(kHeroPlayer, kHero, kFoe);
  ASSERT_NE(Find(0x18000001u), nullptr);
  CNetAdapter::Get()->GetInputChannel().SendMessage(TMsgRequestPickUpResponse{0x18000001u, kFoe, 1, s32(kFoe)});
  EXPECT_TRUE(LiveIds().empty());
  Flush(2);
  EXPECT_EQ(Find(0x18000001u), nullptr);
}

// A character's "request_pickup" action: its request reaches the host (this peer, offline) through the
// network adapter, the host grants it, and the action announces the pick-up taken.
TEST_F(PickUpsTest, ARequestPickUpActionReachesTheHostAndTakesThePickUp) {
  ASSERT_TRUE(Start("{ .entity ammo_box }"));
  WriteFile("grab.act", "{ .actions { .grab { .type request_pickup } } }");
  CEntity* hero = CreateWithActions("hero", kHero, "grab.act");
  ASSERT_NE(hero, nullptr);
  LevelChannel()->SendMessage(TMsgPlayerCreated{kHeroPlayer, hero, 1});
  Kill(kHeroPlayer, kHero, kFoe);
  ASSERT_EQ(LiveIds(), std::vector<u32>{0x18000000u});
  Recorder taken;
  taken.Listen<TMsgPickupItem>(LevelChannel(), "taken");
  TMsgActionEvent touched;
  touched.mValue = s32(0x18000000u);
  ASSERT_GE(hero->GetComponent<CActionManager>()->LaunchByName("grab", &touched), 0);
  for (u32 tick = 1; tick <= 3 && taken.Got<TMsgPickupItem>().empty(); ++tick) {
    EntitiesChannel()->SendMessage(TMsgUpdateActions{tick, 0});
    Flush(2);
  }
  ASSERT_EQ(heard.Got<TMsgRequestPickUpResponse>().size(), 1u);
  EXPECT_EQ(heard.Got<TMsgRequestPickUpResponse>()[0].mGranted, 1);
  ASSERT_EQ(taken.Got<TMsgPickupItem>().size(), 1u);
  EXPECT_EQ(taken.Got<TMsgPickupItem>()[0].mPickUpId, s32(0x18000000u));
  EXPECT_EQ(taken.Got<TMsgPickupItem>()[0].mTaker, hero);
  EXPECT_EQ(taken.Got<TMsgPickupItem>()[0].mDropperId, s32(kFoe));
  EXPECT_TRUE(LiveIds().empty());
}

// A peer may ask for any id as if it were a pick-up; the answer, not granted, must not end a
// character or a level entity on every peer. Only ids numbered as pick-ups are ended unlisted (the
// host's own evictions, whose record is gone before the answer).
TEST_F(PickUpsTest, AnAnswerForAnIdThatIsNoPickUpEndsNothing) {
  ASSERT_TRUE(Start("{ .entity ammo_box }"));
  ASSERT_NE(Character(kHero, kHeroPlayer), nullptr);
  ASSERT_NE(Character(kFoe, kFoePlayer), nullptr);
  ASSERT_NE(Character(0x00000005u, qotNetInt64(0x55ull), TVec(), "plain_box"), nullptr);
  for (const u32 id : {kFoe, 0x00000005u}) {
    CNetAdapter::Get()->GetInputChannel().SendMessage(TMsgRequestPickUp{id, kHero});
    CNetAdapter::Get()->GetInputChannel().SendMessage(TMsgRequestPickUpResponse{id, kHero, 0, -1});
  }
  ASSERT_EQ(heard.Got<TMsgRequestPickUpResponse>().size(), 4u);
  EXPECT_EQ(heard.Got<TMsgRequestPickUpResponse>()[0].mGranted, 0);
  Flush(2);
  EXPECT_NE(Find(kFoe), nullptr);
  EXPECT_NE(Find(0x00000005u), nullptr);
}

TEST_F(PickUpsTest, TheRecordFollowsThePickUpsLifeForLateJoinersAndTheLevelCache) {
  ASSERT_TRUE(Start("[ { .prob 1 .entity ammo_box .apply_parenthood false } ]"));
  Character(kHero, kHeroPlayer);
  Kill(kHeroPlayer, kHero, kFoe, {3, 0, 0});
  // Without the killer's bits.
  ASSERT_EQ(LiveIds(), std::vector<u32>{0x08000000u});
  CEntity* box = Find(0x08000000u);
  ASSERT_NE(box, nullptr);
  TMsgDamageDone hurt;
  hurt.mVictimId = s32(0x08000000u);
  hurt.mLife = 4.0f;
  box->mChannel.SendMessage(hurt);
  EXPECT_EQ(Live()[0].mLife, 4.0f);

  // A cache filled with the byte clear is left alone; with it set, it holds every record.
  TLevelCacheData cache;
  LevelChannel()->SendMessage(TMsgFillLevelCacheData{&cache, false});
  EXPECT_EQ(cache.GetComponent<TPickUpsList>(), nullptr);
  LevelChannel()->SendMessage(TMsgFillLevelCacheData{&cache, true});
  ASSERT_NE(cache.GetComponent<TPickUpsList>(), nullptr);
  ASSERT_EQ(cache.GetComponent<TPickUpsList>()->mRecords.size(), 1u);
  LevelChannel()->SendMessage(TMsgFillLevelCacheData{&cache, true});
  EXPECT_EQ(cache.GetComponent<TPickUpsList>()->mRecords.size(), 1u);

  // The rebuilt match: a new level, and the host restores the cached pick-up with its life.
  mgr.reset();
  ASSERT_TRUE(NewLevel()->Init(qotNetInt64(1LL), Desc("{ .scene \"scene.txt\" .modules [ ] }"), nullptr));
  answers = std::make_unique<Answers>(mApplication.get(), LevelChannel());
  mgr = std::make_unique<CPickUpsMgr>();
  ASSERT_TRUE(mgr->Init(LevelChannel()));
  EXPECT_TRUE(LiveIds().empty());
  LevelChannel()->SendMessage(TMsgRestoreLevelCacheData{&cache});
  ASSERT_EQ(LiveIds(), std::vector<u32>{0x08000000u});
  ASSERT_NE(Find(0x08000000u), nullptr);
  EXPECT_EQ(Find(0x08000000u)->GetStat(STAT_LIFE, -1), 4.0f);
  EXPECT_EQ(Find(0x08000000u)->GetComponent<CMotor>()->GetPosition().mPosition, TVec(3, 0, 0));
}

TEST_F(PickUpsTest, CreationTakesVariantsCategoriesAndRefusesWhatItCannotPlace) {
  ASSERT_TRUE(Start("{ .entity ammo_box }"));
  auto Create = [&](const char* name, u32 id, s16 faction) {
    TMsgCreatePickUpResponse r;
    std::memset(r.mDescName, 'x', sizeof r.mDescName);  // a sender that left no terminator
    std::memcpy(r.mDescName, name, std::strlen(name) + 1);
    r.mEntityId = id;
    r.mFaction = faction;
    r.mLife = 2.5f;
    CNetAdapter::Get()->GetInputChannel().SendMessage(r);
  };
  Create("ink_pot", 0x08000010u, 0);
  Create("plain_box", 0x08000011u, 0);
  Create("nothing_at_all", 0x08000012u, 0);
  TMsgCreatePickUpResponse unterminated;
  std::memset(unterminated.mDescName, 'a', sizeof unterminated.mDescName);
  unterminated.mEntityId = 0x08000013u;
  CNetAdapter::Get()->GetInputChannel().SendMessage(unterminated);
  // Only the pot has a category; its description's own faction stands, its life is the record's.
  EXPECT_EQ(LiveIds(), std::vector<u32>{0x08000010u});
  ASSERT_NE(Find(0x08000010u), nullptr);
  EXPECT_EQ(Find(0x08000010u)->GetStat(STAT_FACTION, -1), 9.0f);
  EXPECT_EQ(Find(0x08000010u)->GetStat(STAT_LIFE, -1), 2.5f);
  EXPECT_EQ(Find(0x08000011u), nullptr);
  // The same record again (a replay) is listed once.
  Create("ink_pot", 0x08000010u, 0);
  EXPECT_EQ(LiveIds().size(), 1u);
  // The host keeps health at one: a second pot evicts the first.
  Create("ink_pot", 0x08000014u, 1);
  EXPECT_EQ(LiveIds(), std::vector<u32>{0x08000014u});

  // The description is looked up with "ally" or "enemy" by the dropper's faction against this
  // peer's, and "local" on the host: the aliases of "drop" pick a pot for a friend's drop, ammo
  // for a foe's.
  Create("drop", 0x08000020u, 0);
  Create("drop", 0x08000021u, 1);
  std::vector<u32> ids = LiveIds();
  std::sort(ids.begin(), ids.end());
  ASSERT_EQ(ids, (std::vector<u32>{0x08000020u, 0x08000021u}));
  EXPECT_STREQ(Live()[0].mDescName, "drop");
  EXPECT_EQ(Find(0x08000020u)->GetStat(STAT_FACTION, -1), 9.0f);
  EXPECT_EQ(Find(0x08000021u)->GetStat(STAT_FACTION, -1), 1.0f);
}

// A joining peer can hear a drop twice: broadcast while it joined, and in the host's catch-up. The
// second copy makes no second entity, which no answer would ever remove.
TEST_F(PickUpsTest, ARecordHeardTwiceMakesOneEntityThatTheAnswerRemoves) {
  ASSERT_TRUE(Start("{ .entity ammo_box }"));
  auto Triggers = [&](u32 id) {
    dtl::vector<const CEntity*> all;
    mLevel->GetEntityMgr()->GetEntitiesOfType(ENTITY_TYPE_TRIGGER, &all);
    return std::count_if(all.begin(), all.end(), [&](const CEntity* e) { return u32(e->mId) == id; });
  };
  TMsgCreatePickUpResponse r;
  std::strcpy(r.mDescName, "ammo_box");
  r.mEntityId = 0x18000040u;
  r.mFaction = 1;
  r.mLife = 3.0f;
  CNetAdapter::Get()->GetInputChannel().SendMessage(r);
  r.mLife = 7.0f;
  CNetAdapter::Get()->GetInputChannel().SendMessage(r);
  EXPECT_EQ(LiveIds(), std::vector<u32>{0x18000040u});
  EXPECT_EQ(Triggers(0x18000040u), 1);
  // The entity keeps its own life: the copy changes nothing of it.
  EXPECT_EQ(Find(0x18000040u)->GetStat(STAT_LIFE, -1), 3.0f);

  CNetAdapter::Get()->GetInputChannel().SendMessage(TMsgRequestPickUp{0x18000040u, kHero});
  Flush(2);
  EXPECT_TRUE(LiveIds().empty());
  EXPECT_EQ(Triggers(0x18000040u), 0);
}

// -1 names no entity: the entity manager would number such an entity itself, and no answer for the
// record could ever remove it. Every copy of such a record is refused.
TEST_F(PickUpsTest, ARecordNamingNoEntityIsRefused) {
  ASSERT_TRUE(Start("{ .entity ammo_box }"));
  TMsgCreatePickUpResponse r;
  std::strcpy(r.mDescName, "ammo_box");
  r.mEntityId = 0xFFFFFFFFu;
  for (int i = 0; i < 3; ++i) CNetAdapter::Get()->GetInputChannel().SendMessage(r);
  dtl::vector<const CEntity*> all;
  mLevel->GetEntityMgr()->GetEntitiesOfType(ENTITY_TYPE_TRIGGER, &all);
  EXPECT_EQ(all.size(), 0u);
  EXPECT_TRUE(LiveIds().empty());
}

// Something on the new pick-up's own channel ends it while it is being set up (a script, an action
// that answers its turn): the rest of the set-up leaves the gone entity alone.
class EndsOnTurn : public CWeakRefTarget {
 public:
  explicit EndsOnTurn(CChannel* level) : mLevel(level) {
    level->RegisterCallback<TMsgEntityCreated>(this, &EndsOnTurn::OnCreated);
  }
  void OnCreated(const TMsgEntityCreated* msg) {
    if (msg->mEntity) msg->mEntity->mChannel.RegisterCallback<TMsgMoveOrder>(this, &EndsOnTurn::OnTurn);
    mId = msg->mEntity ? msg->mEntity->mId : -1;
  }
  void OnTurn(const TMsgMoveOrder*) { mLevel->SendMessage(TMsgDestroyEntity{mId, ENTITY_TYPE_TRIGGER}); }
  CChannel* mLevel;
  s32 mId = -1;
};

TEST_F(PickUpsTest, APickUpEndedDuringItsSetUpIsLeftAlone) {
  ASSERT_TRUE(Start("{ .entity ammo_box }"));
  EndsOnTurn ender(LevelChannel());
  TMsgCreatePickUpResponse r;
  std::strcpy(r.mDescName, "ink_pot");
  r.mEntityId = 0x18000050u;
  r.mLife = 2.0f;
  CNetAdapter::Get()->GetInputChannel().SendMessage(r);
  EXPECT_EQ(ender.mId, s32(0x18000050u));
  EXPECT_EQ(Find(0x18000050u), nullptr);
  // Its record stays until the host answers for it, as for any pick-up.
  EXPECT_EQ(LiveIds(), std::vector<u32>{0x18000050u});
}

TEST_F(PickUpsTest, WithoutItsOwnFactionAPeerLooksUpNoAllyOrEnemyVariant) {
  answers->ownFaction = -1;
  ASSERT_TRUE(Start("{ .entity ammo_box }"));
  TMsgCreatePickUpResponse r;
  std::strcpy(r.mDescName, "drop");
  r.mEntityId = 0x08000030u;
  CNetAdapter::Get()->GetInputChannel().SendMessage(r);
  EXPECT_TRUE(LiveIds().empty());
  // Known later: asked again.
  answers->ownFaction = 1;
  CNetAdapter::Get()->GetInputChannel().SendMessage(r);
  EXPECT_EQ(LiveIds(), std::vector<u32>{0x08000030u});
}

TEST_F(PickUpsTest, AHundredDropsFitALimitOfAHundred) {
  ASSERT_TRUE(Start("{ .entity ammo_box }", "{ .ammo 100 .health 4294967294 }"));
  Character(kHero, kHeroPlayer);
  for (int i = 0; i < 100; ++i) Kill(kHeroPlayer, kHero, kFoe);
  EXPECT_EQ(mgr->CountPickUps(TName("ammo")), 100u);
  EXPECT_TRUE(heard.Got<TMsgRequestPickUpResponse>().empty());
  Kill(kHeroPlayer, kHero, kFoe);
  EXPECT_EQ(mgr->CountPickUps(TName("ammo")), 100u);
  EXPECT_EQ(heard.Got<TMsgRequestPickUpResponse>().size(), 1u);
}

TEST_F(PickUpsTest, AClientReportsAndAsksTheHostAndCreatesRemoteVariants) {
  ASSERT_TRUE(Start("{ .entity ammo_box }"));
  Character(kHero, kHeroPlayer);
  FakeSession* fake = JoinAsClient();
  ASSERT_NE(fake, nullptr);
  CNetAdapter* adapter = CNetAdapter::Get();

  // The kill report and the request go to the host, nothing is decided here.
  Kill(kHeroPlayer, kHero, kFoe);
  LevelChannel()->SendMessage(TMsgRequestPickUp{0x18000000u, kHero});
  EXPECT_EQ(fake->SentTo(), (std::vector<u64>{1, 1}));
  EXPECT_TRUE(heard.Got<TMsgCreatePickUpRequest>().empty());
  EXPECT_TRUE(LiveIds().empty());
  // A request heard from the network is the host's to answer.
  adapter->GetInputChannel().SendMessage(TMsgRequestPickUp{0x18000000u, kFoe});
  EXPECT_TRUE(heard.Got<TMsgRequestPickUpResponse>().empty());

  // The host's drops are created with "remote": a friend's "drop" has no remote alias here.
  auto Create = [&](const char* name, u32 id, s16 faction) {
    TMsgCreatePickUpResponse r;
    std::strcpy(r.mDescName, name);
    r.mEntityId = id;
    r.mFaction = faction;
    adapter->GetInputChannel().SendMessage(r);
  };
  Create("drop", 0x18000000u, 0);
  Create("drop", 0x18000001u, 1);
  EXPECT_EQ(LiveIds(), std::vector<u32>{0x18000001u});
  // A client does not evict; past 64 over the limit it takes no more of a category.
  for (u32 i = 2; i < 80; ++i) Create("ammo_box", 0x18000000u + i, 1);
  EXPECT_EQ(mgr->CountPickUps(TName("ammo")), 2u + 64u);
  EXPECT_TRUE(heard.Got<TMsgRequestPickUpResponse>().empty());
}

// A client reports the kills of its own player only: the host's bots, made as characters on every
// peer, are the host's to report (a client's report of them the host refuses).
TEST_F(PickUpsTest, AClientReportsNoKillOfTheHostsBots) {
  ASSERT_TRUE(Start("{ .entity ammo_box }"));
  FakeSession* fake = JoinAsClient();
  ASSERT_NE(fake, nullptr);
  const qotNetInt64 bot(0x33ull);
  Character(kFoe, bot, TVec(), "hero", 0);
  Character(kHero, kHeroPlayer);
  Kill(bot, kFoe, kHero);
  EXPECT_TRUE(fake->sent.empty());
  Kill(kHeroPlayer, kHero, kFoe);
  EXPECT_EQ(fake->SentTo(), std::vector<u64>{1});
}

// The client's margin over a limit is counted without wrapping: a category limited by the largest
// number (no limit in practice) takes on a client every drop its host keeps.
TEST_F(PickUpsTest, AClientTakesEveryDropOfACategoryLimitedByTheLargestNumber) {
  ASSERT_TRUE(Start("{ .entity ammo_box }", "{ .ammo 4294967295 }"));
  ASSERT_NE(JoinAsClient(), nullptr);
  CNetAdapter* adapter = CNetAdapter::Get();
  for (u32 i = 0; i < 100; ++i) {
    TMsgCreatePickUpResponse r;
    std::strcpy(r.mDescName, "ammo_box");
    r.mEntityId = 0x18000000u + i;
    adapter->GetInputChannel().SendMessage(r);
  }
  EXPECT_EQ(mgr->CountPickUps(TName("ammo")), 100u);
}

TEST_F(PickUpsTest, TheHostTakesRequestsAndKillReportsOnlyFromThePeerOwningTheCharacter) {
  FakeSession* fake = cfg::CreateObject<FakeSession>(0);
  ASSERT_NE(fake, nullptr);
  comGameSession session(fake);
  ASSERT_TRUE(fake->Init(comGameSession::TResultDelegate(), nullptr));
  fake->Add(1, ePlayer_Playing);
  fake->Add(4, ePlayer_Playing);
  fake->Add(5, ePlayer_Playing);
  CNetAdapter* adapter = CNetAdapter::Get();
  adapter->DetachGameSession();
  adapter->AttachGameSession(session);
  adapter->SetEntityOwner(kHero, qotNetInt64(4ull));
  adapter->SetEntityOwner(kFoe, qotNetInt64(5ull));
  CNetAdapter::TSender peer4;
  peer4.mId = qotNetInt64(4ull);
  peer4.mLocal = false;
  const struct {
    ENetKind kind;
    u32 character;  // the requester, or the reported killer
    bool taken;
  } cases[] = {{kNetRequestPickUp, kHero, true},
               {kNetRequestPickUp, kFoe, false},
               {kNetRequestPickUp, 0xFFFFFFFFu, false},
               {kNetCreatePickUpRequest, kHero, true},
               {kNetCreatePickUpRequest, kFoe, false}};
  for (const auto& c : cases)
    EXPECT_EQ(adapter->MayAccept(c.kind, c.character, qotNetInt64(), peer4), c.taken) << c.kind << " " << c.character;
  adapter->DetachGameSession();
  session.Reset();
  adapter->AttachGameSession(comGameSession());
}

// ---- the drop selector ----

TEST(WeightedProbability, RangesFollowTheWeightsAndTheLastTakesTheRest) {
  CWeightedProbability<u32> choice(77u);
  EXPECT_EQ(choice.Pick(0.5f), 77u);
  choice.AddWeightedValue(0, 1.0f);
  choice.AddWeightedValue(1, 0.0f);
  choice.AddWeightedValue(2, 3.0f);
  choice.AddWeightedValue(3, -2.0f);
  choice.AddWeightedValue(4, INFINITY);
  ASSERT_EQ(choice.GetCount(), 2u);
  EXPECT_EQ(choice.GetTotalWeight(), 4.0f);
  EXPECT_EQ(choice.GetEntry(1).mStart, 1.0f);
  EXPECT_EQ(choice.GetEntry(1).mEnd, 4.0f);
  const struct {
    float r;
    u32 value;
  } picks[] = {{0.0f, 0}, {0.999f, 0}, {1.0f, 2}, {3.99f, 2}, {4.0f, 2}, {100.0f, 2}, {-1.0f, 2}};
  for (const auto& p : picks) EXPECT_EQ(choice.Pick(p.r), p.value) << p.r;
}

TEST_F(PickUpsTest, TheSelectorWalksSwitchesAndWeightsToALeaf) {
  ASSERT_TRUE(Start("{ .entity ammo_box }"));
  Character(kHero, kHeroPlayer);
  const s32 rifle = CEntityDescLibrary::Get()->GetDescIndex("quill_rifle", nullptr);
  ASSERT_GE(rifle, 0);
  const struct {
    const char* what;
    std::string tree;
    std::vector<int> draws;
    s32 weapon;
    u32 victim;
    const char* expected;  // null: no drop
    bool parenthood;
  } cases[] = {
      {"a leaf with a switch is a leaf", "{ .entity ink_pot .switch game_mode }", {}, -1, kFoe, "ink_pot", true},
      {"none drops nothing", "{ .entity none }", {}, -1, kFoe, nullptr, true},
      {"parenthood off", "{ .entity ink_pot .apply_parenthood false }", {}, -1, kFoe, "ink_pot", false},
      {"weights 1, 0, 3: a quarter to the first", "[ { .prob 1 .entity a } { .prob 0 .entity b } { .prob 3 .entity c } ]",
       {DrawQueue::For(0.2499)}, -1, kFoe, "a", true},
      {"weights 1, 0, 3: the rest to the third", "[ { .prob 1 .entity a } { .prob 0 .entity b } { .prob 3 .entity c } ]",
       {DrawQueue::For(0.25)}, -1, kFoe, "c", true},
      {"weights 1, 0, 3: never the second", "[ { .prob 1 .entity a } { .entity b } { .prob 3 .entity c } ]",
       {DrawQueue::For(0.9999)}, -1, kFoe, "c", true},
      {"no match configuration: default", "{ .switch game_mode .cases { .deathmatch { .entity d } .default { .entity x } } }",
       {}, -1, kFoe, "x", true},
      {"fresh profile: taken_0", "{ .switch loot_taken .cases { .taken_0 { .entity t } .default { .entity x } } }", {}, -1,
       kFoe, "t", true},
      {"no unlocked gadget: default",
       "{ .switch highest_unlocked_gadget .cases { .default { .entity x } } }", {}, -1, kFoe, "x", true},
      {"weapon tags A then B, cases B and default: B",
       "{ .switch killer_weapon_tag .cases { .inked { .entity b } .default { .entity x } } }", {}, rifle, kFoe, "b", true},
      {"weapon tags A then B, cases A and B: A",
       "{ .switch killer_weapon_tag .cases { .inked { .entity b } .long_gun { .entity a } } }", {}, rifle, kFoe, "a", true},
      {"no weapon: default", "{ .switch killer_weapon_tag .cases { .long_gun { .entity a } .default { .entity x } } }", {},
       -1, kFoe, "x", true},
      {"a weapon index past the library: default",
       "{ .switch killer_weapon_tag .cases { .long_gun { .entity a } .default { .entity x } } }", {}, 100000, kFoe, "x",
       true},
      {"human killer", "{ .switch killer_type .cases { .player { .entity p } .bot { .entity b } } }", {}, -1, kFoe, "p",
       true},
      {"suicide", "{ .switch victim_type .cases { .suicide { .entity s } .default { .entity x } } }", {}, -1, kHero, "s",
       true},
      {"an unknown subject takes default", "{ .switch weather .cases { .default { .entity x } } }", {}, -1, kFoe, "x",
       true},
      {"no case and no default: nothing", "{ .switch game_mode .cases { .team_vs { .entity t } } }", {}, -1, kFoe, nullptr,
       true},
      {"no cases at all: nothing", "{ .switch game_mode }", {}, -1, kFoe, nullptr, true},
      {"no positive weight: nothing", "[ { .prob 0 .entity a } { .prob -1 .entity b } 5 ]", {}, -1, kFoe, nullptr, true},
      {"a node of another form: nothing", "{ .switch game_mode .cases { .default 12 } }", {}, -1, kFoe, nullptr, true},
      {"an empty dictionary: nothing", "{ }", {}, -1, kFoe, nullptr, true},
  };
  int file = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reselect(c.tree, ("sel" + std::to_string(file++) + ".txt").c_str());
    DrawQueue::Draws() = c.draws;
    bool parenthood = !c.parenthood;
    const char* got = Select(kHero, c.victim, c.weapon, 0, 1, &parenthood);
    if (!c.expected) {
      EXPECT_EQ(got, nullptr);
      continue;
    }
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got, c.expected);
    EXPECT_EQ(parenthood, c.parenthood);
  }
  // A bot killer.
  Reselect("{ .switch killer_type .cases { .player { .entity p } .bot { .entity b } } }", "bot.txt");
  EXPECT_STREQ(Select(kHero, kFoe, -1, 51, 1), "b");

  // A tree as deep as a text file may nest walks to its leaf (the step bound is for binary files
  // and references, which text does not reach).
  std::string tree = "{ .entity deep }";
  for (int i = 0; i < 200; ++i) tree = "{ .switch weather .cases { .default " + tree + " } }";
  Reselect(tree, "deep.txt");
  EXPECT_STREQ(Select(), "deep");
}

// Whoever answers the selector's questions may apply another configuration during the walk: the
// drop named by the old tree is still read whole.
class ReconfiguresOnQuestion : public CWeakRefTarget {
 public:
  ReconfiguresOnQuestion(CChannel* level, resLock config) : mLevel(level), mConfig(config) {
    level->RegisterCallback<TMsgQueryIsHumanFaction>(this, &ReconfiguresOnQuestion::On);
  }
  void On(const TMsgQueryIsHumanFaction*) {
    if (mConfig.IsEmpty()) return;
    const resLock config = mConfig;
    mConfig = resLock();
    mLevel->SendMessage(TMsgSetPickupsConfig{config});
  }
  CChannel* mLevel;
  resLock mConfig;
};

TEST_F(PickUpsTest, ADropNamedBeforeTheTreeIsReplacedMidWalkIsReadWhole) {
  ASSERT_TRUE(Start("{ .switch killer_type .cases { .default { .entity ammo_box } } }"));
  Character(kHero, kHeroPlayer);
  WriteFile("other.txt", "{ .selector { .entity none } }");
  datatest::TextRes config("{ .file \"other.txt\" }");
  ReconfiguresOnQuestion swapper(LevelChannel(), config.root());
  Kill(kHeroPlayer, kHero, kFoe);
  ASSERT_EQ(Live().size(), 1u);
  EXPECT_STREQ(Live()[0].mDescName, "ammo_box");
  // The new tree serves the next kill.
  Kill(kHeroPlayer, kHero, kFoe);
  EXPECT_EQ(Live().size(), 1u);
}

TEST_F(PickUpsTest, TheSelectorReadsTheMatchTheBossAndTheLivePickUps) {
  for (s32 mode : {0, 1}) {
    answers->mode = mode;
    ASSERT_TRUE(Start("{ .switch game_mode .cases { .team_vs { .entity t } .deathmatch { .entity d } } }"));
    EXPECT_STREQ(Select(), mode == 0 ? "t" : "d");
  }
  // The boss rule comes before the suicide rule.
  Reselect("{ .switch victim_type .cases { .boss { .entity b } .suicide { .entity s } .default { .entity x } } }",
           "boss.txt");
  EXPECT_STREQ(Select(kHero, kHero, -1, 0, 1), "s");
  answers->bossFaction = 1;
  EXPECT_STREQ(Select(kHero, kHero, -1, 0, 1), "b");
  EXPECT_STREQ(Select(kHero, kFoe, -1, 0, 2), "x");

  // Live pick-ups of a category: 2 looks up pickups_count_2, else default; an unlisted tag: default.
  Reselect("{ .entity ammo_box }", "plain.txt");
  Character(kHero, kHeroPlayer);
  Kill(kHeroPlayer, kHero, kFoe);
  Kill(kHeroPlayer, kHero, kFoe);
  ASSERT_EQ(mgr->CountPickUps(TName("ammo")), 2u);
  Reselect("{ .switch pickups_count_by_tag .tag ammo .cases { .pickups_count_2 { .entity two } .default { .entity x } } }",
           "count.txt");
  EXPECT_STREQ(Select(), "two");
  Reselect("{ .switch pickups_count_by_tag .tag ammo .cases { .pickups_count_1 { .entity one } .default { .entity x } } }",
           "count1.txt");
  EXPECT_STREQ(Select(), "x");
  Reselect("{ .switch pickups_count_by_tag .tag gems .cases { .pickups_count_0 { .entity z } .default { .entity x } } }",
           "count2.txt");
  EXPECT_STREQ(Select(), "x");
}

}  // namespace
}  // namespace qoz::test
