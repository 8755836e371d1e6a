// The rooms server on a kit peer under quick-match load: 64 client peers on 127.0.0.1, each logged
// in and queueing for an 8-player room (AddUserToQuickJoin_Func); placed, it leaves the room and
// queues again at once. One thread pumps every peer, as a server and its players on one machine
// would, and never sleeps while packets flow. Goals: at least 10,000 quick-match requests answered a
// second, and every player placed within 100 ms of its request.
// Reported: requests answered a second of the run; the server's own time per request answered (its
// pump: receiving, handling, the quick-match passes and every send) and the rate that time allows;
// the slowest and mean placement. Connecting and logging in happen before the clock starts.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <memory>
#include <thread>
#include <vector>

#include "com/comPlayerInfo.h"
#include "com/kit/MessageIdentifiers.h"
#include "com/kit/RakPeer.h"
#include "com/rooms/RoomsPlugin.h"
#include "qot/net/Net.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CUtilTypes.h"
#include "qot/strings/CHStrMgr.h"
#include "res/UtilTypesFill.h"

namespace {
using namespace qoz;
using namespace qoz::com::kit;
using TClock = std::chrono::steady_clock;

constexpr u32 kClients = 64;
// How long the load runs once every client is in.
constexpr auto kRun = std::chrono::seconds(3);

CPropTable Rated(s32 rating) {
  CPropTable table;
  table.CreateBody();
  comTableInfo::SetQuickMatchFilter(table, rating, rating);
  return table;
}

struct TClient : RoomsCallback {
  RoomsPlugin plugin;
  RakPeer peer;
  bool loggedIn = false;
  bool waiting = false;
  TClock::time_point asked;
  u64* answered = nullptr;
  u64* refused = nullptr;
  std::vector<double>* placements = nullptr;

  ~TClient() override { peer.DetachPlugin(&plugin); }
  void Queue() {
    AddUserToQuickJoin_Func join;
    join.userGuid = peer.GetMyGUID();
    join.gameIdentifier = "Quillbrawler";
    join.networkedQuickJoinUser.timeout = 60000;
    join.networkedQuickJoinUser.minimumPlayers = 8;
    join.networkedQuickJoinUser.userInfo = Rated(1000);
    // The moderator holds no public slot: seven make a room of eight players.
    join.networkedRoomCreationParameters.slots = {7, 0, 0};
    asked = TClock::now();
    waiting = true;
    plugin.ExecuteFunc(&join);
  }
  void Login_Callback(const SystemAddress&, Login_Func* r) override {
    loggedIn = r->resultCode == REC_SUCCESS;
    if (loggedIn) Queue();
  }
  void AddUserToQuickJoin_Callback(const SystemAddress&, AddUserToQuickJoin_Func* r) override {
    ++*(r->resultCode == REC_SUCCESS ? answered : refused);
  }
  void QuickJoinEnteredRoom_Callback(const SystemAddress&, QuickJoinEnteredRoom_Notification*) override {
    if (!waiting) return;
    waiting = false;
    placements->push_back(std::chrono::duration<double, std::milli>(TClock::now() - asked).count());
    // The server takes a peer's calls in order: the request after the leave finds it out of the
    // room, with no round trip between them.
    LeaveRoom_Func leave;
    leave.userGuid = peer.GetMyGUID();
    plugin.ExecuteFunc(&leave);
    Queue();
  }
};

// The threads of this process.
std::set<long> Threads() {
  std::set<long> out;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') out.insert(std::strtol(entry->d_name, nullptr, 10));
    closedir(dir);
  }
  return out;
}

// CPU seconds a thread of this process has used (user and system); 0 when it cannot be read.
double ThreadCpuSeconds(long tid) {
  char path[64];
  std::snprintf(path, sizeof(path), "/proc/self/task/%ld/stat", tid);
  FILE* file = std::fopen(path, "r");
  if (!file) return 0;
  char line[1024];
  const bool got = std::fgets(line, sizeof(line), file) != nullptr;
  std::fclose(file);
  if (!got) return 0;
  // Fields 14 and 15 (user, system ticks) follow the name in parentheses, which may hold spaces.
  const char* p = std::strrchr(line, ')');
  if (!p) return 0;
  unsigned long user = 0, system = 0;
  if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2) return 0;
  return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

double MainThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void Drain(RakPeer& peer) {
  while (Packet* p = peer.Receive()) peer.DeallocatePacket(p);
}

void BM_RoomsServerQuickMatch(benchmark::State& state) {
  static const bool ready = [] {
    qot::CHStrMgr::Init();
    CreatePropHolder();
    auto* types = new qot::CUtilTypes();
    res::FillUtilTypes(*types);
    qot::NetInit();
    return true;
  }();
  (void)ready;
  RoomsPlugin server;
  RakPeer serverPeer;
  SocketDescriptor local(0, "127.0.0.1");
  // The server peer's network thread: the one thread its start-up adds.
  const std::set<long> before = Threads();
  if (serverPeer.Startup(kClients, &local, 1) != RAKNET_STARTED) {
    state.SkipWithError("the server peer did not start");
    return;
  }
  long serverThread = 0;
  for (long tid : Threads())
    if (!before.count(tid)) serverThread = serverThread ? -1 : tid;
  serverPeer.SetMaximumIncomingConnections(kClients);
  serverPeer.AttachPlugin(&server);
  dtl::vector<TQuickMatchRange> ranges;
  ranges.push_back({0, 100});
  QuickMatchSettings settings;
  server.roomsContainer.AddTitle("Quillbrawler", &settings, &ranges);
  const u16 port = serverPeer.GetMyBoundAddress(0).port;

  u64 answered = 0, refused = 0;
  std::vector<double> placements;
  std::vector<std::unique_ptr<TClient>> clients;
  for (u32 i = 0; i < kClients; ++i) {
    auto client = std::make_unique<TClient>();
    client->answered = &answered;
    client->refused = &refused;
    client->placements = &placements;
    if (client->peer.Startup(1, &local, 1) != RAKNET_STARTED) {
      state.SkipWithError("a client peer did not start");
      return;
    }
    client->peer.AttachPlugin(&client->plugin);
    client->plugin.AddRoomsCallback(client.get());
    client->plugin.SetServerAddress(SystemAddress(0x7F000001u, port));
    client->peer.Connect("127.0.0.1", port, nullptr, 0);
    clients.push_back(std::move(client));
  }
  // The server's pump is timed apart: its share is what a room server spends on the load.
  // The server's share of the work: its pump on this thread (receiving, handling, the quick-match
  // passes, every send handed to the kit) and its peer's network thread. The pump's share of this
  // thread's CPU time is its share of the thread's wall time (a thread CPU clock read costs a system
  // call, more than an empty pump).
  TClock::duration serverWall{}, clientsWall{};
  auto pumpAll = [&] {
    const TClock::time_point start = TClock::now();
    Drain(serverPeer);
    const TClock::time_point between = TClock::now();
    for (auto& c : clients) Drain(c->peer);
    serverWall += between - start;
    clientsWall += TClock::now() - between;
  };
  // Connected and logged in before the clock runs.
  const TClock::time_point setUpEnd = TClock::now() + std::chrono::seconds(10);
  std::vector<bool> asked(kClients, false);
  while (TClock::now() < setUpEnd) {
    pumpAll();
    u32 in = 0;
    for (u32 i = 0; i < kClients; ++i) {
      TClient& c = *clients[i];
      if (!asked[i] && c.peer.IsConnected(AddressOrGUID(SystemAddress(0x7F000001u, port)))) {
        Login_Func login;
        login.userGuid = c.peer.GetMyGUID();
        login.userName = "bot";
        c.plugin.ExecuteFunc(&login);
        asked[i] = true;
      }
      in += c.loggedIn;
    }
    if (in == kClients) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  u32 loggedIn = 0;
  for (auto& c : clients) loggedIn += c->loggedIn;
  state.counters["clients"] = double(loggedIn);
  double seconds = 0, serverThreadCpu = 0, mainCpu = 0;
  for (auto _ : state) {
    answered = refused = 0;
    placements.clear();
    serverWall = clientsWall = {};
    const double threadStart = serverThread > 0 ? ThreadCpuSeconds(serverThread) : 0;
    const double mainStart = MainThreadCpuSeconds();
    const TClock::time_point start = TClock::now();
    while (TClock::now() - start < kRun) pumpAll();
    seconds = std::chrono::duration<double>(TClock::now() - start).count();
    mainCpu = MainThreadCpuSeconds() - mainStart;
    serverThreadCpu = serverThread > 0 ? ThreadCpuSeconds(serverThread) - threadStart : 0;
  }
  // Reliable commands the server sent again after a lost datagram, over the whole run and set-up.
  {
    SystemAddress systems[kClients];
    const u32 count = serverPeer.GetSystemList(systems, nullptr, kClients);
    double resent = 0, bytes = 0, messages = 0;
    for (u32 i = 0; i < count; ++i) {
      RakNetStatistics stats;
      if (!serverPeer.GetStatistics(AddressOrGUID(systems[i]), &stats)) continue;
      resent += stats.packetsLostTotal;
      bytes += stats.bytesSentTotal;
      messages += stats.messagesSentTotal;
    }
    state.counters["server_resent_commands"] = resent;
    state.counters["server_bytes_sent"] = bytes;
    state.counters["server_messages_sent"] = messages;
  }
  const double perRequest = answered ? 1e6 / double(answered) : 0;
  const double pumps = std::chrono::duration<double>(serverWall + clientsWall).count();
  const double serverCpu = pumps > 0 ? mainCpu * std::chrono::duration<double>(serverWall).count() / pumps : 0;
  state.counters["requests_answered_per_s"] = seconds > 0 ? double(answered) / seconds : 0;
  state.counters["refused"] = double(refused);
  // Of the one thread that pumps every peer: how much of the run it got to run.
  state.counters["pump_thread_cpu_share"] = seconds > 0 ? mainCpu / seconds : 0;
  state.counters["server_pump_cpu_us_per_request"] = serverCpu * perRequest;
  state.counters["server_net_thread_cpu_us_per_request"] = serverThreadCpu * perRequest;
  state.counters["clients_cpu_us_per_request"] = (mainCpu - serverCpu) * perRequest;
  state.counters["placements"] = double(placements.size());
  state.counters["slowest_placement_ms"] = placements.empty() ? 0 : *std::max_element(placements.begin(), placements.end());
  double sum = 0;
  for (double p : placements) sum += p;
  state.counters["mean_placement_ms"] = placements.empty() ? 0 : sum / double(placements.size());
  clients.clear();
  serverPeer.DetachPlugin(&server);
  serverPeer.Shutdown(0);
}

// One iteration, the whole run: the peers are made once, not again for each trial length the library
// would try.
BENCHMARK(BM_RoomsServerQuickMatch)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
