// Game-session messages between two networking-kit sessions on loopback: 64-byte frames (an 8-byte
// header and 56 payload bytes) sent by one session and handed by the other to its message's handler,
// against 64-byte messages between two bare kit peers. The two are taken in turn several times and
// the medians reported, with their ratio (session_over_kit, the sessions' rate over the bare kit's:
// at least 0.7 is the goal). The sessions meet in a room as a rooms server would put them there (its
// member list handed to both), so only the linking and the messages run here.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "com/kit/MessageIdentifiers.h"
#include "qot/net/Net.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CUtilTypes.h"
#include "qot/strings/CHStrMgr.h"
#include "qot/tasks/CQueueManager.h"
#include "res/UtilTypesFill.h"
#include "support/RakNetSessionSide.h"

namespace {
using namespace qoz;
using namespace qoz::test;
using Clock = std::chrono::steady_clock;

constexpr u32 kFrame = 64;
constexpr u32 kPayload = kFrame - 8;
constexpr u32 kMessages = 20000;

double Ms(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void Pump(RakPeer& peer) {
  while (Packet* p = peer.Receive()) peer.DeallocatePacket(p);
}

struct TKitPair {
  RakPeer a, b;
  bool ok = false;
  TKitPair() {
    SocketDescriptor d(0, "127.0.0.1");
    if (a.Startup(4, &d, 1) != RAKNET_STARTED || b.Startup(4, &d, 1) != RAKNET_STARTED) return;
    b.SetMaximumIncomingConnections(4);
    a.Connect("127.0.0.1", b.GetMyBoundAddress().port, nullptr, 0);
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (!(a.IsConnected(AddressOrGUID(b.GetMyGUID())) && b.IsConnected(AddressOrGUID(a.GetMyGUID()))) && Clock::now() < end) {
      Pump(a);
      Pump(b);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ok = Clock::now() < end;
  }
  bool Exchange() {
    std::vector<char> m(kFrame + 1, 'k');
    m[0] = char(ID_USER_PACKET_GAME_MSG);
    const AddressOrGUID to(b.GetMyGUID());
    u32 received = 0;
    for (u32 k = 0; k < kMessages; ++k)
      if (!a.Send(m.data(), u32(m.size()), IMMEDIATE_PRIORITY, RELIABLE_ORDERED, 0, to, false)) return false;
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (received < kMessages && Clock::now() < end) {
      bool any = false;
      while (Packet* p = b.Receive()) {
        received += p->data[0] == ID_USER_PACKET_GAME_MSG;
        any = true;
        b.DeallocatePacket(p);
      }
      Pump(a);
      if (!any) std::this_thread::yield();
    }
    return received == kMessages;
  }
};

struct TSessionPair {
  std::unique_ptr<TSide> a, b;
  bool ok = false;
  TSessionPair() : a(std::make_unique<TSide>()), b(std::make_unique<TSide>()) {
    if (!a->started || !b->started) return;
    // No rooms server answers the request: the room comes as one would send it.
    if (!a->Start(CGameSession_RakNet::eRequest_CreateRoom, Match(), "ana") ||
        !b->Start(CGameSession_RakNet::eRequest_JoinByFilter, Match(), "bea"))
      return;
    auto member = [](TSide& s, RoomMemberMode mode, u16 index) {
      RoomMemberDescriptor m = Member(s.Guid().g, mode, index, 0, {s.Port()});
      m.systemAddress = SystemAddress(0x7F000001u, s.Port());
      comPlayerInfo::SetLoadState(m.userInfo, ePlayer_Lobby);
      return m;
    };
    const JoinedRoomResult room = JoinedRoom({member(*a, RMM_MODERATOR, 0), member(*b, RMM_PUBLIC, 1)});
    a->S()->EnterRoom(room);
    b->S()->EnterRoom(room);
    a->ListenForChat();
    b->ListenForChat();
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end && !(Linked(*a, *b) && Linked(*b, *a))) {
      a->Pump();
      b->Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ok = Linked(*a, *b) && Linked(*b, *a);
  }
  static bool Linked(TSide& x, TSide& y) {
    const auto* r = x.S()->GetKitRecord(y.Id());
    const comPlayerInfo* p = x.Sees(y);
    return r && CGameSession_RakNet::IsLinked(r->mLink) && p && p->GetState() >= ePlayer_Lobby;
  }
  bool Exchange() {
    const std::string text(kPayload, 's');
    b->keepChats = false;
    b->chatCount = 0;
    for (u32 k = 0; k < kMessages; ++k)
      if (!a->Chat(*b, text)) return false;
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (b->chatCount < kMessages && Clock::now() < end) {
      const u32 before = b->chatCount;
      b->Pump();
      a->Pump();
      if (b->chatCount == before) std::this_thread::yield();
    }
    return b->chatCount == kMessages;
  }
};

void SetUpEngine() {
  static bool done = [] {
    qot::CHStrMgr::Init();
    CreatePropHolder();
    static qotQueueManager queues;
    qot::CreateQueueManager(queues, 1);
    qot::SetQueueManager(queues);
    qot::NetInit();
    auto* types = new qot::CUtilTypes();
    res::FillUtilTypes(*types);
    return true;
  }();
  (void)done;
}

void BM_SessionAgainstKit_64ByteFrames(benchmark::State& state) {
  constexpr int kRounds = 5;
  SetUpEngine();
  TKitPair kit;
  TSessionPair sessions;
  if (!kit.ok || !sessions.ok) {
    state.SkipWithError("the peers did not link");
    return;
  }
  std::vector<double> kitMs, sessionMs, ratio;
  for (auto _ : state) {
    for (int i = 0; i < kRounds; ++i) {
      auto start = Clock::now();
      const bool kitGood = kit.Exchange();
      const double k = Ms(start);
      start = Clock::now();
      const bool sessionGood = sessions.Exchange();
      const double s = Ms(start);
      if (!kitGood || !sessionGood) {
        state.SkipWithError("an exchange lost a message");
        break;
      }
      kitMs.push_back(k);
      sessionMs.push_back(s);
      ratio.push_back(k / s);
    }
  }
  if (!kitMs.empty()) {
    state.counters["kit_ms"] = Median(kitMs);
    state.counters["session_ms"] = Median(sessionMs);
    state.counters["session_msgs_per_s"] = double(kMessages) / (Median(sessionMs) / 1000);
    state.counters["session_over_kit"] = Median(ratio);
  }
}

BENCHMARK(BM_SessionAgainstKit_64ByteFrames)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
