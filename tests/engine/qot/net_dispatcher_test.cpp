// Dispatchers over single TCP engine sockets on 127.0.0.1: the handshake between the two kinds, and
// each kind against a peer that writes and reads frames by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestClock.h"
#include "qot/net/CNetConnection.h"
#include "qot/net/CNetDispatcher.h"
#include "qot/net/CNetListener.h"
#include "qot/net/Net.h"
#include "qot/net/NetUpdate.h"
#include "qot/strings/CHStrMgr.h"
#include "qot/tasks/CQueueManager.h"
#include "sal/clock.h"

namespace {
using namespace qoz;
using namespace qoz::qot;

constexpr s32 kVersion = 18072012;
// Control message ids, the same in every registry.
constexpr u16 kInfMasterReady = 1, kAskMessagesTable = 2, kResMessagesTable = 3, kBehalfRemoteConn = 6,
              kAskVersionOk = 10, kResVersionOk = 11, kReconnecting = 12, kResReconnecting = 13, kKeepALive = 14;

// The least a dispatcher needs of its owning connection.
class TTestConnection : public CNetConnection {
 public:
  // Held by the test, so the handles that dispatching makes never drop the last reference.
  TTestConnection() { mRefCount = 1; }
  bool Send(const qotNetMsgDesc&, const qotNetData&, u32) override { return false; }
  bool SendNow(const qotNetMsgDesc&, const qotNetData&, u32) override { return false; }
  void SetBufferSize(s32, s32, s32) override {}
};

// What a dispatcher told its owner.
struct TCodes {
  std::vector<int> codes;
  std::vector<qotNetInt64> ids;
  bool acceptReconnect = false;
  // Run after each report, as a connection's listeners would.
  std::function<void(int)> then;
  bool OnAccepted(CNetDispatcherAccepted*, const qotNetInt64& id, s32 code) {
    codes.push_back(code);
    ids.push_back(id);
    if (then) then(code);
    return acceptReconnect;
  }
  void OnTalker(CNetDispatcherTalker*, s32 code) {
    codes.push_back(code);
    if (then) then(code);
  }
  CNetDispatcherAccepted::TOwnerDelegate Accepted() { return {this, &TCodes::OnAccepted}; }
  CNetDispatcherTalker::TOwnerDelegate Talker() { return {this, &TCodes::OnTalker}; }
};

std::vector<u8> IntBytes(s32 v) { return {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)}; }
s32 IntOf(const std::vector<u8>& b) { return b.size() == 4 ? s32(b[0] | b[1] << 8 | b[2] << 16 | u32(b[3]) << 24) : 0; }

// A frame written by hand; announced replaces the length field.
std::vector<u8> Frame(u16 id, const std::vector<u8>& payload = {}, u16 flags = 0, s64 announced = -1) {
  const u32 length = announced < 0 ? u32(payload.size()) : u32(announced);
  std::vector<u8> f = {u8(id), u8(id >> 8), u8(flags), u8(flags >> 8),
                       u8(length), u8(length >> 8), u8(length >> 16), u8(length >> 24)};
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}

// Messages seen by a test handler, with their payload bytes and frame flags.
struct TSeen {
  std::vector<std::string>* log = nullptr;
  std::string side;
  std::vector<std::vector<u8>> payloads;
  std::vector<u16> flags;
  void On(qotNetResponseParams* p) {
    std::string entry = side + p->mDesc.GetName().c_str();
    std::vector<u8> bytes(p->mData.GetBuffer(), p->mData.GetBuffer() + p->mData.GetSize());
    if (p->mDesc.GetSize() == 4 && bytes.size() == 4) entry += " " + std::to_string(IntOf(bytes));
    if (log) log->push_back(entry);
    payloads.push_back(bytes);
    flags.push_back(u16(p->mHeader[2] | p->mHeader[3] << 8));
  }
  TNetMsgHandler Handler() { return {this, &TSeen::On}; }
};

// One end of a link that writes frames and reads them back by hand.
struct TRawPeer {
  qotNetSocket socket;
  std::vector<u8> bytes;
  std::vector<std::pair<u16, std::vector<u8>>> frames;
  bool Send(const std::vector<u8>& b) { return socket.Send(b.data(), s32(b.size()), 0) >= 0; }
  void Poll() {
    u8 buffer[4096];
    for (s32 n; socket.GetPending(0) > 0 && (n = socket.Receive(0, buffer, sizeof buffer)) > 0;)
      bytes.insert(bytes.end(), buffer, buffer + n);
    while (bytes.size() >= 8) {
      const u32 length = u32(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | u32(bytes[7]) << 24);
      if (bytes.size() < 8 + size_t(length)) break;
      frames.emplace_back(u16(bytes[0] | bytes[1] << 8), std::vector<u8>(bytes.begin() + 8, bytes.begin() + 8 + length));
      bytes.erase(bytes.begin(), bytes.begin() + 8 + length);
    }
  }
  const std::vector<u8>* Find(u16 id) {
    Poll();
    for (const auto& f : frames)
      if (f.first == id) return &f.second;
    return nullptr;
  }
  std::vector<u16> Ids() const {
    std::vector<u16> ids;
    for (const auto& f : frames) ids.push_back(f.first);
    return ids;
  }
};

struct NetDispatcherTest : ::testing::Test {
  qotQueueManager queues;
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
    SetMaxNetFrameLength(kDefaultMaxNetFrameLength);
    CHStrMgr::Shutdown();
  }
  bool Pump(const std::function<bool()>& done, int rounds = 3000) {
    for (int i = 0; i < rounds && !done(); ++i) {
      NetUpdate();
      CQueueManager::Update(queues);
      sal::SleepMs(1);
    }
    return done();
  }
  void PumpFor(int rounds) { Pump([] { return false; }, rounds); }
};

// A listening TCP socket whose accepted links go to a callback.
struct TListener {
  qotNetSocket socket;
  std::vector<qotNetSocket> accepted;
  std::function<void(qotNetSocket&)> onAccept;
  void On(qotNetSocket&, qotNetSocket& other, qotNetSocket::EResult r, unsigned) {
    if (r != qotNetSocket::eResult_Accepted) return;
    accepted.push_back(other);
    if (onAccept) onAccept(other);
  }
  bool Open() { return socket.CreateTcp("", 0, 0, {this, &TListener::On}, {}, true); }
};

// Both dispatchers, each over its end of one TCP link, each with its own registry.
struct TPair {
  TTestConnection serverConn, clientConn;
  qotNetMsgReg serverReg, clientReg;
  TCodes serverCodes, clientCodes;
  TListener listener;
  qotNetSocket client;
  CNetDispatcherAccepted server;
  CNetDispatcherTalker talker;

  // With initOnAccept false the server side starts only once its link is ready, as a listening
  // connection hands links over.
  bool Start(bool initOnAccept = true) {
    if (!serverReg.Init(1) || !clientReg.Init(2) || !listener.Open()) return false;
    if (initOnAccept)
      listener.onAccept = [this](qotNetSocket& s) { EXPECT_TRUE(server.Init(serverReg, s, &serverConn, serverCodes.Accepted())); };
    return client.CreateTcp("127.0.0.1", listener.socket.GetPort(), 1, {}, {}, true) &&
           talker.Init(clientReg, client, &clientConn, clientCodes.Talker());
  }
};

TEST_F(NetDispatcherTest, HandshakeRunsInOrderAndMessagesFlowBothWays) {
  for (bool initOnAccept : {true, false}) {
    SCOPED_TRACE(initOnAccept ? "started on accept" : "started on a ready link");
    TPair p;
    ASSERT_TRUE(p.Start(initOnAccept));
    std::vector<std::string> log;
    TSeen serverSeen, clientSeen;
    serverSeen.log = clientSeen.log = &log;
    serverSeen.side = "server<-";
    clientSeen.side = "client<-";
    for (u16 id : {kAskVersionOk, kAskMessagesTable}) p.serverReg.FindMsgById(id).AddHandler(serverSeen.Handler());
    for (u16 id : {kInfMasterReady, kResVersionOk, kResMessagesTable})
      p.clientReg.FindMsgById(id).AddHandler(clientSeen.Handler());
    // Known to the server before the handshake, pending on the client until the table names it.
    const qotNetMsgDesc serverHello = p.serverReg.FindMsg(HashStringNS("Hello"), nullptr, kNetMsgVariable);
    const qotNetMsgDesc clientHello = p.clientReg.FindMsg(HashStringNS("Hello"), nullptr, kNetMsgVariable);
    EXPECT_EQ(clientHello.GetId(), kNetMsgNoId);
    const qotNetData hi = qotNetData::CreateWithData(nullptr, kNetDataVariable, "hi", 2);
    EXPECT_FALSE(p.talker.Send(clientHello, hi, 0));

    if (!initOnAccept) {
      ASSERT_TRUE(Pump([&] { return !p.listener.accepted.empty() && p.listener.accepted[0].GetState() == eNetSocket_Ready; }));
      ASSERT_TRUE(p.server.Init(p.serverReg, p.listener.accepted[0], &p.serverConn, p.serverCodes.Accepted()));
    }
    ASSERT_TRUE(Pump([&] { return p.server.IsReady() && p.talker.IsReady(); }));
    EXPECT_EQ(log, (std::vector<std::string>{"client<-InfMasterReady", "server<-AskVersionOk 18072012",
                                              "client<-ResVersionOk 18072012", "server<-AskMessagesTable",
                                              "client<-ResMessagesTable"}));
    EXPECT_EQ(p.serverCodes.codes, std::vector<int>{eDispatcher_HandshakeDone});
    EXPECT_EQ(p.clientCodes.codes, std::vector<int>{eDispatcher_HandshakeDone});
    EXPECT_EQ(clientHello.GetId(), serverHello.GetId());
    EXPECT_EQ(p.server.mSentCount, p.serverReg.GetMsgCount());

    TSeen atServer, atClient;
    serverHello.AddHandler(atServer.Handler());
    clientHello.AddHandler(atClient.Handler());
    EXPECT_TRUE(p.talker.Send(clientHello, hi, kNetSendTcp));
    EXPECT_TRUE(p.server.Send(serverHello, qotNetData::CreateWithData(nullptr, kNetDataVariable, "back", 4), 0));
    ASSERT_TRUE(Pump([&] { return !atServer.payloads.empty() && !atClient.payloads.empty(); }));
    EXPECT_EQ(atServer.payloads[0], (std::vector<u8>{'h', 'i'}));
    EXPECT_EQ(atServer.flags[0], kNetSendTcp);
    EXPECT_EQ(atClient.payloads[0], (std::vector<u8>{'b', 'a', 'c', 'k'}));
    // A description from nowhere is refused.
    EXPECT_FALSE(p.server.Send(qotNetMsgDesc(), hi, 0));
  }
}

TEST_F(NetDispatcherTest, HandshakeOverMixedSocketsAndMessagesOnBothLinks) {
  TTestConnection serverConn, clientConn;
  qotNetMsgReg serverReg, clientReg;
  TCodes serverCodes, clientCodes;
  ASSERT_TRUE(serverReg.Init(1));
  ASSERT_TRUE(clientReg.Init(2));
  // A client is handed over once its links are up, as a listening connection gets it.
  struct TClients {
    std::vector<qotNetSocket> ready;
    void On(CNetListener&, qotNetSocket& s, CNetListener::EResult r) {
      if (r == CNetListener::eResult_ClientConnected) ready.push_back(s);
    }
  } clients;
  dtl::CRefPtr<CNetListener> listener;
  ASSERT_TRUE(CNetListener::Create(listener, 0, {&clients, &TClients::On}, 0));
  qotNetSocket talkerSocket;
  CNetDispatcherAccepted server;
  CNetDispatcherTalker talker;
  ASSERT_TRUE(talkerSocket.CreateMIX("127.0.0.1", listener->GetPort(), 1, {}, {}, 0));
  ASSERT_TRUE(talker.Init(clientReg, talkerSocket, &clientConn, clientCodes.Talker()));
  ASSERT_TRUE(Pump([&] { return !clients.ready.empty(); }));
  ASSERT_TRUE(server.Init(serverReg, clients.ready[0], &serverConn, serverCodes.Accepted()));
  ASSERT_TRUE(Pump([&] { return server.IsReady() && talker.IsReady(); }));
  EXPECT_EQ(serverCodes.codes, std::vector<int>{eDispatcher_HandshakeDone});
  EXPECT_EQ(clientCodes.codes, std::vector<int>{eDispatcher_HandshakeDone});

  const qotNetMsgDesc serverNote = serverReg.FindMsg(HashStringNS("Note"), nullptr, kNetMsgVariable);
  const qotNetMsgDesc clientNote = clientReg.FindMsg(HashStringNS("Note"), nullptr, kNetMsgVariable);
  ASSERT_TRUE(Pump([&] { return clientNote.GetId() == serverNote.GetId(); }));
  TSeen atServer;
  serverNote.AddHandler(atServer.Handler());
  for (u32 flags : {0u, u32(kNetSendTcp)})
    EXPECT_TRUE(talker.Send(clientNote, qotNetData::CreateWithData(nullptr, kNetDataVariable, "n", 1), flags));
  ASSERT_TRUE(Pump([&] { return atServer.payloads.size() == 2; }));
  std::vector<u16> flags = atServer.flags;
  std::sort(flags.begin(), flags.end());
  EXPECT_EQ(flags, (std::vector<u16>{0, kNetSendTcp}));

  // The talker's end goes: the server hears its links close.
  talker.Close();
  talkerSocket.Reset();
  ASSERT_TRUE(Pump([&] { return serverCodes.codes.size() == 2; }));
  EXPECT_EQ(serverCodes.codes[1], eDispatcher_SocketClosed);
  server.Close();
  listener->Close();
}

TEST_F(NetDispatcherTest, NamesAddedAfterTheHandshakeReachTheClientAsAnotherTable) {
  TPair p;
  ASSERT_TRUE(p.Start());
  ASSERT_TRUE(Pump([&] { return p.server.IsReady() && p.talker.IsReady(); }));
  const s32 before = p.server.mSentCount;

  // Found by the server's update.
  const qotNetMsgDesc late = p.serverReg.FindMsg(HashStringNS("Late"), nullptr, 0);
  const qotNetMsgDesc clientLate = p.clientReg.FindMsg(HashStringNS("Late"), nullptr, 0);
  ASSERT_TRUE(Pump([&] { return p.clientCodes.codes.size() == 2; }));
  EXPECT_EQ(p.clientCodes.codes[1], eDispatcher_TableGrew);
  EXPECT_EQ(clientLate.GetId(), late.GetId());
  EXPECT_EQ(p.server.mSentCount, before + 1);
  EXPECT_TRUE(p.talker.IsReady());

  // Sent ahead of the first message that uses it, within the same send.
  const qotNetMsgDesc later = p.serverReg.FindMsg(HashStringNS("Later"), dtl::TypeId<int>::Get(), 4);
  const qotNetMsgDesc clientLater = p.clientReg.FindMsg(HashStringNS("Later"), dtl::TypeId<int>::Get(), 4);
  TSeen atClient;
  clientLater.AddHandler(atClient.Handler());
  EXPECT_TRUE(p.server.Send(later, qotNetData::CreateTyped<int>(42), 0));
  ASSERT_TRUE(Pump([&] { return !atClient.payloads.empty(); }));
  EXPECT_EQ(IntOf(atClient.payloads[0]), 42);
  EXPECT_EQ(p.clientCodes.codes.back(), eDispatcher_TableGrew);
  EXPECT_EQ(p.serverCodes.codes, std::vector<int>{eDispatcher_HandshakeDone});
}

TEST_F(NetDispatcherTest, ALinkThatClosesIsReportedOnceAndNotReopened) {
  for (bool serverGoes : {true, false}) {
    SCOPED_TRACE(serverGoes ? "server closes" : "client closes");
    TPair p;
    ASSERT_TRUE(p.Start());
    ASSERT_TRUE(Pump([&] { return p.server.IsReady() && p.talker.IsReady(); }));
    if (serverGoes) {
      p.server.Close();
      p.listener.accepted.clear();
      ASSERT_TRUE(Pump([&] { return p.clientCodes.codes.size() == 2; }));
      EXPECT_EQ(p.clientCodes.codes[1], eDispatcher_SocketClosed);
      EXPECT_EQ(p.talker.mState, CNetDispatcherTalker::eState_Lost);
      PumpFor(50);
      EXPECT_EQ(p.clientCodes.codes.size(), 2u);
      EXPECT_EQ(p.client.GetState(), eNetSocket_Closed);
      EXPECT_FALSE(p.talker.Send(p.clientReg.FindMsgById(kKeepALive), qotNetData(), 0));
    } else {
      p.talker.Close();
      p.client.Reset();
      ASSERT_TRUE(Pump([&] { return p.serverCodes.codes.size() == 2; }));
      EXPECT_EQ(p.serverCodes.codes[1], eDispatcher_SocketClosed);
      EXPECT_EQ(p.server.mState, CNetDispatcherAccepted::eState_Lost);
      PumpFor(50);
      EXPECT_EQ(p.serverCodes.codes.size(), 2u);
    }
  }
}

// The server side against a client written by hand.
struct TRawClient {
  TTestConnection conn;
  qotNetMsgReg reg;
  TCodes codes;
  TListener listener;
  TRawPeer peer;
  CNetDispatcherAccepted server;
  bool Start() {
    if (!reg.Init(1) || !listener.Open()) return false;
    listener.onAccept = [this](qotNetSocket& s) { EXPECT_TRUE(server.Init(reg, s, &conn, codes.Accepted())); };
    return peer.socket.CreateTcp("127.0.0.1", listener.socket.GetPort(), 1, {}, {}, true);
  }
};

TEST_F(NetDispatcherTest, TheServerRefusesAnotherVersionAndATableAskedFirst) {
  struct TCase {
    const char* name;
    std::vector<u8> ask;
    s32 answer;  // ResVersionOk's value, 0 for none
  } cases[] = {
      {"another version", Frame(kAskVersionOk, IntBytes(kVersion - 1)), -1},
      {"table first", Frame(kAskMessagesTable), 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TRawClient r;
    ASSERT_TRUE(r.Start());
    ASSERT_TRUE(Pump([&] { return r.peer.Find(kInfMasterReady) != nullptr; }));
    EXPECT_EQ(r.server.mState, CNetDispatcherAccepted::eState_MasterReadySent);
    ASSERT_TRUE(r.peer.Send(c.ask));
    ASSERT_TRUE(Pump([&] { return !r.codes.codes.empty(); }));
    EXPECT_EQ(r.codes.codes, std::vector<int>{eDispatcher_Rejected});
    EXPECT_EQ(r.server.mState, CNetDispatcherAccepted::eState_Rejected);
    if (c.answer) {
      ASSERT_TRUE(Pump([&] { return r.peer.Find(kResVersionOk) != nullptr; }));
      EXPECT_EQ(IntOf(*r.peer.Find(kResVersionOk)), c.answer);
    }
    // A rejected link answers nothing more, not even the right questions.
    r.peer.Send(Frame(kAskVersionOk, IntBytes(kVersion)));
    r.peer.Send(Frame(kAskMessagesTable));
    PumpFor(60);
    r.peer.Poll();
    EXPECT_EQ(r.peer.Find(kResMessagesTable), nullptr);
    EXPECT_EQ(r.codes.codes.size(), 1u);
    EXPECT_FALSE(r.server.Send(r.reg.FindMsgById(kKeepALive), qotNetData(), 0));
  }
}

TEST_F(NetDispatcherTest, TheServerIgnoresKeepAliveAndRefusesAReconnection) {
  TRawClient r;
  ASSERT_TRUE(r.Start());
  ASSERT_TRUE(Pump([&] { return r.peer.Find(kInfMasterReady) != nullptr; }));
  // Ignored by the handshake, and never sent by the dispatcher.
  std::vector<u8> bytes = Frame(kKeepALive);
  for (const auto& f : {Frame(kAskVersionOk, IntBytes(kVersion)), Frame(kKeepALive), Frame(kAskMessagesTable)})
    bytes.insert(bytes.end(), f.begin(), f.end());
  ASSERT_TRUE(r.peer.Send(bytes));
  ASSERT_TRUE(Pump([&] { return r.peer.Find(kResMessagesTable) != nullptr; }));
  EXPECT_EQ(r.codes.codes, std::vector<int>{eDispatcher_HandshakeDone});
  EXPECT_EQ(r.peer.Ids(), (std::vector<u16>{kInfMasterReady, kResVersionOk, kResMessagesTable}));
  EXPECT_EQ(IntOf(*r.peer.Find(kResVersionOk)), kVersion);

  // The owner holds no lost connection under that id, so the answer is no.
  const qotNetInt64 old(0x0000000500000007ull);
  r.peer.Send(Frame(kReconnecting, {7, 0, 0, 0, 5, 0, 0, 0}));
  ASSERT_TRUE(Pump([&] { return r.peer.Find(kResReconnecting) != nullptr; }));
  EXPECT_EQ(*r.peer.Find(kResReconnecting), std::vector<u8>{0});
  ASSERT_EQ(r.codes.codes, (std::vector<int>{eDispatcher_HandshakeDone, eDispatcher_ReconnectRequest}));
  EXPECT_TRUE(r.codes.ids[1] == old);
  EXPECT_TRUE(r.server.IsReady());
}

// The client side against a server written by hand.
struct TRawServer {
  TTestConnection conn;
  qotNetMsgReg reg;
  TCodes codes;
  TListener listener;
  TRawPeer peer;
  qotNetSocket socket;
  CNetDispatcherTalker talker;
  bool Start() {
    if (!reg.Init(2) || !listener.Open()) return false;
    listener.onAccept = [this](qotNetSocket& s) { peer.socket = s; };
    return socket.CreateTcp("127.0.0.1", listener.socket.GetPort(), 1, {}, {}, true) &&
           talker.Init(reg, socket, &conn, codes.Talker());
  }
  // Up to the version question.
  bool AskVersion(NetDispatcherTest& t) {
    if (!t.Pump([&] { return peer.socket.GetState() == eNetSocket_Ready; })) return false;
    peer.Send(Frame(kInfMasterReady));
    return t.Pump([&] { return peer.Find(kAskVersionOk) != nullptr; });
  }
};

TEST_F(NetDispatcherTest, TheClientRefusesAnotherVersionAndAMalformedTable) {
  {
    TRawServer r;
    ASSERT_TRUE(r.Start());
    ASSERT_TRUE(r.AskVersion(*this));
    EXPECT_EQ(IntOf(*r.peer.Find(kAskVersionOk)), kVersion);
    EXPECT_EQ(r.talker.mState, CNetDispatcherTalker::eState_VersionAsked);
    r.peer.Send(Frame(kResVersionOk, IntBytes(-1)));
    ASSERT_TRUE(Pump([&] { return !r.codes.codes.empty(); }));
    EXPECT_EQ(r.codes.codes, std::vector<int>{eDispatcher_Rejected});
    EXPECT_EQ(r.talker.mState, CNetDispatcherTalker::eState_Failed);
    PumpFor(30);
    EXPECT_EQ(r.peer.Find(kAskMessagesTable), nullptr);
  }
  {
    // A table that cannot be read is not a finished handshake.
    TRawServer r;
    ASSERT_TRUE(r.Start());
    ASSERT_TRUE(r.AskVersion(*this));
    r.peer.Send(Frame(kResVersionOk, IntBytes(kVersion)));
    ASSERT_TRUE(Pump([&] { return r.peer.Find(kAskMessagesTable) != nullptr; }));
    r.peer.Send(Frame(kResMessagesTable, {1, 2, 3, 4, 5}));
    ASSERT_TRUE(Pump([&] { return !r.codes.codes.empty(); }));
    EXPECT_EQ(r.codes.codes, std::vector<int>{eDispatcher_Rejected});
    EXPECT_FALSE(r.talker.IsReady());
  }
}

TEST_F(NetDispatcherTest, TheVersionQuestionTimesOutAfterSixtySecondsAndTwentyChecks) {
  test::TTestClock clock;
  TRawServer r;
  ASSERT_TRUE(r.Start());
  ASSERT_TRUE(r.AskVersion(*this));
  // Armed at 0 ms: neither the checks alone nor the time alone expire it.
  for (int i = 0; i < 19; ++i) r.talker.TalkerUpdate();
  clock.Advance(30000);
  for (int i = 0; i < 5; ++i) r.talker.TalkerUpdate();
  clock.Advance(30000);
  r.talker.TalkerUpdate();
  EXPECT_TRUE(r.codes.codes.empty());
  EXPECT_EQ(r.talker.mState, CNetDispatcherTalker::eState_VersionAsked);
  clock.Advance(1);
  r.talker.TalkerUpdate();
  EXPECT_EQ(r.codes.codes, std::vector<int>{eDispatcher_Rejected});
  EXPECT_EQ(r.talker.mState, CNetDispatcherTalker::eState_Failed);
}

TEST_F(NetDispatcherTest, TheClientTakesBothReconnectionAnswers) {
  {
    TRawServer r;
    ASSERT_TRUE(r.Start());
    ASSERT_TRUE(r.AskVersion(*this));
    r.peer.Send(Frame(kResReconnecting, {1}));
    ASSERT_TRUE(Pump([&] { return r.talker.IsReady(); }));
    EXPECT_EQ(r.conn.mDirectSend, 1);
    EXPECT_TRUE(r.codes.codes.empty());
  }
  {
    TRawServer r;
    ASSERT_TRUE(r.Start());
    ASSERT_TRUE(r.AskVersion(*this));
    r.peer.Send(Frame(kResReconnecting, {0}));
    ASSERT_TRUE(Pump([&] { return !r.codes.codes.empty(); }));
    EXPECT_EQ(r.codes.codes, std::vector<int>{eDispatcher_ReconnectRefused});
    EXPECT_EQ(r.talker.mState, CNetDispatcherTalker::eState_Lost);
    EXPECT_FALSE(r.talker.mSocket.IsValid());
    // No longer listening: the link's close says nothing more.
    r.peer.socket.Reset();
    r.listener.accepted.clear();
    PumpFor(50);
    EXPECT_EQ(r.codes.codes.size(), 1u);
  }
}

TEST_F(NetDispatcherTest, AnOwnerThatEndsTheDispatcherDuringAReportStopsTheReading) {
  for (bool server : {false, true}) {
    SCOPED_TRACE(server ? "server" : "client");
    TRawServer s;
    TRawClient c;
    std::unique_ptr<CNetDispatcher> gone;
    TSeen later;
    std::vector<u8> bytes;
    if (server) {
      // Ended on the rejection, with more frames behind it in the same read.
      c.reg.Init(1);
      ASSERT_TRUE(c.listener.Open());
      auto* d = new CNetDispatcherAccepted;
      gone.reset(d);
      c.listener.onAccept = [&, d](qotNetSocket& sock) { EXPECT_TRUE(d->Init(c.reg, sock, &c.conn, c.codes.Accepted())); };
      ASSERT_TRUE(c.peer.socket.CreateTcp("127.0.0.1", c.listener.socket.GetPort(), 1, {}, {}, true));
      ASSERT_TRUE(Pump([&] { return c.peer.Find(kInfMasterReady) != nullptr; }));
      c.codes.then = [&](int) { gone.reset(); };
      c.reg.FindMsgById(kBehalfRemoteConn).AddHandler(later.Handler());
      bytes = Frame(kAskMessagesTable);
    } else {
      // Ended on the refused reconnection.
      s.reg.Init(2);
      ASSERT_TRUE(s.listener.Open());
      s.listener.onAccept = [&](qotNetSocket& sock) { s.peer.socket = sock; };
      auto* d = new CNetDispatcherTalker;
      gone.reset(d);
      ASSERT_TRUE(s.socket.CreateTcp("127.0.0.1", s.listener.socket.GetPort(), 1, {}, {}, true));
      ASSERT_TRUE(d->Init(s.reg, s.socket, &s.conn, s.codes.Talker()));
      ASSERT_TRUE(Pump([&] { return s.peer.socket.GetState() == eNetSocket_Ready; }));
      s.codes.then = [&](int) { gone.reset(); };
      s.reg.FindMsgById(kBehalfRemoteConn).AddHandler(later.Handler());
      bytes = Frame(kResReconnecting, {0});
    }
    const std::vector<u8> more = Frame(kBehalfRemoteConn, {1});
    bytes.insert(bytes.end(), more.begin(), more.end());
    ASSERT_TRUE((server ? c.peer : s.peer).Send(bytes));
    const TCodes& codes = server ? c.codes : s.codes;
    ASSERT_TRUE(Pump([&] { return !codes.codes.empty(); }));
    EXPECT_EQ(gone, nullptr);
    PumpFor(30);
    EXPECT_EQ(codes.codes.size(), 1u);
    EXPECT_TRUE(later.payloads.empty());
  }
}

TEST_F(NetDispatcherTest, FramesAreDispatchedWholeOnceAndInOrderHoweverTheyArrive) {
  TRawServer r;
  ASSERT_TRUE(r.Start());
  ASSERT_TRUE(r.AskVersion(*this));
  TSeen seen;
  r.reg.FindMsgById(kBehalfRemoteConn).AddHandler(seen.Handler());

  // Split: nothing until the last byte is in.
  const std::vector<u8> split = Frame(kBehalfRemoteConn, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 2);
  r.peer.Send(std::vector<u8>(split.begin(), split.begin() + 5));
  PumpFor(30);
  r.peer.Send(std::vector<u8>(split.begin() + 5, split.begin() + 12));
  PumpFor(30);
  EXPECT_TRUE(seen.payloads.empty());
  r.peer.Send(std::vector<u8>(split.begin() + 12, split.end()));
  ASSERT_TRUE(Pump([&] { return !seen.payloads.empty(); }));
  PumpFor(20);
  ASSERT_EQ(seen.payloads.size(), 1u);
  EXPECT_EQ(seen.payloads[0], (std::vector<u8>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(seen.flags[0], 2);

  // Several in one write, an unknown id and KeepALive among them, and one larger than the
  // receive buffer.
  std::vector<u8> many;
  std::vector<u8> big(200000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = u8(i * 7);
  for (const auto& f : {Frame(kBehalfRemoteConn, {10}), Frame(900, {1, 2}), Frame(kKeepALive),
                        Frame(kBehalfRemoteConn, {}), Frame(kBehalfRemoteConn, big), Frame(kBehalfRemoteConn, {30})})
    many.insert(many.end(), f.begin(), f.end());
  r.peer.Send(many);
  ASSERT_TRUE(Pump([&] { return seen.payloads.size() >= 5; }));
  ASSERT_EQ(seen.payloads.size(), 5u);
  EXPECT_EQ(seen.payloads[1], std::vector<u8>{10});
  EXPECT_TRUE(seen.payloads[2].empty());
  EXPECT_EQ(seen.payloads[3], big);
  EXPECT_EQ(seen.payloads[4], std::vector<u8>{30});
  EXPECT_TRUE(r.codes.codes.empty());
  EXPECT_EQ(r.talker.mState, CNetDispatcherTalker::eState_VersionAsked);
}

TEST_F(NetDispatcherTest, AFrameTooLongToFollowClosesTheLinkOnBothSides) {
  SetMaxNetFrameLength(4096);
  const std::vector<u8> atLimit(4096, 0x5A);
  for (bool serverSide : {true, false}) {
    SCOPED_TRACE(serverSide ? "server" : "client");
    // The largest legitimate frame still goes through; one byte more ends the link.
    TSeen seen;
    std::vector<u8> bytes = Frame(kBehalfRemoteConn, atLimit);
    const std::vector<u8> tooLong = Frame(kBehalfRemoteConn, {}, 0, 4097);
    bytes.insert(bytes.end(), tooLong.begin(), tooLong.end());
    TRawClient c;
    TRawServer s;
    TRawPeer* peer;
    TCodes* codes;
    if (serverSide) {
      ASSERT_TRUE(c.Start());
      ASSERT_TRUE(Pump([&] { return c.peer.Find(kInfMasterReady) != nullptr; }));
      c.reg.FindMsgById(kBehalfRemoteConn).AddHandler(seen.Handler());
      peer = &c.peer;
      codes = &c.codes;
    } else {
      ASSERT_TRUE(s.Start());
      ASSERT_TRUE(s.AskVersion(*this));
      s.reg.FindMsgById(kBehalfRemoteConn).AddHandler(seen.Handler());
      peer = &s.peer;
      codes = &s.codes;
    }
    ASSERT_TRUE(peer->Send(bytes));
    ASSERT_TRUE(Pump([&] { return !codes->codes.empty(); }));
    EXPECT_EQ(codes->codes, std::vector<int>{eDispatcher_SocketClosed});
    ASSERT_EQ(seen.payloads.size(), 1u);
    EXPECT_EQ(seen.payloads[0], atLimit);
    if (serverSide) {
      EXPECT_EQ(c.server.mState, CNetDispatcherAccepted::eState_Lost);
      EXPECT_FALSE(c.server.mSocket.IsValid());
    } else {
      EXPECT_EQ(s.talker.mState, CNetDispatcherTalker::eState_Lost);
      EXPECT_FALSE(s.talker.mSocket.IsValid());
    }
    // The peer sees its link closed.
    EXPECT_TRUE(Pump([&] { return peer->socket.GetState() == eNetSocket_Closed; }));
    PumpFor(20);
    EXPECT_EQ(codes->codes.size(), 1u);
  }
}

}  // namespace
