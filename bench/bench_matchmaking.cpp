// The matchmaking server and a remote browser at the sizes a game meets.
// - Quick matches: 100 connections to the program's matchmaking server over loopback (one hosts a
//   match with room, 99 ask); each round every asker sends "NewPlayerQuickMatch" and the round ends
//   when all 99 have their "JoinQuickMatch".
//   - BM_QuickMatchRequests: the server alone in this process, as a matchmaking server meets it; the
//     100 connections live in four child processes, each with its own runtime. The round is timed
//     here, from the signal that starts it to the last child's word that its answers came, while
//     this process keeps running the server's loop. Reported: requests answered a second, the server thread's CPU time
//     a request.
//   - BM_QuickMatchRequestsAskersInProcess: the askers, the host and the server in this one process
//     and thread, so the figure is their work added.
// - A remote browser's list filled with 1,000 matches from "NewMatch" events, as a server's answer to
//   "CreateBrowser" arrives (tables already read: the time is the list's).
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "BenchChildProcess.h"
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
constexpr int kAskers = kConnections - 1;
// The processes the 100 connections are shared among in BM_QuickMatchRequests: clients are many
// machines, so their work runs beside the server's, not in turns with it.
constexpr int kClientProcesses = 4;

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

// Connections first .. first + count - 1 of the 100: connection 0 hosts a match with room for
// everyone, the others ask.
class TClients {
 public:
  static constexpr int kConnectGroup = 25;

  TClients(int first, int count)
      : mFirstAsker(first == 0 ? 1 : 0), mAskers(size_t(count)), mConnections(size_t(count)) {}

  // Null once every connection is up and the host's match is accepted, else what failed. settled
  // is waited for (at most 5 s) between the host's announcement and its match.
  template <class F>
  const char* Start(TRuntime& runtime, u16 port, F settled) {
    // In groups: a listener keeps only so many links waiting for their pair, and connections that
    // all come at once from another process would pass that bound.
    const int count = int(mConnections.size());
    for (int from = 0; from < count; from += kConnectGroup) {
      const int to = from + kConnectGroup < count ? from + kConnectGroup : count;
      for (int i = from; i < to; ++i)
        com::CMatchMakingRemote::Create(mConnections[i], "127.0.0.1", port, {&mAskers[i], &TAsker::On});
      if (!runtime.Until([&] { return All(&TAsker::connected, 1, from, to); }, 10000))
        return "the connections did not come up";
    }
    mPlayer.CreateBody();
    comPlayerInfo::SetPlayerName(mPlayer, HashStringCS("bench"));
    if (mFirstAsker == 0) return nullptr;
    comServerInfo info;
    info.SetAddress("127.0.0.1", 4000, qotNetInt64(1ll));
    info.mServerId = qotNetInt64(99ll);
    mConnections[0].CreateServer(mHost, info, {&mSink, &TAccepted::On});
    runtime.Until(settled, 5000);
    CPropTable match = Match();
    runtime.Until([&] { return mHost.Get()->GetInfo().mServerId.IsValid(); }, 10);
    runtime.Until([&] { return false; }, 200);
    mHost.CreateMatch(match);
    if (!runtime.Until([&] { return mAccepted; }, 5000)) return "the host's match was not accepted";
    return nullptr;
  }
  // Every asker sends its request; Answered tells when all have their answer of the round.
  void Ask() {
    ++mRound;
    for (size_t i = size_t(mFirstAsker); i < mConnections.size(); ++i) mConnections[i].RequestQuickMatch(mWanted, mPlayer);
  }
  bool Answered() const { return All(&TAsker::answers, mRound, mFirstAsker, int(mConnections.size())); }
  int Failed() const {
    int failed = 0;
    for (const TAsker& a : mAskers) failed += a.failed;
    return failed;
  }
  void Stop() {
    mHost.Reset();
    mConnections.clear();
  }

 private:
  struct TAccepted {
    bool* flag;
    void On(comMatchServer&, com::EMatchServerResult r, qotNetInt64) { *flag = *flag || r == com::eMatchServer_MatchAccepted; }
  };
  bool All(int TAsker::*field, int n, int from, int to) const {
    for (int i = from; i < to; ++i)
      if (mAskers[i].*field < n) return false;
    return true;
  }
  int mFirstAsker;
  std::vector<TAsker> mAskers;
  std::vector<comMatchMaking> mConnections;
  comMatchServer mHost;
  bool mAccepted = false;
  TAccepted mSink{&mAccepted};
  const CPropTable mWanted = Match();
  CPropTable mPlayer;
  int mRound = 0;
};

// The signals between the server's process and the clients' one, one datagram each.
enum ESignal : char {
  eSignal_Port = 'P',      // to the clients: the server listens on value
  eSignal_Ready = 'S',     // to the server: the connections are up, the match accepted
  eSignal_Round = 'R',     // to the clients: ask
  eSignal_Answered = 'D',  // to the server: all answers came; value = failed results so far
  eSignal_Failed = 'E',    // to the server: text says what failed
  eSignal_Quit = 'Q',      // to the clients: close and end
};

struct TSignal {
  char tag = 0;
  int value = 0;
  char text[96] = {};
};

bool SendSignal(int fd, char tag, int value = 0, const char* text = "") {
  TSignal s;
  s.tag = tag;
  s.value = value;
  std::snprintf(s.text, sizeof(s.text), "%s", text);
  return send(fd, &s, sizeof(s), MSG_NOSIGNAL) == ssize_t(sizeof(s));
}

// 1: a signal came, 0: none waits, -1: the other side is gone or the link failed.
int TakeSignal(int fd, TSignal& out) {
  const ssize_t n = recv(fd, &out, sizeof(out), MSG_DONTWAIT);
  if (n == ssize_t(sizeof(out))) return 1;
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
  return -1;
}

// The clients' process: its own runtime, told the port, then a round for each signal.
int RunClients(int fd, int first, int count) {
  pollfd p{fd, POLLIN, 0};
  TSignal s;
  if (poll(&p, 1, 10000) != 1 || TakeSignal(fd, s) != 1 || s.tag != eSignal_Port) return 2;
  TRuntime runtime;
  TClients clients(first, count);
  // The server's own count is checked on its side once the child is ready.
  if (const char* failure = clients.Start(runtime, u16(s.value), [] { return true; })) {
    SendSignal(fd, eSignal_Failed, 0, failure);
    return 3;
  }
  SendSignal(fd, eSignal_Ready);
  int code = 0;
  // Between rounds the connections keep being served; a quiet minute means the server is gone.
  u64 heard = sal::GetTickMs();
  for (;;) {
    runtime.Round();
    const int got = TakeSignal(fd, s);
    if (got < 0 || (got == 0 && sal::GetTickMs() - heard > 60000)) {
      code = 4;
      break;
    }
    if (got == 0) continue;
    heard = sal::GetTickMs();
    if (s.tag == eSignal_Quit) break;
    if (s.tag != eSignal_Round) continue;
    clients.Ask();
    if (!runtime.Until([&] { return clients.Answered(); }, 10000)) {
      SendSignal(fd, eSignal_Failed, 0, "quick matches went unanswered");
      code = 5;
      break;
    }
    SendSignal(fd, eSignal_Answered, clients.Failed());
  }
  clients.Stop();
  return code;
}

double ThreadCpuUs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

void BM_QuickMatchRequests(benchmark::State& state) {
  // The children are made before this process starts any network or queue.
  bench::TChildProcess children[kClientProcesses];
  for (int k = 0; k < kClientProcesses; ++k) {
    const int first = k * kConnections / kClientProcesses, next = (k + 1) * kConnections / kClientProcesses;
    if (!children[k].Start([&](int fd) { return RunClients(fd, first, next - first); })) {
      state.SkipWithError("a clients' process could not be started");
      return;
    }
  }
  TRuntime runtime;
  com::CMatchMakingServer server;
  pollfd links[kClientProcesses];
  for (int k = 0; k < kClientProcesses; ++k) links[k] = pollfd{children[k].Fd(), POLLIN, 0};
  // Runs the server until every child has sent the signal want (or one failed, or the time ran
  // out): null, or what failed. The children's failure counts are added into failed.
  TSignal signal;
  char reason[128] = {};
  auto awaitAll = [&](char want, u64 ms, int* failed) -> const char* {
    const u64 end = sal::GetTickMs() + ms;
    bool heard[kClientProcesses] = {};
    int left = kClientProcesses;
    for (;;) {
      // One look at every link a pass of the server's loop.
      if (poll(links, kClientProcesses, 0) > 0)
        for (int k = 0; k < kClientProcesses; ++k) {
          if (heard[k] || !links[k].revents) continue;
          const int got = TakeSignal(links[k].fd, signal);
          if (got < 0) return "a clients' process ended";
          if (got == 0) continue;
          if (signal.tag == eSignal_Failed) {
            std::snprintf(reason, sizeof(reason), "%s", signal.text);
            return reason;
          }
          if (signal.tag != want) continue;
          heard[k] = true;
          --left;
          if (failed) *failed += signal.value;
        }
      if (!left) return nullptr;
      if (sal::GetTickMs() > end) return "a clients' process did not answer in time";
      runtime.Round();
    }
  };
  const char* failure = nullptr;
  com::CMatchMakingServer::TLimits limits;
  if (!server.Listen(0, nullptr, limits) || !runtime.Until([&] { return server.IsListening() || server.HasFailed(); }, 5000) ||
      !server.IsListening())
    failure = "the matchmaking server did not listen";
  for (int k = 0; k < kClientProcesses && !failure; ++k)
    if (!SendSignal(children[k].Fd(), eSignal_Port, server.GetPort())) failure = "a clients' process did not take the port";
  if (!failure) failure = awaitAll(eSignal_Ready, 30000, nullptr);
  if (!failure && !runtime.Until([&] { return server.GetClientCount() == u32(kConnections); }, 5000))
    failure = "the server does not count every connection";
  int failed = 0;
  double cpu = 0;
  if (!failure) {
    const double cpuFrom = ThreadCpuUs();
    for (auto _ : state) {
      for (int k = 0; k < kClientProcesses && !failure; ++k)
        if (!SendSignal(children[k].Fd(), eSignal_Round)) failure = "a clients' process ended";
      int round = 0;
      if (!failure) failure = awaitAll(eSignal_Answered, 20000, &round);
      if (failure) break;
      failed = round;
    }
    cpu = ThreadCpuUs() - cpuFrom;
  }
  if (failure) state.SkipWithError(failure);
  const double requests = double(state.iterations()) * kAskers;
  state.counters["requests_per_second"] = benchmark::Counter(requests, benchmark::Counter::kIsRate);
  state.counters["server_cpu_us_per_request"] = requests > 0 ? cpu / requests : 0.0;
  state.counters["failed"] = failed;
  for (bench::TChildProcess& child : children) {
    SendSignal(child.Fd(), eSignal_Quit);
    child.Stop([&] { runtime.Round(); });
  }
  server.Stop();
}
BENCHMARK(BM_QuickMatchRequests)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_QuickMatchRequestsAskersInProcess(benchmark::State& state) {
  TRuntime runtime;
  {
    com::CMatchMakingServer server;
    com::CMatchMakingServer::TLimits limits;
    if (!server.Listen(0, nullptr, limits) || !runtime.Until([&] { return server.IsListening() || server.HasFailed(); }, 5000) ||
        !server.IsListening()) {
      state.SkipWithError("the matchmaking server did not listen");
      return;
    }
    TClients clients(0, kConnections);
    if (const char* failure =
            clients.Start(runtime, server.GetPort(), [&] { return server.GetClientCount() == u32(kConnections); })) {
      state.SkipWithError(failure);
      return;
    }
    for (auto _ : state) {
      clients.Ask();
      if (!runtime.Until([&] { return clients.Answered(); }, 10000)) {
        state.SkipWithError("quick matches went unanswered");
        break;
      }
    }
    state.counters["requests_per_second"] =
        benchmark::Counter(double(state.iterations()) * kAskers, benchmark::Counter::kIsRate);
    state.counters["failed"] = clients.Failed();
    clients.Stop();
    server.Stop();
  }
}
BENCHMARK(BM_QuickMatchRequestsAskersInProcess)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
