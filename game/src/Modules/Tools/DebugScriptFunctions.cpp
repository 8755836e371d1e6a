#include "Modules/Tools/DebugScriptFunctions.h"

#include "App/AppStandIns.h"
#include "Modules/Profile/CProfilesGameModule.h"
#include "Modules/FrontEnd/CSystemInfoProvider.h"
#include "App/CTarvockGameApp.h"
#include "Modules/Metrics/MetricsMessages.h"
#include "Modules/Script/ScriptFunctionSupport.h"
#include "Data/CDirtyWordsChecker.h"
#include "Data/CLanguagesList.h"
#include "Data/StatIds.h"
#include "Game/CChannel.h"
#include "Game/CSingleton.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CPlayerProgression.h"
#include "Profile/CUserProfile.h"
#include "Social/CCommunityManagerModule.h"
#include "Social/CPriorityQueues.h"
#include "Social/playheaven/CPlayheaven.h"
#include "gfx/api/CAPI.h"
#include "gut/CSettings.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game::script {
namespace {

// ---- progress cheats ----

// The step "TARVOCK_AddElo" and "TARVOCK_SubElo" move the matchmaking skill by.
float gEloStep = 1.0f;

CPlayerProfile* ActivePlayer() {
  CProfilesGameModule* profiles = CProfilesGameModule::GetInstance();
  return profiles ? profiles->GetActivePlayerProfile() : nullptr;
}

CUserProfile* User() {
  CProfilesGameModule* profiles = CProfilesGameModule::GetInstance();
  return profiles ? profiles->GetUserProfile() : nullptr;
}

void SetGodMode(float value) {
  CGameApp* app = App();
  CVariables* variables = app ? app->GetService<CVariables>() : nullptr;
  if (variables && ActivePlayer()) variables->SetFloat(NS("god_mode"), value);
}
void EnableGodMode() { SetGodMode(1.0f); }
void DisableGodMode() { SetGodMode(0.0f); }

void AddXP() {
  CGameApp* app = App();
  CPlayerProfile* player = ActivePlayer();
  if (player && app && app->GetService<CVariables>()) player->AddStat(STAT_EXPERIENCE_POINTS, 100.0f, "AddXP_trigger");
}

void LevelUp() {
  CPlayerProfile* player = ActivePlayer();
  if (!player) return;
  const float experience = player->GetStat(STAT_EXPERIENCE_POINTS, 0.0f);
  const u32 xp = experience >= 0.0f && experience < 4294967296.0f ? u32(experience) : 0u;
  const CPlayerProgression* progression = CPlayerProgression::Get();
  // Without levels there is no next one, and no maximum to cap the difference at.
  if (!progression || progression->GetNumLevels() == 0) return;
  const u32 level = progression->GetLevelForXP(xp);
  // At the last level the next threshold is not above the experience: the difference wraps to a
  // great amount, which the profile's cap turns into the progression's maximum.
  const u32 missing = progression->GetXPForLevel(level + 1) - xp;
  player->AddStat(STAT_EXPERIENCE_POINTS, float(missing), "LevelUp_trigger");
}

void EloStep1() { gEloStep = 1.0f; }
void EloStep10() { gEloStep = 10.0f; }
void EloStep100() { gEloStep = 100.0f; }

void AddElo() {
  if (CPlayerProfile* player = ActivePlayer())
    player->SetStat(STAT_MATCHMAKING_ELO, player->GetStat(STAT_MATCHMAKING_ELO, 0.0f) + gEloStep);
}

void SubElo() {
  if (CPlayerProfile* player = ActivePlayer()) {
    const float lowered = player->GetStat(STAT_MATCHMAKING_ELO, 0.0f) - gEloStep;
    player->SetStat(STAT_MATCHMAKING_ELO, lowered > 0.0f ? lowered : 0.0f);
  }
}

// ---- community tests with fixed data ----

constexpr const char* kTestLink = "http://127.0.0.1/quillbrawler/test/";
constexpr const char* kTestImage = "http://127.0.0.1/quillbrawler/test/image.png";
constexpr const char* kTestAudio = "http://127.0.0.1/quillbrawler/test/audio.mp3";
constexpr const char* kTestFlash = "http://127.0.0.1/quillbrawler/test/movie.swf";
constexpr const char* kTestFriend = "100000000000001";
constexpr const char* kTestDeviceToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr const char* kTestPushAddress = "127.0.0.1:7171";

social::CCommunityManagerModule* Manager() { return FindPresent<social::CCommunityManagerModule>(); }
social::CPriorityQueues* Queue() {
  social::CCommunityManagerModule* manager = Manager();
  return manager ? manager->GetQueue() : nullptr;
}

CSettings* Settings() {
  CGameApp* app = App();
  return app ? app->GetService<CSettings>() : nullptr;
}

void ConfigReportScore(const char* leaderboard) {
  if (CSettings* settings = Settings()) {
    settings->SetString(NS("Community_ReportScore_Category"), leaderboard);
    settings->SetString(NS("Community_ReportScore_Values"), "1500;300;200");
  }
  Raise("TARVOCK_ConfigReportScore_Done");
}
void ConfigReportScore1() { ConfigReportScore("LB_SINGLE_PLAYER"); }
void ConfigReportScore2() { ConfigReportScore("LB_MULTI_PLAYER"); }

void ConfigReportAchievementProgress1() {
  if (CSettings* settings = Settings()) {
    settings->SetString(NS("Community_ReportAchievementProgress_Achievement"), "a001");
    settings->SetFloat(NS("Community_ReportAchievementProgress_Value"), 37.0f);
  }
  Raise("TARVOCK_ConfigReportAchievementProgress_Done");
}

void CompleteEveryAchievement() {
  social::CCommunityManagerModule* manager = Manager();
  if (!manager) return;
  const u32 count = manager->GetAchievementCount();
  for (u32 i = 0; i < count; ++i) manager->ReportAchievementProgress(manager->GetAchievementName(i), 100.0f);
}

void FirstLeaderboard() {
  if (auto* manager = Manager()) manager->ReportScore(NS("LB_SINGLE_PLAYER"), 10);
}
void SecondLeaderboard() {
  if (auto* manager = Manager()) manager->ReportScore(NS("LB_MULTI_PLAYER"), 20);
}

void TestTweet() {
  if (auto* manager = Manager()) manager->Tweet("Testing Twitter");
}

void TestFacebookPost() {
  if (auto* manager = Manager())
    manager->PostToFacebook("Without any attachments", "And with a description", "This is a normal post", kTestLink,
                            kTestLink, "", nullptr, nullptr);
}
void TestFacebookFriendPost() {
  if (auto* manager = Manager())
    manager->PostToFacebook("Without any attachments", "And with a description", "This is a normal post", kTestLink,
                            kTestLink, kTestFriend, nullptr, nullptr);
}
void TestFacebookImage() {
  if (auto* queue = Queue())
    queue->PublishFacebookWithImage("Quillbrawler test", "And this is the description", kTestImage,
                                    "This is post with an Image", kTestLink, kTestLink, "", nullptr, nullptr);
}
void TestFacebookMP3() {
  if (auto* queue = Queue())
    queue->PublishFacebookWithMP3("Quillbrawler band", "Quill song", kTestAudio, "This is a post with an MP3", kTestLink,
                                  kTestLink, "", nullptr, nullptr);
}
void TestFacebookSWF() {
  if (auto* queue = Queue())
    queue->PublishFacebookWithSWF("with its caption", "And the description here", kTestFlash, kTestImage,
                                  "This is a Flash post", kTestLink, kTestLink, "", nullptr, nullptr);
}

void TestMail() {
  if (auto* manager = Manager())
    manager->QueueMail("Subject", "Body", "tester@127.0.0.1", "Test Person", "----------", "second.tester@127.0.0.1");
}

void SchedulePush(const char* recipient, const char* data) {
  const char* const texts[6] = {recipient, "Body", "Action", "", "", data};
  if (auto* queue = Queue()) queue->SendPushNotification(texts, 1);
}
void ScheduleLocalNotification() {
  SchedulePush(kTestDeviceToken,
               R"({"PN_Type":"InviteParty","InviteParty":["Tester",["127.0.0.1",7272,"12345"]]})");
}
void ScheduleLocalNotification2() { SchedulePush(kTestPushAddress, R"({"test":"quillbrawler"})"); }

void ShowTestPlacement(const char* placement) {
  social::CCommunityManagerModule* manager = Manager();
  if (manager && manager->HasPlayheavenService()) social::playheaven::ShowPlayhavenContent(placement);
}
void FirstPlacement() { ShowTestPlacement("test_placement"); }
void SecondPlacement() { ShowTestPlacement("test_placement2"); }

// ---- everyone's ----

void ResetHelpTips() {
  if (CUserProfile* user = User())
    user->AddUserStat(STAT_REMINDER_TO_ENABLE_NOTIFICATIONS, -user->GetUserStat(STAT_REMINDER_TO_ENABLE_NOTIFICATIONS));
}

void ZintarCheck() {
  CTarvockGameApp* app = CTarvockGameApp::GetInstance();
  const CSystemInfoProvider* system = app ? app->GetSystemInfoProvider() : nullptr;
  if (CUserProfile* user = User(); system && user) SyncZintarStat(*user, system->IsPartner());
}

void SendMetric1() {
  CChannel* application = Channel("Application");
  if (!application) return;
  dtl::svector<dtl::string> names;
  names.push_back(dtl::string("Name"));
  names.push_back(dtl::string("Value"));
  TMsgSendMetric metric;
  metric.mTrackLocation = 1;
  metric.mTimed = 1;
  metric.mName = "Button pressed";
  metric.mParams = &names;
  application->SendMessage(metric);
}

void ResetLanguage() {
  if (CLanguagesList* languages = CSingleton<CLanguagesList>::Get())
    languages->SelectLanguage(languages->GetCurrentLanguage(), true);
}

void EnableWordChecker() {
  CGameModuleManager* modules = Modules();
  if (!modules) return;
  const u32 index = modules->AddModule(cfg::CreateObject<CDirtyWordsChecker>(0));
  if (index != CGameModuleManager::kNoModule) modules->EnableModule(index);
}

void LoadWordDictionary() {
  if (auto* checker = FindPresent<CDirtyWordsChecker>()) checker->LoadDictionary();
}
void UnloadWordDictionary() {
  if (auto* checker = FindPresent<CDirtyWordsChecker>()) checker->UnloadDictionary();
}

void CollectGarbage() { gfx::CAPI::GetManager().PurgeUnused(); }

void MarkNewDataAvailable() { SetNewDataAvailable(); }

constexpr TScriptFunction kFunctions[] = {
    {"TARVOCK_ResetHelpTips", &ResetHelpTips, nullptr},
    {"TARVOCK_ZintarCheck", &ZintarCheck, nullptr},
    {"TARVOCK_SendMetric_1", &SendMetric1, nullptr},
    {"TARVOCK_ResetLanguage", &ResetLanguage, nullptr},
    {"TARVOCK_EnableWordChecker", &EnableWordChecker, nullptr},
    {"TARVOCK_LoadDWDictionary", &LoadWordDictionary, nullptr},
    {"TARVOCK_UnloadDWDictionary", &UnloadWordDictionary, nullptr},
    {"TARVOCK_CollectGarbage", &CollectGarbage, nullptr},
    {"TARVOCK_SetNewDataAvailable", &MarkNewDataAvailable, nullptr},
};

constexpr TScriptFunction kDeveloperFunctions[] = {
    {"TARVOCK_EnableGodMode", &EnableGodMode, nullptr},
    {"TARVOCK_DisableGodMode", &DisableGodMode, nullptr},
    {"TARVOCK_AddXP", &AddXP, nullptr},
    {"TARVOCK_LevelUp", &LevelUp, nullptr},
    {"TARVOCK_AddSub_Elo_1", &EloStep1, nullptr},
    {"TARVOCK_AddSub_Elo_10", &EloStep10, nullptr},
    {"TARVOCK_AddSub_Elo_100", &EloStep100, nullptr},
    {"TARVOCK_AddElo", &AddElo, nullptr},
    {"TARVOCK_SubElo", &SubElo, nullptr},
    {"TARVOCK_ConfigReportScore_1", &ConfigReportScore1, nullptr},
    {"TARVOCK_ConfigReportScore_2", &ConfigReportScore2, nullptr},
    {"TARVOCK_ConfigReportAchievementProgress_1", &ConfigReportAchievementProgress1, nullptr},
    {"TARVOCK_1stAch", &CompleteEveryAchievement, nullptr},
    {"TARVOCK_1stLB", &FirstLeaderboard, nullptr},
    {"TARVOCK_2ndLB", &SecondLeaderboard, nullptr},
    {"TARVOCK_Tweet", &TestTweet, nullptr},
    {"TARVOCK_Fb", &TestFacebookPost, nullptr},
    {"TARVOCK_FbFriend", &TestFacebookFriendPost, nullptr},
    {"TARVOCK_Fb_Image", &TestFacebookImage, nullptr},
    {"TARVOCK_Fb_MP3", &TestFacebookMP3, nullptr},
    {"TARVOCK_Fb_SWF", &TestFacebookSWF, nullptr},
    {"TARVOCK_Mail", &TestMail, nullptr},
    {"TARVOCK_Schedule_Local_Notification", &ScheduleLocalNotification, nullptr},
    {"TARVOCK_Schedule_Local_Notification2", &ScheduleLocalNotification2, nullptr},
    {"TARVOCK_1stPL", &FirstPlacement, nullptr},
    {"TARVOCK_2ndPL", &SecondPlacement, nullptr},
};

}  // namespace

bool SyncZintarStat(CUserProfile& user, bool partner) {
  const float value = partner ? 0.0f : 1.0f;
  if (user.GetUserStat(STAT_ZINTAR) == value) return false;
  user.SetUserStat(STAT_ZINTAR, value);
  return true;
}

TScriptFunctionTable GetDebugScriptFunctions() { return {kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0])}; }
TScriptFunctionTable GetDeveloperScriptFunctions() {
  return {kDeveloperFunctions, sizeof(kDeveloperFunctions) / sizeof(kDeveloperFunctions[0])};
}

}  // namespace qoz::game::script
