// The rooms server on a kit peer under quick-match load: 64 client peers on 127.0.0.1, each logged
// in and queueing for an 8-player room (AddUserToQuickJoin_Func); placed, it leaves the room and
// queues again at once. The server peer is alone in this process, pumped by one thread as a room
// server's loop pumps it (it naps 20 us when nothing came); the clients live in four child
// processes of 16 peers each, each pumped by its own thread without sleeping, as players on other
// machines work beside the server. Goals: at least 10,000 quick-match requests answered a second,
// and every player placed within 100 ms of its request. The rooms' pass runs at most every 10 ms and
// places a client at most once, so 64 clients can be answered at most 6,400 times a second; the run
// reports its rate as a share of that bound too (requests_share_of_bound).
// Reported: requests answered a second of the run (the children's counts over their own clocks);
// the server's CPU time per request answered: its pump (receiving, handling, the quick-match passes
// and every send handed to the kit) and its peer's network thread; the slowest and mean placement.
// Connecting and logging in happen before the clock starts.
// With the argument 1, a fifth child floods the server with the kit's unconnected pings from 48
// loopback addresses (127.0.0.2 on) for the whole run, as fast as one thread sends them; its
// answers and the pings it sent a second are reported (ping_answers_per_s, pings_sent_per_s). The
// placement goal is the same under the flood. With the argument 2 the fifth child instead holds 64
// ENet links from 127.0.0.2 that never send the kit's GUID message, opening each again as soon as
// the server drops or refuses it (links_opened_per_s); the server's places are all its players'.
#include <benchmark/benchmark.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <arpa/inet.h>

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <memory>
#include <thread>
#include <vector>

#include "BenchChildProcess.h"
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
constexpr u32 kClientProcesses = 4;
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

u32 Drain(RakPeer& peer) {
  u32 got = 0;
  while (Packet* p = peer.Receive()) {
    peer.DeallocatePacket(p);
    ++got;
  }
  return got;
}

void InitRuntime() {
  qot::CHStrMgr::Init();
  CreatePropHolder();
  auto* types = new qot::CUtilTypes();
  res::FillUtilTypes(*types);
  qot::NetInit();
}

// What the server's process and a clients' process tell each other, one datagram a word.
enum : u8 { eWord_Port = 1, eWord_Ready, eWord_Run, eWord_Done, eWord_Quit, eWord_Failed };
struct TWord {
  u8 tag = 0;
  u16 port = 0;
  u32 clients = 0;
  u64 answered = 0, refused = 0, placements = 0;
  double slowestMs = 0, sumMs = 0, seconds = 0;
  char text[96] = {};
};

bool Tell(int fd, const TWord& word) { return send(fd, &word, sizeof(word), MSG_NOSIGNAL) == ssize_t(sizeof(word)); }

// 1 with a word, 0 with none yet, -1 when the other side is gone.
int Hear(int fd, TWord& word, int waitMs) {
  pollfd p{fd, POLLIN, 0};
  const int ready = poll(&p, 1, waitMs);
  if (ready == 0) return 0;
  if (ready < 0) return errno == EINTR ? 0 : -1;
  const ssize_t got = recv(fd, &word, sizeof(word), MSG_DONTWAIT);
  if (got == ssize_t(sizeof(word))) return 1;
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
  return -1;
}

int Fail(int fd, const char* what) {
  TWord word;
  word.tag = eWord_Failed;
  std::snprintf(word.text, sizeof(word.text), "%s", what);
  Tell(fd, word);
  return 3;
}

// A clients' process: count clients against the server's port, logged in, queueing from their login
// on; the counts of a run are those between the server's "run" and the run's end.
int RunClients(int fd, u32 count) {
  TWord word;
  if (Hear(fd, word, 30000) != 1 || word.tag != eWord_Port) return 2;
  const u16 port = word.port;
  InitRuntime();
  SocketDescriptor local(0, "127.0.0.1");
  u64 answered = 0, refused = 0;
  std::vector<double> placements;
  std::vector<std::unique_ptr<TClient>> clients;
  for (u32 i = 0; i < count; ++i) {
    auto client = std::make_unique<TClient>();
    client->answered = &answered;
    client->refused = &refused;
    client->placements = &placements;
    if (client->peer.Startup(1, &local, 1) != RAKNET_STARTED) return Fail(fd, "a client peer did not start");
    client->peer.AttachPlugin(&client->plugin);
    client->plugin.AddRoomsCallback(client.get());
    client->plugin.SetServerAddress(SystemAddress(0x7F000001u, port));
    client->peer.Connect("127.0.0.1", port, nullptr, 0);
    clients.push_back(std::move(client));
  }
  auto pumpAll = [&] {
    for (auto& c : clients) Drain(c->peer);
  };
  // Connected and logged in.
  const TClock::time_point setUpEnd = TClock::now() + std::chrono::seconds(20);
  std::vector<bool> asked(count, false);
  u32 in = 0;
  while (TClock::now() < setUpEnd) {
    pumpAll();
    in = 0;
    for (u32 i = 0; i < count; ++i) {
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
    if (in == count) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (in != count) return Fail(fd, "a client did not log in");
  word = TWord();
  word.tag = eWord_Ready;
  word.clients = in;
  if (!Tell(fd, word)) return 2;
  // The clients keep playing between runs; the link is looked at once a millisecond.
  TClock::time_point nextLook = TClock::now();
  TClock::time_point runStart{}, runEnd{};
  bool running = false;
  for (;;) {
    pumpAll();
    const TClock::time_point now = TClock::now();
    if (running && now >= runEnd) {
      running = false;
      word = TWord();
      word.tag = eWord_Done;
      word.answered = answered;
      word.refused = refused;
      word.placements = placements.size();
      for (double p : placements) {
        word.slowestMs = std::max(word.slowestMs, p);
        word.sumMs += p;
      }
      word.seconds = std::chrono::duration<double>(now - runStart).count();
      if (!Tell(fd, word)) return 2;
    }
    if (now < nextLook) continue;
    nextLook = now + std::chrono::milliseconds(1);
    TWord heard;
    const int got = Hear(fd, heard, 0);
    if (got < 0) return 2;
    if (got == 0) continue;
    if (heard.tag == eWord_Quit) break;
    if (heard.tag == eWord_Run) {
      answered = refused = 0;
      placements.clear();
      runStart = TClock::now();
      runEnd = runStart + kRun;
      running = true;
    }
  }
  clients.clear();
  return 0;
}

// The kit's unconnected ping as a client peer sends it, caught on a socket of this process; empty
// when none came.
std::vector<u8> KitPing() {
  std::vector<u8> out;
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return out;
  sockaddr_in me{};
  me.sin_family = AF_INET;
  me.sin_addr.s_addr = htonl(0x7F000001u);
  socklen_t length = sizeof(me);
  if (bind(s, reinterpret_cast<sockaddr*>(&me), sizeof(me)) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&me), &length) != 0) {
    close(s);
    return out;
  }
  RakPeer client;
  SocketDescriptor local(0, "127.0.0.1");
  if (client.Startup(1, &local, 1) == RAKNET_STARTED) {
    client.Ping("127.0.0.1", ntohs(me.sin_port), false);
    pollfd p{s, POLLIN, 0};
    u8 bytes[256];
    if (poll(&p, 1, 3000) > 0) {
      const ssize_t got = recv(s, bytes, sizeof(bytes), 0);
      if (got > 0) out.assign(bytes, bytes + got);
    }
    client.Shutdown(0);
  }
  close(s);
  return out;
}

// A flooding child's loop once it is ready: from "run" to "quit" it steps as fast as it can, looking
// at the parent's words every 64 steps (started once at "run"); at "quit" it tells Done, with what
// finish writes and the seconds since "run". 0, or 2 when the parent went.
int FloodUntilQuit(int fd, const std::function<void()>& step, const std::function<void()>& started,
                   const std::function<void(TWord&)>& finish) {
  bool running = false;
  TClock::time_point start{};
  for (u64 n = 0;; ++n) {
    if (running) step();
    if (running && n % 64 != 0) continue;
    TWord heard;
    const int got = Hear(fd, heard, running ? 0 : 1);
    if (got < 0) return 2;
    if (got == 0) continue;
    if (heard.tag == eWord_Run) {
      running = true;
      started();
      start = TClock::now();
    } else if (heard.tag == eWord_Quit) {
      TWord done;
      done.tag = eWord_Done;
      finish(done);
      done.seconds = std::chrono::duration<double>(TClock::now() - start).count();
      Tell(fd, done);
      return 0;
    }
  }
}

// The flooding process: once told the port, 48 sockets on 127.0.0.2 on; from "run" to "quit" it
// sends pings round them as fast as it can and counts the answers; at "quit" it tells them (Done).
int RunPingFlood(int fd) {
  TWord word;
  if (Hear(fd, word, 30000) != 1 || word.tag != eWord_Port) return 2;
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_addr.s_addr = htonl(0x7F000001u);
  target.sin_port = htons(word.port);
  InitRuntime();
  const std::vector<u8> ping = KitPing();
  if (ping.empty()) return Fail(fd, "the kit's ping could not be caught");
  std::vector<int> sockets;
  for (u32 k = 0; k < 48; ++k) {
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x7F000002u + k);
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&from), sizeof(from)) == 0) sockets.push_back(s);
    else if (s >= 0) close(s);
  }
  if (sockets.empty()) return Fail(fd, "no flooding socket");
  word = TWord();
  word.tag = eWord_Ready;
  if (!Tell(fd, word)) return 2;
  u64 answers = 0, sent = 0;
  u8 answer[256];
  u64 n = 0;
  const int end = FloodUntilQuit(
      fd,
      [&] {
        const int s = sockets[n++ % sockets.size()];
        if (sendto(s, ping.data(), ping.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) > 0) ++sent;
        while (recv(s, answer, sizeof(answer), 0) > 0) ++answers;
      },
      [&] { answers = sent = 0; },
      [&](TWord& done) {
        done.answered = answers;
        done.placements = sent;
      });
  for (int s : sockets) close(s);
  return end;
}

// The linking flood: from "run" to "quit", 64 ENet links from 127.0.0.2 that never send the kit's
// GUID message, each opened again as soon as the server drops or refuses it, serviced as fast as one
// thread can; at "quit" it tells the links it opened (Done, in its placements field).
int RunLinkFlood(int fd) {
  TWord word;
  if (Hear(fd, word, 30000) != 1 || word.tag != eWord_Port) return 2;
  if (enet_initialize() != 0) return Fail(fd, "ENet did not start");
  ENetAddress local{}, target{};
  enet_address_set_host_ip(&local, "127.0.0.2");
  enet_address_set_host_ip(&target, "127.0.0.1");
  target.port = word.port;
  constexpr u32 kLinks = 64;
  ENetHost* host = enet_host_create(&local, kLinks, 2, 0, 0);
  if (!host) return Fail(fd, "no flooding host");
  word = TWord();
  word.tag = eWord_Ready;
  if (!Tell(fd, word)) return 2;
  u64 opened = 0;
  const int end = FloodUntilQuit(
      fd,
      [&] {
        ENetEvent event;
        while (enet_host_service(host, &event, 0) > 0) {
          if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
          if (event.type == ENET_EVENT_TYPE_DISCONNECT && enet_host_connect(host, &target, 2, 0)) ++opened;
        }
      },
      [&] {
        for (u32 k = 0; k < kLinks; ++k) opened += enet_host_connect(host, &target, 2, 0) != nullptr;
      },
      [&](TWord& done) { done.placements = opened; });
  enet_host_destroy(host);
  enet_deinitialize();
  return end;
}

void BM_RoomsServerQuickMatch(benchmark::State& state) {
  // 0: no flood; 1: the ping flood; 2: the linking flood.
  const s64 kind = state.range(0);
  const bool flood = kind != 0;
  // The children are made before this process starts any thread of its own.
  bench::TChildProcess children[kClientProcesses];
  for (u32 k = 0; k < kClientProcesses; ++k)
    if (!children[k].Start([](int fd) { return RunClients(fd, kClients / kClientProcesses); })) {
      state.SkipWithError("a clients' process could not be started");
      return;
    }
  bench::TChildProcess flooder;
  if (flood && !flooder.Start([kind](int fd) { return kind == 2 ? RunLinkFlood(fd) : RunPingFlood(fd); })) {
    state.SkipWithError("the flooding process could not be started");
    return;
  }
  InitRuntime();
  RoomsPlugin server;
  RakPeer serverPeer;
  SocketDescriptor local(0, "127.0.0.1");
  // The server peer's network thread: the one thread its start-up adds.
  const std::set<long> before = Threads();
  if (serverPeer.Startup(kClients, &local, 1) != RAKNET_STARTED) {
    state.SkipWithError("the server peer did not start");
    return;
  }
  // Every client comes from 127.0.0.1.
  serverPeer.SetMaximumConnectionsPerAddress(0);
  long serverThread = 0;
  for (long tid : Threads())
    if (!before.count(tid)) serverThread = serverThread ? -1 : tid;
  serverPeer.SetMaximumIncomingConnections(kClients);
  serverPeer.AttachPlugin(&server);
  dtl::vector<TQuickMatchRange> ranges;
  ranges.push_back({0, 100});
  QuickMatchSettings settings;
  server.roomsContainer.AddTitle("Quillbrawler", &settings, &ranges);
  // The server's pump: what came is handled at once; with nothing, a short nap.
  auto pump = [&] {
    if (!Drain(serverPeer)) std::this_thread::sleep_for(std::chrono::microseconds(20));
  };
  pollfd links[kClientProcesses];
  for (u32 k = 0; k < kClientProcesses; ++k) links[k] = pollfd{children[k].Fd(), POLLIN, 0};
  // Runs the server until every child has sent the word want (or one failed, or the time ran out):
  // null, or what failed. Each child's word goes to got.
  char reason[128] = {};
  TWord words[kClientProcesses];
  auto awaitAll = [&](u8 want, std::chrono::seconds limit) -> const char* {
    const TClock::time_point end = TClock::now() + limit;
    bool heard[kClientProcesses] = {};
    u32 left = kClientProcesses;
    TClock::time_point nextLook = TClock::now();
    for (;;) {
      pump();
      const TClock::time_point now = TClock::now();
      if (now < nextLook) continue;
      nextLook = now + std::chrono::milliseconds(1);
      if (poll(links, kClientProcesses, 0) > 0)
        for (u32 k = 0; k < kClientProcesses; ++k) {
          if (heard[k] || !links[k].revents) continue;
          TWord word;
          const int got = Hear(links[k].fd, word, 0);
          if (got < 0) return "a clients' process ended";
          if (got == 0) continue;
          if (word.tag == eWord_Failed) {
            std::snprintf(reason, sizeof(reason), "%s", word.text);
            return reason;
          }
          if (word.tag != want) continue;
          heard[k] = true;
          words[k] = word;
          --left;
        }
      if (!left) return nullptr;
      if (now > end) return "a clients' process did not answer in time";
    }
  };
  const char* failure = nullptr;
  TWord portWord;
  portWord.tag = eWord_Port;
  portWord.port = serverPeer.GetMyBoundAddress(0).port;
  for (u32 k = 0; k < kClientProcesses && !failure; ++k)
    if (!Tell(children[k].Fd(), portWord)) failure = "a clients' process did not take the port";
  if (!failure) failure = awaitAll(eWord_Ready, std::chrono::seconds(30));
  // The flooder's word, heard while the server is pumped.
  auto hearFlooder = [&](u8 want, TWord& out) -> bool {
    const TClock::time_point end = TClock::now() + std::chrono::seconds(30);
    while (TClock::now() < end) {
      pump();
      const int got = Hear(flooder.Fd(), out, 0);
      if (got < 0) return false;
      if (got == 1) return out.tag == want;
    }
    return false;
  };
  if (flood && !failure) {
    TWord ready;
    if (!Tell(flooder.Fd(), portWord) || !hearFlooder(eWord_Ready, ready)) failure = "the flooding process did not start";
  }
  u32 loggedIn = 0;
  if (!failure)
    for (const TWord& word : words) loggedIn += word.clients;
  state.counters["clients"] = double(loggedIn);
  double serverThreadCpu = 0, mainCpu = 0, mainWall = 0;
  double answered = 0, refused = 0, rate = 0, placements = 0, slowest = 0, sum = 0;
  for (auto _ : state) {
    if (failure) break;
    const double threadStart = serverThread > 0 ? ThreadCpuSeconds(serverThread) : 0;
    const double mainStart = MainThreadCpuSeconds();
    const TClock::time_point start = TClock::now();
    TWord run;
    run.tag = eWord_Run;
    for (u32 k = 0; k < kClientProcesses && !failure; ++k)
      if (!Tell(children[k].Fd(), run)) failure = "a clients' process ended";
    if (flood && !failure && !Tell(flooder.Fd(), run)) failure = "the flooding process ended";
    if (!failure) failure = awaitAll(eWord_Done, kRun + std::chrono::seconds(10));
    if (flood && !failure) {
      TWord quit, done;
      quit.tag = eWord_Quit;
      if (!Tell(flooder.Fd(), quit) || !hearFlooder(eWord_Done, done)) failure = "the flooding process did not answer";
      else if (kind == 1) {
        state.counters["ping_answers_per_s"] = done.seconds > 0 ? double(done.answered) / done.seconds : 0;
        // The flooder's word carries the pings it sent in its placements field.
        state.counters["pings_sent_per_s"] = done.seconds > 0 ? double(done.placements) / done.seconds : 0;
      } else {
        state.counters["links_opened_per_s"] = done.seconds > 0 ? double(done.placements) / done.seconds : 0;
      }
    }
    mainWall = std::chrono::duration<double>(TClock::now() - start).count();
    mainCpu = MainThreadCpuSeconds() - mainStart;
    serverThreadCpu = serverThread > 0 ? ThreadCpuSeconds(serverThread) - threadStart : 0;
    if (failure) break;
    for (const TWord& word : words) {
      answered += double(word.answered);
      refused += double(word.refused);
      rate += word.seconds > 0 ? double(word.answered) / word.seconds : 0;
      placements += double(word.placements);
      slowest = std::max(slowest, word.slowestMs);
      sum += word.sumMs;
    }
  }
  if (failure) state.SkipWithError(failure);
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
  // The server's CPU time over the run (its pump's thread waits only in its naps) against the
  // requests the children counted in that time.
  const double served = answered;
  state.counters["requests_answered_per_s"] = rate;
  // At most one placement a client a pass, a pass at most every 10 ms.
  state.counters["requests_share_of_bound"] = rate / (double(kClients) * 100.0);
  state.counters["refused"] = refused;
  state.counters["server_pump_cpu_share"] = mainWall > 0 ? mainCpu / mainWall : 0;
  state.counters["server_pump_cpu_us_per_request"] = served > 0 ? mainCpu * 1e6 / served : 0;
  state.counters["server_net_thread_cpu_us_per_request"] = served > 0 ? serverThreadCpu * 1e6 / served : 0;
  state.counters["placements"] = placements;
  state.counters["slowest_placement_ms"] = slowest;
  state.counters["mean_placement_ms"] = placements > 0 ? sum / placements : 0;
  TWord quit;
  quit.tag = eWord_Quit;
  for (bench::TChildProcess& child : children) {
    Tell(child.Fd(), quit);
    child.Stop(pump);
  }
  if (flood) {
    Tell(flooder.Fd(), quit);
    flooder.Stop(pump);
  }
  serverPeer.DetachPlugin(&server);
  serverPeer.Shutdown(0);
}

// One iteration, the whole run: the peers are made once, not again for each trial length the library
// would try.
BENCHMARK(BM_RoomsServerQuickMatch)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
