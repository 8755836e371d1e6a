// The match session module on a level of its own: the match clock's rules as traces (the time limit,
// the hurry-up, the pause, player inactivity, the end), the level's questions, and the records a host
// migration keeps to continue the match.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Modules/Match/CScoreBoardModule.h"
#include "Modules/Tools/DebugDataCommands.h"
#include "Modules/Match/CTarvockGameModule.h"
#include "Modules/Match/MatchSessionMessages.h"
#include "Data/CDeviceProfiles.h"
#include "Data/CLoadingScreenManager.h"
#include "Data/CLocationsRegistry.h"
#include "Data/MatchNames.h"
#include "Entities/CEntity.h"
#include "Hud/CPlayerInput.h"
#include "Hud/HudMessages.h"
#include "Level/LevelMessages.h"
#include "MatchConfig/CMatchConfigModule.h"
#include "Multiplayer/CMultiplayerGameModule.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "game/Level/LevelFixture.h"
#include "support/AssertCapture.h"

namespace qoz::test {
namespace {

using namespace qoz::game;
using NS = qot::HashStringNS;

// Holds the setup the menus would pick, and writes down what the module says on "Application" and to
// the states.
class MatchWatcher : public game::CWeakRefTarget {
 public:
  void Attach(CChannel* application) {
    application->RegisterCallback<TMsgSetTimeLimit>(this, &MatchWatcher::OnTimeLimit);
    application->RegisterCallback<TMsgMatchHurryUp>(this, &MatchWatcher::OnHurryUp);
    application->RegisterCallback<TMsgEndMatch>(this, &MatchWatcher::OnEnd);
    application->RegisterCallback<TMsgStartMatch>(this, &MatchWatcher::OnStart);
  }
  void OnStart(const TMsgStartMatch* msg) { started = *msg; }
  void OnTimeLimit(const TMsgSetTimeLimit* msg) { Note("clock " + std::to_string(msg->mElapsedSeconds)); }
  void OnHurryUp(const TMsgMatchHurryUp* msg) { Note("hurry-up " + std::to_string(msg->mRemainingSeconds)); }
  void OnEnd(const TMsgEndMatch* msg) {
    Note("end " + std::to_string(msg->mReason) + " at " + std::to_string(msg->mMatchTimeMs));
  }
  void OnAction(const NS& action, bool queued) { Note(std::string(queued ? "queue " : "raise ") + action.c_str()); }
  void Note(const std::string& line) { lines.push_back(line); }
  // The lines since the last call.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(lines);
    return out;
  }

  TMatchConfig setup;
  TMsgStartMatch started;
  std::vector<std::string> lines;
};

using Lines = std::vector<std::string>;

struct Recorder : game::CWeakRefTarget {
  void OnRender(const TMsgOnRender* msg) { values.push_back(msg->mValue); }
  void OnMouse(const TMsgMouseEvent*) { ++touches; }
  int touches = 0;
  void OnPostUpdate(const TMsgOnPostUpdate* msg) { postUpdates.push_back(msg->mElapsed); }
  std::vector<u32> values;
  std::vector<s32> postUpdates;
};

class MatchSession : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    CGameParams* params = CGameParams::Get();
    params->CreateData();
    datatest::TextRes doc("{ .unlock_price_mods { } .stats { .hurry_up_timer [ 30 ] } }");
    ASSERT_TRUE(params->Load(doc.root()));
    CDeviceProfiles::Get()->Load();
    resFileId file;
    ASSERT_TRUE(CTarvockFileRegistry::Get()->GetFile(9, &file));  // the locations
    const std::string path = file.GetFullPath();
    std::filesystem::create_directories(mTmp / path.substr(0, path.rfind('/')));
    WriteFile(path, "{ .locations [ { .name Quarry .level { .name Quarry .scene \"scene.txt\" .modules [ ] } } ] }");
    ASSERT_TRUE(CLocationsRegistry::Get()->Load());
    watcher.setup.mGameMode = GAME_MODE_SINGLEPLAYER;
    watcher.setup.mMatchMode = MATCH_MODE_DEATHMATCH;
    watcher.setup.mLocation = 0;
    watcher.setup.mTimeLimit = 0;
    watcher.setup.mScoreLimit = 0;
    watcher.Attach(mApplication.get());
    config = std::make_unique<CMatchConfigModule>();
  }
  void TearDown() override {
    if (module) module->End();
    module.reset();
    config.reset();
    LevelTest::TearDown();
  }
  // The match configuration module holds the watcher's setup, set as the menus set it.
  void Configure() {
    const TMatchConfig& s = watcher.setup;
    mApplication->SendMessage(TMsgSetGameMode{s.mGameMode});
    mApplication->SendMessage(TMsgSetMatchPrivacy{s.mPrivacy});
    mApplication->SendMessage(
        TMsgSetMatchConfig{s.mMatchMode, s.mLocation, s.mTimeLimit, s.mScoreLimit, s.mAutoAssist, s.mBotCount, false});
  }
  void Start() {
    Configure();
    module = std::make_unique<CTarvockGameModule>();
    module->SetActionSink(dtl::make_delegate(&watcher, &MatchWatcher::OnAction));
    ASSERT_EQ(module->Init(), 1);
    ASSERT_NE(module->GetLevel(), nullptr);
  }
  void Status(s32 status) {
    TMsgLevelStatusChanged msg{status, qotNetInt64(), module->GetLevel()};
    module->OnLevelStatusChanged(&msg);
  }
  // Loaded and running, the trace emptied.
  void StartRunning() {
    Start();
    Status(kLevelInitialised);
    Status(kLevelReady);
    Status(kLevelReadyToPlay);
    watcher.Take();
  }
  s32 Ticks() {
    TMsgQueryMatchTicks query;
    module->GetLevel()->GetLevelChannel()->SendMessage(query);
    return query.mTicks;
  }

  MatchWatcher watcher;
  std::unique_ptr<CMatchConfigModule> config;
  std::unique_ptr<CTarvockGameModule> module;
};

TEST_F(MatchSession, TheTimeLimitRunsTheClockTheHurryUpAndTheEndOnce) {
  watcher.setup.mTimeLimit = TimeLimitFromName("01:00");
  watcher.setup.mBotCount = 3;
  Start();
  // The start carries the whole setup and the level's channel.
  EXPECT_EQ(watcher.started.mSetup.mTimeLimit, watcher.setup.mTimeLimit);
  EXPECT_EQ(watcher.started.mSetup.mBotCount, 3);
  EXPECT_EQ(watcher.started.mLevelChannel, module->GetLevel()->GetLevelChannel());
  Status(kLevelInitialised);
  module->Update(33);  // loading: no match time
  Status(kLevelReady);
  Status(kLevelReadyToPlay);
  EXPECT_EQ(watcher.Take(), (Lines{"queue TARVOCK_ReadyToPlay", "queue TARVOCK_ReadyToPlay_Quarry"}));
  module->Update(14200);
  EXPECT_EQ(watcher.Take(), (Lines{"clock 46"}));  // 45.8 s left, rounded up
  module->Update(15800);
  EXPECT_EQ(watcher.Take(), (Lines{"queue TARVOCK_HurryUp_Quarry", "hurry-up 30", "clock 30"}));
  module->Update(1000);
  EXPECT_EQ(watcher.Take(), (Lines{"clock 29"}));  // announced once
  module->Update(29000);
  // No exit flow module: the end reaches the module but no end flow is queued.
  EXPECT_EQ(watcher.Take(), (Lines{"clock 0", "end 0 at 60000"}));
  EXPECT_EQ(module->GetEndReason(), kEndMatchEnded);
  EXPECT_EQ(module->GetLoadingError(), 0);
  module->Update(1000);  // the clock stops with the end
  EXPECT_TRUE(watcher.Take().empty());
}

// The level steps on the match's time: however long the frames are (an idle machine's, a loaded
// one's), its time stays within one tick (1/30 s) of the match clock; a stall longer than the ticks
// one update sends is caught up over the updates after it.
TEST_F(MatchSession, TheLevelStepsOnTheMatchClockWhateverTheFrames) {
  struct Ticks : game::CWeakRefTarget {
    u32 count = 0;
    void On(const TMsgOnTick*) { ++count; }
  };
  const auto apart = [&](const Ticks& ticks) { return module->GetData()->mMatchTimeMs - s32(LevelTickTimeMs(ticks.count)); };
  for (const u32 frameMs : {5u, 16u, 33u, 34u, 100u, 150u, 500u}) {
    SCOPED_TRACE(frameMs);
    StartRunning();
    Ticks ticks;
    module->GetLevel()->GetLevelChannel()->RegisterCallback<TMsgOnTick>(&ticks, &Ticks::On);
    for (u32 elapsed = 0; elapsed < 30000; elapsed += frameMs) {
      module->Update(frameMs);
      ASSERT_GE(apart(ticks), 0) << elapsed;
      ASSERT_LE(apart(ticks), 34) << elapsed;
    }
    EXPECT_EQ(module->GetLevelTimeMs(), LevelTickTimeMs(ticks.count));
    // A stall of two seconds: sixteen ticks at once, the rest over the next frames.
    const u32 before = ticks.count;
    module->Update(2000);
    EXPECT_EQ(ticks.count - before, CTarvockGameModule::kMaxTicksPerUpdate);
    for (int i = 0; i < 4; ++i) module->Update(33);
    EXPECT_GE(apart(ticks), 0);
    EXPECT_LE(apart(ticks), 34);
    module->End();
    module.reset();
  }
}

TEST_F(MatchSession, AMatchWithoutATimeLimitHasNoHurryUp) {
  StartRunning();
  for (int i = 0; i < 3; ++i) module->Update(1000);
  EXPECT_EQ(watcher.Take(), (Lines{"clock -1", "clock -1", "clock -1"}));
  EXPECT_EQ(module->GetEndReason(), -1);
}

// The flows read the location list once start-up is done: a list that changed is read again, and
// one that cannot be read is reported (the match after it would find no location).
TEST_F(MatchSession, ReloadingTheLocationsReadsTheListAgainAndReportsAnUnreadableOne) {
  resFileId file;
  ASSERT_TRUE(CTarvockFileRegistry::Get()->GetFile(9, &file));
  const std::string path = file.GetFullPath();
  WriteFile(path, "{ .locations [ { .name Quarry .level { .name Quarry .scene \"scene.txt\" .modules [ ] } }"
                  " { .name Mill .level { .name Mill .scene \"mill.txt\" .modules [ ] } } ] }");
  AssertCapture reports;
  ReloadLocations();
  EXPECT_EQ(CLocationsRegistry::Get()->GetNumAvailableLocations(), 2u);
  EXPECT_TRUE(reports.Reports().empty());
  WriteFile(path, "{ .locations [ { .name");
  ReloadLocations();
  ASSERT_EQ(reports.Reports().size(), 1u);
  EXPECT_NE(reports.Reports()[0].message.find("TARVOCK_ReloadLocations"), std::string::npos) << reports.Reports()[0].message;
}

// A list with tip screens read again: the locations are replaced and the tip screens of the first
// read stay (the reload answers false for them), which is no failure and reports nothing; tip
// screens that cannot be read at all are reported as such.
TEST_F(MatchSession, ReloadingALocationsListWithTipScreensReportsNothingUnlessTheTipsCannotBeRead) {
  resFileId file;
  ASSERT_TRUE(CTarvockFileRegistry::Get()->GetFile(9, &file));
  const std::string path = file.GetFullPath();
  const qot::HashStringNS batch(CLocationsRegistry::kTipScreensBatch);
  CLoadingScreenManager::Get()->RemoveBatch(batch);
  const std::string quarry = "{ .name Quarry .level { .name Quarry .scene \"scene.txt\" .modules [ ] } }";
  const std::string mill = "{ .name Mill .level { .name Mill .scene \"mill.txt\" .modules [ ] } }";
  AssertCapture reports;
  WriteFile(path, "{ .locations [ " + quarry + " ] .tip_screens { .screens [ \"tip.png\" ] } }");
  ReloadLocations();
  WriteFile(path, "{ .locations [ " + quarry + " " + mill + " ] .tip_screens { .screens [ \"tip.png\" ] } }");
  ReloadLocations();
  EXPECT_EQ(CLocationsRegistry::Get()->GetNumAvailableLocations(), 2u);
  EXPECT_TRUE(CLoadingScreenManager::Get()->HasBatch(batch));
  for (const auto& report : reports.Reports()) ADD_FAILURE() << report.message;
  // Without the batch of the first read, tip screens that are not a batch are said to be unreadable.
  CLoadingScreenManager::Get()->RemoveBatch(batch);
  WriteFile(path, "{ .locations [ " + mill + " ] .tip_screens { .screens 3 } }");
  ReloadLocations();
  EXPECT_EQ(CLocationsRegistry::Get()->GetNumAvailableLocations(), 1u);
  ASSERT_EQ(reports.Reports().size(), 1u);
  EXPECT_NE(reports.Reports()[0].message.find("tip screens"), std::string::npos) << reports.Reports()[0].message;
}

// An option outside the time-limit table is no limit: the host neither ends the match nor
// broadcasts a clock.
TEST_F(MatchSession, ATimeLimitOptionOutsideTheTableIsNoLimit) {
  for (s32 option : {-5, s32(kTimeLimitCount), 1000}) {
    SCOPED_TRACE(option);
    watcher.setup.mGameMode = GAME_MODE_MULTIPLAYER;
    watcher.setup.mTimeLimit = option;
    StartRunning();
    module->Update(1000);
    EXPECT_EQ(watcher.Take(), (Lines{"clock -1"}));
    EXPECT_EQ(module->GetEndReason(), -1);
    module->End();
    module.reset();
  }
}

TEST_F(MatchSession, TheScoreLimitEndsTheMatchAfterTheBoardReachesIt) {
  watcher.setup.mGameMode = GAME_MODE_MULTIPLAYER;
  watcher.setup.mScoreLimit = ScoreLimitFromName("5000");
  StartRunning();
  TMsgUpdateScoreBoard board;
  board.mCount = 2;
  board.mScores[0].mScore = 4999;
  board.mScores[1].mScore = 1200;
  mApplication->SendMessage(board);
  module->Update(100);
  EXPECT_EQ(watcher.Take(), (Lines{"clock -1"}));
  board.mScores[1].mScore = 5000;  // equal counts
  mApplication->SendMessage(board);
  module->Update(100);
  EXPECT_EQ(watcher.Take(), (Lines{"clock -1", "end 0 at 200"}));
}

// The same limit reached through the scoreboard: a player's award counted by the board ends the match.
TEST_F(MatchSession, AnAwardCountedByTheScoreboardReachesTheScoreLimit) {
  watcher.setup.mGameMode = GAME_MODE_MULTIPLAYER;
  watcher.setup.mScoreLimit = ScoreLimitFromName("1000");
  CScoreBoardModule board;
  ASSERT_EQ(board.Init(), 1);
  StartRunning();
  CEntity fighter;
  fighter.mId = 0x10000000;
  module->GetLevel()->GetLevelChannel()->SendMessage(TMsgPlayerCreated{qotNetInt64(1LL), &fighter, 1});
  TMsgAwardGiven award;
  award.mOwnerId = 0x10000000;
  award.mMatchScore = 999.0f;
  fighter.mChannel.SendMessage(award);
  module->Update(100);
  EXPECT_EQ(watcher.Take(), (Lines{"clock -1"}));
  award.mMatchScore = 1.0f;
  fighter.mChannel.SendMessage(award);
  module->Update(100);
  EXPECT_EQ(watcher.Take(), (Lines{"clock -1", "end 0 at 200"}));
  module->End();
  module.reset();
  board.End();
}

TEST_F(MatchSession, ASinglePlayerPauseStopsTheMatchAndAMultiplayerOneDoesNot) {
  StartRunning();
  module->Update(500);
  mApplication->SendMessage(TMsgPauseGame{true, GAME_MODE_SINGLEPLAYER});
  mApplication->SendMessage(TMsgPauseGame{true, GAME_MODE_SINGLEPLAYER});  // no change: no action
  module->Update(500);
  EXPECT_EQ(watcher.Take(), (Lines{"clock -1", "queue TARVOCK_Pause"}));
  EXPECT_EQ(Ticks(), 500 / 33);
  // The level's render step goes on at 0 while paused; an empty frame sends nothing.
  Recorder renders;
  module->GetLevel()->GetLevelChannel()->RegisterCallback<TMsgOnRender>(&renders, &Recorder::OnRender);
  module->OnRender(16);
  module->OnRender(0);
  EXPECT_EQ(renders.values, (std::vector<u32>{0}));
  // A frame the engine does not draw leaves touches out: the player could not see where they land.
  module->GetPlayerInput()->GetControlsChannel()->RegisterCallback<TMsgMouseEvent>(&renders, &Recorder::OnMouse);
  qot::input::TInputEventTouch touch;
  touch.mKind = qot::input::EInputEventKind_Touch;
  EXPECT_TRUE(module->GetPlayerInput()->IsInputSuspended());
  module->OnTouch(touch);
  EXPECT_EQ(renders.touches, 0);
  module->OnRender(16);
  EXPECT_FALSE(module->GetPlayerInput()->IsInputSuspended());
  module->OnTouch(touch);
  EXPECT_EQ(renders.touches, 1);
  // The post-update step goes on with the frame's time; an empty frame sends nothing.
  module->GetLevel()->GetLevelChannel()->RegisterCallback<TMsgOnPostUpdate>(&renders, &Recorder::OnPostUpdate);
  module->OnPostUpdate(gfxScene(), 0);
  module->OnPostUpdate(gfxScene(), 16);
  EXPECT_EQ(renders.postUpdates, (std::vector<s32>{16}));
  // Losing focus while paused asks for nothing; the "pause" event toggles back.
  mApplication->SendMessage(TMsgOnAppFocusChanged{false});
  EXPECT_TRUE(module->IsPaused());
  mApplication->SendMessage(TMsgOnAppFocusChanged{true});
  mApplication->SendMessage(TMsgPauseGame{false, GAME_MODE_SINGLEPLAYER});
  EXPECT_EQ(watcher.Take(), (Lines{"queue TARVOCK_ResumeGame"}));
  // Losing focus while running pauses.
  mApplication->SendMessage(TMsgOnAppFocusChanged{false});
  EXPECT_TRUE(module->IsPaused());
  watcher.Take();

  module->End();
  watcher.setup.mGameMode = GAME_MODE_MULTIPLAYER;
  StartRunning();
  mApplication->SendMessage(TMsgPauseGame{true, GAME_MODE_MULTIPLAYER});
  module->Update(1000);
  EXPECT_EQ(watcher.Take(), (Lines{"queue TARVOCK_Pause", "clock -1"}));
  EXPECT_EQ(Ticks(), 30);
}

TEST_F(MatchSession, InactivityEndsAMultiplayerMatchThroughTheNetworkPath) {
  watcher.setup.mGameMode = GAME_MODE_MULTIPLAYER;
  StartRunning();
  module->Update(1500);
  mApplication->SendMessage(TMsgPlayerInactivity{});
  // Posted as from the host with no time; passed to "Application" with this peer's time.
  EXPECT_EQ(watcher.Take(), (Lines{"clock -1", "end 2 at 1500"}));
  EXPECT_EQ(module->GetEndReason(), kEndMatchPlayerInactivity);
  module->Update(1000);
  EXPECT_TRUE(watcher.Take().empty());
}

TEST_F(MatchSession, AnEndWhileLoadingIsALoadingErrorAndTheQuestionsAreAnswered) {
  Start();
  Status(kLevelInitialised);
  Status(kLevelLoadFinished);
  EXPECT_EQ(watcher.Take(), (Lines{"raise TARVOCK_LoadFinished"}));
  TMsgQueryLevelStatus status;
  module->GetLevel()->GetLevelChannel()->SendMessage(status);
  EXPECT_EQ(status.mStatus, kLevelLoadFinished);
  mApplication->SendMessage(TMsgEndMatch{kEndMatchEnded, 0});
  EXPECT_EQ(module->GetLoadingError(), CTarvockGameModule::kLoadingErrorGameEnded);
  EXPECT_STREQ(CTarvockGameModule::GetLoadingErrorName(module->GetLoadingError()), "LOADING_ERROR_GAME_ENDED");
  EXPECT_STREQ(CTarvockGameModule::GetLoadingErrorName(7), "ERROR_UNKNOWN");
  // A reason received stays readable after the match; a reason outside the table is kept, no action.
  module->End();
  EXPECT_EQ(module->GetEndReason(), kEndMatchEnded);
  watcher.Take();
  StartRunning();
  mApplication->SendMessage(TMsgEndMatch{7, 0});
  EXPECT_EQ(module->GetEndReason(), 7);
  EXPECT_EQ(watcher.Take(), (Lines{"end 7 at 0"}));
}

TEST_F(MatchSession, TheNewHostSavesItsTimeAndIsReadyOnce) {
  watcher.setup.mGameMode = GAME_MODE_MULTIPLAYER;
  StartRunning();
  module->Update(12345);
  watcher.Take();
  const qotNetInt64 self = CNetAdapter::Get()->GetLocalPlayerId();
  TMsgHostMigrationStatus chosen;
  chosen.mHostId = self;
  chosen.mStage = 1;
  chosen.mLocalHost = 1;
  module->OnHostMigrationStatus(&chosen);
  TMsgHostMigrationStatus ready = chosen;
  ready.mStage = 0;
  module->OnHostMigrationStatus(&ready);
  EXPECT_EQ(watcher.Take(), (Lines{"end 3 at 12345", "queue TARVOCK_EndGame_HostMigration",
                                   "queue TARVOCK_HostMigrationReady"}));
  const CTarvockGameModule::TData* d = module->GetData();
  ASSERT_NE(d->mPlayerStatus, nullptr);
  EXPECT_EQ(d->mPlayerStatus->mStartTimeMs, 12345u);
  EXPECT_NE(d->mPlayerStatus->mPresence & CTarvockGameModule::kMigratedTimeBit, 0u);
  EXPECT_NE(d->mLevelCache, nullptr);

  // The continued match on the same level: the status goes out at loading, the cache comes back at 8.
  module->End();
  ASSERT_EQ(module->Init(), 1);
  EXPECT_NE(module->GetData()->mLevelCache, nullptr);
  EXPECT_EQ(module->GetEndReason(), kEndMatchHostMigration);
  Status(kLevelInitialised);
  EXPECT_EQ(module->GetData()->mPlayerStatus, nullptr);
  Status(kLevelReady);
  EXPECT_EQ(module->GetData()->mLevelCache, nullptr);
  EXPECT_EQ(module->GetEndReason(), -1);
}

// A peer's report as the network adapter hands it on (not addressed to the new host itself).
TMsgHostMigrationStatus MigrationReport(long long peer, u32 stage) {
  TMsgHostMigrationStatus report;
  report.mHostId = qotNetInt64(peer);
  report.mStage = stage;
  report.mLocalHost = 0;
  return report;
}

TEST_F(MatchSession, APeerRemembersAReadyReportUntilItsHostIsAnnounced) {
  watcher.setup.mGameMode = GAME_MODE_MULTIPLAYER;
  StartRunning();
  TMsgHostMigrationStatus report = MigrationReport(77, 0);
  // A peer's word that it is ready, before this peer's session names a new host, is remembered but
  // ends nothing: any peer could otherwise stop every other one's match by saying it.
  module->OnHostMigrationStatus(&report);
  const TMsgHostMigrationStatus other = MigrationReport(78, 0);
  for (int i = 0; i < 1000; ++i) module->OnHostMigrationStatus(&other);  // one entry a peer
  EXPECT_EQ(module->GetData()->mReadyPeers.size(), 2u);
  EXPECT_EQ(watcher.Take(), Lines{});
  EXPECT_EQ(module->GetEndReason(), -1);
  // The session names the peer: the migration starts, and the peer is ready already.
  report.mStage = 1;
  module->OnHostMigrationStatus(&report);
  EXPECT_EQ(watcher.Take(), (Lines{"end 3 at 0", "queue TARVOCK_EndGame_HostMigration", "queue TARVOCK_HostMigrationReady"}));
  ASSERT_NE(module->GetData()->mPlayerStatus, nullptr);
  EXPECT_EQ(module->GetData()->mPlayerStatus->mPresence & CTarvockGameModule::kMigratedTimeBit, 0u);
  // Abandoned: the saved records go and the next match starts unended.
  mApplication->SendMessage(TMsgFreeSession{});
  EXPECT_EQ(module->GetEndReason(), -1);
  EXPECT_EQ(module->GetData()->mPlayerStatus, nullptr);
}

TEST_F(MatchSession, ThePeerKnowsTheNewHostAfterTheReloadAndItsReadyEndsTheMigration) {
  watcher.setup.mGameMode = GAME_MODE_MULTIPLAYER;
  StartRunning();
  const TMsgHostMigrationStatus announced = MigrationReport(77, 1);
  module->OnHostMigrationStatus(&announced);
  EXPECT_EQ(watcher.Take(), (Lines{"end 3 at 0", "queue TARVOCK_EndGame_HostMigration"}));
  // The states reload the match; the continued one runs before the new host says it is ready.
  module->End();
  ASSERT_EQ(module->Init(), 1);
  EXPECT_EQ(module->GetData()->mNewHostId, qotNetInt64(77LL));
  Status(kLevelInitialised);
  Status(kLevelReady);
  Status(kLevelReadyToPlay);
  watcher.Take();
  const TMsgHostMigrationStatus ready = MigrationReport(77, 0);
  module->OnHostMigrationStatus(&ready);
  EXPECT_EQ(watcher.Take(), (Lines{"queue TARVOCK_HostMigrationReady"}));
  EXPECT_EQ(module->GetEndReason(), -1);  // the continued match goes on
  EXPECT_EQ(module->GetData()->mPlayerStatus, nullptr);
  // Another peer's ready report while running ends nothing; the session naming another new host
  // starts a migration again, and a match ended otherwise forgets the new host at its next start.
  const TMsgHostMigrationStatus other = MigrationReport(78, 0);
  module->OnHostMigrationStatus(&other);
  EXPECT_EQ(module->GetEndReason(), -1);
  const TMsgHostMigrationStatus again = MigrationReport(78, 1);
  module->OnHostMigrationStatus(&again);
  EXPECT_EQ(module->GetEndReason(), kEndMatchHostMigration);
  mApplication->SendMessage(TMsgFreeSession{});
  module->End();
  ASSERT_EQ(module->Init(), 1);
  EXPECT_FALSE(module->GetData()->mNewHostId.IsValid());
}

// The network adapter's migration reports reach the module only when the application's multiplayer
// module is enabled as the match starts; a match started without it ignores them.
TEST_F(MatchSession, MigrationReportsArriveThroughTheAdapterWhileTheMultiplayerModuleIsEnabled) {
  WriteFile("app.cfg", "{ }");
  SetArgs({"quillbrawler", "-cfg", mTmp / "app.cfg"});
  CGameApp* app = cfg::CreateObject<CGameApp>(0, cfg::TMemoryMonitorInfo(), qot::io::CFileId("GameApp.cfg"), false);
  ASSERT_TRUE(app->Init());
  CGameModuleManager* modules = app->GetModuleManager();
  const u32 multiplayer = modules->AddModule(cfg::CreateObject<gut::CMultiplayerGameModule>(0));
  watcher.setup.mGameMode = GAME_MODE_MULTIPLAYER;
  const TMsgHostMigrationStatus report = MigrationReport(77, 1);
  for (const bool enabled : {false, true}) {
    SCOPED_TRACE(enabled ? "enabled" : "disabled");
    if (enabled) modules->EnableModule(multiplayer);
    StartRunning();
    CNetAdapter::Get()->GetInputChannel().SendMessage(report);
    EXPECT_EQ(module->GetEndReason(), enabled ? kEndMatchHostMigration : -1);
    EXPECT_EQ(module->GetData()->mNewHostId, enabled ? qotNetInt64(77LL) : qotNetInt64());
    module->End();
    module.reset();
  }
  app->Shutdown();
}

TEST_F(MatchSession, TheHostTellsALoadedPeerTheTruncatedTimeLeft) {
  watcher.setup.mGameMode = GAME_MODE_MULTIPLAYER;
  watcher.setup.mTimeLimit = TimeLimitFromName("01:00");
  StartRunning();
  module->Update(14200);
  TMsgLevelLoadedProcessed processed;
  processed.mPlayerId = qotNetInt64(5LL);
  module->OnLevelLoadedProcessed(&processed);  // no record: the time stays
  EXPECT_EQ(Ticks(), 14200 / 33);
  TMsgPlayerStatusOnMigration saved;
  saved.mPresence = CTarvockGameModule::kMigratedTimeBit;
  saved.mStartTimeMs = 20000;
  processed.mData = &saved;
  module->OnLevelLoadedProcessed(&processed);  // another peer's word: not this match's clock
  EXPECT_EQ(Ticks(), 14200 / 33);
  processed.mPlayerId = CNetAdapter::Get()->GetLocalPlayerId();
  module->OnLevelLoadedProcessed(&processed);  // its own record
  EXPECT_EQ(Ticks(), 20000 / 33);
}

}  // namespace
}  // namespace qoz::test

namespace qoz::test {
namespace {

TEST_F(MatchSession, APeerFollowsTheHostsClockWithinTheLimit) {
  watcher.setup.mGameMode = GAME_MODE_MULTIPLAYER;
  watcher.setup.mTimeLimit = TimeLimitFromName("01:00");
  StartRunning();
  struct TCase {
    s32 remaining;
    s32 ticks;  // after the message
  };
  const TCase cases[] = {
      {30, 30000 / 33},
      {-1, 30000 / 33},          // "no clock" says nothing about this match's
      {0x7FFFFFFF, 0},           // more than the limit: the start of the match, not an overflow
      {60, 0},
      {1, 59000 / 33},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.remaining);
    TMsgSetTimeLimit msg{c.remaining};
    module->OnSetTimeLimit(&msg);
    EXPECT_EQ(Ticks(), c.ticks);
  }
}

}  // namespace
}  // namespace qoz::test

namespace qoz::test {
namespace {

TEST_F(MatchSession, WithoutASessionOnlyTheOfflinePlayerOfASinglePlayerMatchHasAFaction) {
  struct TCase {
    s32 gameMode;
    bool offline;
    u16 faction;
  };
  const TCase cases[] = {
      {GAME_MODE_SINGLEPLAYER, true, 0},
      {GAME_MODE_SINGLEPLAYER, false, kUnknownFaction},
      {GAME_MODE_MULTIPLAYER, true, kUnknownFaction},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.gameMode * 10 + c.offline);
    watcher.setup.mGameMode = c.gameMode;
    StartRunning();
    TMsgQueryPlayerFaction query;
    query.mPlayerId = c.offline ? CNetAdapter::OfflinePlayerId() : qotNetInt64(12LL);
    module->GetLevel()->GetLevelChannel()->SendMessage(query);
    EXPECT_EQ(query.mFaction, c.faction);
    module->End();
  }
}

}  // namespace
}  // namespace qoz::test
