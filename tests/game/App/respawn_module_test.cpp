// The respawn module over a level: the statuses on "Application", a kill of the local player and its
// countdown in level ticks down to the respawn request, the respawn screen's data, and the script
// triggers. The match controller's messages are sent by the test.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "App/AppMessages.h"
#include "Modules/Match/CRespawnModule.h"
#include "Data/CDeviceProfiles.h"
#include "Data/CGameParams.h"
#include "Hud/HudText.h"
#include "Level/LevelMessages.h"
#include "Level/NetMessages.h"
#include "game/Level/LevelFixture.h"
#include "gut/CGameApp.h"
#include "gut/CGameDataQuery.h"
#include "gut/CGameStates.h"
#include "Shop/CShopInventory.h"
#include "gut/CTranslate.h"
#include "support/AssertCapture.h"
#include "support/LanguageFile.h"

namespace qoz::test {
namespace {

using namespace game;
using TName = qot::HashStringNS;

const char* KillerName(const qotNetInt64* id) { return id && id->GetValue() == 7 ? "Inky" : nullptr; }

class RespawnTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    ASSERT_TRUE(LoadEntities("library.txt",
                             "{ .entities { .ink_bot { .type enemy } .reed_rifle { .type weapon .icon \"rifle.tex\" } } }"));
    Params(10.0f);
    mApp = new CGameApp(qot::io::CFileId("GameApp.cfg"), false);
    mTranslate = new CTranslate(GetGameDataManager());
    mApp->AddService(mTranslate);
    mStates = new CGameStates(nullptr);
    mApp->AddService(mStates);
    mStates->AddActionFilter(CGameStates::TFilter(this, &RespawnTest::OnAction));
    mPrevious = SetPlayerNameLookup(&KillerName);
    ASSERT_TRUE(NewLevel()->Init(qotNetInt64(1LL), Desc("{ .scene \"scene.txt\" .modules [ ] }"), nullptr));
    mModule = std::make_unique<CRespawnModule>();
    ASSERT_EQ(mModule->Init(), 1);
    mApplication->SendMessage(TMsgLevelStatusChanged{kLevelCreated, qotNetInt64(), mLevel.get()});
    mRespawns.Listen<TMsgRespawnPlayer>(LevelChannel(), "respawn");
  }
  void TearDown() override {
    mModule->End();
    mModule.reset();
    SetPlayerNameLookup(mPrevious);
    mStates->RemoveActionFilter(CGameStates::TFilter(this, &RespawnTest::OnAction));
    mApp->RemoveService(mStates);
    mApp->RemoveService(mTranslate);
    delete mStates;
    delete mTranslate;
    delete mApp;
    LevelTest::TearDown();
  }
  void Params(float seconds) {
    CGameParams* params = CGameParams::Get();
    params->CreateData();
    char text[256];
    std::snprintf(text, sizeof text, "{ .unlock_price_mods { } .stats { .respawn_time_in_secs [ %.3f ] } }", seconds);
    mParams = std::make_unique<datatest::TextRes>(text);
    ASSERT_TRUE(mParams->ok);
    ASSERT_TRUE(params->Load(mParams->root()));
    CDeviceProfiles::Get()->Load();
  }
  // Another file of language 0, over the earlier ones, loaded again.
  void Language(const std::vector<std::pair<std::string, std::string>>& texts) {
    const std::string name = "lang" + std::to_string(++mLanguageFiles) + ".txt";
    WriteFile(name, LanguageFile(texts));
    ASSERT_TRUE(mTranslate->GetProvider().AddLanguageFile(0, resFileId(name.c_str())));
    mTranslate->GetProvider().SetLanguage(0, true);
  }
  bool OnAction(const TName& action) {
    actions.push_back(action.c_str());
    return true;
  }
  void Killed(u8 flags, s64 killer = 7, s32 killerEntity = -1, s32 weapon = -1) {
    TMsgPlayerKilled kill;
    kill.mKillerNetId = qotNetInt64(static_cast<long long>(killer));
    kill.mVictimNetId = qotNetInt64(1LL);
    kill.mKillerEntityId = killerEntity;
    kill.mSourceIndex = weapon;
    kill.mFlags = flags;
    LevelChannel()->SendMessage(kill);
  }
  void Tick() { LevelChannel()->SendMessage(TMsgOnTick{++mTick, 0}); }
  float Number(const char* key) {
    gui::CGameDataQuery query;
    query.mKey = TName(key);
    return Data()->GetFloat(query);
  }
  std::string Text(const char* key) {
    gui::CGameDataQuery query;
    query.mKey = TName(key);
    return Data()->GetString(query);
  }
  CRespawnModule::TData* Data() { return mModule->GetData(); }

  CGameApp* mApp = nullptr;
  CTranslate* mTranslate = nullptr;
  CGameStates* mStates = nullptr;
  TPlayerNameLookup mPrevious = nullptr;
  std::unique_ptr<CRespawnModule> mModule;
  Recorder mRespawns;
  std::vector<std::string> actions;
  u32 mTick = 0;
  int mLanguageFiles = 0;
};

TEST_F(RespawnTest, TheCountdownRunsFromTheDeathToTheRespawnRequest) {
  EXPECT_EQ(Text("respawn_timer_label"), "THE MATCH HAS STARTED");
  EXPECT_EQ(Number("label_alpha"), 1.0f);
  EXPECT_EQ(Number("timer_alpha"), 0.0f);
  Killed(TMsgPlayerKilled::kVictimIsLocal);
  EXPECT_TRUE(Data()->mKilled);
  EXPECT_EQ(Data()->mCountdown, 300);
  EXPECT_EQ(Number("respawn_remaining_seconds"), 10.0f);
  // Armed, not running: ticks change nothing until the entity is dead.
  Tick();
  EXPECT_EQ(Data()->mCountdown, 300);
  LevelChannel()->SendMessage(TMsgPlayerDead{0x10000000});
  EXPECT_EQ(Text("respawn_timer_label"), "SPAWN IN...");
  EXPECT_EQ(Text("respawn_remaining_seconds"), "10");
  Tick();
  EXPECT_EQ(Text("respawn_remaining_seconds"), "9");  // 299 / 30
  EXPECT_EQ(Number("label_alpha"), 1.0f);
  EXPECT_EQ(Number("timer_alpha"), 1.0f);
  EXPECT_EQ(Number("red_timer_alpha"), 0.0f);
  for (int i = 0; i < 148; ++i) Tick();
  EXPECT_EQ(Data()->mCountdown, 151);
  EXPECT_EQ(Number("red_label_alpha"), 0.0f);
  Tick();
  EXPECT_EQ(Number("red_label_alpha"), 1.0f);
  EXPECT_EQ(Number("red_timer_alpha"), 1.0f);
  EXPECT_EQ(Number("timer_alpha"), 0.0f);
  EXPECT_EQ(Number("label_alpha"), 0.0f);
  for (int i = 0; i < 149; ++i) Tick();
  EXPECT_EQ(Data()->mCountdown, 1);
  Flush(2);
  EXPECT_TRUE(mRespawns.Got<TMsgRespawnPlayer>().empty());
  // The request goes on the tick the count reaches 0, delivered a frame later, for the local peer.
  Tick();
  EXPECT_FALSE(Data()->mRespawning);
  Flush(2);
  ASSERT_EQ(mRespawns.Got<TMsgRespawnPlayer>().size(), 1u);
  EXPECT_EQ(mRespawns.Got<TMsgRespawnPlayer>()[0].mPlayerId, qotNetInt64(1LL));
  for (int i = 0; i < 5; ++i) Tick();
  Flush(2);
  EXPECT_EQ(mRespawns.Got<TMsgRespawnPlayer>().size(), 1u);
  EXPECT_EQ(Number("label_alpha"), 1.0f);
}

TEST_F(RespawnTest, OnlyTheLocalPlayersKillArmsItAndStatusesReset) {
  Killed(0);
  Killed(TMsgPlayerKilled::kKillerIsLocal);
  EXPECT_FALSE(Data()->mKilled);
  EXPECT_EQ(Data()->mCountdown, 0);
  // A death without a kill report: a countdown of 0, the respawn asked at the next tick.
  LevelChannel()->SendMessage(TMsgPlayerDead{0x10000000});
  Tick();
  Flush(2);
  EXPECT_EQ(mRespawns.Got<TMsgRespawnPlayer>().size(), 1u);

  Killed(TMsgPlayerKilled::kVictimIsLocal);
  LevelChannel()->SendMessage(TMsgPlayerDead{0x10000000});
  mApplication->SendMessage(TMsgLevelStatusChanged{kLevelGoingAway, qotNetInt64(), mLevel.get()});
  EXPECT_FALSE(Data()->mRespawning);
  EXPECT_FALSE(Data()->mKilled);
  EXPECT_EQ(Data()->mCountdown, 0);
  EXPECT_EQ(Data()->mLevelChannel.Get(), nullptr);
  // The killer stays until the next kill.
  EXPECT_EQ(Text("who_killed_me"), "Inky");
  // Without a level the respawn waits and is asked for again at each tick.
  LevelChannel()->SendMessage(TMsgPlayerDead{0x10000000});
  Tick();
  EXPECT_FALSE(Data()->mRespawning);  // its handlers left with the level
}

TEST_F(RespawnTest, ALevelGoneWithoutItsStatusLeavesNothingToReach) {
  Killed(TMsgPlayerKilled::kVictimIsLocal);
  mLevel.reset();
  EXPECT_EQ(Data()->mLevelChannel.Get(), nullptr);
  // A new level's status 0 is followed; the module's end lets it go.
  ASSERT_TRUE(NewLevel()->Init(qotNetInt64(1LL), Desc("{ .scene \"scene.txt\" .modules [ ] }"), nullptr));
  mApplication->SendMessage(TMsgLevelStatusChanged{kLevelCreated, qotNetInt64(), mLevel.get()});
  EXPECT_EQ(Data()->mLevelChannel.Get(), LevelChannel());
  LevelChannel()->SendMessage(TMsgPlayerDead{0x10000000});
  EXPECT_TRUE(Data()->mRespawning);
  mModule->End();
  EXPECT_EQ(Data()->mLevelChannel.Get(), nullptr);
  mModule->Init();
}

TEST_F(RespawnTest, TheDelayIsWholeSecondsOfTheGameParameters) {
  struct Case {
    float seconds;
    s32 shown;
  } cases[] = {{2.9f, 2},
               {0.5f, 0},
               {-3.0f, 0},
               {3600.0f, 3600},
               // Past a day the tick count would overflow: held to a day.
               {1e9f, s32(CRespawnModule::kMaxSeconds)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    Params(c.seconds);
    Killed(TMsgPlayerKilled::kVictimIsLocal);
    EXPECT_EQ(Data()->mShownSeconds, c.shown);
    EXPECT_EQ(Data()->mCountdown, c.shown * 30);
  }
}

TEST_F(RespawnTest, TheKillerAndTheWeaponAreShownAndATranslationIsNeverAFormat) {
  // A translation is data: conversions other than one "%s" are not handed to printf.
  Language({{"YOU_KILLED_YOURSELF", "Oops"},
            {"YOU_WERE_KILLED_BY_WEAPON", "Inked with %s"},
            {"ink_bot", "Ink Bot"}});
  // Self-kill: no name, the self-kill picture, no weapon text.
  Killed(TMsgPlayerKilled::kVictimIsLocal | 1);
  EXPECT_EQ(Text("who_killed_me"), "Oops");
  EXPECT_EQ(Number("who_killed_me_alpha"), 0.0f);
  EXPECT_EQ(Text("kill_weapon_info"), "");
  EXPECT_EQ(Text("kill_weapon_picture"), CRespawnModule::kSelfKillPicture);

  AssertCapture reports;
  const s32 rifle = CEntityDescLibrary::Get()->GetDescIndex("reed_rifle", nullptr);
  Killed(TMsgPlayerKilled::kVictimIsLocal, 7, -1, rifle);
  EXPECT_EQ(Text("who_killed_me"), "Inky");
  EXPECT_EQ(Number("who_killed_me_alpha"), 1.0f);
  EXPECT_EQ(Number("with_alpha"), 1.0f);
  // No shop item for the weapon: its name is "<>", its picture the description's icon.
  EXPECT_EQ(Text("kill_weapon_info"), "Inked with <>");
  EXPECT_EQ(Text("kill_weapon_picture"), "rifle.tex");

  // A bot's kill: its translated name, and no "with".
  TMsgCreateEntity bot;
  bot.mRequest = NextCreateRequest();
  std::strncpy(bot.mDescName, "ink_bot", sizeof bot.mDescName - 1);
  bot.mEntityId = 0x20000000;
  LevelChannel()->SendMessage(bot);
  Killed(TMsgPlayerKilled::kVictimIsLocal, -1, 0x20000000);
  EXPECT_EQ(Text("who_killed_me"), "Ink Bot");
  EXPECT_EQ(Number("with_alpha"), 0.0f);
  // Nobody found: "<>".
  Killed(TMsgPlayerKilled::kVictimIsLocal, -1, 0x30000000);
  EXPECT_EQ(Text("who_killed_me"), "<>");
  Killed(TMsgPlayerKilled::kVictimIsLocal, 99);
  EXPECT_EQ(Text("who_killed_me"), "<>");

  // A hostile translation is never read as conversions: refused, the weapon's name alone.
  Language({{"YOU_WERE_KILLED_BY_WEAPON", "%n%s%x%s"}});
  EXPECT_EQ(Text("kill_weapon_info"), "<>");
  // A long one is cut to the text buffer.
  Language({{"YOU_WERE_KILLED_BY_WEAPON", std::string(300, 'w') + " %s"}});
  EXPECT_EQ(Text("kill_weapon_info"), std::string(CRespawnModule::kTextSize - 1, 'w'));
  EXPECT_EQ(Text("nothing_at_all"), "");
  EXPECT_EQ(Number("nothing_at_all"), 0.0f);
}

// The killing weapon's shop item (found by the description's name) gives the weapon its translated
// name and, when it has one, its picture; an item without a picture leaves the description's icon.
TEST_F(RespawnTest, TheKillingWeaponIsNamedAndPicturedByItsShopItem) {
  Language({{"YOU_WERE_KILLED_BY_WEAPON", "Inked with %s"}, {"WEAPON_REED_RIFLE", "Reed Rifle"}});
  const s32 rifle = CEntityDescLibrary::Get()->GetDescIndex("reed_rifle", nullptr);
  struct Row {
    const char* what;
    const char* item;
    const char* info;
    const char* picture;
  } rows[] = {
      {"an item with a picture", ".display_name \"WEAPON_REED_RIFLE\" .icon @\"data/gui/shop_rifle.tex\"",
       "Inked with Reed Rifle", "data/gui/shop_rifle.tex"},
      {"an item without a picture", ".display_name \"WEAPON_REED_RIFLE\"", "Inked with Reed Rifle", "rifle.tex"},
      {"an item without a display name", "", "Inked with reed_rifle", "rifle.tex"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string text = std::string("{ .shop_items { .reed_rifle { .name \"reed_rifle\" .level 1 .coin Grind .slot weapon ") +
                             r.item + " } } }";
    datatest::TextRes shop(text.c_str());
    ASSERT_TRUE(shop.ok);
    CShopInventory::Get()->Clear();
    ASSERT_TRUE(CShopInventory::Get()->Load(shop.root()));
    Killed(TMsgPlayerKilled::kVictimIsLocal, 7, -1, rifle);
    EXPECT_EQ(Text("kill_weapon_info"), r.info);
    EXPECT_EQ(Text("kill_weapon_picture"), r.picture);
  }
  CShopInventory::Get()->Clear();
}

TEST_F(RespawnTest, TheScriptTriggersAnswerWhetherARespawnRunsOrTheGameIsPaused) {
  mModule->CheckIsRespawning();
  mModule->CheckGameIsPaused();
  EXPECT_EQ(actions, (std::vector<std::string>{"TARVOCK_RespawnInactive"}));
  LevelChannel()->SendMessage(TMsgPlayerDead{0x10000000});
  mApplication->SendMessage(TMsgPauseGame{true});
  mModule->CheckIsRespawning();
  mModule->CheckGameIsPaused();
  EXPECT_EQ(actions, (std::vector<std::string>{"TARVOCK_RespawnInactive", "TARVOCK_RespawnActive", "Go_Shopping"}));
}

}  // namespace
}  // namespace qoz::test
