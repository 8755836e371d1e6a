// The room-server host and its frameworks on the runtime as the program starts it (a scratch folder as
// base path and save folder): configuration trees, the start on a busy port, packet pumping, console
// commands and the shutdown, "ExternalMsgs.cfg" read again when its stamp changes, the Elo mail
// command, the server files located by option, and the account, CDN and push formats.
#include <gtest/gtest.h>
#include <utime.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "KitPeerTest.h"
#include "TextDoc.h"
#include "com/AccountParams.h"
#include "com/comPlayerInfo.h"
#include "com/game_session/CGameSession.h"
#include "com/kit/CDNConfig.h"
#include "com/server/CMultiserverTestModule.h"
#include "com/server/CRakNetServerModule.h"
#include "com/server/RoomServerFramework.h"
#include "com/server/StatisticsServerFramework.h"
#include "qot/mem/CreateObjects.h"
#include "qot/net/NetUpdate.h"
#include "qot/streams/CMemInputStream.h"
#include "qot/tasks/CQueueManager.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/ParseText.h"
#include "sal/clock.h"
#include "sal/net/interfaces.h"
#include "sal/platform.h"
#include "support/GutRuntime.h"
#include "support/HttpTestServer.h"

namespace {
using namespace qoz;
using namespace qoz::com::kit;
namespace kt = qoz::com::kit::test;
using gut::CRakNetServerModule;

using qoz::test::Doc;

struct RoomServer : qoz::test::RuntimeTest {
  std::vector<std::string> broadcasts;
  static void Heard(void* self, const char* text) { static_cast<RoomServer*>(self)->broadcasts.push_back(text); }
  void SetUp() override {
    RuntimeTest::SetUp();
    sal::AddConsoleListener({this, &Heard});
  }
  void TearDown() override {
    sal::RemoveConsoleListener({this, &Heard});
    RuntimeTest::TearDown();
  }
  // A host configured from the text (and an override), started on 127.0.0.1 with no console.
  std::unique_ptr<CRakNetServerModule> Host(const std::string& config, const std::string& over = "{ }") {
    auto host = std::make_unique<CRakNetServerModule>();
    host->SetConsoleFd(-1);
    auto a = Doc(config), b = Doc(over);
    host->Configure(nullptr, a->root, b->root);
    return host;
  }
  void WriteExternalMsgs(const std::string& text, time_t stamp) {
    WriteFile("ExternalMsgs.cfg", text);
    utimbuf times{stamp, stamp};
    utime((mTmp / "ExternalMsgs.cfg").c_str(), &times);
  }
};

// Counts what the host hands it; may refuse to close.
struct TCounter : gut::SampleFramework {
  u32 packets = 0;
  std::vector<std::string> commands;
  bool canClose = true;
  const char* QueryName() override { return "Counter"; }
  const char* QueryRequirements() override { return ""; }
  const char* QueryFunction() override { return ""; }
  void ProcessPacket(RakPeer*, Packet*) override { ++packets; }
  void ProcessCommand(const char* text) override { commands.push_back(text); }
  bool CanClose() override { return canClose; }
  void OnCDNResult(CDN_Http*, CDN_Http::TResultCDN* result) override {
    cdnResults.push_back(std::string(result->mResource) + " " + std::to_string(result->mStatus));
  }
  std::vector<std::string> cdnResults;
};
TCounter* AddCounter(CRakNetServerModule& host) {
  TCounter* counter = cfg::CreateObject<TCounter>(0, cfg::TMemoryMonitorInfo());
  host.mFrameworks[host.mFrameworkCount++] = counter;
  return counter;
}

TEST_F(RoomServer, ConfigurationTreesAndTheFrameworksMade) {
  auto host = Host(R"({ .Port 0 .MaxMsgPorVuelta 12 .Plugings [ ROOMS_SERVER STATISTICS_SERVER BOGUS ]
      .PrincipalIpIndex { .live_int_int 0 .local 3 } .TimeoutBackGround 70000 .MaxMembersPerParty 6
      .DataBase_Local { .Ip "10.1.1.1" .Port '5432' .Name "Rooms" .User "Quill" .Password "Se-Cret" }
      .CDN { .Config { .Server "cdn.example" .DirUri "/dir" .IpUri "/ip" } }
      .CDN_DynDns [ { .FILTER_ENVIROMENT "LIVE" .CDN { .File "skipped" } }
                    { .FILTER_ENVIROMENT "dev" .CDN { .File "servers.bin" } .DynDns { .Dns "rooms.example" .Port 4400 } }
                    { .CDN { .File "any.bin" } } ]
      .SendEmailError { .Host "smtp.example" .Password "mail-secret"
                        .Destino [ [ "ops" "ops@example.com" ] [ "odd" ] [ "long" ")" +
                       std::string(300, 'a') + R"(" ] ] } })",
                   "{ .MaxMsgPorVuelta 40 .Plugings [ STATISTICS_CLIENT ] }");
  ASSERT_EQ(host->mState, CRakNetServerModule::kRunning);
  // The override wins; the lists are appended to.
  EXPECT_EQ(host->mMaxMsgPorVuelta, 40u);
  EXPECT_EQ(host->mFeatures.size(), 3u);
  EXPECT_EQ(host->mTimeoutBackGround, u16(70000 & 0xFFFF));
  EXPECT_EQ(host->mMaxMembersPerParty, 6u);
  EXPECT_STREQ(host->mDataBase.mPassword.c_str(), "Se-Cret");
  EXPECT_EQ(host->mDataBase.mPort, 5432);
  EXPECT_STREQ(host->mCdn.mDirUrl.c_str(), "http://cdn.example/dir");
  // The environment is "DEV" here: the "LIVE" entry is left out.
  ASSERT_EQ(host->mCdnDynDns.size(), 2u);
  EXPECT_STREQ(host->mCdnDynDns[0].cdnFile.c_str(), "servers.bin");
  EXPECT_EQ(host->mCdnDynDns[0].port, 4400);
  EXPECT_EQ(host->mCdnDynDns[1].port, 0xFFFF);
  ASSERT_EQ(host->mMail.destinos.size(), 2u);
  EXPECT_EQ(std::strlen(host->mMail.destinos[1].address), 255u);
  // Statistics first whatever the list's order.
  ASSERT_EQ(host->mFrameworkCount, 2u);
  EXPECT_STREQ(host->mFrameworks[0]->QueryName(), "Statistics_Server");
  EXPECT_STREQ(host->mFrameworks[1]->QueryName(), "RoomServer");
  EXPECT_EQ(host->mRoomServer->GetPlugin()->GetMaxPartyMembers(), 6u);
  EXPECT_STREQ(host->mStatisticsServer->GetStringColumn("revision"), "Unknow");
  EXPECT_EQ(host->mStatisticsServer->GetIntColumn("rooms"), 0);
  host->ExecuteCommand("SVN_Running_Revision 1234", false);
  EXPECT_STREQ(host->mStatisticsServer->GetStringColumn("running_revision"), " 1234");
  EXPECT_STREQ(host->mStatisticsServer->GetStringColumn("revision"), "Unknow");
}

TEST_F(RoomServer, ABusyPortMovesOnPastTheNeverBoundAddress) {
  kt::TPeer busy;
  const u16 port = busy.Port();
  ASSERT_EQ(sal::NetInit(), 1);
  const sal::TInterfaceEntry machine[] = {{"lo", "127.0.0.1", true},
                                          {"eth0", CRakNetServerModule::kNeverBoundAddress, false},
                                          {"eth1", "127.0.0.2", false}};
  sal::SetInterfaceTables(machine, 3);
  auto host = Host("{ .Port " + std::to_string(port) + " .PrincipalIpIndex { .live_int_int 0 } }");
  ASSERT_EQ(host->GetLocalAddressCount(), 3u);
  EXPECT_EQ(host->mState, CRakNetServerModule::kRunning);
  EXPECT_EQ(host->mPrincipalIpIndex, 2);
  EXPECT_STREQ(host->GetLocalAddress(host->mPrincipalIpIndex), "127.0.0.2");
  // Without an address index only 127.0.0.1 is offered: the busy port is a failed start.
  auto loopbackOnly = Host("{ .Port " + std::to_string(port) + " }");
  EXPECT_EQ(loopbackOnly->GetLocalAddressCount(), 1u);
  EXPECT_EQ(loopbackOnly->mState, CRakNetServerModule::kFailed);
  EXPECT_EQ(loopbackOnly->mPeer, nullptr);
  sal::ReadInterfaceAddresses();
  sal::NetShutdown();
}

TEST_F(RoomServer, ASecondConfigurationOfARunningHostIsIgnored) {
  auto host = Host("{ .Port 0 .Plugings [ STATISTICS_SERVER ROOMS_SERVER ] }");
  ASSERT_EQ(host->mState, CRakNetServerModule::kRunning);
  RakPeer* peer = host->mPeer;
  const u16 port = peer->GetMyBoundAddress(0).port;
  // A server list naming the module twice.
  auto again = Doc("{ .Port 0 .Plugings [ ROOMS_SERVER ] .MaxMsgPorVuelta 5 }"), none = Doc("{ }");
  host->Configure(nullptr, again->root, none->root);
  EXPECT_EQ(host->mPeer, peer);
  EXPECT_EQ(host->mPeer->GetMyBoundAddress(0).port, port);
  EXPECT_EQ(host->mFrameworkCount, 2u);
  EXPECT_EQ(host->mMaxMsgPorVuelta, 30u);
  // Once stopped, the host may be configured again.
  host->Stop();
  host->Configure(nullptr, again->root, none->root);
  EXPECT_EQ(host->mState, CRakNetServerModule::kRunning);
  EXPECT_EQ(host->mMaxMsgPorVuelta, 5u);
}

TEST_F(RoomServer, AnUpdateTakesAtMostOneMorePacketThanMaxMsgPorVuelta) {
  auto host = Host("{ .Port 0 }");
  ASSERT_EQ(host->mState, CRakNetServerModule::kRunning);
  TCounter* counter = AddCounter(*host);
  for (int i = 0; i < 40; ++i) {
    Packet* p = RakPeer::AllocatePacket(2);
    p->data[0] = 200;
    p->data[1] = u8(i);
    host->mPeer->PushBackPacket(p, false);
  }
  host->Update();
  EXPECT_EQ(counter->packets, 31u);
  host->Update();
  EXPECT_EQ(counter->packets, 40u);
}

// The host's content-delivery client is made from its "CDN" section: a finished query goes to every
// framework, then the host releases it.
TEST_F(RoomServer, TheContentClientsResultsGoToEveryFrameworkThenAreReleased) {
  qoz::test::THttpTestServer cdn;
  const std::string body = "{\"status\":1}";
  cdn.pieces = {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body};
  ASSERT_TRUE(cdn.Start());
  auto host = Host("{ .Port 0 .CDN { .Config { .Server \"127.0.0.1:" + std::to_string(cdn.port) +
                   "\" .DirUri \"/cdn/resources\" .IpUri \"/cdn/ip\" } } }");
  ASSERT_EQ(host->mState, CRakNetServerModule::kRunning);
  ASSERT_NE(host->mCdnClient, nullptr);
  TCounter* first = AddCounter(*host);
  TCounter* second = AddCounter(*host);
  host->mCdnClient->Download("servers.bin");
  for (int i = 0; i < 5000 && host->mCdnClient->GetQueryCount(); ++i) {
    qot::NetUpdate();
    qot::CQueueManager::Update(qot::GetQueueManager());
    host->Update();
    sal::SleepMs(1);
  }
  EXPECT_EQ(host->mCdnClient->GetQueryCount(), 0u);
  EXPECT_EQ(first->cdnResults, (std::vector<std::string>{"servers.bin 5"}));
  EXPECT_EQ(second->cdnResults, first->cdnResults);
  EXPECT_EQ(cdn.Request(0).rfind("GET /cdn/resources?resource=servers.bin HTTP/1.1", 0), 0u) << cdn.Request(0);
}

TEST_F(RoomServer, APeersTimeOutRequestIsHeldWithinBounds) {
  // The test's peers neither scramble nor check sums.
  auto host = Host("{ .Port 0 .EncripterMsgs 0 .HaveCheckSumMsg 0 }");
  ASSERT_EQ(host->mState, CRakNetServerModule::kRunning);
  kt::TPeer client;
  ASSERT_EQ(client.peer.Connect("127.0.0.1", host->mPeer->GetMyBoundAddress(0).port, nullptr, 0),
            CONNECTION_ATTEMPT_STARTED);
  ASSERT_TRUE(kt::PumpUntil(
      {&client},
      [&] {
        host->Update();
        return host->mPeer->NumberOfConnections() == 1 && client.Find(ID_CONNECTION_REQUEST_ACCEPTED);
      },
      5000));
  const RakNetGUID me = client.peer.GetMyGUID();
  struct Case {
    u32 first, second;
    Time wantConnection, wantNoThread;
  } cases[] = {{0, 999999999, 1000, 120000}, {5000, 60000, 5000, 60000}, {~0u, 1, 120000, 1000}};
  for (const Case& c : cases) {
    ASSERT_TRUE(client.peer.SendSetTimeOut(host->mPeer->GetMyGUID(), c.first, c.second));
    const SystemAddress seen = host->mPeer->GetSystemAddressFromGuid(me);
    ASSERT_TRUE(kt::PumpUntil(
        {&client},
        [&] {
          host->Update();
          return host->mPeer->GetTimeoutTime(seen) == c.wantConnection &&
                 host->mPeer->GetNoThreadTimeout(AddressOrGUID(me)) == c.wantNoThread;
        },
        3000))
        << c.first << " " << c.second;
  }
}

TEST_F(RoomServer, ConsoleCommandsAndTheShutdown) {
  auto host = Host("{ .Port 0 .Plugings [ STATISTICS_SERVER ] }");
  TCounter* counter = AddCounter(*host);
  struct Case {
    const char* command;
    u32 display, trace;
  } cases[] = {{"showmsgs", 1, 0}, {"SHOWMSGS 3", 3, 0}, {"ShowMsgs0", 1, 0}, {"4", 1, 4}, {"6", 1, 4}};
  for (const Case& c : cases) {
    host->ExecuteCommand(c.command, false);
    EXPECT_EQ(host->mMessageDisplayLevel, c.display) << c.command;
    EXPECT_EQ(host->mTraceLevel, c.trace) << c.command;
  }
  // Every command reaches every framework, matched or not.
  EXPECT_EQ(counter->commands.size(), 5u);

  counter->canClose = false;
  host->ExecuteCommand("shutdown", false);
  for (int i = 0; i < 3; ++i) host->Update();
  EXPECT_TRUE(broadcasts.empty());
  counter->canClose = true;
  host->Update();
  EXPECT_EQ(broadcasts, std::vector<std::string>{"CLOSE"});
  host->Update();
  EXPECT_EQ(broadcasts.size(), 1u);
  // A typed "CLOSE" broadcasts at once; a broadcast one is only offered to the frameworks.
  host->ExecuteCommand("close", false);
  EXPECT_EQ(broadcasts.size(), 2u);
  host->Stop();
  sal::BroadcastConsoleCommand("CLOSE");
  EXPECT_EQ(broadcasts.size(), 3u);
}

TEST_F(RoomServer, ExternalMsgsAreReadAgainWhenTheirStampChanges) {
  const time_t base = 1700000000;
  WriteExternalMsgs(
      R"({ .Games [ { .Name Quillbrawler .QuickMatchFilter { .Ranges [ [ 0 100 ] [ 4 250 ] ] .Value 7 .Trys 2 } }
                                 { .Name Listed } ]
                      .WhenMakeLogin { .UserCanMakeLogin 0 .Msg [ { .Languaje en .Text "closed" } ] } })",
      base);
  auto host = Host("{ .Port 0 .Plugings [ ROOMS_SERVER ] }");
  gut::RoomServerFramework* rooms = host->mRoomServer;
  ASSERT_NE(rooms, nullptr);
  RoomsPlugin* plugin = rooms->GetPlugin();
  ASSERT_EQ(host->mGames.size(), 2u);
  PerGameRoomsContainer* title = plugin->roomsContainer.GetPerGameRoomsContainer("QUILLBRAWLER");
  ASSERT_NE(title, nullptr);
  ASSERT_EQ(title->quickMatchRanges.size(), 2u);
  EXPECT_EQ(title->quickMatchRanges[1].spread, 250);
  EXPECT_EQ(title->quickMatchSettings.Value, 7);
  // A game without a filter is only listed.
  EXPECT_EQ(plugin->roomsContainer.GetPerGameRoomsContainer("LISTED"), nullptr);
  EXPECT_EQ(plugin->GetLoginMode(), 2);
  EXPECT_STREQ(plugin->GetLoginMessage("en").C_String(), "closed");

  struct Case {
    const char* text;
    s32 loginMode;
    size_t ranges;
    s32 value;
  } cases[] = {
      // No "Ranges": the ranges are kept, the other filter keys take their defaults.
      {"{ .Games [ { .Name quillbrawler .QuickMatchFilter { .Trys 1 } } ] .WhenMakeLogin { } }", 1, 2, 0},
      {"{ .Games [ { .Name Quillbrawler .QuickMatchFilter { .Ranges [ [ 0 50 ] ] .Value 3 } } ] }", 0, 1, 3},
      // Not a dictionary: the lists are cleared, the games stay as they were.
      {"[ 1 2 3 ]", 0, 1, 3},
      {"{ .Games [ { .Name Quillbrawler ", 0, 1, 3},
  };
  time_t stamp = base;
  for (const Case& c : cases) {
    WriteExternalMsgs(c.text, stamp += 10);
    rooms->LoadExternalMsgs();
    EXPECT_EQ(plugin->GetLoginMode(), c.loginMode) << c.text;
    EXPECT_EQ(title->quickMatchRanges.size(), c.ranges) << c.text;
    EXPECT_EQ(title->quickMatchSettings.Value, c.value) << c.text;
    EXPECT_EQ(host->mGames.size(), 2u) << c.text;
    EXPECT_EQ(plugin->roomsContainer.GetPerGameRoomsContainer("QUILLBRAWLER"), title);
  }
  // The same stamp is not read again, whatever the content; a touch alone is.
  WriteExternalMsgs("{ .WhenMakeLogin { } }", stamp);
  rooms->LoadExternalMsgs();
  EXPECT_EQ(plugin->GetLoginMode(), 0);
  WriteExternalMsgs("{ .WhenMakeLogin { } }", stamp + 10);
  rooms->LoadExternalMsgs();
  EXPECT_EQ(plugin->GetLoginMode(), 1);
  // Removed: cleared at every check, nothing else changes.
  std::remove((mTmp / "ExternalMsgs.cfg").c_str());
  rooms->LoadExternalMsgs();
  EXPECT_EQ(plugin->GetLoginMode(), 0);
  EXPECT_EQ(title->quickMatchRanges.size(), 1u);
}

TEST_F(RoomServer, TheEloMailCommandCarriesNoPassword) {
  char out[4096];
  EXPECT_FALSE(gut::BuildMailCommand("smtp", "u", "pw", "from", "s", "b", "", nullptr, false, out, sizeof out));
  EXPECT_STREQ(out, "");
  ASSERT_TRUE(gut::BuildMailCommand("smtp.example", "user", "pw-secret", "rooms@example",
                                    "Room Elo Info Server 1.2.3.4: 5.", "Look Attached File", "ops@example.com",
                                    "/save/RoomElo.txt", false, out, sizeof out));
  EXPECT_STREQ(out,
               "mailsend1.16.exe -smtp smtp.example -user user -pass *** -from rooms@example -t ops@example.com -sub "
               "\"DEV: Room Elo Info Server 1.2.3.4: 5.\" -auth-login -M \"Look Attached File\" -attach "
               "\"/save/RoomElo.txt\"");
  // Too long for the buffer: refused, not cut silently.
  EXPECT_FALSE(
      gut::BuildMailCommand("smtp", "u", "p", "f", std::string(500, 's').c_str(), "b", "t", nullptr, false, out, 64));

  // "roomelo" and one character asks for nothing; without rooms there is no report to write.
  auto host = Host("{ .Port 0 .Plugings [ ROOMS_SERVER ] .SendEmailError { .Password \"pw-secret\" } }");
  host->ExecuteCommand("roomeloX", false);
  host->ExecuteCommand("RoomElo ops@example.com", false);
  EXPECT_STREQ(host->mRoomServer->GetLastMailCommand(), "");
}

TEST_F(RoomServer, ServerFilesAreLocatedByOptionThenServersInfoThenClientsInfo) {
  WriteFile("fromOption.cfg", "[ { .class A } ]");
  WriteFile("fromServers.cfg", "[ { .class B } ]");
  WriteFile("fromClients.cfg", "[ { .class C } ]");
  WriteFile("ListServersAll.cfg", "[ { .class D } ]");
  auto both = Doc(R"({ .ClientsInfo { .FileList @"fromClients.cfg" } .ServersInfo { .FileList @"fromServers.cfg" } })");
  auto clients = Doc(R"({ .ClientsInfo { .FileList @"fromClients.cfg" } })");
  auto none = Doc("{ }");
  const char* withOption[] = {"quillbrawler", "-FileList", "fromOption.cfg"};
  const char* without[] = {"quillbrawler"};
  struct Case {
    const char* const* args;
    int count;
    const resLock* config;
    const char* want;
  } cases[] = {{withOption, 3, &both->root, "A"},
               {without, 1, &both->root, "B"},
               {without, 1, &clients->root, "C"},
               {without, 1, &none->root, "D"}};
  for (const Case& c : cases) {
    qot::CCommandLine line;
    line.Set(c.count, c.args);
    resLock list;
    ASSERT_TRUE(gut::LocateConfigFile(line, *c.config, "FileList", "ListServersAll.cfg", list)) << c.want;
    EXPECT_STREQ(list.Item(0u).DictFind("class").AsId(qot::HashStringNS()).c_str(), c.want);
  }
  resLock missing;
  EXPECT_FALSE(gut::LocateConfigFile(qot::CCommandLine(), none->root, "FileServersConf", "ServersConf.cfg", missing));
  EXPECT_FALSE(missing.IsValid());

  char first[256], second[256];
  gut::CMultiserverTestModule::MakeLogFileName("RoomServer.log", "save/logs", 1700000000, first, sizeof first);
  gut::CMultiserverTestModule::MakeLogFileName("RoomServer.log", "save/logs/", 1700000001, second, sizeof second);
  EXPECT_STREQ(first, "save/logs/RoomServer_1700000000.log");
  EXPECT_STREQ(second, "save/logs/RoomServer_1700000001.log");
}

// ---- the configuration records and push documents ----

TEST(ServerRecords, CdnAndDynDnsSections) {
  qot::CHStrMgr::Init();
  struct Case {
    const char* text;
    const char* dir;
    const char* ip;
  } cases[] = {
      {R"({ .Server "cdn.example" .DirUri "/servers" .IpUri "/myip" })", "http://cdn.example/servers",
       "http://cdn.example/myip"},
      {R"({ .Server "cdn.example" .DirUri "servers" .IpUri "myip" })", "http://cdn.exampleservers",
       "http://cdn.examplemyip"},
      {R"({ .Server "https://cdn.example/" .DirUri "d" })", "https://cdn.example/d", "https://cdn.example/"},
      {"{ }", "http://", "http://"},
  };
  for (const Case& c : cases) {
    auto doc = Doc(c.text);
    CDN_Http::TConfigCDN cdn;
    cdn.Load(doc->root);
    EXPECT_STREQ(cdn.mDirUrl.c_str(), c.dir) << c.text;
    EXPECT_STREQ(cdn.mIpUrl.c_str(), c.ip) << c.text;
  }
  DynDNS::TConfigDynDNS dyn;
  auto first = Doc(R"({ .Password "MiXeD-Case" .NoInternet 1 })");
  dyn.Load(first->root);
  EXPECT_STREQ(dyn.mPassword.c_str(), "MiXeD-Case");
  EXPECT_TRUE(dyn.mNoInternet);
  auto second = Doc(R"({ .Password 12 })");
  dyn.Load(second->root);
  EXPECT_TRUE(dyn.mNoInternet);
  EXPECT_STREQ(dyn.mPassword.c_str(), "");
  qot::CHStrMgr::Shutdown();
}

TEST(ServerRecords, ConnectionSections) {
  qot::CHStrMgr::Init();
  struct Case {
    const char* text;
    u16 port;
  } cases[] = {{R"({ .Port '4000' })", 4000},        {"{ .Port -5 }", 77},       {"{ .Port 4001 }", 4001}, {"{ }", 77},
               {R"({ .Port '70000' })", u16(70000)}, {R"({ .Port "4000" })", 77}};
  for (const Case& c : cases) {
    auto doc = Doc(c.text);
    u16 port = 77;
    com::ReadEndpointPort(doc->root, &port);
    EXPECT_EQ(port, c.port) << c.text;
  }
  auto doc = Doc(R"({ .Ip "10.0.0.1" .Name "DB" .User ")" + std::string(400, 'u') + R"(" })");
  com::TAccountParams account;
  account.mPort = 9;
  com::ReadAccountParams(doc->root, account);
  EXPECT_STREQ(account.mIp.c_str(), "10.0.0.1");
  EXPECT_EQ(account.mPort, 9);
  EXPECT_STREQ(account.mName.c_str(), "DB");
  EXPECT_EQ(std::strlen(account.mUser.c_str()), com::kMaxAccountText);
  EXPECT_STREQ(account.mPassword.c_str(), "");
  qot::CHStrMgr::Shutdown();
}

struct PushDocuments : ::testing::Test {
  void SetUp() override {
    qot::CHStrMgr::Init();
    ASSERT_TRUE(CreatePropHolder());
  }
  void TearDown() override {
    DestroyPropHolder();
    qot::CHStrMgr::Shutdown();
  }
  static CPropTable Table() {
    CPropTable table;
    table.CreateBody();
    return table;
  }
};

TEST_F(PushDocuments, InviteToMatch) {
  // A session that cannot answer: the document has its type and an empty "Params".
  res::EditRes edit;
  ASSERT_TRUE(com::WriteInviteToMatchPush(edit.GetRoot(), comGameSession()));
  res::CRes written;
  ASSERT_TRUE(res::EditRes::ToRes(edit, written));
  const resLock root(&written);
  EXPECT_STREQ(root.DictFind("PN_Type").AsId(qot::HashStringNS()).c_str(), "InviteToMatch");
  EXPECT_EQ(root.DictFind("Params").GetType(), u32(res::TYPE_DICT));
  EXPECT_EQ(root.DictFind("Params").GetSize(), 0u);

  struct Case {
    const char* text;
    bool read;
    u64 matchId;  // ~0: the invalid id; 1: not set
    u64 serverId;
  } cases[] = {
      {"{ .PN_Type InviteToMatch }", false, 1, 1},
      {R"({ .Params { .MatchIdL 5 .MatchIdH 1 .ServerIdLow 7 .ServerIdHigh 0 .Addr "10.0.0.2" .Port 4300 } })", true,
       (u64(1) << 32) | 5, 7},
      {R"({ .Params { .MatchIdL 0 .MatchIdH 0 .Addr "h" .Port 1 } })", true, 1, 1},
      {R"({ .Params { .Addr "h" .Port 1 } })", true, ~u64(0), 1},
  };
  for (const Case& c : cases) {
    auto doc = Doc(c.text);
    CPropTable table = Table();
    comTableInfo::SetMatchId(table, qotNetInt64(1ull));
    comTableInfo::SetServerId(table, qotNetInt64(1ull));
    EXPECT_EQ(com::ReadInviteToMatchPush(table, doc->root), c.read) << c.text;
    EXPECT_EQ(comTableInfo::GetMatchId(table).GetValue(), c.matchId) << c.text;
    EXPECT_EQ(comTableInfo::GetServerId(table).GetValue(), c.serverId) << c.text;
  }
}

TEST_F(PushDocuments, PartyInvite) {
  struct Case {
    const char* text;
    bool read;
    const char* address;
    u64 partyId;  // 1: not set
  } cases[] = {
      {R"([ "Quill" [ "10.0.0.3" 4300 "12345678901" ] ])", true, "10.0.0.3", 12345678901ull},
      {R"([ "Quill" [ "10.0.0.3" 4300 "" ] ])", true, "10.0.0.3", 0},
      {R"([ "Quill" [ "10.0.0.3" 4300 "-1" ] ])", true, "10.0.0.3", 1},
      {R"([ "Quill" [ "10.0.0.3" 4300 "123456789012345678901234567890" ] ])", true, "10.0.0.3", 0},
      {R"([ "Quill" [ "10.0.0.3" 4300 "1" ] "extra" ])", false, "", 1},
      {R"([ "Quill" [ "10.0.0.3" 4300 ] ])", false, "", 1},
      {R"({ .InviteParty 1 })", false, "", 1},
  };
  for (const Case& c : cases) {
    auto doc = Doc(c.text);
    CPropTable table = Table();
    comTableInfo::SetPartyId(table, qotNetInt64(1ull));
    EXPECT_EQ(com::ReadPartyInvitePush(table, doc->root), c.read) << c.text;
    EXPECT_STREQ(comTableInfo::GetServerAddr(table), c.address) << c.text;
    EXPECT_EQ(comTableInfo::GetPartyId(table).GetValue(), c.partyId) << c.text;
  }
  // An address from outside keeps at most 255 characters.
  auto doc = Doc(R"([ "Quill" [ ")" + std::string(1000, 'a') + R"(" 1 "2" ] ])");
  CPropTable table = Table();
  ASSERT_TRUE(com::ReadPartyInvitePush(table, doc->root));
  EXPECT_EQ(std::strlen(comTableInfo::GetServerAddr(table)), com::kMaxAccountText);
}

}  // namespace
