// The remote-debug protocol over real loop-back connections: the server's version answer and
// subscriptions (its secret, its bounds), server services that talk to their subscribers only and
// replay their ring after the answer, the client's results, the published name, and the start-up
// from the configuration.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "com/debug/CDebugMgr_NetClient.h"
#include "com/debug/CDebugMgr_NetServer.h"
#include "com/debug/DebugServerStartup.h"
#include "qot/debug/CDebugService.h"
#include "qot/debug/CRegistryDebugService.h"
#include "qot/mem/CreateObjects.h"
#include "qot/modules/CCommandLine.h"
#include "qot/net/CNetConnection.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/resLock.h"
#include "DebugNetTest.h"

namespace {
using namespace qoz;
using namespace qoz::qot::dbg;
using qot::HashStringNS;

constexpr char kPortVariable[] = "QOZ_DEBUG_SERVER_PORT";

// A buffered server service that records the raw messages its handler hears.
struct TService : CDebugService_Server {
  std::vector<std::string> heard;
  void OnPing(qotNetConnection&, const u8* bytes, s32 size) {
    heard.emplace_back(reinterpret_cast<const char*>(bytes), size_t(size));
  }
};

// Names come back as interned ids, in the spelling the string table met first.
std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// What reaches the client: version results, subscription answers, service messages in order.
struct TClientSide {
  std::vector<u32> results;
  std::vector<std::string> lines;
  void OnResult(u32 r) { results.push_back(r); }
  void OnAnswer(qotNetConnection&, resLock& root) {
    const resLock list = root.DictFind("Services");
    for (u32 i = 0; i < list.GetSize(); ++i)
      lines.push_back(std::string("answer ") + Lower(list.Item(i).DictFind("Service").AsString("")) + "=" +
                      std::to_string(list.Item(i).DictFind("Suscribed").AsInt(-1)));
  }
  void OnLine(qotNetConnection&, const u8* bytes, s32 size) {
    lines.emplace_back(reinterpret_cast<const char*>(bytes), size_t(size));
  }
};

// The "MsgSuscribe" payload: {"Services": [names], "Secret": secret}.
bool Subscribe(CDebugMgr_NetClient& client, const std::vector<std::string>& names, const char* secret = nullptr) {
  res::EditRes edit;
  res::CEditResRef root = edit.GetRoot();
  res::CEditResRef list = edit.NewCell(res::TYPE_ARRAY);
  for (const std::string& name : names) list.Add(res::StrData(name.c_str()));
  root.AddPairCell(HashStringNS("Services"), list);
  if (secret) root.AddPair(HashStringNS("Secret"), res::StrData(secret));
  res::CRes* resource = cfg::CreateObject<res::CRes>(0, cfg::TMemoryMonitorInfo(), true);
  resource->AddRef();
  const bool ok = res::EditRes::ToRes(edit, *resource);
  if (ok) client.SendResToAll(client.GetMsgDescRes("MsgSuscribe"), *resource, 0);
  resource->ReleaseRef();
  return ok;
}

struct DebugServerTest : test::DebugNetTest {
  // A client connected to the server, its version checked, its handlers set.
  void Connect(CDebugMgr_NetClient& client, u16 port, TClientSide& side) {
    ASSERT_TRUE(client.Init());
    ASSERT_TRUE(client.Connect("127.0.0.1", port, CDebugMgr_NetClient::TResultDelegate(&side, &TClientSide::OnResult)));
    client.RegisterResHandler("MsgSuscribeResponse", TResHandler(&side, &TClientSide::OnAnswer), nullptr);
    client.RegisterRawHandler("LogLine", TRawHandler(&side, &TClientSide::OnLine), nullptr);
    ASSERT_TRUE(Pump([&] { return !side.results.empty(); }, 5000));
  }
};

TEST(DebugServiceName, PiecesThatDoNotFitWholeAreLeftOut) {
  char name[CDebugMgr_NetServer::kServiceNameSize];
  const struct {
    std::string publish;
    std::string expected;
  } cases[] = {
      {"", "Iphone-box-Quillbrawler"},
      {"desk", "desk-Iphone-box-Quillbrawler"},
      {std::string(511, 'p'), std::string(511, 'p')},
      {std::string(512, 'p'), "-Iphone-box-Quillbrawler"},
  };
  for (const auto& c : cases) {
    CDebugMgr_NetServer::BuildServiceName(name, c.publish.c_str(), "Iphone-box", "Quillbrawler");
    EXPECT_EQ(std::string(name), c.expected) << c.publish.size();
  }
}

TEST(DebugVersionReply, IsReadWithinItsPayloadAndComparedWithoutCase) {
  const HashStringNS own("Build7");
  const std::string unterminated(40, 'x');
  const struct {
    std::string payload;
    u32 expected;
  } cases[] = {
      {std::string("Build7\0junk", 11), CDebugMgr_NetClient::eConnected},
      {std::string("BUILD7", 6), CDebugMgr_NetClient::eConnected},
      {std::string("Build8\0", 7), CDebugMgr_NetClient::eOtherVersion},
      {"", CDebugMgr_NetClient::eOtherVersion},
      {unterminated, CDebugMgr_NetClient::eOtherVersion},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CDebugMgr_NetClient::CheckVersionReply(reinterpret_cast<const u8*>(c.payload.data()),
                                                     s32(c.payload.size()), own),
              c.expected)
        << c.payload;
  EXPECT_EQ(CDebugMgr_NetClient::CheckVersionReply(nullptr, 0, HashStringNS()), CDebugMgr_NetClient::eConnected);
}

// A ring of 200 slots keeps the last 199 messages; a late subscriber gets them after the answer,
// oldest first; a service without a ring replays nothing; disabling forgets the subscribers.
TEST_F(DebugServerTest, SubscribersGetTheRingAfterTheAnswerAndOnlyTheyHearTheService) {
  for (const int sent : {5, 199, 250}) {
    CDebugMgr_NetServer server;
    ASSERT_TRUE(server.Init(0));
    TService log;
    ASSERT_TRUE(log.Attach(&server, HashStringNS("Log"), true));
    log.SetEnabled(true);
    TService screen;
    ASSERT_TRUE(screen.Attach(&server, HashStringNS("Screen"), false));
    screen.SetEnabled(true);
    const qotNetMsgDesc line = log.GetMsgDesc("LogLine", nullptr);
    for (int i = 0; i < sent; ++i) {
      const std::string text = "line " + std::to_string(i) + std::string(size_t(i % 3) * 40, '.');
      log.SendRawToAll(line, text.data(), s32(text.size()), 0);
      screen.SendRawToAll(line, "screen", 6, 0);
    }
    EXPECT_EQ(log.GetBufferedCount(), std::min(sent, 199));
    EXPECT_EQ(screen.GetBufferedCount(), 0);

    TClientSide side;
    CDebugMgr_NetClient client;
    Connect(client, server.GetPort(), side);
    ASSERT_EQ(side.results, std::vector<u32>({CDebugMgr_NetClient::eConnected}));
    // Twice: listed once, answered twice, replayed twice.
    ASSERT_TRUE(Subscribe(client, {"log", "", "Log", "Screen", "Missing"}));
    const size_t replayed = size_t(std::min(sent, 199));
    ASSERT_TRUE(Pump([&] { return side.lines.size() >= 4 + 2 * replayed; }, 5000)) << side.lines.size();
    EXPECT_EQ(side.lines[0], "answer log=1");
    EXPECT_EQ(side.lines[1], "answer log=1");
    EXPECT_EQ(side.lines[2], "answer screen=1");
    EXPECT_EQ(side.lines[3], "answer missing=0");
    EXPECT_EQ(log.GetSubscribers().size(), 1u);
    const int first = sent - int(replayed);
    EXPECT_EQ(side.lines[4].substr(0, side.lines[4].find('.')), "line " + std::to_string(first));
    EXPECT_EQ(side.lines[4 + replayed - 1].substr(0, side.lines[4 + replayed - 1].find('.')),
              "line " + std::to_string(sent - 1));
    EXPECT_EQ(side.lines[4 + replayed], side.lines[4]);

    log.SetEnabled(false);
    EXPECT_TRUE(log.GetSubscribers().empty());
    log.SetEnabled(true);
    EXPECT_TRUE(log.GetSubscribers().empty());
    client.Disconnect();
  }
}

TEST_F(DebugServerTest, AServiceHearsOnlyItsSubscribers) {
  CDebugMgr_NetServer server;
  ASSERT_TRUE(server.Init(0));
  TService command;
  ASSERT_TRUE(command.Attach(&server, HashStringNS("Command"), false));
  command.SetEnabled(true);
  command.RegisterRawHandler("RemoteCommand", TRawHandler(&command, &TService::OnPing));
  TClientSide side;
  CDebugMgr_NetClient client;
  Connect(client, server.GetPort(), side);
  const qotNetMsgDesc remote = client.GetMsgDesc("RemoteCommand", nullptr);
  client.SendRawToAll(remote, "before", 6, 0);
  Run(200);
  EXPECT_TRUE(command.heard.empty());
  ASSERT_TRUE(Subscribe(client, {"Command"}));
  ASSERT_TRUE(Pump([&] { return !side.lines.empty(); }));
  client.SendRawToAll(remote, "after", 5, 0);
  ASSERT_TRUE(Pump([&] { return !command.heard.empty(); }));
  EXPECT_EQ(command.heard, std::vector<std::string>({"after"}));
}

TEST_F(DebugServerTest, ASecretIsNeededWhenSetAndARefusedClientIsClosed) {
  TDebugServerSettings settings;
  std::snprintf(settings.mSecret, sizeof settings.mSecret, "%s", "open sesame");
  const char* const givens[] = {"open sesame", "open sesamE", "", nullptr};
  for (const char* given : givens) {
    CDebugMgr_NetServer server;
    server.Configure(settings);
    ASSERT_TRUE(server.Init(0));
    TService log;
    ASSERT_TRUE(log.Attach(&server, HashStringNS("Log"), true));
    log.SetEnabled(true);
    TClientSide side;
    CDebugMgr_NetClient client;
    Connect(client, server.GetPort(), side);
    ASSERT_TRUE(Subscribe(client, {"Log"}, given));
    ASSERT_TRUE(Pump([&] { return !side.lines.empty(); }));
    const bool right = given && std::string(given) == "open sesame";
    EXPECT_EQ(side.lines[0], right ? "answer log=1" : "answer log=0") << (given ? given : "(none)");
    if (!right) EXPECT_TRUE(Pump([&] { return side.results.size() > 1; })) << "the refused client stays";
    EXPECT_EQ(log.GetSubscribers().size(), right ? 1u : 0u);
  }
}

TEST_F(DebugServerTest, OversizedSubscriptionsGetNoAnswer) {
  CDebugMgr_NetServer server;
  ASSERT_TRUE(server.Init(0));
  TService log;
  ASSERT_TRUE(log.Attach(&server, HashStringNS("Log"), false));
  log.SetEnabled(true);
  TClientSide side;
  CDebugMgr_NetClient client;
  Connect(client, server.GetPort(), side);
  ASSERT_TRUE(Subscribe(client, std::vector<std::string>(65, "Log")));
  ASSERT_TRUE(Subscribe(client, {std::string(256, 'n')}));
  // The largest legitimate requests are answered.
  ASSERT_TRUE(Subscribe(client, {std::string(255, 'n')}));
  ASSERT_TRUE(Subscribe(client, std::vector<std::string>(64, "Log")));
  ASSERT_TRUE(Pump([&] { return side.lines.size() >= 65; }));
  EXPECT_EQ(side.lines[0], "answer " + std::string(255, 'n') + "=0");
  EXPECT_EQ(side.lines.size(), 65u);
}

TEST_F(DebugServerTest, ClientResultsAndAVersionThatDiffers) {
  CDebugMgr_NetServer server;
  ASSERT_TRUE(server.Init(0));
  const u16 port = server.GetPort();
  server.SetName(HashStringNS("another build"));
  TClientSide side;
  CDebugMgr_NetClient client;
  Connect(client, port, side);
  EXPECT_EQ(side.results, std::vector<u32>({CDebugMgr_NetClient::eOtherVersion}));
  // Nothing listens there any more: the connection cannot be made.
  server.Shutdown();
  side.results.clear();
  ASSERT_TRUE(client.Connect("127.0.0.1", port, CDebugMgr_NetClient::TResultDelegate(&side, &TClientSide::OnResult)));
  ASSERT_TRUE(Pump([&] { return !side.results.empty(); }, 20000));
  EXPECT_EQ(side.results[0], CDebugMgr_NetClient::eCouldNotConnect);
}

// The listener reports that it failed: the next frame listens again (its socket option cleared),
// and a client reaches the new listener and subscribes; clients of the old one stay listed. The
// services still hear their messages and send with the descriptions they kept.
TEST_F(DebugServerTest, AFailedListenerIsMadeAgainOnTheNextFrame) {
  CDebugMgr_NetServer server;
  ASSERT_TRUE(server.Init(0));
  EXPECT_EQ(server.GetListenOption(), 1);
  TService log;
  ASSERT_TRUE(log.Attach(&server, HashStringNS("Log"), false));
  log.SetEnabled(true);
  const qotNetMsgDesc ping = log.RegisterRawHandler("Ping", TRawHandler(&log, &TService::OnPing));
  const qotNetMsgDesc line = log.GetMsgDesc("LogLine", nullptr);
  TClientSide first;
  CDebugMgr_NetClient early;
  Connect(early, server.GetPort(), first);
  ASSERT_TRUE(Pump([&] { return server.GetClients().size() == 1; }));
  const qotNetConnection failed = server.GetConnection();
  failed.Get()->Notify(NetConnection::eResult_CouldNotConnect);
  EXPECT_EQ(server.GetState(), CDebugMgr_NetServer::eState_ListenFailed);
  ASSERT_TRUE(Pump([&] { return server.GetState() == CDebugMgr_NetServer::eState_Listening; }));
  EXPECT_NE(server.GetConnection(), failed);
  EXPECT_EQ(server.GetListenOption(), 0);
  EXPECT_EQ(server.GetClients().size(), 1u);
  TClientSide side;
  CDebugMgr_NetClient client;
  Connect(client, server.GetPort(), side);
  EXPECT_EQ(side.results, std::vector<u32>({CDebugMgr_NetClient::eConnected}));
  ASSERT_TRUE(Subscribe(client, {"Log"}));
  ASSERT_TRUE(Pump([&] { return !side.lines.empty(); }));
  EXPECT_EQ(side.lines[0], "answer log=1");
  client.SendRawToAll(client.GetMsgDesc("Ping", nullptr), "ping", 4, 0);
  EXPECT_TRUE(Pump([&] { return !log.heard.empty(); }));
  log.SendRawToAll(line, "line", 4, 0);
  EXPECT_TRUE(Pump([&] { return side.lines.size() > 1; }));
  log.UnregisterRawHandler(ping, TRawHandler(&log, &TService::OnPing));
  EXPECT_TRUE(server.GetRawResponses().empty());
}

// The publication's "Dbg_Services" names the enabled services, in order, and follows each change.
TEST_F(DebugServerTest, ThePublicationListsTheEnabledServices) {
  CDebugMgr_NetServer server;
  ASSERT_TRUE(server.Init(0));
  TService log, screen;
  ASSERT_TRUE(log.Attach(&server, HashStringNS("Log"), false));
  ASSERT_TRUE(screen.Attach(&server, HashStringNS("Screen"), false));
  server.PublishService("desk", "Quillbrawler");
  ASSERT_TRUE(server.GetPublished().IsValid());
  auto listed = [&] {
    std::vector<std::string> names;
    qotNetService published = server.GetPublished();
    CPropTable* desc = published.GetDesc();
    const auto* list = desc ? desc->FindValue<dtl::vector<HashStringNS>>(HashStringNS("Dbg_Services")) : nullptr;
    if (list)
      for (const HashStringNS& name : *list) names.push_back(Lower(name.c_str()));
    return names;
  };
  EXPECT_EQ(listed(), std::vector<std::string>());
  screen.SetEnabled(true);
  log.SetEnabled(true);
  EXPECT_EQ(listed(), (std::vector<std::string>{"log", "screen"}));
  screen.SetEnabled(false);
  EXPECT_EQ(listed(), std::vector<std::string>{"log"});
  // The two republishing operations only refresh the list.
  screen.CDebugService::SetEnabled(true);
  server.OnServiceAdded();
  EXPECT_EQ(listed(), (std::vector<std::string>{"log", "screen"}));
  log.CDebugService::SetEnabled(false);
  server.OnServiceRemoved();
  EXPECT_EQ(listed(), std::vector<std::string>{"screen"});
}

// The client's result per event of its connection: lost (1, 2) gives 2, failed or closed (3, 4, 9)
// gives 1, the others nothing; a server that goes away closes the connection (1).
TEST_F(DebugServerTest, ClientResultsPerConnectionEvent) {
  auto server = std::make_unique<CDebugMgr_NetServer>();
  ASSERT_TRUE(server->Init(0));
  TClientSide side;
  CDebugMgr_NetClient client;
  Connect(client, server->GetPort(), side);
  ASSERT_EQ(side.results, std::vector<u32>({CDebugMgr_NetClient::eConnected}));
  const struct {
    NetConnection::EResult event;
    std::vector<u32> results;
  } cases[] = {
      {NetConnection::eResult_Lost, {CDebugMgr_NetClient::eLost}},
      {NetConnection::eResult_Broken, {CDebugMgr_NetClient::eLost}},
      {NetConnection::eResult_Error, {CDebugMgr_NetClient::eCouldNotConnect}},
      {NetConnection::eResult_CouldNotConnect, {CDebugMgr_NetClient::eCouldNotConnect}},
      {NetConnection::eResult_Incompatible, {CDebugMgr_NetClient::eCouldNotConnect}},
      {NetConnection::eResult_NewClient, {}},
      {NetConnection::eResult_ClientLost, {}},
  };
  for (const auto& c : cases) {
    side.results.clear();
    client.GetConnection().Get()->Notify(c.event);
    EXPECT_EQ(side.results, c.results) << int(c.event);
  }
  side.results.clear();
  server.reset();
  ASSERT_TRUE(Pump([&] { return !side.results.empty(); }, 20000));
  EXPECT_EQ(side.results[0], CDebugMgr_NetClient::eCouldNotConnect);
}

TEST_F(DebugServerTest, BeyondLoopBackOnlyWithASecret) {
  TDebugServerSettings settings;
  std::snprintf(settings.mBind, sizeof settings.mBind, "%s", "0.0.0.0");
  CDebugMgr_NetServer server;
  server.Configure(settings);
  EXPECT_FALSE(server.Init(0));
  EXPECT_NE(std::string(server.GetStartError()).find("Secret"), std::string::npos);
  std::snprintf(settings.mSecret, sizeof settings.mSecret, "%s", "s");
  server.Configure(settings);
  EXPECT_TRUE(server.Init(0));
}

// The start-up keeps the server only with "Dbg_Server" and without "Dbg_Client"; the configured
// services are made by the registry, "Log" in any case is the one already there, always made and
// enabled by the start-up.
// "Publish" 0 leaves the publication out and changes nothing else.
TEST_F(DebugServerTest, StartUpFollowsTheConfiguration) {
  const struct {
    const char* config;
    bool kept;
    bool logEnabled;
    u32 services;
    bool published;
  } cases[] = {
      {R"({})", false, false, 0, false},
      {R"({"Dbg_Server":{}, "Dbg_Client":{}})", false, false, 0, false},
      {R"({"Dbg_Server":{"PublishName":"desk"}})", true, true, 1, true},
      {R"({"Dbg_Server":{"PublishName":"desk", "Publish":0}})", true, true, 1, false},
      {R"({"Dbg_Server":{"Publish":1}})", true, true, 1, true},
      {R"({"Dbg_Server":{"Services":{"LOG":{"Enabled":0}, "Unknown":{"Enabled":1}, "Screen":{"Enabled":1}}}})", true,
       false, 2, true},
      {R"({"Dbg_Server":{"Publish":0, "Services":{"Command":{"Enabled":1, "Params":5}}}})", true, true, 2, false},
  };
  for (const auto& c : cases) {
    res::EditRes edit;
    ASSERT_EQ(qot::JSONToEditRes(&edit, c.config), 1);
    res::CRes* flat = cfg::CreateObject<res::CRes>(0, cfg::TMemoryMonitorInfo(), true);
    flat->AddRef();
    ASSERT_TRUE(res::EditRes::ToRes(edit, *flat));
    // Read back as a loaded document is, through its serialised form.
    res::CRes* resource = cfg::CreateObject<res::CRes>(0, cfg::TMemoryMonitorInfo(), true);
    resource->AddRef();
    ASSERT_TRUE(qotNetData::CreateFromRes(*flat, 0, false).ToRes(*resource));
    flat->ReleaseRef();
    const resLock config(resource);
    ASSERT_EQ(config.GetType(), u32(res::TYPE_DICT)) << c.config;
    qot::CCommandLine commandLine;
    char error[160] = {};
    ASSERT_TRUE(CreateDebugServer(commandLine, config, error, sizeof error)) << error;
    ASSERT_NE(GetCurrentRegistry(), nullptr);
    ASSERT_EQ(GetServerServices()->size(), 1u);
    EXPECT_TRUE((*GetServerServices())[0]->IsEnabled());
    EXPECT_NE(GetDebugServer()->GetPort(), 0);
    ConfigureDebugServer("Quillbrawler", config);
    EXPECT_EQ(GetDebugServer() != nullptr, c.kept) << c.config;
    EXPECT_EQ(GetCurrentDebugMgr() != nullptr, c.kept);
    if (c.kept) {
      ASSERT_EQ(GetServerServices()->size(), c.services) << c.config;
      EXPECT_EQ((*GetServerServices())[0]->GetName(), HashStringNS("Log"));
      EXPECT_EQ((*GetServerServices())[0]->IsEnabled(), c.logEnabled) << c.config;
      if (c.services > 1) EXPECT_TRUE((*GetServerServices())[1]->IsEnabled());
      EXPECT_EQ(GetDebugServer()->GetPublished().IsValid(), c.published) << c.config;
    }
    DestroyDebugServices();
    EXPECT_EQ(GetCurrentRegistry(), nullptr);
    resource->ReleaseRef();
  }
}

// The client half of the program's test: connects to a running program's debug server, checks the
// version and asks for the five services.
TEST_F(DebugServerTest, DISABLED_ProgramPeer) {
  const char* port = std::getenv(kPortVariable);
  ASSERT_NE(port, nullptr);
  TClientSide side;
  CDebugMgr_NetClient client;
  Connect(client, u16(std::atoi(port)), side);
  ASSERT_EQ(side.results.size(), 1u);
  std::printf("version result: %u\n", side.results[0]);
  ASSERT_TRUE(Subscribe(client, {"Log", "Bindings", "RemoteInput", "Screen", "Command"}));
  ASSERT_TRUE(Pump([&] { return side.lines.size() >= 5; }, 5000));
  for (const std::string& line : side.lines) std::printf("%s\n", line.c_str());
  client.Disconnect();
}

}  // namespace
