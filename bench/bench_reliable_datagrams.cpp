// A 100 MB reliable, ordered transfer over loopback in 64 KiB messages: the engine's reliable
// datagram link against ENet doing the same transfer. The engine's link has no send window (it
// sends at once and retransmits one packet per update after 800 ms), so both sides are paced alike:
// at most kInFlight messages sent and not yet received, with both ends updated in one loop. Both
// check every byte received against what was sent, in order, and report an error on a mismatch.
#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "qot/net/Net.h"
#include "qot/net/NetUpdate.h"
#include "qot/net/sockets/CNetSocketManager.h"
#include "qot/strings/CHStrMgr.h"

namespace {
using namespace qoz;

constexpr s64 kTotal = 100ll * 1000 * 1000;
constexpr s32 kMessage = 64 * 1024;
constexpr s64 kInFlight = 4;
constexpr s32 kSocketBuffer = 4 << 20;

// The transfer's bytes: message k is one of kPatterns fills with k in its first 8 bytes, so a lost,
// repeated or reordered message shows as a mismatch.
class TTransfer {
 public:
  static constexpr s32 kPatterns = 7;

  TTransfer() : mPatterns(kPatterns, std::vector<u8>(kMessage)), mMessage(kMessage) {
    for (s32 p = 0; p < kPatterns; ++p)
      for (s32 j = 0; j < kMessage; ++j) mPatterns[p][j] = u8(p * 37 + j * 7 + (j >> 9));
  }
  // Message k as sent.
  const u8* Message(s64 k) {
    std::memcpy(mMessage.data(), mPatterns[k % kPatterns].data(), kMessage);
    std::memcpy(mMessage.data(), &k, sizeof(k));
    return mMessage.data();
  }
  // The next n bytes of the stream as received; false at the first difference.
  bool Check(const void* data, s64 n) {
    const u8* in = static_cast<const u8*>(data);
    while (n > 0) {
      const s64 k = mPosition / kMessage;
      const s64 offset = mPosition % kMessage;
      const s64 take = n < kMessage - offset ? n : kMessage - offset;
      for (s64 j = offset; j < 8 && j < offset + take; ++j)
        if (in[j - offset] != u8(u64(k) >> (8 * j))) return false;
      const s64 from = offset < 8 ? 8 : offset;
      if (offset + take > from &&
          std::memcmp(in + (from - offset), mPatterns[k % kPatterns].data() + from, size_t(offset + take - from)) != 0)
        return false;
      in += take;
      n -= take;
      mPosition += take;
    }
    return true;
  }
  s64 Received() const { return mPosition; }

 private:
  std::vector<std::vector<u8>> mPatterns;
  std::vector<u8> mMessage;
  s64 mPosition = 0;
};

struct TAccept {
  sal::ISocket* accepted = nullptr;
  bool connected = false;
  void OnServer(sal::ISocket*, sal::ISocket* other, unsigned event) {
    if (event == sal::SOCKET_EVENT_ACCEPTED) accepted = other;
  }
  void OnClient(sal::ISocket*, sal::ISocket*, unsigned event) {
    if (event == sal::SOCKET_EVENT_CONNECTED) connected = true;
  }
};

// One whole transfer over the engine's link (the network started around it); false when a byte
// differed.
bool LinkTransfer() {
  sal::CNetSocketManager* manager = sal::GetNetSocketManager();
  static std::vector<char> sink(1 << 20);
  TTransfer transfer;
  TAccept a;
  sal::ISocket* listener = manager->CreateUdp("", 0, sal::SOCKET_ROLE_LISTENER, sal::TSocketListener(&a, &TAccept::OnServer));
  sal::ISocket* talker = manager->CreateUdp("127.0.0.1", listener->GetPort(), sal::SOCKET_ROLE_TALKER,
                                            sal::TSocketListener(&a, &TAccept::OnClient));
  // Both ends, both directions, as for ENet below.
  for (sal::ISocket* s : {listener, talker})
    for (s32 which : {0, 1}) s->SetBufferSize(0, which, kSocketBuffer);
  while (!a.connected || !a.accepted) qot::NetUpdate();
  s64 sent = 0;
  bool good = true;
  while (good && transfer.Received() < kTotal) {
    while (sent < kTotal && sent - transfer.Received() < kInFlight * kMessage) {
      if (talker->Send(transfer.Message(sent / kMessage), kMessage, 0) != kMessage) good = false;
      sent += kMessage;
    }
    qot::NetUpdate();
    for (s32 n; good && (n = a.accepted->Receive(sink.data(), s32(sink.size()))) > 0;)
      good = transfer.Check(sink.data(), n) && transfer.Received() <= sent;
  }
  manager->RemoveSocket(talker);
  manager->RemoveSocket(listener);
  for (int i = 0; i < 50; ++i) qot::NetUpdate();
  return good;
}

// The same transfer through ENet (initialised around it).
bool ENetTransfer() {
  TTransfer transfer;
  ENetAddress address{};
  enet_address_set_host_ip(&address, "127.0.0.1");
  address.port = 0;
  ENetHost* server = enet_host_create(&address, 4, 1, 0, 0);
  ENetAddress bound{};
  enet_socket_get_address(server->socket, &bound);
  enet_address_set_host_ip(&bound, "127.0.0.1");
  ENetHost* client = enet_host_create(nullptr, 1, 1, 0, 0);
  for (ENetHost* host : {server, client}) {
    enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, kSocketBuffer);
    enet_socket_set_option(host->socket, ENET_SOCKOPT_SNDBUF, kSocketBuffer);
  }
  ENetPeer* peer = enet_host_connect(client, &bound, 1, 0);
  bool connected = false;
  ENetEvent event;
  while (!connected) {
    while (enet_host_service(server, &event, 0) > 0) {}
    while (enet_host_service(client, &event, 0) > 0)
      if (event.type == ENET_EVENT_TYPE_CONNECT) connected = true;
  }
  s64 sent = 0;
  bool good = true;
  while (good && transfer.Received() < kTotal) {
    while (sent < kTotal && sent - transfer.Received() < kInFlight * kMessage) {
      ENetPacket* packet = enet_packet_create(transfer.Message(sent / kMessage), kMessage, ENET_PACKET_FLAG_RELIABLE);
      if (!packet || enet_peer_send(peer, 0, packet) != 0) good = false;
      sent += kMessage;
    }
    while (enet_host_service(client, &event, 0) > 0) {}
    while (enet_host_service(server, &event, 0) > 0) {
      if (event.type == ENET_EVENT_TYPE_RECEIVE) {
        good = good && transfer.Check(event.packet->data, s64(event.packet->dataLength)) && transfer.Received() <= sent;
        enet_packet_destroy(event.packet);
      }
    }
  }
  enet_peer_reset(peer);
  enet_host_destroy(client);
  enet_host_destroy(server);
  return good;
}

void BM_ReliableDatagramLink(benchmark::State& state) {
  qot::CHStrMgr::Init();
  qot::NetInit();
  for (auto _ : state)
    if (!LinkTransfer()) {
      state.SkipWithError("the link delivered bytes other than those sent");
      break;
    }
  state.SetBytesProcessed(state.iterations() * kTotal);
  qot::NetShutdown();
  qot::CHStrMgr::Shutdown();
}

void BM_ENet(benchmark::State& state) {
  enet_initialize();
  for (auto _ : state)
    if (!ENetTransfer()) {
      state.SkipWithError("ENet delivered bytes other than those sent");
      break;
    }
  state.SetBytesProcessed(state.iterations() * kTotal);
  enet_deinitialize();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The two transfers taken in turn, kPairs times, so that both meet the same load on a shared
// machine; the medians of the times and of the per-pair ratios are reported.
void BM_LinkAgainstENet(benchmark::State& state) {
  constexpr int kPairs = 7;
  qot::CHStrMgr::Init();
  qot::NetInit();
  enet_initialize();
  std::vector<double> link, enet, ratio;
  for (auto _ : state) {
    for (int i = 0; i < kPairs; ++i) {
      auto start = std::chrono::steady_clock::now();
      const bool linkGood = LinkTransfer();
      const double l = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      start = std::chrono::steady_clock::now();
      const bool enetGood = ENetTransfer();
      const double e = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      if (!linkGood || !enetGood) {
        state.SkipWithError("a transfer delivered bytes other than those sent");
        break;
      }
      link.push_back(l);
      enet.push_back(e);
      ratio.push_back(e / l);
    }
  }
  if (!link.empty()) {
    state.counters["link_ms"] = Median(link);
    state.counters["enet_ms"] = Median(enet);
    state.counters["enet_over_link"] = Median(ratio);
  }
  enet_deinitialize();
  qot::NetShutdown();
  qot::CHStrMgr::Shutdown();
}

BENCHMARK(BM_ReliableDatagramLink)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ENet)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LinkAgainstENet)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
