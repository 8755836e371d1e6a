// The cloud plug-ins and the cloud discovery plug-in on kit peers of this process, with the server
// list on the services' /cdn/ routes and the discovery's timers on a clock the test moves.
#include "OnlineFixture.h"
#include "com/kit/CDNCloudClientPlugin.h"
#include "com/kit/MessageIdentifiers.h"
#include "com/kit/RakNetEnvironment.h"

namespace qoz::test {
namespace {

using namespace com::kit;
using Plugin = CDNCloudClientPlugin;

u64 gNow = 1000000;
u64 FakeNow() { return gNow; }

struct TRecorder : ICDNCloudClientListener {
  std::vector<std::vector<TCloudConnResult>> reports;
  void OnCloudConnResults(CDNCloudClientPlugin*, const std::vector<TCloudConnResult>& rows) override {
    reports.push_back(rows);
  }
};

std::vector<u8> Row(u32 zone, u32 maxPlayers, u32 players, u32 proxies, u32 fifth) {
  BitStream bs;
  bs.Write(zone), bs.Write(maxPlayers), bs.Write(players), bs.Write(proxies), bs.Write(fifth);
  return std::vector<u8>(bs.GetData(), bs.GetData() + bs.GetNumberOfBytesUsed());
}

// A cloud server on a peer of its own, its own row posted.
struct TServer {
  RakPeer peer;
  CloudServer cloud;
  bool Start(u16 incoming = 8) {
    SocketDescriptor d(0, "127.0.0.1");
    if (peer.Startup(8, &d, 1) != RAKNET_STARTED) return false;
    peer.SetMaximumIncomingConnections(incoming);
    peer.AttachPlugin(&cloud);
    cloud.SetOwnAddress(peer.GetMyBoundAddress());
    cloud.SetBalancing(true);
    return true;
  }
  void Post(u32 players, u32 proxies, u32 fifth = 0) {
    const std::vector<u8> row = Row(2, 16, players, proxies, fifth);
    cloud.PostLocal(CloudKey{Plugin::kRowsKey, 0}, row.data(), u32(row.size()));
  }
  u16 Port() { return peer.GetMyBoundAddress().port; }
  ~TServer() {
    peer.DetachPlugin(&cloud);
    peer.Shutdown(0);
  }
};

class CloudDiscoveryTest : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    StartServices();
    SocketDescriptor d(0, "127.0.0.1");
    ASSERT_EQ(client.Startup(8, &d, 1), RAKNET_STARTED);
    plugin.SetClock(&FakeNow);
    client.AttachPlugin(&plugin);
  }
  void TearDown() override {
    client.DetachPlugin(&plugin);
    client.Shutdown(0);
    OnlineTest::TearDown();
  }
  CDN_Http::TConfigCDN Config() {
    CDN_Http::TConfigCDN c;
    c.mDirUrl = Base("/cdn/resources").c_str();
    c.mIpUrl = Base("/cdn/ip").c_str();
    return c;
  }
  // Uploads the list of these servers' addresses under the name.
  void UploadList(const char* name, std::vector<SystemAddress> addresses) {
    TDataCDN list;
    for (const SystemAddress& a : addresses) list.mAddresses.push_back(a);
    u8 bytes[256];
    const u32 n = list.Serialize(bytes, sizeof bytes);
    CDN_Http cdn;
    cdn.SetConfig(Config());
    cdn.Upload(name, bytes, n);
    CDN_Http::TResultCDN* r = nullptr;
    for (int i = 0; i < 5000 && !r; ++i) {
      qot::NetUpdate();
      qot::CQueueManager::Update(qot::GetQueueManager());
      sal::SleepMs(1);
      r = cdn.GetFirstResult();
    }
    ASSERT_TRUE(r && r->mStatus == CDN_Http::eStatus_UploadOk);
  }
  // Steps the network, the servers and the client (its plug-in's update runs in Receive) until done
  // holds; the clock moves by `step` ms a round.
  bool Pump(const std::function<bool()>& done, std::vector<TServer*> servers = {}, u64 step = 0, int rounds = 6000) {
    for (int i = 0; i < rounds && !done(); ++i) {
      qot::NetUpdate();
      qot::CQueueManager::Update(qot::GetQueueManager());
      for (TServer* s : servers)
        while (Packet* p = s->peer.Receive()) s->peer.DeallocatePacket(p);
      while (Packet* p = client.Receive()) client.DeallocatePacket(p);
      gNow += step;
      sal::SleepMs(1);
    }
    return done();
  }

  RakPeer client;
  Plugin plugin;
  TRecorder recorder;
};

TEST_F(CloudDiscoveryTest, FindsTheListedServerAndReportsItsRowsEveryTenSeconds) {
  TServer server;
  ASSERT_TRUE(server.Start());
  server.Post(5, 1);
  // The list's name carries the environment.
  char name[64];
  RakNetEnvironment::Expand("servers_$ENVIROMENT$.bin", name, sizeof name);
  ASSERT_EQ(std::string(name).find('$'), std::string::npos);
  UploadList(name, {server.peer.GetMyBoundAddress()});
  plugin.Configure("servers_$ENVIROMENT$.bin", "", Plugin::kNoPort, Config(), DynDNS::TConfigDynDNS(), &recorder);
  plugin.Start(false, false);
  EXPECT_EQ(plugin.GetState(), Plugin::eFetchList);
  ASSERT_TRUE(Pump([&] { return !recorder.reports.empty(); }, {&server}));
  EXPECT_EQ(plugin.GetState(), Plugin::eReporting);
  EXPECT_EQ(plugin.GetTargetGuid(), server.peer.GetMyGUID());
  // The server balances with its defaults.
  EXPECT_EQ(plugin.GetBalanceConfig().minFill, 128u);
  EXPECT_EQ(plugin.GetBalanceConfig().first, 3u);
  EXPECT_EQ(plugin.GetBalanceConfig().second, 10u);
  ASSERT_EQ(recorder.reports[0].size(), 1u);
  const TCloudConnResult& r = recorder.reports[0][0];
  EXPECT_EQ(r.guid, server.peer.GetMyGUID());
  EXPECT_EQ(r.address, server.peer.GetMyBoundAddress());
  EXPECT_EQ(r.zone, 2u);
  EXPECT_EQ(r.maxPlayers, 16u);
  EXPECT_EQ(r.players, 5u);
  EXPECT_EQ(r.proxyServers, 1u);
  // Nothing more before 10 s; after them, fresh rows.
  server.Post(9, 1);
  Pump([] { return false; }, {&server}, 0, 100);
  EXPECT_EQ(recorder.reports.size(), 1u);
  gNow += 10001;
  ASSERT_TRUE(Pump([&] { return recorder.reports.size() == 2; }, {&server}));
  ASSERT_EQ(recorder.reports[1].size(), 1u);
  EXPECT_EQ(recorder.reports[1][0].players, 9u);
  // Start while busy only changes the filters: the next report leaves out the row without proxies.
  server.Post(9, 0);
  plugin.Start(true, false);
  EXPECT_EQ(plugin.GetState(), Plugin::eReporting);
  gNow += 10001;
  ASSERT_TRUE(Pump([&] { return recorder.reports.size() == 3; }, {&server}));
  EXPECT_TRUE(recorder.reports[2].empty());
  EXPECT_EQ(plugin.GetState(), Plugin::eReporting);
}

TEST_F(CloudDiscoveryTest, AServerThatGoesAwayIsDroppedAndTheListFetchedAgain) {
  auto server = std::make_unique<TServer>();
  ASSERT_TRUE(server->Start());
  server->Post(1, 1);
  UploadList("servers.bin", {server->peer.GetMyBoundAddress()});
  plugin.Configure("servers.bin", "", Plugin::kNoPort, Config(), DynDNS::TConfigDynDNS(), &recorder);
  plugin.Start(false, false);
  ASSERT_TRUE(Pump([&] { return !recorder.reports.empty(); }, {server.get()}));
  server->peer.Shutdown(300);
  // The closed server leaves the list, which is then empty: a new download after 3 s.
  ASSERT_TRUE(Pump([&] { return plugin.GetState() == Plugin::eRetryWait; }, {}));
  EXPECT_TRUE(plugin.GetServerList().mAddresses.empty());
  EXPECT_FALSE(plugin.GetTargetGuid().IsAssigned());
}

TEST_F(CloudDiscoveryTest, AnOnlyServerThatRefusesEndsInState1AndANewDownloadAfter3Seconds) {
  TServer full;
  ASSERT_TRUE(full.Start(0));
  UploadList("servers.bin", {full.peer.GetMyBoundAddress()});
  plugin.Configure("servers.bin", "", Plugin::kNoPort, Config(), DynDNS::TConfigDynDNS(), &recorder);
  plugin.Start(false, false);
  ASSERT_TRUE(Pump([&] { return plugin.GetState() == Plugin::eRetryWait; }, {&full}));
  EXPECT_TRUE(plugin.GetServerList().mAddresses.empty());
  // Not before the 3 s, and only after five checks.
  Pump([] { return false; }, {&full}, 0, 20);
  EXPECT_EQ(plugin.GetState(), Plugin::eRetryWait);
  gNow += 3001;
  ASSERT_TRUE(Pump([&] { return plugin.GetState() == Plugin::eWaitList; }, {&full}));
  EXPECT_EQ(plugin.GetCdn()->GetQueryCount(), 1u);
  EXPECT_TRUE(recorder.reports.empty());
}

// A content service that never answers (here one over plain http to another host, which is never
// asked) leaves each list query without a result: a new cycle drops the old query, so they do not
// pile up one every 13 s.
TEST_F(CloudDiscoveryTest, ListQueriesWithoutAnAnswerDoNotPileUp) {
  CDN_Http::TConfigCDN cdn;
  cdn.mDirUrl = "http://cdn.example.com/cdn/resources";
  cdn.mIpUrl = "http://cdn.example.com/cdn/ip";
  plugin.Configure("servers.bin", "", Plugin::kNoPort, cdn, DynDNS::TConfigDynDNS(), &recorder);
  plugin.Start(false, false);
  for (int cycle = 0; cycle < 3; ++cycle) {
    ASSERT_TRUE(Pump([&] { return plugin.GetState() == Plugin::eWaitList; }));
    gNow += 10001;
    ASSERT_TRUE(Pump([&] { return plugin.GetState() == Plugin::eRetryWait; }));
    gNow += 3001;
    EXPECT_EQ(plugin.GetCdn()->GetQueryCount(), 1u);
  }
}

TEST_F(CloudDiscoveryTest, WithoutAListTheFallbackHostIsUsed) {
  TServer server;
  ASSERT_TRUE(server.Start());
  server.Post(3, 1);
  plugin.Configure("no_such_list.bin", "127.0.0.1", server.Port(), Config(), DynDNS::TConfigDynDNS(), &recorder);
  plugin.Start(false, false);
  ASSERT_TRUE(Pump([&] { return !recorder.reports.empty(); }, {&server}));
  EXPECT_EQ(plugin.GetTargetAddress(), server.peer.GetMyBoundAddress());
  ASSERT_EQ(recorder.reports[0].size(), 1u);
  EXPECT_EQ(recorder.reports[0][0].players, 3u);
}

TEST_F(CloudDiscoveryTest, AServerNotBalancingYetIsClosedAndTriedAgainAfter3Seconds) {
  TServer server;
  ASSERT_TRUE(server.Start());
  server.cloud.SetBalancing(false);
  server.Post(3, 1);
  plugin.Configure("no_such_list.bin", "127.0.0.1", server.Port(), Config(), DynDNS::TConfigDynDNS(), &recorder);
  plugin.Start(false, false);
  ASSERT_TRUE(Pump([&] { return plugin.GetState() == Plugin::eReconnectWait; }, {&server}));
  server.cloud.SetBalancing(true);
  gNow += 3001;
  // The server leaves the list; the list now empty, the cycle starts over from the service, whose
  // failure falls back to the host again.
  ASSERT_TRUE(Pump([&] { return plugin.GetState() == Plugin::eRetryWait; }, {&server}));
  gNow += 3001;
  ASSERT_TRUE(Pump([&] { return !recorder.reports.empty(); }, {&server}));
}

// Rows posted by a remote client: read back by key with the poster's GUID and address, bounded per
// client, released on request and gone with the client's connection.
TEST_F(CloudDiscoveryTest, RemoteClientsPostReleaseAndLoseTheirRows) {
  TServer server;
  ASSERT_TRUE(server.Start());
  CloudClient cloud;
  client.AttachPlugin(&cloud);
  ASSERT_EQ(client.Connect("127.0.0.1", server.Port(), nullptr, 0), CONNECTION_ATTEMPT_STARTED);
  const RakNetGUID target = server.peer.GetMyGUID();
  ASSERT_TRUE(Pump([&] { return client.IsConnected(target); }, {&server}));
  const std::vector<u8> row = Row(1, 2, 3, 4, 0);
  for (u32 k = 0; k < cloud::kMaxRowsPerClient + 1; ++k)
    EXPECT_TRUE(cloud.Post(CloudKey{"Counts", k}, row.data(), u32(row.size()), target));
  EXPECT_FALSE(cloud.Post(CloudKey{"Counts", 0}, row.data(), cloud::kMaxRowBytes + 1, target));
  ASSERT_TRUE(Pump([&] { return server.cloud.GetRowCount() == cloud::kMaxRowsPerClient; }, {&server}));
  // A get answered over the network, read by the client.
  CloudQueryResult result;
  bool answered = false;
  CloudQuery query;
  query.keys = {CloudKey{"Counts", 3}, CloudKey{"Counts", cloud::kMaxRowsPerClient}};
  ASSERT_TRUE(cloud.Get(query, target));
  for (int i = 0; i < 5000 && !answered; ++i) {
    while (Packet* p = server.peer.Receive()) server.peer.DeallocatePacket(p);
    while (Packet* p = client.Receive()) {
      if (p->data[0] == ID_CLOUD_GET_RESPONSE) answered = cloud.OnGetResponse(&result, p);
      client.DeallocatePacket(p);
    }
    sal::SleepMs(1);
  }
  ASSERT_TRUE(answered);
  // The 65th key was past the client's bound.
  ASSERT_EQ(result.rowsReturned.size(), 1u);
  EXPECT_EQ(result.rowsReturned[0].key.secondaryKey, 3u);
  EXPECT_EQ(result.rowsReturned[0].clientGUID, client.GetMyGUID());
  EXPECT_EQ(result.rowsReturned[0].clientSystemAddress, client.GetMyBoundAddress());
  EXPECT_EQ(result.rowsReturned[0].serverGUID, target);
  EXPECT_EQ(result.rowsReturned[0].data, row);
  ASSERT_TRUE(cloud.Release({CloudKey{"Counts", 3}}, target));
  ASSERT_TRUE(Pump([&] { return server.cloud.GetRowCount() == cloud::kMaxRowsPerClient - 1; }, {&server}));
  client.CloseConnection(target, true);
  ASSERT_TRUE(Pump([&] { return server.cloud.GetRowCount() == 0; }, {&server}));
  client.DetachPlugin(&cloud);
}

TEST(CloudRowsTest, BalanceAnswersAndFilters) {
  struct TBalance {
    std::vector<u8> body;
    bool ok;
    u64 minFill;
    u32 first, second;
  } balances[] = {
      {{133, 0, 0, 0, 0, 0, 0, 0, 200}, true, 200, 1, 10},
      {{133, 0, 0, 0, 0, 0, 0, 0, 200, 0, 0, 0, 4}, true, 200, 4, 10},
      {{133, 0, 0, 0, 0, 0, 0, 0, 200, 0, 0, 0, 4, 0, 0, 0, 6}, true, 200, 4, 6},
      {{133, 0, 0, 0}, false, 0, 1, 10},
  };
  for (const TBalance& b : balances) {
    cloud::TBalanceConfig c;
    EXPECT_EQ(cloud::ReadBalanceConfig(b.body.data(), u32(b.body.size()), c), b.ok);
    EXPECT_EQ(c.minFill, b.minFill);
    EXPECT_EQ(c.first, b.first);
    EXPECT_EQ(c.second, b.second);
  }
  // Rows: proxies and fifth value in {0, 1} each, one without an address, one of another key.
  RakPeer peer;
  SocketDescriptor d(0, "127.0.0.1");
  ASSERT_EQ(peer.Startup(2, &d, 1), RAKNET_STARTED);
  CloudServer server;
  peer.AttachPlugin(&server);
  const SystemAddress own = peer.GetMyBoundAddress();
  server.SetOwnAddress(own);
  const std::vector<u8> row = Row(1, 2, 3, 0, 0);
  server.PostLocal(CloudKey{Plugin::kRowsKey, 0}, row.data(), u32(row.size()));
  BitStream bs;
  CloudQuery query;
  query.keys.push_back(CloudKey{Plugin::kRowsKey, 0});
  server.WriteGetResponse(query, &bs);
  std::vector<u8> packet(bs.GetData(), bs.GetData() + bs.GetNumberOfBytesUsed());
  struct TFilter {
    u32 proxies, fifth;
    bool requireFourth, acceptFifth, reported;
  } filters[] = {{0, 0, false, false, true}, {0, 0, true, false, false}, {1, 0, true, false, true},
                 {1, 1, true, false, false}, {1, 1, true, true, true},   {0, 1, false, true, true}};
  for (const TFilter& f : filters) {
    const std::vector<u8> r = Row(1, 2, 3, f.proxies, f.fifth);
    server.PostLocal(CloudKey{Plugin::kRowsKey, 0}, r.data(), u32(r.size()));
    BitStream out;
    server.WriteGetResponse(query, &out);
    std::vector<TCloudConnResult> rows;
    ASSERT_TRUE(Plugin::ReadRows(out.GetData(), out.GetNumberOfBytesUsed(), f.requireFourth, f.acceptFifth, rows));
    EXPECT_EQ(rows.size(), f.reported ? 1u : 0u) << f.proxies << f.fifth << f.requireFourth << f.acceptFifth;
  }
  // A row whose server has no address is not reported; a cut answer is no answer.
  server.SetOwnAddress(UNASSIGNED_SYSTEM_ADDRESS);
  server.PostLocal(CloudKey{Plugin::kRowsKey, 0}, row.data(), u32(row.size()));
  BitStream none;
  server.WriteGetResponse(query, &none);
  std::vector<TCloudConnResult> rows;
  EXPECT_TRUE(Plugin::ReadRows(none.GetData(), none.GetNumberOfBytesUsed(), false, true, rows));
  EXPECT_TRUE(rows.empty());
  EXPECT_FALSE(Plugin::ReadRows(packet.data(), u32(packet.size()) - 1, false, true, rows));
  // A key asked many times in one get is answered once: the answer stays one a reader takes.
  server.SetOwnAddress(own);
  server.PostLocal(CloudKey{Plugin::kRowsKey, 0}, row.data(), u32(row.size()));
  CloudQuery repeated;
  repeated.keys.assign(cloud::kMaxKeysPerRequest, CloudKey{Plugin::kRowsKey, 0});
  BitStream many;
  server.WriteGetResponse(repeated, &many);
  CloudQueryResult answer;
  ASSERT_TRUE(cloud::ReadGetResponse(many.GetData(), many.GetNumberOfBytesUsed(), answer));
  EXPECT_EQ(answer.rowsReturned.size(), 1u);
  peer.DetachPlugin(&server);
  peer.Shutdown(0);
}

// Clients that fill the server up to its bound in all cannot keep it from posting its own row.
TEST(CloudRowsTest, ClientsThatFillTheServerDoNotKeepOutItsOwnRow) {
  RakPeer peer;
  SocketDescriptor d(0, "127.0.0.1");
  ASSERT_EQ(peer.Startup(2, &d, 1), RAKNET_STARTED);
  CloudServer server;
  peer.AttachPlugin(&server);
  server.SetOwnAddress(peer.GetMyBoundAddress());
  const std::vector<u8> row = Row(1, 2, 3, 4, 0);
  const u32 clients = cloud::kMaxRows / cloud::kMaxRowsPerClient + 1;
  for (u32 c = 0; c < clients; ++c)
    for (u32 k = 0; k < cloud::kMaxRowsPerClient; ++k) {
      BitStream bs;
      bs.Write(u8(ID_CLOUD_POST_REQUEST));
      CloudKey{"Fill", k}.Serialize(&bs);
      bs.Write(u32(row.size()));
      bs.Write(reinterpret_cast<const char*>(row.data()), u32(row.size()));
      std::vector<u8> bytes(bs.GetData(), bs.GetData() + bs.GetNumberOfBytesUsed());
      Packet packet;
      packet.guid = RakNetGUID(1000 + c);
      packet.systemAddress = SystemAddress(0x7F000001u, u16(2000 + c));
      packet.data = bytes.data();
      packet.length = u32(bytes.size());
      server.OnReceive(&packet);
    }
  EXPECT_EQ(server.GetRowCount(), cloud::kMaxRows);
  EXPECT_TRUE(server.PostLocal(CloudKey{Plugin::kRowsKey, 0}, row.data(), u32(row.size())));
  EXPECT_EQ(server.GetRowCount(), cloud::kMaxRows + 1);
  peer.DetachPlugin(&server);
  peer.Shutdown(0);
}

}  // namespace
}  // namespace qoz::test
