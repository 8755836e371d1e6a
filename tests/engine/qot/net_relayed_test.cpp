// Relayed connections: the relay records and envelope on their own, then a remote listener and its
// clients joined through a test bridge on 127.0.0.1.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qot/net/CNetConnectionRelayed.h"
#include "qot/net/Net.h"
#include "qot/net/NetUpdate.h"
#include "qot/strings/CHStrMgr.h"
#include "qot/tasks/CQueueManager.h"
#include "sal/clock.h"
#include "support/NetTestBridge.h"

namespace {
using namespace qoz;
using namespace qoz::qot;

std::vector<u8> Bytes(const qotNetData& data) {
  return data.IsValid() && data.GetSize() > 0 ? std::vector<u8>(data.GetBuffer(), data.GetBuffer() + data.GetSize())
                                              : std::vector<u8>();
}

qotNetData Text(const std::string& text) {
  return qotNetData::CreateWithData(nullptr, -2, text.data(), s32(text.size()));
}

std::string AsText(const qotNetData& data) {
  const std::vector<u8> bytes = Bytes(data);
  return std::string(bytes.begin(), bytes.end());
}

void PutU32(std::vector<u8>& out, size_t at, u32 v) {
  for (int i = 0; i < 4; ++i) out[at + i] = u8(v >> (8 * i));
}

// ---------------------------------------------------------------------------------------------
// Records and envelope

struct NetRelayRecordsTest : ::testing::Test {
  qotNetMsgReg reg;
  qotNetMsgDesc bytesDesc, fixedDesc;
  void SetUp() override {
    CHStrMgr::Init();
    reg.Init(1);
    bytesDesc = reg.FindMsg(HashStringNS("Bytes"), nullptr, -2);
    fixedDesc = reg.FindMsg(HashStringNS("Fixed"), nullptr, 6);
  }
  void TearDown() override {
    bytesDesc = fixedDesc = qotNetMsgDesc();
    reg = qotNetMsgReg();
    SetMaxNetFrameLength(kDefaultMaxNetFrameLength);
    CHStrMgr::Shutdown();
  }
};

TEST_F(NetRelayRecordsTest, RecordsHaveTheirWireLayout) {
  TResConnectRemoteListenerMsg answer;
  answer.mId = qotNetInt64(0x0102030405060708ull);
  answer.mResult = 1;
  EXPECT_EQ(Bytes(MakeRelayMsg(answer)), (std::vector<u8>{8, 7, 6, 5, 4, 3, 2, 1, 1, 0, 0, 0}));
  TResAcceptNewClientMsg accepted;
  accepted.mClientId = qotNetInt64(5ull);
  accepted.mNewId = qotNetInt64(0x100000002ull);
  EXPECT_EQ(Bytes(MakeRelayMsg(accepted)), (std::vector<u8>{5, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0}));

  TInfBridgeInfoMsg info;
  info.mPort = 0x1234;
  FillBridgeHost(info.mHost, "relay.example");
  const std::vector<u8> infoBytes = Bytes(MakeRelayMsg(info));
  ASSERT_EQ(infoBytes.size(), 66u);
  EXPECT_EQ(infoBytes[0], 0x34);
  EXPECT_EQ(infoBytes[1], 0x12);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&infoBytes[2])), "relay.example");
  EXPECT_EQ(infoBytes[65], 0);

  TResNextBridgeInfoMsg next;
  FillBridgeHost(next.mHost, "h");
  next.mPort = 7;
  const std::vector<u8> nextBytes = Bytes(MakeRelayMsg(next));
  ASSERT_EQ(nextBytes.size(), 66u);
  EXPECT_EQ(nextBytes[0], 'h');
  EXPECT_EQ(nextBytes[64], 7);

  // A payload of another size is not taken.
  TResConnectRemoteListenerMsg read;
  EXPECT_FALSE(ReadRelayMsg(qotNetData::CreateWithData(nullptr, -2, "short", 5), read));
  EXPECT_FALSE(ReadRelayMsg(qotNetData(), read));
}

TEST_F(NetRelayRecordsTest, HostFieldsAreCutToSixtyFourCharactersAndTerminated) {
  const std::string longest(64, 'h');
  TInfBridgeInfoMsg info;
  FillBridgeHost(info.mHost, (longest + "tail").c_str());
  EXPECT_EQ(std::memcmp(info.mHost, longest.data(), 64), 0);
  // A field without a terminator, followed in memory by more characters.
  struct {
    char field[64];
    char after[8];
  } raw;
  std::memset(raw.field, 'x', sizeof(raw.field));
  std::memset(raw.after, 'y', sizeof(raw.after));
  TBridgeHost host;
  CopyBridgeHost(host, raw.field);
  EXPECT_EQ(std::string(host), std::string(64, 'x'));
  CopyBridgeHost(host, "short");
  EXPECT_EQ(std::string(host), "short");
}

TEST_F(NetRelayRecordsTest, EnvelopeCarriesIdLengthAndFrame) {
  const qotNetInt64 id(0x1122334455667788ull);
  const qotNetData envelope = WrapNetEnvelope(id, bytesDesc, Text("hello"), 4);
  const std::vector<u8> bytes = Bytes(envelope);
  ASSERT_EQ(bytes.size(), 12u + 8u + 5u);
  EXPECT_EQ((std::vector<u8>(bytes.begin(), bytes.begin() + 12)),
            (std::vector<u8>{0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 13, 0, 0, 0}));
  EXPECT_EQ(bytes[12], bytesDesc.GetId());
  EXPECT_EQ(bytes[14], 4);
  EXPECT_EQ(envelope.GetTypeId(), nullptr);

  CNetEnvelopeReader reader;
  ASSERT_EQ(reader.Read(envelope, reg), CNetEnvelopeReader::eRead_Message);
  EXPECT_TRUE(reader.mId == id);
  EXPECT_EQ(reader.mDesc, bytesDesc);
  EXPECT_EQ(AsText(reader.mPayload), "hello");
  EXPECT_EQ(reader.mHeader[2], 4);

  // A payload that does not fit its description builds no envelope.
  const qotNetMsgDesc typed = reg.FindMsg(HashStringNS("Typed"), dtl::TypeId<int>::Get(), 4);
  EXPECT_FALSE(WrapNetEnvelope(id, typed, Text("four"), 0).IsValid());
}

TEST_F(NetRelayRecordsTest, EnvelopeLengthIsCheckedAgainstTheBytesAndTheFrameLimit) {
  SetMaxNetFrameLength(1u << 20);
  const std::vector<u8> good = Bytes(WrapNetEnvelope(qotNetInt64(9ull), bytesDesc, Text("abcdef"), 0));
  const std::vector<u8> fixedGood =
      Bytes(WrapNetEnvelope(qotNetInt64(9ull), fixedDesc, qotNetData::CreateWithData(nullptr, 6, "abcdef", 6), 0));
  struct TCase {
    const char* what;
    std::function<std::vector<u8>()> make;
    CNetEnvelopeReader::EResult expected;
  };
  const TCase cases[] = {
      {"whole", [&] { return good; }, CNetEnvelopeReader::eRead_Message},
      {"bytes after the frame",
       [&] {
         auto b = good;
         b.push_back(0);
         return b;
       },
       CNetEnvelopeReader::eRead_Message},
      {"shorter than its header", [&] { return std::vector<u8>(good.begin(), good.begin() + 11); },
       CNetEnvelopeReader::eRead_Unreadable},
      {"length 0",
       [&] {
         auto b = good;
         PutU32(b, 8, 0);
         return b;
       },
       CNetEnvelopeReader::eRead_Ignored},
      {"length one past the bytes",
       [&] {
         auto b = good;
         PutU32(b, 8, u32(b.size() - 12 + 1));
         return b;
       },
       CNetEnvelopeReader::eRead_Unreadable},
      {"length near 4 GiB",
       [&] {
         auto b = good;
         PutU32(b, 8, 0xFFFFFFF8u);
         return b;
       },
       CNetEnvelopeReader::eRead_Unreadable},
      {"length shorter than a frame header",
       [&] {
         auto b = good;
         PutU32(b, 8, 7);
         return b;
       },
       CNetEnvelopeReader::eRead_Unreadable},
      {"frame's own length past the envelope",
       [&] {
         auto b = good;
         PutU32(b, 16, 7);
         return b;
       },
       CNetEnvelopeReader::eRead_Unreadable},
      {"unknown message id",
       [&] {
         auto b = good;
         b[12] = 0xF0;
         b[13] = 0x0F;
         return b;
       },
       CNetEnvelopeReader::eRead_Ignored},
      {"fixed size of another length",
       [&] {
         auto b = fixedGood;
         PutU32(b, 16, 5);
         PutU32(b, 8, 13);
         b.pop_back();
         return b;
       },
       CNetEnvelopeReader::eRead_Message},
  };
  for (const TCase& c : cases) {
    const std::vector<u8> bytes = c.make();
    CNetEnvelopeReader reader;
    EXPECT_EQ(reader.Read(qotNetData::CreateWithData(nullptr, -2, bytes.data(), s32(bytes.size())), reg), c.expected)
        << c.what;
    if (std::string(c.what) == "fixed size of another length") {
      EXPECT_FALSE(reader.mPayload.IsValid());
    }
  }

  // Over the frame limit, even when the bytes are there; the largest frame under it reads.
  const std::string big((1u << 20) - 1, 'b');
  const qotNetData largest = WrapNetEnvelope(qotNetInt64(9ull), bytesDesc, Text(big), 0);
  CNetEnvelopeReader reader;
  ASSERT_EQ(reader.Read(largest, reg), CNetEnvelopeReader::eRead_Message);
  EXPECT_EQ(reader.mPayload.GetSize(), s32(big.size()));
  SetMaxNetFrameLength((1u << 20) - 2);
  EXPECT_EQ(reader.Read(largest, reg), CNetEnvelopeReader::eRead_Unreadable);
}

// ---------------------------------------------------------------------------------------------
// Through the bridge

struct TResults {
  std::vector<int> codes;
  std::vector<qotNetConnection> others;
  void On(qotNetConnection&, qotNetConnection& other, NetConnection::EResult result) {
    codes.push_back(result);
    others.push_back(other);
  }
  qotNetConnection::TResultDelegate Delegate() { return qotNetConnection::TResultDelegate(this, &TResults::On); }
  bool Has(int code) const { return std::find(codes.begin(), codes.end(), code) != codes.end(); }
  qotNetConnection Other(int code) const {
    for (size_t i = 0; i < codes.size(); ++i)
      if (codes[i] == code) return others[i];
    return qotNetConnection();
  }
};

struct TInbox {
  struct TItem {
    qotNetConnection from;
    std::string text;
    u16 flags;
  };
  std::vector<TItem> items;
  void On(qotNetResponseParams* params) {
    items.push_back({params->mConnection, AsText(params->mData), u16(params->mHeader[2] | params->mHeader[3] << 8)});
  }
  TNetMsgHandler Handler() { return TNetMsgHandler(this, &TInbox::On); }
  std::vector<std::string> From(const qotNetConnection& c) const {
    std::vector<std::string> out;
    for (const TItem& i : items)
      if (i.from == c) out.push_back(i.text);
    return out;
  }
};

struct NetRelayedTest : ::testing::Test {
  qotQueueManager queues;
  test::CNetTestBridge bridge;
  void SetUp() override {
    CHStrMgr::Init();
    ASSERT_TRUE(CreateQueueManager(queues, 1));
    SetQueueManager(queues);
    ASSERT_EQ(NetInit(), 1);
    ASSERT_TRUE(bridge.Start());
    ASSERT_TRUE(Pump([&] { return bridge.IsListening(); }));
  }
  void TearDown() override {
    bridge.Stop();
    Pump([] { return false; }, 20);
    NetShutdown();
    SetQueueManager(qotQueueManager());
    queues.Reset();
    CHStrMgr::Shutdown();
  }
  // Generous by default: on a machine busy with every other suite a loop-back listen has been seen to
  // take several seconds to come up.
  bool Pump(const std::function<bool()>& done, int rounds = 30000) {
    for (int i = 0; i < rounds && !done(); ++i) {
      NetUpdate();
      CQueueManager::Update(queues);
      sal::SleepMs(1);
    }
    return done();
  }
  // A remote listener registered at the bridge.
  bool OpenHost(qotNetConnection& host, TResults& results) {
    return host.ListenRemote("127.0.0.1", bridge.GetDirectoryPort(), results.Delegate()) &&
           Pump([&] { return !results.codes.empty() && bridge.FindListener(); }) &&
           results.codes[0] == NetConnection::eResult_Connected;
  }
  qotNetMsgDesc Hello(const qotNetConnection& c) { return c.FindMsg(HashStringNS("Hello"), nullptr, -2); }
  // A client joined to the host, with its inbox for "Hello" when given.
  bool Join(const qotNetConnection& host, TResults& hostResults, qotNetConnection& client, TResults& clientResults,
            TInbox* inbox = nullptr) {
    if (!client.ConnectRemote("127.0.0.1", bridge.GetBridgePort(), host.GetId(), clientResults.Delegate()))
      return false;
    if (inbox) Hello(client).AddHandler(inbox->Handler());
    return Pump([&] { return hostResults.Has(NetConnection::eResult_NewClient) && clientResults.Has(0); });
  }
};

TEST_F(NetRelayedTest, HostAndClientExchangeMessagesBothWays) {
  qotNetConnection host, client;
  TResults hostResults, clientResults;
  TInbox hostInbox, clientInbox;
  ASSERT_TRUE(OpenHost(host, hostResults));
  Hello(host).AddHandler(hostInbox.Handler());
  EXPECT_TRUE(host.GetId().IsValid());
  EXPECT_EQ(host.GetPort(), bridge.GetBridgePort());
  EXPECT_EQ(std::string(host.GetAddress().c_str()), "127.0.0.1");
  ASSERT_NE(bridge.FindListener(), nullptr);
  EXPECT_TRUE(bridge.FindListener()->mListenerId == host.GetId());

  ASSERT_TRUE(client.ConnectRemote("127.0.0.1", bridge.GetBridgePort(), host.GetId(), clientResults.Delegate()));
  Hello(client).AddHandler(clientInbox.Handler());
  // Sent before the bridge joined the client: it waits and goes once the client is connected.
  EXPECT_TRUE(client.Send(Hello(client), Text("early"), 4));
  EXPECT_TRUE(clientResults.codes.empty());
  ASSERT_TRUE(Pump([&] { return hostResults.Has(NetConnection::eResult_NewClient) && !hostInbox.items.empty(); }));
  EXPECT_EQ(clientResults.codes, std::vector<int>{NetConnection::eResult_Connected});
  const qotNetConnection behalf = hostResults.Other(NetConnection::eResult_NewClient);
  ASSERT_TRUE(behalf.IsValid());
  EXPECT_EQ(host.GetClientCount(), 1);
  ASSERT_EQ(hostInbox.items.size(), 1u);
  EXPECT_EQ(hostInbox.items[0].text, "early");
  EXPECT_EQ(hostInbox.items[0].flags, 4);
  EXPECT_TRUE(hostInbox.items[0].from == behalf);
  EXPECT_TRUE(client.GetId() == behalf.GetId());
  EXPECT_TRUE(client.GetLinkId() == host.GetId());

  for (int i = 0; i < 3; ++i) EXPECT_TRUE(behalf.Send(Hello(behalf), Text("down " + std::to_string(i)), 0));
  EXPECT_TRUE(client.Send(Hello(client), Text("up"), 0));
  ASSERT_TRUE(Pump([&] { return clientInbox.items.size() >= 3 && hostInbox.items.size() >= 2; }));
  EXPECT_EQ(clientInbox.From(client), (std::vector<std::string>{"down 0", "down 1", "down 2"}));
  EXPECT_EQ(hostInbox.From(behalf), (std::vector<std::string>{"early", "up"}));
}

TEST_F(NetRelayedTest, MessagesWhileABehalfConnectionStartsWaitForItsResultFive) {
  qotNetConnection host, client;
  TResults hostResults, clientResults;
  ASSERT_TRUE(OpenHost(host, hostResults));
  // What the host side hears, in order: results and messages.
  std::vector<std::string> heard;
  struct TRecorder {
    std::vector<std::string>* heard;
    void OnResult(qotNetConnection&, qotNetConnection&, NetConnection::EResult result) {
      heard->push_back("result " + std::to_string(int(result)));
    }
    void OnMsg(qotNetResponseParams* params) { heard->push_back("msg " + AsText(params->mData)); }
  } recorder{&heard};
  host.AddListener(qotNetConnection::TResultDelegate(&recorder, &TRecorder::OnResult));
  // A name both sides know from the start, so the client can use it before any announcement.
  const qotNetMsgDesc keepAlive = host.FindMsg(HashStringNS("KeepALive"), nullptr, 0);
  keepAlive.AddHandler(TNetMsgHandler(&recorder, &TRecorder::OnMsg));
  ASSERT_TRUE(client.ConnectRemote("127.0.0.1", bridge.GetBridgePort(), host.GetId(), clientResults.Delegate()));
  ASSERT_TRUE(Pump([&] { return clientResults.Has(0); }));
  ASSERT_FALSE(hostResults.Has(NetConnection::eResult_NewClient)) << "the behalf connection started too soon to test";
  EXPECT_TRUE(client.SendEmpty(client.FindMsg(HashStringNS("KeepALive"), nullptr, 0), 0));
  // The other way, a message the starting behalf connection cannot send yet (its names are not
  // announced) waits in its queue instead of being lost.
  TInbox clientInbox;
  Hello(client).AddHandler(clientInbox.Handler());
  auto* listener = static_cast<CNetConnectionRemoteListener*>(host.Get());
  ASSERT_EQ(listener->mBehalfs.size(), 1u);
  const qotNetConnection starting = listener->mBehalfs[0];
  EXPECT_FALSE(starting.Send(Hello(host), Text("queued"), 0));
  ASSERT_TRUE(Pump([&] { return heard.size() >= 2 && !clientInbox.items.empty(); }));
  EXPECT_EQ(heard, (std::vector<std::string>{"result 5", "msg "}));
  EXPECT_EQ(clientInbox.From(client), std::vector<std::string>{"queued"});
  keepAlive.RemoveHandler(TNetMsgHandler(&recorder, &TRecorder::OnMsg));
}

TEST_F(NetRelayedTest, EachBehalfConnectionTakesOnlyItsOwnEnvelopes) {
  qotNetConnection host;
  TResults hostResults;
  TInbox hostInbox;
  ASSERT_TRUE(OpenHost(host, hostResults));
  Hello(host).AddHandler(hostInbox.Handler());
  qotNetConnection clients[2];
  TResults results[2];
  TInbox inboxes[2];
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(clients[i].ConnectRemote("127.0.0.1", bridge.GetBridgePort(), host.GetId(), results[i].Delegate()));
    Hello(clients[i]).AddHandler(inboxes[i].Handler());
  }
  ASSERT_TRUE(Pump([&] { return results[0].Has(0) && results[1].Has(0) && host.GetClientCount() == 2; }));
  ASSERT_TRUE(Pump([&] {
    int n = 0;
    for (int code : hostResults.codes) n += code == NetConnection::eResult_NewClient;
    return n == 2;
  }));
  EXPECT_FALSE(clients[0].GetId() == clients[1].GetId());
  for (int i = 0; i < 2; ++i) clients[i].Send(Hello(clients[i]), Text("from " + std::to_string(i)), 0);
  ASSERT_TRUE(Pump([&] { return hostInbox.items.size() >= 2; }));
  Pump([] { return false; }, 50);
  ASSERT_EQ(hostInbox.items.size(), 2u);
  qotNetConnection behalfs[2];
  for (const auto& item : hostInbox.items) {
    ASSERT_TRUE(item.from.IsValid());
    const int which = item.text == "from 0" ? 0 : 1;
    EXPECT_TRUE(item.from.GetId() == clients[which].GetId()) << item.text;
    behalfs[which] = item.from;
  }
  behalfs[1].Send(Hello(behalfs[1]), Text("to 1"), 0);
  ASSERT_TRUE(Pump([&] { return !inboxes[1].items.empty(); }));
  Pump([] { return false; }, 50);
  EXPECT_TRUE(inboxes[0].items.empty());
  EXPECT_EQ(inboxes[1].From(clients[1]), std::vector<std::string>{"to 1"});
}

TEST_F(NetRelayedTest, NameRegisteredLaterReachesTheClientBeforeItsFirstMessage) {
  qotNetConnection host, client;
  TResults hostResults, clientResults;
  TInbox lateInbox;
  ASSERT_TRUE(OpenHost(host, hostResults));
  ASSERT_TRUE(Join(host, hostResults, client, clientResults));
  const qotNetConnection behalf = hostResults.Other(NetConnection::eResult_NewClient);
  // The client subscribes to a name it has no id for yet.
  const qotNetMsgDesc clientLate = client.FindMsg(HashStringNS("LateName"), nullptr, -2);
  EXPECT_EQ(clientLate.GetId(), kNetMsgNoId);
  clientLate.AddHandler(lateInbox.Handler());
  const int tablesBefore = bridge.mTablesForwarded;
  // The listener side registers the name and uses it at once.
  const qotNetMsgDesc late = host.FindMsg(HashStringNS("LateName"), nullptr, -2);
  ASSERT_NE(late.GetId(), kNetMsgNoId);
  EXPECT_TRUE(behalf.Send(late, Text("late"), 0));
  ASSERT_TRUE(Pump([&] { return !lateInbox.items.empty(); }));
  EXPECT_GT(bridge.mTablesForwarded, tablesBefore);
  EXPECT_EQ(clientLate.GetId(), late.GetId());
  EXPECT_EQ(lateInbox.items[0].text, "late");
}

TEST_F(NetRelayedTest, RemoteListenerSendsOnlyBroadcasts) {
  qotNetConnection host, client;
  TResults hostResults, clientResults;
  TInbox clientInbox;
  ASSERT_TRUE(OpenHost(host, hostResults));
  const qotNetMsgDesc hello = Hello(host);
  ASSERT_TRUE(Join(host, hostResults, client, clientResults, &clientInbox));
  client.EnableBroadcast(true);
  Pump([] { return false; }, 50);
  const int forwarded = bridge.mEnvelopesForwarded;
  EXPECT_FALSE(host.Send(hello, Text("to nobody"), 0));
  EXPECT_TRUE(host.Send(hello, Text("to all"), kNetSendRelay));
  ASSERT_TRUE(Pump([&] { return !clientInbox.items.empty(); }));
  EXPECT_EQ(bridge.mEnvelopesForwarded, forwarded);
  ASSERT_EQ(clientInbox.items.size(), 1u);
  EXPECT_EQ(clientInbox.items[0].text, "to all");
}

TEST_F(NetRelayedTest, RefusedOrUnknownListenerGivesError) {
  qotNetConnection host;
  TResults hostResults;
  ASSERT_TRUE(OpenHost(host, hostResults));
  qotNetConnection unknown, refused;
  TResults unknownResults, refusedResults;
  ASSERT_TRUE(
      unknown.ConnectRemote("127.0.0.1", bridge.GetBridgePort(), qotNetInt64(12345ull), unknownResults.Delegate()));
  ASSERT_TRUE(Pump([&] { return !unknownResults.codes.empty(); }));
  EXPECT_EQ(unknownResults.codes, std::vector<int>{NetConnection::eResult_Error});
  bridge.mRefuseClients = true;
  ASSERT_TRUE(refused.ConnectRemote("127.0.0.1", bridge.GetBridgePort(), host.GetId(), refusedResults.Delegate()));
  ASSERT_TRUE(Pump([&] { return !refusedResults.codes.empty(); }));
  EXPECT_EQ(refusedResults.codes, std::vector<int>{NetConnection::eResult_Error});
  EXPECT_FALSE(hostResults.Has(NetConnection::eResult_NewClient));
  EXPECT_FALSE(refused.GetId().IsValid());
}

TEST_F(NetRelayedTest, UnreachableDirectoryOrRelay) {
  // A port that was open a moment ago and is closed now.
  qotNetConnection closed;
  ASSERT_TRUE(closed.Listen(0, {}, 0));
  ASSERT_TRUE(Pump([&] { return closed.GetPort() != 0; }));
  const u32 port = closed.GetPort();
  closed.Reset();
  Pump([] { return false; }, 20);
  qotNetConnection host, client;
  TResults hostResults, clientResults;
  ASSERT_TRUE(host.ListenRemote("127.0.0.1", port, hostResults.Delegate()));
  ASSERT_TRUE(client.ConnectRemote("127.0.0.1", port, qotNetInt64(1ull), clientResults.Delegate()));
  ASSERT_TRUE(Pump([&] { return !hostResults.codes.empty() && !clientResults.codes.empty(); }, 20000));
  EXPECT_EQ(hostResults.codes, std::vector<int>{NetConnection::eResult_Error});
  EXPECT_EQ(clientResults.codes, std::vector<int>{NetConnection::eResult_CouldNotConnect});
}

TEST_F(NetRelayedTest, BadEnvelopeLengthsFromTheBridge) {
  qotNetConnection host, client;
  TResults hostResults, clientResults;
  TInbox hostInbox, clientInbox;
  ASSERT_TRUE(OpenHost(host, hostResults));
  Hello(host).AddHandler(hostInbox.Handler());
  ASSERT_TRUE(Join(host, hostResults, client, clientResults, &clientInbox));
  const qotNetConnection behalf = hostResults.Other(NetConnection::eResult_NewClient);
  test::CNetTestBridge::TLink* listenerLink = bridge.FindListener();
  test::CNetTestBridge::TLink* clientLink = bridge.FindClient(0);
  ASSERT_TRUE(listenerLink && clientLink);

  std::vector<u8> bad = Bytes(WrapNetEnvelope(behalf.GetId(), Hello(behalf), Text("xx"), 0));
  PutU32(bad, 8, 0x7FFFFFF0u);
  // To the client: an envelope it cannot read is an error.
  ASSERT_TRUE(bridge.SendRaw(clientLink->mConn, "BehalfRemoteConn", bad.data(), bad.size()));
  ASSERT_TRUE(Pump([&] { return clientResults.codes.size() >= 2; }));
  EXPECT_EQ(clientResults.codes.back(), NetConnection::eResult_Error);
  // To the listener side: the behalf connection drops it and carries on.
  ASSERT_TRUE(bridge.SendRaw(listenerLink->mConn, "BehalfRemoteConn", bad.data(), bad.size()));
  client.Send(Hello(client), Text("still here"), 0);
  behalf.Send(Hello(behalf), Text("and here"), 0);
  ASSERT_TRUE(Pump([&] { return !hostInbox.items.empty() && !clientInbox.items.empty(); }));
  EXPECT_EQ(hostInbox.items[0].text, "still here");
  EXPECT_EQ(clientInbox.items[0].text, "and here");
  EXPECT_EQ(hostResults.codes.size(), 2u);
}

TEST_F(NetRelayedTest, HostFieldsWithoutTerminatorAreReadToSixtyFourCharacters) {
  // The directory names the bridge with all 64 characters of the field and no terminator; the
  // port follows directly.
  std::string host64 = "127.0.0." + std::string(55, '0') + "1";
  ASSERT_EQ(host64.size(), 64u);
  bridge.mNextRaw.assign(host64.begin(), host64.end());
  bridge.mNextRaw.push_back(u8(bridge.GetBridgePort()));
  bridge.mNextRaw.push_back(u8(bridge.GetBridgePort() >> 8));
  qotNetConnection host;
  TResults hostResults;
  ASSERT_TRUE(OpenHost(host, hostResults));

  // The bridge announces itself with a 64-character host.
  const std::string name(64, 'h');
  std::vector<u8> info = {0x39, 0x30};
  info.insert(info.end(), name.begin(), name.end());
  ASSERT_TRUE(bridge.SendRaw(bridge.FindListener()->mConn, "InfBridgeInfo", info.data(), info.size()));
  auto* listener = static_cast<CNetConnectionRemoteListener*>(host.Get());
  ASSERT_TRUE(Pump([&] { return host.GetPort() == 12345; }));
  EXPECT_EQ(std::string(listener->mBridgeHost), name);
}

TEST_F(NetRelayedTest, LossOfEitherSideIsReported) {
  qotNetConnection host, client;
  TResults hostResults, clientResults;
  ASSERT_TRUE(OpenHost(host, hostResults));
  ASSERT_TRUE(Join(host, hostResults, client, clientResults));
  const qotNetConnection behalf = hostResults.Other(NetConnection::eResult_NewClient);
  client.Reset();
  ASSERT_TRUE(Pump([&] { return hostResults.Has(NetConnection::eResult_ClientLost); }));
  EXPECT_TRUE(hostResults.Other(NetConnection::eResult_ClientLost) == behalf);
  EXPECT_EQ(host.GetClientCount(), 0);

  qotNetConnection second;
  TResults secondResults;
  ASSERT_TRUE(second.ConnectRemote("127.0.0.1", bridge.GetBridgePort(), host.GetId(), secondResults.Delegate()));
  ASSERT_TRUE(Pump([&] { return secondResults.Has(0); }));
  host.Reset();
  ASSERT_TRUE(Pump([&] { return secondResults.Has(NetConnection::eResult_Lost); }));
}

TEST_F(NetRelayedTest, TheBridgeGoingTakesTheBehalfConnectionsWithIt) {
  qotNetConnection host, client;
  TResults hostResults, clientResults, behalfResults;
  ASSERT_TRUE(OpenHost(host, hostResults));
  ASSERT_TRUE(Join(host, hostResults, client, clientResults));
  qotNetConnection behalf = hostResults.Other(NetConnection::eResult_NewClient);
  behalf.AddListener(behalfResults.Delegate());
  // The application lets go of the listener while it hears the loss.
  struct TDropper {
    qotNetConnection* host;
    void On(qotNetConnection&, qotNetConnection&, NetConnection::EResult result) {
      if (result == NetConnection::eResult_Lost || result == NetConnection::eResult_Error) host->Reset();
    }
  } dropper{&host};
  host.AddListener(qotNetConnection::TResultDelegate(&dropper, &TDropper::On));
  bridge.Stop();
  ASSERT_TRUE(Pump([&] { return !host.IsValid() && !behalfResults.codes.empty(); }));
  EXPECT_EQ(behalfResults.codes.size(), 1u);
  EXPECT_TRUE(behalfResults.codes[0] == NetConnection::eResult_Lost ||
              behalfResults.codes[0] == NetConnection::eResult_Error);
  EXPECT_FALSE(hostResults.Has(NetConnection::eResult_ClientLost));
  // The behalf connection the application still holds is closed: it holds no bridge link.
  EXPECT_FALSE(behalf.Get()->mOpen);
  EXPECT_FALSE(static_cast<CNetConnectionBehalf*>(behalf.Get())->mBridge.IsValid());
  ASSERT_TRUE(Pump([&] { return clientResults.codes.size() >= 2; }));
}

}  // namespace
