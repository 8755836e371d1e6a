// The platform game service's leaderboards: one category of 1,000,000 scores. A page of 100 around
// a player in the middle of the board, with the player's own rank and the board's size, answered by
// the store (CGameCenterService, in this process), and the same pages asked through the loopback
// connection of quillbrawler_services in its own process by the engine's client, com::CGameKit.
// A friends-only page of the same player (a thousand friends on the board) is answered by the store too.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cjson/cJSON.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchMain.h"
#include "ServicesGame.h"
#include "com/gcenter/CGameKit.h"
#include "qot/net/Net.h"
#include "qot/net/NetUpdate.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CUtilTypes.h"
#include "qot/strings/CHStrMgr.h"
#include "qot/tasks/CQueueManager.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "res/UtilTypesFill.h"

extern char** environ;

namespace {

using quill::services::CGameCenterService;
using quill::services::TGamePeer;

constexpr int kScores = 1000000;
constexpr const char* kCategory = "quill.kills";
constexpr const char* kPlayer = "P0500000";

std::string gFolder;
std::string gDb;

void Seed() {
  gFolder = qoz::bench::MakeScratchFolder("gamecenter");
  gDb = gFolder + "services.db";
  {
    CGameCenterService service;
    std::string error;
    if (!service.Open(gDb, "", error)) {
      std::fprintf(stderr, "bench_gamecenter_leaderboard: %s\n", error.c_str());
      std::exit(1);
    }
  }
  sqlite3* db = nullptr;
  sqlite3_open(gDb.c_str(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; BEGIN", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "INSERT INTO gc_categories VALUES('quill.kills','Derribos',0)", nullptr, nullptr, nullptr);
  const std::string digest = quill::services::SecretDigest("bench");
  const std::string player = std::string("INSERT INTO gc_players VALUES('") + kPlayer + "','Bench','" + digest + "')";
  sqlite3_exec(db, player.c_str(), nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO gc_board VALUES(?,2,0,?,?,?)", -1, &insert, nullptr);
  std::mt19937_64 random(7);
  char id[16];
  for (int i = 0; i < kScores; ++i) {
    std::snprintf(id, sizeof id, "P%07d", i);
    sqlite3_bind_text(insert, 1, kCategory, -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, id, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 3, int64_t(random() % 10000000));
    sqlite3_bind_int64(insert, 4, 1765000000 + int64_t(i % 86400));
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  // The player's friends, as many as the service keeps for one player, spread over the board.
  sqlite3_prepare_v2(db, "INSERT INTO gc_friends VALUES(?,?)", -1, &insert, nullptr);
  for (int i = 0; i < 1000; ++i) {
    std::snprintf(id, sizeof id, "P%07d", i * 997);
    sqlite3_bind_text(insert, 1, kPlayer, -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, id, -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}
const qoz::bench::TSetUp kSetUp(&Seed);

cJSON* PageRequest(int64_t location, int playerScope = 0) {
  cJSON* r = cJSON_CreateObject();
  cJSON_AddStringToObject(r, "Op", "LoadScores");
  cJSON_AddNumberToObject(r, "Seq", 1);
  cJSON_AddNumberToObject(r, "PlayerScope", playerScope);
  cJSON_AddNumberToObject(r, "TimeScope", 2);
  cJSON_AddNumberToObject(r, "Location", double(location));
  cJSON_AddNumberToObject(r, "Length", 100);
  cJSON_AddStringToObject(r, "Category", kCategory);
  return r;
}

// The player's rank, from the store.
int64_t RankOf(CGameCenterService& service) {
  TGamePeer peer{kPlayer};
  cJSON* request = PageRequest(1);
  cJSON* answer = service.Handle(peer, request);
  const cJSON* own = cJSON_GetObjectItem(answer, "LocalPlayerScore");
  const int64_t rank = int64_t(cJSON_GetNumberValue(cJSON_GetObjectItem(own, "Rank")));
  cJSON_Delete(request);
  cJSON_Delete(answer);
  return rank;
}

void BM_StorePageAroundThePlayer(benchmark::State& state) {
  CGameCenterService service;
  std::string error;
  if (!service.Open(gDb, "", error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  // The first request loads the board from the database.
  const auto loading = std::chrono::steady_clock::now();
  const int64_t rank = RankOf(service);
  const double loadMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loading).count();
  TGamePeer peer{kPlayer};
  cJSON* request = PageRequest(std::max<int64_t>(1, rank - 50));
  std::vector<double> us;
  int64_t rows = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    cJSON* answer = service.Handle(peer, request);
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    rows += cJSON_GetArraySize(cJSON_GetObjectItem(answer, "Scores"));
    cJSON_Delete(answer);
  }
  cJSON_Delete(request);
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us.empty() ? 0.0 : us[us.size() / 2];
  state.counters["rank"] = double(rank);
  state.counters["first_request_ms"] = loadMs;
  state.counters["rows_per_page"] = us.empty() ? 0.0 : double(rows) / double(us.size());
}
BENCHMARK(BM_StorePageAroundThePlayer)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The player's friends ranked on the same board: the first page of a thousand friends.
void BM_StoreFriendsPage(benchmark::State& state) {
  CGameCenterService service;
  std::string error;
  if (!service.Open(gDb, "", error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  TGamePeer peer{kPlayer};
  cJSON* request = PageRequest(1, 1);
  int64_t rows = 0, pages = 0, size = 0;
  for (auto _ : state) {
    cJSON* answer = service.Handle(peer, request);
    rows += cJSON_GetArraySize(cJSON_GetObjectItem(answer, "Scores"));
    size = int64_t(cJSON_GetNumberValue(cJSON_GetObjectItem(answer, "MaxRange")));
    ++pages;
    cJSON_Delete(answer);
  }
  cJSON_Delete(request);
  state.counters["rows_per_page"] = pages ? double(rows) / double(pages) : 0.0;
  state.counters["friends_ranked"] = double(size);
}
BENCHMARK(BM_StoreFriendsPage)->Unit(benchmark::kMicrosecond);

// ---- through the loopback connection ----

struct TLoopback {
  pid_t pid = -1;
  unsigned port = 0;
  ~TLoopback() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  bool Start() {
    const std::string out = gFolder + "services.txt";
    std::string db = gDb;
    std::vector<char*> argv = {const_cast<char*>(QOZ_SERVICES_PROGRAM), const_cast<char*>("--db"), db.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int rc = posix_spawn(&pid, QOZ_SERVICES_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    for (int i = 0; i < 2000 && port == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::ifstream in(out);
      for (std::string line; std::getline(in, line);)
        if (line.rfind("services game ", 0) == 0) port = unsigned(std::atoi(line.substr(line.find(':') + 1).c_str()));
    }
    return port != 0;
  }
};

void BM_LoopbackPages(benchmark::State& state) {
  using namespace qoz;
  TLoopback services;
  if (!services.Start()) {
    state.SkipWithError("quillbrawler_services did not start");
    return;
  }
  qot::CHStrMgr::Init();
  CreatePropHolder();
  qotQueueManager queues;
  qot::CreateQueueManager(queues, 1);
  qot::SetQueueManager(queues);
  qot::NetInit();
  {
    qot::CUtilTypes types;
    res::FillUtilTypes(types);
    qot::FillFormatConverters(types);
    com::CGameKit kit;
    res::EditRes section;
    const std::string json = "{\"Address\":\"127.0.0.1\",\"Port\":" + std::to_string(services.port) +
                             ",\"PlayerId\":\"" + kPlayer + "\",\"Secret\":\"bench\",\"Version\":\"6.0\"}";
    res::CRes flat;
    qot::JSONToEditRes(&section, json.c_str());
    res::EditRes::ToRes(section, flat);
    kit.Configure(resLock(&flat));
    struct TSink {
      int64_t answered = 0, failed = 0, rank = 0;
      void On(const com::TGKError& e, const resLock& answer) {
        ++answered;
        if (e.IsError() || com::GameKitArraySize(answer, "Scores") != 100) ++failed;
        rank = answer.DictFind("LocalPlayerScore").DictFind("Rank").AsInt(0);
      }
    } sink;
    const com::CGameKit::THandler handler(&sink, &TSink::On);
    auto pump = [&](int64_t until) {
      for (int i = 0; i < 200000 && sink.answered < until; ++i) {
        qot::NetUpdate();
        qot::CQueueManager::Update(queues);
      }
    };
    kit.Authenticate(handler);
    kit.LoadScores(0, 2, 1, 100, kCategory, handler);
    pump(2);
    const int64_t location = std::max<int64_t>(1, sink.rank - 50);
    sink.failed = 0;
    int64_t asked = sink.answered;
    const int64_t before = sink.answered;
    for (auto _ : state) {
      // Sixteen in flight, as a browsing game never has, to measure the connection and not the wait.
      while (asked - sink.answered < 16 && kit.LoadScores(0, 2, int32_t(location), 100, kCategory, handler)) ++asked;
      qot::NetUpdate();
      qot::CQueueManager::Update(queues);
    }
    // Pages answered while the clock ran.
    state.counters["pages_per_second"] = benchmark::Counter(double(sink.answered - before), benchmark::Counter::kIsRate);
    pump(asked);
    state.counters["failed"] = double(sink.failed);
  }
  qot::NetShutdown();
  qot::SetQueueManager(qotQueueManager());
  qot::CHStrMgr::Shutdown();
}
BENCHMARK(BM_LoopbackPages)->UseRealTime()->Iterations(200000);

}  // namespace
