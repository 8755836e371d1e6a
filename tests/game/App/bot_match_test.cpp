// The game's first playable road: the single-player deathmatch of "bot_match.states" against the
// sample arena's bots, played by the real match configuration, scoreboard, respawn and match
// session modules to its end, from one seed. The flow's steps run as the states file names them
// (its script functions, its modules in its order, its answer to the finished load); the frames are
// driven here as fast as they go, with nothing drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Modules/Match/CRespawnModule.h"
#include "Modules/Match/CScoreBoardModule.h"
#include "App/CTarvockGameApp.h"
#include "Modules/Match/CTarvockGameModule.h"
#include "Modules/Script/TarvockScriptFunctions.h"
#include "Data/GameMath.h"
#include "Data/MatchNames.h"
#include "Data/StatIds.h"
#include "Entities/CMotor.h"
#include "Entities/EntityTypes.h"
#include "Events/CEvent.h"
#include "Events/CEventInfo.h"
#include "Game/CChannelRegistry.h"
#include "Game/OnlineMessages.h"
#include "Level/CMatchController.h"
#include "Level/CPickUpsMgr.h"
#include "Missions/CObjectiveInfo.h"
#include "Level/MatchMessages.h"
#include "MatchConfig/CMatchConfigModule.h"
#include "MatchConfig/MatchConfigMessages.h"
#include "game/Level/SampleArenaFixture.h"
#include "qot/tasks/CQueueManager.h"
#include "support/AssertCapture.h"
#include "support/MessageRecorder.h"

namespace qoz::test {
namespace {

using namespace qoz::game;
using NS = qot::HashStringNS;

std::vector<std::string>& Board() {
  static std::vector<std::string> lines;
  return lines;
}
void OnBoardLine(const char* text, bool) { Board().push_back(text); }

u32 gSeed = 0;
bool gLoadFinished = false;
int SeededRandom() {
  gSeed = gSeed * 1103515245u + 12345u;
  return int((gSeed >> 1) & 0x7FFFFFFF);
}

// Runs one of the game's script functions by name, as a states file's action does.
bool Call(const char* name) {
  for (u32 i = 0; i < GetScriptFunctionCount(); ++i) {
    const TScriptFunction& f = GetScriptFunction(i);
    if (std::string(f.mName) != name || !f.mPlain) continue;
    f.mPlain();
    return true;
  }
  return false;
}

// What the match's level says and holds: every kill it announces, the players it makes, and the
// most bodies of each kind it held at once.
struct MatchWatch : CWeakRefTarget {
  std::vector<TMsgPlayerKilled> kills;
  u32 botsMade = 0;
  size_t mostPlayers = 0, mostBots = 0;
  void Listen(CChannel* level) {
    level->RegisterCallback<TMsgPlayerKilled>(this, &MatchWatch::OnKilled);
    level->RegisterCallback<TMsgPlayerCreated>(this, &MatchWatch::OnCreated);
  }
  void OnKilled(const TMsgPlayerKilled* msg) { kills.push_back(*msg); }
  void OnCreated(const TMsgPlayerCreated* msg) { botsMade += msg->mEntity && msg->mEntity->GetType() == ENTITY_TYPE_ENEMY; }
  size_t Count(CLevel* level, s32 type, bool aliveOnly = false) {
    dtl::vector<const CEntity*> list;
    level->GetEntityMgr()->GetEntitiesOfType(type, &list);
    size_t n = 0;
    for (const CEntity* e : list) n += !aliveOnly || const_cast<CEntity*>(e)->GetStat(STAT_LIFE, 0.0f) > 0.0f;
    return n;
  }
  void Look(CLevel* level) {
    mostPlayers = std::max(mostPlayers, Count(level, ENTITY_TYPE_PLAYER));
    mostBots = std::max(mostBots, Count(level, ENTITY_TYPE_ENEMY));
  }
};

// The number after "<name> " in a board line, -1 without one.
int Field(const std::string& line, const char* name) {
  const size_t at = line.find(std::string(name) + " ");
  return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + std::string(name).size() + 1);
}

class BotMatchRoad : public SampleArena {
 protected:
  void SetUp() override {
    CMotor::CreateOrderPool();
    SampleArena::SetUp();
    if (HasFatalFailure()) return;
    UseMatchContent();
    Board().clear();
    CScoreBoardModule::SetReportSink(&OnBoardLine);
  }
  void TearDown() override {
    match.reset();
    respawn.reset();
    board.reset();
    config.reset();
    CScoreBoardModule::SetReportSink(nullptr);
    SetRandomSource(nullptr);
    SampleArena::TearDown();
    CMotor::DestroyOrderPool();
  }
  // One frame of the application: loading's queued work, the delayed messages, the modules' updates.
  void Frame() {
    qot::CQueueManager::Update(qot::GetQueueManager());
    CChannelRegistry::Get()->Update(0);
    for (IGameModule* m : {static_cast<IGameModule*>(match.get()), static_cast<IGameModule*>(board.get()),
                           static_cast<IGameModule*>(respawn.get())})
      m->Update(33);
  }
  // The flow's "Start" and "Match" from one seed, up to the running match; the setup may be changed
  // as the menus would before the match starts. The level's reports are watched.
  void StartMatch(u32 seed, std::initializer_list<void (*)(CChannel*)> setup = {}) {
    gSeed = seed;
    SetRandomSource(&SeededRandom);
    config = std::make_unique<CMatchConfigModule>();
    board = std::make_unique<CScoreBoardModule>();
    respawn = std::make_unique<CRespawnModule>();
    match = std::make_unique<CTarvockGameModule>();
    gLoadFinished = false;
    match->SetActionSink(CTarvockGameModule::TActionSink([](const NS& action, bool) {
      if (action == NS("TARVOCK_LoadFinished")) gLoadFinished = true;
    }));
    // "Start": the session (none: offline) and the game parameters' single-player deathmatch.
    ASSERT_TRUE(Call("TARVOCK_DoAttachSession"));
    ASSERT_TRUE(Call("TARVOCK_InitSingleplayerConfig"));
    // "Match": its modules, in the states file's order.
    ASSERT_EQ(config->Init(), 1);
    for (auto change : setup) change(mApplication.get());
    ASSERT_EQ(board->Init(), 1);
    ASSERT_EQ(respawn->Init(), 1);
    ASSERT_EQ(match->Init(), 1);
    level = match->GetLevel();
    ASSERT_NE(level, nullptr);
    watch.Listen(level->GetLevelChannel());
    // The flow answers the finished load as "TARVOCK_LoadFinished" asks.
    for (; frame < 60 && !gLoadFinished; ++frame) Frame();
    ASSERT_TRUE(gLoadFinished);
    ASSERT_TRUE(Call("TARVOCK_DoCheckNoErrorsWhileLoading"));
  }
  // Frames until the final board is printed, at most up to the given frame.
  void PlayUntilTheBoard(u32 lastFrame) {
    for (; frame < lastFrame && Board().empty(); ++frame) {
      Frame();
      watch.Look(level);
    }
  }
  void EndMatch() {
    match->End();
    respawn->End();
    board->End();
    config->End();
  }
  // The board's sum of one column.
  static int Sum(const char* name) {
    int sum = 0;
    for (size_t i = 1; i < Board().size(); ++i) sum += Field(Board()[i], name);
    return sum;
  }

  std::unique_ptr<CMatchConfigModule> config;
  std::unique_ptr<CScoreBoardModule> board;
  std::unique_ptr<CRespawnModule> respawn;
  std::unique_ptr<CTarvockGameModule> match;
  CLevel* level = nullptr;
  MatchWatch watch;
  u32 frame = 0;
};

TEST_F(BotMatchRoad, TheSampleDeathmatchPlaysToItsEndAndTheBoardCountsEveryKill) {
  AssertCapture reports;
  StartMatch(2024u);
  if (HasFatalFailure()) return;
  EXPECT_EQ(match->GetMatchSetup()->mMatchMode, s32(MATCH_MODE_DEATHMATCH));
  EXPECT_EQ(match->GetMatchSetup()->mBotCount, 3);
  // Three minutes of match time and a little more.
  PlayUntilTheBoard(5600);
  ASSERT_FALSE(Board().empty()) << "the match did not end; " << watch.kills.size() << " kills";
  // It ended on its time ("03:00").
  EXPECT_EQ(match->GetEndReason(), s32(kEndMatchEnded));
  EXPECT_GE(match->GetData()->mMatchTimeMs, 180000);
  EXPECT_LT(match->GetData()->mMatchTimeMs, 180100);

  // The board: a heading, then a line per player with kills and deaths that add up to the kills
  // the match announced (a death for every kill; a kill for every one by another player, not by the
  // victim itself or the level).
  ASSERT_EQ(Board().size(), 5u);
  EXPECT_NE(Board()[0].find("score"), std::string::npos) << Board()[0];
  size_t announced = 0, bySomeoneElse = 0;
  for (const TMsgPlayerKilled& k : watch.kills) {
    ++announced;
    bySomeoneElse += k.mKillerNetId.IsValid() && k.mKillerNetId != k.mVictimNetId;
  }
  for (size_t i = 1; i < Board().size(); ++i) EXPECT_GE(Field(Board()[i], "kills"), 0) << Board()[i];
  const int kills = Sum("kills");
  EXPECT_GT(announced, 3u);
  EXPECT_EQ(size_t(kills), bySomeoneElse);
  EXPECT_EQ(size_t(Sum("deaths")), announced);
  // The killers earned their awards, the bots as the fighter does: a dogtag and score for every kill.
  EXPECT_EQ(Sum("dogtags"), kills);
  EXPECT_GE(Sum("score"), 10 * kills);
  // Bots spawned, fought, died and came back: more bots made than the three of the start.
  EXPECT_GT(watch.botsMade, 3u);
  // No body was left behind: a respawn replaces the corpse, so the level never held more than the
  // match's player and its three bots ...
  EXPECT_EQ(watch.mostPlayers, 1u);
  EXPECT_EQ(watch.mostBots, 3u);
  // ... and the bots killed as the match ended, not respawned, are gone once their bodies' time is up.
  for (u32 i = 0; i < 330; ++i) Frame();
  EXPECT_EQ(watch.Count(level, ENTITY_TYPE_ENEMY), watch.Count(level, ENTITY_TYPE_ENEMY, true));
  for (const std::string& line : Board()) std::printf("%s\n", line.c_str());
  EndMatch();
}

// A match ends on its score limit as well: the first bot whose awards reach it ends it, long before
// its time. The bots' kill is worth 500 here, so the lowest limit ("1000") is two kills away.
TEST_F(BotMatchRoad, TheFirstToTheScoreLimitEndsTheMatch) {
  AssertCapture reports;
  WriteFile("data/qzb/bot_awards.bin", "{ .awards [ { .type kill .text \"AWARD_KILL\" .score 500 .dogtag_score 1 } ] }");
  StartMatch(2024u, {[](CChannel* application) {
    const s32 limit = ScoreLimitFromName("1000");
    application->SendMessage(TMsgSetMatchConfig{MATCH_MODE_DEATHMATCH, 0, TimeLimitFromName("10:00"), limit, true, 3, false});
  }});
  if (HasFatalFailure()) return;
  ASSERT_EQ(match->GetMatchSetup()->mScoreLimit, ScoreLimitFromName("1000"));
  PlayUntilTheBoard(18000);
  ASSERT_FALSE(Board().empty()) << "the match did not end; " << watch.kills.size() << " kills";
  EXPECT_EQ(match->GetEndReason(), s32(kEndMatchEnded));
  EXPECT_LT(match->GetData()->mMatchTimeMs, 600000);
  // The best line reached the limit.
  ASSERT_GE(Board().size(), 2u);
  EXPECT_GE(Field(Board()[1], "score"), 1000) << Board()[1];
  for (const std::string& line : Board()) std::printf("%s\n", line.c_str());
  EndMatch();
}

// The reference clock as the remote time module answers it once synchronised with the server.
struct TServerClock : CWeakRefTarget {
  u32 now = 1'800'000'000u;
  void On(const TMsgQueryRefTime* msg) {
    auto* query = const_cast<TMsgQueryRefTime*>(msg);
    query->mAnswered = query->mFromServer = true;
    query->mTime = now;
  }
};

// The sample event running through the sample deathmatch, as the events game module would run it:
// the event follows the match (its pick-ups configuration is the one the match uses, its level stat
// is on the level), counts it when it ends, and the local player's third kill completes tier 1
// (the kill objective) and starts tier 2 (the match objective).
TEST_F(BotMatchRoad, TheSampleEventFollowsTheMatchAndItsKillTierCompletes) {
  AssertCapture reports;
  // The events library from the sample files, as the second start-up stage reads it.
  WriteFile("data/qzb/events.bin", Sample("qzb/events.txt"));
  WriteFile("data/qzb/events_archive.bin", Sample("qzb/events_archive.txt"));
  ASSERT_TRUE(LoadEventsLibrary());
  const CEventInfo* rally = CEventsLibrary::Get()->FindEvent("inkpot_rally");
  ASSERT_NE(rally, nullptr);
  TServerClock clock;
  mApplication->RegisterCallback<TMsgQueryRefTime>(&clock, &TServerClock::On);
  CChannel results("EventsGameModule");
  Recorder heard;
  heard.Listen<TMsgEventResult>(&results, "result");
  auto event = std::make_unique<CEvent>();
  ASSERT_EQ(event->Init(rally, clock.now - 3600, clock.now + 7 * 86400, &results, resLock()), 1);
  ASSERT_EQ(event->GetCurrentTierNumber(), 1u);
  // Nobody sits at a headless match: the bots' brain plays the local player, as in the program.
  CTarvockGameApp::SetHeadless(true);
  StartMatch(2024u);
  CTarvockGameApp::SetHeadless(false);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(event->IsInMatch());
  const CPickUpsMgr* pickUps = level->GetComponent<CMatchController>()->GetPickUpsMgr();
  ASSERT_NE(pickUps, nullptr);
  EXPECT_EQ(pickUps->GetData().mMaxByTag.find(NS("ammo"))->second, 9u);
  EXPECT_EQ(pickUps->GetData().mMaxByTag.find(NS("dog_tag"))->second, 10u);
  EXPECT_EQ(level->GetStats().GetStat(GetStatId("event_rally_match"), 0.0f), 1.0f);
  for (; frame < 5600 && Board().empty(); ++frame) {
    Frame();
    event->Update();
  }
  ASSERT_FALSE(Board().empty()) << "the match did not end";
  CChannelRegistry::Get()->Update(0);
  std::vector<std::string> trace;
  for (const TMsgEventResult& r : heard.Got<TMsgEventResult>())
    if (r.mResult != TierProgress) trace.push_back(std::to_string(r.mResult) + ":" + std::to_string(r.mTier));
  EXPECT_EQ(trace, (std::vector<std::string>{"0:1", "1:1", "0:2", "7:2"}));
  EXPECT_EQ(event->GetCurrentTierNumber(), 2u);
  EXPECT_EQ(event->GetTotalMatches(GAME_MODE_SINGLEPLAYER, MATCH_MODE_DEATHMATCH), 1u);
  EXPECT_EQ(event->GetTotalElapsedSeconds(GAME_MODE_SINGLEPLAYER, MATCH_MODE_DEATHMATCH), 180u);
  EXPECT_FALSE(event->IsInMatch());
  float completion = 0.0f;
  event->GetCompletion(&completion);
  EXPECT_GE(completion, 0.5f);
  EndMatch();
  event.reset();
  CEventsLibrary::Get()->Clear();
}

}  // namespace
}  // namespace qoz::test
