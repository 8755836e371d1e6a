// Stream, TLS, multicast and plain datagram sockets on 127.0.0.1, and the buffers beneath them.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <cstdio>
#include <functional>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "qot/mem/CreateObjects.h"
#include "qot/net/Net.h"
#include "qot/net/NetUpdate.h"
#include "qot/net/sockets/CNetSocketManager.h"
#include "qot/net/sockets/NetBuffers.h"
#include "qot/net/sockets/NetPing.h"
#include "qot/net/sockets/Sockets.h"
#include "qot/strings/CHStrMgr.h"
#include "sal/clock.h"
#include "support/SocketEvents.h"
#include "support/TlsTestContext.h"
#include "sal/net/interfaces.h"
#include "sal/net/socket.h"
#include "sal/net/tls.h"

namespace {
using namespace qoz;
using namespace qoz::sal;

using TEvents = qoz::test::TSocketEvents;

struct NetSocketTest : ::testing::Test {
  CNetSocketManager* manager = nullptr;
  // Outlive the sockets, which may still report while shutdown closes them.
  std::deque<TEvents> events;
  TEvents& Ev() { return events.emplace_back(); }
  void SetUp() override {
    qot::CHStrMgr::Init();
    ASSERT_EQ(qot::NetInit(), 1);
    manager = GetNetSocketManager();
  }
  void TearDown() override {
    qot::NetShutdown();
    qot::CHStrMgr::Shutdown();
  }
  static bool Pump(const std::function<bool()>& done, int rounds = 3000) {
    for (int i = 0; i < rounds && !done(); ++i) {
      qot::NetUpdate();
      SleepMs(1);
    }
    return done();
  }
};

TEST_F(NetSocketTest, WrongRolesCreateNothing) {
  TEvents& e = Ev();
  EXPECT_EQ(manager->CreateTcp("127.0.0.1", 1, SOCKET_ROLE_MULTICAST, e.Listener()), nullptr);
  EXPECT_EQ(manager->CreateMultiCast("239.1.2.3", 0, SOCKET_ROLE_TALKER, e.Listener()), nullptr);
  EXPECT_EQ(manager->CreateSimpleMCast("127.0.0.1", 1, SOCKET_ROLE_LISTENER, e.Listener()), nullptr);
  EXPECT_EQ(manager->CreateSSL("", 0, SOCKET_ROLE_LISTENER, e.Listener()), nullptr);
  EXPECT_EQ(manager->GetSocketCount(), 0u);
}

TEST_F(NetSocketTest, TcpExchangeBothWaysAndPeerClose) {
  TEvents& server = Ev();
  TEvents& client = Ev();
  TEvents& peer = Ev();
  ISocket* listener = manager->CreateTcp(nullptr, 0, SOCKET_ROLE_LISTENER, server.Listener());
  ASSERT_NE(listener, nullptr);
  ASSERT_NE(listener->GetPort(), 0u);
  ISocket* talker = manager->CreateTcp("127.0.0.1", listener->GetPort(), SOCKET_ROLE_TALKER, client.Listener());
  ASSERT_NE(talker, nullptr);
  ASSERT_TRUE(Pump([&] { return client.Has(SOCKET_EVENT_CONNECTED) && !server.accepted.empty(); }));
  EXPECT_EQ(server.codes.front(), SOCKET_EVENT_CONNECTED);
  ISocket* accepted = server.accepted[0];
  accepted->SetListener(peer.Listener());
  u32 loopback = 0;
  ASSERT_TRUE(ParseIPv4("127.0.0.1", &loopback));
  EXPECT_EQ(accepted->GetPeerAddress().mAddress, loopback);
  EXPECT_TRUE(talker->GetPeerAddress().IsNone());
  ASSERT_EQ(talker->Send("hello", 5, 0), 5);
  char buffer[64] = {};
  std::string got;
  Pump([&] {
    const s32 n = accepted->Receive(buffer, 64);
    if (n > 0) got.append(buffer, size_t(n));
    return got.size() >= 5;
  });
  EXPECT_EQ(got, "hello");
  EXPECT_EQ(accepted->Send("world!", 6, 0), 6);
  got.clear();
  Pump([&] {
    const s32 n = talker->Receive(buffer, 64);
    if (n > 0) got.append(buffer, size_t(n));
    return got.size() >= 6;
  });
  EXPECT_EQ(got, "world!");
  EXPECT_EQ(talker->GetStats().mBytesSent, 5u);
  EXPECT_EQ(talker->GetStats().mBytesReceived, 6u);
  manager->RemoveSocket(talker);
  EXPECT_TRUE(Pump([&] { return peer.Has(SOCKET_EVENT_CLOSED); }));
}

TEST_F(NetSocketTest, TcpListenerReportsOneConnectionPerUpdate) {
  TEvents& server = Ev();
  ISocket* listener = manager->CreateTcp("", 0, SOCKET_ROLE_LISTENER, server.Listener());
  ASSERT_NE(listener, nullptr);
  std::vector<TEvents*> clients = {&Ev(), &Ev(), &Ev()};
  for (TEvents* c : clients) ASSERT_NE(manager->CreateTcp("127.0.0.1", listener->GetPort(), SOCKET_ROLE_TALKER, c->Listener()), nullptr);
  ASSERT_TRUE(Pump([&] {
    for (TEvents* c : clients)
      if (!c->Has(SOCKET_EVENT_CONNECTED)) return false;
    return true;
  }));
  SleepMs(20);
  size_t last = server.accepted.size();
  while (server.accepted.size() < 3) {
    qot::NetUpdate();
    EXPECT_LE(server.accepted.size() - last, 1u);
    last = server.accepted.size();
  }
}

// A socket that reads one end of a socket pair and records, at each update, whether the manager's
// check let it skip its read.
class TProbeSocket : public ISocket {
 public:
  explicit TProbeSocket(int fd) : mFd(fd) {}
  ~TProbeSocket() override { SockClose(mFd); }
  int GetReadDescriptor() override { return mFd; }
  s32 Update() override {
    quiet.push_back(IsQuiet(mFd));
    return 1;
  }
  void Close() override {}
  s32 Send(const void*, s32, u32) override { return -1; }
  s32 GetAvailable() override { return 0; }
  s32 Disconnect(s32) override { return 0; }
  bool KeepWhileClosing() override { return false; }
  bool IsCloseFinished() override { return true; }
  bool IsOpen() override { return mFd >= 0; }
  s32 Receive(void*, s32) override { return 0; }
  void SetBufferSize(s32, s32, s32) override {}
  bool Open(const HashStringNS&, u32, s32, const TSocketListener&) override { return true; }
  std::vector<bool> quiet;
  int mFd;
};

TEST_F(NetSocketTest, OneCheckPerPassLetsOnlySocketsWithNothingWaitingSkipTheirRead) {
  int waiting[2], idle[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, waiting), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, idle), 0);
  auto* busy = cfg::CreateObject<TProbeSocket>(0, cfg::TMemoryMonitorInfo(), waiting[0]);
  auto* still = cfg::CreateObject<TProbeSocket>(0, cfg::TMemoryMonitorInfo(), idle[0]);
  // No descriptor of its own: never quiet.
  auto* none = cfg::CreateObject<TProbeSocket>(0, cfg::TMemoryMonitorInfo(), -1);
  manager->AddSocket(busy);
  manager->AddSocket(still);
  manager->AddSocket(none);
  ASSERT_EQ(write(waiting[1], "x", 1), 1);
  qot::NetUpdate();
  EXPECT_EQ(busy->quiet, std::vector<bool>{false});
  EXPECT_EQ(still->quiet, std::vector<bool>{true});
  EXPECT_EQ(none->quiet, std::vector<bool>{false});
  // Outside the pass a caller's own read always asks the system.
  EXPECT_FALSE(still->IsQuiet(idle[0]));
  // Data that came since: the next pass sees it. A peer that hung up counts as something to read.
  ASSERT_EQ(write(idle[1], "y", 1), 1);
  close(waiting[1]);
  qot::NetUpdate();
  EXPECT_EQ(busy->quiet, (std::vector<bool>{false, false}));
  EXPECT_EQ(still->quiet, (std::vector<bool>{true, false}));
  close(idle[1]);
}

// The manager's check changes nothing a caller sees: a stream whose data arrives between passes,
// a listener with several connections waiting, and a peer's close are all still reported.
TEST_F(NetSocketTest, StreamsThatWaitBetweenPassesStillGetTheirDataAndClose) {
  TEvents& server = Ev();
  ISocket* listener = manager->CreateTcp("", 0, SOCKET_ROLE_LISTENER, server.Listener());
  ASSERT_NE(listener, nullptr);
  std::vector<TEvents*> clients = {&Ev(), &Ev(), &Ev(), &Ev()};
  std::vector<ISocket*> talkers;
  for (TEvents* c : clients) {
    talkers.push_back(manager->CreateTcp("127.0.0.1", listener->GetPort(), SOCKET_ROLE_TALKER, c->Listener()));
    ASSERT_NE(talkers.back(), nullptr);
  }
  ASSERT_TRUE(Pump([&] { return server.accepted.size() == talkers.size(); }));
  // Idle passes, then one talker sends: only its peer has data, and it arrives whole.
  for (int i = 0; i < 20; ++i) qot::NetUpdate();
  ASSERT_EQ(talkers[2]->Send("ping", 4, 0), 4);
  std::string got;
  ISocket* peer = nullptr;
  ASSERT_TRUE(Pump([&] {
    for (ISocket* a : server.accepted)
      if (a->GetAvailable() > 0) peer = a;
    return peer && peer->GetAvailable() >= 4;
  }));
  char buffer[16] = {};
  EXPECT_EQ(peer->Receive(buffer, 16), 4);
  EXPECT_EQ(std::string(buffer, 4), "ping");
  for (ISocket* a : server.accepted)
    if (a != peer) EXPECT_EQ(a->GetAvailable(), 0);
  TEvents& closed = Ev();
  peer->SetListener(closed.Listener());
  manager->RemoveSocket(talkers[2]);
  EXPECT_TRUE(Pump([&] { return closed.Has(SOCKET_EVENT_CLOSED); }));
}

TEST_F(NetSocketTest, TcpTriesTheNextHostWhenTheFirstRefuses) {
  // Something listens on 127.0.0.2 only, so the same port on 127.0.0.1 refuses.
  const int fd = SockOpen(SOCKET_KIND_TCP);
  u32 second = 0;
  ParseIPv4("127.0.0.2", &second);
  ASSERT_TRUE(SockBind(fd, second, 0));
  ASSERT_TRUE(SockListen(fd, 4));
  TEvents& client = Ev();
  TEvents& lonely = Ev();
  ASSERT_NE(manager->CreateTcp("127.0.0.1;127.0.0.2", SockLocalPort(fd), SOCKET_ROLE_TALKER, client.Listener()), nullptr);
  EXPECT_TRUE(Pump([&] { return client.Has(SOCKET_EVENT_CONNECTED) || client.Has(SOCKET_EVENT_CONNECT_FAILED); }));
  EXPECT_EQ(client.codes, std::vector<unsigned>{SOCKET_EVENT_CONNECTED});
  // With no host left, refusal ends in event 4.
  ASSERT_NE(manager->CreateTcp("127.0.0.1", SockLocalPort(fd), SOCKET_ROLE_TALKER, lonely.Listener()), nullptr);
  EXPECT_TRUE(Pump([&] { return lonely.Has(SOCKET_EVENT_CONNECT_FAILED); }));
  EXPECT_FALSE(lonely.Has(SOCKET_EVENT_CONNECTED));
  SockClose(fd);
}

TEST_F(NetSocketTest, ClosingInsideTheHandlerStopsLaterEvents) {
  TEvents& server = Ev();
  ISocket* listener = manager->CreateTcp("", 0, SOCKET_ROLE_LISTENER, server.Listener());
  ASSERT_NE(listener, nullptr);
  struct TCloser {
    int calls = 0;
    void On(ISocket* s, ISocket*, unsigned) {
      ++calls;
      s->Close();
    }
  } closer;
  ISocket* talker = manager->CreateTcp("127.0.0.1", listener->GetPort(), SOCKET_ROLE_TALKER, TSocketListener(&closer, &TCloser::On));
  ASSERT_NE(talker, nullptr);
  Pump([&] { return closer.calls > 0; });
  for (int i = 0; i < 20; ++i) qot::NetUpdate();
  EXPECT_EQ(closer.calls, 1);
}

TEST(NetHostList, CutsNamesAndDropsTheFinalDot) {
  qot::CHStrMgr::Init();
  sal::NetInit();
  const TInterfaceEntry none[] = {{"lo", "127.0.0.1", true}};
  SetInterfaceTables(none, 1);
  struct TCase {
    std::string text;
    std::vector<std::string> names;
  } cases[] = {
      {"a.org;b.org;", {"a.org", "b.org"}},
      {";a", {"", "a"}},
      {"host.", {"host"}},
      {"a.b", {"a.b"}},
      {"", {""}},
      {std::string(300, 'n'), {std::string(255, 'n'), std::string(45, 'n')}},
  };
  for (const TCase& c : cases) {
    THostList list;
    ParseHostList(list, HashStringNS(c.text.c_str()), true);
    std::vector<std::string> names;
    for (const auto& h : list) names.push_back(h.c_str());
    EXPECT_EQ(names, c.names) << c.text;
  }
  sal::NetShutdown();
  qot::CHStrMgr::Shutdown();
}

TEST(NetByteBuffer, ReserveMovesBeforeItGrows) {
  CNetByteBuffer b;
  ASSERT_TRUE(b.Init(8));
  b.Commit(8);
  char sink[8];
  EXPECT_EQ(b.Read(sink, 6), 6);
  EXPECT_TRUE(b.Reserve(4));
  EXPECT_EQ(b.GetReadPos(), 0);
  EXPECT_EQ(b.GetWritePos(), 2);
  EXPECT_EQ(b.GetCapacity(), 8);
  EXPECT_TRUE(b.Reserve(7));
  EXPECT_EQ(b.GetCapacity(), 12);  // 9 needed; grown by half again
  b.Commit(100);  // past the capacity: ignored
  EXPECT_EQ(b.GetUnreadSize(), 2);
  EXPECT_EQ(b.Read(sink, -1), 0);
}

TEST(NetRecvBuffer, GrowsByAHundredAndKeepsOrder) {
  CNetRecvBufferUdp q;
  for (int i = 0; i < 100; ++i) {
    u8 bytes[20] = {};
    bytes[16] = u8(i);
    q.Push(TPacketRef(CNetPacket::Create(bytes, 20, 0, 0)));
  }
  EXPECT_EQ(q.GetSlotCount(), 200u);
  EXPECT_EQ(q.TotalPayload(), 400);
  for (int i = 0; i < 100; ++i) {
    TPacketRef p;
    ASSERT_TRUE(q.Pop(p));
    EXPECT_EQ(p->mBytes[16], u8(i));
  }
  TPacketRef p;
  EXPECT_FALSE(q.Pop(p));
  EXPECT_EQ(q.PeekSize(), 0);
}

// Multicast needs a route for the group: where the machine gives none, the test says so.
TEST_F(NetSocketTest, MulticastOnLoopbackFiltersByChannel) {
  TEvents& e = Ev();
  ISocket* a = manager->CreateMultiCast("239.255.77.13", 0, SOCKET_ROLE_MULTICAST, e.Listener());
  if (!a) GTEST_SKIP() << "this machine cannot join a multicast group (no multicast route)";
  a->SetChannelId(qotNetInt64(77LL));
  TEvents& e2 = Ev();
  ISocket* quiet = manager->CreateMultiCast("239.255.77.13", a->GetPort(), SOCKET_ROLE_MULTICAST, e2.Listener());
  ASSERT_NE(quiet, nullptr);
  EXPECT_EQ(quiet->Send("abc", 3, 0), 3);  // no channel yet: nothing goes out
  const s32 sent = a->Send("payload", 7, 5);
  if (sent <= 0) GTEST_SKIP() << "multicast send refused here (no multicast route)";
  EXPECT_EQ(a->Send("", 0, 0), 0);  // an empty payload must not stall the queue
  EXPECT_EQ(a->Send("second", 6, 0), 6);
  std::vector<char> huge(CSocketMultiCast::kMaxPayload + 1, 'h');
  EXPECT_EQ(a->Send(huge.data(), s32(huge.size()), 0), -1);
  if (!Pump([&] { return a->GetAvailable() > 0; }, 500)) GTEST_SKIP() << "multicast loopback delivers nothing here";
  Pump([] { return false; }, 30);  // the second datagram lands behind the first
  // Every queued payload, whatever one ReceiveFrom takes.
  EXPECT_EQ(a->GetAvailable(), 7 + 6);
  char from[32] = {};
  u16 port = 0;
  char buffer[64];
  EXPECT_EQ(a->ReceiveFrom(buffer, 64, from, 32, &port), 7);
  EXPECT_EQ(std::string(buffer, 7), "payload");
  EXPECT_NE(port, 0);
  EXPECT_EQ(a->GetAvailable(), 6);
  EXPECT_EQ(a->Receive(buffer, 64), 6);
  EXPECT_EQ(std::string(buffer, 6), "second");
  EXPECT_EQ(quiet->GetAvailable(), 0);  // other channel
}

TEST_F(NetSocketTest, PlainDatagramsReachTheirAddress) {
  const int fd = SockOpen(SOCKET_KIND_UDP);
  ASSERT_TRUE(SockBind(fd, 0, 0));
  TEvents& e = Ev();
  ISocket* s = manager->CreateSimpleMCast("127.0.0.1", SockLocalPort(fd), SOCKET_ROLE_MULTICAST, e.Listener());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Send("ping!", 5, 0), 5);
  char buffer[16];
  pollfd p{fd, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  EXPECT_EQ(SockRecv(fd, buffer, 16), 5);
  SockClose(fd);
}

TEST(NetPing, EchoRequestAndReplyChecks) {
  u8 request[CNetPingImp::kRequestSize];
  CNetPingImp::BuildRequest(request, 0x1234, 2);
  EXPECT_EQ(request[0], 8);
  EXPECT_EQ(CNetPingImp::Checksum(request, CNetPingImp::kRequestSize), 0);  // a correct sum sums to zero
  u8 reply[28] = {};
  reply[20] = 0;
  const u16 id = 0x1234, seq = 2, old = 1;
  std::memcpy(reply + 24, &id, 2);
  std::memcpy(reply + 26, &seq, 2);
  EXPECT_TRUE(CNetPingImp::IsReply(reply, 28, true, id, seq));
  EXPECT_FALSE(CNetPingImp::IsReply(reply, 28, true, id, old));
  EXPECT_FALSE(CNetPingImp::IsReply(reply, 27, true, id, seq));
  EXPECT_TRUE(CNetPingImp::IsReply(reply + 20, 8, false, 0x9999, seq));  // datagram sockets rewrite the id
}

TEST(NetPing, PingsLoopbackOrSaysItIsUnavailable) {
  qot::CHStrMgr::Init();
  salNetPing ping;
  if (!ping.Start("127.0.0.1")) {
    EXPECT_TRUE(ping.IsUnavailable());
    qot::CHStrMgr::Shutdown();
    GTEST_SKIP() << "unprivileged ICMP sockets are not allowed here (net.ipv4.ping_group_range)";
  }
  qotNetResponsePing report;
  bool got = false;
  for (int i = 0; i < 2000 && !got; ++i) {
    ping.Update();
    got = ping.TakeReport(report);
    SleepMs(1);
  }
  EXPECT_TRUE(got);
  EXPECT_GE(report.mRoundTrip, 0.0f);
  EXPECT_FALSE(ping.TakeReport(report));
  qot::CHStrMgr::Shutdown();
}

TEST(NetInterfaces, AtMostThirtyTwoAndAliasesOnce) {
  sal::NetInit();
  std::vector<std::string> names, addresses;
  std::vector<TInterfaceEntry> entries;
  for (int i = 0; i < 40; ++i) {
    names.push_back("eth" + std::to_string(i));
    addresses.push_back("10.0." + std::to_string(i) + ".1");
  }
  entries.push_back({"lo", "127.0.0.1", true});
  entries.push_back({"eth0:1", "10.9.9.9", false});
  for (int i = 0; i < 40; ++i) entries.push_back({names[size_t(i)].c_str(), addresses[size_t(i)].c_str(), false});
  SetInterfaceTables(entries.data(), u32(entries.size()));
  EXPECT_EQ(GetInterfaceCount(), kMaxInterfaces);
  EXPECT_STREQ(GetInterfaceName(1), "eth0");
  EXPECT_STREQ(GetInterfaceAddress(1), "10.9.9.9");
  EXPECT_EQ(GetInterfaceName(32), nullptr);
  char list[2048];
  EXPECT_EQ(GetLocalIpAddressList(list, 2048), 1);
  EXPECT_EQ(std::string(list).rfind("10.9.9.9;10.0.1.1;", 0), 0u);
  char small[12];
  GetLocalIpAddressList(small, 12);
  EXPECT_STREQ(small, "10.9.9.9");
  // The real machine: loopback is recorded but never listed.
  ReadInterfaceAddresses();
  GetLocalIpAddressList(list, 2048);
  EXPECT_EQ(std::string(list).find("127.0.0.1"), std::string::npos);
  sal::NetShutdown();
}

// ---------------------------------------------------------------------------------------------
// TLS against a server started here, with a certificate made here for "localhost".

struct TTlsServer {
  test::TTlsContext tls;
  SSL_CTX* ctx = nullptr;
  int fd = -1;
  u32 port = 0;
  std::string certFile;
  std::thread thread;
  std::atomic<bool> stop{false};
  std::atomic<int> served{0};

  bool Start() {
    if (!tls.Make()) return false;
    ctx = tls.ctx;
    certFile = tls.certFile;
    fd = SockOpen(SOCKET_KIND_TCP);
    u32 loopback = 0;
    ParseIPv4("127.0.0.1", &loopback);
    if (!SockBind(fd, loopback, 0) || !SockListen(fd, 8)) return false;
    port = SockLocalPort(fd);
    thread = std::thread([this] { Run(); });
    return true;
  }
  void Run() {
    while (!stop) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 20) != 1) continue;
      const int c = accept(fd, nullptr, nullptr);
      if (c < 0) continue;
      timeval tv{3, 0};
      setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
      SSL* ssl = SSL_new(ctx);
      SSL_set_fd(ssl, c);
      if (SSL_accept(ssl) == 1) {
        char buffer[256];
        const int n = SSL_read(ssl, buffer, sizeof(buffer));
        if (n > 0) SSL_write(ssl, buffer, n);
        ++served;
        SSL_shutdown(ssl);
      }
      SSL_free(ssl);
      close(c);
    }
  }
  ~TTlsServer() {
    stop = true;
    if (thread.joinable()) thread.join();
    if (fd >= 0) close(fd);
  }
};

TEST_F(NetSocketTest, TlsTalksToATrustedServerAndRefusesAWrongName) {
  TTlsServer server;
  ASSERT_TRUE(server.Start());
  SetTlsTrustFile(server.certFile.c_str());
  TEvents& good = Ev();
  ISocket* s = manager->CreateSSL("localhost", server.port, SOCKET_ROLE_TALKER, good.Listener());
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(Pump([&] { return good.Has(SOCKET_EVENT_CONNECTED) || good.Has(SOCKET_EVENT_CONNECT_FAILED); })) << TlsLastError();
  ASSERT_TRUE(good.Has(SOCKET_EVENT_CONNECTED)) << TlsLastError();
  ASSERT_EQ(s->Send("secret", 6, 0), 6);
  std::string echoed;
  char buffer[64];
  Pump([&] {
    const s32 n = s->Receive(buffer, 64);
    if (n > 0) echoed.append(buffer, size_t(n));
    return echoed.size() >= 6;
  });
  EXPECT_EQ(echoed, "secret");
  // Same server, same trusted certificate, but reached under a name it does not carry.
  TEvents& wrong = Ev();
  ASSERT_NE(manager->CreateSSL("127.0.0.1", server.port, SOCKET_ROLE_TALKER, wrong.Listener()), nullptr);
  EXPECT_TRUE(Pump([&] { return wrong.Has(SOCKET_EVENT_CONNECT_FAILED); }));
  EXPECT_FALSE(wrong.Has(SOCKET_EVENT_CONNECTED));
  EXPECT_NE(std::string(TlsLastError()).find("certificate"), std::string::npos) << TlsLastError();
  // And without trusting it, the name alone is not enough.
  SetTlsTrustFile(nullptr);
  TEvents& untrusted = Ev();
  ASSERT_NE(manager->CreateSSL("localhost", server.port, SOCKET_ROLE_TALKER, untrusted.Listener()), nullptr);
  EXPECT_TRUE(Pump([&] { return untrusted.Has(SOCKET_EVENT_CONNECT_FAILED); }));
  EXPECT_FALSE(untrusted.Has(SOCKET_EVENT_CONNECTED));
}

// A stream read in reads of every size around the one the socket reads straight into the caller's
// storage, with the socket's own buffer filled between them, arrives whole and in order; the
// peer's close is reported once, after the last byte.
TEST_F(NetSocketTest, ReadsOfAnySizeTakeTheStreamWholeAndInOrderAndTheCloseOnce) {
  const int server = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(server, 1), 0);
  socklen_t size = sizeof address;
  ASSERT_EQ(getsockname(server, reinterpret_cast<sockaddr*>(&address), &size), 0);
  constexpr size_t kTotal = 3u << 20;
  std::vector<u8> sent(kTotal);
  for (size_t i = 0; i < kTotal; ++i) sent[i] = u8((i * 131u) ^ (i >> 11));
  std::thread peer([&] {
    const int fd = accept(server, nullptr, nullptr);
    if (fd < 0) return;
    // Pieces of uneven sizes, so that reads meet the stream at every offset.
    for (size_t at = 0, step = 1; at < kTotal; step = step * 7 % 90001 + 1) {
      const size_t n = std::min(step, kTotal - at);
      const ssize_t w = send(fd, sent.data() + at, n, 0);
      if (w <= 0) break;
      at += size_t(w);
    }
    close(fd);
  });
  TEvents& e = Ev();
  ISocket* talker = manager->CreateTcp("127.0.0.1", ntohs(address.sin_port), SOCKET_ROLE_TALKER, e.Listener());
  ASSERT_NE(talker, nullptr);
  const s32 sizes[] = {1, 16383, 16384, 16385, 4096, 65536, 300000, 262144, 100, 1 << 20};
  std::vector<u8> got;
  std::vector<u8> buffer(1 << 20);
  u32 turn = 0;
  Pump([&] {
    // Now the buffer holds what the pass pulled, now nothing: reads of each size meet both.
    for (int k = 0; k < 3; ++k) {
      const s32 want = sizes[turn++ % (sizeof sizes / sizeof sizes[0])];
      const s32 n = talker->Receive(buffer.data(), want);
      EXPECT_GE(n, 0);
      EXPECT_LE(n, want);
      if (n > 0) got.insert(got.end(), buffer.data(), buffer.data() + n);
    }
    return e.Has(SOCKET_EVENT_CLOSED) && got.size() >= kTotal;
  }, 20000);
  peer.join();
  close(server);
  for (int i = 0; i < 5; ++i) {
    qot::NetUpdate();
    const s32 n = talker->Receive(buffer.data(), 1 << 20);
    EXPECT_EQ(n, 0);
  }
  ASSERT_EQ(got.size(), kTotal);
  EXPECT_TRUE(got == sent);
  EXPECT_EQ(talker->GetStats().mBytesReceived, u32(kTotal));
  EXPECT_EQ(std::count(e.codes.begin(), e.codes.end(), u32(SOCKET_EVENT_CLOSED)), 1);
  EXPECT_EQ(std::count(e.codes.begin(), e.codes.end(), u32(SOCKET_EVENT_ERROR)), 0);
}

}  // namespace
