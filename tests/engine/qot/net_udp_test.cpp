// Reliable datagram sockets over a link in memory (loss, duplicates, reordering) and over
// loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "TestClock.h"
#include "qot/net/Net.h"
#include "qot/net/NetUpdate.h"
#include "qot/net/sockets/CNetSocketManager.h"
#include "qot/net/sockets/SocketUdp.h"
#include "qot/strings/CHStrMgr.h"
#include "sal/net/socket.h"
#include "sal/clock.h"
#include "support/SocketEvents.h"
#include "support/FakeUdpLink.h"
#include "support/NetRelay.h"

namespace {
using namespace qoz;
using namespace qoz::sal;
using qoz::qot::CHStrMgr;
using qoz::test::TFakeUdpImp;
using qoz::test::TFakeUdpLink;
using qoz::test::TTestClock;

using TEvents = qoz::test::TSocketEvents;

std::vector<u32> Sequences(const std::vector<TFakeUdpLink::TDatagram>& ds, u32 type) {
  std::vector<u32> out;
  for (const auto& d : ds) {
    TUdpHeader h;
    h.Read(d.bytes.data(), s32(d.bytes.size()));
    if (h.mType == type) out.push_back(h.mSequence);
  }
  return out;
}

// Real sockets: the manager runs about once a millisecond until the condition holds.
bool PumpLoopback(const std::function<bool()>& done, int rounds) {
  for (int i = 0; i < rounds && !done(); ++i) {
    qot::NetUpdate();
    SleepMs(1);
  }
  return done();
}

struct UdpLinkTest : ::testing::Test {
  TTestClock clock;
  TFakeUdpLink link{7};
  TEvents serverEvents, clientEvents, acceptedEvents;
  std::vector<TEvents> moreEvents = std::vector<TEvents>(3);
  CSocketUdpListener* listener = nullptr;
  CSocketUdpTalker* talker = nullptr;

  void SetUp() override {
    CHStrMgr::Init();
    ASSERT_EQ(qot::NetInit(), 1);
  }
  void TearDown() override {
    qot::NetShutdown();
    GetUdpLimits() = TUdpLimits();
    CHStrMgr::Shutdown();
  }

  void Open() {
    listener = cfg::CreateObject<CSocketUdpListener>(0, cfg::TMemoryMonitorInfo(), link.Endpoint("10.0.0.1", 4000));
    ASSERT_TRUE(listener->Open(HashStringNS(""), 4000, SOCKET_ROLE_LISTENER, serverEvents.Listener()));
    GetNetSocketManager()->AddSocket(listener);
    talker = cfg::CreateObject<CSocketUdpTalker>(0, cfg::TMemoryMonitorInfo(), link.Endpoint("10.0.0.2", 5000));
    ASSERT_TRUE(talker->Open(HashStringNS("10.0.0.1"), 4000, SOCKET_ROLE_TALKER, clientEvents.Listener()));
    GetNetSocketManager()->AddSocket(talker);
  }
  // One frame: 20 ms pass, the link delivers, every socket updates.
  void Frame() {
    TTestClock::Advance(20);
    link.Deliver();
    qot::NetUpdate();
  }
  bool PumpUntil(const std::function<bool()>& done, int frames = 5000) {
    for (int i = 0; i < frames; ++i) {
      if (done()) return true;
      Frame();
    }
    return done();
  }
  ISocket* Connect() {
    Open();
    EXPECT_TRUE(PumpUntil([&] { return clientEvents.Has(SOCKET_EVENT_CONNECTED) && !serverEvents.accepted.empty(); }));
    if (serverEvents.accepted.empty()) return nullptr;
    ISocket* accepted = serverEvents.accepted[0];
    accepted->SetListener(acceptedEvents.Listener());
    return accepted;
  }
};

TEST_F(UdpLinkTest, SplitsLongReliableMessagesInto532BytePieces) {
  Open();
  struct TCase {
    s32 length;
    std::vector<std::pair<u32, u32>> flagsAndValues;
  } cases[] = {
      {531, {{0, 1}}},
      {532, {{2, 1}}},
      {1064, {{2, 2}, {4, 1}}},
      {1065, {{2, 3}, {4, 1}, {4, 2}}},
  };
  std::vector<u8> data(2000, 0x5A);
  for (const TCase& c : cases) {
    link.mInFlight.clear();
    EXPECT_EQ(talker->Send(data.data(), c.length, 0), c.length);
    std::vector<std::pair<u32, u32>> got;
    s32 payload = 0;
    for (const auto& d : link.mInFlight) {
      TUdpHeader h;
      ASSERT_TRUE(h.Read(d.bytes.data(), s32(d.bytes.size())));
      EXPECT_EQ(h.mType, u32(UDP_PACKET_DATA));
      EXPECT_LE(d.bytes.size(), 548u);
      got.emplace_back(h.mFlags, h.mValue);
      payload += s32(d.bytes.size()) - 16;
    }
    EXPECT_EQ(got, c.flagsAndValues) << c.length;
    EXPECT_EQ(payload, c.length);
  }
  // Unreliable: one datagram whatever the length, no sequence.
  link.mInFlight.clear();
  EXPECT_EQ(talker->Send(data.data(), 2000, 1), 2000);
  ASSERT_EQ(link.mInFlight.size(), 1u);
  EXPECT_EQ(Sequences(link.mInFlight, UDP_PACKET_DATA), std::vector<u32>{0xFFFFFFFFu});
}

TEST_F(UdpLinkTest, LossyLinkDeliversEveryMessageOnceAndInOrder) {
  ISocket* accepted = Connect();
  ASSERT_NE(accepted, nullptr);
  link.mDrop = 20;
  link.mDuplicate = 15;
  link.mReorder = true;
  std::string sent, received, back;
  std::mt19937 random(3);
  for (int m = 0; m < 150; ++m) {
    const size_t length = 1 + random() % 3000;
    std::string message(length, '\0');
    for (char& c : message) c = char('a' + random() % 26);
    sent += message;
    ASSERT_EQ(talker->Send(message.data(), s32(message.size()), 0), s32(message.size()));
    // The other way too, so acknowledgements and data cross.
    ASSERT_EQ(accepted->Send(message.data(), s32(message.size()), 0), s32(message.size()));
  }
  char buffer[70000];
  auto drain = [&] {
    for (s32 n; (n = accepted->Receive(buffer, s32(sizeof(buffer)))) > 0;) received.append(buffer, size_t(n));
    for (s32 n; (n = talker->Receive(buffer, s32(sizeof(buffer)))) > 0;) back.append(buffer, size_t(n));
    return received.size() >= sent.size() && back.size() >= sent.size();
  };
  EXPECT_TRUE(PumpUntil(drain, 40000));
  EXPECT_EQ(received, sent);
  EXPECT_EQ(back, sent);
  EXPECT_GT(talker->GetStats().mResends, 0u);
  EXPECT_FALSE(acceptedEvents.Has(SOCKET_EVENT_CLOSED));
}

TEST_F(UdpLinkTest, BigMessageOverTheLossyLinkStillArrivesWhole) {
  ISocket* accepted = Connect();
  ASSERT_NE(accepted, nullptr);
  link.mDrop = 10;
  link.mReorder = true;
  std::string message(1 << 20, '\0');
  for (size_t i = 0; i < message.size(); ++i) message[i] = char(i * 131 + (i >> 9));
  ASSERT_EQ(talker->Send(message.data(), s32(message.size()), 0), s32(message.size()));
  std::string received(message.size(), '\0');
  EXPECT_TRUE(PumpUntil([&] { return accepted->GetAvailable() == s32(message.size()); }, 40000));
  EXPECT_EQ(accepted->Receive(received.data(), s32(received.size())), s32(message.size()));
  EXPECT_EQ(received, message);
}

TEST_F(UdpLinkTest, CloseHandshakeReportsClosedOnBothSides) {
  ISocket* accepted = Connect();
  ASSERT_NE(accepted, nullptr);
  const char text[] = "last words";
  talker->Send(text, 10, 0);
  GetNetSocketManager()->RemoveSocket(talker);  // the owner lets go: disconnect, then destroyed
  EXPECT_TRUE(PumpUntil([&] { return acceptedEvents.Has(SOCKET_EVENT_CLOSED); }));
  char buffer[32];
  EXPECT_EQ(accepted->Receive(buffer, 32), 10);
  EXPECT_TRUE(PumpUntil([&] { return GetNetSocketManager()->GetSocketCount() == 2; }));
}

TEST_F(UdpLinkTest, TalkerDropsDatagramsFromAnyoneButItsServer) {
  ISocket* accepted = Connect();
  ASSERT_NE(accepted, nullptr);
  auto* transport = static_cast<TFakeUdpImp*>(talker->GetImp());
  // A forged data packet with the next sequence, and a forged disconnect.
  u8 forged[20];
  TUdpHeader h;
  h.mType = UDP_PACKET_DATA;
  h.mSequence = talker->GetWindow().GetNextExpected();
  h.Write(forged);
  std::memcpy(forged + 16, "evil", 4);
  u32 other = 0;
  ParseIPv4("10.0.0.66", &other);
  transport->Inject(forged, 20, other, transport->mAddress.mPort);
  h.mType = UDP_PACKET_DISCONNECT;
  h.Write(forged);
  transport->Inject(forged, 16, talker->GetServerAddress().mAddress, HostToNet16(4001));  // right host, wrong port
  for (int i = 0; i < 50; ++i) Frame();
  EXPECT_EQ(talker->GetAvailable(), 0);
  EXPECT_EQ(talker->GetState(), UDP_STATE_CONNECTED);
  ASSERT_EQ(accepted->Send("good", 4, 0), 4);
  EXPECT_TRUE(PumpUntil([&] { return talker->GetAvailable() == 4; }));
}

TEST_F(UdpLinkTest, ListenerAcceptsNoMoreClientsThanItsLimit) {
  GetUdpLimits().mMaxClients = 2;
  Open();
  std::vector<TEvents>& events = moreEvents;
  for (int i = 0; i < 3; ++i) {
    auto* t = cfg::CreateObject<CSocketUdpTalker>(0, cfg::TMemoryMonitorInfo(), link.Endpoint("10.0.1.1", u16(6000 + i)));
    ASSERT_TRUE(t->Open(HashStringNS("10.0.0.1"), 4000, SOCKET_ROLE_TALKER, events[size_t(i)].Listener()));
    GetNetSocketManager()->AddSocket(t);
  }
  for (int i = 0; i < 200; ++i) Frame();
  EXPECT_EQ(listener->GetClientCount(), 2u);  // the first talker and one of these
  int connected = 0;
  for (const TEvents& e : events) connected += e.Has(SOCKET_EVENT_CONNECTED) ? 1 : 0;
  EXPECT_EQ(connected, 1);
  EXPECT_TRUE(clientEvents.Has(SOCKET_EVENT_CONNECTED));
}

// Held bytes are bounded per link: a peer whose reliable packets can never be delivered (the one
// before them never comes) has its link dropped at the bound, while a message as big as the bound
// allows still arrives whole.
TEST_F(UdpLinkTest, ALinkThatWouldHoldMoreThanItsBoundIsDropped) {
  GetUdpLimits().mMaxLinkBytes = 200000;
  ISocket* accepted = Connect();
  ASSERT_NE(accepted, nullptr);
  std::string big(150000, 'b');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char('a' + i % 23);
  ASSERT_EQ(talker->Send(big.data(), s32(big.size()), 0), s32(big.size()));
  std::string got;
  ASSERT_TRUE(PumpUntil([&] {
    char buffer[4096];
    for (s32 n; (n = accepted->Receive(buffer, s32(sizeof(buffer)))) > 0;) got.append(buffer, size_t(n));
    return got.size() >= big.size();
  }));
  EXPECT_TRUE(got == big);
  EXPECT_FALSE(acceptedEvents.Has(SOCKET_EVENT_CLOSED));

  // Datagrams of a whole transport's size are no reliable piece: refused without being held.
  auto* imp = static_cast<TFakeUdpImp*>(listener->GetImp());
  const TNetAddress peer = accepted->GetPeerAddress();
  // A gap the talker never fills.
  const u32 next = talker->GetSendQueue().GetNextSequence() + 5;
  std::vector<u8> datagram(60000, 'h');
  auto put = [&](u32 sequence, size_t length) {
    TUdpHeader h;
    h.mType = UDP_PACKET_DATA;
    h.mSequence = sequence;
    h.Write(datagram.data());
    imp->Inject(datagram.data(), s32(length), peer.mAddress, peer.mPort);
  };
  const u64 before = GetUdpHeldBytes();
  for (u32 i = 0; i < 20; ++i) put(next + i, datagram.size());
  Frame();
  EXPECT_EQ(GetUdpHeldBytes(), before);
  EXPECT_FALSE(acceptedEvents.Has(SOCKET_EVENT_CLOSED));
  // Full pieces far ahead of the next expected packet: held until the bound, then the link goes.
  for (u32 i = 0; i < 1000; ++i) put(next + i, 16 + 532);
  EXPECT_TRUE(PumpUntil([&] { return acceptedEvents.Has(SOCKET_EVENT_CLOSED); }, 20));
  EXPECT_LE(GetUdpHeldBytes(), 200000u);
}

// A shutdown with links that can never finish closing ends all the same, and the listener going
// before its accepted sockets leaves them nothing to send through.
TEST_F(UdpLinkTest, ShutdownEndsWithLinksThatNeverFinishClosing) {
  ISocket* accepted = Connect();
  ASSERT_NE(accepted, nullptr);
  link.mDrop = 100;
  ASSERT_EQ(talker->Send("unanswered", 10, 0), 10);
  ASSERT_EQ(accepted->Send("unanswered", 10, 0), 10);
  const auto start = std::chrono::steady_clock::now();
  qot::NetShutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(GetNetSocketManager(), nullptr);
  ASSERT_EQ(qot::NetInit(), 1);
}

TEST_F(UdpLinkTest, TalkerWithoutAnAnswerFailsToConnect) {
  Open();
  link.mDrop = 100;
  const u64 start = TTestClock::Now();
  EXPECT_TRUE(PumpUntil([&] { return clientEvents.Has(SOCKET_EVENT_CONNECT_FAILED); }, 4000));
  EXPECT_GE(TTestClock::Now() - start, 5000u);
}

TEST_F(UdpLinkTest, GivesUpAfterFortyRetransmissions) {
  ISocket* accepted = Connect();
  ASSERT_NE(accepted, nullptr);
  link.mDrop = 100;
  talker->Send("lost", 4, 0);
  const u32 before = talker->GetStats().mResends;
  EXPECT_TRUE(PumpUntil([&] { return clientEvents.Has(SOCKET_EVENT_ERROR); }, 10000));
  EXPECT_EQ(talker->GetStats().mResends - before, 41u);
  EXPECT_TRUE(PumpUntil([&] { return clientEvents.Has(SOCKET_EVENT_CLOSED); }, 10));
}

// The receive window on its own: ordering, duplicates, growth, pieces and its limits.
struct UdpWindowTest : ::testing::Test {
  void SetUp() override { CHStrMgr::Init(); }
  void TearDown() override {
    GetUdpLimits() = TUdpLimits();
    CHStrMgr::Shutdown();
  }
  static TPacketRef Packet(u32 seq, u32 flags = 0, u32 value = 1, u32 type = UDP_PACKET_DATA, char fill = 'x') {
    u8 bytes[20];
    TUdpHeader h;
    h.mFlags = flags;
    h.mType = type;
    h.mSequence = seq;
    h.mValue = value;
    h.Write(bytes);
    std::memset(bytes + 16, fill, 4);
    return TPacketRef(CNetPacket::Create(bytes, 20, 1, 2));
  }
  static std::string Drain(CNetRecvWindowUdp& w) {
    char buffer[100000];
    const s32 n = w.Receive(buffer, s32(sizeof(buffer)));
    return std::string(buffer, size_t(n));
  }
  CNetRecvWindowUdp window;
};

TEST_F(UdpWindowTest, DeliversInOrderAndDropsDuplicates) {
  u32 counted = 0;
  window.Wire(&counted);
  EXPECT_TRUE(window.Insert(Packet(0, 0, 1, UDP_PACKET_DATA, 'a').get()));
  EXPECT_TRUE(window.Insert(Packet(2, 0, 1, UDP_PACKET_DATA, 'c').get()));
  EXPECT_EQ(Drain(window), "aaaa");
  EXPECT_TRUE(window.Insert(Packet(1, 0, 1, UDP_PACKET_DATA, 'b').get()));
  EXPECT_TRUE(window.Insert(Packet(1, 0, 1, UDP_PACKET_DATA, 'B').get()));
  EXPECT_EQ(Drain(window), "bbbbcccc");
  EXPECT_EQ(counted, 4u * 20u);  // duplicates count as traffic too
}

TEST_F(UdpWindowTest, GrowsForAFarPacketAndDeliversOnceTheGapFills) {
  EXPECT_TRUE(window.Insert(Packet(1500).get()));
  EXPECT_EQ(window.GetSize(), 2000u);
  for (u32 s = 0; s < 1500; ++s) window.Insert(Packet(s).get());
  EXPECT_EQ(Drain(window).size(), 1501u * 4u);
}

TEST_F(UdpWindowTest, SequenceBeyondTheLimitIsRefusedAndTheWindowStaysSmall) {
  GetUdpLimits().mMaxWindow = 4000;
  EXPECT_FALSE(window.Insert(Packet(4000).get()));
  EXPECT_FALSE(window.Insert(Packet(0xFFFFFFF0u).get()));
  EXPECT_EQ(window.GetSize(), 1000u);
  EXPECT_TRUE(window.Insert(Packet(3999).get()));
  EXPECT_EQ(window.GetSize(), 4000u);
}

TEST_F(UdpWindowTest, FirstPieceWaitsForAllItsPieces) {
  window.Insert(Packet(0, UDP_FLAG_FIRST_PIECE, 3, UDP_PACKET_DATA, 'a').get());
  window.Insert(Packet(2, UDP_FLAG_LATER_PIECE, 2, UDP_PACKET_DATA, 'c').get());
  EXPECT_EQ(Drain(window), "");
  window.Insert(Packet(1, UDP_FLAG_LATER_PIECE, 1, UDP_PACKET_DATA, 'b').get());
  EXPECT_EQ(Drain(window), "aaaabbbbcccc");
}

// What the window learnt of one message's pieces does not carry over to the next one's.
TEST_F(UdpWindowTest, EachMessageWaitsForItsOwnPieces) {
  window.Insert(Packet(0, UDP_FLAG_FIRST_PIECE, 3, UDP_PACKET_DATA, 'a').get());
  window.Insert(Packet(1, UDP_FLAG_LATER_PIECE, 1, UDP_PACKET_DATA, 'b').get());
  window.Insert(Packet(3, UDP_FLAG_FIRST_PIECE, 3, UDP_PACKET_DATA, 'd').get());
  window.Insert(Packet(5, UDP_FLAG_LATER_PIECE, 2, UDP_PACKET_DATA, 'f').get());
  window.Insert(Packet(2, UDP_FLAG_LATER_PIECE, 2, UDP_PACKET_DATA, 'c').get());
  EXPECT_EQ(Drain(window), "aaaabbbbcccc");
  window.Insert(Packet(4, UDP_FLAG_LATER_PIECE, 1, UDP_PACKET_DATA, 'e').get());
  EXPECT_EQ(Drain(window), "ddddeeeeffff");
}

TEST_F(UdpWindowTest, FirstPieceWithNoOrAnImpossibleCountGoesAloneInsteadOfStalling) {
  GetUdpLimits().mMaxWindow = 5000;
  window.Insert(Packet(0, UDP_FLAG_FIRST_PIECE, 0, UDP_PACKET_DATA, 'a').get());
  window.Insert(Packet(1, UDP_FLAG_FIRST_PIECE, 0xFFFFFFFFu, UDP_PACKET_DATA, 'b').get());
  window.Insert(Packet(2, 0, 1, UDP_PACKET_DATA, 'c').get());
  EXPECT_EQ(Drain(window), "aaaabbbbcccc");
  // A legitimate count larger than the window so far grows it instead.
  window.Insert(Packet(3, UDP_FLAG_FIRST_PIECE, 1200, UDP_PACKET_DATA, 'd').get());
  for (u32 i = 1; i < 1200; ++i) window.Insert(Packet(3 + i, UDP_FLAG_LATER_PIECE, i, UDP_PACKET_DATA, 'e').get());
  EXPECT_EQ(Drain(window).size(), 1200u * 4u);
}

TEST_F(UdpWindowTest, ControlPacketStopsDeliveryUntilTaken) {
  window.Insert(Packet(0, 0, 1, UDP_PACKET_CONNECT).get());
  window.Insert(Packet(1).get());
  EXPECT_EQ(Drain(window), "");
  u32 type = 0;
  EXPECT_TRUE(window.TakeControl(type));
  EXPECT_EQ(type, u32(UDP_PACKET_CONNECT));
  EXPECT_EQ(Drain(window), "xxxx");
  EXPECT_FALSE(window.TakeControl(type));
}

TEST(UdpSendQueue, DisconnectWaitsBehindUnacknowledgedData) {
  CHStrMgr::Init();
  {
    TTestClock clock;
    TFakeUdpLink link;
    TFakeUdpImp* imp = link.Endpoint("10.0.0.2", 1);
    imp->Open(1);
    CNetSendQueueUdp queue;
    queue.Wire(imp, nullptr);
    TNetAddress to = imp->Resolve(HashStringNS("10.0.0.1"), 2);
    TUdpHeader data;
    data.mType = UDP_PACKET_DATA;
    queue.SendMessage(data, "abc", 3, to);
    TUdpHeader bye;
    bye.mType = UDP_PACKET_DISCONNECT;
    queue.SendMessage(bye, nullptr, 0, to);
    EXPECT_EQ(Sequences(link.mInFlight, UDP_PACKET_DISCONNECT).size(), 0u);
    queue.Acknowledge(0);
    for (int i = 0; i < 60; ++i) {
      TTestClock::Advance(20);
      queue.Retransmit();
    }
    EXPECT_EQ(Sequences(link.mInFlight, UDP_PACKET_DISCONNECT), std::vector<u32>{1});
    cfg::DestroyObject(0, imp);
  }
  CHStrMgr::Shutdown();
}

// Real datagrams on 127.0.0.1.
TEST(UdpLoopback, ConnectExchangeAndClose) {
  CHStrMgr::Init();
  ASSERT_EQ(qot::NetInit(), 1);
  CNetSocketManager* manager = GetNetSocketManager();
  TEvents server, client, peer;
  ISocket* listener = manager->CreateUdp("", 0, SOCKET_ROLE_LISTENER, server.Listener());
  ASSERT_NE(listener, nullptr);
  ASSERT_NE(listener->GetPort(), 0u);
  ISocket* talker = manager->CreateUdp("127.0.0.1", listener->GetPort(), SOCKET_ROLE_TALKER, client.Listener());
  ASSERT_NE(talker, nullptr);
  EXPECT_EQ(manager->CreateUdp("", 0, SOCKET_ROLE_MULTICAST, server.Listener()), nullptr);
  auto pump = [](const std::function<bool()>& done) { return PumpLoopback(done, 3000); };
  ASSERT_TRUE(pump([&] { return client.Has(SOCKET_EVENT_CONNECTED) && !server.accepted.empty(); }));
  ISocket* accepted = server.accepted[0];
  accepted->SetListener(peer.Listener());
  std::string message(5000, 'q');
  ASSERT_EQ(talker->Send(message.data(), s32(message.size()), 0), 5000);
  ASSERT_TRUE(pump([&] { return accepted->GetAvailable() == 5000; }));
  char buffer[8000];
  EXPECT_EQ(accepted->Receive(buffer, 8000), 5000);
  EXPECT_EQ(std::string(buffer, 5000), message);
  manager->RemoveSocket(talker);
  EXPECT_TRUE(pump([&] { return peer.Has(SOCKET_EVENT_CLOSED); }));
  qot::NetShutdown();
  CHStrMgr::Shutdown();
}

// Many datagram sockets on any port at once, as a server with many clients on one machine sees
// them: each talker and each listener that asked for any port has a port of its own (with the
// address reusable, the system hands out ports other such sockets already hold). A listener on a
// fixed port still shares it.
TEST(UdpLoopback, EverySocketOnAnyPortHasAPortOfItsOwn) {
  CHStrMgr::Init();
  ASSERT_EQ(qot::NetInit(), 1);
  CNetSocketManager* manager = GetNetSocketManager();
  // A plain socket that never answers stands for the server.
  const int server = SockOpen(SOCKET_KIND_UDP);
  ASSERT_GE(server, 0);
  u32 loopback = 0;
  ASSERT_TRUE(ParseIPv4("127.0.0.1", &loopback));
  ASSERT_TRUE(SockBind(server, loopback, 0));
  TEvents events;
  for (const s32 role : {SOCKET_ROLE_TALKER, SOCKET_ROLE_LISTENER}) {
    SCOPED_TRACE(role);
    std::vector<ISocket*> sockets;
    std::vector<u16> ports;
    for (int i = 0; i < 600; ++i) {
      ISocket* socket = role == SOCKET_ROLE_TALKER
                            ? manager->CreateUdp("127.0.0.1", SockLocalPort(server), role, events.Listener())
                            : manager->CreateUdp("", 0, role, events.Listener());
      ASSERT_NE(socket, nullptr) << i;
      sockets.push_back(socket);
      ports.push_back(SockLocalPort(socket->GetReadDescriptor()));
      ASSERT_NE(ports.back(), 0u) << i;
    }
    std::sort(ports.begin(), ports.end());
    EXPECT_EQ(std::adjacent_find(ports.begin(), ports.end()), ports.end());
    for (ISocket* socket : sockets) socket->Close();  // no handshake with a plain socket
    qot::NetUpdate();
  }
  // A port just free, then asked for by two listeners.
  const int probe = SockOpen(SOCKET_KIND_UDP);
  ASSERT_GE(probe, 0);
  ASSERT_TRUE(SockBind(probe, 0, 0));
  const u32 fixed = SockLocalPort(probe);
  SockClose(probe);
  ISocket* first = manager->CreateUdp("", fixed, SOCKET_ROLE_LISTENER, events.Listener());
  ISocket* second = manager->CreateUdp("", fixed, SOCKET_ROLE_LISTENER, events.Listener());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->GetPort(), fixed);
  EXPECT_EQ(second->GetPort(), fixed);
  SockClose(server);
  qot::NetShutdown();
  CHStrMgr::Shutdown();
}

// Over the real transport through a relay thread that loses, repeats and reorders datagrams: every
// message arrives once, whole and in order; datagrams with no bytes at all are dropped on the way.
TEST(UdpLoopback, LossyRelayDeliversEveryMessageOnceAndInOrder) {
  CHStrMgr::Init();
  ASSERT_EQ(qot::NetInit(), 1);
  CNetSocketManager* manager = GetNetSocketManager();
  TEvents server, client, peer;
  ISocket* listener = manager->CreateUdp("127.0.0.1", 0, SOCKET_ROLE_LISTENER, server.Listener());
  ASSERT_NE(listener, nullptr);
  {
    // Empty datagrams and short ones, straight at the listener: nobody is accepted.
    const int raw = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(u16(listener->GetPort()));
    for (size_t n : {size_t(0), size_t(0), size_t(7), size_t(15)})
      sendto(raw, "0123456789abcdef", n, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    PumpLoopback([] { return false; }, 50);
    close(raw);
    EXPECT_TRUE(server.accepted.empty());
  }
  test::TNetRelay relay(u16(listener->GetPort()), {5, 0, 15, 10, 15});
  ASSERT_NE(relay.Port(), 0);
  ISocket* talker = manager->CreateUdp("127.0.0.1", relay.Port(), SOCKET_ROLE_TALKER, client.Listener());
  ASSERT_NE(talker, nullptr);
  auto pump = [](const std::function<bool()>& done) { return PumpLoopback(done, 20000); };
  ASSERT_TRUE(pump([&] { return client.Has(SOCKET_EVENT_CONNECTED) && !server.accepted.empty(); }));
  ISocket* accepted = server.accepted[0];
  accepted->SetListener(peer.Listener());
  std::string sent;
  for (int i = 0; i < 60; ++i) {
    const std::string message = "<" + std::to_string(i) + ":" + std::string(size_t(i * 37 % 1500), char('a' + i % 26)) + ">";
    ASSERT_EQ(talker->Send(message.data(), s32(message.size()), 0), s32(message.size()));
    sent += message;
  }
  std::string got;
  EXPECT_TRUE(pump([&] {
    char buffer[4096];
    for (s32 n; (n = accepted->Receive(buffer, s32(sizeof(buffer)))) > 0;) got.append(buffer, size_t(n));
    return got.size() >= sent.size();
  }));
  EXPECT_GT(relay.Dropped(), 0u);
  EXPECT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent);
  qot::NetShutdown();
  CHStrMgr::Shutdown();
}

// The link gathers its sends into few system calls (segmented sends where the system offers them)
// and lets the system coalesce what it receives: a plain socket on the other side must still see
// one datagram per piece and per acknowledgement, and what reaches the link coalesced must come out
// as the datagrams that were sent.
TEST(UdpLoopback, PiecesAndAcknowledgementsTravelAsSeparateDatagrams) {
  CHStrMgr::Init();
  ASSERT_EQ(qot::NetInit(), 1);
  u32 loopback = 0;
  ASSERT_TRUE(ParseIPv4("127.0.0.1", &loopback));
  const int server = SockOpen(SOCKET_KIND_UDP);
  ASSERT_GE(server, 0);
  ASSERT_TRUE(SockBind(server, loopback, 0));
  ASSERT_TRUE(SetNonBlocking(server, true));
  TEvents client;
  ISocket* talker = GetNetSocketManager()->CreateUdp("127.0.0.1", SockLocalPort(server), SOCKET_ROLE_TALKER,
                                                     client.Listener());
  ASSERT_NE(talker, nullptr);
  std::vector<u8> message(64 * 1024);
  for (size_t i = 0; i < message.size(); ++i) message[i] = u8(i * 13 + (i >> 8));
  ASSERT_EQ(talker->Send(message.data(), s32(message.size()), 0), s32(message.size()));

  struct TGot {
    std::vector<u8> bytes;
    TUdpHeader header;
  };
  u32 talkerAddress = 0;
  u16 talkerPort = 0;
  auto receive = [&](size_t count, int tries = 3000) {
    std::vector<TGot> got;
    std::vector<u8> buffer(70000);
    for (int i = 0; i < tries && got.size() < count; ++i) {
      const int n = SockRecvFrom(server, buffer.data(), s32(buffer.size()), &talkerAddress, &talkerPort);
      if (n <= 0) {
        qot::NetUpdate();
        SleepMs(1);
        continue;
      }
      TGot g;
      g.bytes.assign(buffer.begin(), buffer.begin() + n);
      g.header.Read(g.bytes.data(), n);
      got.push_back(g);
    }
    return got;
  };
  // The connect request, then 123 full pieces and a last one of 100 bytes.
  const std::vector<TGot> sent = receive(125);
  ASSERT_EQ(sent.size(), 125u);
  EXPECT_EQ(sent[0].bytes.size(), 16u);
  EXPECT_EQ(sent[0].header.mType, u32(UDP_PACKET_CONNECT));
  for (u32 i = 1; i < 125; ++i) {
    const TGot& g = sent[i];
    const size_t payload = i < 124 ? 532 : 100;
    ASSERT_EQ(g.bytes.size(), payload + 16) << "piece " << i;
    EXPECT_EQ(g.header.mType, u32(UDP_PACKET_DATA));
    EXPECT_EQ(g.header.mSequence, i);
    EXPECT_EQ(g.header.mFlags, i == 1 ? u32(UDP_FLAG_FIRST_PIECE) : u32(UDP_FLAG_LATER_PIECE));
    EXPECT_EQ(g.header.mValue, i == 1 ? 124u : i - 1);
    EXPECT_TRUE(std::equal(g.bytes.begin() + 16, g.bytes.end(), message.begin() + (i - 1) * 532)) << "piece " << i;
  }

  // The answer goes out as one batch, so the system may hand it to the talker coalesced: the
  // connect accepted, three data messages of one size, and an acknowledgement for each packet.
  std::vector<std::vector<u8>> answer;
  auto add = [&](u32 type, u32 sequence, u32 value, s32 payload) {
    TUdpHeader h;
    h.mType = type;
    h.mSequence = sequence;
    h.mValue = value;
    std::vector<u8> bytes(size_t(16 + payload), u8('a' + sequence));
    h.Write(bytes.data());
    answer.push_back(bytes);
  };
  add(UDP_PACKET_ACCEPT, 0, 1, 0);
  for (u32 i = 1; i <= 3; ++i) add(UDP_PACKET_DATA, i, 1, 500);
  for (const TGot& g : sent) {
    TUdpHeader ack = g.header;
    ack.mType = UDP_PACKET_ACK;
    std::vector<u8> bytes(16);
    ack.Write(bytes.data());
    answer.push_back(bytes);
  }
  std::vector<TSockDatagram> batch;
  for (const auto& bytes : answer) batch.push_back(TSockDatagram{bytes.data(), s32(bytes.size()), talkerAddress, talkerPort});
  bool segmented = true;
  ASSERT_EQ(SockSendBatch(server, batch.data(), s32(batch.size()), &segmented), s32(batch.size()));

  // The talker takes all three messages, in order, and acknowledges each of the four packets alone.
  for (int i = 0; i < 3000 && (talker->GetAvailable() < 1500 || !client.Has(SOCKET_EVENT_CONNECTED)); ++i) {
    qot::NetUpdate();
    SleepMs(1);
  }
  EXPECT_TRUE(client.Has(SOCKET_EVENT_CONNECTED));
  std::vector<u8> received(2000);
  ASSERT_EQ(talker->Receive(received.data(), 2000), 1500);
  for (u32 i = 0; i < 1500; ++i) ASSERT_EQ(received[i], u8('a' + 1 + i / 500)) << i;
  const std::vector<TGot> acks = receive(4);
  ASSERT_EQ(acks.size(), 4u);
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(acks[i].bytes.size(), 16u);
    EXPECT_EQ(acks[i].header.mType, u32(UDP_PACKET_ACK));
    EXPECT_EQ(acks[i].header.mSequence, i);
  }
  // Every piece was acknowledged: nothing is sent again after the retransmission time.
  for (int i = 0; i < 50; ++i) {
    qot::NetUpdate();
    SleepMs(20);
  }
  EXPECT_TRUE(receive(1, 10).empty());
  talker->Close();  // no handshake with a plain socket
  SockClose(server);
  qot::NetShutdown();
  CHStrMgr::Shutdown();
}

}  // namespace
