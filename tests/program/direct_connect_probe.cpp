// A small program on the networking kit for direct peer connections, started three times by its
// program test: one run is the server (NAT punch-through facilitator, UDP proxy coordinator and
// proxy server), two are peers. It says what it saw, one line at a time.
//   direct_connect_probe server
//     prints "port N", and "peer N" as each peer comes; once two peers are connected, tells each the other's GUID and address (the
//     first to come is the active side); ends after 30 seconds or when both peers left.
//   direct_connect_probe peer PORT METHODS
//     connects to the server and, told of the other peer, links to it with the methods of the list
//     (any of "upnp", "nat", "proxy", or "none"); prints "result N" and, linked, "incoming from
//     ADDRESS" and "message from ADDRESS" for the other's three messages; with no link it prints
//     "no link" after 3 seconds.
// Every run ends by itself within 30 seconds (exit 1 when it did not get what it waited for).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "com/game_session/CDirectConnet_RakNet.h"
#include "com/kit/BitStream.h"
#include "com/kit/MessageIdentifiers.h"
#include "com/kit/NatPunchthrough.h"
#include "com/kit/RakPeer.h"
#include "com/kit/UDPProxyClient.h"

using namespace qoz;
using namespace qoz::com;
using namespace qoz::com::kit;

namespace {

// The server's word to a peer: [id][u64 other GUID][address other][u8 active].
constexpr u8 kOther = ID_USER_PACKET_ENUM + 1;
constexpr u8 kHello = ID_USER_PACKET_ENUM + 2;

void Say(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

bool Expired(const std::chrono::steady_clock::time_point& end) { return std::chrono::steady_clock::now() > end; }

int Server() {
  RakPeer peer;
  SocketDescriptor d(0, "127.0.0.1");
  if (peer.Startup(8, &d, 1) != RAKNET_STARTED) {
    Say("start-up failed");
    return 1;
  }
  peer.SetMaximumIncomingConnections(8);
  NatPunchthroughServer facilitator;
  UDPProxyCoordinator coordinator;
  UDPProxyServer proxy;
  peer.AttachPlugin(&facilitator);
  peer.AttachPlugin(&coordinator);
  peer.AttachPlugin(&proxy);
  coordinator.AddServer(&proxy);
  Say("port " + std::to_string(peer.GetMyBoundAddress().port));
  RakNetGUID guids[2];
  SystemAddress addresses[2];
  u32 peers = 0, left = 0, forwardings = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!Expired(end) && left < 2) {
    while (Packet* p = peer.Receive()) {
      if (p->data[0] == ID_NEW_INCOMING_CONNECTION && peers < 2) {
        guids[peers] = p->guid;
        addresses[peers] = p->systemAddress;
        Say("peer " + std::to_string(++peers));
        if (peers == 2)
          for (u32 k = 0; k < 2; ++k) {
            BitStream bs;
            bs.Write(kOther);
            bs.Write(guids[1 - k].g);
            bs.Write(addresses[1 - k]);
            bs.Write(u8(k == 0));
            peer.Send(&bs, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(guids[k]), false);
          }
      } else if (p->data[0] == ID_DISCONNECTION_NOTIFICATION || p->data[0] == ID_CONNECTION_LOST) {
        ++left;
      }
      peer.DeallocatePacket(p);
    }
    if (proxy.GetForwardingCount() != forwardings) {
      forwardings = proxy.GetForwardingCount();
      Say("forwardings " + std::to_string(forwardings));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  peer.DetachPlugin(&proxy);
  peer.DetachPlugin(&coordinator);
  peer.DetachPlugin(&facilitator);
  peer.Shutdown(100);
  return 0;
}

struct TOwner : IDirectConnectOwner {
  RakPeer* peer = nullptr;
  SystemAddress server;
  bool on[3] = {false, false, false};
  s32 result = 0;
  RakPeer* GetPeer() override { return peer; }
  SystemAddress GetServerAddress() override { return server; }
  bool IsMethodOff(u32 method) override { return method >= 3 || !on[method]; }
  bool GetNatPunchFlag() override { return false; }
  // On loopback the other peer's own port is open to anyone.
  bool IsUPnPReachable(u32, u16 port) override { return port != 0xFFFF; }
  void OnTResultConexion(const TResultConexion& r) override {
    result = r.result;
    Say("result " + std::to_string(r.result));
  }
};

int Peer(u16 serverPort, const char* methods) {
  RakPeer peer;
  SocketDescriptor d(0, "127.0.0.1");
  if (peer.Startup(8, &d, 1) != RAKNET_STARTED) {
    Say("start-up failed");
    return 1;
  }
  peer.SetMaximumIncomingConnections(8);
  TOwner owner;
  owner.peer = &peer;
  owner.server = SystemAddress(0x7F000001u, serverPort);
  owner.on[0] = std::strstr(methods, "upnp") != nullptr;
  owner.on[1] = std::strstr(methods, "nat") != nullptr;
  owner.on[2] = std::strstr(methods, "proxy") != nullptr;
  CDirectConnet_RakNet direct;
  direct.Init(&owner);
  if (peer.Connect("127.0.0.1", serverPort, nullptr, 0) != CONNECTION_ATTEMPT_STARTED) {
    Say("cannot connect");
    return 1;
  }
  RakNetGUID other;
  bool active = false;
  u32 messages = 0, sent = 0;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(25);
  auto quiet = end;
  while (!Expired(end)) {
    while (Packet* p = peer.Receive()) {
      direct.OnPacket(p);
      const u8 id = p->data[0];
      if (id == kOther && p->systemAddress == owner.server) {
        BitStream in(p->data, p->length, false);
        u8 read = 0, first = 0;
        u64 guid = 0;
        SystemAddress address;
        if (in.Read(read) && in.Read(guid) && in.Read(address) && in.Read(first)) {
          other = RakNetGUID(guid);
          active = first != 0;
          Say(std::string(active ? "active" : "passive") + " toward " + address.ToString(true));
          CDirectConnet_RakNet::TPortLists ports;
          ports.lists[0].push_back(address.port);
          direct.SetRotationIndex(0);
          direct.StartConnection(other, address, 0, !active, 0, ports);
          // A side that hears nothing of the other says so.
          quiet = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        }
      } else if (id == ID_NEW_INCOMING_CONNECTION && p->guid == other) {
        Say(std::string("incoming from ") + p->systemAddress.ToString(true));
      } else if (id == kHello && p->guid == other) {
        Say(std::string("message from ") + p->systemAddress.ToString(true));
        ++messages;
      }
      peer.DeallocatePacket(p);
    }
    direct.Update();
    if (owner.result > 1 && active && sent < 3) {
      const u8 hello[] = {kHello, u8(sent)};
      if (peer.Send(reinterpret_cast<const char*>(hello), 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(other), false)) ++sent;
    }
    const bool done = active ? (owner.result == 1 || sent == 3) : messages == 3;
    if (done) {
      // A moment for the last messages to leave.
      for (int k = 0; k < 50; ++k) {
        while (Packet* p = peer.Receive()) peer.DeallocatePacket(p);
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
      }
      break;
    }
    if (!owner.result && other.IsAssigned() && !active && Expired(quiet)) {
      Say("no link");
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  direct.CloseAll();
  direct.Stop();
  peer.Shutdown(100);
  return owner.result || !active ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "server") == 0) return Server();
  if (argc >= 4 && std::strcmp(argv[1], "peer") == 0) {
    const int port = std::atoi(argv[2]);
    if (port > 0 && port < 65536) return Peer(u16(port), argv[3]);
  }
  std::fprintf(stderr, "usage: direct_connect_probe server | peer PORT upnp,nat,proxy|none\n");
  return 2;
}
