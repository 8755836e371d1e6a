// The networking kit on loopback. 1 KiB reliable ordered messages from one kit peer to another
// (each with its network thread, the application's sends and receives on this thread) against the
// same exchange written directly on ENet (two hosts serviced by this thread); the two are taken in
// turn several times and the medians reported, with their ratio (kit_over_enet, the kit's rate over
// ENet's: at least 0.8 is the goal). And unconnected pings: sixteen sources ping a kit peer, and
// the answers that come back are counted per second: the peer answers at most 20,000 a second over
// all sources (RakPeer::kPingAnswersTotal), and reaching that bound is the goal.
#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "com/kit/KitWire.h"
#include "com/kit/MessageIdentifiers.h"
#include "com/kit/RakPeer.h"

namespace {
using namespace qoz;
using namespace qoz::com::kit;

constexpr u32 kMessage = 1024;
constexpr u32 kMessages = 20000;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Message k carries k in its first bytes after the id, so that order is checked.
void Fill(std::vector<char>& m, u32 k) {
  m[0] = char(ID_USER_PACKET_GAME_MSG);
  std::memcpy(m.data() + 1, &k, sizeof(k));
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
    bool up = false, in = false;
    while (!(up && in) && Clock::now() < end) {
      while (Packet* p = a.Receive()) {
        up = up || p->data[0] == ID_CONNECTION_REQUEST_ACCEPTED;
        a.DeallocatePacket(p);
      }
      while (Packet* p = b.Receive()) {
        in = in || p->data[0] == ID_NEW_INCOMING_CONNECTION;
        b.DeallocatePacket(p);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ok = up && in;
  }

  // kMessages messages from a to b; false when one is missing or out of order.
  bool Exchange() {
    std::vector<char> m(kMessage, 'k');
    const AddressOrGUID to(b.GetMyGUID());
    u32 received = 0;
    bool inOrder = true;
    const auto end = Clock::now() + std::chrono::seconds(60);
    for (u32 k = 0; k < kMessages; ++k) {
      Fill(m, k);
      if (!a.Send(m.data(), kMessage, HIGH_PRIORITY, RELIABLE_ORDERED, 0, to, false)) return false;
    }
    while (received < kMessages && Clock::now() < end) {
      bool any = false;
      while (Packet* p = b.Receive()) {
        if (p->data[0] == ID_USER_PACKET_GAME_MSG) {
          u32 k;
          std::memcpy(&k, p->data + 1, sizeof(k));
          inOrder = inOrder && k == received && p->length == kMessage;
          ++received;
          any = true;
        }
        b.DeallocatePacket(p);
      }
      while (Packet* p = a.Receive()) a.DeallocatePacket(p);
      if (!any) std::this_thread::yield();
    }
    return received == kMessages && inOrder;
  }
};

struct TENetPair {
  ENetHost* server = nullptr;
  ENetHost* client = nullptr;
  ENetPeer* peer = nullptr;
  bool ok = false;

  TENetPair() {
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = 0;
    server = enet_host_create(&address, 4, 1, 0, 0);
    client = enet_host_create(nullptr, 1, 1, 0, 0);
    if (!server || !client) return;
    ENetAddress bound{};
    enet_socket_get_address(server->socket, &bound);
    enet_address_set_host_ip(&bound, "127.0.0.1");
    peer = enet_host_connect(client, &bound, 1, 0);
    const auto end = Clock::now() + std::chrono::seconds(5);
    bool up = false;
    ENetEvent event;
    while (!up && Clock::now() < end) {
      while (enet_host_service(server, &event, 0) > 0) {}
      while (enet_host_service(client, &event, 1) > 0) up = up || event.type == ENET_EVENT_TYPE_CONNECT;
    }
    ok = up;
  }
  ~TENetPair() {
    if (peer) enet_peer_reset(peer);
    if (client) enet_host_destroy(client);
    if (server) enet_host_destroy(server);
  }

  bool Exchange() {
    std::vector<char> m(kMessage, 'k');
    for (u32 k = 0; k < kMessages; ++k) {
      Fill(m, k);
      ENetPacket* packet = enet_packet_create(m.data(), kMessage, ENET_PACKET_FLAG_RELIABLE);
      if (!packet || enet_peer_send(peer, 0, packet) != 0) return false;
    }
    u32 received = 0;
    bool inOrder = true;
    const auto end = Clock::now() + std::chrono::seconds(60);
    ENetEvent event;
    while (received < kMessages && Clock::now() < end) {
      while (enet_host_service(client, &event, 0) > 0) {}
      while (enet_host_service(server, &event, 0) > 0) {
        if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
        u32 k;
        std::memcpy(&k, event.packet->data + 1, sizeof(k));
        inOrder = inOrder && k == received && event.packet->dataLength == kMessage;
        ++received;
        enet_packet_destroy(event.packet);
      }
    }
    return received == kMessages && inOrder;
  }
};

void BM_KitAgainstENet_1KiBReliableOrdered(benchmark::State& state) {
  constexpr int kPairs = 5;
  enet_initialize();
  TKitPair kit;
  TENetPair raw;
  if (!kit.ok || !raw.ok) {
    state.SkipWithError("the peers did not connect");
    enet_deinitialize();
    return;
  }
  std::vector<double> kitMs, enetMs, ratio;
  for (auto _ : state) {
    for (int i = 0; i < kPairs; ++i) {
      auto start = Clock::now();
      const bool kitGood = kit.Exchange();
      const double k = Ms(start);
      start = Clock::now();
      const bool enetGood = raw.Exchange();
      const double e = Ms(start);
      if (!kitGood || !enetGood) {
        state.SkipWithError("an exchange lost or reordered a message");
        break;
      }
      kitMs.push_back(k);
      enetMs.push_back(e);
      ratio.push_back(e / k);
    }
  }
  if (!kitMs.empty()) {
    state.counters["kit_ms"] = Median(kitMs);
    state.counters["enet_ms"] = Median(enetMs);
    state.counters["kit_MiB_per_s"] = double(kMessages) * kMessage / (1 << 20) / (Median(kitMs) / 1000);
    state.counters["kit_over_enet"] = Median(ratio);
  }
  enet_deinitialize();
}

void BM_KitUnconnectedPingsAnswered(benchmark::State& state) {
  constexpr u32 kSources = 16;
  constexpr u32 kPerRound = 4000;
  constexpr u32 kWindow = 128;
  enet_initialize();
  RakPeer server;
  SocketDescriptor d(0, "127.0.0.1");
  if (server.Startup(4, &d, 1) != RAKNET_STARTED) {
    state.SkipWithError("the kit peer did not start");
    enet_deinitialize();
    return;
  }
  std::vector<ENetSocket> sources;
  ENetAddress local{};
  enet_address_set_host_ip(&local, "127.0.0.1");
  for (u32 k = 0; k < kSources; ++k) {
    ENetSocket s = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    enet_socket_bind(s, &local);
    enet_socket_set_option(s, ENET_SOCKOPT_NONBLOCK, 1);
    enet_socket_set_option(s, ENET_SOCKOPT_RCVBUF, 1 << 20);
    sources.push_back(s);
  }
  ENetAddress target{};
  enet_address_set_host_ip(&target, "127.0.0.1");
  target.port = server.GetMyBoundAddress().port;
  u8 ping[wire::kPingBytes];
  wire::WritePing(wire::TPing(), ping);
  u8 answer[64];
  u64 answered = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    u32 sent = 0, got = 0;
    // Pings go out spread over the sources, at most kWindow waiting for their answers (more would
    // only overflow the sockets' buffers), and answers are read in between.
    while (got < kPerRound && Ms(start) < 5000) {
      for (; sent < kPerRound && sent - got < kWindow; ++sent) {
        ENetBuffer out{ping, sizeof(ping)};
        enet_socket_send(sources[sent % kSources], &target, &out, 1);
      }
      for (ENetSocket s : sources) {
        ENetAddress from;
        ENetBuffer in{answer, sizeof(answer)};
        while (enet_socket_receive(s, &from, &in, 1) > 0) {
          ++got;
          in.dataLength = sizeof(answer);
        }
      }
      // Whatever was lost on the way is sent again.
      if (sent - got >= kWindow && Ms(start) > 1000) sent = got;
    }
    seconds += Ms(start) / 1000;
    answered += got;
  }
  state.counters["pongs_per_s"] = seconds > 0 ? double(answered) / seconds : 0;
  for (ENetSocket s : sources) enet_socket_destroy(s);
  server.Shutdown(0);
  enet_deinitialize();
}

BENCHMARK(BM_KitAgainstENet_1KiBReliableOrdered)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KitUnconnectedPingsAnswered)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
