// Direct peer connections between kit peers on 127.0.0.1: the methods one by one, the confirmation,
// what waits for its peer, and packets that say too little.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "KitPeerTest.h"
#include "com/game_session/CDirectConnet_RakNet.h"
#include "com/kit/BitStream.h"
#include "com/kit/NatPunchthrough.h"
#include "com/kit/NatTypeDetection.h"
#include "sal/clock.h"

namespace {
using namespace qoz;
using namespace qoz::com;
using namespace qoz::com::kit;
using namespace qoz::com::kit::test;

struct TOwner : IDirectConnectOwner {
  RakPeer* peer = nullptr;
  SystemAddress server;
  bool off[3] = {false, false, false};
  bool reachable = false;
  std::vector<TResultConexion> results;
  RakPeer* GetPeer() override { return peer; }
  SystemAddress GetServerAddress() override { return server; }
  bool IsMethodOff(u32 method) override { return method < 3 && off[method]; }
  bool GetNatPunchFlag() override { return false; }
  bool IsUPnPReachable(u32, u16) override { return reachable; }
  void OnTResultConexion(const TResultConexion& r) override { results.push_back(r); }
};

// A peer with its component, fed as the back end feeds it: every packet, then an update.
struct TSide {
  TPeer kit;
  TOwner owner;
  CDirectConnet_RakNet direct;
  std::vector<TGot> app;
  TSide() {
    owner.peer = &kit.peer;
    direct.Init(&owner);
  }
  void Pump() {
    while (Packet* p = kit.peer.Receive()) {
      direct.OnPacket(p);
      app.push_back({p->data[0], std::vector<u8>(p->data, p->data + p->length), p->systemAddress, p->guid});
      kit.peer.DeallocatePacket(p);
    }
    direct.Update();
  }
  RakNetGUID Guid() const { return kit.peer.GetMyGUID(); }
};

bool PumpSides(std::vector<TSide*> sides, std::vector<TPeer*> others, const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    for (TSide* s : sides) s->Pump();
    for (TPeer* p : others) p->Pump();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

CDirectConnet_RakNet::TPortLists Ports(std::vector<u16> first, std::vector<u16> third = {}) {
  CDirectConnet_RakNet::TPortLists p;
  for (u16 v : first) p.lists[0].push_back(v);
  for (u16 v : third) p.lists[2].push_back(v);
  return p;
}

Packet* MakePacket(std::vector<u8> bytes, const RakNetGUID& guid, const SystemAddress& address) {
  Packet* p = RakPeer::AllocatePacket(u32(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), p->data);
  p->guid = guid;
  p->systemAddress = address;
  return p;
}

TEST(DirectConnect, PortListsRotate) {
  struct TCase {
    std::vector<u16> list;
    s32 rotation;
    u16 port;
  };
  const TCase cases[] = {{{}, 0, 0xFFFF},      {{7}, 0, 7},          {{7}, 5, 7},          {{1, 2, 3}, 0, 2},
                         {{1, 2, 3}, 1, 3},    {{1, 2, 3}, 2, 2},    {{1, 2, 3}, -1, 2},   {{1, 2}, 9, 2}};
  for (const TCase& c : cases) {
    dtl::vector<u16> list;
    for (u16 v : c.list) list.push_back(v);
    EXPECT_EQ(CDirectConnet_RakNet::ChoosePort(list, c.rotation), c.port) << c.list.size() << " " << c.rotation;
  }
}

TEST(DirectConnect, FrameworksNameThemselves) {
  TSide a;
  const char* names[] = {"UPNP_ClientFramework", "NatPunchthoughClientFramework", "UDPProxyClientFramework"};
  for (u32 m = 0; m < 3; ++m) {
    ASSERT_NE(a.direct.GetFramework(m), nullptr);
    EXPECT_STREQ(a.direct.GetFramework(m)->GetName(), names[m]);
    EXPECT_TRUE(a.direct.GetFramework(m)->IsUsable());
  }
  EXPECT_STREQ(a.direct.GetFramework(0)->GetSuccessText(), "UPNP ok");
  EXPECT_STREQ(a.direct.GetFramework(2)->GetDescription(), "Connect to a peer using a shared server connection.");
}

TEST(DirectConnect, AllMethodsOffFailOnceWithoutTrafficAndWaitForTheRotationIndex) {
  TSide a;
  TPeer b;
  a.owner.off[0] = a.owner.off[1] = a.owner.off[2] = true;
  a.owner.reachable = true;
  a.direct.StartConnection(b.peer.GetMyGUID(), b.Address(), 0, false, 0, Ports({b.Port()}));
  for (int k = 0; k < 5; ++k) a.Pump();
  ASSERT_NE(a.direct.FindActive(b.peer.GetMyGUID()), nullptr);
  EXPECT_EQ(a.direct.FindActive(b.peer.GetMyGUID())->state, 0);
  EXPECT_TRUE(a.owner.results.empty());
  a.direct.SetRotationIndex(0);
  for (int k = 0; k < 8; ++k) a.Pump();
  ASSERT_EQ(a.owner.results.size(), 1u);
  EXPECT_EQ(a.owner.results[0].result, 1);
  EXPECT_EQ(a.owner.results[0].guid, b.peer.GetMyGUID());
  EXPECT_EQ(a.direct.GetAttemptCount(), 0u);
  EXPECT_EQ(a.kit.peer.GetConnectionState(AddressOrGUID(b.Address())), IS_NOT_CONNECTED);
  b.Pump();
  EXPECT_TRUE(b.got.empty());
}

TEST(DirectConnect, TheUPnPMethodLinksTwoPeersAndBothHearResult2) {
  TSide a, b;
  a.owner.reachable = true;
  a.direct.SetRotationIndex(0);
  b.direct.SetRotationIndex(0);
  a.direct.StartConnection(b.Guid(), b.kit.Address(), 0, false, 0, Ports({b.kit.Port()}));
  b.direct.StartConnection(a.Guid(), a.kit.Address(), 0, true, 0, Ports({}));
  ASSERT_TRUE(PumpSides({&a, &b}, {}, [&] { return !a.owner.results.empty() && !b.owner.results.empty(); }, 5000));
  EXPECT_EQ(a.owner.results[0].result, 2);
  EXPECT_EQ(a.owner.results[0].guid, b.Guid());
  ASSERT_EQ(b.owner.results.size(), 1u);
  EXPECT_EQ(b.owner.results[0].result, 2);
  EXPECT_EQ(b.owner.results[0].guid, a.Guid());
  const u8 hello[] = {ID_USER_PACKET_ENUM + 40, 1, 2};
  ASSERT_NE(a.kit.peer.Send(reinterpret_cast<const char*>(hello), 3, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(b.Guid()), false), 0u);
  ASSERT_TRUE(PumpSides({&a, &b}, {}, [&] { return !b.app.empty() && b.app.back().id == hello[0]; }, 3000));
}

TEST(DirectConnect, NatPunchthroughThroughAFacilitatorGivesResult3) {
  TPeer server;
  NatPunchthroughServer facilitator;
  server.peer.AttachPlugin(&facilitator);
  TSide a, b;
  for (TSide* s : {&a, &b}) {
    ASSERT_EQ(s->kit.peer.Connect("127.0.0.1", server.Port(), nullptr, 0), CONNECTION_ATTEMPT_STARTED);
    s->owner.server = server.Address();
    s->owner.off[0] = true;
    s->direct.Init(&s->owner);
    s->direct.SetRotationIndex(1);
  }
  ASSERT_TRUE(PumpSides({&a, &b}, {&server}, [&] {
    return server.Count(ID_NEW_INCOMING_CONNECTION) == 2 && a.kit.peer.IsConnected(AddressOrGUID(server.Address())) &&
           b.kit.peer.IsConnected(AddressOrGUID(server.Address()));
  }, 5000));
  a.direct.StartConnection(b.Guid(), b.kit.Address(), 0, false, 0, Ports({}));
  b.direct.StartConnection(a.Guid(), a.kit.Address(), 0, true, 0, Ports({}));
  ASSERT_TRUE(PumpSides({&a, &b}, {&server}, [&] { return !a.owner.results.empty() && !b.owner.results.empty(); }, 8000));
  EXPECT_EQ(a.owner.results[0].result, 3);
  EXPECT_EQ(b.owner.results[0].result, 3);
  EXPECT_EQ(b.owner.results[0].guid, a.Guid());
  EXPECT_TRUE(a.kit.peer.IsConnected(AddressOrGUID(b.Guid())));
  server.peer.DetachPlugin(&facilitator);
}

// An active attempt by UPnP alone towards a port nobody listens on any more; the peer's GUID.
RakNetGUID StartTowardsNobody(TSide& a) {
  TPeer gone;
  const SystemAddress nobody = gone.Address();
  const RakNetGUID nobodyGuid = gone.peer.GetMyGUID();
  gone.peer.Shutdown(0);
  a.owner.reachable = true;
  a.owner.off[1] = a.owner.off[2] = true;
  a.direct.SetRotationIndex(0);
  a.direct.StartConnection(nobodyGuid, nobody, 0, false, 0, Ports({nobody.port}));
  return nobodyGuid;
}

TEST(DirectConnect, AConnectThatNobodyAnswersEndsInResult1) {
  TSide a;
  StartTowardsNobody(a);
  ASSERT_TRUE(PumpSides({&a}, {}, [&] { return !a.owner.results.empty(); }, 12000));
  EXPECT_EQ(a.owner.results[0].result, 1);
  EXPECT_EQ(a.direct.GetAttemptCount(), 0u);
}

TEST(DirectConnect, AnEarlyConfirmationWaitsForItsPeerAndIsTheSendersOwn) {
  TSide a;
  const SystemAddress from("127.0.0.1", 4000);
  const RakNetGUID peerGuid(77);
  BitStream bs;
  bs.Write(u8(ID_CONNECTED_TYPE));
  bs.Write(s32(3));
  std::vector<u8> good(bs.GetData(), bs.GetData() + bs.GetNumberOfBytesUsed());
  // Too short, out of range, or unsigned by a GUID: nothing is kept.
  const std::vector<std::vector<u8>> bad = {{ID_CONNECTED_TYPE}, {ID_CONNECTED_TYPE, 0, 0, 0, 9}, {ID_CONNECTED_TYPE, 0, 0}};
  for (const std::vector<u8>& bytes : bad) {
    Packet* p = MakePacket(bytes, peerGuid, from);
    a.direct.OnPacket(p);
    a.kit.peer.DeallocatePacket(p);
  }
  Packet* unsigned_ = MakePacket(good, RakNetGUID(), from);
  a.direct.OnPacket(unsigned_);
  a.kit.peer.DeallocatePacket(unsigned_);
  EXPECT_EQ(a.direct.GetWaitingResultCount(), 0u);
  Packet* p = MakePacket(good, peerGuid, from);
  a.direct.OnPacket(p);
  a.direct.OnPacket(p);
  a.kit.peer.DeallocatePacket(p);
  EXPECT_EQ(a.direct.GetWaitingResultCount(), 1u);
  a.Pump();
  EXPECT_TRUE(a.owner.results.empty());
  a.direct.StartConnection(peerGuid, from, 0, true, 0, Ports({}));
  a.Pump();
  ASSERT_EQ(a.owner.results.size(), 1u);
  EXPECT_EQ(a.owner.results[0].guid, peerGuid);
  EXPECT_EQ(a.owner.results[0].result, 3);
  EXPECT_EQ(a.direct.FindClient(peerGuid)->result, 3);
  // Many peers that nobody asked for hold a bounded number.
  for (u64 g = 1000; g < 1000 + 4 * CDirectConnet_RakNet::kMaxWaitingResults; ++g) {
    Packet* q = MakePacket(good, RakNetGUID(g), from);
    a.direct.OnPacket(q);
    a.kit.peer.DeallocatePacket(q);
  }
  EXPECT_EQ(a.direct.GetWaitingResultCount(), CDirectConnet_RakNet::kMaxWaitingResults);
  a.direct.ForgetPending(RakNetGUID(1000 + 4 * CDirectConnet_RakNet::kMaxWaitingResults - 1));
  EXPECT_EQ(a.direct.GetWaitingResultCount(), CDirectConnet_RakNet::kMaxWaitingResults - 1);
}

TEST(DirectConnect, ANatPacketWithoutItsGuidChangesNothing) {
  TPeer server;
  NatPunchthroughServer facilitator;
  server.peer.AttachPlugin(&facilitator);
  TSide a;
  ASSERT_EQ(a.kit.peer.Connect("127.0.0.1", server.Port(), nullptr, 0), CONNECTION_ATTEMPT_STARTED);
  a.owner.server = server.Address();
  a.owner.off[0] = a.owner.off[2] = true;
  a.direct.Init(&a.owner);
  a.direct.SetRotationIndex(0);
  ASSERT_TRUE(PumpSides({&a}, {&server}, [&] { return server.Find(ID_NEW_INCOMING_CONNECTION) != nullptr && a.kit.peer.IsConnected(AddressOrGUID(server.Address())); }, 5000));
  const RakNetGUID target(123456);
  a.direct.StartConnection(target, SystemAddress("127.0.0.1", 9), 0, false, 0, Ports({}));
  a.direct.Update();
  a.direct.Update();
  const CDirectConnet_RakNet::TPendientes* attempt = a.direct.FindActive(target);
  ASSERT_NE(attempt, nullptr);
  ASSERT_EQ(attempt->method, CDirectConnet_RakNet::eMethod_NatPunch);
  ASSERT_EQ(attempt->methodResult, 0);
  for (const std::vector<u8>& bytes : std::vector<std::vector<u8>>{{ID_NAT_PUNCHTHROUGH_FAILED}, {ID_NAT_TARGET_NOT_CONNECTED, 1, 2}}) {
    Packet* p = MakePacket(bytes, server.peer.GetMyGUID(), server.Address());
    a.direct.OnPacket(p);
    a.kit.peer.DeallocatePacket(p);
    EXPECT_EQ(a.direct.FindActive(target)->methodResult, 0);
  }
  // The facilitator does not know the target: the method fails and, the proxy being off, so does
  // the attempt.
  ASSERT_TRUE(PumpSides({&a}, {&server}, [&] { return !a.owner.results.empty(); }, 5000));
  EXPECT_EQ(a.owner.results[0].result, 1);
  server.peer.DetachPlugin(&facilitator);
}

}  // namespace

namespace {

// A server carrying a NAT punch-through facilitator, a UDP proxy coordinator and one proxy server.
struct TServer {
  TPeer kit;
  NatPunchthroughServer facilitator;
  UDPProxyCoordinator coordinator;
  UDPProxyServer proxy;
  TServer() {
    kit.peer.AttachPlugin(&facilitator);
    kit.peer.AttachPlugin(&coordinator);
    kit.peer.AttachPlugin(&proxy);
    coordinator.AddServer(&proxy);
  }
  ~TServer() {
    kit.peer.DetachPlugin(&proxy);
    kit.peer.DetachPlugin(&coordinator);
    kit.peer.DetachPlugin(&facilitator);
  }
};

void JoinServer(TServer& server, std::vector<TSide*> sides, bool methodsOff[3]) {
  for (TSide* s : sides) {
    ASSERT_EQ(s->kit.peer.Connect("127.0.0.1", server.kit.Port(), nullptr, 0), CONNECTION_ATTEMPT_STARTED);
    s->owner.server = server.kit.Address();
    for (int m = 0; m < 3; ++m) s->owner.off[m] = methodsOff[m];
    s->direct.Init(&s->owner);
    s->direct.SetRotationIndex(0);
  }
  ASSERT_TRUE(PumpSides(sides, {&server.kit}, [&] {
    for (TSide* s : sides)
      if (!s->kit.peer.IsConnected(AddressOrGUID(server.kit.Address()))) return false;
    return server.kit.Count(ID_NEW_INCOMING_CONNECTION) == sides.size();
  }, 5000));
}

TEST(DirectConnect, TheUDPProxyForwardsBetweenTheTwoPeersOnlyAndGivesResult4) {
  TServer server;
  TSide a, b;
  bool off[3] = {true, true, false};
  JoinServer(server, {&a, &b}, off);
  a.direct.StartConnection(b.Guid(), b.kit.Address(), 0, false, 0, Ports({}));
  b.direct.StartConnection(a.Guid(), a.kit.Address(), 0, true, 0, Ports({}));
  ASSERT_TRUE(PumpSides({&a, &b}, {&server.kit}, [&] { return !a.owner.results.empty() && !b.owner.results.empty(); }, 8000));
  EXPECT_EQ(a.owner.results[0].result, 4);
  EXPECT_EQ(b.owner.results[0].result, 4);
  EXPECT_EQ(server.proxy.GetForwardingCount(), 1u);
  // A speaks to the proxy, and B hears A from the proxy's other port.
  const SystemAddress aSeesB = a.kit.peer.GetSystemAddressFromGuid(b.Guid());
  const SystemAddress bSeesA = b.kit.peer.GetSystemAddressFromGuid(a.Guid());
  EXPECT_EQ(aSeesB.address, server.proxy.GetAddress().address);
  EXPECT_NE(aSeesB.port, b.kit.Port());
  EXPECT_NE(bSeesA.port, a.kit.Port());
  EXPECT_NE(aSeesB.port, bSeesA.port);
  const u8 hello[] = {ID_USER_PACKET_ENUM + 41, 9};
  ASSERT_NE(a.kit.peer.Send(reinterpret_cast<const char*>(hello), 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(b.Guid()), false), 0u);
  ASSERT_TRUE(PumpSides({&a, &b}, {&server.kit}, [&] { return !b.app.empty() && b.app.back().id == hello[0]; }, 3000));
  // A stranger's datagrams to the proxy's ports go nowhere: its pings are not answered.
  TPeer stranger;
  for (int k = 0; k < 5; ++k) stranger.peer.Ping("127.0.0.1", aSeesB.port, false);
  PumpSides({&a, &b}, {&server.kit, &stranger}, [] { return false; }, 300);
  EXPECT_EQ(stranger.Count(ID_UNCONNECTED_PONG), 0u);
  // A's closing cancels the forwarding at the coordinator.
  a.direct.CloseConnection(b.Guid(), false, true);
  ASSERT_TRUE(PumpSides({&a, &b}, {&server.kit}, [&] { return server.proxy.GetForwardingCount() == 0; }, 3000));
}

TEST(DirectConnect, ProxyFailuresEndTheMethodAndRestartsAskAgain) {
  TServer server;
  TSide a;
  bool off[3] = {true, true, false};
  JoinServer(server, {&a}, off);
  // A peer the coordinator does not know: the proxy fails, and so does the attempt.
  const RakNetGUID stranger(987654321);
  a.direct.StartConnection(stranger, SystemAddress("127.0.0.1", 9), 0, false, 0, Ports({}));
  ASSERT_TRUE(PumpSides({&a}, {&server.kit}, [&] { return !a.owner.results.empty(); }, 5000));
  EXPECT_EQ(a.owner.results[0].result, 1);
  // Results of the proxy act only on a running proxy attempt of their GUID.
  a.owner.results.clear();
  const RakNetGUID other(55);
  a.direct.StartConnection(other, SystemAddress("127.0.0.1", 9), 0, false, 0, Ports({}));
  for (int k = 0; k < 3; ++k) a.direct.Update();
  ASSERT_NE(a.direct.FindActive(other), nullptr);
  ASSERT_EQ(a.direct.FindActive(other)->method, CDirectConnet_RakNet::eMethod_Proxy);
  a.direct.OnAllServersBusy(stranger);
  EXPECT_EQ(a.direct.FindActive(other)->methodResult, 0);
  a.direct.OnForwardingSuccess(other, SystemAddress("127.0.0.1", 0), 5000, 5001);
  EXPECT_EQ(a.direct.FindActive(other)->methodResult, 2);
  EXPECT_EQ(a.direct.FindClient(other)->address, SystemAddress("127.0.0.1", 5000));
  EXPECT_TRUE(a.direct.FindClient(other)->forwarding);
  // A restart cancels the forwarding and asks again.
  a.direct.OnForwardingInProgress(other);
  EXPECT_EQ(a.direct.FindActive(other)->methodResult, 0);
  EXPECT_EQ(a.direct.FindActive(other)->state, 1);
  EXPECT_FALSE(a.direct.FindClient(other)->forwarding);
  for (auto fail : {&CDirectConnet_RakNet::OnNoServersOnline, &CDirectConnet_RakNet::OnRecipientNotConnected,
                    &CDirectConnet_RakNet::OnAllServersBusy}) {
    a.direct.OnForwardingRestart(other);
    (a.direct.*fail)(other);
    EXPECT_EQ(a.direct.FindActive(other)->methodResult, 1);
  }
}

s64 gFakeMicros = 0;
void FakeClock(s64& seconds, s64& micros) {
  seconds = gFakeMicros / 1000000;
  micros = gFakeMicros % 1000000;
}

TEST(DirectConnect, AMethodWhoseServerNeverAnswersFailsInTime) {
  TPeer server;  // no coordinator: a forwarding request is never answered
  TSide a;
  ASSERT_EQ(a.kit.peer.Connect("127.0.0.1", server.Port(), nullptr, 0), CONNECTION_ATTEMPT_STARTED);
  a.owner.server = server.Address();
  a.owner.off[0] = a.owner.off[1] = true;
  a.direct.Init(&a.owner);
  a.direct.SetRotationIndex(0);
  ASSERT_TRUE(PumpSides({&a}, {&server}, [&] { return server.Find(ID_NEW_INCOMING_CONNECTION) != nullptr && a.kit.peer.IsConnected(AddressOrGUID(server.Address())); }, 5000));
  // The stood-still clock starts where the real one is, so the kit's link never sees time run back.
  gFakeMicros = s64(sal::GetTimeSeconds() * 1e6) + 1000;
  sal::SetClockSource(&FakeClock);
  const RakNetGUID target(31337);
  a.direct.StartConnection(target, SystemAddress("127.0.0.1", 9), 0, false, 0, Ports({}));
  for (int k = 0; k < 5; ++k) a.direct.Update();
  ASSERT_NE(a.direct.FindActive(target), nullptr);
  EXPECT_EQ(a.direct.FindActive(target)->method, CDirectConnet_RakNet::eMethod_Proxy);
  gFakeMicros += s64(CDirectConnet_RakNet::kMethodTimeoutMs - 1000) * 1000;
  a.direct.Update();
  EXPECT_TRUE(a.owner.results.empty());
  gFakeMicros += 2000000;
  a.direct.Update();
  a.direct.Update();
  sal::SetClockSource(nullptr);
  ASSERT_EQ(a.owner.results.size(), 1u);
  EXPECT_EQ(a.owner.results[0].result, 1);
}

}  // namespace

namespace {

TEST(NatTypeDetection, AnOpenLoopbackPeerReadsNoneAndATranslatedOneFullCone) {
  TPeer server, client;
  NatTypeDetectionServer detection;
  NatTypeDetectionClient asker;
  server.peer.AttachPlugin(&detection);
  client.peer.AttachPlugin(&asker);
  ASSERT_TRUE(Connect(client, server));
  ASSERT_TRUE(asker.DetectNATType(server.Address()));
  ASSERT_TRUE(PumpUntil({&client, &server}, [&] { return client.Find(ID_NAT_TYPE_DETECTION_RESULT) != nullptr; }, 5000));
  ASSERT_EQ(client.Find(ID_NAT_TYPE_DETECTION_RESULT)->data, (std::vector<u8>{ID_NAT_TYPE_DETECTION_RESULT, NAT_TYPE_NONE}));
  client.got.clear();
  // A client that bound another port than the one the server sees stands behind a translation.
  BitStream bs;
  bs.Write(u8(ID_NAT_TYPE_DETECTION_REQUEST));
  bs.Write(SystemAddress("127.0.0.1", u16(client.Port() + 1)));
  client.peer.Send(&bs, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(server.Address()), false);
  // Cut short: no answer.
  const u8 cut[] = {ID_NAT_TYPE_DETECTION_REQUEST, 4};
  client.peer.Send(reinterpret_cast<const char*>(cut), 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(server.Address()), false);
  ASSERT_TRUE(PumpUntil({&client, &server}, [&] { return client.Find(ID_NAT_TYPE_DETECTION_RESULT) != nullptr; }, 5000));
  EXPECT_EQ(client.Find(ID_NAT_TYPE_DETECTION_RESULT)->data[1], NAT_TYPE_FULL_CONE);
  PumpUntil({&client, &server}, [] { return false; }, 200);
  EXPECT_EQ(client.Count(ID_NAT_TYPE_DETECTION_RESULT), 1u);
  EXPECT_EQ(detection.GetTestCount(), 0u);
  EXPECT_STREQ(NATTypeDetectionResultToString(NAT_TYPE_PORT_RESTRICTED), "Port restricted");
  server.peer.DetachPlugin(&detection);
  client.peer.DetachPlugin(&asker);
}

}  // namespace

namespace {

struct TProxyResults : UDPProxyClientResultHandler {
  u32 success = 0, busy = 0, other = 0;
  void OnForwardingRequested(const RakNetGUID&) override {}
  void OnForwardingSuccess(const RakNetGUID&, const SystemAddress&, u16, u16) override { ++success; }
  void OnForwardingRestart(const RakNetGUID&) override { ++other; }
  void OnForwardingNotification(const RakNetGUID&, const SystemAddress&, u16, u16) override { ++other; }
  void OnNoServersOnline(const RakNetGUID&) override { ++other; }
  void OnRecipientNotConnected(const RakNetGUID&) override { ++other; }
  void OnAllServersBusy(const RakNetGUID&) override { ++busy; }
  void OnForwardingInProgress(const RakNetGUID&) override { ++other; }
};

TEST(UDPProxy, ForwardingsAreCappedPerPeerAndDroppedWhenIdle) {
  TServer server;
  TPeer a, b;
  UDPProxyClient client;
  TProxyResults results;
  client.SetResultHandler(&results);
  a.peer.AttachPlugin(&client);
  ASSERT_TRUE(Connect(a, server.kit));
  ASSERT_TRUE(Connect(b, server.kit));
  const u32 asked = UDPProxyCoordinator::kMaxForwardingsPerSystem + 2;
  for (u32 k = 0; k < asked; ++k)
    ASSERT_TRUE(client.RequestForwarding(server.kit.Address(), b.peer.GetMyGUID(), 600000, 0, 0xFFFF));
  ASSERT_TRUE(PumpUntil({&a, &b, &server.kit}, [&] { return results.success + results.busy == asked; }, 5000));
  EXPECT_EQ(results.success, UDPProxyCoordinator::kMaxForwardingsPerSystem);
  EXPECT_EQ(results.busy, 2u);
  EXPECT_EQ(server.proxy.GetForwardingCount(), UDPProxyCoordinator::kMaxForwardingsPerSystem);
  // Cancelling all of them at the coordinator closes them.
  ASSERT_TRUE(client.CancelAllForwardings(server.kit.Address()));
  ASSERT_TRUE(PumpUntil({&a, &b, &server.kit}, [&] { return server.proxy.GetForwardingCount() == 0; }, 3000));
  a.peer.DetachPlugin(&client);

  // A forwarding nobody uses is dropped after its idle time, and not before.
  UDPProxyServer alone;
  gFakeMicros = 1000000;
  sal::SetClockSource(&FakeClock);
  u16 sourcePort = 0, targetPort = 0;
  ASSERT_TRUE(alone.Open(SystemAddress("127.0.0.1", 1000), SystemAddress("127.0.0.1", 1001), 5000, 1, &sourcePort, &targetPort));
  EXPECT_NE(sourcePort, targetPort);
  gFakeMicros += 4900000;
  alone.Pump();
  EXPECT_EQ(alone.GetForwardingCount(), 1u);
  gFakeMicros += 200000;
  alone.Pump();
  sal::SetClockSource(nullptr);
  EXPECT_EQ(alone.GetForwardingCount(), 0u);
}

TEST(UDPProxy, AProxyServerOfAnotherProcessForwardsOnceLoggedInAndOnlyForItsCoordinator) {
  const std::string secret = "remote-proxy-secret-0123";
  TPeer hub, far, a, b, stranger;
  UDPProxyCoordinator coordinator;
  coordinator.SetRemoteLoginPassword(secret);
  coordinator.SetAcceptingLogins(true);
  hub.peer.AttachPlugin(&coordinator);
  UDPProxyServer proxy;
  far.peer.AttachPlugin(&proxy);
  UDPProxyClient client;
  TProxyResults results;
  client.SetResultHandler(&results);
  a.peer.AttachPlugin(&client);
  ASSERT_TRUE(Connect(a, hub));
  ASSERT_TRUE(Connect(b, hub));
  // A system the proxy server never logged into cannot make it open ports.
  ASSERT_TRUE(Connect(stranger, far));
  BitStream open;
  open.Write(u8(ID_UDP_PROXY_GENERAL));
  open.Write(u8(ID_UDP_PROXY_OPEN_ON_SERVER));
  open.Write(u32(1));
  open.Write(a.Address());
  open.Write(b.Address());
  open.Write(u32(60000));
  open.Write(u64(7));
  ASSERT_NE(stranger.peer.Send(&open, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(far.Address()), false), 0u);
  ASSERT_TRUE(Connect(far, hub));
  ASSERT_TRUE(proxy.LoginToCoordinator(hub.peer.GetMyGUID(), secret));
  ASSERT_TRUE(PumpUntil({&hub, &far, &stranger}, [&] { return proxy.IsLoggedInto(hub.peer.GetMyGUID()); }, 5000));
  EXPECT_EQ(proxy.GetForwardingCount(), 0u);

  const std::vector<TPeer*> all = {&a, &b, &hub, &far};
  ASSERT_TRUE(client.RequestForwarding(hub.Address(), b.peer.GetMyGUID(), 600000, 0, 0xFFFF));
  ASSERT_TRUE(PumpUntil(all, [&] { return results.success + results.busy == 1 && b.Find(ID_UDP_PROXY_GENERAL); }, 5000));
  EXPECT_EQ(results.success, 1u);
  EXPECT_EQ(b.Find(ID_UDP_PROXY_GENERAL)->data[1], ID_UDP_PROXY_FORWARDING_NOTIFICATION);
  EXPECT_EQ(proxy.GetForwardingCount(), 1u);
  EXPECT_EQ(coordinator.GetRemoteForwardingCount(), 1u);
  // A locked proxy server opens nothing more.
  proxy.SetLocked(true);
  ASSERT_TRUE(client.RequestForwarding(hub.Address(), b.peer.GetMyGUID(), 600000, 0, 0xFFFF));
  ASSERT_TRUE(PumpUntil(all, [&] { return results.success + results.busy == 2; }, 5000));
  EXPECT_EQ(results.busy, 1u);
  EXPECT_EQ(proxy.GetForwardingCount(), 1u);
  // Cancelling at the coordinator closes it on the far server.
  ASSERT_TRUE(client.CancelAllForwardings(hub.Address()));
  ASSERT_TRUE(PumpUntil(all, [&] { return proxy.GetForwardingCount() == 0; }, 5000));
  EXPECT_EQ(coordinator.GetRemoteForwardingCount(), 0u);
  a.peer.DetachPlugin(&client);
  far.peer.DetachPlugin(&proxy);
  hub.peer.DetachPlugin(&coordinator);
}

TEST(UDPProxy, AProxyServerLogsIntoSeveralCoordinatorsAtOnce) {
  const std::string secret = "remote-proxy-secret-0123";
  // The plug-ins outlive the peers, whichever way the test ends.
  UDPProxyCoordinator coordinators[3];
  UDPProxyServer proxy;
  TPeer hubs[3], far;
  far.peer.AttachPlugin(&proxy);
  for (int i = 0; i < 3; ++i) {
    coordinators[i].SetRemoteLoginPassword(secret);
    coordinators[i].SetAcceptingLogins(true);
    hubs[i].peer.AttachPlugin(&coordinators[i]);
    ASSERT_TRUE(Connect(far, hubs[i]));
  }
  // The three challenges cross on the way: each is answered, and checked, with its own.
  for (TPeer& hub : hubs) ASSERT_TRUE(proxy.LoginToCoordinator(hub.peer.GetMyGUID(), secret));
  const auto allIn = [&] {
    for (int i = 0; i < 3; ++i)
      if (!proxy.IsLoggedInto(hubs[i].peer.GetMyGUID()) || coordinators[i].GetServerCount() != 1) return false;
    return true;
  };
  EXPECT_TRUE(PumpUntil({&far, &hubs[0], &hubs[1], &hubs[2]}, allIn, 5000));
  far.peer.DetachPlugin(&proxy);
  for (int i = 0; i < 3; ++i) hubs[i].peer.DetachPlugin(&coordinators[i]);
}

}  // namespace

namespace {

TEST(DirectConnect, TheSessionsAdapterMapsItsWords) {
  TSide a;
  CDirectConnectSessionAdapter session(a.direct);
  const RakNetGUID listener(41), joiner(42);
  session.StartCheck(listener, SystemAddress("127.0.0.1", 9), 7, true, 3, 0, Ports({}));
  session.StartCheck(joiner, SystemAddress("127.0.0.1", 10), 7, false, 3, 0, Ports({}));
  EXPECT_EQ(a.direct.GetRotationIndex(), 3);
  EXPECT_EQ(a.direct.FindActive(listener), nullptr);
  ASSERT_NE(a.direct.FindActive(joiner), nullptr);
  EXPECT_EQ(a.direct.FindActive(joiner)->ownerValue, 7u);
  EXPECT_EQ(a.direct.GetAttemptCount(), 2u);
  session.ForgetPending(joiner);
  EXPECT_EQ(a.direct.GetAttemptCount(), 1u);
  EXPECT_NE(a.direct.FindClient(joiner), nullptr);
  session.CloseConnection(joiner, true, false);
  EXPECT_EQ(a.direct.FindClient(joiner), nullptr);
  EXPECT_EQ(a.direct.GetClosingCount(), 1u);
  // A new check of the same member cancels what was kept for closing.
  session.StartCheck(joiner, SystemAddress("127.0.0.1", 10), 7, false, 3, 0, Ports({}));
  EXPECT_EQ(a.direct.GetClosingCount(), 0u);
  TResultConexion r;
  for (s32 v : {1, 2, 3, 4}) {
    r.result = v;
    EXPECT_EQ(CDirectConnectSessionAdapter::IsConnected(r), v != 1);
  }
}

}  // namespace

namespace {

TEST(DirectConnect, ADeferredAttemptStartsAfterFiveSeconds) {
  TSide a;
  gFakeMicros = 1000000;
  sal::SetClockSource(&FakeClock);
  const RakNetGUID later(61);
  a.direct.StartConnectionDeferred(later, SystemAddress("127.0.0.1", 9), 0, false, 0, Ports({}));
  a.direct.Update();
  EXPECT_EQ(a.direct.FindActive(later), nullptr);
  EXPECT_EQ(a.direct.GetAttemptCount(), 1u);
  gFakeMicros += s64(CDirectConnet_RakNet::kDeferMs - 100) * 1000;
  a.direct.Update();
  EXPECT_EQ(a.direct.FindActive(later), nullptr);
  gFakeMicros += 200000;
  a.direct.Update();
  sal::SetClockSource(nullptr);
  ASSERT_NE(a.direct.FindActive(later), nullptr);
  EXPECT_NE(a.direct.FindClient(later), nullptr);
  EXPECT_EQ(a.direct.GetAttemptCount(), 1u);
}

}  // namespace

namespace {

TEST(DirectConnect, AnEarlyConfirmationLeftTooLongIsNotDelivered) {
  TSide a;
  gFakeMicros = 1000000;
  sal::SetClockSource(&FakeClock);
  const SystemAddress from("127.0.0.1", 4000);
  BitStream bs;
  bs.Write(u8(ID_CONNECTED_TYPE));
  bs.Write(s32(2));
  const std::vector<u8> good(bs.GetData(), bs.GetData() + bs.GetNumberOfBytesUsed());
  const RakNetGUID stale(81), fresh(82);
  Packet* p = MakePacket(good, stale, from);
  a.direct.OnPacket(p);
  a.kit.peer.DeallocatePacket(p);
  gFakeMicros += s64(CDirectConnet_RakNet::kWaitingResultMs - 1000) * 1000;
  p = MakePacket(good, fresh, from);
  a.direct.OnPacket(p);
  a.kit.peer.DeallocatePacket(p);
  gFakeMicros += 2000000;
  // The first has waited past its time, the second has not.
  a.direct.Update();
  EXPECT_EQ(a.direct.GetWaitingResultCount(), 1u);
  a.direct.StartConnection(stale, from, 0, true, 0, Ports({}));
  a.direct.StartConnection(fresh, from, 0, true, 0, Ports({}));
  a.direct.Update();
  sal::SetClockSource(nullptr);
  ASSERT_EQ(a.owner.results.size(), 1u);
  EXPECT_EQ(a.owner.results[0].guid, fresh);
  EXPECT_EQ(a.direct.FindClient(stale)->result, 0);
}

}  // namespace

namespace {

TEST(DirectConnect, AnAttemptWhosePeerIsClosedWhileConnectingEnds) {
  TSide a;
  const RakNetGUID nobodyGuid = StartTowardsNobody(a);
  ASSERT_TRUE(PumpSides({&a}, {}, [&] { return a.direct.FindActive(nobodyGuid) && a.direct.FindActive(nobodyGuid)->state == 3; }, 3000));
  a.direct.CloseConnection(nobodyGuid, false, false);
  // The kit's answer to the connect can no longer be matched to a link: the attempt must not wait for it.
  ASSERT_TRUE(PumpSides({&a}, {}, [&] { return a.direct.GetAttemptCount() == 0; }, 10000));
  EXPECT_TRUE(a.owner.results.empty());
}

}  // namespace

namespace {

// Both sides connect at once: the kit keeps one of the two crossed connections and drops the other
// without a word, so one side hears no answer to its own connect, only the other's confirmation.
TEST(DirectConnect, TwoPeersConnectingToEachOtherAtOnceEachEndWithOneResult) {
  TSide a, b;
  for (TSide* s : {&a, &b}) {
    s->owner.reachable = true;
    s->owner.off[1] = s->owner.off[2] = true;
    s->direct.SetRotationIndex(0);
  }
  a.direct.StartConnection(b.Guid(), b.kit.Address(), 0, false, 0, Ports({b.kit.Port()}));
  b.direct.StartConnection(a.Guid(), a.kit.Address(), 0, false, 0, Ports({a.kit.Port()}));
  ASSERT_TRUE(PumpSides({&a, &b}, {}, [&] {
    return !a.owner.results.empty() && !b.owner.results.empty() && a.direct.GetAttemptCount() == 0 && b.direct.GetAttemptCount() == 0;
  }, 8000)) << a.direct.GetAttemptCount() << " " << b.direct.GetAttemptCount();
  ASSERT_EQ(a.owner.results.size(), 1u);
  ASSERT_EQ(b.owner.results.size(), 1u);
  EXPECT_EQ(a.owner.results[0].result, 2);
  EXPECT_EQ(b.owner.results[0].result, 2);
  EXPECT_TRUE(a.kit.peer.IsConnected(AddressOrGUID(b.Guid())));
}

}  // namespace

namespace {

// Kit peers of another address (127.0.0.2), each connected to the server: what one process there
// may hold.
struct TOtherAddress {
  std::vector<std::unique_ptr<RakPeer>> peers;
  bool Join(TPeer& server, u32 count) {
    for (u32 k = 0; k < count; ++k) {
      auto p = std::make_unique<RakPeer>();
      SocketDescriptor d(0, "127.0.0.2");
      if (p->Startup(4, &d, 1) != RAKNET_STARTED || p->Connect("127.0.0.1", server.Port(), nullptr, 0) != CONNECTION_ATTEMPT_STARTED)
        return false;
      peers.push_back(std::move(p));
    }
    return PumpUntil({&server}, [&] {
      Pump();
      for (auto& p : peers)
        if (!p->IsConnected(AddressOrGUID(server.Address()))) return false;
      return true;
    }, 15000);
  }
  void Pump() {
    for (auto& p : peers)
      while (Packet* packet = p->Receive()) p->DeallocatePacket(packet);
  }
  // A port of the address where nobody answers.
  static SystemAddress Silent() {
    RakPeer closed;
    SocketDescriptor d(0, "127.0.0.2");
    EXPECT_EQ(closed.Startup(1, &d, 1), RAKNET_STARTED);
    const SystemAddress at(0x7F000002u, closed.GetMyBoundAddress(0).port);
    closed.Shutdown(0);
    return at;
  }
};

// Hands a plug-in a packet as if the system with the GUID had sent it from the address.
void Feed(PluginInterface2& plugin, RakPeer& peer, BitStream& bs, const RakNetGUID& from, const SystemAddress& address) {
  Packet* p = MakePacket(std::vector<u8>(bs.GetData(), bs.GetData() + bs.GetNumberOfBytesUsed()), from, address);
  plugin.OnReceive(p);
  peer.DeallocatePacket(p);
}

// One address cannot fill a target's table of punches: as many systems of 127.0.0.2 as that table
// holds ask for punches towards one target, each naming a port that never answers (as a client not
// of the kit would), so the target keeps trying them; a player of 127.0.0.1 then asks for the same
// target, and the target's end of that punch succeeds too.
TEST(NatPunchthrough, OneAddressCannotFillATargetsPunches) {
  TPeer server(64, 1, 64);
  server.peer.SetMaximumConnectionsPerAddress(64);
  NatPunchthroughServer facilitator;
  server.peer.AttachPlugin(&facilitator);
  TPeer target, player;
  NatPunchthroughClient targetPunches, playerPunches;
  target.peer.AttachPlugin(&targetPunches);
  player.peer.AttachPlugin(&playerPunches);
  ASSERT_TRUE(Connect(target, server));
  ASSERT_TRUE(Connect(player, server));
  targetPunches.SetFacilitator(server.Address());
  TOtherAddress others;
  ASSERT_TRUE(others.Join(server, NatPunchthroughClient::kMaxPunches));
  const SystemAddress silent = TOtherAddress::Silent();
  for (auto& p : others.peers) {
    BitStream ask;
    ask.Write(u8(ID_NAT_PUNCHTHROUGH_REQUEST));
    ask.Write(target.peer.GetMyGUID().g);
    Feed(facilitator, server.peer, ask, p->GetMyGUID(), silent);
  }
  PumpUntil({&server, &target, &player}, [&] {
    others.Pump();
    return false;
  }, 300);
  EXPECT_LE(targetPunches.GetPunchCount(), NatPunchthroughServer::kMaxInProgressPerAddressAndTarget);
  ASSERT_TRUE(playerPunches.OpenNAT(target.peer.GetMyGUID(), server.Address()));
  auto succeeded = [](const TPeer& side, const RakNetGUID& other) {
    for (const TGot& g : side.got)
      if (g.id == ID_NAT_PUNCHTHROUGH_SUCCEEDED && g.guid == other) return true;
    return false;
  };
  EXPECT_TRUE(PumpUntil({&server, &target, &player}, [&] {
    others.Pump();
    return succeeded(target, player.peer.GetMyGUID()) && succeeded(player, target.peer.GetMyGUID());
  }, 8000));
  target.peer.DetachPlugin(&targetPunches);
  player.peer.DetachPlugin(&playerPunches);
  server.peer.DetachPlugin(&facilitator);
}

// One address cannot take every forwarding: systems of 127.0.0.2 ask for all the forwardings they
// may each have, more together than the proxy server holds; a player of 127.0.0.1 still gets one.
TEST(UDPProxy, OneAddressCannotTakeEveryForwarding) {
  TServer server;
  constexpr u32 kRoom = UDPProxyCoordinator::kMaxForwardingsPerAddress + 4;
  server.proxy.SetMaxForwardings(kRoom);
  TPeer player, other;
  UDPProxyClient client;
  TProxyResults results;
  client.SetResultHandler(&results);
  player.peer.AttachPlugin(&client);
  ASSERT_TRUE(Connect(player, server.kit));
  ASSERT_TRUE(Connect(other, server.kit));
  TOtherAddress others;
  ASSERT_TRUE(others.Join(server.kit, (kRoom + UDPProxyCoordinator::kMaxForwardingsPerSystem - 1) /
                                          UDPProxyCoordinator::kMaxForwardingsPerSystem));
  for (auto& p : others.peers)
    for (u32 k = 0; k < UDPProxyCoordinator::kMaxForwardingsPerSystem; ++k) {
      BitStream ask;
      ask.Write(u8(ID_UDP_PROXY_GENERAL));
      ask.Write(u8(ID_UDP_PROXY_FORWARDING_REQUEST));
      ask.Write(other.peer.GetMyGUID().g);
      ask.Write(u32(600000));
      ask.Write(u16(0xFFFF));
      ask.Write(u16(0xFFFF));
      Feed(server.coordinator, server.kit.peer, ask, p->GetMyGUID(), SystemAddress(0x7F000002u, p->GetMyBoundAddress(0).port));
    }
  EXPECT_LE(server.proxy.GetForwardingCount(), UDPProxyCoordinator::kMaxForwardingsPerAddress);
  ASSERT_TRUE(client.RequestForwarding(server.kit.Address(), other.peer.GetMyGUID(), 600000, 0, 0xFFFF));
  EXPECT_TRUE(PumpUntil({&player, &other, &server.kit}, [&] {
    others.Pump();
    return results.success + results.busy + results.other > 0;
  }, 5000));
  EXPECT_EQ(results.success, 1u);
  player.peer.DetachPlugin(&client);
}

}  // namespace
