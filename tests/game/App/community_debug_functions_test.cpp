// The community and debug script functions as states files call them: the friend row an invitation
// takes, the invitation's text, the progress cheats on the active player, the developers' functions
// offered only in developer mode, the answers the functions raise, and the caches they empty.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "App/AppMessages.h"
#include "App/AppStandIns.h"
#include "Modules/Profile/CProfilesGameModule.h"
#include "Modules/Social/CommunityScriptFunctions.h"
#include "Modules/Tools/DebugScriptFunctions.h"
#include "Modules/Metrics/MetricsMessages.h"
#include "Modules/Script/ScriptFunctionSupport.h"
#include "Modules/Script/TarvockScriptFunctions.h"
#include "Data/CDirtyWordsChecker.h"
#include "Data/CGameParams.h"
#include "Data/StatIds.h"
#include "Game/CChannel.h"
#include "Game/CSingletonRepository.h"
#include "Game/WeakPtr.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CPlayerProgression.h"
#include "Profile/CUserProfile.h"
#include "Profile/ProfileTypes.h"
#include "com/AccountParams.h"
#include "game/Data/DataTestRes.h"
#include "gut/CSettings.h"
#include "res/EditRes.h"
#include "support/AssertCapture.h"
#include "support/StatesAppTest.h"

namespace qoz::test {
namespace {

using namespace qoz::game;
using Lines = std::vector<std::string>;

TEST(CommunityFunctions, TheInvitationTakesTheSelectedRowOnlyWhenTheListHasIt) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float option;
    u32 friends;
    u32 row;
  } cases[] = {
      {0.0f, 3, 0},      {0.5f, 3, 0}, {-1.0f, 3, 0},   {1.0f, 3, 1},         {2.9f, 3, 2},
      {3.0f, 3, 3},      {3.5f, 3, 3}, {4.0f, 3, 0},    {1.0f, 0, 0},         {nan, 3, 0},
      {inf, 3, 0},       {-inf, 3, 0}, {3e9f, 3, 0},    {100000.0f, 100000, 100000},
  };
  for (const auto& c : cases) EXPECT_EQ(script::SelectedFriendRow(c.option, c.friends), c.row) << c.option << " of " << c.friends;
}

// The bare application with its settings, an active player "Ada" of the profiles module, and the
// levels 0, 100, 300 and 600.
class CommunityDebugFunctions : public StatesAppTest {
 protected:
  void SetUp() override {
    StatesAppTest::SetUp();
    InitStatIds();
    settings = cfg::CreateObject<CSettings>(0, cfg::TMemoryMonitorInfo(), nullptr, qot::HashStringNS("GlobalSettings"), false);
    app->AddService(settings);
    Doc("{ .levels [ { .xp 0 } { .xp 100 } { .xp 300 } { .xp 600 } ] .match_bonus { } }");
    ASSERT_TRUE(CPlayerProgression::Get()->Load(docs.back()->root()));
    CGameParams::Get()->CreateData();
    RegisterTarvockScriptFunctions(*states);
    profiles = std::make_unique<CProfilesGameModule>();
    ASSERT_EQ(profiles->Init(), 1);
    Doc("{ .name \"Ada\" .Alias \"Ada\" .body_type female .stats { } }");
    profiles->GetUserProfile()->AddPlayerProfile(docs.back()->root());
    profiles->SetActivePlayerProfile(0);
    ASSERT_NE(Player(), nullptr);
  }
  void TearDown() override {
    profiles->End();
    profiles.reset();
    app->RemoveService(settings);
    cfg::DestroyObject(0, settings);
    StatesAppTest::TearDown();
    CSingletonRepository::GetInstance().DestroyAll();
  }
  void Doc(const std::string& text) {
    docs.emplace_back(std::make_unique<datatest::TextRes>(text));
    ASSERT_TRUE(docs.back()->ok) << text;
  }
  void DeveloperMode(bool on) {
    Doc(std::string("{ .developer_mode ") + (on ? "true" : "false") + " .unlock_price_mods { } }");
    ASSERT_TRUE(CGameParams::Get()->Load(docs.back()->root()));
  }
  CPlayerProfile* Player() const { return profiles->GetActivePlayerProfile(); }
  // Runs the function as a states file's action does: the actions it raised in answer.
  Lines Call(const char* function) {
    Raised().clear();
    states->GetRootGraph()->ExecuteTrigger(qot::HashStringNS(function), CPropTable());
    return Raised();
  }

  CSettings* settings = nullptr;
  std::unique_ptr<CProfilesGameModule> profiles;
  std::vector<std::unique_ptr<datatest::TextRes>> docs;
};

TEST_F(CommunityDebugFunctions, TheInvitationTextIsWrittenWhole) {
  res::EditRes tree;
  ASSERT_TRUE(com::WriteInviteToMatchPush(tree.GetRoot(), comGameSession()));
  dtl::string text;
  ASSERT_TRUE(script::DumpResourceText(tree.FindRoot(), text));
  EXPECT_NE(std::string(text.c_str()).find("InviteToMatch"), std::string::npos) << text.c_str();

  // Past the first 1024 bytes the buffer grows: nothing is cut.
  std::string params;
  for (int i = 0; i < 120; ++i) params += " .key" + std::to_string(i) + " \"value-" + std::to_string(i) + "-of-the-invitation\"";
  datatest::TextRes big("{ .PN_Type InviteToMatch .Params {" + params + " .Port 4300 } }");
  ASSERT_TRUE(big.ok);
  res::EditRes copy(big.root());
  ASSERT_TRUE(script::DumpResourceText(copy.FindRoot(), text));
  const std::string dumped = text.c_str();
  EXPECT_GT(dumped.size(), 3000u);
  for (const char* part : {"value-0-of", "value-64-of", "value-119-of-the-invitation", "4300"})
    EXPECT_NE(dumped.find(part), std::string::npos) << part;

  EXPECT_FALSE(script::DumpResourceText(res::CEditResRef(), text));
  EXPECT_TRUE(text.empty());
}

TEST_F(CommunityDebugFunctions, TheProgressCheatsAreOfferedOnlyInDeveloperMode) {
  const u32 before = states->GetRootGraph()->GetTriggerCount();
  DeveloperMode(false);
  EXPECT_FALSE(RegisterDeveloperScriptFunctions(*states));
  EXPECT_EQ(states->GetRootGraph()->GetTriggerCount(), before);
  Player()->SetStat(STAT_EXPERIENCE_POINTS, 50.0f);
  {
    AssertCapture reports;  // the states report a name nobody registered
    Call("TARVOCK_AddXP");
    Call("TARVOCK_LevelUp");
  }
  EXPECT_EQ(Player()->GetStat(STAT_EXPERIENCE_POINTS, -1.0f), 50.0f);

  DeveloperMode(true);
  const u32 developer = script::GetDeveloperScriptFunctions().mCount;
  // The experience cheat is offered only while the game's variables are.
  CVariables* variables = cfg::CreateObject<CVariables>(0, cfg::TMemoryMonitorInfo(), nullptr);
  app->AddService(variables);
  EXPECT_TRUE(RegisterDeveloperScriptFunctions(*states));
  EXPECT_TRUE(RegisterDeveloperScriptFunctions(*states));  // a second start-up registers nothing more
  EXPECT_EQ(states->GetRootGraph()->GetTriggerCount(), before + developer);
  Call("TARVOCK_AddXP");
  EXPECT_EQ(Player()->GetStat(STAT_EXPERIENCE_POINTS, -1.0f), 150.0f);
  Call("TARVOCK_EnableGodMode");
  EXPECT_EQ(variables->GetFloat(qot::HashStringNS("god_mode")), 1.0f);
  Call("TARVOCK_DisableGodMode");
  EXPECT_EQ(variables->GetFloat(qot::HashStringNS("god_mode")), 0.0f);
  EXPECT_TRUE(variables->HasKey(qot::HashStringNS("god_mode")));
  app->RemoveService(variables);
  cfg::DestroyObject(0, variables);
  for (u32 i = 0; i < developer; ++i)
    for (const char* everyone : {"TARVOCK_ResetHelpTips", "TARVOCK_SendMetric_1", "TARVOCK_RemoveCache"})
      EXPECT_STRNE(script::GetDeveloperScriptFunctions().mEntries[i].mName, everyone);
}

TEST_F(CommunityDebugFunctions, TheMatchmakingSkillMovesByTheStepAndNeverBelowZero) {
  DeveloperMode(true);
  ASSERT_TRUE(RegisterDeveloperScriptFunctions(*states));
  const struct {
    float start;
    std::vector<const char*> calls;
    float expected;
  } cases[] = {
      {5.0f, {"TARVOCK_AddSub_Elo_10", "TARVOCK_SubElo"}, 0.0f},
      {1000.0f, {"TARVOCK_AddSub_Elo_100", "TARVOCK_AddElo", "TARVOCK_AddElo"}, 1200.0f},
      {50.0f, {"TARVOCK_AddSub_Elo_1", "TARVOCK_SubElo", "TARVOCK_SubElo"}, 48.0f},
      {0.0f, {"TARVOCK_AddSub_Elo_10", "TARVOCK_AddElo", "TARVOCK_SubElo", "TARVOCK_SubElo"}, 0.0f},
      // The step stays from the last call that set it.
      {20.0f, {"TARVOCK_AddSub_Elo_10", "TARVOCK_AddElo", "TARVOCK_AddElo"}, 40.0f},
  };
  for (const auto& c : cases) {
    Player()->SetStat(STAT_MATCHMAKING_ELO, c.start);
    for (const char* call : c.calls) EXPECT_TRUE(Call(call).empty()) << call;
    EXPECT_EQ(Player()->GetStat(STAT_MATCHMAKING_ELO, -1.0f), c.expected) << c.start;
  }
}

TEST_F(CommunityDebugFunctions, LevelUpAddsWhatTheNextLevelLacks) {
  DeveloperMode(true);
  ASSERT_TRUE(RegisterDeveloperScriptFunctions(*states));
  const struct {
    float start;
    float expected;
  } cases[] = {
      {250.0f, 300.0f}, {0.0f, 100.0f}, {99.0f, 100.0f}, {100.0f, 300.0f}, {599.0f, 600.0f},
      // The last level: nothing past the progression's maximum.
      {600.0f, 600.0f},
  };
  for (const auto& c : cases) {
    Player()->SetStat(STAT_EXPERIENCE_POINTS, c.start);
    Call("TARVOCK_LevelUp");
    EXPECT_EQ(Player()->GetStat(STAT_EXPERIENCE_POINTS, -1.0f), c.expected) << c.start;
  }
  // Without levels there is no next one: the experience stays (nothing caps a wrapped difference).
  CPlayerProgression::Get()->Clear();
  for (float start : {0.0f, 250.0f}) {
    Player()->SetStat(STAT_EXPERIENCE_POINTS, start);
    Call("TARVOCK_LevelUp");
    EXPECT_EQ(Player()->GetStat(STAT_EXPERIENCE_POINTS, -1.0f), start) << start;
  }
}

TEST_F(CommunityDebugFunctions, TheAnswersTheFunctionsRaise) {
  DeveloperMode(true);
  ASSERT_TRUE(RegisterDeveloperScriptFunctions(*states));
  // Without a community, a community manager or a GUI: only the functions that always answer do.
  const struct {
    const char* function;
    Lines raised;
  } cases[] = {
      {"TARVOCK_WhichSocialNetwork", {"SOCIAL_FACEBOOK"}},
      {"TARVOCK_MoreGames_Playhaven", {"Playhaven_Dismissed"}},
      {"TARVOCK_ConfigRequestFriends", {"TARVOCK_ConfigRequestFriends_Done"}},
      {"TARVOCK_ConfigShowFriends", {"TARVOCK_ConfigShowFriends_Done"}},
      {"TARVOCK_ConfigShowLeaderboard", {"TARVOCK_ConfigShowLeaderboard_Done"}},
      {"TARVOCK_ConfigShowAchievements", {"TARVOCK_ConfigShowAchievements_Done"}},
      {"TARVOCK_ShowLeaderboard_ui", {"TARVOCK_ShowLeaderboard_ui_Done"}},
      {"TARVOCK_ShowAchievements_ui", {}},
      {"TARVOCK_Invite_Friend_Selected", {}},
      {"TARVOCK_ConfigReportScore_1", {"TARVOCK_ConfigReportScore_Done"}},
      {"TARVOCK_ConfigReportAchievementProgress_1", {"TARVOCK_ConfigReportAchievementProgress_Done"}},
      {"TARVOCK_1stPL", {}},
      {"TARVOCK_Fb", {}},
      {"TARVOCK_Schedule_Local_Notification", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Call(c.function), c.raised) << c.function;
  EXPECT_EQ(settings->GetInt(qot::HashStringNS("Community_CurrentCommunity")), 0);
  EXPECT_TRUE(settings->HasKey(qot::HashStringNS("Community_CurrentCommunity")));
  EXPECT_STREQ(settings->GetString(qot::HashStringNS("Community_ReportScore_Values")), "1500;300;200");
  EXPECT_STREQ(settings->GetString(qot::HashStringNS("Community_ReportAchievementProgress_Achievement")), "a001");
  EXPECT_EQ(settings->GetFloat(qot::HashStringNS("Community_ReportAchievementProgress_Value")), 37.0f);
  Call("TARVOCK_ConfigReportScore_2");
  EXPECT_STRNE(settings->GetString(qot::HashStringNS("Community_ReportScore_Category")), "");
  // An invitation without a community writes neither setting, whatever the option says.
  for (float option : {0.0f, 1.0f, 7.0f}) {
    settings->SetFloat(qot::HashStringNS("Multiplayer_invite_friend_selected_option"), option);
    EXPECT_TRUE(Call("TARVOCK_Invite_Friend_Selected").empty());
  }
  EXPECT_FALSE(settings->HasKey(qot::HashStringNS("Community_PushNotification_PlayerId")));
  EXPECT_FALSE(settings->HasKey(qot::HashStringNS("Community_PushNotification_Data")));
}

struct MetricsHeard : CWeakRefTarget {
  void OnMetric(const TMsgSendMetric* metric) {
    std::string line = std::string(metric->mName ? metric->mName : "") + " " + std::to_string(metric->mTrackLocation) +
                       std::to_string(metric->mTimed);
    if (metric->mParams)
      for (u32 i = 0; i < metric->mParams->size(); ++i) line += std::string(" ") + (*metric->mParams)[i].c_str();
    line += metric->mDict ? " dict" : "";
    lines.push_back(line);
  }
  void OnToken(const TMsgTokenSet* token) { tokens.push_back(token->mToken.c_str()); }
  Lines lines;
  Lines tokens;
};

struct TProfileClock {
  static inline u64 sMs = 1000;
  static u64 Ms() { return sMs; }
  static qot::TDateTime Date() {
    qot::TDateTime date;
    date.Set(2026, 12, 19, 12, 0, 0);
    return date;
  }
};

TEST_F(CommunityDebugFunctions, TheZintarStatIsWrittenOnlyWhenItChanges) {
  SetProfileClocks(&TProfileClock::Ms, &TProfileClock::Date);
  CUserProfile& user = *profiles->GetUserProfile();
  const struct {
    float start;
    bool partner;
    float expected;
    bool written;
  } cases[] = {{0.0f, false, 1.0f, true}, {1.0f, false, 1.0f, false}, {1.0f, true, 0.0f, true}, {0.0f, true, 0.0f, false}};
  for (const auto& c : cases) {
    user.SetUserStat(STAT_ZINTAR, c.start);
    TProfileClock::sMs += 1000;
    const u64 before = user.GetLastChangeTime();
    EXPECT_EQ(script::SyncZintarStat(user, c.partner), c.written) << c.start << " " << c.partner;
    EXPECT_EQ(user.GetUserStat(STAT_ZINTAR), c.expected);
    EXPECT_EQ(user.GetLastChangeTime() != before, c.written) << c.start << " " << c.partner;
  }
  SetProfileClocks(nullptr, nullptr);
  // Without the application's system information there is nothing to compare with: nothing changes.
  user.SetUserStat(STAT_ZINTAR, 0.0f);
  Call("TARVOCK_ZintarCheck");
  EXPECT_EQ(user.GetUserStat(STAT_ZINTAR), 0.0f);
}

TEST_F(CommunityDebugFunctions, ResettingTheHelpTipsZeroesTheReminder) {
  CUserProfile& user = *profiles->GetUserProfile();
  for (float start : {0.0f, 3.0f, 41.0f}) {
    user.SetUserStat(STAT_REMINDER_TO_ENABLE_NOTIFICATIONS, start);
    Call("TARVOCK_ResetHelpTips");
    EXPECT_EQ(user.GetUserStat(STAT_REMINDER_TO_ENABLE_NOTIFICATIONS), 0.0f) << start;
  }
}

TEST_F(CommunityDebugFunctions, MetricsAndTokensOnTheApplicationChannel) {
  MetricsHeard heard;
  Call("TARVOCK_SendMetric_1");  // without the channel: nothing, and no fault
  CChannel application("Application");
  application.RegisterCallback<TMsgSendMetric>(&heard, &MetricsHeard::OnMetric);
  application.RegisterCallback<TMsgTokenSet>(&heard, &MetricsHeard::OnToken);
  Call("TARVOCK_SendMetric_1");
  EXPECT_EQ(heard.lines, Lines{"Button pressed 11 Name Value"});
  // Nobody is signed in to Game Center: no id, no token.
  Call("TARVOCK_GCIdAvailable");
  EXPECT_TRUE(heard.tokens.empty());
}

TEST_F(CommunityDebugFunctions, MaintenanceOfTheWordFilterAndTheNewDataFlag) {
  ResetNewDataAvailableForTests();
  Call("TARVOCK_SetNewDataAvailable");
  EXPECT_TRUE(IsNewDataAvailable());
  ResetNewDataAvailableForTests();

  CGameModuleManager* modules = app->GetModuleManager();
  const auto checkers = [&] {
    u32 n = 0;
    for (u32 i = 0; i < modules->GetModuleCount(); ++i)
      if (IGameModule* m = modules->GetModule(i); m && m->GetTypeId() == dtl::TypeId<CDirtyWordsChecker>::Id()) ++n;
    return n;
  };
  Call("TARVOCK_LoadDWDictionary");  // no filter yet: nothing
  Call("TARVOCK_EnableWordChecker");
  Call("TARVOCK_EnableWordChecker");
  EXPECT_EQ(checkers(), 2u);
  Call("TARVOCK_UnloadDWDictionary");
  Call("TARVOCK_CollectGarbage");  // without graphics: nothing
  Call("TARVOCK_ResetLanguage");
}

TEST_F(CommunityDebugFunctions, RemovingTheCacheEmptiesOnlyTheGamesOwnFolder) {
  const std::filesystem::path caches = mTmp / "caches";
  const std::filesystem::path own = caches / "quillbrawler";
  const std::filesystem::path other = caches / "another_game";
  const std::filesystem::path outside = mTmp / "outside";
  for (const auto& folder : {own / "photos" / "deeper", other, outside}) std::filesystem::create_directories(folder);
  std::ofstream(own / "photos" / "deeper" / "a.png") << "a";
  std::ofstream(own / "download.bin") << "b";
  std::ofstream(other / "save.dat") << "theirs";
  std::ofstream(outside / "keep.txt") << "mine";
  std::filesystem::create_directory_symlink(outside, own / "link");
  const char* saved = std::getenv("QOZ_CACHE_DIR");
  const std::string restore = saved ? saved : "";
  ::setenv("QOZ_CACHE_DIR", own.c_str(), 1);
  Call("TARVOCK_RemoveCache");
  if (saved) ::setenv("QOZ_CACHE_DIR", restore.c_str(), 1);
  else ::unsetenv("QOZ_CACHE_DIR");
  EXPECT_TRUE(std::filesystem::exists(own));
  EXPECT_TRUE(std::filesystem::is_empty(own));
  // The folder beside it and what the link pointed at are not the game's.
  EXPECT_TRUE(std::filesystem::exists(other / "save.dat"));
  EXPECT_TRUE(std::filesystem::exists(outside / "keep.txt"));
}

// A variable's value for the scope of one case, put back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : mName(name) {
    const char* old = std::getenv(name);
    mHad = old != nullptr;
    if (old) mOld = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (mHad) ::setenv(mName, mOld.c_str(), 1);
    else ::unsetenv(mName);
  }

 private:
  const char* mName;
  bool mHad = false;
  std::string mOld;
};

TEST_F(CommunityDebugFunctions, RemovingTheCacheLeavesAFolderThatIsNotTheGames) {
  const std::filesystem::path home = mTmp / "home";
  std::filesystem::create_directories(home / "documents");
  std::ofstream(home / "documents" / "letter.txt") << "mine";
  std::ofstream(home / "notes.txt") << "mine";
  const std::filesystem::path working = mTmp / "working";
  std::filesystem::create_directories(working);
  std::ofstream(working / "work.txt") << "mine";
  const struct {
    const char* why;
    std::string cache;
    std::string homeValue;
  } cases[] = {
      {"the home folder", home.string(), home.string()},
      {"the home folder with a slash", home.string() + "/", home.string()},
      // Without a home the cache path falls back to the working folder.
      {"the working folder", "./", home.string()},
      {"a folder holding the home folder", mTmp.Path(), home.string()},
      {"a link to the home folder", mTmp / "link_to_home", home.string()},
      {"the home folder spelt otherwise", (home / "documents" / "..").string(), home.string()},
  };
  std::filesystem::create_directory_symlink(home, std::filesystem::path(mTmp / "link_to_home"));
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(working);
  for (const auto& c : cases) {
    ScopedEnv homeVariable("HOME", c.homeValue);
    ScopedEnv cacheVariable("QOZ_CACHE_DIR", c.cache);
    Call("TARVOCK_RemoveCache");
    EXPECT_TRUE(std::filesystem::exists(home / "documents" / "letter.txt")) << c.why;
    EXPECT_TRUE(std::filesystem::exists(home / "notes.txt")) << c.why;
    EXPECT_TRUE(std::filesystem::exists(working / "work.txt")) << c.why;
  }
  std::filesystem::current_path(before);
}

TEST_F(CommunityDebugFunctions, RemovingTheCacheLeavesTheSavesAlone) {
  // A cache path that is the save folder, or holds it, would take the player's profiles with it.
  const std::filesystem::path shared = std::filesystem::path(mTmp / "shared");
  std::filesystem::create_directories(shared / "saves");
  const struct {
    const char* why;
    std::filesystem::path save;
  } cases[] = {{"the same folder", shared}, {"the saves inside the cache folder", shared / "saves"}};
  for (const auto& c : cases) {
    std::ofstream(c.save / "profile.dat") << "mine";
    ScopedEnv saveVariable("QOZ_SAVE_DIR", c.save.string() + "/");
    ScopedEnv cacheVariable("QOZ_CACHE_DIR", shared.string());
    Call("TARVOCK_RemoveCache");
    EXPECT_TRUE(std::filesystem::exists(c.save / "profile.dat")) << c.why;
  }
  // A cache folder inside the save folder is still emptied.
  std::filesystem::create_directories(shared / "cache");
  std::ofstream(shared / "cache" / "photo.png") << "p";
  ScopedEnv saveVariable("QOZ_SAVE_DIR", shared.string() + "/");
  ScopedEnv cacheVariable("QOZ_CACHE_DIR", (shared / "cache").string());
  Call("TARVOCK_RemoveCache");
  EXPECT_TRUE(std::filesystem::is_empty(shared / "cache"));
  EXPECT_TRUE(std::filesystem::exists(shared / "saves" / "profile.dat"));
}

}  // namespace
}  // namespace qoz::test
