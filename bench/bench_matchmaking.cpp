// The matchmaking server and a remote browser at the sizes a game meets.
// - Quick matches: 100 connections to the program's matchmaking server over loopback (one hosts a
//   match with room, 99 ask); each round every asker sends "NewPlayerQuickMatch" and the round ends
//   when all 99 have their "JoinQuickMatch". Reported: requests answered a second (the askers' and
//   the server's work both run in this one process, so the server's own rate is higher).
// - A remote browser's list filled with 1,000 matches from "NewMatch" events, as a server's answer to
//   "CreateBrowser" arrives (tables already read: the time is the list's).
#include <benchmark/benchmark.h>

#include <vector>

#include "Multiplayer/CMatchMakingServer.h"
#include "com/CMatchBrowser.h"
#include "com/comMatchMaking.h"
#include "com/comMatchServer.h"
#include "com/comPlayerInfo.h"
#include "qot/net/Net.h"
#include "qot/net/NetUpdate.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CUtilTypes.h"
#include "qot/strings/CHStrMgr.h"
#include "qot/tasks/CQueueManager.h"
#include "res/FormatConvert.h"
#include "res/UtilTypesFill.h"
#include "sal/clock.h"

namespace {
using namespace qoz;

constexpr int kConnections = 100;

struct TAsker {
  int connected = 0, answers = 0, failed = 0;
  void On(comMatchMaking&, com::EMatchMakingResult r, const void*, const qot::HashStringNS&) {
    if (r == com::eMatchMaking_Connected) ++connected;
    else if (r == com::eMatchMaking_JoinQuickMatch) ++answers;
    else if (r != com::eMatchMaking_ServerAccepted && r != com::eMatchMaking_MatchAccepted) ++failed;
  }
};

struct TRuntime {
  qotQueueManager queues;
  qot::CUtilTypes* types = nullptr;
  TRuntime() {
    qot::CHStrMgr::Init();
    CreatePropHolder();
    qot::CreateQueueManager(queues, 1);
    qot::SetQueueManager(queues);
    qot::NetInit();
    types = new qot::CUtilTypes();
    res::FillUtilTypes(*types);
    qot::FillFormatConverters(*types);
  }
  ~TRuntime() {
    qot::NetShutdown();
    qot::SetQueueManager(qotQueueManager());
    delete types;
  }
  void Round() {
    qot::NetUpdate();
    qot::CQueueManager::Update(queues);
  }
  template <class F>
  bool Until(F done, u64 ms) {
    const u64 end = sal::GetTickMs() + ms;
    while (!done() && sal::GetTickMs() < end) Round();
    return done();
  }
};

CPropTable Match() {
  CPropTable t;
  t.CreateBody();
  comTableInfo::SetGameName(t, HashStringNS("quillbrawler"));
  comTableInfo::SetGameMode(t, HashStringNS("DEATHMATCH"));
  comTableInfo::SetMatchName(t, HashStringCS("Sala"));
  comTableInfo::SetMaxFactions(t, 1);
  comTableInfo::SetMaxPlayersForFaction(t, 60000);
  return t;
}

void BM_QuickMatchRequests(benchmark::State& state) {
  TRuntime runtime;
  {
    com::CMatchMakingServer server;
    com::CMatchMakingServer::TLimits limits;
    if (!server.Listen(0, nullptr, limits) || !runtime.Until([&] { return server.IsListening() || server.HasFailed(); }, 5000) ||
        !server.IsListening()) {
      state.SkipWithError("the matchmaking server did not listen");
      return;
    }
    std::vector<TAsker> askers(kConnections);
    std::vector<comMatchMaking> connections(kConnections);
    for (int i = 0; i < kConnections; ++i)
      com::CMatchMakingRemote::Create(connections[i], "127.0.0.1", server.GetPort(), {&askers[i], &TAsker::On});
    auto all = [&](int TAsker::*field, int n, int from) {
      for (int i = from; i < kConnections; ++i)
        if (askers[i].*field < n) return false;
      return true;
    };
    if (!runtime.Until([&] { return all(&TAsker::connected, 1, 0); }, 10000)) {
      state.SkipWithError("the connections did not come up");
      return;
    }
    // The first hosts a match with room for everyone.
    comServerInfo info;
    info.SetAddress("127.0.0.1", 4000, qotNetInt64(1ll));
    info.mServerId = qotNetInt64(99ll);
    comMatchServer host;
    bool accepted = false;
    struct TAccepted {
      bool* flag;
      void On(comMatchServer&, com::EMatchServerResult r, qotNetInt64) { *flag = *flag || r == com::eMatchServer_MatchAccepted; }
    } sink{&accepted};
    connections[0].CreateServer(host, info, {&sink, &TAccepted::On});
    runtime.Until([&] { return server.GetClientCount() == u32(kConnections); }, 5000);
    CPropTable match = Match();
    runtime.Until([&] { return host.Get()->GetInfo().mServerId.IsValid(); }, 10);
    runtime.Until([&] { return false; }, 200);
    host.CreateMatch(match);
    if (!runtime.Until([&] { return accepted; }, 5000)) {
      state.SkipWithError("the host's match was not accepted");
      return;
    }
    const CPropTable wanted = Match();
    CPropTable player;
    player.CreateBody();
    comPlayerInfo::SetPlayerName(player, HashStringCS("bench"));
    int round = 0;
    for (auto _ : state) {
      ++round;
      for (int i = 1; i < kConnections; ++i) connections[i].RequestQuickMatch(wanted, player);
      if (!runtime.Until([&] { return all(&TAsker::answers, round, 1); }, 10000)) {
        state.SkipWithError("quick matches went unanswered");
        break;
      }
    }
    state.counters["requests_per_second"] =
        benchmark::Counter(double(state.iterations()) * (kConnections - 1), benchmark::Counter::kIsRate);
    int failed = 0;
    for (const TAsker& a : askers) failed += a.failed;
    state.counters["failed"] = failed;
    host.Reset();
    connections.clear();
    server.Stop();
  }
}
BENCHMARK(BM_QuickMatchRequests)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BrowserFillThousand(benchmark::State& state) {
  TRuntime runtime;
  std::vector<CPropTable> tables;
  for (unsigned long long i = 0; i < 1000; ++i) {
    CPropTable t = Match();
    comTableInfo::SetServerId(t, qotNetInt64(1000 + i / 4));
    comTableInfo::SetMatchId(t, qotNetInt64(5000 + i));
    comTableInfo::SetServerEndpoint(t, HashStringNS("192.0.2.1"), u16(4000 + i), qotNetInt64());
    tables.push_back(t);
  }
  comMatchMaking none;
  com::CMatchMakingRemote::Create(none, "", 1, {});
  for (auto _ : state) {
    comMatchBrowser browser;
    none.CreateBrowser(browser, Match(), {});
    auto* remote = static_cast<com::CMatchBrowserRemote*>(browser.Get());
    for (const CPropTable& t : tables) remote->OnMatchMaking(none, com::eMatchMaking_NewMatch, &t, HashStringNS());
    if (browser.GetMatches().size() != 1000) state.SkipWithError("the list is not 1,000 matches");
    benchmark::DoNotOptimize(browser.GetMatches().size());
  }
}
BENCHMARK(BM_BrowserFillThousand)->Unit(benchmark::kMillisecond);

}  // namespace
