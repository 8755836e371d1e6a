// The message connection base and its handle, through a connection kind of the tests whose wire
// is a list of frames: queueing before the connection is established, listeners, the release
// list, Close, the ping exchange between two such connections and the neutral answers of an
// empty handle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestClock.h"
#include "qot/mem/CreateObjects.h"
#include "qot/net/CNetConnection.h"
#include "qot/net/Net.h"
#include "qot/strings/CHStrMgr.h"
#include "qot/tasks/CQueueManager.h"

namespace {
using namespace qoz;
using namespace qoz::qot;
using qoz::test::TTestClock;
using EResult = NetConnection::EResult;

int gDestroyed = 0;

// SendNow records frames, or hands them to a peer's handlers when one is linked.
class CTestConnection : public CNetConnection {
 public:
  struct TFrame {
    std::string name;
    std::vector<u8> bytes;
    u32 flags;
  };

  ~CTestConnection() override {
    Close();
    ++gDestroyed;
  }
  bool Send(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) override {
    return SendOrQueue(desc, payload, flags);
  }
  bool SendNow(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) override {
    if (failSends) return false;
    const u8* b = payload.GetBuffer();
    frames.push_back({desc.GetName().c_str(), std::vector<u8>(b, b + (b ? payload.GetSize() : 0)), flags});
    if (peer) Deliver(desc, payload);
    if (answer.IsValid() && !(desc == answer)) Send(answer, qotNetData(), 0);
    return true;
  }
  void SetBufferSize(s32, s32, s32) override {}
  void SetCheckPing(bool enable) override {
    if (accepting) AskPeerToPing(enable);
    else PingPeer(enable);
  }
  bool IsListener() const override { return listener; }

  void Deliver(const qotNetMsgDesc& desc, const qotNetData& payload) {
    qotNetResponseParams params;
    params.mConnection = qotNetConnection(peer);
    params.mData = payload;
    params.mDesc = peer->mMsgReg.FindMsg(desc.GetName(), desc.GetTypeId(), desc.GetSize());
    const dtl::vector<TNetMsgHandler> handlers = *params.mDesc.GetHandlers();
    for (const TNetMsgHandler& handler : handlers) handler(&params);
  }

  std::vector<TFrame> frames;
  bool failSends = false;
  bool accepting = false;
  bool listener = false;
  CTestConnection* peer = nullptr;
  // Sent from inside each wire send of any other message, as a handler that answers at once would.
  qotNetMsgDesc answer;
};

struct TResultLog {
  std::vector<EResult> results;
  std::vector<qotNetConnection> others;
  void On(qotNetConnection&, qotNetConnection& other, EResult result) {
    results.push_back(result);
    others.push_back(other);
  }
  qotNetConnection::TResultDelegate Delegate() { return qotNetConnection::TResultDelegate(this, &TResultLog::On); }
};

struct NetConnectionTest : ::testing::Test {
  TTestClock clock;
  qotQueueManager manager;

  void SetUp() override {
    CHStrMgr::Init();
    ASSERT_TRUE(CreateQueueManager(manager, 1));
    SetQueueManager(manager);
    ASSERT_EQ(NetInit(), 1);
    gDestroyed = 0;
  }
  void TearDown() override {
    NetShutdown();
    SetQueueManager(qotQueueManager());
    manager.Reset();
    CHStrMgr::Shutdown();
  }
  void Frame() {
    TTestClock::Advance(5);
    CQueueManager::Update(manager);
  }
  static qotNetMsgReg Registry(s32 mode) {
    qotNetMsgReg reg;
    reg.Init(mode);
    return reg;
  }
  // A started connection of the test kind; the handle holds it.
  static CTestConnection* Start(qotNetConnection& handle, const qotNetConnection::TResultDelegate& owner,
                                const qotNetMsgReg& reg) {
    CTestConnection* c = cfg::CreateObject<CTestConnection>(0);
    handle = qotNetConnection(c);
    EXPECT_TRUE(c->Init(owner, reg));
    return c;
  }
  static qotNetData Bytes(const std::vector<u8>& bytes) {
    return qotNetData::CreateWithData(nullptr, qot::kNetMsgVariable, bytes.data(), s32(bytes.size()));
  }
};

std::vector<std::string> Names(const CTestConnection& c) {
  std::vector<std::string> names;
  for (const auto& f : c.frames) names.push_back(f.name);
  return names;
}

TEST_F(NetConnectionTest, MessagesSentBeforeTheConnectionIsEstablishedGoOutInOrderOnceItIs) {
  TResultLog log;
  qotNetConnection handle;
  CTestConnection* c = Start(handle, log.Delegate(), Registry(1));
  const qotNetMsgDesc a = handle.FindMsg(HashStringNS("Alpha"), nullptr, kNetMsgVariable);
  const qotNetMsgDesc b = handle.FindMsg(HashStringNS("Beta"), nullptr, 0);
  EXPECT_TRUE(handle.Send(a, Bytes({1, 2, 3}), 4));
  EXPECT_TRUE(handle.SendEmpty(b, 0));
  EXPECT_TRUE(handle.Send(a, Bytes({9}), 0));
  Frame();
  EXPECT_TRUE(c->frames.empty());
  EXPECT_EQ(c->mQueue.size(), 3u);
  EXPECT_TRUE(log.results.empty());

  c->OnConnected(false);
  EXPECT_EQ(Names(*c), (std::vector<std::string>{"Alpha", "Beta", "Alpha"}));
  EXPECT_EQ(c->frames[0].bytes, (std::vector<u8>{1, 2, 3}));
  EXPECT_EQ(c->frames[0].flags, 4u);
  EXPECT_EQ(c->frames[2].bytes, (std::vector<u8>{9}));
  EXPECT_EQ(log.results, (std::vector<EResult>{NetConnection::eResult_Connected}));
  EXPECT_FALSE(log.others[0].IsValid());

  // A failed wire send keeps the message, behind nothing and in order; the next update retries.
  c->failSends = true;
  EXPECT_FALSE(handle.SendEmpty(b, 1));
  EXPECT_TRUE(handle.SendEmpty(a, 2));
  EXPECT_EQ(c->mQueue.size(), 2u);
  c->failSends = false;
  Frame();
  EXPECT_TRUE(c->mQueue.empty());
  EXPECT_EQ(Names(*c), (std::vector<std::string>{"Alpha", "Beta", "Alpha", "Beta", "Alpha"}));
  EXPECT_EQ(c->frames[3].flags, 1u);

  // A silent OnConnected tells nobody.
  c->OnConnected(true);
  EXPECT_EQ(log.results.size(), 1u);
}

TEST_F(NetConnectionTest, ASendFromInsideAFlushGoesOutBehindTheQueuedMessages) {
  qotNetConnection handle;
  CTestConnection* c = Start(handle, {}, Registry(1));
  const qotNetMsgDesc a = handle.FindMsg(HashStringNS("Alpha"), nullptr, 0);
  const qotNetMsgDesc b = handle.FindMsg(HashStringNS("Beta"), nullptr, 0);
  c->answer = handle.FindMsg(HashStringNS("Answer"), nullptr, 0);
  handle.SendEmpty(a, 0);
  handle.SendEmpty(b, 0);
  c->OnConnected(true);
  EXPECT_EQ(Names(*c), (std::vector<std::string>{"Alpha", "Beta", "Answer", "Answer"}));
  EXPECT_TRUE(c->mQueue.empty());
}

TEST_F(NetConnectionTest, AMessageWithoutItsIdYetHoldsTheQueueBehindIt) {
  // A connecting side learns ids from the peer's table: until then its new names have none.
  qotNetConnection handle;
  CTestConnection* c = Start(handle, {}, Registry(2));
  const qotNetMsgDesc unknown = handle.FindMsg(HashStringNS("NotInTheTableYet"), nullptr, 0);
  ASSERT_EQ(unknown.GetId(), kNetMsgNoId);
  const qotNetMsgDesc control = c->mMsgReg.FindMsgById(0);
  ASSERT_TRUE(control.IsValid());
  c->OnConnected(true);
  EXPECT_TRUE(handle.SendEmpty(unknown, 0));
  EXPECT_TRUE(handle.SendEmpty(control, 0));
  EXPECT_TRUE(c->frames.empty());
  EXPECT_EQ(c->mQueue.size(), 2u);
  EXPECT_FALSE(c->FlushQueue());
}

TEST_F(NetConnectionTest, ADescriptionOfAnotherRegistrySendsNothingAndAnswersTrue) {
  qotNetConnection first, second;
  CTestConnection* c = Start(first, {}, Registry(1));
  Start(second, {}, Registry(1));
  c->OnConnected(true);
  const qotNetMsgDesc foreign = second.FindMsg(HashStringNS("Alpha"), nullptr, 0);
  const qotNetMsgDesc own = first.FindMsg(HashStringNS("Alpha"), nullptr, 0);
  EXPECT_TRUE(first.SendEmpty(foreign, 0));
  EXPECT_TRUE(first.Send(foreign, Bytes({1}), 0));
  EXPECT_TRUE(first.SendEmpty(qotNetMsgDesc(), 0));
  EXPECT_TRUE(c->frames.empty());
  EXPECT_TRUE(c->mQueue.empty());
  EXPECT_TRUE(first.SendEmpty(own, 0));
  EXPECT_EQ(c->frames.size(), 1u);

  // A registry bridged below the connection's shares its messages.
  qotNetMsgReg child;
  child.Init(2);
  ASSERT_TRUE(child.Get()->Bridge(c->mMsgReg.Get()));
  EXPECT_TRUE(first.SendEmpty(child.FindMsg(HashStringNS("Alpha"), nullptr, 0), 0));
  EXPECT_EQ(c->frames.size(), 2u);
}

TEST_F(NetConnectionTest, AnEmptyHandleAnswersNeutrally) {
  const qotNetConnection empty;
  EXPECT_FALSE(empty.IsValid());
  EXPECT_FALSE(empty.Send(qotNetMsgDesc(), qotNetData(), 0));
  EXPECT_FALSE(empty.SendEmpty(qotNetMsgDesc(), 0));
  EXPECT_FALSE(empty.FindMsg(HashStringNS("Alpha"), nullptr, 0).IsValid());
  EXPECT_FALSE(empty.GetMsgReg().IsValid());
  EXPECT_EQ(empty.GetId(), kInvalidNetId);
  EXPECT_EQ(empty.GetLinkId(), kInvalidNetId);
  EXPECT_TRUE(empty.GetAddress().IsEmpty());
  EXPECT_EQ(empty.GetPort(), 0u);
  EXPECT_EQ(empty.GetClientCount(), 0);
  EXPECT_EQ(empty.GetStats(), nullptr);
  TResultLog log;
  empty.AddListener(log.Delegate());
  empty.RemoveListener(log.Delegate());
  empty.RemoveDefaultHandler({});
  empty.EnableBroadcast(true);
  empty.SetOptions(1, 2);
  empty.SetBufferSize(0, 0, 1024);
  EXPECT_TRUE(empty == qotNetConnection());

  // The base answers of a started connection.
  qotNetConnection handle;
  CTestConnection* c = Start(handle, {}, Registry(1));
  EXPECT_EQ(handle.GetId(), kInvalidNetId);
  c->mId = qotNetInt64(77ull);
  EXPECT_EQ(handle.GetLinkId(), qotNetInt64(77ull));
  EXPECT_EQ(handle.GetPort(), 0u);
  EXPECT_EQ(handle.GetStats(), &c->mStats);
  EXPECT_EQ(c->mOption1, 255);
  EXPECT_EQ(c->mOption2, 255);
  handle.SetOptions(3, 4);
  EXPECT_EQ(c->mOption1, 3);
  EXPECT_EQ(c->mOption2, 4);
  EXPECT_FALSE(handle == empty);
  EXPECT_TRUE(handle == qotNetConnection(c));
}

// Removes listeners while it is called.
struct TRemover {
  qotNetConnection connection;
  std::vector<qotNetConnection::TResultDelegate> toRemove;
  qotNetConnection::TResultDelegate toAdd;
  int calls = 0;
  void On(qotNetConnection&, qotNetConnection&, EResult) {
    ++calls;
    for (const auto& d : toRemove) connection.RemoveListener(d);
    if (!toAdd.is_null()) connection.AddListener(toAdd);
  }
  qotNetConnection::TResultDelegate Delegate() { return qotNetConnection::TResultDelegate(this, &TRemover::On); }
};

// Removed during a pass: not called after the removal. Added during a pass: heard from the next.
TEST_F(NetConnectionTest, EveryListenerStillListedAtItsTurnIsCalledOnce) {
  TResultLog owner, later, added;
  TRemover remover;
  qotNetConnection handle;
  CTestConnection* c = Start(handle, owner.Delegate(), Registry(1));
  remover.connection = handle;
  handle.AddListener({});
  handle.AddListener(remover.Delegate());
  handle.AddListener(later.Delegate());
  handle.AddListener(later.Delegate());
  EXPECT_EQ(c->mListeners.size(), 4u);
  // The remover takes itself and both entries of the listener after it away, and adds another.
  remover.toRemove = {remover.Delegate(), later.Delegate()};
  remover.toAdd = added.Delegate();
  c->NotifyWith(NetConnection::eResult_NewClient, qotNetConnection(c));
  EXPECT_EQ(owner.results.size(), 1u);
  EXPECT_EQ(remover.calls, 1);
  EXPECT_TRUE(later.results.empty());
  EXPECT_TRUE(added.results.empty());
  EXPECT_TRUE(owner.others[0] == handle);

  c->Notify(NetConnection::eResult_Lost);
  EXPECT_EQ(owner.results.size(), 2u);
  EXPECT_EQ(remover.calls, 1);
  EXPECT_TRUE(later.results.empty());
  EXPECT_EQ(added.results, (std::vector<EResult>{NetConnection::eResult_Lost}));
  remover.connection.Reset();
}

// Drops the only outside handle, and so would destroy the connection under its own pass.
struct TDropper {
  qotNetConnection* held = nullptr;
  int calls = 0;
  void On(qotNetConnection& self, qotNetConnection&, EResult) {
    ++calls;
    held->Reset();
    self.Get()->Close();
  }
};

TEST_F(NetConnectionTest, AConnectionOutlivesAPassThatDropsItsLastHandle) {
  TDropper dropper, second;
  qotNetConnection handle;
  CTestConnection* c = Start(handle, qotNetConnection::TResultDelegate(&dropper, &TDropper::On), Registry(1));
  dropper.held = &handle;
  qotNetConnection spare;
  second.held = &spare;
  c->AddListener(qotNetConnection::TResultDelegate(&second, &TDropper::On));
  c->Notify(NetConnection::eResult_Error);
  EXPECT_EQ(dropper.calls, 1);
  EXPECT_EQ(second.calls, 0);  // Close took every listener off the list before its turn
  EXPECT_EQ(gDestroyed, 1);
}

TEST_F(NetConnectionTest, ReleaseListDropsItsHandlesAtTheNextUpdate) {
  qotNetConnection handle, client;
  CTestConnection* c = Start(handle, {}, Registry(1));
  Start(client, {}, Registry(1));
  c->mReleaseList.push_back(client);
  client.Reset();
  EXPECT_EQ(gDestroyed, 0);
  Frame();
  EXPECT_TRUE(c->mReleaseList.empty());
  EXPECT_EQ(gDestroyed, 1);
}

TEST_F(NetConnectionTest, CloseEmptiesTheListenersQueueAndTaskAndANewInitStartsOver) {
  TResultLog owner, other, next;
  qotNetConnection handle, client;
  CTestConnection* c = Start(handle, owner.Delegate(), Registry(1));
  Start(client, {}, Registry(1));
  handle.AddListener(other.Delegate());
  handle.SendEmpty(handle.FindMsg(HashStringNS("Alpha"), nullptr, 0), 0);
  c->mReleaseList.push_back(client);
  client.Reset();
  ASSERT_TRUE(c->mTask.IsValid());

  handle.Get()->Close();
  EXPECT_FALSE(c->mOpen);
  EXPECT_TRUE(c->mListeners.empty());
  EXPECT_TRUE(c->mOwner.is_null());
  EXPECT_TRUE(c->mQueue.empty());
  EXPECT_TRUE(c->mReleaseList.empty());
  EXPECT_EQ(gDestroyed, 1);
  EXPECT_FALSE(c->mTask.IsValid());
  EXPECT_FALSE(handle.GetMsgReg().IsValid());
  c->Notify(NetConnection::eResult_Lost);
  EXPECT_TRUE(owner.results.empty());
  EXPECT_TRUE(other.results.empty());

  c->mId = qotNetInt64(5ull);
  c->mDirectSend = 1;
  ASSERT_TRUE(c->Init(next.Delegate(), Registry(1)));
  EXPECT_EQ(c->mId, kInvalidNetId);
  EXPECT_EQ(c->mDirectSend, 0);
  c->Notify(NetConnection::eResult_Lost);
  EXPECT_TRUE(other.results.empty());
  EXPECT_EQ(next.results.size(), 1u);
}

TEST_F(NetConnectionTest, AServerTurnsItsClientsPingOnAndLearnsTheReports) {
  qotNetConnection serverHandle, clientHandle;
  CTestConnection* server = Start(serverHandle, {}, Registry(1));
  CTestConnection* client = Start(clientHandle, {}, Registry(1));
  server->accepting = true;
  server->peer = client;
  client->peer = server;
  server->OnConnected(true);
  client->OnConnected(true);

  server->SetCheckPing(true);
  ASSERT_EQ(Names(*server), std::vector<std::string>{"SetCheckPing"});
  EXPECT_EQ(server->frames[0].bytes, std::vector<u8>{1});
  EXPECT_TRUE(client->mPinging);
  EXPECT_FALSE(server->mPinging);

  // What the client's ping would report, as it reaches the server.
  const qotNetResponsePing report{12.5f, 29.0f, 16.5f};
  ASSERT_TRUE(clientHandle.Send(client->mNotifyPingDesc, WritePingReport(report), 0));
  ASSERT_EQ(client->frames.size(), 1u);
  EXPECT_EQ(client->frames[0].bytes.size(), 12u);
  EXPECT_EQ(client->frames[0].bytes[4], 0x00);  // 29.0f = 0x41E80000, little-endian
  EXPECT_EQ(client->frames[0].bytes[6], 0xE8);
  EXPECT_EQ(serverHandle.GetStats()->mPing.mRoundTripLessFrame, 12.5f);
  EXPECT_EQ(serverHandle.GetStats()->mPing.mRoundTrip, 29.0f);
  EXPECT_EQ(serverHandle.GetStats()->mPing.mUpdateInterval, 16.5f);

  // A report of the wrong size changes nothing.
  client->Deliver(client->mNotifyPingDesc, Bytes({1, 2, 3}));
  EXPECT_EQ(serverHandle.GetStats()->mPing.mRoundTrip, 29.0f);

  server->SetCheckPing(false);
  EXPECT_FALSE(client->mPinging);
  server->peer = client->peer = nullptr;
}

TEST_F(NetConnectionTest, ListeningKindsTakeNoPartInThePingExchange) {
  qotNetConnection handle;
  CTestConnection* c = cfg::CreateObject<CTestConnection>(0);
  c->listener = true;
  handle = qotNetConnection(c);
  ASSERT_TRUE(c->Init({}, Registry(1)));
  EXPECT_FALSE(c->mNotifyPingDesc.IsValid());
  EXPECT_FALSE(c->mSetCheckPingDesc.IsValid());
}

TEST_F(NetConnectionTest, EachUpdateEmptiesTheTrafficStatisticsAndKeepsThePing) {
  qotNetConnection handle;
  CTestConnection* c = Start(handle, {}, Registry(1));
  c->mStats.mStats.mBytesSent = 10;
  c->mStats.mStats.mMinReceiveRate = 3;
  c->mStats.mStats.mResends = 2;
  c->mStats.mStats.mFloat11 = 1.5f;
  c->mStats.mPing.mRoundTrip = 8.0f;
  Frame();
  const u32* words = reinterpret_cast<const u32*>(&c->mStats.mStats);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(words[i], 0u) << i;
  EXPECT_EQ(words[12], 0xFFFFFFFFu);
  EXPECT_EQ(words[13], 0xFFFFFFFFu);
  EXPECT_EQ(words[14], 0u);
  EXPECT_EQ(words[15], 0u);
  EXPECT_EQ(c->mStats.mPing.mRoundTrip, 8.0f);
}

}  // namespace
