// Mixed engine sockets (a TCP link paired with a reliable-datagram link) and the mixed listener,
// over 127.0.0.1.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "TestClock.h"
#include "qot/net/CNetListener.h"
#include "qot/net/qotNetSocket.h"
#include "qot/net/sockets/SocketUdp.h"
#include "support/AssertCapture.h"
#include "support/NetPumpTest.h"

namespace {
using namespace qoz;
using namespace qoz::qot;

using MixedSocketTest = test::NetPumpTest;

struct TSocketLog {
  std::vector<int> results;
  std::vector<unsigned> dataChannels;
  std::vector<qotNetSocket> accepted;
  void On(qotNetSocket&, qotNetSocket& other, qotNetSocket::EResult r, unsigned channel) {
    results.push_back(r);
    if (r == qotNetSocket::eResult_Data) dataChannels.push_back(channel);
    if (r == qotNetSocket::eResult_Accepted) accepted.push_back(other);
  }
  qotNetSocket::TEventDelegate Delegate() { return {this, &TSocketLog::On}; }
  bool Has(int code) const { return std::find(results.begin(), results.end(), code) != results.end(); }
  int Count(int code) const { return int(std::count(results.begin(), results.end(), code)); }
  bool HasData(unsigned channel) const {
    return std::find(dataChannels.begin(), dataChannels.end(), channel) != dataChannels.end();
  }
};

CNetSocketMIX* Mix(const qotNetSocket& s) { return static_cast<CNetSocketMIX*>(s.Get()); }

std::string ReceiveText(const qotNetSocket& s, u32 channel) {
  char buffer[256];
  const s32 n = s.Receive(channel, buffer, sizeof(buffer));
  return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

// A TCP client of the system's own, bound to the given loopback address; reads what the mixed
// listener sends it.
struct TRawTcpClient {
  int fd = -1;
  TRawTcpClient(const char* from, u32 port) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr(from);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    a.sin_port = htons(u16(port));
    connected = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
  }
  ~TRawTcpClient() { ::close(fd); }
  bool connected = false;
  std::string got;
  void Poll() {
    char buffer[64];
    const ssize_t n = ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
    if (n > 0) got.append(buffer, size_t(n));
  }
};

// A TCP server of the system's own that accepts and then says nothing.
struct TSilentServer {
  int fd = -1, client = -1;
  u32 port = 0;
  TSilentServer() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    ::listen(fd, 4);
    socklen_t len = sizeof(a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~TSilentServer() {
    if (client >= 0) ::close(client);
    ::close(fd);
  }
  void Poll() {
    if (client < 0) client = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK);
  }
};

// ---------------------------------------------------------------------------------------------

TEST(NetStats, AddSumsCountsKeepsExtremesAndLeavesRatios) {
  salNetStats a, b;
  u32* wa = reinterpret_cast<u32*>(&a);
  u32* wb = reinterpret_cast<u32*>(&b);
  static_assert(sizeof(salNetStats) == 16 * 4);
  for (u32 i = 0; i < 16; ++i) {
    wa[i] = 10 + i;
    wb[i] = 100 + i;
  }
  a.mFloat10 = 1.5f;
  a.mFloat11 = 2.5f;
  b.mFloat10 = 7.0f;
  b.mFloat11 = 9.0f;
  b.mLowest9 = 3;
  b.mMinSendRate = 5;
  a.Add(b);
  for (u32 i : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 14u, 15u}) EXPECT_EQ(wa[i], 110 + 2 * i) << "word " << i;
  EXPECT_EQ(a.mMaxReceiveRate, 107u);
  EXPECT_EQ(a.mMaxSendRate, 108u);
  EXPECT_EQ(a.mLowest9, 3u);
  EXPECT_EQ(a.mMinReceiveRate, 22u);
  EXPECT_EQ(a.mMinSendRate, 5u);
  EXPECT_EQ(a.mFloat10, 1.5f);
  EXPECT_EQ(a.mFloat11, 2.5f);
  // A fresh record (minima all ones) takes the other's minima.
  salNetStats fresh;
  fresh.Add(b);
  EXPECT_EQ(fresh.mMinReceiveRate, 112u);
  EXPECT_EQ(fresh.mLowest9, 0u);
}

// A talker with either multicast option against a listening socket without a channel: both ends
// reach state 6 with no multicast link, and sends go where their flags say.
TEST_F(MixedSocketTest, TalkerReachesReadyAndFlagsRouteTheSends) {
  for (s32 option : {0, 1}) {
    SCOPED_TRACE(option);
    TSocketLog listenLog, acceptLog, talkLog;
    qotNetSocket listening, talker;
    ASSERT_TRUE(listening.CreateMIX("", 0, 0, listenLog.Delegate(), acceptLog.Delegate(), 0));
    ASSERT_NE(listening.GetPort(), 0u);
    EXPECT_FALSE(Mix(listening)->mChannelId.IsValid());
    ASSERT_TRUE(talker.CreateMIX("127.0.0.1", listening.GetPort(), 1, talkLog.Delegate(), {}, option));
    ASSERT_TRUE(Pump([&] {
      return talker.GetState() == eNetSocket_Ready && acceptLog.Has(qotNetSocket::eResult_Ready);
    }));
    EXPECT_EQ(listening.GetState(), eNetSocket_Ready);
    EXPECT_TRUE(listenLog.Has(qotNetSocket::eResult_Ready));
    ASSERT_EQ(listenLog.accepted.size(), 1u);
    qotNetSocket accepted = listenLog.accepted[0];
    EXPECT_EQ(accepted.GetState(), eNetSocket_Ready);
    EXPECT_EQ(Mix(accepted)->mAccepted, 1);
    EXPECT_FALSE(Mix(talker)->mMultiCast.IsValid());
    EXPECT_FALSE(Mix(talker)->mChannelId.IsValid());
    EXPECT_EQ(talkLog.Count(qotNetSocket::eResult_Ready), 1);
    EXPECT_EQ(talker.GetRole(), 1);
    EXPECT_EQ(talker.GetPort(), listening.GetPort());
    EXPECT_STREQ(talker.GetAddress(), "127.0.0.1");

    EXPECT_EQ(talker.Send("stream", 6, 4), 6);
    EXPECT_EQ(talker.Send("datagram", 8, 3), 8);
    EXPECT_EQ(talker.Send("plain", 5, 0), 5);
    ASSERT_TRUE(Pump([&] { return accepted.GetPending(1) >= 6 && accepted.GetPending(0) >= 13; }));
    EXPECT_EQ(ReceiveText(accepted, 1), "stream");
    EXPECT_EQ(ReceiveText(accepted, 0), "datagramplain");
    EXPECT_TRUE(acceptLog.HasData(0));
    EXPECT_TRUE(acceptLog.HasData(1));
    EXPECT_EQ(accepted.GetPending(2), -1);
    EXPECT_EQ(accepted.GetPending(3), -1);
    EXPECT_EQ(accepted.Receive(7, nullptr, 0), -1);

    EXPECT_EQ(accepted.Send("back", 4, 4), 4);
    ASSERT_TRUE(Pump([&] { return talker.GetPending(1) >= 4; }));
    EXPECT_EQ(ReceiveText(talker, 1), "back");
    EXPECT_TRUE(talkLog.HasData(1));
    EXPECT_FALSE(talkLog.Has(qotNetSocket::eResult_ConnectFailed));

    // The statistics are those of the links together.
    const salNetStats stats = talker.GetStats();
    EXPECT_GE(stats.mBytesSent, 6u + 8u + 5u);
    EXPECT_GE(stats.mBytesReceived, 4u + 4u + 8u);

    // The accepted side goes: the talker is told once that its peer closed.
    listenLog.accepted.clear();
    accepted.Reset();
    ASSERT_TRUE(Pump([&] { return talker.GetState() == eNetSocket_Closed; }));
    Run(30);
    EXPECT_EQ(talkLog.Count(qotNetSocket::eResult_Closed), 1);
  }
}

// Both ends asking for a channel: the talker joins the multicast group with the listening side's
// channel id, and sends with flags 3 go there.
TEST_F(MixedSocketTest, TalkerJoinsTheListenersChannelWhenBothAskForIt) {
  TSocketLog listenLog, acceptLog, talkLog;
  qotNetSocket listening, talker;
  ASSERT_TRUE(listening.CreateMIX("", 0, 0, listenLog.Delegate(), acceptLog.Delegate(), 1));
  ASSERT_TRUE(talker.CreateMIX("127.0.0.1", listening.GetPort(), 1, talkLog.Delegate(), {}, 1));
  ASSERT_TRUE(Pump([&] {
    return talker.GetState() == eNetSocket_Ready || talkLog.Has(qotNetSocket::eResult_ConnectFailed);
  }));
  if (talker.GetState() != eNetSocket_Ready) GTEST_SKIP() << "this machine cannot join a multicast group";
  const CNetSocketMIX* mix = Mix(talker);
  ASSERT_TRUE(mix->mMultiCast.IsValid());
  EXPECT_EQ(mix->mChannelId, Mix(listening)->mChannelId);
  EXPECT_EQ(mix->mMultiCast.GetPort(), CNetSocketMIX::kMultiCastPort);
  const u32 before = mix->mMultiCast.GetStats().mBytesSent;
  EXPECT_EQ(talker.Send("all", 3, 3), 3);
  Run(20);
  EXPECT_GT(mix->mMultiCast.GetStats().mBytesSent, before);
  ASSERT_EQ(listenLog.accepted.size(), 1u);
  EXPECT_EQ(listenLog.accepted[0].GetPending(0), 0);
}

// Reopening a talker runs the handshake again on new links to the same place.
TEST_F(MixedSocketTest, ReopenedTalkerShakesHandsAgain) {
  TSocketLog listenLog, acceptLog, talkLog;
  qotNetSocket listening, talker;
  ASSERT_TRUE(listening.CreateMIX("", 0, 0, listenLog.Delegate(), acceptLog.Delegate(), 0));
  ASSERT_TRUE(talker.CreateMIX("127.0.0.1", listening.GetPort(), 1, talkLog.Delegate(), {}, 0));
  ASSERT_TRUE(Pump([&] { return talker.GetState() == eNetSocket_Ready; }));
  const qotNetSocket firstTcp = Mix(talker)->mTcp;
  ASSERT_TRUE(talker.Get()->Reopen());
  EXPECT_EQ(talker.GetState(), eNetSocket_Opening);
  EXPECT_EQ(Mix(talker)->mHandshake, CNetSocketMIX::eHandshake_WaitingTcp);
  EXPECT_NE(Mix(talker)->mTcp, firstTcp);
  ASSERT_TRUE(Pump([&] { return talker.GetState() == eNetSocket_Ready && listenLog.accepted.size() == 2; }));
  EXPECT_EQ(talkLog.Count(qotNetSocket::eResult_Ready), 2);
  EXPECT_EQ(talker.GetPort(), listening.GetPort());
}

// A socket that adopts a ready one carries on with its links; the other is left closed.
TEST_F(MixedSocketTest, AdoptTakesTheLinksAndTheState) {
  TSocketLog listenLog, acceptLog, oldLog, newLog;
  qotNetSocket listening, talker, adopter;
  ASSERT_TRUE(listening.CreateMIX("", 0, 0, listenLog.Delegate(), acceptLog.Delegate(), 0));
  ASSERT_TRUE(talker.CreateMIX("127.0.0.1", listening.GetPort(), 1, oldLog.Delegate(), {}, 0));
  ASSERT_TRUE(adopter.CreateMIX("127.0.0.1", listening.GetPort(), 1, newLog.Delegate(), {}, 0));
  ASSERT_TRUE(Pump([&] { return talker.GetState() == eNetSocket_Ready && listenLog.accepted.size() == 2; }));
  EXPECT_FALSE(adopter.Get()->Adopt(adopter.Get()));
  EXPECT_FALSE(adopter.Get()->Adopt(nullptr));
  ASSERT_TRUE(adopter.Get()->Adopt(talker.Get()));
  EXPECT_EQ(talker.GetState(), eNetSocket_Closed);
  EXPECT_FALSE(Mix(talker)->mTcp.IsValid());
  EXPECT_EQ(adopter.GetState(), eNetSocket_Ready);
  for (const qotNetSocket& accepted : listenLog.accepted) accepted.Send("hello", 5, 4);
  ASSERT_TRUE(Pump([&] { return adopter.GetPending(1) >= 5 && newLog.HasData(1); }));
  EXPECT_EQ(ReceiveText(adopter, 1), "hello");
  EXPECT_FALSE(oldLog.HasData(1));
}

// Two talkers at once: each accepted socket gets the stream and the datagrams of one talker.
TEST_F(MixedSocketTest, ListenerPairsEachTalkersLinksAndReportsItsClients) {
  struct TListenerLog {
    std::vector<int> results;
    std::vector<qotNetSocket> sockets;
    void On(CNetListener&, qotNetSocket& s, CNetListener::EResult r) {
      results.push_back(r);
      sockets.push_back(s);
    }
    int Count(int r) const { return int(std::count(results.begin(), results.end(), r)); }
  } log;
  dtl::CRefPtr<CNetListener> listener;
  ASSERT_TRUE(CNetListener::Create(listener, 0, {&log, &TListenerLog::On}, 0));
  ASSERT_NE(listener->GetPort(), 0u);
  ASSERT_TRUE(Pump([&] { return log.Count(CNetListener::eResult_Listening) == 1; }));

  std::deque<TSocketLog> talkLogs(2);
  qotNetSocket talkers[2];
  for (int i = 0; i < 2; ++i)
    ASSERT_TRUE(talkers[i].CreateMIX("127.0.0.1", listener->GetPort(), 1, talkLogs[i].Delegate(), {}, 0));
  ASSERT_TRUE(Pump([&] {
    return log.Count(CNetListener::eResult_ClientConnected) == 2 && talkers[0].GetState() == eNetSocket_Ready &&
           talkers[1].GetState() == eNetSocket_Ready;
  }));
  ASSERT_EQ(listener->mClients.size(), 2u);
  for (const CNetListener::TInfoClient& c : listener->mClients) EXPECT_EQ(c.mState, 2);

  const std::string names[2] = {"first", "second"};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(talkers[i].Send(names[i].data(), s32(names[i].size()), 4), s32(names[i].size()));
    ASSERT_EQ(talkers[i].Send(names[i].data(), s32(names[i].size()), 0), s32(names[i].size()));
  }
  auto waiting = [&] {
    for (const CNetListener::TInfoClient& c : listener->mClients)
      if (c.mSocket.GetPending(0) <= 0 || c.mSocket.GetPending(1) <= 0) return false;
    return true;
  };
  ASSERT_TRUE(Pump([&] { return waiting() && log.Count(CNetListener::eResult_ClientData) >= 2; }));
  std::vector<std::string> seen;
  for (const CNetListener::TInfoClient& c : listener->mClients) {
    Run(20);
    const std::string stream = ReceiveText(c.mSocket, 1);
    EXPECT_EQ(ReceiveText(c.mSocket, 0), stream);
    seen.push_back(stream);
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));

  {
    // The operation that is not there says so.
    test::AssertCapture asserts;
    EXPECT_EQ(listener->ConnectedClients(), 0);
    ASSERT_EQ(asserts.Reports().size(), 1u);
    EXPECT_EQ(asserts.Reports()[0].message, "Not implemented");
  }

  qotNetSocket stranger;
  EXPECT_FALSE(listener->ReplaceClient(stranger, talkers[0]));

  // A talker that goes: its client is reported closed and leaves the list.
  talkers[0].Reset();
  ASSERT_TRUE(Pump([&] { return log.Count(CNetListener::eResult_ClientClosed) == 1; }));
  EXPECT_EQ(listener->mClients.size(), 1u);
  EXPECT_EQ(talkLogs[1].Count(qotNetSocket::eResult_Closed), 0);

  // The remaining client can be replaced by another socket with its state.
  qotNetSocket kept = listener->mClients[0].mSocket;
  EXPECT_TRUE(listener->ReplaceClient(stranger, kept));
  EXPECT_EQ(listener->mClients[0].mSocket, stranger);
  EXPECT_EQ(listener->mClients[0].mState, 2);

  listener->Close();
  EXPECT_FALSE(listener->GetSocket().IsValid());
  EXPECT_TRUE(listener->mClients.empty());
  const size_t reported = log.results.size();
  talkers[1].Reset();
  Run(50);
  EXPECT_EQ(log.results.size(), reported);
}

// The listening socket pairs a datagram link with a TCP link only when it sends back the token
// that TCP link was given, from that link's own peer address.
TEST_F(MixedSocketTest, DatagramLinkJoinsOnlyWithItsTokenFromItsPeer) {
  TSocketLog listenLog, acceptLog;
  qotNetSocket listening;
  ASSERT_TRUE(listening.CreateMIX("", 0, 0, listenLog.Delegate(), acceptLog.Delegate(), 1));
  EXPECT_TRUE(Mix(listening)->mChannelId.IsValid());
  const u32 port = listening.GetPort();

  // A TCP client on another loopback address, and one on the usual one.
  TRawTcpClient elsewhere("127.0.0.2", port), here("127.0.0.1", port);
  ASSERT_TRUE(elsewhere.connected);
  ASSERT_TRUE(here.connected);
  ASSERT_TRUE(Pump([&] {
    elsewhere.Poll();
    here.Poll();
    return elsewhere.got.size() == 4 && here.got.size() == 4;
  }));
  EXPECT_NE(elsewhere.got, here.got);

  // Datagram links from 127.0.0.1: one with the token of the client elsewhere, one with a token
  // nobody was given.
  std::string wrong = here.got;
  wrong[0] = char(wrong[0] ^ 1);
  if (wrong == elsewhere.got) wrong[1] = char(wrong[1] ^ 1);
  std::deque<TSocketLog> udpLogs(3);
  qotNetSocket udp[3];
  const std::string tokens[3] = {elsewhere.got, wrong, here.got};
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(udp[i].CreateUdp("127.0.0.1", port, 1, udpLogs[i].Delegate(), {}, false));
  ASSERT_TRUE(Pump([&] { return udp[0].GetState() == eNetSocket_Ready && udp[1].GetState() == eNetSocket_Ready; }));
  for (int i = 0; i < 2; ++i) ASSERT_EQ(udp[i].Send(tokens[i].data(), 4, 0), 4);
  ASSERT_TRUE(Pump([&] {
    const auto& waiting = Mix(listening)->mAcceptedDatagram;
    return !listenLog.accepted.empty() ||
           (waiting.size() == 2 && waiting[0].mState == 3 && waiting[1].mState == 3);
  }));
  Run(50);
  EXPECT_TRUE(listenLog.accepted.empty());
  EXPECT_EQ(Mix(listening)->mAcceptedTcp.size(), 2u);
  EXPECT_EQ(udp[0].GetPending(0), 0);

  // The legitimate link still joins, and is sent the listening socket's channel id.
  ASSERT_TRUE(udp[2].CreateUdp("127.0.0.1", port, 1, udpLogs[2].Delegate(), {}, false));
  ASSERT_TRUE(Pump([&] { return udp[2].GetState() == eNetSocket_Ready; }));
  ASSERT_EQ(udp[2].Send(tokens[2].data(), 4, 0), 4);
  ASSERT_TRUE(Pump([&] { return listenLog.accepted.size() == 1 && udp[2].GetPending(0) >= 8; }));
  u8 id[8];
  ASSERT_EQ(udp[2].Receive(0, id, 8), 8);
  const qotNetInt64& channel = Mix(listening)->mChannelId;
  u32 low, high;
  std::memcpy(&low, id, 4);
  std::memcpy(&high, id + 4, 4);
  EXPECT_EQ(low, channel.mLow);
  EXPECT_EQ(high, channel.mHigh);
  ASSERT_TRUE(Pump([&] { return acceptLog.Has(qotNetSocket::eResult_Ready); }));
  EXPECT_EQ(Mix(listening)->mAcceptedTcp.size(), 1u);
  EXPECT_EQ(Mix(listening)->mAcceptedDatagram.size(), 2u);
  EXPECT_EQ(listenLog.accepted.size(), 1u);
}

// Bare connect requests from many ports never lock the datagram port: they are held apart from
// the clients, the oldest make room for new ones, and all go once their time is up.
TEST_F(MixedSocketTest, AFloodOfBareConnectRequestsLocksNobodyOut) {
  sal::GetUdpLimits().mUnpairedMs = 400;
  TSocketLog listenLog, acceptLog;
  qotNetSocket listening;
  ASSERT_TRUE(listening.CreateMIX("127.0.0.1", 0, 0, listenLog.Delegate(), acceptLog.Delegate(), 0));
  const u16 port = u16(listening.GetPort());
  auto* udp = static_cast<sal::CSocketUdpListener*>(
      static_cast<CNetSocketTcpUdp*>(Mix(listening)->mDatagram.Get())->GetPlatformSocket());
  ASSERT_NE(udp, nullptr);
  std::vector<int> flood;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port);
  u8 request[16];
  sal::TUdpHeader h;
  h.mType = sal::UDP_PACKET_CONNECT;
  h.mSequence = 0;
  h.Write(request);
  for (int i = 0; i < 300; ++i) {
    flood.push_back(socket(AF_INET, SOCK_DGRAM, 0));
    sendto(flood.back(), request, sizeof(request), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    if (i % 50 == 49) Run(5);
  }
  Run(20);
  EXPECT_LE(udp->GetUnpairedCount(), sal::GetUdpLimits().mMaxUnpaired);

  TSocketLog talkLog;
  qotNetSocket talker;
  ASSERT_TRUE(talker.CreateMIX("127.0.0.1", port, 1, talkLog.Delegate(), {}, 0));
  EXPECT_TRUE(Pump([&] { return talker.GetState() == eNetSocket_Ready && listenLog.accepted.size() == 1; }));
  EXPECT_TRUE(Pump([&] { return udp->GetUnpairedCount() == 0; }));
  EXPECT_EQ(udp->GetClientCount(), 1u);
  for (int fd : flood) close(fd);
  sal::GetUdpLimits() = sal::TUdpLimits();
}

// A server that never sends the token: the talker gives up after the handshake time-out.
TEST_F(MixedSocketTest, SilentServerEndsInHandshakeTimeOut) {
  TSilentServer server;
  test::TTestClock clock;
  TSocketLog log;
  qotNetSocket talker;
  ASSERT_TRUE(talker.CreateMIX("127.0.0.1", server.port, 1, log.Delegate(), {}, 0));
  ASSERT_TRUE(Pump([&] {
    server.Poll();
    return Mix(talker)->mTcp.GetState() == eNetSocket_Ready;
  }));
  Run(40);
  EXPECT_TRUE(log.results.empty());
  test::TTestClock::Advance(CNetSocketMIX::kHandshakeMs + 1);
  ASSERT_TRUE(Pump([&] { return log.Has(qotNetSocket::eResult_ConnectFailed); }, 200));
  Run(30);
  EXPECT_EQ(log.results, std::vector<int>{qotNetSocket::eResult_ConnectFailed});
  EXPECT_EQ(talker.GetState(), eNetSocket_ConnectFailed);
  EXPECT_EQ(Mix(talker)->mHandshake, CNetSocketMIX::eHandshake_Failed);
}

// The port a descriptor is bound to; 0 when unknown.
u32 BoundPort(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof(a);
  if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return ntohs(a.sin_port);
}

u32 BoundPort(const qotNetSocket& link) {
  INetSocket* socket = link.Get();
  if (!socket || socket->GetKind() != 1) return 0;
  sal::ISocket* platform = static_cast<CNetSocketTcpUdp*>(socket)->GetPlatformSocket();
  return platform ? BoundPort(platform->GetReadDescriptor()) : 0;
}

size_t OpenDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST_F(MixedSocketTest, ListenerOnAnyPortHoldsOneNumberForBothSockets) {
  qotNetSocket listeners[8];
  for (qotNetSocket& l : listeners) {
    ASSERT_TRUE(l.CreateMIX("127.0.0.1", 0, 0, {}, {}, 0));
    const u32 tcp = BoundPort(Mix(l)->mTcp), udp = BoundPort(Mix(l)->mDatagram);
    EXPECT_NE(tcp, 0u);
    EXPECT_EQ(udp, tcp);
    EXPECT_EQ(l.GetPort(), tcp);
  }
}

TEST_F(MixedSocketTest, ListeningOnAFixedPortWhoseDatagramNumberIsHeldFails) {
  // A datagram socket of the system's own holds a number; asked for exactly that, the listener
  // cannot move elsewhere.
  const int held = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = inet_addr("127.0.0.1");
  ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
  const u32 port = BoundPort(held);
  const size_t open = OpenDescriptors();
  // Each failed try lets its stream socket go: none is left open after many.
  for (int i = 0; i < 20; ++i) {
    qotNetSocket listener;
    EXPECT_FALSE(listener.CreateMIX("127.0.0.1", port, 0, {}, {}, 0));
    EXPECT_FALSE(listener.IsValid());
  }
  Run(5);
  EXPECT_EQ(OpenDescriptors(), open);
  ::close(held);
}

// Bind steps over a scripted system: asked for any port, it gives the stream the lowest number no
// bound stream holds (a number let go is handed out again), and another program holds the datagram
// ports of the first `refused` numbers (of the fixed port when refused is not 0).
struct TScriptedPortPair final : CNetSocketMIX::IPortPairSteps {
  static constexpr u32 kFirstAny = 40000;
  int refused = 0;
  bool streamFails = false;
  u32 stream = 0;
  int streams = 0;
  std::vector<u32> aside, datagramPorts;
  bool Bound(u32 port) const {
    return port == stream || std::find(aside.begin(), aside.end(), port) != aside.end();
  }
  bool BindStream(u32 port) override {
    ++streams;
    if (streamFails || stream != 0) return false;
    if (port == 0)
      for (port = kFirstAny; Bound(port);) ++port;
    stream = port;
    return true;
  }
  u32 StreamPort() const override { return stream; }
  bool BindDatagram(u32 port) override {
    datagramPorts.push_back(port);
    return port >= kFirstAny ? port >= kFirstAny + u32(refused) : refused == 0;
  }
  void Release() override { stream = 0; }
  void SetAside() override {
    aside.push_back(stream);
    stream = 0;
  }
  void ReleaseSetAside() override { aside.clear(); }
};

TEST(MixedPortPair, AnyPortTriesNewNumbersWhileTheDatagramNumberIsTaken) {
  constexpr int kTries = CNetSocketMIX::kPortPairTries;
  struct TCase {
    const char* name;
    u32 port;
    int refused;
    bool streamFails;
    bool bound;
    int streams;
  };
  const TCase cases[] = {
      {"any port, free at once", 0, 0, false, true, 1},
      {"any port, three numbers taken", 0, 3, false, true, 4},
      {"any port, free at the last try", 0, kTries - 1, false, true, kTries},
      {"any port, every try taken", 0, kTries, false, false, kTries},
      {"any port, the stream cannot bind", 0, 0, true, false, 1},
      {"fixed port, free", 5000, 0, false, true, 1},
      {"fixed port, datagram number taken", 5000, 1, false, false, 1},
      {"fixed port, the stream cannot bind", 5000, 0, true, false, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TScriptedPortPair steps;
    steps.refused = c.refused;
    steps.streamFails = c.streamFails;
    EXPECT_EQ(CNetSocketMIX::BindPortPair(c.port, steps), c.bound);
    EXPECT_EQ(steps.streams, c.streams);
    // Each datagram bind asks for the number its stream got, a new one each try: the refused
    // streams stay bound meanwhile, so the system cannot hand their numbers out again.
    const int datagrams = c.streamFails ? 0 : c.streams;
    ASSERT_EQ(int(steps.datagramPorts.size()), datagrams);
    for (int i = 0; i < datagrams; ++i)
      EXPECT_EQ(steps.datagramPorts[i], c.port ? c.port : TScriptedPortPair::kFirstAny + u32(i));
    // Afterwards only the pair's own stream is held.
    EXPECT_TRUE(steps.aside.empty());
    if (c.bound) EXPECT_EQ(steps.stream, steps.datagramPorts.back());
    else EXPECT_EQ(steps.stream, 0u);
  }
}

TEST_F(MixedSocketTest, ListeningOnATakenPortFails) {
  qotNetSocket first, second;
  ASSERT_TRUE(first.CreateMIX("", 0, 0, {}, {}, 0));
  EXPECT_FALSE(second.CreateMIX("", first.GetPort(), 0, {}, {}, 0));
  EXPECT_FALSE(second.IsValid());
  EXPECT_FALSE(second.CreateMIX("127.0.0.1", first.GetPort(), 5, {}, {}, 0));
  dtl::CRefPtr<CNetListener> listener;
  EXPECT_FALSE(CNetListener::Create(listener, first.GetPort(), {}, 0));
  EXPECT_FALSE(listener);
}

}  // namespace
