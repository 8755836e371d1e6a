// The cloud server framework on a started host, driven by fake kit events and content-service
// results on a clock of the test's own; the kit's mesh, connection-graph, two-way authentication and
// cloud server-to-server plug-ins between real peers on 127.0.0.1; the mesh secret's file checks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "KitPeerTest.h"
#include "TextDoc.h"
#include "com/kit/CDNConfig.h"
#include "com/kit/CloudClient.h"
#include "com/kit/CloudServer.h"
#include "com/kit/FullyConnectedMesh2.h"
#include "com/kit/TwoWayAuthentication.h"
#include "com/server/CRakNetServerModule.h"
#include "com/server/CloudServerFramework.h"
#include "com/server/StatisticsServerFramework.h"
#include "com/server/UDPProxyFrameworks.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/ParseText.h"
#include "sal/clock.h"
#include "support/GutRuntime.h"

namespace {
using namespace qoz;
using namespace qoz::com::kit;
namespace kt = qoz::com::kit::test;
using gut::CloudServerFramework;
using gut::CRakNetServerModule;

using qoz::test::Doc;

u64 TestClock(void* context) { return *static_cast<u64*>(context); }

// A packet as the host hands it to the frameworks.
struct TFakePacket {
  std::vector<u8> bytes;
  Packet packet;
  TFakePacket(std::vector<u8> data, RakNetGUID guid, SystemAddress from, bool local) : bytes(std::move(data)) {
    packet.data = bytes.data();
    packet.length = u32(bytes.size());
    packet.bitSize = packet.length * 8;
    packet.guid = guid;
    packet.systemAddress = from;
    packet.wasGeneratedLocally = local;
  }
};

struct TLoginCounter : UDPProxyServer::ILoginHandler {
  int outcomes = 0;
  bool accepted = false;
  void OnCoordinatorLogin(const RakNetGUID&, bool ok) override {
    ++outcomes;
    accepted = ok;
  }
};
// A peer with a proxy server plug-in of its own, to log into a coordinator by hand.
struct TPeerWithProxy : kt::TPeer {
  UDPProxyServer proxy;
  TLoginCounter handler;
  TPeerWithProxy() {
    // As the servers start: scrambled messages with checksums.
    peer.Shutdown(0);
    const SocketDescriptor socket(0, "127.0.0.1");
    EXPECT_EQ(peer.Startup(true, true, 8, &socket, 1), RAKNET_STARTED);
    proxy.SetLoginHandler(&handler);
    peer.AttachPlugin(&proxy);
  }
  ~TPeerWithProxy() { peer.DetachPlugin(&proxy); }
};

struct CloudFramework : qoz::test::RuntimeTest {
  std::unique_ptr<CRakNetServerModule> host;
  CloudServerFramework* fw = nullptr;
  u64 now = 0;
  std::string secretPath;

  void WriteSecret(const std::string& text, mode_t mode) {
    WriteFile("mesh.secret", text);
    secretPath = mTmp / "mesh.secret";
    chmod(secretPath.c_str(), mode);
  }
  // A host on 127.0.0.1 with the statistics and cloud frameworks; file "" runs without directory.
  void Start(const std::string& file, const std::string& extra = "") {
    if (secretPath.empty()) WriteSecret("0123456789abcdef-mesh", 0600);
    host = std::make_unique<CRakNetServerModule>();
    host->SetConsoleFd(-1);
    const std::string entry = file.empty() ? "" : "{ .CDN { .File \"" + file + "\" } .DynDns { .Dns \"mesh.test\" } }";
    auto a = Doc("{ .Port 0 .Plugings [ STATISTICS_SERVER CLOUD_SERVER ] .CloudSecretFile \"" + secretPath +
                 "\" .DynDns { .Config { .Password \"dns-pass\" } } .CDN_DynDns [ " + entry + " ] " + extra + " }");
    auto b = Doc("{ }");
    host->Configure(nullptr, a->root, b->root);
    fw = host->mCloudServer;
    if (!fw) return;
    now = sal::GetTickMs();
    fw->SetClock(&TestClock, &now);
  }
  void TearDown() override {
    host.reset();
    RuntimeTest::TearDown();
  }
  RakPeer* Peer() { return host->mPeer; }
  void Step(u32 ms = 0, u32 times = 1) {
    for (u32 i = 0; i < times; ++i) {
      now += ms;
      fw->Update(Peer());
    }
  }
  void Feed(std::vector<u8> data, RakNetGUID guid, SystemAddress from, bool local = true) {
    TFakePacket p(std::move(data), guid, from, local);
    fw->ProcessPacket(Peer(), &p.packet);
  }
  void Result(s32 status, CDN_Http::TQuery* query, std::vector<u8> data = {}) {
    CDN_Http::TResultCDN result;
    result.mQuery = query;
    result.mStatus = status;
    result.mData = data.empty() ? nullptr : data.data();
    result.mLength = u32(data.size());
    fw->OnCDNResult(host->mCdnClient, &result);
  }
  // The directory read answered (empty: failed), then the state machine run on to state 5 and 6.
  void AnswerRead(const TDataCDN* directory) {
    ASSERT_EQ(fw->mState, 4u);
    if (directory) {
      TDataCDN copy = *directory;
      std::vector<u8> bytes(TDataCDN::kHeaderBytes + TDataCDN::kEntryBytes * copy.mAddresses.size());
      copy.Serialize(bytes.data(), u32(bytes.size()) + 1, 1700000000);
      Result(CDN_Http::eStatus_DownloadOk, fw->mReadRequest, bytes);
    } else {
      Result(CDN_Http::eStatus_DownloadFailed, fw->mReadRequest);
    }
    EXPECT_EQ(fw->mState, 5u);
  }
  // Through the leader command to the running state: the own address comes from the CDN.
  void BecomeLeader() {
    Step(0, 2);  // 1 -> 3 -> 4
    AnswerRead(nullptr);
    fw->ProcessCommand("LEADER");
    Step(0, 3);  // 5 -> 6 -> 12 -> 10
    Step();      // 10 -> 11 (not a local environment)
    ASSERT_EQ(fw->mState, 11u);
    const std::string ip = "127.0.0.1";
    Result(CDN_Http::eStatus_IpKnown, fw->mIpRequest, std::vector<u8>(ip.begin(), ip.end()));
    ASSERT_EQ(fw->mState, 13u);
    Step(0, 3);  // 13 -> 9 -> 14 -> 15
    ASSERT_EQ(fw->mState, 15u);
    ASSERT_TRUE(fw->mLeader);
  }
  // The counts row as the cloud server plug-in holds it: five u32 in network order.
  std::vector<u32> OwnCounts() {
    CloudQuery query;
    query.keys.push_back(CloudKey{CloudServerFramework::kCountKey, 0});
    BitStream bs;
    fw->GetCloudServer()->WriteGetResponse(query, &bs);
    CloudQueryResult result;
    EXPECT_TRUE(cloud::ReadGetResponse(bs.GetData(), bs.GetNumberOfBytesUsed(), result));
    std::vector<u32> out;
    for (const CloudQueryRow& row : result.rowsReturned) {
      if (row.clientGUID != Peer()->GetMyGUID() || row.data.size() != 20) continue;
      BitStream r(row.data.data(), 20, false);
      for (int i = 0; i < 5; ++i) {
        u32 v = 0;
        r.Read(v);
        out.push_back(v);
      }
    }
    return out;
  }
  std::vector<u8> Leader(u8 id, std::vector<u32> values) {
    BitStream bs;
    bs.Write(id);
    for (u32 v : values) bs.Write(v);
    return std::vector<u8>(bs.GetData(), bs.GetData() + bs.GetNumberOfBytesUsed());
  }
};

TEST_F(CloudFramework, WithoutADirectoryFileItRunsAloneAndNeverPublishes) {
  Start("");
  ASSERT_NE(fw, nullptr);
  EXPECT_EQ(fw->mState, 14u);
  EXPECT_FALSE(fw->UsesDirectory());
  Step(6000, 40);
  EXPECT_EQ(fw->mState, 15u);
  EXPECT_FALSE(fw->mLeader);
  fw->ProcessCommand("leader");
  Step(1000, 20);
  EXPECT_FALSE(fw->mLeader);
  EXPECT_TRUE(fw->mPending.empty());
  // Its own address was never given to the plug-in: the counts are never posted.
  fw->ProcessCommand("lock");
  EXPECT_TRUE(OwnCounts().empty());
  EXPECT_EQ(host->mStatisticsServer->GetIntColumn("locked"), 1);
  EXPECT_EQ(host->mStatisticsServer->GetIntColumn("maxplayers"), 1024);
}

TEST_F(CloudFramework, TheBalancingAnswerFollowsCloudServerCfg) {
  WriteFile(CloudServerFramework::kConfigFile, "{ .Balanceo { .BalanceoMinRellenar 64 .NumServersByZone 2 .NumPingToServer 4 } }");
  Start("");
  ASSERT_NE(fw, nullptr);
  TPeerWithProxy client;
  ASSERT_EQ(client.peer.Connect("127.0.0.1", Peer()->GetMyBoundAddress(0).port, nullptr, 0), CONNECTION_ATTEMPT_STARTED);
  const auto drain = [&] {
    while (Packet* p = Peer()->Receive()) {
      fw->ProcessPacket(Peer(), p);
      Peer()->DeallocatePacket(p);
    }
  };
  ASSERT_TRUE(kt::PumpUntil({&client}, [&] { drain(); return client.Find(ID_CONNECTION_REQUEST_ACCEPTED) != nullptr; }, 5000));
  // What a game client is told: not ready, then the three settings (u64, u32, u32) once balancing is on.
  const auto ask = [&]() -> std::vector<u64> {
    client.got.clear();
    const char request[1] = {char(ID_BALANCE_CONFIG_REQUEST)};
    client.peer.Send(request, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, Peer()->GetMyGUID(), false);
    const auto answered = [&] {
      drain();
      return client.Find(ID_BALANCE_CONFIG_RESPONSE) || client.Find(ID_BALANCE_CONFIG_NOT_READY);
    };
    if (!kt::PumpUntil({&client}, answered, 5000) || client.Find(ID_BALANCE_CONFIG_NOT_READY)) return {};
    const kt::TGot* got = client.Find(ID_BALANCE_CONFIG_RESPONSE);
    BitStream in(got->data.data() + 1, u32(got->data.size() - 1), false);
    u64 fill = 0;
    u32 perZone = 0, pings = 0;
    if (!in.Read(fill) || !in.Read(perZone) || !in.Read(pings)) return {0};
    return {fill, perZone, pings};
  };
  EXPECT_EQ(ask(), std::vector<u64>{});
  EXPECT_NE(client.Find(ID_BALANCE_CONFIG_NOT_READY), nullptr);
  Step();          // 14 -> 15
  Step(10001, 2);  // the balancing delay
  EXPECT_TRUE(fw->Ready());
  EXPECT_EQ(ask(), (std::vector<u64>{64, 2, 4}));
  // The file changed (another stamp): read again on the next update.
  WriteFile(CloudServerFramework::kConfigFile, "{ .Balanceo { .BalanceoMinRellenar 200 .NumServersByZone 5 .NumPingToServer 7 } }");
  const std::string path = (mTmp / CloudServerFramework::kConfigFile);
  utimbuf later{};
  later.actime = later.modtime = time(nullptr) + 60;
  ASSERT_EQ(utime(path.c_str(), &later), 0);
  Step();
  EXPECT_EQ(ask(), (std::vector<u64>{200, 5, 7}));
  // One that is not a dictionary changes nothing.
  WriteFile(CloudServerFramework::kConfigFile, "[ 1 2 ]");
  later.actime = later.modtime = time(nullptr) + 120;
  ASSERT_EQ(utime(path.c_str(), &later), 0);
  Step();
  EXPECT_EQ(ask(), (std::vector<u64>{200, 5, 7}));
}

TEST_F(CloudFramework, LockUnlockAndWriteCdnFollowLeadership) {
  Start("servers_$ENVIROMENT$.bin");
  ASSERT_NE(fw, nullptr);
  ASSERT_TRUE(fw->UsesDirectory());
  Step(0, 2);
  AnswerRead(nullptr);
  // Not leader yet: the command is ignored.
  fw->ProcessCommand("WRITECDN");
  EXPECT_FALSE(fw->mWriteRequested);
  fw->mWriteRequested = false;
  fw->mState = 1;
  BecomeLeader();
  // The configured port is 0 here: the own address takes the port the peer was given.
  EXPECT_EQ(fw->GetCloudServer()->GetOwnAddress(), SystemAddress(0x7F000001u, Peer()->GetMyBoundAddress(0).port));
  const struct {
    const char* command;
    u32 locked;
  } table[] = {{"lock", 1}, {"unlock", 0}, {"SHUTDOWN", 1}, {"Unlock", 0}};
  for (const auto& row : table) {
    fw->ProcessCommand(row.command);
    const std::vector<u32> counts = OwnCounts();
    ASSERT_EQ(counts.size(), 5u) << row.command;
    EXPECT_EQ(counts[4], row.locked) << row.command;
    EXPECT_EQ(counts[1], 1024u);
    EXPECT_EQ(host->mStatisticsServer->GetIntColumn("locked"), s64(row.locked)) << row.command;
  }
  fw->mWriteRequested = false;
  fw->ProcessCommand("writecdn");
  EXPECT_TRUE(fw->mWriteRequested);
  // After the write delay the counts are fetched from the own server, and the answer writes the
  // directory under the expanded file name.
  Step(1001, 2);
  EXPECT_TRUE(fw->mWriteAwaitsCounts);
  for (int i = 0; i < 50 && fw->mWriteAwaitsCounts; ++i) {
    Packet* p = Peer()->Receive();
    if (!p) continue;
    fw->ProcessPacket(Peer(), p);
    Peer()->DeallocatePacket(p);
  }
  EXPECT_FALSE(fw->mWriteAwaitsCounts);
  ASSERT_NE(fw->mWriteRequest, nullptr);
  EXPECT_STREQ(fw->mWriteRequest->mResource, "servers_DEV.bin");
  ASSERT_EQ(fw->mDirectory.mAddresses.size(), 1u);
  EXPECT_EQ(fw->mDirectory.mAddresses[0], fw->GetCloudServer()->GetOwnAddress());
  // The write done stamps the leader time with the record's date.
  Result(CDN_Http::eStatus_UploadOk, fw->mWriteRequest);
  EXPECT_NE(fw->mLeaderTime, 0u);
}

TEST_F(CloudFramework, CandidatesFromTheDirectory) {
  Start("servers.bin");
  ASSERT_NE(fw, nullptr);
  const SystemAddress self(0x7F000001u, 21);
  TDataCDN directory;
  directory.mGuid = RakNetGUID(77);
  directory.mAddress = SystemAddress(0x7F000001u, 9);
  // With one candidate, it is always the one picked.
  for (u16 round = 0; round < 5; ++round) {
    // A new port each round: a connection attempt still running to the last one refuses another.
    const SystemAddress other(0x7F000001u, u16(9 + round));
    directory.mAddresses.clear();
    directory.mAddresses.push_back(other);
    fw->mState = 1;
    Step(0, 2);
    AnswerRead(&directory);
    Step();  // 5 -> 6
    Step();  // 6: connect
    ASSERT_EQ(fw->mState, 7u);
    EXPECT_EQ(fw->mCandidate, other);
    ASSERT_EQ(fw->mPending.size(), 1u);
    // The connection failed: the candidate leaves, the state goes back to reading.
    Feed({ID_CONNECTION_ATTEMPT_FAILED}, RakNetGUID(), other);
    EXPECT_EQ(fw->mState, 3u);
    EXPECT_TRUE(fw->mPending.empty());
    EXPECT_TRUE(fw->mCandidates.empty());
  }
  // A connection accepted by the own GUID: the directory lists this very server. State 2, and that
  // address is never picked again.
  directory.mAddresses.clear();
  directory.mAddresses.push_back(self);
  directory.mGuid = RakNetGUID(78);
  fw->mState = 1;
  Step(0, 2);
  AnswerRead(&directory);
  Step(0, 2);
  ASSERT_EQ(fw->mState, 7u);
  Feed({ID_CONNECTION_REQUEST_ACCEPTED}, Peer()->GetMyGUID(), self);
  EXPECT_EQ(fw->mState, 2u);
  EXPECT_EQ(fw->mOwnAddressSeen, self);
  EXPECT_FALSE(fw->mCandidate.IsAssigned());
  Step(5001, 2);  // 2 -> 3 -> 4
  AnswerRead(&directory);
  Step();  // 5: the own address leaves the candidates again
  EXPECT_TRUE(fw->mCandidates.empty());
  Step();
  EXPECT_EQ(fw->mState, 2u);
}

TEST_F(CloudFramework, LeaderProtocolBetweenTwoLeaders) {
  Start("servers.bin");
  ASSERT_NE(fw, nullptr);
  BecomeLeader();
  const RakNetGUID other(4242);
  const SystemAddress there(0x7F000001u, 5000);
  for (u64 i = 0; i < 3; ++i) fw->mKnownServers.push_back({RakNetGUID(100 + i), SystemAddress(0x0A000001u, u16(i + 1)), 0, 0});
  // Not authenticated: the messages are not taken.
  Feed(Leader(ID_CLOUD_SERVER_TO_SERVER_NOTIFY_SOY_UN_LEADER, {9}), other, there);
  EXPECT_EQ(fw->mState, 15u);
  fw->mAuthenticated.push_back(other);

  // A 152 while the contact state is not 4 is ignored.
  fw->mContactState = 2;
  Feed(Leader(ID_CLOUD_SERVER_TO_SERVER_RESPONSE_SOY_UN_LEADER, {3, 3}), other, there);
  EXPECT_EQ(fw->mState, 15u);
  EXPECT_EQ(fw->mContactState, 2u);

  struct {
    const char* what;
    u8 id;
    std::vector<u32> values;
    u32 sent;
    u32 state;
    bool writes;
  } table[] = {
      // The one that sent 151 with 3 gets 152 (3, 3) and starts over.
      {"152 with an equal count", ID_CLOUD_SERVER_TO_SERVER_RESPONSE_SOY_UN_LEADER, {3, 3}, 3, 16, false},
      {"152 with fewer", ID_CLOUD_SERVER_TO_SERVER_RESPONSE_SOY_UN_LEADER, {3, 2}, 3, 15, true},
      {"153", ID_CLOUD_SERVER_TO_SERVER_RESPONSE_NO_SOY_UN_LEADER, {}, 3, 15, true},
      {"152 too short", ID_CLOUD_SERVER_TO_SERVER_RESPONSE_SOY_UN_LEADER, {3}, 3, 15, false},
  };
  for (const auto& row : table) {
    fw->mState = 15;
    fw->mLeader = true;
    fw->mContactState = 4;
    fw->mSentKnownCount = row.sent;
    fw->mOtherLeader = there;
    fw->mWriteRequested = false;
    Feed(Leader(row.id, row.values), other, there);
    EXPECT_EQ(fw->mState, row.state) << row.what;
    EXPECT_EQ(fw->mWriteRequested, row.writes) << row.what;
  }

  // The receiver of 151 with 3 and 3 stays leader and answers 152.
  fw->mState = 15;
  fw->mLeader = true;
  fw->mOtherLeader = there;
  Feed(Leader(ID_CLOUD_SERVER_TO_SERVER_NOTIFY_SOY_UN_LEADER, {3}), other, there);
  EXPECT_EQ(fw->mState, 15u);
  EXPECT_TRUE(fw->mLeader);
  EXPECT_FALSE(fw->mOtherLeader.IsAssigned());
  // With more on the other side it starts over.
  Feed(Leader(ID_CLOUD_SERVER_TO_SERVER_NOTIFY_SOY_UN_LEADER, {4}), other, there);
  EXPECT_EQ(fw->mState, 16u);
}

TEST_F(CloudFramework, TheLeaderContactReachesTheOtherLeaderWhereItListens) {
  Start("servers.bin");
  ASSERT_NE(fw, nullptr);
  BecomeLeader();
  // The other leader as a directory names it: this machine, a port of its own.
  TPeerWithProxy other;
  fw->mOtherLeader = other.Address();
  fw->mContactState = 0;
  Step();
  EXPECT_EQ(fw->mContactState, 2u);
  const auto drain = [&] {
    while (Packet* p = Peer()->Receive()) {
      fw->ProcessPacket(Peer(), p);
      Peer()->DeallocatePacket(p);
    }
  };
  EXPECT_TRUE(kt::PumpUntil({&other}, [&] { drain(); return other.Find(ID_NEW_INCOMING_CONNECTION) != nullptr; }, 5000));
  EXPECT_TRUE(kt::PumpUntil({&other}, [&] { drain(); return Peer()->GetConnectionState(other.Address()) == IS_CONNECTED; },
                            5000));
  // Connected: the other leader is challenged before anything is asked of it.
  Step();
  EXPECT_EQ(fw->mContactState, 2u);
  EXPECT_EQ(fw->GetAuthentication()->GetPendingCount(), 1u);
}

TEST_F(CloudFramework, MeshEventsAndWhatComesFromOutside) {
  Start("servers.bin");
  ASSERT_NE(fw, nullptr);
  BecomeLeader();
  fw->ProcessCommand("WRITEDNS");
  ASSERT_EQ(fw->mDynDns.size(), 1u);
  EXPECT_TRUE(fw->mDynDns[0].forced);
  // A new host naming another GUID clears every DNS entry's flags and drops the awaited write.
  fw->mWriteAwaitsCounts = true;
  std::vector<u8> host = {ID_FCM2_NEW_HOST, 0, 0, 0, 0, 0, 0, 0, 9};
  Feed(host, RakNetGUID(9), SystemAddress(0x7F000001u, 9));
  EXPECT_FALSE(fw->mLeader);
  EXPECT_FALSE(fw->mDynDns[0].needsUpdate);
  EXPECT_FALSE(fw->mDynDns[0].forced);
  EXPECT_FALSE(fw->mWriteAwaitsCounts);
  // The same from the network is not acted on: only the mesh plug-in makes it.
  Feed(host, Peer()->GetMyGUID(), SystemAddress(0x7F000001u, 9), false);
  EXPECT_FALSE(fw->mLeader);
  Feed(host, Peer()->GetMyGUID(), SystemAddress(0x7F000001u, 9), true);
  EXPECT_TRUE(fw->mLeader);
  EXPECT_TRUE(fw->mDynDns[0].forced);
  // An authentication success from outside joins nobody.
  const u32 servers = fw->GetCloudServer()->GetServerCount();
  Feed({ID_TWO_WAY_AUTHENTICATION_INCOMING_CHALLENGE_SUCCESS}, RakNetGUID(55), SystemAddress(0x7F000001u, 55), false);
  EXPECT_EQ(fw->GetCloudServer()->GetServerCount(), servers);
  Feed({ID_TWO_WAY_AUTHENTICATION_INCOMING_CHALLENGE_SUCCESS}, RakNetGUID(55), SystemAddress(0x7F000001u, 55), true);
  EXPECT_EQ(fw->GetCloudServer()->GetServerCount(), servers + 1);
}

TEST_F(CloudFramework, OwnIpAnswersAreTakenWholeOrRefused) {
  const struct {
    std::string text;
    bool taken;
  } table[] = {{"10.0.0.7", true},
               {"255.255.255.254", true},
               {std::string(64, '1'), false},
               {"10.0.0.7:4300", false},
               {"host.example", false},
               {"10.0.0", false},
               {"", false},
               {"1.2.3.4\n", false}};
  for (const auto& row : table)
    EXPECT_EQ(CloudServerFramework::IsOwnIpText(reinterpret_cast<const u8*>(row.text.data()), u32(row.text.size())),
              row.taken)
        << row.text;
  Start("servers.bin");
  ASSERT_NE(fw, nullptr);
  fw->mState = 11;
  fw->mIpRequest = reinterpret_cast<CDN_Http::TQuery*>(&fw->mIpRequest);
  const std::string longText = "1." + std::string(70, '0') + ".1.1";
  Result(CDN_Http::eStatus_IpKnown, fw->mIpRequest, std::vector<u8>(longText.begin(), longText.end()));
  EXPECT_EQ(fw->mState, 10u);
  EXPECT_STREQ(fw->mOwnIp, "");
}

TEST_F(CloudFramework, TheMeshSecretIsTheServersOwn) {
  const struct {
    const char* what;
    std::string text;
    mode_t mode;
    bool starts;
  } table[] = {
      {"good", "0123456789abcdef\n", 0600, true},
      {"short", "0123456789abcde\n", 0600, false},
      {"readable by others", "0123456789abcdef-more", 0644, false},
      {"readable by the group", "0123456789abcdef-more", 0640, false},
  };
  for (const auto& row : table) {
    WriteSecret(row.text, row.mode);
    Start("servers.bin");
    EXPECT_EQ(host->mState == CRakNetServerModule::kRunning, row.starts) << row.what;
    if (row.starts) {
      ASSERT_NE(fw, nullptr);
      EXPECT_EQ(fw->GetSecret(), "0123456789abcdef");
    }
    host.reset();
  }
  secretPath = mTmp / "no-such.secret";
  Start("servers.bin");
  EXPECT_EQ(host->mState, CRakNetServerModule::kFailed);
  // Alone (no directory), no secret is needed.
  Start("");
  EXPECT_EQ(host->mState, CRakNetServerModule::kRunning);
}

// ---- the UDP proxy and NAT frameworks ----

struct ProxyFrameworks : CloudFramework {
  std::unique_ptr<CRakNetServerModule> Host(const std::string& config) {
    auto made = std::make_unique<CRakNetServerModule>();
    made->SetConsoleFd(-1);
    auto a = Doc(config), b = Doc("{ }");
    made->Configure(nullptr, a->root, b->root);
    return made;
  }
  template <class T>
  T* Find(CRakNetServerModule& h) {
    for (u32 i = 0; i < h.mFrameworkCount; ++i)
      if (T* f = dynamic_cast<T*>(h.mFrameworks[i])) return f;
    return nullptr;
  }
};

TEST_F(ProxyFrameworks, DetectionServerNeedsTwoAddressesAndTheClientWalksItsList) {
  auto h = Host("{ .Port 0 .Plugings [ STATISTICS_SERVER NAT_TYPE_DETECTION_SERVER NAT_TYPE_DETECTION_CLIENT ] "
                ".PrincipalIpIndex { .live_int_int 0 .local 0 } .SecundaryIpIndex { .live_int_int 0 .local 0 } "
                ".NatTypeDetectionServers [ \"127.0.0.1|1\" \"127.0.0.1|2\" \"127.0.0.1|3\" \"127.0.0.1|4\" "
                "\"127.0.0.1|5\" \"127.0.0.1|6\" ] }");
  ASSERT_EQ(h->mState, CRakNetServerModule::kRunning);
  auto* server = Find<gut::NatTypeDetectionServerFramework>(*h);
  ASSERT_NE(server, nullptr);
  // Index 0 and 0: the same address twice cannot tell routers apart.
  EXPECT_NE(server->mUnsupported, 0);
  EXPECT_EQ(server->GetPlugin(), nullptr);
  auto* client = Find<gut::NatTypeDetectionClientFramework>(*h);
  ASSERT_NE(client, nullptr);
  ASSERT_EQ(client->mTargets.size(), 5u);
  // Five unreachable targets: each tried once, in order, then state 2.
  for (u32 i = 0; i < 5; ++i) {
    client->Update(h->mPeer);
    ASSERT_EQ(client->mState, u32(gut::NatTypeDetectionClientFramework::kConnecting));
    EXPECT_EQ(client->mTarget.port, i + 1);
    TFakePacket failed({ID_CONNECTION_ATTEMPT_FAILED}, RakNetGUID(), client->mTarget, true);
    client->ProcessPacket(h->mPeer, &failed.packet);
    EXPECT_EQ(client->mState, u32(gut::NatTypeDetectionClientFramework::kNextServer));
  }
  client->Update(h->mPeer);
  EXPECT_EQ(client->mState, u32(gut::NatTypeDetectionClientFramework::kAllDone));
  client->Update(h->mPeer);
  EXPECT_EQ(client->mState, u32(gut::NatTypeDetectionClientFramework::kAllDone));

  // A target that cannot even be tried (no port), and one that goes while detecting: the walk goes on.
  client->mTargets = {SystemAddress(0x7F000001u, 0), SystemAddress(0x7F000001u, 7)};
  client->mState = gut::NatTypeDetectionClientFramework::kIdle;
  client->mNext = 0;
  client->Update(h->mPeer);
  EXPECT_EQ(client->mState, u32(gut::NatTypeDetectionClientFramework::kNextServer));
  client->Update(h->mPeer);
  ASSERT_EQ(client->mState, u32(gut::NatTypeDetectionClientFramework::kConnecting));
  client->mState = gut::NatTypeDetectionClientFramework::kDetecting;
  TFakePacket lost({ID_CONNECTION_LOST}, RakNetGUID(7), client->mTarget, true);
  client->ProcessPacket(h->mPeer, &lost.packet);
  EXPECT_EQ(client->mState, u32(gut::NatTypeDetectionClientFramework::kNextServer));
  client->Update(h->mPeer);
  EXPECT_EQ(client->mState, u32(gut::NatTypeDetectionClientFramework::kAllDone));
}

TEST_F(ProxyFrameworks, ProxyServerZonesLockAndTheCoordinatorLogin) {
  WriteSecret("proxy-secret-0123456789", 0600);
  auto coordinator = Host("{ .Port 0 .Plugings [ STATISTICS_SERVER UDP_PROXY_COORDINATOR ] .ProxyCoordinatorSecretFile \"" +
                          secretPath + "\" }");
  ASSERT_EQ(coordinator->mState, CRakNetServerModule::kRunning);
  ASSERT_NE(coordinator->mUdpProxyCoordinator, nullptr);
  EXPECT_EQ(coordinator->mStatisticsServer->GetIntColumn("servertype"), 2);
  auto proxy = Host("{ .Port 0 .Plugings [ STATISTICS_SERVER UDP_PROXY_SERVER ] .ProxyCoordinatorSecretFile \"" +
                    secretPath + "\" }");
  ASSERT_EQ(proxy->mState, CRakNetServerModule::kRunning);
  auto* server = Find<gut::UDPProxyServerFramework>(*proxy);
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(proxy->mStatisticsServer->GetIntColumn("servertype"), 1);
  // Without a cloud server it starts at once; without directory entries it stays in state 3.
  EXPECT_EQ(server->mState, 1u);
  server->Update(proxy->mPeer);
  server->Update(proxy->mPeer);
  EXPECT_EQ(server->mState, 3u);

  const struct {
    const char* command;
    s64 locked;
  } table[] = {{"lock", 1}, {"unlock", 0}, {"SHUTDOWN", 1}, {"UNLOCK", 0}};
  for (const auto& row : table) {
    server->ProcessCommand(row.command);
    EXPECT_EQ(proxy->mStatisticsServer->GetIntColumn("locked"), row.locked) << row.command;
  }

  // A coordinator listed in another zone is left alone; one of the proxy's zone is connected to,
  // and once connected logged into.
  const SystemAddress there(0x7F000001u, coordinator->mPeer->GetMyBoundAddress(0).port);
  proxy->mZone = 2;
  TCloudConnResult row;
  row.address = there;
  row.zone = 1;
  server->OnCloudConnResults(nullptr, {row});
  EXPECT_EQ(proxy->mPeer->GetConnectionState(there), IS_NOT_CONNECTED);
  row.zone = 2;
  server->OnCloudConnResults(nullptr, {row});
  auto pump = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 2500 && !done(); ++i) {
      for (CRakNetServerModule* h : {coordinator.get(), proxy.get()}) {
        while (Packet* p = h->mPeer->Receive()) {
          for (u32 f = 0; f < h->mFrameworkCount; ++f) h->mFrameworks[f]->ProcessPacket(h->mPeer, p);
          h->mPeer->DeallocatePacket(p);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  };
  ASSERT_TRUE(pump([&] { return proxy->mPeer->GetConnectionState(there) == IS_CONNECTED; }));
  server->OnCloudConnResults(nullptr, {row});
  EXPECT_TRUE(pump([&] {
    return coordinator->mUdpProxyCoordinator->GetServerCount() == 1 &&
           server->GetPlugin()->IsLoggedInto(coordinator->mPeer->GetMyGUID());
  }));
}

TEST_F(ProxyFrameworks, AWrongSecretDoesNotLogIn) {
  WriteSecret("proxy-secret-0123456789", 0600);
  auto coordinator = Host("{ .Port 0 .Plugings [ UDP_PROXY_COORDINATOR ] .ProxyCoordinatorSecretFile \"" +
                          secretPath + "\" }");
  ASSERT_NE(coordinator->mUdpProxyCoordinator, nullptr);
  TPeerWithProxy other;
  ASSERT_EQ(other.peer.Connect("127.0.0.1", coordinator->mPeer->GetMyBoundAddress(0).port, nullptr, 0),
            CONNECTION_ATTEMPT_STARTED);
  const auto drain = [&] {
    while (Packet* p = coordinator->mPeer->Receive()) coordinator->mPeer->DeallocatePacket(p);
  };
  kt::PumpUntil({&other}, [&] { drain(); return other.Find(ID_CONNECTION_REQUEST_ACCEPTED) != nullptr; }, 5000);
  ASSERT_TRUE(other.proxy.LoginToCoordinator(coordinator->mPeer->GetMyGUID(), "not-the-secret-at-all"));
  kt::PumpUntil({&other}, [&] { drain(); return other.handler.outcomes > 0; }, 5000);
  EXPECT_EQ(other.handler.outcomes, 1);
  EXPECT_FALSE(other.handler.accepted);
  EXPECT_EQ(coordinator->mUdpProxyCoordinator->GetServerCount(), 0u);
}

TEST_F(ProxyFrameworks, NoSecretNoProxy) {
  secretPath = mTmp / "missing.secret";
  for (const char* feature : {"UDP_PROXY_COORDINATOR", "UDP_PROXY_SERVER"}) {
    auto h = Host(std::string("{ .Port 0 .Plugings [ ") + feature + " ] .ProxyCoordinatorSecretFile \"" + secretPath + "\" }");
    EXPECT_EQ(h->mState, CRakNetServerModule::kFailed) << feature;
  }
}

// ---- the kit's plug-ins between peers ----

struct TAuthPeer : kt::TPeer {
  TwoWayAuthentication auth;
  TAuthPeer() { peer.AttachPlugin(&auth); }
  ~TAuthPeer() { peer.DetachPlugin(&auth); }
};

TEST(KitMeshPlugins, TwoWayAuthenticationProvesBothSides) {
  const struct {
    const char* what;
    std::string a, b;
    bool answering;
    u8 challengerGets, otherGets;
  } table[] = {
      {"same secret", "secret-one-1234567", "secret-one-1234567", true,
       ID_TWO_WAY_AUTHENTICATION_OUTGOING_CHALLENGE_SUCCESS, ID_TWO_WAY_AUTHENTICATION_INCOMING_CHALLENGE_SUCCESS},
      {"other secret", "secret-one-1234567", "secret-two-1234567", true,
       ID_TWO_WAY_AUTHENTICATION_OUTGOING_CHALLENGE_FAILURE, 0},
      {"not answering", "secret-one-1234567", "secret-one-1234567", false,
       ID_TWO_WAY_AUTHENTICATION_OUTGOING_CHALLENGE_FAILURE_NOT_READY,
       ID_TWO_WAY_AUTHENTICATION_INCOMING_CHALLENGE_FAILURE_NOT_READY},
  };
  for (const auto& row : table) {
    TAuthPeer a, b;
    ASSERT_TRUE(kt::Connect(a, b));
    a.auth.AddPassword("id", row.a);
    b.auth.AddPassword("id", row.b);
    b.auth.SetAnswering(row.answering);
    ASSERT_TRUE(a.auth.Challenge("id", b.peer.GetMyGUID()));
    EXPECT_TRUE(kt::PumpUntil({&a, &b}, [&] { return a.Find(row.challengerGets) != nullptr; }, 5000)) << row.what;
    if (row.otherGets) {
      EXPECT_TRUE(kt::PumpUntil({&a, &b}, [&] { return b.Find(row.otherGets) != nullptr; }, 5000)) << row.what;
      EXPECT_EQ(b.Find(row.otherGets)->guid, a.peer.GetMyGUID());
    }
    EXPECT_EQ(a.Find(row.challengerGets)->guid, b.peer.GetMyGUID());
    EXPECT_FALSE(b.Find(ID_TWO_WAY_AUTHENTICATION_INCOMING_CHALLENGE_SUCCESS) && row.a != row.b) << row.what;
  }
}

TEST(KitMeshPlugins, OutcomesSentByARemoteAreDropped) {
  TAuthPeer a, b;
  ASSERT_TRUE(kt::Connect(a, b));
  for (u8 id : {u8(ID_TWO_WAY_AUTHENTICATION_INCOMING_CHALLENGE_SUCCESS), u8(ID_TWO_WAY_AUTHENTICATION_OUTGOING_CHALLENGE_SUCCESS)}) {
    const char data[1] = {char(id)};
    a.peer.Send(data, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, b.peer.GetMyGUID(), false);
  }
  const char marker[1] = {char(ID_USER_PACKET_ENUM)};
  a.peer.Send(marker, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, b.peer.GetMyGUID(), false);
  ASSERT_TRUE(kt::PumpUntil({&a, &b}, [&] { return b.Find(ID_USER_PACKET_ENUM) != nullptr; }, 5000));
  EXPECT_EQ(b.Find(ID_TWO_WAY_AUTHENTICATION_INCOMING_CHALLENGE_SUCCESS), nullptr);
  EXPECT_EQ(b.Find(ID_TWO_WAY_AUTHENTICATION_OUTGOING_CHALLENGE_SUCCESS), nullptr);
}

struct TMeshPeer : kt::TPeer {
  FullyConnectedMesh2 mesh;
  com::kit::CloudServer cloud;
  TMeshPeer() {
    peer.AttachPlugin(&mesh);
    peer.AttachPlugin(&cloud);
  }
  ~TMeshPeer() {
    peer.DetachPlugin(&cloud);
    peer.DetachPlugin(&mesh);
  }
};

TEST(KitMeshPlugins, TheOldestParticipantHostsAndRowsReachEveryServer) {
  auto a = std::make_unique<TMeshPeer>();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  TMeshPeer b;
  ASSERT_TRUE(kt::Connect(*a, b));
  a->mesh.AddParticipant(b.peer.GetMyGUID(), b.Address());
  b.mesh.AddParticipant(a->peer.GetMyGUID(), a->Address());
  a->cloud.AddServer(b.Address(), b.peer.GetMyGUID());
  b.cloud.AddServer(a->Address(), a->peer.GetMyGUID());
  const u8 row[3] = {1, 2, 3};
  a->cloud.SetOwnAddress(SystemAddress(0x7F000001u, 4300));
  ASSERT_TRUE(a->cloud.PostLocal(CloudKey{"CloudConnCount", 0}, row, 3));
  auto hosted = [&](kt::TPeer& p, RakNetGUID g) {
    for (const kt::TGot& got : p.got)
      if (got.id == ID_FCM2_NEW_HOST && got.guid == g) return true;
    return false;
  };
  ASSERT_TRUE(kt::PumpUntil({a.get(), &b}, [&] { return hosted(*a, a->peer.GetMyGUID()) && hosted(b, a->peer.GetMyGUID()); }, 5000));
  ASSERT_TRUE(kt::PumpUntil({a.get(), &b}, [&] { return b.cloud.GetRowCount() == 1; }, 5000));
  // The host leaves: the other is host alone, and the rows of the one gone go with it.
  const RakNetGUID bGuid = b.peer.GetMyGUID();
  a.reset();
  EXPECT_TRUE(kt::PumpUntil({&b}, [&] { return hosted(b, bGuid); }, 20000));
  EXPECT_EQ(b.cloud.GetRowCount(), 0u);
  EXPECT_EQ(b.cloud.GetServerCount(), 0u);
}

TEST(KitMeshPlugins, ServerRowsAreTakenOnlyFromAddedServers) {
  kt::TPeer a;
  TMeshPeer b;
  ASSERT_TRUE(kt::Connect(a, b));
  BitStream bs;
  bs.Write(u8(ID_CLOUD_SERVER_TO_SERVER_COMMAND));
  bs.Write(u8(1));
  bs.Write(SystemAddress(0x7F000001u, 1));
  bs.Write(u16(1));
  CloudKey{"CloudConnCount", 0}.Serialize(&bs);
  bs.Write(u32(0));
  a.peer.Send(&bs, HIGH_PRIORITY, RELIABLE_ORDERED, 0, b.peer.GetMyGUID(), false);
  const char marker[1] = {char(ID_USER_PACKET_ENUM)};
  a.peer.Send(marker, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, b.peer.GetMyGUID(), false);
  ASSERT_TRUE(kt::PumpUntil({&a, &b}, [&] { return b.Find(ID_USER_PACKET_ENUM) != nullptr; }, 5000));
  EXPECT_EQ(b.cloud.GetRowCount(), 0u);
  b.cloud.AddServer(a.Address(), a.peer.GetMyGUID());
  a.peer.Send(&bs, HIGH_PRIORITY, RELIABLE_ORDERED, 0, b.peer.GetMyGUID(), false);
  EXPECT_TRUE(kt::PumpUntil({&a, &b}, [&] { return b.cloud.GetRowCount() == 1; }, 5000));
  // A count past what the bits hold counts against the server and stores nothing new.
  BitStream bad;
  bad.Write(u8(ID_CLOUD_SERVER_TO_SERVER_COMMAND));
  bad.Write(u8(1));
  bad.Write(SystemAddress(0x7F000001u, 1));
  bad.Write(u16(60));
  a.peer.Send(&bad, HIGH_PRIORITY, RELIABLE_ORDERED, 0, b.peer.GetMyGUID(), false);
  EXPECT_TRUE(kt::PumpUntil({&a, &b}, [&] { return b.cloud.FindServer(a.peer.GetMyGUID())->counter == 1; }, 5000));
  EXPECT_EQ(b.cloud.GetRowCount(), 1u);
}

TEST_F(CloudFramework, TheDynamicDnsServicesAnswersRead) {
  const struct {
    const char* text;
    s32 code;
  } table[] = {{R"({"status":0,"result":"good"})", DynDNS::kResultGood},
               {R"({"status":0,"result":"nochg"})", DynDNS::kResultNoChange},
               {R"({"status":1,"result":"badauth"})", DynDNS::kResultBadAuth},
               {R"({"status":1,"result":"nohost"})", DynDNS::kResultRefusedName},
               {R"({"status":1,"result":"911"})", DynDNS::kResultServerFailure},
               {R"({"status":1})", DynDNS::kResultBadAnswer},
               {R"([1,2])", DynDNS::kResultBadAnswer},
               {"not json", DynDNS::kResultBadAnswer}};
  for (const auto& row : table)
    EXPECT_EQ(DynDNS::ReadUpdateAnswer(row.text, u32(std::strlen(row.text))), row.code) << row.text;
  u32 address = 0;
  const char* good = R"({"status":0,"address":"10.1.2.3"})";
  ASSERT_TRUE(DynDNS::ReadResolveAnswer(good, u32(std::strlen(good)), &address));
  EXPECT_EQ(address, 0x0A010203u);
  for (const char* bad : {R"({"status":0,"address":"10.1.2"})", R"({"status":0,"address":"10.1.2.300"})",
                          R"({"status":1,"address":"10.1.2.3"})", R"({"status":0,"address":7})"})
    EXPECT_FALSE(DynDNS::ReadResolveAnswer(bad, u32(std::strlen(bad)), &address)) << bad;
}

}  // namespace
