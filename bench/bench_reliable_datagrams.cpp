// A 100 MB reliable, ordered transfer over loopback in 64 KiB messages: the engine's reliable
// datagram link against ENet doing the same transfer. The engine's link has no send window (it
// sends at once and retransmits one packet per update after 800 ms), so both sides are paced alike:
// at most kInFlight messages sent and not yet received, with both ends updated in one loop.
#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <cstring>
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

void BM_ReliableDatagramLink(benchmark::State& state) {
  qot::CHStrMgr::Init();
  qot::NetInit();
  sal::CNetSocketManager* manager = sal::GetNetSocketManager();
  std::vector<char> message(kMessage, 'm'), sink(1 << 20);
  for (auto _ : state) {
    TAccept a;
    sal::ISocket* listener = manager->CreateUdp("", 0, sal::SOCKET_ROLE_LISTENER, sal::TSocketListener(&a, &TAccept::OnServer));
    sal::ISocket* talker = manager->CreateUdp("127.0.0.1", listener->GetPort(), sal::SOCKET_ROLE_TALKER,
                                              sal::TSocketListener(&a, &TAccept::OnClient));
    listener->SetBufferSize(0, 0, kSocketBuffer);
    talker->SetBufferSize(0, 0, kSocketBuffer);
    while (!a.connected || !a.accepted) qot::NetUpdate();
    s64 sent = 0, received = 0;
    while (received < kTotal) {
      while (sent < kTotal && sent - received < kInFlight * kMessage) {
        talker->Send(message.data(), kMessage, 0);
        sent += kMessage;
      }
      qot::NetUpdate();
      for (s32 n; (n = a.accepted->Receive(sink.data(), s32(sink.size()))) > 0;) received += n;
    }
    manager->RemoveSocket(talker);
    manager->RemoveSocket(listener);
    for (int i = 0; i < 50; ++i) qot::NetUpdate();
  }
  state.SetBytesProcessed(state.iterations() * kTotal);
  qot::NetShutdown();
  qot::CHStrMgr::Shutdown();
}

void BM_ENet(benchmark::State& state) {
  enet_initialize();
  std::vector<char> message(kMessage, 'm');
  for (auto _ : state) {
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = 0;
    ENetHost* server = enet_host_create(&address, 4, 1, 0, 0);
    ENetAddress bound{};
    enet_socket_get_address(server->socket, &bound);
    enet_address_set_host_ip(&bound, "127.0.0.1");
    ENetHost* client = enet_host_create(nullptr, 1, 1, 0, 0);
    enet_socket_set_option(server->socket, ENET_SOCKOPT_RCVBUF, kSocketBuffer);
    enet_socket_set_option(client->socket, ENET_SOCKOPT_SNDBUF, kSocketBuffer);
    ENetPeer* peer = enet_host_connect(client, &bound, 1, 0);
    bool connected = false;
    ENetEvent event;
    while (!connected) {
      while (enet_host_service(server, &event, 0) > 0) {}
      while (enet_host_service(client, &event, 0) > 0)
        if (event.type == ENET_EVENT_TYPE_CONNECT) connected = true;
    }
    s64 sent = 0, received = 0;
    while (received < kTotal) {
      while (sent < kTotal && sent - received < kInFlight * kMessage) {
        enet_peer_send(peer, 0, enet_packet_create(message.data(), kMessage, ENET_PACKET_FLAG_RELIABLE));
        sent += kMessage;
      }
      while (enet_host_service(client, &event, 0) > 0) {}
      while (enet_host_service(server, &event, 0) > 0) {
        if (event.type == ENET_EVENT_TYPE_RECEIVE) {
          received += s64(event.packet->dataLength);
          enet_packet_destroy(event.packet);
        }
      }
    }
    enet_peer_reset(peer);
    enet_host_destroy(client);
    enet_host_destroy(server);
  }
  state.SetBytesProcessed(state.iterations() * kTotal);
  enet_deinitialize();
}

BENCHMARK(BM_ReliableDatagramLink)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ENet)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
