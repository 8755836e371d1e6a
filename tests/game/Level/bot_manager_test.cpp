// The bot manager: profiles built from the bot configurator by tier and level, the boss counter,
// faction answers, the bots presented to the host when the level is ready to play, respawn requests
// a while after a bot is killed (also past what one delayed message can wait), the movement relay and
// the missions' stat changes for enemies.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "App/AppMessages.h"
#include "Modules/Missions/MissionMessages.h"
#include "Data/CGameParams.h"
#include "Data/StatIds.h"
#include "Entities/CEntity.h"
#include "Entities/ComponentMessages.h"
#include "Level/CAggroSystem.h"
#include "Level/CAreaKnowledgeSystem.h"
#include "Level/CBotManager.h"
#include "Level/CNetAdapter.h"
#include "Level/CVisibilityManager.h"
#include "Level/MatchMessages.h"
#include "Level/NetMessages.h"
#include "Level/PickUpMessages.h"
#include "LevelFixture.h"
#include "Profile/CPlayerProfile.h"
#include "Shop/CShopInventory.h"
#include "gut/GuiServices.h"
#include "support/FakeGameSession.h"
#include "support/SampleDocument.h"

namespace qoz::test {
namespace {

using namespace game;
using TName = qot::HashStringNS;

const char* const kLibrary =
    "{ .entities {"
    "  .hero { .type player .stats { .life [ 100 ] } }"
    "  .foe { .type enemy .stats { .life [ 100 ] .damage [ 5 ] } }"
    "  .remote { .type network_player .stats { .life [ 100 ] } }"
    "} }";

// Two looks of everything, so that draws show; one weapon category per slot.
const char* const kConfig =
    "{ .BotTiersByLevel [ { .player_level_max 5 .bot_tiers [ 1 2 ] } { .player_level_max 10 .bot_tiers [ 2 3 ] } ]"
    "  .Bosses [ { .player_level 5 .gender male .name \"Grue\" .body b_boss .legs l_boss .head h_boss .weapon w_boss"
    "              .Stats { .life [ 500 ] } }"
    "            { .player_level 15 .gender female .name \"Quilleen\" .body b_queen .Stats { .life [ 900 ] } } ]"
    "  .BotWeapons [ rifle rifle ]"
    "  .Genders [ female ]"
    "  .WeaponCategories [ { .category rifle .names { .female [ \"Vella\" ] } .surnames { .female [ \"Quillby\" ] }"
    "                        .bodies { .female [ b_scribe ] } .weapons [ reed ] } ]"
    "  .LegsAndHeads { .b_scribe { .legs [ l_scribe ] .heads [ h_cap ] } }"
    "  .Stats { .rifle [ { .life [ 10 ] } { .life [ 20 ] } { .life [ 30 ] } ] }"
    "  .MissionTags { .glass { .stats { .life [ set 50 ] .odd [ twist 3 ] } } .double { .stats { .damage [ mul 2 ] } } }"
    "}";

// The looks of both configurators as shop items: a bot's profile keeps only what the shop sells.
const char* const kShop =
    "{ .shop_items {"
    "  .b_scribe { .name \"b_scribe\" .level 1 .coin Grind .slot body } .l_scribe { .name \"l_scribe\" .level 1 .coin Grind .slot legs }"
    "  .h_cap { .name \"h_cap\" .level 1 .coin Grind .slot head } .reed { .name \"reed\" .level 1 .coin Grind .slot weapon }"
    "  .b_boss { .name \"b_boss\" .level 1 .coin Grind .slot body } .l_boss { .name \"l_boss\" .level 1 .coin Grind .slot legs }"
    "  .h_boss { .name \"h_boss\" .level 1 .coin Grind .slot head } .w_boss { .name \"w_boss\" .level 1 .coin Grind .slot weapon }"
    "  .b_queen { .name \"b_queen\" .level 1 .coin Grind .slot body }"
    "  .no_gadget { .name \"no_gadget\" .level 0 .coin Grind .slot gadget }"
    "  .hand_grenade { .name \"hand_grenade\" .level 2 .coin Grind .slot gadget }"
    "  .quill_coat_m { .name \"quill_coat_m\" .level 1 .coin Grind .slot body }"
    "  .quill_coat_f { .name \"quill_coat_f\" .level 1 .coin Grind .slot body }"
    "  .quill_breeches { .name \"quill_breeches\" .level 1 .coin Grind .slot legs }"
    "  .ink_hood { .name \"ink_hood\" .level 1 .coin Grind .slot head } .no_head { .name \"no_head\" .level 0 .coin Grind .slot head }"
    "  .reed_rifle { .name \"reed_rifle\" .level 1 .coin Grind .slot weapon }"
    "  .splat_shotgun { .name \"splat_shotgun\" .level 1 .coin Grind .slot weapon }"
    "  .blot_launcher { .name \"blot_launcher\" .level 1 .coin Grind .slot weapon }"
    "} }";

class BotManagerTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    mShop = std::make_unique<datatest::TextRes>(kShop);
    ASSERT_TRUE(CShopInventory::Get()->Load(mShop->root()));
    ASSERT_TRUE(LoadEntities("library.txt", kLibrary));
    UseMatchParams(".bot_respawn_time [ 0.5 ] .next_boss_min_matches [ 2 ] .next_boss_max_matches [ 2 ]");
    ASSERT_TRUE(NewLevel()->Init(qotNetInt64(1LL), Desc("{ .scene \"scene.txt\" .modules [ ] }"), nullptr));
    settings = std::make_unique<gui::CKeyValueProvider>(TName("GlobalSettings"), false);
  }
  void TearDown() override {
    bots.reset();
    settings.reset();
    LevelTest::TearDown();
  }
  void UseConfig(const std::string& text) {
    std::filesystem::create_directories(mTmp / "data/qzb");
    WriteFile("data/qzb/bot_configurator.bin", text);
  }
  CBotManager* Start(u32 count, const std::string& config = kConfig) {
    UseConfig(config);
    bots = std::make_unique<CBotManager>();
    bots->SetSettings(settings.get());
    EXPECT_EQ(bots->Init(LevelChannel(), count, nullptr), 1);
    return bots.get();
  }
  static float Life(CPlayerProfile* p) { return p->GetStat(STAT_LIFE, -1.0f); }
  // The owned items as "name:count".
  static std::set<std::string> Items(CPlayerProfile* p) {
    std::set<std::string> out;
    const CPlayerProfile::TEquipmentList* e = p->GetEquipment();
    for (u32 slot = 0; e && slot < CPlayerProfile::TEquipmentList::kSlotCount; ++slot)
      for (const auto& owned : e->mOwned[slot])
        out.insert(std::string(CShopInventory::Get()->FindItemById(owned.first)->GetName()) + ":" +
                   std::to_string(int(owned.second)));
    return out;
  }
  // The item worn in the slot type's position, by name.
  static std::string Worn(CPlayerProfile* p, s32 slot) {
    const s32 id = p->GetPositionItem(slot, 0);
    return id == -1 ? "<none>" : CShopInventory::Get()->FindItemById(u32(id))->GetName();
  }
  s32 Counter() { return settings->GetInt(TName("games_left_to_next_boss")); }

  std::unique_ptr<gui::CKeyValueProvider> settings;
  std::unique_ptr<CBotManager> bots;
  std::unique_ptr<datatest::TextRes> mShop;
};

TEST_F(BotManagerTest, TiersFollowThePlayersLevel) {
  CBotManager* m = Start(2);
  struct Case {
    u32 level;
    float slot0, slot1;
  } cases[] = {
      {1, 10, 20},  // first entry: tiers 1 and 2
      {5, 10, 20},  // "player_level_max" is inclusive
      {7, 20, 30},  // second entry
      {11, -1, -1},  // none: no tier, empty stats
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    settings->SetInt(TName("games_left_to_next_boss"), 100);  // no boss in the way
    m->BuildBotProfiles(c.level);
    ASSERT_EQ(m->GetProfile(0) != nullptr && m->GetProfile(1) != nullptr, true);
    EXPECT_EQ(Life(m->GetProfile(0)), c.slot0);
    EXPECT_EQ(Life(m->GetProfile(1)), c.slot1);
    EXPECT_EQ(m->GetProfile(2), nullptr);
  }
}

TEST_F(BotManagerTest, AProfileCarriesLooksNameEquipmentAndStats) {
  settings->SetInt(TName("games_left_to_next_boss"), 100);
  CBotManager* m = Start(1);
  CPlayerProfile* p = m->GetProfile(0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetBodyType(), BODY_TYPE_FEMALE);
  EXPECT_STREQ(p->GetAlias(), "Vella Quillby");
  EXPECT_EQ(Items(p), (std::set<std::string>{"b_scribe:1", "l_scribe:1", "h_cap:1", "reed:1", "no_gadget:1", "hand_grenade:10"}));
  // Every item worn in its slot type; of the two gadgets, the last one listed.
  EXPECT_EQ(Worn(p, 0), "reed");
  EXPECT_EQ(Worn(p, 1), "h_cap");
  EXPECT_EQ(Worn(p, 2), "b_scribe");
  EXPECT_EQ(Worn(p, 3), "l_scribe");
  EXPECT_EQ(Worn(p, 4), "hand_grenade");
  EXPECT_EQ(Life(p), 10.0f);  // a player without experience: level 1, tier 1
}

// Across a change of host the level cache keeps who each bot is (name, looks, what it wears) and
// the reloaded level's bots take it back; what a bot can do stays the new level's own draw. A cache
// of another count of bots is another match's: nothing is taken from it.
TEST_F(BotManagerTest, TheLevelCacheCarriesWhoTheBotsAreToTheReloadedLevel) {
  settings->SetInt(TName("games_left_to_next_boss"), 100);
  CBotManager* m = Start(1);
  TLevelCacheData cache;
  LevelChannel()->SendMessage(TMsgFillLevelCacheData{&cache, true});
  // The reloaded level drew another bot in that slot.
  m->GetProfile(0)->SetAlias("Someone Else");
  m->GetProfile(0)->SetStat(STAT_LIFE, 99.0f);
  LevelChannel()->SendMessage(TMsgRestoreLevelCacheData{&cache});
  CPlayerProfile* p = m->GetProfile(0);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->GetAlias(), "Vella Quillby");
  EXPECT_EQ(p->GetBodyType(), BODY_TYPE_FEMALE);
  EXPECT_EQ(Worn(p, 0), "reed");
  EXPECT_EQ(Worn(p, 2), "b_scribe");
  EXPECT_EQ(Life(p), 99.0f);

  bots.reset();
  m = Start(2);
  m->GetProfile(0)->SetAlias("Someone Else");
  LevelChannel()->SendMessage(TMsgRestoreLevelCacheData{&cache});
  EXPECT_STREQ(m->GetProfile(0)->GetAlias(), "Someone Else");
}

TEST_F(BotManagerTest, ACategoryWithoutLooksGivesNoNameAndNoLooks) {
  settings->SetInt(TName("games_left_to_next_boss"), 100);
  CBotManager* m = Start(1, "{ .BotWeapons [ sword ] .Genders [ male ] .BotTiersByLevel [ { .player_level_max 9 .bot_tiers [ 1 ] } ] }");
  CPlayerProfile* p = m->GetProfile(0);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->GetAlias(), "NO NAME");  // the alias is a single blank
  EXPECT_EQ(Items(p), (std::set<std::string>{"no_gadget:1", "hand_grenade:10"}));
  EXPECT_EQ(Life(p), -1.0f);
}

// Below the first boss's level the counter is left alone; from it, a counter of 3 gives three
// matches without a boss, the fourth has one and the counter is armed again.
TEST_F(BotManagerTest, TheBossCounter) {
  CBotManager* m = Start(2);
  settings->SetInt(TName("games_left_to_next_boss"), 3);
  m->BuildBotProfiles(4);
  EXPECT_FALSE(m->IsBossMatch());
  EXPECT_EQ(Counter(), 3);
  std::vector<s32> counters;
  std::vector<bool> boss;
  for (int match = 0; match < 4; ++match) {
    m->BuildBotProfiles(5);
    counters.push_back(Counter());
    boss.push_back(m->IsBossMatch());
  }
  EXPECT_EQ(counters, (std::vector<s32>{2, 1, 0, 2}));
  EXPECT_EQ(boss, (std::vector<bool>{false, false, false, true}));
  // The boss sits in some slot, answers as the boss faction and carries the boss's looks.
  const u32 slot = m->GetBossIndex();
  ASSERT_LT(slot, 2u);
  TMsgQueryIsBossMatch query;
  LevelChannel()->SendMessage(query);
  EXPECT_EQ(query.mIsBoss, 1);
  EXPECT_EQ(query.mBossFaction, 50 + slot);
  CPlayerProfile* p = m->GetProfile(slot);
  EXPECT_STREQ(p->GetAlias(), "Grue");
  EXPECT_EQ(p->GetBodyType(), BODY_TYPE_MALE);
  EXPECT_EQ(Items(p), (std::set<std::string>{"b_boss:1", "l_boss:1", "h_boss:1", "w_boss:1", "hand_grenade:10"}));
  EXPECT_EQ(Life(p), 500.0f);
  EXPECT_EQ(Life(m->GetProfile(1 - slot)), slot == 1 ? 10.0f : 20.0f);  // the other slot keeps its tier
  // The last boss the player's level reached.
  settings->SetInt(TName("games_left_to_next_boss"), 0);
  m->BuildBotProfiles(16);
  EXPECT_STREQ(m->GetProfile(m->GetBossIndex())->GetAlias(), "Quilleen");
}

// A stored count below 0 never comes from the game: it is a boss match now, and the count is re-armed.
TEST_F(BotManagerTest, ANegativeBossCounterBringsTheBossAndIsRearmed) {
  CBotManager* m = Start(2);
  for (s32 stored : {-1, std::numeric_limits<s32>::min()}) {
    settings->SetInt(TName("games_left_to_next_boss"), stored);
    m->BuildBotProfiles(5);
    EXPECT_TRUE(m->IsBossMatch()) << stored;
    EXPECT_EQ(Counter(), 2) << stored;
  }
}

TEST_F(BotManagerTest, WithoutBossesEveryLevelCountsAndABossHasNoLooks) {
  CBotManager* m = Start(1, "{ .BotWeapons [ rifle ] }");
  // A new settings store reads 0: this very match had a boss.
  EXPECT_TRUE(m->IsBossMatch());
  EXPECT_EQ(Counter(), 2);
  // The boss has no body type (there are no bosses to give one): its profile reads no looks and no
  // stats, only its name.
  EXPECT_EQ(Items(m->GetProfile(0)), (std::set<std::string>{}));
  EXPECT_EQ(m->GetProfile(0)->GetBodyType(), BODY_TYPE_NONE);
}

TEST_F(BotManagerTest, FactionsTellBotsFromPeople) {
  settings->SetInt(TName("games_left_to_next_boss"), 100);
  Start(3);
  TMsgQueryPlayerFaction bot;
  bot.mPlayerId = CBotManager::GetBotId(2);
  LevelChannel()->SendMessage(bot);
  EXPECT_EQ(bot.mFaction, 52);
  TMsgQueryPlayerFaction human;
  human.mPlayerId = CNetAdapter::OfflinePlayerId();
  LevelChannel()->SendMessage(human);
  EXPECT_EQ(human.mFaction, kUnknownFaction);
  for (u16 faction : {u16(49), u16(50)}) {
    TMsgQueryIsHumanFaction q;
    q.mFaction = faction;
    LevelChannel()->SendMessage(q);
    EXPECT_EQ(q.mIsHuman, faction == 49 ? 1 : 0);
  }
}

// Only this match's bots are bots: not the adapter's ids just below the first bot's, nor an id whose
// high word is a smaller number.
TEST_F(BotManagerTest, OnlyTheBotsIdsAreBots) {
  settings->SetInt(TName("games_left_to_next_boss"), 100);
  CBotManager* m = Start(3);
  EXPECT_TRUE(m->IsBotPlayer(CBotManager::GetBotId(0)));
  EXPECT_TRUE(m->IsBotPlayer(CBotManager::GetBotId(2)));
  EXPECT_FALSE(m->IsBotPlayer(CBotManager::GetBotId(3)));
  EXPECT_FALSE(m->IsBotPlayer(CNetAdapter::OfflinePlayerId()));
  EXPECT_FALSE(m->IsBotPlayer(CNetAdapter::HostAddress()));
  EXPECT_FALSE(m->IsBotPlayer(qotNetInt64(1LL)));
  qotNetInt64 invalid;
  invalid.Reset();
  EXPECT_FALSE(m->IsBotPlayer(invalid));
  // Slot 14 carries into the high word.
  EXPECT_EQ(CBotManager::GetBotId(14).GetValue(), 0x9000000000000000ULL);
}

TEST_F(BotManagerTest, WithoutBotsTheServicesStillStand) {
  CBotManager* m = Start(0);
  EXPECT_NE(m->GetAggroSystem(), nullptr);
  EXPECT_NE(m->GetAreaKnowledgeSystem(), nullptr);
  EXPECT_NE(m->GetVisibilityManager(), nullptr);
  EXPECT_EQ(m->GetProfile(0), nullptr);
  TMsgQueryPlayerFaction bot;
  bot.mPlayerId = CBotManager::GetBotId(0);
  LevelChannel()->SendMessage(bot);
  EXPECT_EQ(bot.mFaction, kUnknownFaction);
  TMsgQueryIsHumanFaction q;
  q.mFaction = 3;
  LevelChannel()->SendMessage(q);
  EXPECT_EQ(q.mIsHuman, 1);
}

TEST_F(BotManagerTest, ABotCountPastAMatchIsCut) {
  settings->SetInt(TName("games_left_to_next_boss"), 100);
  CBotManager* m = Start(1000000);
  EXPECT_EQ(m->GetBotCount(), CBotManager::kMaxBots);
  EXPECT_FALSE(mAsserts.Reports().empty());
}

// The messages the host's match controller would take from the bots, and what it is told of them.
class HostEar : public CWeakRefTarget {
 public:
  explicit HostEar(CChannel* level) {
    CChannel* input = &CNetAdapter::Get()->GetInputChannel();
    input->RegisterCallback<TMsgLevelStatusChanged>(this, &HostEar::OnStatus);
    input->RegisterCallback<TMsgRespawnPlayer>(this, &HostEar::OnRespawn);
    level->RegisterCallback<TMsgRegisterPlayerTags>(this, &HostEar::OnTags);
  }
  void OnStatus(const TMsgLevelStatusChanged* msg) {
    if (msg->mStatus == kLevelReady) ready.push_back(msg->mNetId.GetValue());
  }
  void OnRespawn(const TMsgRespawnPlayer* msg) { respawns.push_back(msg->mPlayerId.GetValue()); }
  void OnTags(const TMsgRegisterPlayerTags* msg) {
    std::string text;
    for (u32 i = 0; i < msg->mTags->GetCount(); ++i) text += std::string(i ? " " : "") + msg->mTags->GetTag(i).c_str();
    tags.push_back(text);
  }
  std::vector<u64> ready;
  std::vector<u64> respawns;
  std::vector<std::string> tags;
};

TEST_F(BotManagerTest, ReadyToPlayPresentsEveryBotToTheHost) {
  CBotManager* m = Start(2);
  settings->SetInt(TName("games_left_to_next_boss"), 0);
  m->BuildBotProfiles(5);
  ASSERT_TRUE(m->IsBossMatch());
  HostEar host(LevelChannel());
  LevelChannel()->SendMessage(TMsgLevelStatusChanged{kLevelReady, qotNetInt64(), nullptr});
  Flush(2);
  EXPECT_TRUE(host.ready.empty());
  // The tags are known once the level is ready: a client is sent the bots the host already added
  // before its own ready-to-play.
  std::vector<std::string> expected{"bot", "bot"};
  expected[m->GetBossIndex()] = "bot boss";
  EXPECT_EQ(host.tags, expected);
  LevelChannel()->SendMessage(TMsgLevelStatusChanged{kLevelReadyToPlay, qotNetInt64(), nullptr});
  Flush(2);
  EXPECT_EQ(host.ready, (std::vector<u64>{CBotManager::GetBotId(0).GetValue(), CBotManager::GetBotId(1).GetValue()}));
  EXPECT_EQ(host.tags, expected);
  for (u32 slot = 0; slot < 2; ++slot)
    EXPECT_TRUE(CNetAdapter::Get()->GetPlayerFlags(CBotManager::GetBotId(slot)) & CNetAdapter::kNeverSend);
}

// Counts the delayed copies of kills the manager gets back on its own channel.
struct KillEar : CWeakRefTarget {
  void On(const TMsgPlayerKilled*) { ++heard; }
  int heard = 0;
};

TMsgPlayerKilled KillOf(const qotNetInt64& victim) {
  TMsgPlayerKilled kill;
  kill.mVictimNetId = victim;
  kill.mKillerNetId = CNetAdapter::OfflinePlayerId();
  return kill;
}

// A client of another's match plays the host's bots: it knows them by their ids and tags (the bots
// the host sends it are created as bots), but draws no boss (its counter untouched), presents no bot
// to the host and asks for no respawn of a killed one: those are the host's, which refuses a client's
// word on them.
TEST_F(BotManagerTest, AClientLeavesTheBotsToTheHost) {
  FakeGameSession* fake = cfg::CreateObject<FakeGameSession>(0);
  ASSERT_NE(fake, nullptr);
  comGameSession session(fake);
  ASSERT_TRUE(fake->Init(comGameSession::TResultDelegate(), nullptr));
  fake->host = false;
  fake->local = qotNetInt64(3ull);
  fake->hostId = qotNetInt64(2ull);
  for (u64 id : {2, 3}) fake->Add(id, ePlayer_Playing, id == 2);
  CNetAdapter::Get()->AttachGameSession(session);
  settings->SetInt(TName("games_left_to_next_boss"), 0);
  CBotManager* m = Start(2);
  m->BuildBotProfiles(5);
  EXPECT_FALSE(m->IsBossMatch());
  EXPECT_EQ(Counter(), 0);
  EXPECT_TRUE(m->IsBotPlayer(CBotManager::GetBotId(1)));

  HostEar host(LevelChannel());
  LevelChannel()->SendMessage(TMsgLevelStatusChanged{kLevelReady, qotNetInt64(), nullptr});
  LevelChannel()->SendMessage(TMsgLevelStatusChanged{kLevelReadyToPlay, qotNetInt64(), nullptr});
  LevelChannel()->SendMessage(KillOf(CBotManager::GetBotId(1)));
  Flush(20);
  EXPECT_EQ(host.tags, (std::vector<std::string>{"bot", "bot"}));
  EXPECT_TRUE(fake->sent.empty()) << fake->sent.size() << " sent, the first " << fake->sent[0].name;
  EXPECT_EQ(fake->broadcasts, 0);
  CNetAdapter::Get()->DetachGameSession();
  session.Reset();
}

TEST_F(BotManagerTest, AKilledBotIsRespawnedAfterTheRespawnTime) {
  settings->SetInt(TName("games_left_to_next_boss"), 100);
  CBotManager* m = Start(2);
  HostEar host(LevelChannel());
  KillEar copies;
  m->GetBotsChannel().RegisterCallback<TMsgPlayerKilled>(&copies, &KillEar::On);
  LevelChannel()->SendMessage(KillOf(CBotManager::GetBotId(1)));
  LevelChannel()->SendMessage(KillOf(CNetAdapter::OfflinePlayerId()));  // a person: nothing
  Flush(15);  // 0.5 s: int(0.5 x 30) = 15, delivered by the 16th flush
  EXPECT_EQ(copies.heard, 0);
  Flush(1);
  EXPECT_EQ(copies.heard, 2);
  Flush(1);
  EXPECT_EQ(host.respawns, std::vector<u64>{CBotManager::GetBotId(1).GetValue()});
  // Once the match has ended, no bot comes back.
  host.respawns.clear();
  LevelChannel()->SendMessage(KillOf(CBotManager::GetBotId(0)));
  mApplication->SendMessage(TMsgEndMatch{});
  EXPECT_TRUE(m->IsMatchEnded());
  Flush(20);
  EXPECT_TRUE(host.respawns.empty());
}

// One delayed message waits at most 0xFFE flushes (a longer delay does not fit its header): a
// respawn time of 200 s (6000 ticks) still brings the bot back after 6000 ticks, not earlier.
TEST_F(BotManagerTest, ARespawnTimeBeyondOneDelayedMessageIsStillKept) {
  settings->SetInt(TName("games_left_to_next_boss"), 100);
  datatest::TextRes doc("{ .unlock_price_mods { } .stats { .bot_respawn_time [ 200 ] } .pickups_config { .max_pickups_by_tag { .weapon 2 } .file \"drops.txt\" } }");
  ASSERT_TRUE(CGameParams::Get()->Load(doc.root()));
  CBotManager* m = Start(1);
  HostEar host(LevelChannel());
  KillEar copies;
  m->GetBotsChannel().RegisterCallback<TMsgPlayerKilled>(&copies, &KillEar::On);
  LevelChannel()->SendMessage(KillOf(CBotManager::GetBotId(0)));
  Flush(6000);
  EXPECT_EQ(copies.heard, 0);
  EXPECT_TRUE(host.respawns.empty());
  Flush(1);
  EXPECT_EQ(copies.heard, 1);
  Flush(1);
  EXPECT_EQ(host.respawns, std::vector<u64>{CBotManager::GetBotId(0).GetValue()});
}

TEST_F(BotManagerTest, PlayersAndEnemiesMovementsReachTheBotsChannel) {
  settings->SetInt(TName("games_left_to_next_boss"), 100);
  CBotManager* m = Start(1);
  Recorder relayed;
  relayed.Listen<TMsgEntityMoved>(&m->GetBotsChannel(), "moved");
  std::vector<s32> sent;
  u32 id = 0x01000000u;
  for (const char* desc : {"hero", "foe", "remote"}) {
    TMsgCreateEntity msg;
    msg.mRequest = NextCreateRequest();
    std::strncpy(msg.mDescName, desc, sizeof msg.mDescName - 1);
    msg.mEntityId = s32(id++);
    LevelChannel()->SendMessage(msg);
    CEntity* e = mLevel->GetEntityMgr()->FindEntity(msg.mEntityId);
    ASSERT_NE(e, nullptr);
    TMsgEntityMoved moved;
    moved.mEntityId = e->mId;
    moved.mPlacement.mPosition = GVec3<float>(1, 2, 3);
    e->mChannel.SendMessage(moved);
    sent.push_back(e->mId);
  }
  std::vector<s32> got;
  for (const TMsgEntityMoved& m2 : relayed.Got<TMsgEntityMoved>()) got.push_back(m2.mEntityId);
  EXPECT_EQ(got, (std::vector<s32>{sent[0], sent[1]}));  // a network player is not relayed
  EXPECT_EQ(relayed.Got<TMsgEntityMoved>()[0].mPlacement.mPosition, GVec3<float>(1, 2, 3));
}

TEST_F(BotManagerTest, MissionTagsChangeEnemiesStats) {
  settings->SetInt(TName("games_left_to_next_boss"), 100);
  CBotManager* m = Start(1);
  auto make = [&](u32 id) {
    TMsgCreateEntity msg;
    msg.mRequest = NextCreateRequest();
    std::strncpy(msg.mDescName, "foe", sizeof msg.mDescName - 1);
    msg.mEntityId = s32(id);
    LevelChannel()->SendMessage(msg);
    return mLevel->GetEntityMgr()->FindEntity(msg.mEntityId);
  };
  CEntity* once = make(0x01000001u);
  CEntity* twice = make(0x01000002u);
  CEntity* none = make(0x01000003u);
  ASSERT_TRUE(once && twice && none);
  const u32 life = GetStatId("life"), damage = GetStatId("damage");
  m->ApplyMissionStats(once, {CTagList::TTag("glass"), CTagList::TTag("double")});
  // A tag given twice counts once; a tag the document does not list changes nothing.
  m->ApplyMissionStats(twice, {CTagList::TTag("double"), CTagList::TTag("glass"), CTagList::TTag("double"),
                               CTagList::TTag("unknown")});
  EXPECT_EQ(once->GetStat(life, -1.0f), 50.0f);
  EXPECT_EQ(twice->GetStat(life, -1.0f), 50.0f);
  EXPECT_NE(once->GetStat(damage, -1.0f), 5.0f);
  EXPECT_EQ(once->GetStat(damage, -1.0f), twice->GetStat(damage, -1.0f));
  EXPECT_EQ(none->GetStat(life, -1.0f), 100.0f);
  EXPECT_EQ(none->GetStat(damage, -1.0f), 5.0f);
}

// An enemy made while bots play takes the stats of the running missions' tags, as the mission
// module answers them on "Application"; without an answer nothing changes.
TEST_F(BotManagerTest, EnemiesTakeTheRunningMissionsTags) {
  struct Missions : CWeakRefTarget {
    void On(const TMsgQueryActiveMissionTags* msg) { msg->mTags->push_back(CTagList::TTag("glass")); }
  } missions;
  settings->SetInt(TName("games_left_to_next_boss"), 100);
  Start(1);
  auto make = [&](u32 id) {
    TMsgCreateEntity msg;
    msg.mRequest = NextCreateRequest();
    std::strncpy(msg.mDescName, "foe", sizeof msg.mDescName - 1);
    msg.mEntityId = s32(id);
    LevelChannel()->SendMessage(msg);
    return mLevel->GetEntityMgr()->FindEntity(msg.mEntityId);
  };
  const u32 life = GetStatId("life");
  CEntity* before = make(0x01000001u);
  mApplication->RegisterCallback<TMsgQueryActiveMissionTags>(&missions, &Missions::On);
  CEntity* during = make(0x01000002u);
  ASSERT_TRUE(before && during);
  EXPECT_EQ(before->GetStat(life, -1.0f), 100.0f);
  EXPECT_EQ(during->GetStat(life, -1.0f), 50.0f);
}

// The game's own configurator gives every slot of every tier list a category with looks, a name and
// stats.
TEST_F(BotManagerTest, TheSampleConfiguratorMakesWholeBots) {
  CBotManager* m = Start(CBotManager::kMaxBots, ReadSampleText("qzb/bot_configurator.txt"));
  for (u32 level : {1u, 7u, 15u, 40u}) {
    SCOPED_TRACE(level);
    settings->SetInt(TName("games_left_to_next_boss"), 0);
    m->BuildBotProfiles(level);
    for (u32 slot = 0; slot < CBotManager::kMaxBots; ++slot) {
      CPlayerProfile* p = m->GetProfile(slot);
      ASSERT_NE(p, nullptr);
      EXPECT_STRNE(p->GetAlias(), "NO NAME");
      EXPECT_GT(Life(p), 0.0f) << slot;
      EXPECT_GE(Items(p).size(), 5u) << slot;
    }
  }
}

}  // namespace
}  // namespace qoz::test
