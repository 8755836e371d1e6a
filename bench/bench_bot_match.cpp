// A headless deathmatch on the sample arena (data/): the offline match of the game's content with
// eight bots beside the standing local player, played for five minutes of match time (9,000 level
// ticks of 1/30 s) as fast as one core runs it, and reported as match time over wall time.
//
// Pacing: the game module sends the level one tick per frame and counts the match clock from each
// frame's elapsed milliseconds, so a paced program (30 frames a second) plays in real time. Here the
// frames are not paced: each one is the tick, the post-update the models follow with (33 or 34 ms,
// as the level's clock advances), the runtime's task queues and the flush of the channels' delayed
// messages, back to back.
// Match time is the level's clock at the last tick. Nothing is drawn: the models' frames are read
// without their visuals, so the bots see, aim and shoot as a client's do.
//
// Making the level (content read, navigation, entities, bots made) is outside the timed part.
//
// BM_BotMatchWithAnalytics plays the same match with the analytics the program runs beside it: the
// metrics collector following the level, the match statistics module counting, and the telemetry
// module queueing every record event (uploads off). Target: within 5% of BM_BotMatch.
//
// BM_BotMatchWithObjectives plays it with three sample missions (one per slot: "untouchable",
// "ink_collector", "blitz") and every sample achievement and event of data/ running as objectives,
// updated once a tick as the mission module updates its missions, their reports delivered through
// the delayed queue. Between them they hold every condition type but "buy", which only hears the
// shop. Target: at least 0.95 x BM_BotMatch.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Modules/Match/CMatchStatsModule.h"
#include "Modules/Metrics/CTarvockMetrics.h"
#include "Modules/Metrics/CTarvockTelemetryModule.h"
#include "Data/CGameParams.h"
#include "Data/CLocationsRegistry.h"
#include "Data/DataReaders.h"
#include "Data/GameMath.h"
#include "Data/StatIds.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/CMotor.h"
#include "Entities/CStatsLibrary.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Game/CSingletonRepository.h"
#include "Level/CEntityMgr.h"
#include "Level/CLevel.h"
#include "Level/CNetAdapter.h"
#include "Level/LevelMessages.h"
#include "MatchConfig/MatchConfigMessages.h"
#include "Missions/CMissionsLibrary.h"
#include "Missions/CObjective.h"
#include "Missions/CObjectivesLibrary.h"
#include "com/game_session/CGameSession.h"
#include "gut/GutModule.h"
#include "phy/PhyModule.h"
#include "qot/io/CFileSystem.h"
#include "qot/modules/CRuntimeModule.h"
#include "qot/modules/IModule.h"
#include "qot/sched/CScheduler.h"
#include "qot/tasks/CQueueManager.h"
#include "res/CRes.h"
#include "res/ResModule.h"
#include "res/resLock.h"

namespace {
using namespace qoz;
using namespace qoz::game;

constexpr u32 kBots = 8;
constexpr u32 kMatchTicks = 5 * 60 * kLevelTicksPerSecond;

u32 gSeed = 0;
int SeededRandom() {
  gSeed = gSeed * 1103515245u + 12345u;
  return int((gSeed >> 1) & 0x7FFFFFFF);
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "bench_bot_match: %s\n", what);
  std::exit(1);
}

// The game's content where the packed game finds it: every text document of data/ as its ".bin".
void CopyContent(const std::filesystem::path& to) {
  const std::filesystem::path from(QOZ_DATA_DIR);
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(from, error); !error && it != decltype(it)(); it.increment(error)) {
    if (!it->is_regular_file() || it->path().extension() != ".txt") continue;
    std::filesystem::path out = to / "data" / std::filesystem::relative(it->path(), from);
    out.replace_extension(".bin");
    std::filesystem::create_directories(out.parent_path());
    std::filesystem::copy_file(it->path(), out, std::filesystem::copy_options::overwrite_existing, error);
    if (error) Fail("the content cannot be copied to the scratch folder");
  }
  if (error) Fail("the content folder cannot be read");
}

// The match configuration module's answer for the offline deathmatch of the game parameters.
class MatchConfigAnswer : public CWeakRefTarget {
 public:
  explicit MatchConfigAnswer(CChannel* application) {
    application->RegisterCallback<TMsgQueryMatchConfig>(this, &MatchConfigAnswer::On);
  }
  void On(const TMsgQueryMatchConfig* msg) {
    const TMatchConfig* config = CGameParams::Get()->GetMatchConfig(0, 1);
    if (!msg->mConfig || !config) return;
    *msg->mConfig = *config;
    msg->mConfig->mGameMode = 0, msg->mConfig->mMatchMode = 1, msg->mConfig->mBotCount = s32(kBots);
  }
};

std::string gScratch;
void RemoveScratch() {
  std::error_code error;
  std::filesystem::remove_all(gScratch, error);
}

// The runtime, the resource module on a scratch copy of the content, and the game's libraries read,
// once for the program.
struct Content {
  std::unique_ptr<CChannel> application;
  std::unique_ptr<MatchConfigAnswer> answer;
  resLock params;

  Content() {
    const std::string scratch = gScratch = bench::MakeScratchFolder("bot_match");
    std::atexit(&RemoveScratch);
    CopyContent(scratch);
    setenv("QOZ_SAVE_DIR", (scratch + "save").c_str(), 1);
    qot::GetRuntimeModule();
    res::GetModule();
    gut::GetModule();
    if (qot::LoadModules("qot") != 0 || qot::LoadModules("res gut") != 0) Fail("the runtime does not start");
    qot::io::CFileSystem::Instance()->SetBasePath(qot::io::CPath::Normalize(scratch.c_str()));
    qot::time::PauseScheduler(true);
    InitStatIds();
    if (!phy::Init(nullptr)) Fail("the physics module does not start");
    CMotor::CreateOrderPool();
    application = std::make_unique<CChannel>("Application");
    answer = std::make_unique<MatchConfigAnswer>(application.get());
    if (!CStatsLibrary::Get()->Load(resFileId("data/qzb/stats_templates.bin")) ||
        !CEntityDescLibrary::Get()->LoadFile(resFileId("data/qzb/entities_table.bin"), 0))
      Fail("the stats templates or the entity table do not load");
    CGameParams::Get()->CreateData();
    if (!OpenResLock(params, resFileId("data/qzb/game_params.bin")) || !CGameParams::Get()->Load(params))
      Fail("the game parameters do not load");
    CNetAdapter::Get()->AttachGameSession(comGameSession());
    if (!CLocationsRegistry::Get()->Load() || !CLocationsRegistry::Get()->FindLocation("InkpotArena"))
      Fail("the arena's location is not listed");
  }
};

// Made once and left to the end of the process, as the program's own modules are.
Content& TheContent() {
  static Content* content = new Content;
  return *content;
}

// The level of the offline match, loaded and playing; its bots made and their minds running.
std::unique_ptr<CLevel> StartMatch(u32 seed) {
  gSeed = seed;
  SetRandomSource(&SeededRandom);
  TMatchConfig settings = *CGameParams::Get()->GetMatchConfig(0, 1);
  settings.mBotCount = s32(kBots);
  auto level = std::make_unique<CLevel>();
  if (!level->Init(CNetAdapter::Get()->GetLocalPlayerId(), CLocationsRegistry::Get()->FindLocation("InkpotArena")->GetLevelDesc(),
                   &settings))
    Fail("the arena's level does not start");
  for (int i = 0; i < 10; ++i) {
    qot::CQueueManager::Update(qot::GetQueueManager());
    CChannelRegistry::Get()->Update(0);
    level->GetLevelChannel()->SendMessage(TMsgOnTick{0, 0});
  }
  level->GetLevelChannel()->SendMessage(TMsgLevelStatusChanged{kLevelNoLoadingErrors, qotNetInt64(), nullptr});
  for (int i = 0; i < 6; ++i) CChannelRegistry::Get()->Update(0);
  if (!level->IsTicking()) Fail("the match does not start");
  return level;
}

u32 CountBots(CLevel& level) {
  u32 bots = 0;
  for (u32 slot = 2; slot <= kBots + 1; ++slot) bots += level.GetEntityMgr()->FindEntity(s32(slot << 28)) != nullptr;
  return bots;
}

// The collector, the match statistics and the telemetry queue, made once for the program.
struct Analytics {
  res::CRes settings;
  std::unique_ptr<CTarvockTelemetryModule> telemetry;
  std::unique_ptr<CMatchStatsModule> stats;
  Analytics() {
    CTarvockMetrics::Get();
    telemetry = std::make_unique<CTarvockTelemetryModule>(resLock(&settings));
    stats = std::make_unique<CMatchStatsModule>();
    stats->Init();
  }
};

// The sample missions and achievements, read once; their objectives made for each match.
struct Objectives {
  resLock missions;
  resLock achievements;
  std::unique_ptr<CChannel> owner;
  std::vector<std::unique_ptr<CObjective>> running;
  Objectives() {
    if (!OpenResLock(missions, resFileId("data/qzb/missions.bin")) ||
        !CMissionsLibrary::Get()->Load(missions.DictFind("missions")) ||
        !OpenResLock(achievements, resFileId("data/qzb/achievements.bin")) ||
        !CAchievementsLibrary::Get()->Load(achievements.DictFind("achievements")))
      Fail("the sample missions or achievements do not load");
    owner = std::make_unique<CChannel>("ObjectivesOwner");
  }
  void Run(const CObjectiveInfo* info, CChannel* application) {
    if (!info) Fail("a sample objective is missing");
    running.push_back(std::make_unique<CObjective>());
    if (!running.back()->Init(owner.get(), application, info)) Fail("an objective does not start");
    // Catches up with the running match: its start and the local player.
    running.back()->SetActive(true);
  }
  // After the level exists, as the mission module's objectives meet a match already running.
  void Start(CChannel* application) {
    for (const char* name : {"untouchable", "ink_collector", "blitz"})
      Run(CMissionsLibrary::Get()->FindMission(name), application);
    const CAchievementsLibrary* library = CAchievementsLibrary::Get();
    for (s32 type : {s32(OBJECTIVE_TYPE_ACHIEVEMENT), s32(OBJECTIVE_TYPE_EVENT)})
      for (u32 i = 0; i < library->GetCount(type); ++i) Run(library->Get(type, i), application);
  }
  void Update() {
    for (auto& objective : running) objective->Update();
  }
  u32 Conditions() const {
    u32 count = 0;
    for (const auto& objective : running)
      for (const CObjective::TConditionsSet* set : *objective->GetSets()) count += set->mConditions.size();
    return count;
  }
};

void PlayMatches(benchmark::State& state, bool analytics, bool objectives = false) {
  Content& content = TheContent();
  static Analytics* sAnalytics = nullptr;
  if (analytics && !sAnalytics) sAnalytics = new Analytics;
  static Objectives* sObjectives = nullptr;
  if (objectives && !sObjectives) sObjectives = new Objectives;
  u32 conditions = 0;
  double matchMs = 0.0;
  u32 kills = 0, botsAtEnd = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<CLevel> level = StartMatch(1234u);
    // The match session's word that the level exists: the analytics follow its channel.
    if (analytics) content.application->SendMessage(TMsgLevelStatusChanged{kLevelCreated, qotNetInt64(), level.get()});
    if (CountBots(*level) != kBots) Fail("the match did not make its bots");
    CChannel* channel = level->GetLevelChannel();
    u32 killed = 0;
    struct KillCount : CWeakRefTarget {
      u32* count;
      void On(const TMsgPlayerKilled*) { ++*count; }
    } counter;
    counter.count = &killed;
    channel->RegisterCallback<TMsgPlayerKilled>(&counter, &KillCount::On);
    if (objectives) {
      sObjectives->Start(content.application.get());
      conditions = sObjectives->Conditions();
    }
    state.ResumeTiming();
    for (u32 t = 1; t <= kMatchTicks; ++t) {
      channel->SendMessage(TMsgOnTick{t, LevelTickTimeMs(t)});
      channel->SendMessage(TMsgOnPostUpdate{s32(LevelTickTimeMs(t) - LevelTickTimeMs(t - 1))});
      if (objectives) sObjectives->Update();
      qot::CQueueManager::Update(qot::GetQueueManager());
      CChannelRegistry::Get()->Update(0);
    }
    state.PauseTiming();
    matchMs += LevelTickTimeMs(kMatchTicks);
    kills += killed;
    botsAtEnd += CountBots(*level);
    channel->RemoveCallback(&counter, &KillCount::On);
    if (objectives) {
      content.application->SendMessage(TMsgEndMatch{kEndMatchEnded, s32(LevelTickTimeMs(kMatchTicks))});
      sObjectives->running.clear();
    }
    level.reset();
    CChannelRegistry::Get()->Update(0);
    // Uploads would empty the queue between matches.
    if (analytics) {
      CTelemetryProvider& queue = sAnalytics->telemetry->GetProvider();
      for (u32 id = 0; id < queue.GetNextId(); ++id) queue.Remove(id);
    }
    SetRandomSource(nullptr);
    state.ResumeTiming();
  }
  // Match seconds played per second of the run: how many times faster than real time.
  state.counters["x_real_time"] = benchmark::Counter(matchMs / 1000.0, benchmark::Counter::kIsRate);
  state.counters["kills_per_match"] = double(kills) / double(state.iterations());
  // A bot killed comes back after the respawn time: a match that lost its bots measures an empty arena.
  state.counters["bots_at_end"] = double(botsAtEnd) / double(state.iterations());
  if (objectives) state.counters["conditions"] = double(conditions);
}
void BM_BotMatch(benchmark::State& state) { PlayMatches(state, false); }
void BM_BotMatchWithAnalytics(benchmark::State& state) { PlayMatches(state, true); }
void BM_BotMatchWithObjectives(benchmark::State& state) { PlayMatches(state, false, true); }

BENCHMARK(BM_BotMatch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_BotMatchWithAnalytics)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_BotMatchWithObjectives)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
