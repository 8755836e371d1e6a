#pragma once
// Kit peers on 127.0.0.1 for the kit's suites: a started peer with what it received, and bounded
// pumps of several peers.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "com/kit/MessageIdentifiers.h"
#include "com/kit/RakPeer.h"

namespace qoz::com::kit::test {

struct TGot {
  u8 id;
  std::vector<u8> data;
  SystemAddress address;
  RakNetGUID guid;
};

// A started peer on 127.0.0.1 and what it received.
struct TPeer {
  RakPeer peer;
  std::vector<TGot> got;
  bool receiving = true;

  explicit TPeer(u16 incoming = 32, u32 sockets = 1, u32 maxConnections = 32) {
    std::vector<SocketDescriptor> d(sockets, SocketDescriptor(0, "127.0.0.1"));
    EXPECT_EQ(peer.Startup(maxConnections, d.data(), sockets), RAKNET_STARTED);
    peer.SetMaximumIncomingConnections(incoming);
  }
  u16 Port(u32 socket = 0) const { return peer.GetMyBoundAddress(socket).port; }
  SystemAddress Address(u32 socket = 0) const { return SystemAddress(0x7F000001u, Port(socket)); }
  void Pump() {
    if (!receiving) return;
    while (Packet* p = peer.Receive()) {
      got.push_back({p->data[0], std::vector<u8>(p->data, p->data + p->length), p->systemAddress, p->guid});
      peer.DeallocatePacket(p);
    }
  }
  const TGot* Find(u8 id) const {
    for (const TGot& g : got)
      if (g.id == id) return &g;
    return nullptr;
  }
  // What came with id from address.
  const TGot* FindFrom(u8 id, const SystemAddress& address) const {
    for (const TGot& g : got)
      if (g.id == id && g.address == address) return &g;
    return nullptr;
  }
  size_t Count(u8 id) const {
    size_t n = 0;
    for (const TGot& g : got) n += g.id == id;
    return n;
  }
};

inline bool PumpUntil(std::vector<TPeer*> peers, const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    for (TPeer* p : peers) p->Pump();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

inline bool Connect(TPeer& a, TPeer& b, u32 socket = 0) {
  if (a.peer.Connect("127.0.0.1", b.Port(), nullptr, 0, nullptr, socket) != CONNECTION_ATTEMPT_STARTED) return false;
  // Both ends of this connection: a peer already connected elsewhere holds other such messages.
  return PumpUntil({&a, &b},
                   [&] {
                     return a.FindFrom(ID_CONNECTION_REQUEST_ACCEPTED, b.Address()) &&
                            b.FindFrom(ID_NEW_INCOMING_CONNECTION, a.Address(socket));
                   },
                   5000);
}

}  // namespace qoz::com::kit::test
