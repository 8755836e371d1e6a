// The room server under the floods one ordinary process can make on loopback, as a table: each row
// floods a host of its own (its frameworks, its peer on 127.0.0.1) and then shows a real player,
// from 127.0.0.1, connecting and logging in. Unidentified connections (ENet links that never send
// their GUID, from two addresses, more than the places), unfinished ENet handshakes (from four
// addresses, more than ENet's peers), silent logins (kit peers that connect and
// never log in, holding every player place), unconnected pings from 48 source addresses, and
// oversized invitations (every logged-in client a room of its own with all the slots there are,
// inviting every other with the longest subject and body the wire carries).
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KitPeerTest.h"
#include "RoomsTest.h"
#include "TextDoc.h"
#include "com/comPlayerInfo.h"
#include "com/kit/NatPunchthrough.h"
#include "com/kit/UDPProxyClient.h"
#include "com/rooms/RoomsPlugin.h"
#include "com/server/CRakNetServerModule.h"
#include "com/server/RoomServerFramework.h"
#include "support/GutRuntime.h"

namespace {
using namespace qoz;
using namespace qoz::com::kit;
namespace kt = qoz::com::kit::test;
using gut::CRakNetServerModule;
using qoz::test::Doc;
using TClock = std::chrono::steady_clock;

// A player: its peer and its rooms plug-in as a client of the server.
struct TPlayer : RoomsCallback {
  RoomsPlugin plugin;
  kt::TPeer peer;
  u32 login = ~0u, created = ~0u;
  u32 invitesAnswered = 0, invitesTaken = 0;
  // The longest subject and body of an invitation heard.
  u32 longestHeard = 0;
  TPlayer() {
    peer.peer.AttachPlugin(&plugin);
    plugin.AddRoomsCallback(this);
  }
  ~TPlayer() override { peer.peer.DetachPlugin(&plugin); }
  void Login_Callback(const SystemAddress&, Login_Func* r) override { login = r->resultCode; }
  void CreateRoom_Callback(const SystemAddress&, CreateRoom_Func* r) override { created = r->resultCode; }
  void SendInvite_Callback(const SystemAddress&, SendInvite_Func* r) override {
    ++invitesAnswered;
    invitesTaken += r->resultCode == REC_SUCCESS;
  }
  void RoomInvitationSent_Callback(const SystemAddress&, RoomInvitationSent_Notification* n) override {
    longestHeard = std::max({longestHeard, n->subject.GetLength(), n->body.GetLength()});
  }
};

struct RoomServerFlood : qoz::test::RuntimeTest {
  std::unique_ptr<CRakNetServerModule> host;

  void Start(const std::string& keys) {
    host = std::make_unique<CRakNetServerModule>();
    host->SetConsoleFd(-1);
    auto a = Doc("{ .Port 0 .EncripterMsgs 0 .HaveCheckSumMsg 0 .Plugings [ STATISTICS_SERVER ROOMS_SERVER ] " + keys +
                 " }");
    auto b = Doc("{ }");
    host->Configure(nullptr, a->root, b->root);
    ASSERT_EQ(host->mState, CRakNetServerModule::kRunning);
  }
  u16 Port() const { return host->mPeer->GetMyBoundAddress(0).port; }
  // Pumps the host and the given peers (and the flood's step) until done or the time runs out.
  bool Pump(std::vector<kt::TPeer*> peers, const std::function<bool()>& done, int ms,
            const std::function<void()>& step = nullptr) {
    return kt::PumpUntil(
        peers,
        [&] {
          host->Update();
          if (step) step();
          return done();
        },
        ms);
  }
  // A real player connects (again after a refusal, within the bound) and logs in.
  bool PlayerServed(const std::function<void()>& step, int ms) {
    TPlayer player;
    return LogIn(player, "quill", step, ms);
  }
  bool LogIn(TPlayer& player, const char* name, const std::function<void()>& step, int ms) {
    const auto end = TClock::now() + std::chrono::milliseconds(ms);
    while (TClock::now() < end) {
      player.peer.got.clear();
      const ConnectionAttemptResult attempt = player.peer.peer.Connect("127.0.0.1", Port(), nullptr, 0);
      if (attempt == ALREADY_CONNECTED_TO_ENDPOINT || attempt == CONNECTION_ATTEMPT_ALREADY_IN_PROGRESS) {
        // The refused attempt is still going away.
        Pump({&player.peer}, [] { return false; }, 50, step);
        continue;
      }
      if (attempt != CONNECTION_ATTEMPT_STARTED) return false;
      Pump({&player.peer},
           [&] {
             return player.peer.Find(ID_CONNECTION_REQUEST_ACCEPTED) || player.peer.Find(ID_NO_FREE_INCOMING_CONNECTIONS) ||
                    player.peer.Find(ID_CONNECTION_ATTEMPT_FAILED);
           },
           std::clamp(int(std::chrono::duration_cast<std::chrono::milliseconds>(end - TClock::now()).count()), 1, 3000),
           step);
      if (!player.peer.Find(ID_CONNECTION_REQUEST_ACCEPTED)) {
        Pump({&player.peer}, [] { return false; }, 200, step);
        continue;
      }
      player.plugin.SetServerAddress(SystemAddress(0x7F000001u, Port()));
      Login_Func login;
      login.userGuid = player.peer.peer.GetMyGUID();
      login.userName = name;
      login.userInfo = qoz::test::Rated(1000);
      if (!player.plugin.ExecuteFunc(&login)) return false;
      Pump({&player.peer}, [&] { return player.login != ~0u; }, 5000, step);
      return player.login == u32(REC_SUCCESS);
    }
    return false;
  }
};

// ENet links from one address that never send their GUID, kept serviced.
struct TRawLinks {
  ENetHost* host = nullptr;
  explicit TRawLinks(const char* address, u32 count, u16 port) {
    ENetAddress local;
    enet_address_set_host_ip(&local, address);
    local.port = 0;
    host = enet_host_create(&local, count, 2, 0, 0);
    if (!host) return;
    enet_address_set_host_ip(&target, "127.0.0.1");
    target.port = port;
    for (u32 k = 0; k < count; ++k) enet_host_connect(host, &target, 2, 0);
  }
  ~TRawLinks() {
    if (host) enet_host_destroy(host);
  }
  u32 Connected() {
    Service();
    u32 n = 0;
    for (size_t p = 0; host && p < host->peerCount; ++p) n += host->peers[p].state == ENET_PEER_STATE_CONNECTED;
    return n;
  }
  // A link the server drops is opened again at once, as a flooding process would.
  void Service() {
    ENetEvent event;
    while (host && enet_host_service(host, &event, 0) > 0) {
      if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
      if (event.type == ENET_EVENT_TYPE_DISCONNECT) enet_host_connect(host, &target, 2, 0);
    }
  }
  ENetAddress target{};
};

// ENet handshakes from several addresses that are never finished: each step starts more, with new
// connect ids from the same sockets, and nothing the server answers is ever acknowledged (the
// sockets are only written to), so each one holds an ENet peer of the server until it times out.
struct TRawHandshakes {
  std::vector<ENetHost*> hosts;
  ENetAddress target{};
  TRawHandshakes(u32 addresses, u16 port) {
    enet_address_set_host_ip(&target, "127.0.0.1");
    target.port = port;
    for (u32 k = 0; k < addresses; ++k) {
      ENetAddress local;
      enet_address_set_host_ip(&local, ("127.0.0." + std::to_string(2 + k)).c_str());
      local.port = 0;
      if (ENetHost* host = enet_host_create(&local, ENET_PROTOCOL_MAXIMUM_PEER_ID, 2, 0, 0)) hosts.push_back(host);
    }
  }
  ~TRawHandshakes() {
    for (ENetHost* host : hosts) enet_host_destroy(host);
  }
  void Start(u32 each) {
    for (ENetHost*& host : hosts) {
      for (u32 k = 0; k < each; ++k)
        if (!enet_host_connect(host, &target, 2, 0)) {
          // Every attempt of this host is taken: a host of its own on the same address goes on.
          ENetAddress local = host->address;
          local.port = 0;
          enet_host_destroy(host);
          host = enet_host_create(&local, ENET_PROTOCOL_MAXIMUM_PEER_ID, 2, 0, 0);
          if (!host) return;
        }
      enet_host_flush(host);
    }
  }
};

// Unconnected pings from many loopback addresses, sent by a thread of their own; answers counted.
struct TPingFlood {
  std::vector<ENetSocket> sockets;
  std::atomic<bool> stop{false};
  std::atomic<u64> sent{0}, answers{0};
  std::thread thread;
  // answered: the flood takes its answers as it goes (else it only sends, as fast as it can).
  TPingFlood(u32 sources, u16 port, const std::vector<u8>& ping, bool answered = true) {
    for (u32 k = 0; k < sources; ++k) {
      ENetSocket s = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
      ENetAddress local;
      enet_address_set_host_ip(&local, ("127.0.0." + std::to_string(2 + k)).c_str());
      local.port = 0;
      if (s == ENET_SOCKET_NULL || enet_socket_bind(s, &local) != 0) continue;
      enet_socket_set_option(s, ENET_SOCKOPT_NONBLOCK, 1);
      sockets.push_back(s);
    }
    thread = std::thread([this, port, ping, answered] {
      ENetAddress target;
      enet_address_set_host_ip(&target, "127.0.0.1");
      target.port = port;
      u8 answer[64];
      for (u64 k = 0; !stop.load(); ++k) {
        ENetSocket s = sockets[k % sockets.size()];
        ENetBuffer out{const_cast<u8*>(ping.data()), ping.size()};
        if (enet_socket_send(s, &target, &out, 1) > 0) ++sent;
        if (!answered) continue;
        ENetBuffer in{answer, sizeof answer};
        ENetAddress from;
        if (enet_socket_receive(s, &from, &in, 1) > 0) ++answers;
      }
    });
  }
  ~TPingFlood() { Stop(); }
  void Stop() {
    if (stop.exchange(true)) return;
    thread.join();
    u8 answer[64];
    for (ENetSocket s : sockets) {
      ENetBuffer in{answer, sizeof answer};
      ENetAddress from;
      while (enet_socket_receive(s, &from, &in, 1) > 0) ++answers;
      enet_socket_destroy(s);
    }
    sockets.clear();
  }
};

// The kit's ping, as a client peer sends it (its mark is the kit's own).
std::vector<u8> KitPing() {
  ENetSocket s = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
  ENetAddress local;
  enet_address_set_host_ip(&local, "127.0.0.1");
  local.port = 0;
  std::vector<u8> out;
  if (s == ENET_SOCKET_NULL || enet_socket_bind(s, &local) != 0) return out;
  ENetAddress me;
  enet_socket_get_address(s, &me);
  enet_socket_set_option(s, ENET_SOCKOPT_NONBLOCK, 1);
  kt::TPeer client;
  client.peer.Ping("127.0.0.1", me.port, false);
  u8 bytes[64];
  for (int tries = 0; tries < 500 && out.empty(); ++tries) {
    ENetBuffer buffer{bytes, sizeof bytes};
    ENetAddress from;
    const int n = enet_socket_receive(s, &from, &buffer, 1);
    if (n > 0) out.assign(bytes, bytes + n);
    else std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  enet_socket_destroy(s);
  return out;
}

TEST_F(RoomServerFlood, ARealPlayerIsServedUnderEveryFlood) {
  ASSERT_EQ(enet_initialize(), 0);
  struct Case {
    const char* flood;
    const char* keys;
    // Starts the flood against the port; answers the step that keeps it going.
    std::function<std::function<void()>(RoomServerFlood&, u16)> start;
    // What must hold of the flood once the player was served.
    std::function<void(RoomServerFlood&)> after;
    // How long the player may take.
    int ms = 15000;
  };
  std::vector<std::unique_ptr<TRawLinks>> links;
  std::unique_ptr<TRawHandshakes> handshakes;
  std::vector<std::unique_ptr<kt::TPeer>> silent;
  std::unique_ptr<TPingFlood> pings;
  std::vector<std::unique_ptr<TPlayer>> inviters;
  const std::string longest(65535, 'q');
  auto pumpInviters = [&] {
    for (auto& p : inviters) p->peer.Pump();
  };
  TClock::time_point floodStart;
  const std::vector<u8> ping = KitPing();
  ASSERT_FALSE(ping.empty());
  const Case cases[] = {
      {"unidentified connections", ".AllowedIncomingConnections 16 .AllowedProxyServersConnections 0 "
                                   ".AllowedConnectionsPerAddress 8",
       [&](RoomServerFlood& t, u16 port) {
         // Two addresses, forty links each: more than every place, and more than one address may hold.
         links.push_back(std::make_unique<TRawLinks>("127.0.0.2", 40, port));
         links.push_back(std::make_unique<TRawLinks>("127.0.0.3", 40, port));
         t.Pump({}, [&] { return links[0]->Connected() + links[1]->Connected() >= 16; }, 5000,
                [&] { links[0]->Service(), links[1]->Service(); });
         return std::function<void()>([&] { links[0]->Service(), links[1]->Service(); });
       },
       [&](RoomServerFlood&) { links.clear(); }},
      // Every ENet peer of the server (16 places and ENet's spares) is held by a handshake that is
      // never finished well before the first of them times out, and more keep coming. The player
      // must be served before that time-out would free any (so within 2.5 s of the flood's start).
      {"unfinished handshakes", ".AllowedIncomingConnections 16 .AllowedProxyServersConnections 0 "
                                ".AllowedOutgoingConnections 0 .AllowedConnectionsPerAddress 8",
       [&](RoomServerFlood& t, u16 port) {
         // Four addresses, eight each (one address's share): more than every ENet peer.
         handshakes = std::make_unique<TRawHandshakes>(4, port);
         handshakes->Start(8);
         t.Pump({}, [] { return false; }, 300, [&] { handshakes->Start(1); });
         return std::function<void()>([&] { handshakes->Start(1); });
       },
       [&](RoomServerFlood&) { handshakes.reset(); }, 2200},
      {"silent logins", ".AllowedIncomingConnections 4 .AllowedProxyServersConnections 0 .LoginTimeOut 1500",
       [&](RoomServerFlood& t, u16 port) {
         for (int k = 0; k < 4; ++k) {
           silent.push_back(std::make_unique<kt::TPeer>());
           EXPECT_EQ(silent.back()->peer.Connect("127.0.0.1", port, nullptr, 0), CONNECTION_ATTEMPT_STARTED);
         }
         t.Pump({}, [&] { return t.host->mPeer->NumberOfConnections() == 4; }, 5000, [&] {
           for (auto& p : silent) p->Pump();
         });
         return std::function<void()>([&] {
           for (auto& p : silent) p->Pump();
         });
       },
       [&](RoomServerFlood&) {
         // The silent ones were closed to make their places free.
         for (auto& p : silent) EXPECT_NE(p->Find(ID_DISCONNECTION_NOTIFICATION), nullptr);
         silent.clear();
       }},
      {"ping floods from many sources", ".AllowedIncomingConnections 16",
       [&](RoomServerFlood& t, u16 port) {
         pings = std::make_unique<TPingFlood>(48, port, ping);
         floodStart = TClock::now();
         t.Pump({}, [] { return false; }, 1500);
         return std::function<void()>(nullptr);
       },
       [&](RoomServerFlood&) {
         const double seconds = std::chrono::duration<double>(TClock::now() - floodStart).count();
         pings->Stop();
         // The answers stay within the peer's bound over all sources (a second's worth to start
         // with), however many were sent.
         EXPECT_LE(double(pings->answers.load()), RakPeer::kPingAnswersTotal * (1.0 + seconds) * 1.1);
         pings.reset();
       }},
      {"oversized invitations", ".AllowedIncomingConnections 16",
       [&](RoomServerFlood& t, u16 port) {
         (void)port;
         EXPECT_EQ(t.host->mRoomServer->GetPlugin()->roomsContainer.AddTitle("QUILLBRAWLER"), REC_SUCCESS);
         constexpr int kClients = 6;
         for (int k = 0; k < kClients; ++k) {
           inviters.push_back(std::make_unique<TPlayer>());
           const std::string name = "inviter" + std::to_string(k);
           EXPECT_TRUE(t.LogIn(*inviters.back(), name.c_str(), pumpInviters, 10000));
         }
         for (auto& p : inviters) {
           CreateRoom_Func room;
           room.userGuid = p->peer.peer.GetMyGUID();
           room.gameIdentifier = "QUILLBRAWLER";
           room.networkedRoomCreationParameters.roomName = RakString::FormatString("room %llu", room.userGuid.g);
           room.networkedRoomCreationParameters.slots = {60000, 0, 0};
           room.userInfo = qoz::test::Rated(1000);
           EXPECT_TRUE(p->plugin.ExecuteFunc(&room));
         }
         t.Pump({}, [&] {
           for (auto& p : inviters)
             if (p->created == ~0u) return false;
           return true;
         }, 10000, pumpInviters);
         for (auto& p : inviters) {
           EXPECT_EQ(p->created, u32(REC_SUCCESS));
           for (auto& other : inviters) {
             if (other == p) continue;
             SendInvite_Func invite;
             invite.userGuid = p->peer.peer.GetMyGUID();
             invite.inviteeGuid = other->peer.peer.GetMyGUID();
             invite.subject = longest.c_str();
             invite.body = longest.c_str();
             EXPECT_TRUE(p->plugin.ExecuteFunc(&invite));
           }
         }
         t.Pump({}, [&] {
           for (auto& p : inviters)
             if (p->invitesAnswered < kClients - 1 || p->longestHeard == 0) return false;
           return true;
         }, 20000, pumpInviters);
         return std::function<void()>(pumpInviters);
       },
       [&](RoomServerFlood& t) {
         // Every invitation was taken, and what the server keeps of them (and tells the invitees) is
         // the bounded text, not the texts sent.
         dtl::vector<Room*> all;
         t.host->mRoomServer->GetPlugin()->roomsContainer.GetPerGameRoomsContainer("QUILLBRAWLER")->GetAllRooms(all);
         u64 held = 0, invites = 0;
         for (Room* room : all)
           for (const InvitedUser& invite : room->inviteList) {
             held += invite.subject.GetLength() + invite.body.GetLength();
             ++invites;
           }
         for (auto& p : inviters) {
           EXPECT_EQ(p->invitesTaken, inviters.size() - 1);
           EXPECT_GT(p->longestHeard, 0u);
           EXPECT_LE(p->longestHeard, InvitedUser::kMaxTextBytes);
         }
         EXPECT_EQ(invites, inviters.size() * (inviters.size() - 1));
         EXPECT_LE(held, invites * 2 * InvitedUser::kMaxTextBytes);
         inviters.clear();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flood);
    Start(c.keys);
    const std::function<void()> step = c.start(*this, Port());
    EXPECT_TRUE(PlayerServed(step, c.ms));
    c.after(*this);
    host->Stop();
    host.reset();
  }
  enet_deinitialize();
}

}  // namespace

namespace {

// Players and proxy servers count against places of their own: with two player places and two for
// proxy servers the peer takes four connections, and a third player that logs in is closed while the
// first two stay.
TEST_F(RoomServerFlood, PlayersHoldOnlyThePlayersPlaces) {
  ASSERT_EQ(enet_initialize(), 0);
  Start(".AllowedIncomingConnections 2 .AllowedProxyServersConnections 2");
  std::vector<std::unique_ptr<TPlayer>> players;
  std::vector<kt::TPeer*> peers;
  for (int k = 0; k < 3; ++k) {
    players.push_back(std::make_unique<TPlayer>());
    peers.push_back(&players.back()->peer);
    const std::string name = "player" + std::to_string(k);
    EXPECT_TRUE(LogIn(*players.back(), name.c_str(), nullptr, 10000)) << name;
  }
  const SystemAddress server(0x7F000001u, Port());
  auto connected = [&](TPlayer& p) { return p.peer.peer.IsConnected(AddressOrGUID(server)); };
  Pump(peers, [&] { return !connected(*players[2]); }, 5000);
  EXPECT_TRUE(connected(*players[0]));
  EXPECT_TRUE(connected(*players[1]));
  EXPECT_FALSE(connected(*players[2]));
  EXPECT_NE(players[2]->peer.Find(ID_DISCONNECTION_NOTIFICATION), nullptr);
  host->Stop();
  host.reset();
  enet_deinitialize();
}

}  // namespace

namespace {

// Connected traffic gets through a ping flood faster than the peer's thread can read: the system
// drops the pings the peer cannot use before they reach its socket, so the receive buffer the
// connected systems' datagrams wait in does not fill with them. Three threads send pings from 48
// addresses as fast as they can while a connected client sends unreliable messages; the pings the
// server's thread reads are counted by a plug-in that hears its traffic.
TEST(KitPingFlood, ConnectedTrafficGetsThroughAFlood) {
  ASSERT_EQ(enet_initialize(), 0);
  const std::vector<u8> ping = KitPing();
  ASSERT_FALSE(ping.empty());
  kt::TPeer server(64, 1, 64), client;
  ASSERT_TRUE(kt::Connect(client, server));
  // What the server's thread reads of the flood.
  struct TReads : PluginInterface2 {
    std::atomic<u64> pings{0};
    bool UsesReliabilityLayer() const override { return true; }
    void OnDirectSocketReceive(const u8* data, u32 bits, const SystemAddress&, const SystemAddress&) override {
      if (bits == 27 * 8 && data[0] == ID_UNCONNECTED_PING) ++pings;
    }
  } reads;
  server.peer.AttachPlugin(&reads);
  const auto floodStart = TClock::now();
  std::vector<std::unique_ptr<TPingFlood>> floods;
  for (int k = 0; k < 3; ++k) floods.push_back(std::make_unique<TPingFlood>(16, server.Port(), ping, false));
  kt::PumpUntil({&server, &client}, [] { return false; }, 300);
  constexpr u32 kMessages = 3000;
  const u8 kMark = ID_USER_PACKET_ENUM + 7;
  u8 message[32] = {kMark};
  // The messages go in batches a receive buffer holds many times over, each batch waiting (a
  // bounded time) for the last to arrive: on a loaded machine the server's thread may not run for a
  // while, and a buffer the system keeps free of pings holds the batch until it does, where one
  // full of pings drops it.
  constexpr u32 kBatch = 30;
  for (u32 k = 0; k < kMessages; ++k) {
    client.peer.Send(reinterpret_cast<const char*>(message), sizeof message, HIGH_PRIORITY, UNRELIABLE, 0,
                     AddressOrGUID(server.Address()), false);
    if (k % kBatch == kBatch - 1) kt::PumpUntil({&server, &client}, [&] { return server.Count(kMark) > k; }, 250);
  }
  kt::PumpUntil({&server, &client}, [&] { return server.Count(kMark) == kMessages; }, 1500);
  u64 sent = 0;
  for (auto& f : floods) {
    f->Stop();
    sent += f->sent.load();
  }
  const double seconds = std::chrono::duration<double>(TClock::now() - floodStart).count();
  server.peer.DetachPlugin(&reads);
  std::printf("pings sent %llu, read %llu in %.2f s, messages through %zu of %u\n", (unsigned long long)sent,
              (unsigned long long)reads.pings.load(), seconds, server.Count(kMark), kMessages);
  // The pings read stay near the share the answers can use (twice their budget a second, with a
  // window's worth more while the shedding starts), whatever the flood sends.
  constexpr double kShare = RakPeer::kPingsReadPerWindow * 1000.0 / RakPeer::kPingWindowMs;
  EXPECT_LE(double(reads.pings.load()), 2 * kShare * (seconds + 0.1));
  EXPECT_GE(server.Count(kMark), kMessages * 9 / 10);
  floods.clear();
  enet_deinitialize();
}

}  // namespace

namespace {

// The punch-through and proxy modes of the host under the floods that concern every mode:
// unidentified connections from two addresses (more than the places), kit peers of one address
// (more than its share) and unconnected pings from 48 addresses. Then two players of 127.0.0.1
// connect, and one asks the mode for what it gives: a punch toward the other (both ends succeed), or
// a forwarding to it.
struct TModePlayer {
  kt::TPeer peer;
  NatPunchthroughClient punches;
  UDPProxyClient proxy;
  struct TResults : UDPProxyClientResultHandler {
    u32 success = 0, failed = 0;
    void OnForwardingRequested(const RakNetGUID&) override {}
    void OnForwardingSuccess(const RakNetGUID&, const SystemAddress&, u16, u16) override { ++success; }
    void OnForwardingRestart(const RakNetGUID&) override { ++failed; }
    void OnForwardingNotification(const RakNetGUID&, const SystemAddress&, u16, u16) override {}
    void OnNoServersOnline(const RakNetGUID&) override { ++failed; }
    void OnRecipientNotConnected(const RakNetGUID&) override { ++failed; }
    void OnAllServersBusy(const RakNetGUID&) override { ++failed; }
    void OnForwardingInProgress(const RakNetGUID&) override { ++failed; }
  } results;
  TModePlayer() {
    peer.peer.AttachPlugin(&punches);
    peer.peer.AttachPlugin(&proxy);
    proxy.SetResultHandler(&results);
  }
  ~TModePlayer() {
    peer.peer.DetachPlugin(&proxy);
    peer.peer.DetachPlugin(&punches);
  }
  bool Succeeded(const RakNetGUID& other) const {
    for (const kt::TGot& g : peer.got)
      if (g.id == ID_NAT_PUNCHTHROUGH_SUCCEEDED && g.guid == other) return true;
    return false;
  }
};

struct ModeFlood : RoomServerFlood {
  // Connects (again after a refusal, within the bound) to the host.
  bool Join(TModePlayer& player, const std::function<void()>& step, int ms) {
    const auto end = TClock::now() + std::chrono::milliseconds(ms);
    const SystemAddress server(0x7F000001u, Port());
    while (TClock::now() < end) {
      player.peer.got.clear();
      const ConnectionAttemptResult attempt = player.peer.peer.Connect("127.0.0.1", Port(), nullptr, 0);
      if (attempt == ALREADY_CONNECTED_TO_ENDPOINT && player.peer.peer.IsConnected(AddressOrGUID(server))) return true;
      if (attempt != CONNECTION_ATTEMPT_STARTED) {
        Pump({&player.peer}, [] { return false; }, 50, step);
        continue;
      }
      Pump({&player.peer}, [&] {
        return player.peer.Find(ID_CONNECTION_REQUEST_ACCEPTED) || player.peer.Find(ID_NO_FREE_INCOMING_CONNECTIONS) ||
               player.peer.Find(ID_CONNECTION_ATTEMPT_FAILED);
      }, 3000, step);
      if (player.peer.Find(ID_CONNECTION_REQUEST_ACCEPTED)) return true;
      Pump({&player.peer}, [] { return false; }, 200, step);
    }
    return false;
  }
};

TEST_F(ModeFlood, PunchesAndForwardingsAreServedUnderEveryFlood) {
  ASSERT_EQ(enet_initialize(), 0);
  WriteFile("proxy.secret", "proxy-secret-0123456789");
  const std::string secret = mTmp / "proxy.secret";
  chmod(secret.c_str(), 0600);
  const std::vector<u8> ping = KitPing();
  ASSERT_FALSE(ping.empty());
  struct Mode {
    const char* name;
    std::string plugins;
    // Asks the mode for its service between the two players; answers whether it was given.
    std::function<bool(ModeFlood&, TModePlayer&, TModePlayer&, const std::function<void()>&)> serve;
  };
  const Mode modes[] = {
      {"punch-through", "NAT_PUNCHTHROUGH_SERVER",
       [](ModeFlood& t, TModePlayer& a, TModePlayer& b, const std::function<void()>& step) {
         const SystemAddress server(0x7F000001u, t.Port());
         b.punches.SetFacilitator(server);
         if (!a.punches.OpenNAT(b.peer.peer.GetMyGUID(), server)) return false;
         return t.Pump({&a.peer, &b.peer}, [&] { return a.Succeeded(b.peer.peer.GetMyGUID()) && b.Succeeded(a.peer.peer.GetMyGUID()); },
                       10000, step);
       }},
      {"proxy", "UDP_PROXY_COORDINATOR UDP_PROXY_SERVER",
       [](ModeFlood& t, TModePlayer& a, TModePlayer& b, const std::function<void()>& step) {
         const SystemAddress server(0x7F000001u, t.Port());
         // The proxy server joins the coordinator of its own process on the host's first updates.
         t.Pump({}, [] { return false; }, 100, step);
         if (!a.proxy.RequestForwarding(server, b.peer.peer.GetMyGUID(), 600000, 0, 0xFFFF)) return false;
         t.Pump({&a.peer, &b.peer}, [&] { return a.results.success + a.results.failed > 0; }, 10000, step);
         return a.results.success == 1;
       }},
  };
  struct Flood {
    const char* name;
    std::function<std::function<void()>(ModeFlood&, u16)> start;
    std::function<void()> stop;
  };
  std::vector<std::unique_ptr<TRawLinks>> links;
  std::vector<std::unique_ptr<RakPeer>> oneAddress;
  std::unique_ptr<TPingFlood> pings;
  const Flood floods[] = {
      {"unidentified connections",
       [&](ModeFlood& t, u16 port) {
         links.push_back(std::make_unique<TRawLinks>("127.0.0.2", 40, port));
         links.push_back(std::make_unique<TRawLinks>("127.0.0.3", 40, port));
         auto step = [&] { links[0]->Service(), links[1]->Service(); };
         t.Pump({}, [&] { return links[0]->Connected() + links[1]->Connected() >= 16; }, 5000, step);
         return std::function<void()>(step);
       },
       [&] { links.clear(); }},
      {"kit peers of one address",
       [&](ModeFlood& t, u16 port) {
         for (int k = 0; k < 24; ++k) {
           auto p = std::make_unique<RakPeer>();
           SocketDescriptor d(0, "127.0.0.2");
           EXPECT_EQ(p->Startup(2, &d, 1), RAKNET_STARTED);
           p->Connect("127.0.0.1", port, nullptr, 0);
           oneAddress.push_back(std::move(p));
         }
         auto step = [&] {
           for (auto& p : oneAddress)
             while (Packet* packet = p->Receive()) p->DeallocatePacket(packet);
         };
         t.Pump({}, [&] { return t.host->mPeer->NumberOfConnections() >= 8; }, 5000, step);
         t.Pump({}, [] { return false; }, 500, step);
         // The address holds its share, no more.
         EXPECT_EQ(t.host->mPeer->NumberOfConnections(), 8u);
         return std::function<void()>(step);
       },
       [&] { oneAddress.clear(); }},
      {"ping floods from many sources",
       [&](ModeFlood& t, u16 port) {
         pings = std::make_unique<TPingFlood>(48, port, ping);
         t.Pump({}, [] { return false; }, 500);
         return std::function<void()>(nullptr);
       },
       [&] { pings.reset(); }},
  };
  for (const Mode& mode : modes)
    for (const Flood& flood : floods) {
      SCOPED_TRACE(std::string(mode.name) + ", " + flood.name);
      host = std::make_unique<CRakNetServerModule>();
      host->SetConsoleFd(-1);
      auto a = Doc("{ .Port 0 .EncripterMsgs 0 .HaveCheckSumMsg 0 .Plugings [ STATISTICS_SERVER " + mode.plugins +
                   " ] .ProxyCoordinatorSecretFile \"" + secret +
                   "\" .AllowedIncomingConnections 16 .AllowedProxyServersConnections 0 .AllowedConnectionsPerAddress 8 }");
      auto b = Doc("{ }");
      host->Configure(nullptr, a->root, b->root);
      ASSERT_EQ(host->mState, CRakNetServerModule::kRunning);
      const std::function<void()> step = flood.start(*this, Port());
      TModePlayer first, second;
      EXPECT_TRUE(Join(first, step, 15000));
      EXPECT_TRUE(Join(second, step, 15000));
      EXPECT_TRUE(mode.serve(*this, first, second, step));
      flood.stop();
      host->Stop();
      host.reset();
    }
  enet_deinitialize();
}

}  // namespace

namespace {

// A hosting client's peer, as the game starts it (32 connections over 9 sockets, 32 incoming, the
// kit's default bound per address), under links that never send their GUID from two addresses,
// more than every place and reopened as soon as they are dropped: a player still connects, and
// so does a second one on another of the peer's sockets.
TEST(KitLinkFlood, AHostingPeerStillTakesItsPlayers) {
  ASSERT_EQ(enet_initialize(), 0);
  kt::TPeer host(32, 9, 32);
  std::vector<std::unique_ptr<TRawLinks>> links;
  links.push_back(std::make_unique<TRawLinks>("127.0.0.2", 40, host.Port(0)));
  links.push_back(std::make_unique<TRawLinks>("127.0.0.3", 40, host.Port(0)));
  auto service = [&] {
    for (auto& l : links) l->Service();
  };
  auto pump = [&](std::vector<kt::TPeer*> peers, const std::function<bool()>& done, int ms) {
    return kt::PumpUntil(peers, [&] {
      service();
      return done();
    }, ms);
  };
  pump({&host}, [&] { return links[0]->Connected() + links[1]->Connected() >= 32; }, 5000);
  kt::TPeer first, second;
  for (const auto& [who, socket] : {std::pair{&first, 0u}, std::pair{&second, 5u}}) {
    kt::TPeer* player = who;
    bool in = false;
    const auto end = TClock::now() + std::chrono::seconds(15);
    while (!in && TClock::now() < end) {
      player->got.clear();
      const ConnectionAttemptResult attempt = player->peer.Connect("127.0.0.1", host.Port(socket), nullptr, 0);
      if (attempt != CONNECTION_ATTEMPT_STARTED) {
        pump({&host, player}, [] { return false; }, 50);
        continue;
      }
      pump({&host, player}, [&] {
        return player->Find(ID_CONNECTION_REQUEST_ACCEPTED) || player->Find(ID_NO_FREE_INCOMING_CONNECTIONS) ||
               player->Find(ID_CONNECTION_ATTEMPT_FAILED);
      }, 3000);
      in = player->Find(ID_CONNECTION_REQUEST_ACCEPTED) != nullptr;
    }
    EXPECT_TRUE(in) << "socket " << socket;
  }
  links.clear();
  enet_deinitialize();
}

// The same peer under ENet handshakes that are never finished, on its first socket, from four
// addresses at the kit's bound per address each: more than the socket's ENet peers, started again
// all along. A player connects to that socket before the first of them would time out.
TEST(KitHandshakeFlood, AHostingPeerStillTakesItsPlayers) {
  ASSERT_EQ(enet_initialize(), 0);
  kt::TPeer host(32, 9, 32);
  TRawHandshakes handshakes(4, host.Port(0));
  handshakes.Start(RakPeer::kDefaultConnectionsPerAddress);
  const auto floodStart = TClock::now();
  kt::PumpUntil({&host}, [&] {
    handshakes.Start(1);
    return TClock::now() - floodStart > std::chrono::milliseconds(300);
  }, 1000);
  kt::TPeer player;
  ASSERT_EQ(player.peer.Connect("127.0.0.1", host.Port(0), nullptr, 0), CONNECTION_ATTEMPT_STARTED);
  kt::PumpUntil({&host, &player}, [&] {
    handshakes.Start(1);
    return player.Find(ID_CONNECTION_REQUEST_ACCEPTED) || player.Find(ID_NO_FREE_INCOMING_CONNECTIONS) ||
           player.Find(ID_CONNECTION_ATTEMPT_FAILED) || TClock::now() - floodStart > std::chrono::milliseconds(2500);
  }, 3000);
  EXPECT_NE(player.Find(ID_CONNECTION_REQUEST_ACCEPTED), nullptr);
  enet_deinitialize();
}

}  // namespace
