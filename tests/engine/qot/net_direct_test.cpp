// Direct connections between engines in one process over 127.0.0.1: talkers, a listener and the
// connections it accepts; the handshake, named messages both ways, broadcast relay, lost peers,
// refused versions and a busy port retried on the test clock.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/NetRelay.h"
#include "TestClock.h"
#include "qot/net/CNetConnectionDirect.h"
#include "qot/net/Net.h"
#include "qot/net/NetUpdate.h"
#include "qot/strings/CHStrMgr.h"
#include "qot/tasks/CQueueManager.h"
#include "sal/clock.h"
#include "sal/net/socket.h"

namespace {
using namespace qoz;
using namespace qoz::qot;
using EResult = NetConnection::EResult;

constexpr s32 kVersion = 18072012;

struct NetDirectTest : ::testing::Test {
  qotQueueManager queues;
  // Set by the clocked tests: each round then moves the test clock on by a little more than a frame.
  bool clocked = false;
  void SetUp() override {
    CHStrMgr::Init();
    ASSERT_TRUE(CreateQueueManager(queues, 1));
    SetQueueManager(queues);
    ASSERT_EQ(NetInit(), 1);
  }
  void TearDown() override {
    NetShutdown();
    SetQueueManager(qotQueueManager());
    queues.Reset();
    CHStrMgr::Shutdown();
  }
  void Round() {
    NetUpdate();
    if (clocked) test::TTestClock::Advance(2);
    CQueueManager::Update(queues);
    if (!clocked) sal::SleepMs(1);
  }
  bool Pump(const std::function<bool()>& done, int rounds = 5000) {
    for (int i = 0; i < rounds && !done(); ++i) Round();
    return done();
  }
  void Rounds(int n) {
    for (int i = 0; i < n; ++i) Round();
  }
};

// What a connection reported, in order.
struct TLog {
  std::vector<EResult> results;
  std::vector<qotNetConnection> others;
  void On(qotNetConnection&, qotNetConnection& other, EResult result) {
    results.push_back(result);
    others.push_back(other);
  }
  qotNetConnection::TResultDelegate Delegate() { return {this, &TLog::On}; }
  int Count(EResult r) const { return int(std::count(results.begin(), results.end(), r)); }
  bool Has(EResult r) const { return Count(r) > 0; }
  qotNetConnection Other(EResult r) const {
    for (size_t i = 0; i < results.size(); ++i)
      if (results[i] == r) return others[i];
    return qotNetConnection();
  }
};

// Messages of one name as they arrive: the payload as text and the connection they came on.
struct TInbox {
  explicit TInbox(std::string t = "", std::vector<std::string>* s = nullptr) : tag(std::move(t)), sequence(s) {}
  std::string tag;
  std::vector<std::string>* sequence;
  std::vector<std::string> texts;
  std::vector<qotNetConnection> from;
  std::vector<u32> flags;
  void On(qotNetResponseParams* p) {
    const u8* b = p->mData.GetBuffer();
    texts.emplace_back(reinterpret_cast<const char*>(b ? b : reinterpret_cast<const u8*>("")),
                       b ? size_t(p->mData.GetSize()) : 0);
    from.push_back(p->mConnection);
    flags.push_back(u32(p->mHeader[2]) | u32(p->mHeader[3]) << 8);
    if (sequence) {
      std::string line = tag;
      if (p->mData.GetSize() == 4) {
        s32 v;
        std::memcpy(&v, b, 4);
        line += " " + std::to_string(v);
      }
      sequence->push_back(line);
    }
  }
  TNetMsgHandler Handler() { return {this, &TInbox::On}; }
};

qotNetMsgDesc Chat(const qotNetConnection& c) { return c.FindMsg(HashStringNS("Chat"), nullptr, kNetMsgVariable); }
qotNetData Text(const std::string& s) { return qotNetData::CreateWithData(nullptr, kNetMsgVariable, s.data(), s32(s.size())); }

CNetConnectionListener* ListenerOf(const qotNetConnection& c) { return static_cast<CNetConnectionListener*>(c.Get()); }
CNetConnectionTalker* TalkerOf(const qotNetConnection& c) { return static_cast<CNetConnectionTalker*>(c.Get()); }

// A listener on an ephemeral port, listening.
bool StartServer(NetDirectTest& t, qotNetConnection& server, TLog& log, u8 multicast) {
  if (!server.Listen(0, log.Delegate(), multicast)) return false;
  return t.Pump([&] { return log.Has(NetConnection::eResult_Connected); }) && server.GetPort() != 0;
}

// A talker with what it reported and the "Chat" messages it received.
struct TClient {
  TLog log;
  qotNetConnection connection;
  TInbox inbox;
};

// Connects the clients (the first `broadcast` of them asking for broadcasts) and waits until each
// has its id and the server knows of each broadcast wish.
bool ConnectClients(NetDirectTest& t, const qotNetConnection& server, std::deque<TClient>& clients, size_t broadcast) {
  for (size_t i = 0; i < clients.size(); ++i) {
    if (!clients[i].connection.Connect("127.0.0.1", server.GetPort(), clients[i].log.Delegate(), i < broadcast))
      return false;
    Chat(clients[i].connection).AddHandler(clients[i].inbox.Handler());
  }
  const CNetConnectionListener* listener = ListenerOf(server);
  return t.Pump([&] {
    size_t asked = 0;
    for (const CNetConnectionListener::TInfoClient& c : listener->mClients) asked += c.mBroadcast ? 1 : 0;
    for (const TClient& c : clients)
      if (!c.log.Has(NetConnection::eResult_Connected)) return false;
    return listener->mClients.size() == clients.size() && asked == broadcast;
  });
}

TEST_F(NetDirectTest, HandshakeInOrderThenNamedMessagesBothWays) {
  std::vector<std::string> sequence;
  TLog serverLog, clientLog;
  qotNetConnection server;
  ASSERT_TRUE(StartServer(*this, server, serverLog, 0));
  EXPECT_TRUE(server.GetId().IsValid());
  EXPECT_EQ(ListenerOf(server)->mState, CNetConnectionListener::eState_Listening);
  TInbox atServer{"server<-Chat"};
  // Registered before any client: every accepted registry is bridged from this one.
  Chat(server).AddHandler(atServer.Handler());
  const qotNetMsgReg& serverReg = server.GetMsgReg();
  TInbox askVersion{"server<-AskVersionOk", &sequence}, askTable{"server<-AskMessagesTable", &sequence};
  serverReg.FindMsg(HashStringNS("AskVersionOk"), dtl::TypeId<int>::Get(), 4).AddHandler(askVersion.Handler());
  serverReg.FindMsg(HashStringNS("AskMessagesTable"), nullptr, 0).AddHandler(askTable.Handler());

  qotNetConnection client;
  ASSERT_TRUE(client.Connect("127.0.0.1", server.GetPort(), clientLog.Delegate(), false));
  const qotNetMsgReg& clientReg = client.GetMsgReg();
  TInbox ready{"client<-InfMasterReady", &sequence}, resVersion{"client<-ResVersionOk", &sequence},
      resTable{"client<-ResMessagesTable", &sequence}, connId{"client<-InfConnectionId", &sequence};
  clientReg.FindMsg(HashStringNS("InfMasterReady"), nullptr, 0).AddHandler(ready.Handler());
  clientReg.FindMsg(HashStringNS("ResVersionOk"), dtl::TypeId<int>::Get(), 4).AddHandler(resVersion.Handler());
  clientReg.FindMsg(HashStringNS("ResMessagesTable"), nullptr, kNetMsgVariable).AddHandler(resTable.Handler());
  clientReg.FindMsg(HashStringNS("InfConnectionId"), dtl::TypeId<qotNetInt64>::Get(), 8).AddHandler(connId.Handler());
  TInbox atClient{"client<-Chat"};
  Chat(client).AddHandler(atClient.Handler());
  // Sent while connecting: kept and delivered in this order once connected.
  for (const char* s : {"one", "two", "three"}) EXPECT_TRUE(client.Send(Chat(client), Text(s), 0));
  EXPECT_EQ(TalkerOf(client)->mQueue.size(), 3u);

  ASSERT_TRUE(Pump([&] {
    return clientLog.Has(NetConnection::eResult_Connected) && serverLog.Has(NetConnection::eResult_NewClient) &&
           atServer.texts.size() == 3;
  }));
  EXPECT_EQ(sequence, (std::vector<std::string>{"client<-InfMasterReady", "server<-AskVersionOk 18072012",
                                                 "client<-ResVersionOk 18072012", "server<-AskMessagesTable",
                                                 "client<-ResMessagesTable", "client<-InfConnectionId"}));
  EXPECT_EQ(clientLog.results, std::vector<EResult>{NetConnection::eResult_Connected});
  EXPECT_EQ(serverLog.results,
            (std::vector<EResult>{NetConnection::eResult_Connected, NetConnection::eResult_NewClient}));
  EXPECT_EQ(TalkerOf(client)->mState, CNetConnectionTalker::eState_Connected);
  const qotNetConnection accepted = serverLog.Other(NetConnection::eResult_NewClient);
  ASSERT_TRUE(accepted.IsValid());
  EXPECT_TRUE(client.GetId().IsValid());
  EXPECT_EQ(client.GetId(), accepted.GetId());
  EXPECT_NE(client.GetId(), server.GetId());
  EXPECT_EQ(server.GetClientCount(), 1);
  EXPECT_EQ(atServer.texts, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_TRUE(atServer.from[0] == accepted);

  // The server answers on the client's connection, and the client goes on sending directly.
  EXPECT_TRUE(accepted.Send(Chat(accepted), Text("welcome"), 0));
  EXPECT_TRUE(client.Send(Chat(client), Text("four"), kNetSendTcp));
  ASSERT_TRUE(Pump([&] { return atClient.texts.size() == 1 && atServer.texts.size() == 4; }));
  EXPECT_EQ(atClient.texts[0], "welcome");
  EXPECT_EQ(atServer.texts[3], "four");
  EXPECT_EQ(atServer.flags[3], kNetSendTcp);
  EXPECT_TRUE(TalkerOf(client)->mQueue.empty());
  EXPECT_STREQ(client.GetAddress().c_str(), "127.0.0.1");
  EXPECT_EQ(client.GetPort(), server.GetPort());
  EXPECT_GT(client.GetStats()->mStats.mBytesSent, 0u);
  EXPECT_GT(accepted.GetStats()->mStats.mBytesReceived, 0u);
}

TEST_F(NetDirectTest, BroadcastsReachTheOtherClientsThatAskedForThem) {
  TLog serverLog;
  qotNetConnection server;
  ASSERT_TRUE(StartServer(*this, server, serverLog, 0));
  Chat(server);
  // The last one does not ask for broadcasts.
  std::deque<TClient> clients(4);
  ASSERT_TRUE(ConnectClients(*this, server, clients, 3));
  CNetConnectionListener* listener = ListenerOf(server);
  EXPECT_EQ(serverLog.Count(NetConnection::eResult_NewClient), 4);
  for (TClient& c : clients) EXPECT_EQ(c.log.results, std::vector<EResult>{NetConnection::eResult_Connected});

  EXPECT_TRUE(clients[0].connection.Send(Chat(clients[0].connection), Text("to all"), kNetSendRelay));
  // A message without the relay flag stays with the server.
  EXPECT_TRUE(clients[1].connection.Send(Chat(clients[1].connection), Text("server only"), 0));
  ASSERT_TRUE(Pump([&] { return clients[1].inbox.texts.size() == 1 && clients[2].inbox.texts.size() == 1; }));
  Rounds(100);
  EXPECT_EQ(clients[1].inbox.texts, std::vector<std::string>{"to all"});
  EXPECT_EQ(clients[2].inbox.texts, std::vector<std::string>{"to all"});
  EXPECT_EQ(clients[1].inbox.flags[0], kNetSendRelay);
  EXPECT_TRUE(clients[0].inbox.texts.empty());
  EXPECT_TRUE(clients[3].inbox.texts.empty());

  // From the server to every client: only with the relay flag, and only to those that asked.
  EXPECT_FALSE(server.Send(Chat(server), Text("nowhere"), 0));
  EXPECT_TRUE(server.Send(Chat(server), Text("from server"), kNetSendRelay));
  ASSERT_TRUE(Pump([&] {
    for (size_t i = 0; i < 3; ++i)
      if (clients[i].inbox.texts.empty() || clients[i].inbox.texts.back() != "from server") return false;
    return true;
  }));
  Rounds(100);
  EXPECT_TRUE(clients[3].inbox.texts.empty());
  EXPECT_EQ(clients[0].inbox.texts, std::vector<std::string>{"from server"});

  // A client that turns broadcasts off receives no more of them.
  clients[2].connection.EnableBroadcast(false);
  ASSERT_TRUE(Pump([&] {
    for (const CNetConnectionListener::TInfoClient& c : listener->mClients)
      if (c.mConnection.GetId() == clients[2].connection.GetId()) return !c.mBroadcast;
    return false;
  }));
  EXPECT_TRUE(clients[1].connection.Send(Chat(clients[1].connection), Text("again"), kNetSendRelay));
  ASSERT_TRUE(Pump([&] { return clients[0].inbox.texts.size() == 2; }));
  Rounds(100);
  EXPECT_EQ(clients[0].inbox.texts.back(), "again");
  EXPECT_EQ(clients[2].inbox.texts.size(), 2u);
}

TEST_F(NetDirectTest, ANameOneClientLearnsFirstKeepsTheClientsIdsAlikeAndRelaysRight) {
  TLog serverLog;
  qotNetConnection server;
  ASSERT_TRUE(StartServer(*this, server, serverLog, 0));
  std::deque<TClient> clients(2);
  ASSERT_TRUE(ConnectClients(*this, server, clients, 2));
  const CNetConnectionListener* listener = ListenerOf(server);
  const qotNetConnection first = listener->mClients[0].mConnection;
  const qotNetConnection second = listener->mClients[1].mConnection;
  // A name learned by one client's registry reaches the listener's and the other client's, so the
  // next name the server learns gets the same id in each client's registry.
  first.FindMsg(HashStringNS("OnlyFirst"), nullptr, kNetMsgVariable);
  server.FindMsg(HashStringNS("Score"), nullptr, kNetMsgVariable);
  ASSERT_EQ(first.GetMsgReg().FindMsg(HashStringNS("Score"), nullptr, kNetMsgVariable).GetId(),
            second.GetMsgReg().FindMsg(HashStringNS("Score"), nullptr, kNetMsgVariable).GetId());
  // The first accepted connection's client sends, the other one receives.
  const bool firstIsZero = clients[0].connection.GetId() == first.GetId();
  TClient* sender = &clients[firstIsZero ? 0 : 1];
  TClient* to = &clients[firstIsZero ? 1 : 0];
  TInbox scores, others;
  to->connection.FindMsg(HashStringNS("Score"), nullptr, kNetMsgVariable).AddHandler(scores.Handler());
  to->connection.FindMsg(HashStringNS("OnlyFirst"), nullptr, kNetMsgVariable).AddHandler(others.Handler());
  const qotNetMsgDesc sent = sender->connection.FindMsg(HashStringNS("Score"), nullptr, kNetMsgVariable);
  // The sender's registry learns the name's id from the server's next table.
  EXPECT_TRUE(sender->connection.Send(sent, Text("10"), kNetSendRelay));
  ASSERT_TRUE(Pump([&] { return !scores.texts.empty(); }));
  Rounds(100);
  EXPECT_EQ(scores.texts, std::vector<std::string>{"10"});
  EXPECT_TRUE(others.texts.empty());
  EXPECT_TRUE(to->inbox.texts.empty());
}

// A name the server learns after the handshake travels in a table on the datagram link; a message
// sent under it on the TCP link must not overtake it, however the datagram link lags or loses.
TEST_F(NetDirectTest, ALateNameSentOnTheTcpLinkArrivesWhateverTheDatagramLinkDoes) {
  struct TCase {
    const char* name;
    test::TNetRelay::TFaults faults;
  } cases[] = {
      {"delayed", {30, 0, 0, 0, 0}},
      {"first datagrams lost", {0, 3, 0, 0, 0}},
      {"lossy and reordered", {30, 0, 25, 10, 20}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TLog serverLog;
    qotNetConnection server;
    ASSERT_TRUE(StartServer(*this, server, serverLog, 0));
    test::TNetRelay relay(u16(server.GetPort()), c.faults);
    ASSERT_NE(relay.Port(), 0);
    TClient client;
    ASSERT_TRUE(client.connection.Connect("127.0.0.1", relay.Port(), client.log.Delegate(), false));
    TInbox late;
    client.connection.FindMsg(HashStringNS("Late"), nullptr, kNetMsgVariable).AddHandler(late.Handler());
    ASSERT_TRUE(Pump([&] { return client.log.Has(NetConnection::eResult_Connected) && server.GetClientCount() == 1; },
                     20000));
    const qotNetConnection accepted = ListenerOf(server)->mClients[0].mConnection;
    const qotNetMsgDesc name = accepted.FindMsg(HashStringNS("Late"), nullptr, kNetMsgVariable);
    for (const char* s : {"1", "2", "3", "4", "5"}) EXPECT_TRUE(accepted.Send(name, Text(s), kNetSendTcp));
    EXPECT_TRUE(Pump([&] { return late.texts.size() == 5; }, 20000));
    EXPECT_EQ(late.texts, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    client.connection.Reset();
    server.Reset();
    Rounds(20);
  }
}

TEST_F(NetDirectTest, AClientCannotRelayTheConnectionsOwnMessages) {
  TLog serverLog;
  qotNetConnection server;
  ASSERT_TRUE(StartServer(*this, server, serverLog, 0));
  std::deque<TClient> clients(2);
  ASSERT_TRUE(ConnectClients(*this, server, clients, 2));
  const qotNetConnection& a = clients[0].connection;
  const qotNetConnection& b = clients[1].connection;
  const qotNetInt64 before = b.GetId();
  // Relayed, these would cut b off or rename it.
  const bool no = false;
  EXPECT_TRUE(a.Send(a.FindMsg(HashStringNS("ResReconnecting"), dtl::TypeId<bool>::Get(), 1),
                     qotNetData::CreateWithData(dtl::TypeId<bool>::Get(), 1, &no, 1), kNetSendRelay));
  u8 id[8] = {1, 2, 3, 4, 0, 0, 0, 0};
  EXPECT_TRUE(a.Send(a.FindMsg(HashStringNS("InfConnectionId"), dtl::TypeId<qotNetInt64>::Get(), 8),
                     qotNetData::CreateWithData(dtl::TypeId<qotNetInt64>::Get(), 8, id, 8), kNetSendRelay));
  Rounds(200);
  EXPECT_EQ(clients[1].log.results, std::vector<EResult>{NetConnection::eResult_Connected});
  EXPECT_EQ(b.GetId(), before);
  EXPECT_EQ(TalkerOf(b)->mState, CNetConnectionTalker::eState_Connected);
}

TEST_F(NetDirectTest, APeerKilledMidTransferIsReportedOnceOnEachSide) {
  TLog serverLog;
  qotNetConnection server;
  ASSERT_TRUE(StartServer(*this, server, serverLog, 0));
  TInbox atServer;
  Chat(server).AddHandler(atServer.Handler());
  std::deque<TClient> clients(2);
  ASSERT_TRUE(ConnectClients(*this, server, clients, 0));
  qotNetConnection& leaving = clients[0].connection;
  const qotNetConnection& staying = clients[1].connection;
  TLog& stayingLog = clients[1].log;
  const std::string block(4096, 'x');
  for (int i = 0; i < 200; ++i) leaving.Send(Chat(leaving), Text(block), kNetSendTcp);
  ASSERT_TRUE(Pump([&] { return !atServer.texts.empty(); }));
  const qotNetInt64 gone = leaving.GetId();
  leaving.Reset();
  ASSERT_TRUE(Pump([&] { return serverLog.Has(NetConnection::eResult_ClientLost); }));
  Rounds(200);
  EXPECT_EQ(serverLog.Count(NetConnection::eResult_ClientLost), 1);
  EXPECT_EQ(serverLog.Other(NetConnection::eResult_ClientLost).GetId(), gone);
  EXPECT_EQ(server.GetClientCount(), 1);

  // The server goes while the other client sends: the talker reports an error once.
  for (int i = 0; i < 200; ++i) staying.Send(Chat(staying), Text(block), kNetSendTcp);
  Rounds(2);
  // The whole server goes, its handles to its clients too.
  serverLog.others.clear();
  atServer.from.clear();
  server.Reset();
  ASSERT_TRUE(Pump([&] { return stayingLog.Has(NetConnection::eResult_Error); }));
  Rounds(200);
  EXPECT_EQ(stayingLog.results, (std::vector<EResult>{NetConnection::eResult_Connected, NetConnection::eResult_Error}));
  EXPECT_EQ(TalkerOf(staying)->mState, CNetConnectionTalker::eState_Failed);
}

// Drops the server's last handle from inside one of its own reports.
struct TDropper {
  qotNetConnection* server;
  EResult when;
  void On(qotNetConnection&, qotNetConnection&, EResult r) {
    if (r == when) server->Reset();
  }
};

TEST_F(NetDirectTest, TheServerMayGoFromInsideItsOwnReports) {
  for (const EResult when : {NetConnection::eResult_NewClient, NetConnection::eResult_ClientLost}) {
    SCOPED_TRACE(when);
    qotNetConnection server;
    TLog serverLog;
    ASSERT_TRUE(StartServer(*this, server, serverLog, 0));
    TDropper dropper{&server, when};
    server.Get()->AddListener({&dropper, &TDropper::On});
    std::deque<TClient> clients(2);
    if (when == NetConnection::eResult_NewClient) {
      ASSERT_TRUE(clients[1].connection.Connect("127.0.0.1", server.GetPort(), clients[1].log.Delegate(), false));
    } else {
      ASSERT_TRUE(ConnectClients(*this, server, clients, 0));
      clients[0].connection.Reset();
    }
    ASSERT_TRUE(Pump([&] { return !server.IsValid(); }));
    serverLog.others.clear();
    // The client that stays hears its server go.
    ASSERT_TRUE(Pump([&] { return clients[1].log.Has(NetConnection::eResult_Error); }));
    EXPECT_EQ(clients[1].log.results.back(), NetConnection::eResult_Error);
  }
}

TEST_F(NetDirectTest, AReconnectionWithALostClientsIdIsRefused) {
  TLog serverLog;
  qotNetConnection server;
  ASSERT_TRUE(StartServer(*this, server, serverLog, 0));
  std::deque<TClient> clients(2);
  ASSERT_TRUE(ConnectClients(*this, server, clients, 0));
  qotNetConnection& lost = clients[0].connection;
  const qotNetConnection& asking = clients[1].connection;
  const TLog& askingLog = clients[1].log;
  const qotNetInt64 old = lost.GetId();
  const qotNetInt64 own = asking.GetId();
  lost.Reset();
  ASSERT_TRUE(Pump([&] { return serverLog.Has(NetConnection::eResult_ClientLost); }));
  // What a client that runs the reconnection procedure would send.
  u8 id[8];
  for (int i = 0; i < 4; ++i) {
    id[i] = u8(old.mLow >> (8 * i));
    id[4 + i] = u8(old.mHigh >> (8 * i));
  }
  EXPECT_TRUE(asking.Send(asking.FindMsg(HashStringNS("Reconnecting"), dtl::TypeId<qotNetInt64>::Get(), 8),
                          qotNetData::CreateWithData(dtl::TypeId<qotNetInt64>::Get(), 8, id, 8), 0));
  // "ResReconnecting" (false) ends the talker: result 1, and its socket is gone.
  ASSERT_TRUE(Pump([&] { return askingLog.results.size() == 2; }));
  EXPECT_EQ(askingLog.results, (std::vector<EResult>{NetConnection::eResult_Connected, NetConnection::eResult_Lost}));
  EXPECT_EQ(TalkerOf(asking)->mState, CNetConnectionTalker::eState_Lost);
  EXPECT_EQ(asking.GetId(), own);
  for (const CNetConnectionListener::TInfoClient& c : ListenerOf(server)->mClients) EXPECT_EQ(c.mConnection.GetId(), own);
  EXPECT_TRUE(ListenerOf(server)->mLostClients.empty());
}

TEST_F(NetDirectTest, NothingListeningIsACouldNotConnect) {
  // A port that was free a moment ago: nothing answers there.
  const int fd = sal::SockOpen(sal::SOCKET_KIND_TCP);
  u32 loopback = 0;
  ASSERT_TRUE(sal::ParseIPv4("127.0.0.1", &loopback));
  ASSERT_TRUE(sal::SockBind(fd, loopback, 0));
  const u32 port = sal::SockLocalPort(fd);
  sal::SockClose(fd);
  TLog log;
  qotNetConnection client;
  ASSERT_TRUE(client.Connect("127.0.0.1", port, log.Delegate(), false));
  ASSERT_TRUE(Pump([&] { return !log.results.empty(); }));
  EXPECT_EQ(log.results, std::vector<EResult>{NetConnection::eResult_CouldNotConnect});
  EXPECT_EQ(TalkerOf(client)->mState, CNetConnectionTalker::eState_CouldNotConnect);
  // A port that does not fit 16 bits is refused, not cut to another port.
  EXPECT_FALSE(client.Connect("127.0.0.1", 0x10000 + port, log.Delegate(), false));
  EXPECT_FALSE(client.IsValid());
  qotNetConnection server;
  EXPECT_FALSE(server.Listen(0x10000 + port, log.Delegate(), 0));
  EXPECT_FALSE(server.IsValid());
}

// The far end of a mixed socket speaking frames by hand: a server (listening) or a client.
struct TRawPeer {
  qotNetSocket listening;
  qotNetSocket socket;
  std::vector<u8> bytes[3];
  std::vector<std::pair<u16, std::vector<u8>>> frames;
  bool ready = false;
  bool closed = false;
  // What to do with each frame as it arrives.
  std::function<void(u16, const std::vector<u8>&)> onFrame;

  void OnEvent(qotNetSocket& s, qotNetSocket& other, qotNetSocket::EResult result, unsigned channel) {
    if (result == qotNetSocket::eResult_Accepted) {
      socket = other;
      return;
    }
    if (listening.IsValid() && s == listening) return;
    if (result == qotNetSocket::eResult_Ready) ready = true;
    if (result == qotNetSocket::eResult_Closed || result == qotNetSocket::eResult_Error) closed = true;
    if (result != qotNetSocket::eResult_Data || channel > 2) return;
    u8 chunk[4096];
    for (s32 n; (n = s.Receive(channel, chunk, sizeof chunk)) > 0;) bytes[channel].insert(bytes[channel].end(), chunk, chunk + n);
    std::vector<u8>& b = bytes[channel];
    while (b.size() >= 8) {
      const u32 length = u32(b[4]) | u32(b[5]) << 8 | u32(b[6]) << 16 | u32(b[7]) << 24;
      if (b.size() < 8 + length) break;
      const u16 id = u16(b[0] | b[1] << 8);
      std::vector<u8> payload(b.begin() + 8, b.begin() + 8 + length);
      b.erase(b.begin(), b.begin() + 8 + length);
      frames.emplace_back(id, payload);
      if (onFrame) onFrame(id, payload);
    }
  }
  qotNetSocket::TEventDelegate Delegate() { return {this, &TRawPeer::OnEvent}; }
  void Send(u16 id, const std::vector<u8>& payload = {}) {
    std::vector<u8> f = {u8(id), u8(id >> 8), 0, 0, u8(payload.size()), u8(payload.size() >> 8), 0, 0};
    f.insert(f.end(), payload.begin(), payload.end());
    socket.Send(f.data(), s32(f.size()), 0);
  }
  bool Got(u16 id) const {
    for (const auto& f : frames)
      if (f.first == id) return true;
    return false;
  }
};

std::vector<u8> IntBytes(s32 v) { return {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)}; }

// Control message ids, the same in every registry.
constexpr u16 kInfMasterReady = 1, kAskMessagesTable = 2, kResMessagesTable = 3, kAskVersionOk = 10,
              kResVersionOk = 11;

TEST_F(NetDirectTest, AnotherProtocolVersionIsRefusedOnBothSides) {
  // A server of another version: the talker reports 9 once and closes its socket.
  TRawPeer fakeServer;
  ASSERT_TRUE(fakeServer.listening.CreateMIX("", 0, 0, fakeServer.Delegate(), fakeServer.Delegate(), 0));
  fakeServer.onFrame = [&](u16 id, const std::vector<u8>&) {
    if (id == kAskVersionOk) fakeServer.Send(kResVersionOk, IntBytes(kVersion + 1));
  };
  TLog clientLog;
  qotNetConnection client;
  ASSERT_TRUE(Pump([&] { return fakeServer.listening.GetPort() != 0; }));
  ASSERT_TRUE(client.Connect("127.0.0.1", fakeServer.listening.GetPort(), clientLog.Delegate(), false));
  ASSERT_TRUE(Pump([&] { return fakeServer.ready; }));
  fakeServer.Send(kInfMasterReady);
  ASSERT_TRUE(Pump([&] { return !clientLog.results.empty(); }));
  Rounds(50);
  EXPECT_EQ(clientLog.results, std::vector<EResult>{NetConnection::eResult_Incompatible});
  EXPECT_EQ(TalkerOf(client)->mState, CNetConnectionTalker::eState_Rejected);
  EXPECT_FALSE(client.GetId().IsValid());

  // A client of another version: answered with -1 and dropped, never reported as a client.
  TLog serverLog;
  qotNetConnection server;
  ASSERT_TRUE(StartServer(*this, server, serverLog, 0));
  TRawPeer fakeClient;
  fakeClient.onFrame = [&](u16 id, const std::vector<u8>&) {
    if (id == kInfMasterReady) fakeClient.Send(kAskVersionOk, IntBytes(kVersion - 1));
  };
  ASSERT_TRUE(fakeClient.socket.CreateMIX("127.0.0.1", server.GetPort(), 1, fakeClient.Delegate(), {}, 0));
  ASSERT_TRUE(Pump([&] { return fakeClient.Got(kResVersionOk) && server.GetClientCount() == 0 && fakeClient.closed; }));
  for (const auto& f : fakeClient.frames)
    if (f.first == kResVersionOk) {
      EXPECT_EQ(f.second, IntBytes(-1));
    }
  EXPECT_EQ(serverLog.results, std::vector<EResult>{NetConnection::eResult_Connected});
  EXPECT_TRUE(ListenerOf(server)->mListener->mClients.empty());
}

// A client whose stream the server cannot follow (a frame announcing more than the frame limit):
// its connection closes the link itself, and the listener reports the client lost once and lets go
// of it in both of its lists.
TEST_F(NetDirectTest, AClientSendingAFrameTooLongIsReportedLostOnce) {
  TLog serverLog;
  qotNetConnection server;
  ASSERT_TRUE(StartServer(*this, server, serverLog, 0));
  TRawPeer fakeClient;
  fakeClient.onFrame = [&](u16 id, const std::vector<u8>&) {
    if (id == kInfMasterReady) fakeClient.Send(kAskVersionOk, IntBytes(kVersion));
    if (id == kResVersionOk) fakeClient.Send(kAskMessagesTable);
  };
  ASSERT_TRUE(fakeClient.socket.CreateMIX("127.0.0.1", server.GetPort(), 1, fakeClient.Delegate(), {}, 0));
  ASSERT_TRUE(Pump([&] { return serverLog.results.size() == 2; }));
  EXPECT_EQ(serverLog.results[1], NetConnection::eResult_NewClient);
  EXPECT_EQ(server.GetClientCount(), 1);

  const u8 header[8] = {kAskVersionOk, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0x7F};
  fakeClient.socket.Send(header, 8, kNetSendTcp);
  ASSERT_TRUE(Pump([&] { return serverLog.results.size() == 3 && fakeClient.closed; }));
  Rounds(50);
  EXPECT_EQ(serverLog.results,
            (std::vector<EResult>{NetConnection::eResult_Connected, NetConnection::eResult_NewClient,
                                  NetConnection::eResult_ClientLost}));
  EXPECT_EQ(server.GetClientCount(), 0);
  EXPECT_TRUE(ListenerOf(server)->mListener->mClients.empty());
}

TEST_F(NetDirectTest, AServerThatNamesTheTalkerWithAnInvalidIdIsAnError) {
  // The server's table: the control messages, then "InfConnectionId" at id 15.
  qotNetMsgReg table;
  ASSERT_TRUE(table.Init(1));
  const u16 infConnectionId = table.FindMsg(HashStringNS("InfConnectionId"), dtl::TypeId<qotNetInt64>::Get(), 8).GetId();
  qotNetData tableBytes;
  table.WriteMsgTable(tableBytes, 0, table.GetMsgCount());
  ASSERT_TRUE(tableBytes.IsValid());
  const std::vector<u8> tablePayload(tableBytes.GetBuffer(), tableBytes.GetBuffer() + tableBytes.GetSize());
  struct TCase {
    const char* what;
    std::vector<u8> id;
    EResult result;
  } cases[] = {
      {"a valid id", {7, 0, 0, 0, 0, 0, 0, 0}, NetConnection::eResult_Connected},
      {"the invalid id", std::vector<u8>(8, 0xFF), NetConnection::eResult_Error},
      {"a short payload", {7, 0, 0}, NetConnection::eResult_Error},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TRawPeer fakeServer;
    ASSERT_TRUE(fakeServer.listening.CreateMIX("", 0, 0, fakeServer.Delegate(), fakeServer.Delegate(), 0));
    fakeServer.onFrame = [&](u16 id, const std::vector<u8>&) {
      if (id == kAskVersionOk) fakeServer.Send(kResVersionOk, IntBytes(kVersion));
      if (id == kAskMessagesTable) {
        fakeServer.Send(kResMessagesTable, tablePayload);
        fakeServer.Send(infConnectionId, c.id);
      }
    };
    ASSERT_TRUE(Pump([&] { return fakeServer.listening.GetPort() != 0; }));
    TLog log;
    qotNetConnection client;
    ASSERT_TRUE(client.Connect("127.0.0.1", fakeServer.listening.GetPort(), log.Delegate(), false));
    ASSERT_TRUE(Pump([&] { return fakeServer.ready; }));
    fakeServer.Send(kInfMasterReady);
    ASSERT_TRUE(Pump([&] { return !log.results.empty(); }));
    Rounds(20);
    EXPECT_EQ(log.results, std::vector<EResult>{c.result});
    EXPECT_EQ(client.GetId().IsValid(), c.result == NetConnection::eResult_Connected);
  }
}

// A peer that stops mid-handshake, or mid-frame once connected, loses its connection after the
// server's time-outs; a client that merely has nothing to say keeps its own alive.
TEST_F(NetDirectTest, SilentPeersAreDroppedWhileIdleClientsStay) {
  test::TTestClock clock;
  clocked = true;
  TLog serverLog;
  qotNetConnection server;
  ASSERT_TRUE(StartServer(*this, server, serverLog, 0));
  TClient client;
  ASSERT_TRUE(client.connection.Connect("127.0.0.1", server.GetPort(), client.log.Delegate(), false));
  TRawPeer stalled, halfFrame;
  halfFrame.onFrame = [&](u16 id, const std::vector<u8>&) {
    if (id == kInfMasterReady) halfFrame.Send(kAskVersionOk, IntBytes(kVersion));
    if (id == kResVersionOk) halfFrame.Send(kAskMessagesTable);
  };
  for (TRawPeer* peer : {&stalled, &halfFrame})
    ASSERT_TRUE(peer->socket.CreateMIX("127.0.0.1", server.GetPort(), 1, peer->Delegate(), {}, 0));
  auto step = [&](int rounds) {
    for (int i = 0; i < rounds; ++i) {
      Round();
      sal::SleepMs(1);
    }
  };
  // Every accepted connection counts, the stalled one too.
  for (int i = 0; i < 3000 && !(client.log.Has(NetConnection::eResult_Connected) && server.GetClientCount() == 3 &&
                                 stalled.Got(kInfMasterReady) && halfFrame.frames.size() >= 4);
       ++i)
    step(1);
  ASSERT_TRUE(client.log.Has(NetConnection::eResult_Connected));
  ASSERT_EQ(server.GetClientCount(), 3);
  const u8 part[5] = {0x20, 0, 4, 0, 100};
  ASSERT_EQ(halfFrame.socket.Send(part, 5, kNetSendTcp), 5);
  for (int s = 0; s < 60; ++s) {
    test::TTestClock::Advance(2000);
    step(4);
  }
  step(50);
  EXPECT_TRUE(stalled.closed);
  EXPECT_TRUE(halfFrame.closed);
  EXPECT_EQ(server.GetClientCount(), 1);
  EXPECT_EQ(client.log.results, std::vector<EResult>{NetConnection::eResult_Connected});
}

TEST_F(NetDirectTest, ABusyPortIsTriedFourTimesTenSecondsApart) {
  test::TTestClock clock;
  clocked = true;
  for (const bool freed : {false, true}) {
    SCOPED_TRACE(freed ? "freed before the last attempt" : "busy throughout");
    const int blocker = sal::SockOpen(sal::SOCKET_KIND_TCP);
    ASSERT_TRUE(sal::SockBind(blocker, 0, 0));
    ASSERT_TRUE(sal::SockListen(blocker, 4));
    const u32 port = sal::SockLocalPort(blocker);
    TLog log;
    qotNetConnection server;
    // Busy, but the listener is there and tries again from its task.
    ASSERT_TRUE(server.Listen(port, log.Delegate(), 0));
    CNetConnectionListener* listener = ListenerOf(server);
    EXPECT_EQ(listener->mState, CNetConnectionListener::eState_NotListening);
    EXPECT_EQ(listener->mAttempts, 1);
    Rounds(20);
    EXPECT_EQ(listener->mAttempts, 1);
    for (u16 attempt = 2; attempt <= 4; ++attempt) {
      if (freed && attempt == 4) sal::SockClose(blocker);
      test::TTestClock::Advance(10001);
      Rounds(3);
      EXPECT_EQ(listener->mAttempts, attempt);
    }
    if (freed) {
      ASSERT_TRUE(Pump([&] { return !log.results.empty(); }, 500));
      EXPECT_EQ(log.results, std::vector<EResult>{NetConnection::eResult_Connected});
      EXPECT_EQ(server.GetPort(), port);
      continue;
    }
    Rounds(20);
    EXPECT_TRUE(log.results.empty());
    test::TTestClock::Advance(10001);
    Rounds(20);
    EXPECT_EQ(log.results, std::vector<EResult>{NetConnection::eResult_CouldNotConnect});
    EXPECT_EQ(listener->mState, CNetConnectionListener::eState_Failed);
    sal::SockClose(blocker);
  }
}

}  // namespace
