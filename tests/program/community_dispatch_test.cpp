// The community dispatcher end to end: the community module's Game Center community in this process
// against quillbrawler_services in its own. The login connects, logs in, reads both configurations
// and replays the report queue; a board is answered and cached; a report the service refuses is
// queued; with the service stopped the board is answered from the cache and a score is queued for
// the player the lost link logged out; started again (same database, same port), the next login
// replays both queued scores into the service's tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "com/comDocuments.h"
#include "com/gcenter/CGameKit.h"
#include "com/module/CCommunityModule.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "gut/CSettings.h"
#include "qot/mem/CreateObjects.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/tick/Tick.h"
#include "res/CEditResTextWriter.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "support/GutRuntime.h"
#include "sal/clock.h"
#include "support/GameServiceSetUp.h"

namespace qoz::test {
namespace {

using NS = qot::HashStringNS;

template <class T, class... Args>
T* New(Args&&... args) {
  return cfg::CreateObject<T>(0, cfg::TMemoryMonitorInfo(), static_cast<Args&&>(args)...);
}

std::string AsText(const res::CRes* doc) {
  if (!doc) return "";
  res::EditRes edit{resLock(const_cast<res::CRes*>(doc))};
  qot::CDynamicMemOutputStream stream(4096);
  if (!res::WriteEditResText(&stream, edit.GetRoot())) return "";
  return std::string(reinterpret_cast<const char*>(stream.mData), stream.mSize);
}

class CommunityDispatch : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    StartGameService(services, mTmp.Path(), kit);
    if (HasFatalFailure()) return;

    WriteFile("c.cfg", "{ .Community { .List [ { .type GCenter } ] } }");
    SetArgs({"quillbrawler", "-cfg", mTmp / "c.cfg"});
    app = New<CGameApp>(qot::io::CFileId("GameApp.cfg"), false);
    ASSERT_TRUE(app->Init());
    app->AddService(New<CSettings>(nullptr, NS("Settings"), false));
    module = New<gut::CCommunityModule>(nullptr);
    CGameModuleManager* modules = app->GetModuleManager();
    modules->EnableModule(modules->AddModule(module));
    ASSERT_EQ(module->GetCommunityCount(), 1u);

    manager = comQueryMgr(New<com::CQueryMgr>());
    ASSERT_TRUE(manager.Init());
    context.mOwner = module;
    context.mCommunity = 0;
    for (const char* name : {"Login", "RequestLeaderboard", "ReportScore"})
      manager.RegisterExec(TQueryExecFactory(&com::CQueryExec_CallAllCommunities::Create), NS(name), &context);
  }
  void TearDown() override {
    if (manager.IsValid()) {
      manager.ClearExecs();
      manager.End();
    }
    manager.Reset();
    if (app) app->Shutdown();
    com::SetGameKit(nullptr);
    kit.End();
    services.Stop();
    RuntimeTest::TearDown();
  }
  bool Pump(const std::function<bool()>& done, int rounds = 3000) {
    for (int i = 0; i < rounds && !done(); ++i) {
      qot::UpdateTasks();
      Step(10);
      sal::SleepMs(1);
    }
    return done();
  }
  void OnAnswer(const comQuery&) { answered = true; }
  com::TResultRecord Run(const char* name, const res::CRes& params) {
    answered = false;
    last = manager.CreateQuery(NS(name), &params, comQuery::TResultDelegate(this, &CommunityDispatch::OnAnswer));
    EXPECT_TRUE(last.IsValid()) << name;
    EXPECT_TRUE(Pump([&] { return answered; })) << name;
    return com::ReadResultRecord(resLock(const_cast<res::CRes*>(last.GetResult())));
  }
  static res::CRes Board() {
    res::CRes params;
    com::WriteLeaderboardParams(params, NS(), NS("quill.score"), NS("Range_1_100"), NS("TimeScope_AllTime"),
                                NS("PlayerScope_Global"));
    return params;
  }
  static res::CRes Score(s64 value) {
    res::CRes params;
    dtl::vector<s64> values;
    values.push_back(value);
    com::WriteReportScoreParams(params, NS(), NS("quill.score"), values);
    return params;
  }
  static res::CRes Login() {
    res::CRes params;
    com::WriteLoginParams(params, "G:1001", "s3cret");
    return params;
  }

  TServicesProcess services;
  com::CGameKit kit;
  CGameApp* app = nullptr;
  gut::CCommunityModule* module = nullptr;
  comQueryMgr manager;
  com::CQueryExecContext_CommunityModule context;
  comQuery last;
  bool answered = false;
};

TEST_F(CommunityDispatch, LoginCacheQueueAndReplayAgainstTheServices) {
  gut::CCommunityModule::TCommunity& community = *module->GetCommunity(0);

  // 1. The login: connected, logged in, both configurations read, the queue replayed (it takes the
  // player), the cache given the player.
  com::TResultRecord r = Run("Login", Login());
  ASSERT_TRUE(r.mOk) << r.mError.c_str() << " " << r.mDeveloper.c_str();
  EXPECT_TRUE(community.mSystem.IsLoggedIn());
  EXPECT_TRUE(community.mLeaderboardConfigRead);
  EXPECT_TRUE(community.mAchievementConfigRead);
  EXPECT_EQ(community.mReportOffLine->GetUser().GetId(), NS("G:1001"));
  EXPECT_EQ(community.mQueryOffLine->GetDefaultPlayerId(), NS("G:1001"));
  EXPECT_NE(community.mSystem.GetMyPushNotifications(), nullptr);

  // 2. A score and the board, answered by the service and cached.
  EXPECT_TRUE(Run("ReportScore", Score(1250)).mOk);
  r = Run("RequestLeaderboard", Board());
  ASSERT_TRUE(r.mOk) << r.mError.c_str();
  EXPECT_FALSE(last.Get()->IsFromCache());
  EXPECT_NE(AsText(last.GetResult()).find("1250"), std::string::npos) << AsText(last.GetResult());

  // 3. A score the service refuses is queued for the next login.
  ASSERT_NE(services.Call("POST", "/admin/gamecenter/script", R"({"op":"ReportScore","code":3,"count":1})")
                .find("\"ok\""),
            std::string::npos);
  r = Run("ReportScore", Score(1300));
  EXPECT_FALSE(r.mOk);
  EXPECT_EQ(r.mError, NS("REPORT_NEXT_TIME")) << r.mDeveloper.c_str();
  ASSERT_TRUE(community.mReportOffLine->Load());
  EXPECT_EQ(community.mReportOffLine->GetPendingCount(), 1u);

  // The service stops: the board comes from the cache, with the date it was fetched.
  services.Stop();
  ASSERT_TRUE(Pump([&] { return !community.mSystem.IsLoggedIn(); }));
  r = Run("RequestLeaderboard", Board());
  EXPECT_TRUE(r.mOk) << r.mError.c_str() << " " << r.mDeveloper.c_str();
  EXPECT_TRUE(last.Get()->IsFromCache());
  EXPECT_NE(AsText(last.GetResult()).find("1250"), std::string::npos);
  // The lost link logged the player out ("Logout By Host"); the queue still knows whose reports it
  // keeps, so a score made now waits for the next login beside the refused one.
  r = Run("ReportScore", Score(1400));
  EXPECT_EQ(r.mError, NS("REPORT_NEXT_TIME")) << r.mDeveloper.c_str();
  ASSERT_TRUE(community.mReportOffLine->Load());
  EXPECT_EQ(community.mReportOffLine->GetPendingCount(), 2u);

  // 4. Started again on its database and port: the next login replays the queued score.
  services.extra = {"--game-port", std::to_string(services.gamePort)};
  services.port = 0;
  services.token.clear();
  ASSERT_TRUE(services.Start(0)) << ReadWholeFile(services.out);
  r = Run("Login", Login());
  ASSERT_TRUE(r.mOk) << r.mError.c_str() << " " << r.mDeveloper.c_str();
  EXPECT_FALSE(community.mReportOffLine->Load());
  r = Run("RequestLeaderboard", Board());
  ASSERT_TRUE(r.mOk);
  EXPECT_FALSE(last.Get()->IsFromCache());
  // The board keeps a player's best: 1400, the score made while the link was down. The emptied
  // queue shows the service accepted 1300 too.
  EXPECT_NE(AsText(last.GetResult()).find("1400"), std::string::npos) << AsText(last.GetResult());
}

}  // namespace
}  // namespace qoz::test
