// The networking kit's peer on 127.0.0.1: connections and their refusals, GUIDs, sends, unconnected
// pings, time-outs, statistics, the network simulator and plug-ins. Every wait is bounded.
#include <dirent.h>
#include <fcntl.h>
#include <enet/enet.h>
#include <sys/resource.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "com/kit/MessageIdentifiers.h"
#include "com/kit/RakPeer.h"
#include "KitPeerTest.h"

namespace qoz::com::kit {
namespace {

using namespace qoz::com::kit::test;

TEST(KitPeer, ConnectsWithGuidsBoundOnBothSidesAndRefusesASecondConnect) {
  TPeer a, b;
  ASSERT_TRUE(Connect(a, b));
  const TGot* accepted = a.Find(ID_CONNECTION_REQUEST_ACCEPTED);
  const TGot* incoming = b.Find(ID_NEW_INCOMING_CONNECTION);
  EXPECT_EQ(accepted->guid, b.peer.GetMyGUID());
  EXPECT_EQ(accepted->address, b.Address());
  EXPECT_EQ(incoming->guid, a.peer.GetMyGUID());
  EXPECT_EQ(incoming->address, a.Address());
  EXPECT_NE(a.peer.GetMyGUID(), b.peer.GetMyGUID());
  EXPECT_EQ(a.peer.GetConnectionState(b.Address()), IS_CONNECTED);
  EXPECT_EQ(a.peer.GetConnectionState(AddressOrGUID(b.peer.GetMyGUID())), IS_CONNECTED);
  EXPECT_EQ(a.peer.GetSystemAddressFromGuid(b.peer.GetMyGUID()), b.Address());
  EXPECT_EQ(b.peer.GetGuidFromSystemAddress(a.Address()), a.peer.GetMyGUID());
  EXPECT_EQ(a.peer.NumberOfConnections(), 1);
  EXPECT_EQ(a.peer.Connect("127.0.0.1", b.Port(), nullptr, 0), ALREADY_CONNECTED_TO_ENDPOINT);
  EXPECT_EQ(a.peer.GetConnectionState(SystemAddress(0x7F000001u, 1)), IS_NOT_CONNECTED);
}

TEST(KitPeer, StartUpAndConnectFailures) {
  TPeer a;
  RakPeer second;
  SocketDescriptor same(a.Port(), "127.0.0.1");
  EXPECT_EQ(second.Startup(32, &same, 1), SOCKET_PORT_ALREADY_IN_USE);
  EXPECT_FALSE(second.IsActive());
  SocketDescriptor ten[10];
  EXPECT_EQ(second.Startup(32, ten, 10), INVALID_SOCKET_DESCRIPTORS);
  SocketDescriptor one(0, "127.0.0.1");
  EXPECT_EQ(second.Startup(kMaxConnections + 1, &one, 1), INVALID_MAX_CONNECTIONS);
  EXPECT_EQ(a.peer.Startup(32, &one, 1), RAKNET_ALREADY_STARTED);
  EXPECT_EQ(a.peer.Connect("127.0.0.1", 0, nullptr, 0), INVALID_PARAMETER);
  EXPECT_EQ(a.peer.Connect("127.0.0.1", 1, nullptr, 0, nullptr, 1), INVALID_PARAMETER);
  EXPECT_EQ(a.peer.Send("x", 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, SystemAddress(0x7F000001u, 1), false), 0u);

  // Nobody answers: after its attempts the application hears 17, with the address it asked for.
  TPeer silentPort;
  const u16 port = silentPort.Port();
  silentPort.peer.Shutdown(0);
  ASSERT_EQ(a.peer.Connect("127.0.0.1", port, nullptr, 0, nullptr, 0, 3, 100), CONNECTION_ATTEMPT_STARTED);
  EXPECT_EQ(a.peer.Connect("127.0.0.1", port, nullptr, 0), CONNECTION_ATTEMPT_ALREADY_IN_PROGRESS);
  ASSERT_TRUE(PumpUntil({&a}, [&] { return a.Find(ID_CONNECTION_ATTEMPT_FAILED) != nullptr; }, 3000));
  EXPECT_EQ(a.Find(ID_CONNECTION_ATTEMPT_FAILED)->address, SystemAddress(0x7F000001u, port));
  EXPECT_EQ(a.peer.GetConnectionState(SystemAddress(0x7F000001u, port)), IS_NOT_CONNECTED);
}

// A server peer takes more players than a client peer's 32: every one it was started for, each
// reachable by a send, and the one past them is refused with 20.
TEST(KitPeer, ServerPeerTakesAsManyConnectionsAsItWasStartedFor) {
  constexpr u32 kPlayers = 40;
  TPeer server(kPlayers, 1, kPlayers);
  // Every player here comes from 127.0.0.1: no bound per address.
  server.peer.SetMaximumConnectionsPerAddress(0);
  std::vector<std::unique_ptr<TPeer>> players;
  std::vector<TPeer*> all{&server};
  for (u32 k = 0; k <= kPlayers; ++k) {
    players.push_back(std::make_unique<TPeer>(0, 1, 1));
    all.push_back(players.back().get());
  }
  for (u32 k = 0; k < kPlayers; ++k)
    ASSERT_EQ(players[k]->peer.Connect("127.0.0.1", server.Port(), nullptr, 0), CONNECTION_ATTEMPT_STARTED);
  ASSERT_TRUE(PumpUntil(all, [&] { return server.Count(ID_NEW_INCOMING_CONNECTION) == kPlayers; }, 8000));
  TPeer& late = *players.back();
  ASSERT_EQ(late.peer.Connect("127.0.0.1", server.Port(), nullptr, 0), CONNECTION_ATTEMPT_STARTED);
  ASSERT_TRUE(PumpUntil(all, [&] { return late.Find(ID_NO_FREE_INCOMING_CONNECTIONS) != nullptr; }, 5000));
  EXPECT_EQ(server.peer.NumberOfConnections(), kPlayers);

  const u8 hello[2] = {ID_USER_PACKET_ENUM, 7};
  EXPECT_NE(server.peer.Send(reinterpret_cast<const char*>(hello), 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0,
                             AddressOrGUID(UNASSIGNED_SYSTEM_ADDRESS), true),
            0u);
  ASSERT_TRUE(PumpUntil(all, [&] {
    for (u32 k = 0; k < kPlayers; ++k)
      if (!players[k]->Find(ID_USER_PACKET_ENUM)) return false;
    return true;
  }, 8000));
}

TEST(KitPeer, RefusalsReachTheConnectingSide) {
  // A full peer: no incoming connections allowed, then one allowed and taken.
  TPeer closed(0), a, b;
  ASSERT_EQ(a.peer.Connect("127.0.0.1", closed.Port(), nullptr, 0), CONNECTION_ATTEMPT_STARTED);
  ASSERT_TRUE(PumpUntil({&a, &closed}, [&] { return a.Find(ID_NO_FREE_INCOMING_CONNECTIONS) != nullptr; }, 5000));
  EXPECT_EQ(closed.Count(ID_NEW_INCOMING_CONNECTION), 0u);

  TPeer one(1);
  ASSERT_TRUE(Connect(a, one));
  ASSERT_EQ(b.peer.Connect("127.0.0.1", one.Port(), nullptr, 0), CONNECTION_ATTEMPT_STARTED);
  ASSERT_TRUE(PumpUntil({&b, &one}, [&] { return b.Find(ID_NO_FREE_INCOMING_CONNECTIONS) != nullptr; }, 5000));
  EXPECT_EQ(one.Count(ID_NEW_INCOMING_CONNECTION), 1u);
  EXPECT_EQ(one.peer.NumberOfConnections(), 1);

  // Another checksum choice is another protocol: the attempt is refused with 25 at once, whichever
  // side checks sums (ENet could not link the two, and the attempts would only run out).
  RakPeer checked;
  SocketDescriptor d(0, "127.0.0.1");
  ASSERT_EQ(checked.Startup(true, true, 4, &d, 1), RAKNET_STARTED);
  checked.SetMaximumIncomingConnections(4);
  EXPECT_TRUE(checked.IsScramblingMessages());
  TPeer c;
  ASSERT_EQ(c.peer.Connect("127.0.0.1", checked.GetMyBoundAddress().port, nullptr, 0), CONNECTION_ATTEMPT_STARTED);
  ASSERT_TRUE(PumpUntil({&c}, [&] { return c.Find(ID_INCOMPATIBLE_PROTOCOL_VERSION) != nullptr; }, 3000));
  EXPECT_EQ(c.Find(ID_INCOMPATIBLE_PROTOCOL_VERSION)->address, SystemAddress(0x7F000001u, checked.GetMyBoundAddress().port));
  EXPECT_EQ(c.peer.GetConnectionState(SystemAddress(0x7F000001u, checked.GetMyBoundAddress().port)), IS_NOT_CONNECTED);
  // Whether a peer outside the fixture hears the id within the time, while the other one reads on.
  auto hears = [](RakPeer& peer, u8 id, const std::function<void()>& other, int seconds) {
    bool heard = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!heard && std::chrono::steady_clock::now() < end) {
      while (Packet* p = peer.Receive()) {
        heard = heard || p->data[0] == id;
        peer.DeallocatePacket(p);
      }
      other();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return heard;
  };
  ASSERT_EQ(checked.Connect("127.0.0.1", c.Port(), nullptr, 0), CONNECTION_ATTEMPT_STARTED);
  EXPECT_TRUE(hears(checked, ID_INCOMPATIBLE_PROTOCOL_VERSION, [&] { c.Pump(); }, 3));
  EXPECT_EQ(c.Count(ID_NEW_INCOMING_CONNECTION), 0u);
  // Two peers that both check sums meet, and each learns whether the other scrambles.
  RakPeer alsoChecked;
  ASSERT_EQ(alsoChecked.Startup(false, true, 4, &d, 1), RAKNET_STARTED);
  ASSERT_EQ(alsoChecked.Connect("127.0.0.1", checked.GetMyBoundAddress().port, nullptr, 0), CONNECTION_ATTEMPT_STARTED);
  ASSERT_TRUE(hears(alsoChecked, ID_CONNECTION_REQUEST_ACCEPTED, [&] {
    while (Packet* p = checked.Receive()) checked.DeallocatePacket(p);
  }, 5));
  EXPECT_TRUE(alsoChecked.GetConnectionScrambling(AddressOrGUID(checked.GetMyGUID())));
  EXPECT_FALSE(checked.GetConnectionScrambling(AddressOrGUID(alsoChecked.GetMyGUID())));
}

TEST(KitPeer, AGuidClaimedTwiceIsRefused) {
  // One peer with two sockets connects to the same system from both: the second connection claims
  // a GUID already connected and is refused.
  TPeer twoSockets(32, 2), b;
  ASSERT_TRUE(Connect(twoSockets, b, 0));
  twoSockets.got.clear();
  ASSERT_EQ(twoSockets.peer.Connect("127.0.0.1", b.Port(), nullptr, 0, nullptr, 1), ALREADY_CONNECTED_TO_ENDPOINT);
  // The same remote under another of its addresses: b's second socket.
  TPeer b2(32, 2);
  ASSERT_TRUE(Connect(twoSockets, b2, 0));
  twoSockets.got.clear();
  ASSERT_EQ(twoSockets.peer.Connect("127.0.0.1", b2.Port(1), nullptr, 0), CONNECTION_ATTEMPT_STARTED);
  ASSERT_TRUE(PumpUntil({&twoSockets, &b2}, [&] { return twoSockets.Find(ID_ALREADY_CONNECTED) != nullptr; }, 5000));
  EXPECT_EQ(twoSockets.Count(ID_CONNECTION_REQUEST_ACCEPTED), 0u);
  EXPECT_EQ(b2.Count(ID_NEW_INCOMING_CONNECTION), 1u);
  EXPECT_EQ(twoSockets.peer.NumberOfConnections(), 2);
  EXPECT_EQ(twoSockets.peer.GetConnectionState(SystemAddress(0x7F000001u, b2.Port(1))), IS_NOT_CONNECTED);
}

TEST(KitPeer, TwoPeersConnectingToEachOtherAtOnceKeepOneConnection) {
  for (int round = 0; round < 5; ++round) {
    TPeer a, b;
    ASSERT_EQ(a.peer.Connect("127.0.0.1", b.Port(), nullptr, 0), CONNECTION_ATTEMPT_STARTED);
    ASSERT_EQ(b.peer.Connect("127.0.0.1", a.Port(), nullptr, 0), CONNECTION_ATTEMPT_STARTED);
    auto up = [](const TPeer& p) { return p.Count(ID_CONNECTION_REQUEST_ACCEPTED) + p.Count(ID_NEW_INCOMING_CONNECTION); };
    ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return up(a) >= 1 && up(b) >= 1; }, 5000)) << round;
    PumpUntil({&a, &b}, [] { return false; }, 300);
    EXPECT_EQ(up(a), 1u) << round;
    EXPECT_EQ(up(b), 1u) << round;
    for (u8 bad : {ID_CONNECTION_ATTEMPT_FAILED, ID_ALREADY_CONNECTED, ID_DISCONNECTION_NOTIFICATION, ID_CONNECTION_LOST}) {
      EXPECT_EQ(a.Count(bad), 0u) << round << " " << int(bad);
      EXPECT_EQ(b.Count(bad), 0u) << round << " " << int(bad);
    }
    const char m[1] = {char(ID_USER_PACKET_ENUM)};
    ASSERT_NE(a.peer.Send(m, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(b.peer.GetMyGUID()), false), 0u);
    ASSERT_NE(b.peer.Send(m, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(a.peer.GetMyGUID()), false), 0u);
    ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return a.Find(ID_USER_PACKET_ENUM) && b.Find(ID_USER_PACKET_ENUM); }, 3000)) << round;
  }
}

TEST(KitPeer, ReliableAndUnreliableSendsByGuidAndAddress) {
  TPeer a, b;
  ASSERT_TRUE(Connect(a, b));
  BitStream bs;
  for (u32 k = 0; k < 50; ++k) {
    bs.Reset();
    bs.Write(u8(ID_USER_PACKET_GAME_MSG));
    bs.Write(k);
    ASSERT_NE(a.peer.Send(&bs, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(b.peer.GetMyGUID()), false), 0u);
  }
  const char unreliable[3] = {char(ID_USER_PACKET_ENUM), 'u', 'x'};
  ASSERT_NE(a.peer.Send(unreliable, 3, HIGH_PRIORITY, UNRELIABLE, 0, AddressOrGUID(b.Address()), false), 0u);
  // A big message goes in ENet's fragments and arrives whole.
  std::vector<char> big(20000, 'b');
  big[0] = char(ID_USER_PACKET_ENUM + 1);
  ASSERT_NE(a.peer.Send(big.data(), u32(big.size()), HIGH_PRIORITY, RELIABLE_ORDERED, 3, AddressOrGUID(b.Address()), false), 0u);
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] {
    return b.Count(ID_USER_PACKET_GAME_MSG) == 50 && b.Find(ID_USER_PACKET_ENUM) && b.Find(ID_USER_PACKET_ENUM + 1);
  }, 5000));
  u32 expected = 0;
  for (const TGot& g : b.got) {
    if (g.id != ID_USER_PACKET_GAME_MSG) continue;
    BitStream in(g.data.data(), u32(g.data.size()), false);
    u8 id;
    u32 k;
    ASSERT_TRUE(in.Read(id) && in.Read(k));
    EXPECT_EQ(k, expected++);
    EXPECT_EQ(g.guid, a.peer.GetMyGUID());
    EXPECT_EQ(g.address, a.Address());
  }
  EXPECT_EQ(b.Find(ID_USER_PACKET_ENUM + 1)->data.size(), big.size());
  // Channels past the kit's and reliabilities past its list are refused.
  EXPECT_EQ(a.peer.Send(unreliable, 3, HIGH_PRIORITY, RELIABLE, char(kOrderingChannels), AddressOrGUID(b.Address()), false), 0u);
  EXPECT_EQ(a.peer.Send(unreliable, 3, HIGH_PRIORITY, PacketReliability(9), 0, AddressOrGUID(b.Address()), false), 0u);
}

TEST(KitPeer, IdsOnlyThePeerMakesAreNotTakenFromTheWire) {
  TPeer a, b;
  ASSERT_TRUE(Connect(a, b));
  for (u8 id : {ID_DISCONNECTION_NOTIFICATION, ID_CONNECTION_LOST, ID_CONNECTION_REQUEST_ACCEPTED, ID_UNCONNECTED_PONG,
                ID_CONNECTION_GUID, ID_CONNECTED_PONG_NOTHREAD}) {
    const char forged[1] = {char(id)};
    a.peer.Send(forged, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(b.Address()), false);
  }
  const char marker[1] = {char(ID_USER_PACKET_ENUM)};
  a.peer.Send(marker, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(b.Address()), false);
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Find(ID_USER_PACKET_ENUM) != nullptr; }, 5000));
  EXPECT_EQ(b.Count(ID_DISCONNECTION_NOTIFICATION) + b.Count(ID_CONNECTION_LOST) + b.Count(ID_UNCONNECTED_PONG) +
                b.Count(ID_CONNECTION_GUID) + b.Count(ID_CONNECTED_PONG_NOTHREAD),
            0u);
  EXPECT_EQ(b.Count(ID_CONNECTION_REQUEST_ACCEPTED), 0u);
  EXPECT_EQ(b.peer.GetConnectionState(a.Address()), IS_CONNECTED);
}

TEST(KitPeer, AnApplicationThatDoesNotReadHoldsABoundedAmount) {
  TPeer a, b;
  ASSERT_TRUE(Connect(a, b));
  b.peer.SetMaximumWaitingBytes(64 * 1024);
  b.receiving = false;
  std::vector<char> kilobyte(1024, 'k');
  kilobyte[0] = char(ID_USER_PACKET_ENUM);
  for (int k = 0; k < 100; ++k)
    a.peer.Send(kilobyte.data(), 1024, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(b.Address()), false);
  ASSERT_TRUE(PumpUntil({&a}, [&] { return a.Find(ID_CONNECTION_LOST) != nullptr; }, 5000));
  b.receiving = true;
  ASSERT_TRUE(PumpUntil({&b}, [&] { return b.Find(ID_CONNECTION_LOST) != nullptr; }, 3000));
  EXPECT_LE(b.Count(ID_USER_PACKET_ENUM), 64u);
  EXPECT_EQ(b.got.back().id, ID_CONNECTION_LOST);
  // Read and given back, the room is there again.
  b.got.clear();
  a.got.clear();
  ASSERT_TRUE(Connect(a, b));
  a.peer.Send(kilobyte.data(), 1024, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(b.Address()), false);
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Find(ID_USER_PACKET_ENUM) != nullptr; }, 3000));
}

TEST(KitPeer, ClosingNotifiesTheOtherSideWith21) {
  TPeer a, b;
  ASSERT_TRUE(Connect(a, b));
  const char last[1] = {char(ID_USER_PACKET_ENUM)};
  a.peer.Send(last, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(b.Address()), false);
  a.peer.CloseConnection(AddressOrGUID(b.peer.GetMyGUID()), true);
  EXPECT_NE(a.peer.GetConnectionState(b.Address()), IS_CONNECTED);
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Find(ID_DISCONNECTION_NOTIFICATION) != nullptr; }, 5000));
  // What was sent before the close arrives before the notice.
  EXPECT_EQ(b.got.back().id, ID_DISCONNECTION_NOTIFICATION);
  EXPECT_TRUE(b.Find(ID_USER_PACKET_ENUM));
  EXPECT_EQ(b.Find(ID_DISCONNECTION_NOTIFICATION)->guid, a.peer.GetMyGUID());
  EXPECT_EQ(a.Count(ID_DISCONNECTION_NOTIFICATION), 0u);
  EXPECT_EQ(b.peer.NumberOfConnections(), 0);
  // And they can meet again.
  a.got.clear();
  b.got.clear();
  ASSERT_TRUE(Connect(a, b));
}

TEST(KitPeer, ShutdownWithABlockSendsTheNotice) {
  TPeer a, b;
  ASSERT_TRUE(Connect(a, b));
  a.peer.Shutdown(300);
  ASSERT_TRUE(PumpUntil({&b}, [&] { return b.Find(ID_DISCONNECTION_NOTIFICATION) != nullptr; }, 3000));
}

// Each time-out ends a connection with 22 on the side that waits.
TEST(KitPeer, TimeOutsEndSilentConnectionsWith22) {
  struct Case {
    const char* what;
    u32 connectionMs, noThreadMs, ackMs;
    bool remoteVanishes;  // else the remote's network thread runs on but its application stops
  } cases[] = {
      {"connection time-out", 800, 60000, 60000, true},
      {"acknowledgement time-out", 60000, 60000, 600, true},
      {"no-thread time-out", 60000, 1200, 60000, false},
  };
  for (const Case& c : cases) {
    TPeer a;
    auto b = std::make_unique<TPeer>();
    ASSERT_TRUE(Connect(a, *b)) << c.what;
    a.peer.SetTimeouts(c.connectionMs, c.noThreadMs, c.ackMs);
    // Traffic in flight, so that an acknowledgement is awaited.
    const char msg[2] = {char(ID_USER_PACKET_ENUM), 0};
    a.peer.Send(msg, 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(b->Address()), false);
    PumpUntil({&a, b.get()}, [&] { return b->Find(ID_USER_PACKET_ENUM) != nullptr; }, 2000);
    if (c.remoteVanishes) b->peer.Shutdown(0);
    else b->receiving = false;
    a.peer.Send(msg, 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(b->Address()), false);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(PumpUntil({&a}, [&] { return a.Find(ID_CONNECTION_LOST) != nullptr; }, 8000)) << c.what;
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(took, 6000) << c.what;
    EXPECT_EQ(a.Find(ID_CONNECTION_LOST)->guid, b->peer.GetMyGUID()) << c.what;
  }
}

TEST(KitPeer, TimeOutsPerSystemAndDefaults) {
  TPeer a, b;
  ASSERT_TRUE(Connect(a, b));
  a.peer.SetTimeouts(4000, 9000, 2000, AddressOrGUID(b.peer.GetMyGUID()));
  ASSERT_TRUE(PumpUntil({&a}, [&] { return a.peer.GetTimeoutTime(b.Address()) == 4000; }, 2000));
  EXPECT_EQ(a.peer.GetNoThreadTimeout(AddressOrGUID(b.Address())), 9000u);
  EXPECT_EQ(a.peer.GetTimeoutTime(SystemAddress()), RakPeer::kDefaultConnectionTimeoutMs);
  a.peer.SetTimeouts(7000, 0, 0);
  EXPECT_EQ(a.peer.GetTimeoutTime(SystemAddress()), 7000u);
  EXPECT_EQ(a.peer.GetDefaultNoThreadTimeout(), RakPeer::kDefaultNoThreadTimeoutMs);
  ASSERT_TRUE(PumpUntil({&a}, [&] { return a.peer.GetTimeoutTime(b.Address()) == 7000; }, 2000));
  EXPECT_TRUE(a.peer.IsNoThreadTimeoutActiveByDefault());
}

TEST(KitPeer, AConnectionThatSendsNoGuidIsDropped) {
  TPeer a;
  ASSERT_EQ(enet_initialize(), 0);
  ENetHost* raw = enet_host_create(nullptr, 1, 2, 0, 0);
  ASSERT_NE(raw, nullptr);
  ENetAddress target;
  enet_address_set_host_ip(&target, "127.0.0.1");
  target.port = a.Port();
  ENetPeer* link = enet_host_connect(raw, &target, 2, 0);
  ASSERT_NE(link, nullptr);
  bool connected = false, dropped = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(RakPeer::kGuidTimeoutMs + 3000);
  while (!dropped && std::chrono::steady_clock::now() < end) {
    ENetEvent event;
    while (enet_host_service(raw, &event, 5) > 0) {
      connected = connected || event.type == ENET_EVENT_TYPE_CONNECT;
      dropped = dropped || event.type == ENET_EVENT_TYPE_DISCONNECT;
      if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    }
    a.Pump();
  }
  EXPECT_TRUE(connected);
  EXPECT_TRUE(dropped);
  EXPECT_EQ(a.Count(ID_NEW_INCOMING_CONNECTION), 0u);
  enet_host_destroy(raw);
  enet_deinitialize();
}

// A raw UDP socket on a loopback address that sends the kit's unconnected pings and counts pongs.
struct TPinger {
  ENetSocket s = ENET_SOCKET_NULL;
  ENetAddress me{};
  u32 answers = 0;

  // port 0: any free port.
  bool Open(const char* address, u16 port) {
    s = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    ENetAddress local;
    enet_address_set_host_ip(&local, address);
    local.port = port;
    if (s == ENET_SOCKET_NULL || enet_socket_bind(s, &local) != 0) return false;
    enet_socket_set_option(s, ENET_SOCKOPT_NONBLOCK, 1);
    enet_socket_set_option(s, ENET_SOCKOPT_RCVBUF, 4 << 20);
    return enet_socket_get_address(s, &me) == 0;
  }
  ~TPinger() {
    if (s != ENET_SOCKET_NULL) enet_socket_destroy(s);
  }
  void Send(const u8* ping, u16 port) {
    ENetAddress target;
    enet_address_set_host_ip(&target, "127.0.0.1");
    target.port = port;
    ENetBuffer out{const_cast<u8*>(ping), 27};
    enet_socket_send(s, &target, &out, 1);
  }
  void Drain() {
    u8 answer[64];
    ENetBuffer buffer{answer, sizeof(answer)};
    ENetAddress from;
    for (;;) {
      buffer.dataLength = sizeof(answer);
      if (enet_socket_receive(s, &from, &buffer, 1) <= 0) return;
      ++answers;
    }
  }
};

TEST(KitPeer, HalfOpenConnectionsFromUnknownSendersExpireWithTheGuidTimeOut) {
  // Senders that start ENet's handshake and never finish it fill every ENet peer of the host; they
  // hold them no longer than a connection that sends no GUID, and a real connection gets in after.
  TPeer a(32, 1, 4);
  ASSERT_EQ(enet_initialize(), 0);
  // One real connect datagram, caught on a plain socket, is sent again from many sockets.
  TPinger catcher;
  ASSERT_TRUE(catcher.Open("127.0.0.1", 0));
  ENetHost* raw = enet_host_create(nullptr, 1, 2, 0, 0);
  ASSERT_NE(raw, nullptr);
  ASSERT_NE(enet_host_connect(raw, &catcher.me, 2, 0), nullptr);
  u8 connect[256];
  int length = 0;
  for (int tries = 0; tries < 500 && length <= 0; ++tries) {
    ENetEvent event;
    enet_host_service(raw, &event, 0);
    ENetBuffer buffer{connect, sizeof(connect)};
    ENetAddress from;
    length = enet_socket_receive(catcher.s, &from, &buffer, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_GT(length, 0);
  enet_host_destroy(raw);
  std::vector<std::unique_ptr<TPinger>> senders;
  for (u32 k = 0; k < a.peer.GetMaximumNumberOfPeers() + 8; ++k) {
    senders.push_back(std::make_unique<TPinger>());
    ASSERT_TRUE(senders.back()->Open("127.0.0.1", 0));
    ENetAddress target;
    enet_address_set_host_ip(&target, "127.0.0.1");
    target.port = a.Port();
    ENetBuffer out{connect, size_t(length)};
    enet_socket_send(senders.back()->s, &target, &out, 1);
  }
  // The real client tries again when an attempt fails, as a player's would: on a loaded machine its
  // first attempt may give up before the half-open places have expired. Three attempts are far more
  // than the time-out needs; a host that kept the half-open places for good refuses all of them.
  TPeer b;
  for (int attempt = 0; attempt < 3 && !b.Find(ID_CONNECTION_REQUEST_ACCEPTED); ++attempt) {
    b.got.clear();
    ASSERT_EQ(b.peer.Connect("127.0.0.1", a.Port(), nullptr, 0), CONNECTION_ATTEMPT_STARTED);
    EXPECT_TRUE(PumpUntil({&a, &b}, [&] { return b.Find(ID_CONNECTION_REQUEST_ACCEPTED) || b.Find(ID_CONNECTION_ATTEMPT_FAILED); }, 15000));
  }
  EXPECT_NE(b.Find(ID_CONNECTION_REQUEST_ACCEPTED), nullptr);
  enet_deinitialize();
}

TEST(KitPeer, UnconnectedPingIsAnsweredWithTimeSocketAndSeenAddress) {
  TPeer server(0), client(32, 3);
  ASSERT_TRUE(client.peer.Ping("127.0.0.1", server.Port(), false, 2));
  ASSERT_TRUE(PumpUntil({&client, &server}, [&] { return client.Find(ID_UNCONNECTED_PONG) != nullptr; }, 3000));
  const TGot& pong = *client.Find(ID_UNCONNECTED_PONG);
  ASSERT_EQ(pong.data.size(), 1u + 8 + 2 + 7);
  BitStream in(pong.data.data(), u32(pong.data.size()), false);
  u8 id;
  u64 time;
  u16 socket;
  SystemAddress seen;
  ASSERT_TRUE(in.Read(id) && in.Read(time) && in.Read(socket) && in.Read(seen));
  EXPECT_LE(time, GetTime());
  EXPECT_EQ(socket, 2);
  EXPECT_EQ(seen, client.Address(2));
  EXPECT_EQ(pong.address, server.Address());
  // Not connected: no GUID comes with it.
  EXPECT_FALSE(pong.guid.IsAssigned());

  // A ping that asks for open connections only is not answered by a peer that accepts nobody.
  client.got.clear();
  ASSERT_TRUE(client.peer.Ping("127.0.0.1", server.Port(), true, 0));
  TPeer open;
  ASSERT_TRUE(client.peer.Ping("127.0.0.1", open.Port(), true, 0));
  ASSERT_TRUE(PumpUntil({&client, &server, &open}, [&] { return client.Find(ID_UNCONNECTED_PONG) != nullptr; }, 3000));
  PumpUntil({&client}, [] { return false; }, 200);
  ASSERT_EQ(client.Count(ID_UNCONNECTED_PONG), 1u);
  EXPECT_EQ(client.Find(ID_UNCONNECTED_PONG)->address, open.Address());

  // From a connected system the pong carries that connection's GUID.
  client.got.clear();
  ASSERT_TRUE(Connect(client, open));
  ASSERT_TRUE(client.peer.Ping("127.0.0.1", open.Port(), false, 0));
  ASSERT_TRUE(PumpUntil({&client, &open}, [&] { return client.Find(ID_UNCONNECTED_PONG) != nullptr; }, 3000));
  EXPECT_EQ(client.Find(ID_UNCONNECTED_PONG)->guid, open.peer.GetMyGUID());
}

TEST(KitPeer, PingsAreAnsweredAtABoundedRatePerSource) {
  TPeer server;
  ASSERT_EQ(enet_initialize(), 0);
  TPinger a;
  ASSERT_TRUE(a.Open("127.0.0.1", 0));
  // The mark is the kit's own: take it from a real ping the client peer sends to this socket.
  TPeer client;
  ASSERT_TRUE(client.peer.Ping("127.0.0.1", a.me.port, false));
  u8 ping[64];
  ENetBuffer buffer{ping, sizeof(ping)};
  ENetAddress from;
  int n = 0;
  for (int tries = 0; tries < 500 && n <= 0; ++tries) {
    n = enet_socket_receive(a.s, &from, &buffer, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(n, 27);
  const u32 rate = RakPeer::kPingAnswersPerSource;
  // Sends from the pingers in turn, in short bursts drained as they go; answers the seconds taken.
  auto burst = [&](std::vector<TPinger*> pingers, u32 sent) {
    const auto start = std::chrono::steady_clock::now();
    for (u32 k = 0; k < sent; ++k) {
      pingers[k % pingers.size()]->Send(ping, server.Port());
      if (k % 32 == 31) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        for (TPinger* p : pingers) p->Drain();
      }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < end) {
      for (TPinger* p : pingers) p->Drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return seconds;
  };
  // One source, twice its rate in well under a second: about the rate comes back. Datagrams the
  // kernel drops on a busy machine only lower the count.
  burst({&a}, rate * 2);
  EXPECT_GT(a.answers, rate / 4);
  EXPECT_LT(a.answers, rate * 2 * 3 / 4);

  // Two sources that share a slot of the table, taking turns (127.0.1.1 on a's port lands on a's
  // slot): together they earn no more than one source does. The slot refills meanwhile.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  TPinger b;
  ASSERT_TRUE(b.Open("127.0.1.1", a.me.port));
  a.answers = 0;
  const double seconds = burst({&a, &b}, rate * 3);
  EXPECT_GT(a.answers + b.answers, rate / 4);
  EXPECT_LE(a.answers + b.answers, u32(rate * (1.2 + seconds)));
  enet_deinitialize();
}

TEST(KitPeer, AConnectMadeWhileAnIncomingConnectionWaitsForItsGuidIsKept) {
  // A connection that has not yet named its GUID holds a slot; a Connect made meanwhile takes
  // another one, and its attempt is carried out. A few rounds, each a moment after the peer took
  // the new connection.
  TPeer a;
  ASSERT_EQ(enet_initialize(), 0);
  std::vector<ENetHost*> raws;
  for (int round = 0; round < 3; ++round) {
    ENetHost* raw = enet_host_create(nullptr, 1, 2, 0, 0);
    ASSERT_NE(raw, nullptr);
    raws.push_back(raw);
    ENetAddress target;
    enet_address_set_host_ip(&target, "127.0.0.1");
    target.port = a.Port();
    ASSERT_NE(enet_host_connect(raw, &target, 2, 0), nullptr);
    bool connected = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!connected && std::chrono::steady_clock::now() < end) {
      ENetEvent event;
      while (!connected && enet_host_service(raw, &event, 1) > 0) connected = event.type == ENET_EVENT_TYPE_CONNECT;
    }
    ASSERT_TRUE(connected) << round;
    // The acknowledgement that completes the link on the peer's side.
    for (int k = 0; k < 5; ++k) {
      ENetEvent event;
      enet_host_service(raw, &event, 1);
    }
    TPeer b;
    a.got.clear();
    ASSERT_EQ(a.peer.Connect("127.0.0.1", b.Port(), nullptr, 0), CONNECTION_ATTEMPT_STARTED) << round;
    EXPECT_TRUE(PumpUntil({&a, &b}, [&] { return a.Find(ID_CONNECTION_REQUEST_ACCEPTED) != nullptr; }, 3000)) << round;
    EXPECT_TRUE(a.peer.IsConnected(b.Address())) << round;
  }
  for (ENetHost* raw : raws) enet_host_destroy(raw);
  enet_deinitialize();
}

TEST(KitPeer, PingFiguresAndStatisticsFillTheRecord) {
  TPeer a, b;
  ASSERT_TRUE(Connect(a, b));
  std::vector<char> kilobyte(1024, 'k');
  kilobyte[0] = char(ID_USER_PACKET_ENUM);
  for (int k = 0; k < 20; ++k)
    a.peer.Send(kilobyte.data(), 1024, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(b.Address()), false);
  RakNetStatistics sa, sb;
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] {
    return b.Count(ID_USER_PACKET_ENUM) == 20 && a.peer.GetStatistics(AddressOrGUID(b.Address()), &sa) &&
           sa.userBytesSentTotal >= 20 * 1024 && sa.bytesSentLastSecond > 0 && a.peer.GetAveragePing(b.Address()) >= 0 &&
           b.peer.GetStatistics(AddressOrGUID(a.Address()), &sb) && sb.bytesReceivedTotal >= 20 * 1024;
  }, 5000));
  EXPECT_GE(sa.bytesSentTotal, sa.userBytesSentTotal);
  // The round trip through both applications: a few milliseconds on loopback.
  EXPECT_GE(sa.gamePing, 0.0f);
  EXPECT_LT(sa.gamePing, 2000.0f);
  EXPECT_GE(sa.maxBytesSentPerSecond, sa.bytesSentLastSecond);
  EXPECT_GE(sb.messagesReceivedTotal, 20u);
  EXPECT_GE(a.peer.GetLastPing(b.Address()), 0);
  EXPECT_GE(a.peer.GetLowestPing(b.Address()), 0);
  EXPECT_GE(a.peer.GetAveragePingAll(), 0);
  EXPECT_EQ(a.peer.GetLastPing(SystemAddress(0x7F000001u, 1)), -1);
  EXPECT_FALSE(a.peer.GetStatistics(AddressOrGUID(SystemAddress(0x7F000001u, 1)), &sa));
}

TEST(KitPeer, SimulatorLossDropsUnreliableButNotReliable) {
  TPeer a, b;
  ASSERT_TRUE(Connect(a, b));
  b.peer.ApplyNetworkSimulator(0.5f, 0, 0);
  a.peer.ApplyNetworkSimulator(0, 20, 10);
  EXPECT_TRUE(b.peer.IsNetworkSimulatorActive());
  // One at a time, so that each leaves in a datagram of its own.
  for (u32 k = 0; k < 200; ++k) {
    const char u[2] = {char(ID_USER_PACKET_ENUM), char(k)};
    a.peer.Send(u, 2, HIGH_PRIORITY, UNRELIABLE, 0, AddressOrGUID(b.Address()), false);
    PumpUntil({&a, &b}, [] { return false; }, 1);
  }
  for (u32 k = 0; k < 40; ++k) {
    const char r[2] = {char(ID_USER_PACKET_GAME_MSG), char(k)};
    a.peer.Send(r, 2, HIGH_PRIORITY, RELIABLE_ORDERED, 1, AddressOrGUID(b.Address()), false);
  }
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Count(ID_USER_PACKET_GAME_MSG) == 40; }, 8000));
  PumpUntil({&a, &b}, [] { return false; }, 200);
  const size_t unreliable = b.Count(ID_USER_PACKET_ENUM);
  EXPECT_GT(unreliable, 10u);
  EXPECT_LT(unreliable, 190u);
  char next = 0;
  for (const TGot& g : b.got)
    if (g.id == ID_USER_PACKET_GAME_MSG) EXPECT_EQ(g.data[1], next++);
}

struct TRecordingPlugin : PluginInterface2 {
  std::vector<std::string> log;
  bool takeGameMessages = false;
  PluginInterface2* detachOnUpdate = nullptr;
  void OnAttach() override { log.push_back("attach"); }
  void OnDetach() override { log.push_back("detach"); }
  void Update() override {
    if (detachOnUpdate && detachOnUpdate->GetRakPeerInterface()) GetRakPeerInterface()->DetachPlugin(detachOnUpdate);
  }
  PluginReceiveResult OnReceive(Packet* p) override {
    log.push_back("packet " + std::to_string(p->data[0]));
    return takeGameMessages && p->data[0] == ID_USER_PACKET_GAME_MSG ? RR_STOP_PROCESSING_AND_DEALLOCATE : RR_CONTINUE_PROCESSING;
  }
  void OnNewConnection(const SystemAddress&, RakNetGUID, bool incoming) override {
    log.push_back(incoming ? "new incoming" : "new outgoing");
  }
  void OnClosedConnection(const SystemAddress&, RakNetGUID, PI2_LostConnectionReason reason) override {
    log.push_back("closed " + std::to_string(int(reason)));
  }
  u32 SendOwn(const AddressOrGUID& to) {
    const char m[1] = {char(ID_USER_PACKET_ENUM)};
    return SendUnified(m, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, to, false);
  }
};

TEST(KitPeer, PluginsSeePacketsConnectionsAndSendTheirOwn) {
  TPeer a, b;
  TRecordingPlugin pa, pb, later;
  a.peer.AttachPlugin(&pa);
  b.peer.AttachPlugin(&pb);
  pb.takeGameMessages = true;
  EXPECT_EQ(pa.log, std::vector<std::string>{"attach"});
  ASSERT_TRUE(Connect(a, b));
  EXPECT_EQ(pb.log.back(), "packet 19");
  const char game[1] = {char(ID_USER_PACKET_GAME_MSG)};
  a.peer.Send(game, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(b.Address()), false);
  ASSERT_NE(pa.SendOwn(AddressOrGUID(b.peer.GetMyGUID())), 0u);
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Find(ID_USER_PACKET_ENUM) != nullptr; }, 5000));
  // The plug-in took the game message: the application never saw it.
  EXPECT_EQ(b.Count(ID_USER_PACKET_GAME_MSG), 0u);
  EXPECT_NE(std::find(pb.log.begin(), pb.log.end(), "packet 129"), pb.log.end());
  EXPECT_NE(std::find(pb.log.begin(), pb.log.end(), "new incoming"), pb.log.end());
  EXPECT_NE(std::find(pa.log.begin(), pa.log.end(), "new outgoing"), pa.log.end());

  // A plug-in detached by another during a pass is not called after it, and hears its detach.
  b.peer.AttachPlugin(&later);
  pb.detachOnUpdate = &later;
  a.peer.Send(game, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(b.Address()), false);
  b.Pump();
  EXPECT_EQ(later.GetRakPeerInterface(), nullptr);
  const std::vector<std::string> laterLog = later.log;
  pb.detachOnUpdate = nullptr;
  a.peer.CloseConnection(AddressOrGUID(b.Address()), true);
  EXPECT_EQ(pa.log.back(), "closed 0");
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Find(ID_DISCONNECTION_NOTIFICATION) != nullptr; }, 5000));
  EXPECT_EQ(pb.log.back(), "packet 21");
  EXPECT_NE(std::find(pb.log.begin(), pb.log.end(), "closed 1"), pb.log.end());
  EXPECT_EQ(later.log, laterLog);
  EXPECT_EQ(later.log.back(), "detach");
  a.peer.DetachPlugin(&pa);
  EXPECT_EQ(pa.SendOwn(AddressOrGUID(b.Address())), 0u);
}

}  // namespace
}  // namespace qoz::com::kit

namespace qoz::com::kit {
namespace {

using namespace qoz::com::kit::test;

u32 OpenDescriptors() {
  u32 n = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++n;
    closedir(dir);
  }
  return n;
}

// Start-up and shut-down give back every descriptor they took, the many wake-ups of a connected
// pair's traffic included; a start-up that cannot make the thread's wake-up fails and takes nothing.
TEST(KitPeer, StartsAndShutDownsKeepNoDescriptorAndAFailedStartTakesNone) {
  const u32 before = OpenDescriptors();
  for (u32 round = 0; round < 20; ++round) {
    TPeer a, b;
    ASSERT_TRUE(Connect(a, b));
    for (u32 k = 0; k < 50; ++k) {
      const char m[2] = {char(ID_USER_PACKET_ENUM), char(k)};
      a.peer.Send(m, 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(b.Address()), false);
      ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Count(ID_USER_PACKET_ENUM) == k + 1; }, 5000));
    }
    a.peer.Shutdown(0);
    b.peer.Shutdown(0);
    ASSERT_EQ(a.peer.Startup(4, std::vector<SocketDescriptor>(1, SocketDescriptor(0, "127.0.0.1")).data(), 1), RAKNET_STARTED);
  }
  EXPECT_EQ(OpenDescriptors(), before);

  // Room for the host's socket, none for the wake-up.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  RakPeer peer;
  const SocketDescriptor d(0, "127.0.0.1");
  rlimit tight = saved;
  // The two lowest free numbers: the socket takes the first, the limit is the second.
  const int first = open("/dev/null", O_RDONLY), second = open("/dev/null", O_RDONLY);
  ASSERT_GE(first, 0);
  ASSERT_GT(second, first);
  close(first);
  close(second);
  tight.rlim_cur = rlim_t(second);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  const StartupResult result = peer.Startup(4, &d, 1);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(result, STARTUP_OTHER_FAILURE);
  EXPECT_FALSE(peer.IsActive());
  EXPECT_EQ(OpenDescriptors(), before);
  ASSERT_EQ(peer.Startup(4, &d, 1), RAKNET_STARTED);
}

// A plug-in that runs, in its next update, what the test gave it.
struct THookPlugin : PluginInterface2 {
  std::function<void()> next;
  void Update() override {
    if (!next) return;
    std::function<void()> run = std::move(next);
    next = nullptr;
    run();
  }
};

// What one message carries: where it went and its number there.
struct TSent {
  u8 channel;
  PacketReliability reliability;
  u32 number;
};

// Sends from a plug-in during Receive and from the application, in bursts past ENet's queue and
// through the simulator's delay, reach the other side in the order sent on every channel, all of
// the reliable ones, then the close's notice; a shut-down peer's sends arrive as a prefix.
TEST(KitPeer, SendsKeepTheirOrderPerChannelThroughEveryQueueAndBeforeTheClose) {
  // The close made in the plug-in's pass goes with its sends: one pass takes them all.
  enum EEnd { eClose, eCloseInPlugin, eShutdown, eNothing };
  const struct {
    u16 extraPing;
    EEnd end;
  } cases[] = {{0, eClose}, {0, eCloseInPlugin}, {0, eShutdown}, {0, eNothing},
               {25, eClose}, {25, eCloseInPlugin}, {25, eShutdown}, {25, eNothing}};
  const u8 channels[] = {0, 1, u8(kOrderingChannels - 1)};
  const PacketReliability reliabilities[] = {RELIABLE_ORDERED, RELIABLE, RELIABLE_SEQUENCED, UNRELIABLE_SEQUENCED, UNRELIABLE};
  constexpr u32 kMessages = 900;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.extraPing << " " << int(c.end));
    TPeer a, b;
    ASSERT_TRUE(Connect(a, b));
    THookPlugin hook;
    a.peer.AttachPlugin(&hook);
    if (c.extraPing) a.peer.ApplyNetworkSimulator(0, c.extraPing, 5);
    u32 counts[kOrderingChannels][NUMBER_OF_RELIABILITIES] = {};
    std::vector<char> bytes;
    auto send = [&](u32 k) {
      const u8 channel = channels[k % 3];
      const PacketReliability reliability = reliabilities[(k / 3) % 5];
      const TSent sent{channel, reliability, counts[channel][reliability]++};
      // Every seventh takes several of ENet's fragments.
      bytes.assign(k % 7 == 0 ? 2500 : 1 + sizeof(sent) + k % 40, 'm');
      bytes[0] = char(ID_USER_PACKET_ENUM);
      std::memcpy(bytes.data() + 1, &sent, sizeof(sent));
      ASSERT_NE(a.peer.Send(bytes.data(), u32(bytes.size()), HIGH_PRIORITY, reliability, char(channel), AddressOrGUID(b.Address()), false), 0u);
    };
    hook.next = [&] {
      for (u32 k = 0; k < kMessages / 2; ++k) send(k);
      if (c.end == eCloseInPlugin) a.peer.CloseConnection(AddressOrGUID(b.Address()), true);
    };
    a.Pump();
    ASSERT_FALSE(hook.next);
    for (u32 k = kMessages / 2; k < kMessages && c.end != eCloseInPlugin; ++k) {
      send(k);
      if (k % 100 == 0) a.Pump();
    }
    if (c.end == eClose) a.peer.CloseConnection(AddressOrGUID(b.Address()), true);
    if (c.end == eShutdown) a.peer.Shutdown(2000);
    // Without an end, until every reliable one arrived.
    u32 reliable = 0;
    for (const u8 channel : channels) reliable += counts[channel][RELIABLE_ORDERED] + counts[channel][RELIABLE];
    size_t looked = 0;
    u32 reliableGot = 0;
    ASSERT_TRUE(PumpUntil({&a, &b}, [&] {
      for (; looked < b.got.size(); ++looked) {
        const TGot& g = b.got[looked];
        PacketReliability r = UNRELIABLE;
        if (g.id == ID_USER_PACKET_ENUM && g.data.size() >= 1 + sizeof(TSent)) std::memcpy(&r, g.data.data() + 1 + offsetof(TSent, reliability), sizeof(r));
        reliableGot += r == RELIABLE_ORDERED || r == RELIABLE;
      }
      return c.end == eNothing ? reliableGot == reliable : b.Find(ID_DISCONNECTION_NOTIFICATION) != nullptr;
    }, 20000));

    u32 next[kOrderingChannels][NUMBER_OF_RELIABILITIES] = {};
    bool seenNotice = false;
    for (const TGot& g : b.got) {
      if (g.id == ID_DISCONNECTION_NOTIFICATION) seenNotice = true;
      if (g.id != ID_USER_PACKET_ENUM) continue;
      EXPECT_FALSE(seenNotice) << "a message after the notice";
      ASSERT_GE(g.data.size(), 1 + sizeof(TSent));
      TSent sent;
      std::memcpy(&sent, g.data.data() + 1, sizeof(sent));
      u32& expected = next[sent.channel][sent.reliability];
      if (sent.reliability == RELIABLE_ORDERED || sent.reliability == RELIABLE) EXPECT_EQ(sent.number, expected) << int(sent.channel);
      else if (sent.reliability != UNRELIABLE) EXPECT_GE(sent.number, expected) << int(sent.channel);
      expected = sent.number + 1;
    }
    // A shut-down peer may not have handed all to ENet; what it did arrives in order, as checked.
    if (c.end != eShutdown)
      for (const u8 channel : channels)
        for (const PacketReliability r : {RELIABLE_ORDERED, RELIABLE}) EXPECT_EQ(next[channel][r], counts[channel][r]) << int(channel);
    a.peer.DetachPlugin(&hook);
  }
}

// The wake-up a send owes the network thread is never lost: the thread sleeps a minute here, so a
// message that waits for it does not arrive within the test's bounds.
TEST(KitPeer, SendsWakeTheNetworkThreadWhateverWayReceiveEnds) {
  enum ECase { eInPluginThenNoReceive, eNestedReceive, eAfterAPluginThrew, eFromAnotherThread };
  for (const ECase which : {eInPluginThenNoReceive, eNestedReceive, eAfterAPluginThrew, eFromAnotherThread}) {
    SCOPED_TRACE(int(which));
    TPeer a, b;
    ASSERT_TRUE(Connect(a, b));
    THookPlugin hook;
    a.peer.AttachPlugin(&hook);
    a.peer.SetThreadSleepTime(60000);
    b.peer.SetThreadSleepTime(60000);
    // Nor does the silence end the connection first.
    a.peer.SetTimeouts(120000, 120000, 0);
    b.peer.SetTimeouts(120000, 120000, 0);
    // Time for both network threads to fall asleep (nothing is measured).
    PumpUntil({&a, &b}, [] { return false; }, 300);
    u8 sent = 0;
    auto send = [&] {
      const char m[2] = {char(ID_USER_PACKET_ENUM), char(++sent)};
      a.peer.Send(m, 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(b.Address()), false);
    };
    auto arrived = [&] { return PumpUntil({&b}, [&] { return b.Count(ID_USER_PACKET_ENUM) == sent; }, 20000); };
    bool whileReceiving = true;
    switch (which) {
      case eInPluginThenNoReceive:
        hook.next = send;
        a.Pump();
        break;
      case eNestedReceive:
        hook.next = [&] {
          hook.next = send;
          while (Packet* p = a.peer.Receive()) a.peer.DeallocatePacket(p);
          send();
        };
        a.Pump();
        break;
      case eAfterAPluginThrew:
        hook.next = [] { throw std::runtime_error("plug-in failed"); };
        EXPECT_THROW(a.peer.Receive(), std::runtime_error);
        send();
        break;
      case eFromAnotherThread:
        // Receive is held in the plug-in until the other thread's send arrived (or the bound).
        hook.next = [&] {
          std::thread other(send);
          other.join();
          whileReceiving = arrived();
        };
        a.Pump();
        break;
    }
    // No Receive on the sender from here on.
    EXPECT_TRUE(arrived());
    EXPECT_TRUE(whileReceiving);
    a.peer.DetachPlugin(&hook);
  }
}

// A peer with nothing to read waits out the time it is given; a connection arriving while it waits
// (to a peer whose network thread is quiet, nothing connected) ends the wait with its packet.
TEST(KitPeer, WaitForPacketEndsWithTheFirstPacket) {
  TPeer server;
  EXPECT_FALSE(server.peer.WaitForPacket(30));
  EXPECT_EQ(server.peer.Receive(), nullptr);
  TPeer client;
  ASSERT_EQ(client.peer.Connect("127.0.0.1", server.Port(), nullptr, 0), CONNECTION_ATTEMPT_STARTED);
  // The client's side goes on while the server waits.
  std::atomic<bool> stop{false};
  std::thread pump([&] {
    while (!stop.load()) {
      client.Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  bool came = false;
  for (int tries = 0; tries < 100 && !came; ++tries) came = server.peer.WaitForPacket(100);
  stop = true;
  pump.join();
  ASSERT_TRUE(came);
  server.Pump();
  EXPECT_NE(server.Find(ID_NEW_INCOMING_CONNECTION), nullptr);
}

}  // namespace
}  // namespace qoz::com::kit
