// The rooms server on a kit peer under quick-match load: client peers on 127.0.0.1, each logged in,
// queueing for an 8-player room (AddUserToQuickJoin_Func), leaving as soon as it is placed and
// queueing again. One thread pumps every peer, as a server and its players on one machine would.
// Goals: at least 10,000 quick-match requests answered a second, and every player placed within
// 100 ms of its request. Reported: requests answered a second, and the slowest and mean placement.
// The kit holds at most 32 connections a peer, so 31 clients load the one server peer. Reported
// with the figures: how many clients logged in before the clock started.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

constexpr u32 kClients = kMaxConnections - 1;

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
  std::vector<double>* placements = nullptr;

  ~TClient() override { peer.DetachPlugin(&plugin); }
  void Queue() {
    AddUserToQuickJoin_Func join;
    join.userGuid = peer.GetMyGUID();
    join.gameIdentifier = "Quillbrawler";
    join.networkedQuickJoinUser.timeout = 60000;
    join.networkedQuickJoinUser.minimumPlayers = 8;
    join.networkedQuickJoinUser.userInfo = Rated(1000);
    join.networkedRoomCreationParameters.slots = {8, 0, 0};
    asked = TClock::now();
    waiting = true;
    plugin.ExecuteFunc(&join);
  }
  void Login_Callback(const SystemAddress&, Login_Func* r) override {
    loggedIn = r->resultCode == REC_SUCCESS;
    if (loggedIn) Queue();
  }
  void AddUserToQuickJoin_Callback(const SystemAddress&, AddUserToQuickJoin_Func*) override { ++*answered; }
  void QuickJoinEnteredRoom_Callback(const SystemAddress&, QuickJoinEnteredRoom_Notification*) override {
    if (!waiting) return;
    waiting = false;
    placements->push_back(std::chrono::duration<double, std::milli>(TClock::now() - asked).count());
    LeaveRoom_Func leave;
    leave.userGuid = peer.GetMyGUID();
    plugin.ExecuteFunc(&leave);
  }
  void LeaveRoom_Callback(const SystemAddress&, LeaveRoom_Func*) override { Queue(); }
};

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
  if (serverPeer.Startup(kMaxConnections, &local, 1) != RAKNET_STARTED) {
    state.SkipWithError("the server peer did not start");
    return;
  }
  serverPeer.SetMaximumIncomingConnections(kMaxConnections);
  serverPeer.AttachPlugin(&server);
  dtl::vector<TQuickMatchRange> ranges;
  ranges.push_back({0, 100});
  QuickMatchSettings settings;
  server.roomsContainer.AddTitle("Quillbrawler", &settings, &ranges);
  const u16 port = serverPeer.GetMyBoundAddress(0).port;

  u64 answered = 0;
  std::vector<double> placements;
  std::vector<std::unique_ptr<TClient>> clients;
  for (u32 i = 0; i < kClients; ++i) {
    auto client = std::make_unique<TClient>();
    client->answered = &answered;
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
  auto pumpAll = [&] {
    Drain(serverPeer);
    for (auto& c : clients) Drain(c->peer);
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
  answered = 0;
  placements.clear();
  const TClock::time_point start = TClock::now();
  for (auto _ : state) pumpAll();
  const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
  state.counters["requests_answered_per_s"] = seconds > 0 ? double(answered) / seconds : 0;
  state.counters["placements"] = double(placements.size());
  state.counters["slowest_placement_ms"] = placements.empty() ? 0 : *std::max_element(placements.begin(), placements.end());
  double sum = 0;
  for (double p : placements) sum += p;
  state.counters["mean_placement_ms"] = placements.empty() ? 0 : sum / double(placements.size());
  clients.clear();
  serverPeer.DetachPlugin(&server);
  serverPeer.Shutdown(0);
}

// Each iteration pumps every peer once. A fixed count: the peers are made once, for one run of a few
// seconds, not again for each trial length the library would try.
BENCHMARK(BM_RoomsServerQuickMatch)->Iterations(3000)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
