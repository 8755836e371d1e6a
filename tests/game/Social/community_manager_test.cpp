// The community manager module in an application with game states: its three-stage start-up over a
// community document, the external-configuration wait, the action filter that hands actions to the
// queue, the backup of the switches, and the provider's answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Social/CCommunityManagerModule.h"
#include "Social/CHelper.h"
#include "Social/CPriorityQueues.h"
#include "Social/twitter/CTwitter.h"
#include "gut/CGameDataQuery.h"
#include "gut/CGameModuleManager.h"
#include "gut/CSettings.h"
#include "qot/input/TInputEvent.h"
#include "qot/mem/CreateObjects.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "res/resLock.h"
#include "SocialAppTest.h"

namespace {
using namespace qoz;
using social::CCommunityManagerModule;
using social::CPriorityQueues;
using NS = qot::HashStringNS;
using Q = CPriorityQueues;

// Starts every request; "<Service>_Ok" ends it.
class TAnswering : public social::IRequestService {
 public:
  void Execute(CPriorityQueues& queue, u32 service) override { queue.BeginRequest(service); }
  ECompletion OnCompletion(CPriorityQueues&, const NS& action, const NS&) override {
    return action == NS("Login_Ok") ? kConsumed : kNoMatch;
  }
};

class CommunityManager : public test::SocialAppTest {
 protected:
  void SetUp() override {
    SocialAppTest::SetUp();
    std::filesystem::create_directories(mTmp / "data/qzb");
    std::filesystem::create_directories(mTmp / "save");
  }
  void TearDown() override {
    Stop();
    SocialAppTest::TearDown();
  }

  // Writes a binary resource from its text.
  void WriteDocument(const std::string& path, const std::string& text) {
    qot::CMemInputStream in(text.data(), u32(text.size()));
    res::CRes parsed;
    ASSERT_TRUE(res::ParseTextToRes(&in, parsed)) << text;
    ASSERT_TRUE(res::SaveResFile(resFileId(path.c_str()), parsed, res::ECompressionType::NONE));
  }
  // The module added and enabled, with a Login executor handed to the queue before it is read.
  void Start() {
    module = cfg::CreateObject<CCommunityManagerModule>(0, cfg::TMemoryMonitorInfo(), nullptr, nullptr);
    CGameModuleManager* modules = app->GetModuleManager();
    index = modules->AddModule(module);
    ASSERT_EQ(modules->EnableModule(index), 1);
    module->GetQueue()->SetService(Q::kLogin, &login);
    module->GetQueue()->SetService(Q::kTwitter, &login);
  }
  void Stop() {
    if (!module) return;
    app->GetModuleManager()->RemoveModule(index);
    cfg::DestroyObject(0, module);
    module = nullptr;
  }
  void Tick(u32 n) {
    for (u32 i = 0; i < n; ++i) module->Update(16);
  }
  // The backup's "Usability" value of a key; -1 when the file or the key is missing.
  s32 StoredSwitch(const char* key) {
    res::CRes backup;
    if (!res::LoadResFile(resFileId(CCommunityManagerModule::kBackupFile), backup)) return -1;
    const resLock usability = resLock(&backup).DictFind("Usability");
    const resLock value = usability.DictFind(key);
    return value.IsValid() ? value.AsInt(-1) : -1;
  }

  CCommunityManagerModule* module = nullptr;
  u32 index = 0;
  TAnswering login;
};

const char* const kDocument =
    "{ .Communities { .GlenwickLite { } } .PriorityQueue [ [ Login 0 ] [ Twitter 0 ] ] }";

TEST_F(CommunityManager, StartsThroughItsStagesAndFiltersActionsIntoTheQueue) {
  WriteDocument("data/qzb/Community.bin", kDocument);
  Start();
  EXPECT_EQ(module->GetStage(), CCommunityManagerModule::kReadConfiguration);
  Tick(1);
  EXPECT_EQ(module->GetStage(), CCommunityManagerModule::kLoad);
  Tick(1);
  EXPECT_EQ(module->GetStage(), CCommunityManagerModule::kRunning);
  EXPECT_EQ(Count("CommunityStartLogin"), 1u);
  ASSERT_TRUE(module->GetQueue()->IsServiceSetUp(Q::kLogin));
  // The start queued a login sequence; the next tick starts it and the filter ends it.
  Tick(1);
  EXPECT_EQ(module->GetQueue()->GetState(), Q::kInFlight);
  EXPECT_EQ(module->GetQueue()->GetCurrentRequest(), NS("TLoginSequence"));
  states->RaiseAction(NS("Login_Ok"));
  EXPECT_EQ(module->GetQueue()->GetState(), Q::kFinished);
  // The stand-in's login moves no community past its first login state: no set-up yet.
  Tick(5);
  EXPECT_FALSE(module->IsSetupDone());
  EXPECT_EQ(Count("CommunitySetupDone"), 0u);
}

// The module takes every tilt, ahead of the modules after it and the GUI; other input passes.
class TTiltWatcher : public IGameModule {
 public:
  int Init() override { return 1; }
  void End() override {}
  void Update(u32) override {}
  int OnAccelerometer(const qot::input::TInputEvent&) override { return ++tilts, 0; }
  int OnStick(const qot::input::TInputEvent&) override { return ++sticks, 0; }
  TTypeKey GetTypeId() override { return dtl::TypeId<TTiltWatcher>::Id(); }
  NS GetName() override { return NS("TiltWatcher"); }
  int tilts = 0, sticks = 0;
};

TEST_F(CommunityManager, TakesTheTiltAndLetsOtherInputPass) {
  WriteDocument("data/qzb/Community.bin", kDocument);
  Start();
  CGameModuleManager* modules = app->GetModuleManager();
  auto* watcher = cfg::CreateObject<TTiltWatcher>(0);
  const u32 after = modules->AddModule(watcher);
  ASSERT_EQ(modules->EnableModule(after), 1);
  qot::input::TInputEventAccelerometer tilt{};
  tilt.mKind = qot::input::EInputEventKind_Accelerometer;
  qot::input::TInputEventStick stick{};
  stick.mKind = qot::input::EInputEventKind_Stick;
  EXPECT_TRUE(modules->DispatchInputEvent(tilt, 0, false));
  EXPECT_FALSE(modules->DispatchInputEvent(stick, 0, false));
  EXPECT_EQ(watcher->tilts, 0);
  EXPECT_EQ(watcher->sticks, 1);
  modules->RemoveModule(after);
  cfg::DestroyObject(0, watcher);
}

// With the module's own login sequence and no community back end, both logins end unavailable and
// the set-up is done once.
TEST_F(CommunityManager, TheLoginSequenceEndsTheSetUp) {
  WriteDocument("data/qzb/Community.bin", "{ .Communities { .GameCenter { } .GlenwickLite { } } .PriorityQueue [ [ Login 0 ] ] }");
  module = cfg::CreateObject<CCommunityManagerModule>(0, cfg::TMemoryMonitorInfo(), nullptr, nullptr);
  index = app->GetModuleManager()->AddModule(module);
  ASSERT_EQ(app->GetModuleManager()->EnableModule(index), 1);
  Tick(10);
  EXPECT_TRUE(module->IsSetupDone());
  EXPECT_EQ(Count("CommunitySetupDone"), 1u);
  EXPECT_EQ(social::CHelper::GetInstance()->GetLoginState(social::CHelper::kGameCenter), 3);
  EXPECT_EQ(social::CHelper::GetInstance()->GetLoginState(social::CHelper::kGlenwickLite), 3);
  Tick(10);
  EXPECT_EQ(Count("CommunitySetupDone"), 1u);
}

TEST_F(CommunityManager, ExternalAchievementsHoldTheLoadUntilTheirAction) {
  WriteDocument("data/qzb/Community.bin",
                "{ .ExternalConfiguration [ [ Achievements AchievementsReady ] [ Bad ] [ Leaderboards 5 ] ]"
                "  .PriorityQueue [ [ Login 0 ] ] }");
  Start();
  Tick(10);
  EXPECT_EQ(module->GetStage(), CCommunityManagerModule::kLoad);
  EXPECT_EQ(Count("CommunityStartLogin"), 0u);
  // The action is consumed by the module: the state graph does not see it.
  EXPECT_TRUE(CCommunityManagerModule::ActionListener(NS("AchievementsReady")));
  Tick(1);
  EXPECT_EQ(module->GetStage(), CCommunityManagerModule::kRunning);
  EXPECT_EQ(Count("CommunityStartLogin"), 1u);
  // No community configured: the set-up is never done.
  Tick(10);
  EXPECT_FALSE(module->IsSetupDone());
  EXPECT_EQ(Count("CommunitySetupDone"), 0u);
}

TEST_F(CommunityManager, TheBackupKeepsTheSwitches) {
  WriteDocument("data/qzb/Community.bin", kDocument);
  Start();
  Tick(2);
  module->SetServiceSwitch(Q::kTwitter, false);  // written at once
  EXPECT_EQ(StoredSwitch("CanTwitter"), 0);
  EXPECT_EQ(StoredSwitch("CanLogin"), 1);
  Stop();

  // After a restart the switch is still off.
  Start();
  Tick(2);
  EXPECT_FALSE(module->GetServiceSwitch(Q::kTwitter));
  EXPECT_TRUE(module->GetServiceSwitch(Q::kLogin));
  Stop();

  struct {
    const char* backup;
    bool twitter, login;
  } const kCases[] = {
      {"{ .FileVersion 0.2 .Usability { .CanTwitter 0 .CanLogin 0 } }", true, true},  // other versions ignored whole
      {"{ .FileVersion 0.1 .Usability { .CanLogin 1 } }", false, true},              // a missing key turns it off
      {"{ .FileVersion 0.1 .Usability { .CanLogin 2 .CanTwitter 1 } }", true, false},  // only 1 is on
      {"{ .FileVersion 0.1 .Usability [ 1 2 ] }", true, true},
      {"[ 0.1 ]", true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.backup);
    WriteDocument(CCommunityManagerModule::kBackupFile, c.backup);
    Start();
    Tick(2);
    EXPECT_EQ(module->GetServiceSwitch(Q::kTwitter), c.twitter);
    EXPECT_EQ(module->GetServiceSwitch(Q::kLogin), c.login);
    Stop();
  }
}

// A module ended (or losing focus, or told a switch) before its load stage read the backup used to
// write the queue's fresh switches (all on) over the stored ones.
TEST_F(CommunityManager, EndingBeforeTheLoadKeepsTheStoredSwitches) {
  WriteDocument("data/qzb/Community.bin", kDocument);
  WriteDocument(CCommunityManagerModule::kBackupFile, "{ .FileVersion 0.1 .Usability { .CanLogin 1 .CanTwitter 0 } }");
  Start();
  Tick(1);
  EXPECT_FALSE(module->SaveBackup());  // what the application asks when it loses focus
  module->SetServiceSwitch(Q::kLogin, true);
  Stop();
  EXPECT_EQ(StoredSwitch("CanTwitter"), 0);
}

TEST_F(CommunityManager, ProviderAnswers) {
  WriteDocument("data/qzb/Community.bin", "{ .PriorityQueue [ [ Login 0 ] ] }");
  Start();
  Tick(2);
  gui::CGameDataQuery query;
  struct {
    const char* key;
    bool value;
  } const kBools[] = {{"metrics", true},          {"facebook_logged_in", false}, {"social_logged_out", true},
                      {"gamecenter_logged_in", false}, {"no_such_key", false}};
  for (const auto& c : kBools) {
    query.mKey = NS(c.key);
    EXPECT_EQ(module->GetBool(query), c.value) << c.key;
  }
  query.mKey = NS("metrics");
  module->SetFloat(query, 0.0f);
  EXPECT_FALSE(module->GetServiceSwitch(Q::kMetrics));
  EXPECT_EQ(module->GetFloat(query), 0.0f);
  EXPECT_EQ(StoredSwitch("CanMetrics"), 0);
  query.mKey = NS("PrimaryKeyTokenAlias");
  EXPECT_STREQ(module->GetString(query), "");
}

// The reachability-and-Twitter key follows the Twitter facade's composer, re-read on return to the
// foreground (before the facade exists the key stays off).
TEST_F(CommunityManager, TheTwitterKeyFollowsTheComposerOnReturnToTheForeground) {
  struct TComposer final : social::twitter::ITweetComposer {
    bool can = true;
    bool CanSendTweet() override { return can; }
    void Present(const char*, const u8*, u32) override {}
    bool LoadImage(const char*, dtl::vector<u8>&) override { return false; }
    bool GetUserId(social::twitter::TText&) override { return false; }
  } composer;
  WriteDocument("data/qzb/Community.bin", "{ .PriorityQueue [ [ Login 0 ] ] }");
  social::twitter::CTwitter::DestroyInstance();
  social::twitter::SetTweetComposer(&composer);
  Start();
  Tick(2);
  gui::CGameDataQuery reachable, twitterKey;
  reachable.mKey = NS("internet_reachability");
  twitterKey.mKey = NS("ineternet_reachability_and_native_twitter");
  EXPECT_FALSE(module->GetBool(twitterKey));
  social::twitter::CTwitter::GetInstance();
  module->OnAppToForeground();
  EXPECT_EQ(module->GetBool(twitterKey), module->GetBool(reachable));
  EXPECT_EQ(module->GetFloat(twitterKey), module->GetBool(reachable) ? 1.0f : 0.0f);
  composer.can = false;
  module->OnAppToForeground();
  EXPECT_FALSE(module->GetBool(twitterKey));
  Stop();
  social::twitter::SetTweetComposer(nullptr);
  social::twitter::CTwitter::DestroyInstance();
}

}  // namespace
