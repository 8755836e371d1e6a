// The debug manager core: services in attach order, handlers per message name dispatched only to
// enabled owners, the send-flag map, the registry of service kinds, and two managers in two
// processes exchanging raw and property-table messages over a loop-back connection.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "qot/debug/CDebugMgr_Net.h"
#include "qot/debug/CDebugService.h"
#include "qot/debug/CRegistryDebugService.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CPropTable.h"
#include "qot/ptable/CUtilTypes.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/UtilTypesFill.h"
#include "res/resLock.h"
#include "support/NetPumpTest.h"
#include "support/PeerProcesses.h"

namespace {
using namespace qoz;
using namespace qoz::qot::dbg;
using qot::HashStringNS;

// A service that counts what reaches it.
struct TService : CDebugService {
  std::vector<std::string>* log = nullptr;
  std::string tag;
  int subscribed = 0;
  int notified = 0;
  int updates = 0;
  TService* removeOnUpdate = nullptr;
  int Subscribe(qotNetConnection&) override { return ++subscribed; }
  void OnSubscribed(qotNetConnection&) override { ++notified; }
  void Update() override {
    ++updates;
    if (log) log->push_back(tag);
    if (removeOnUpdate) removeOnUpdate->Detach();
  }
};

// Messages as the raw handlers see them.
struct TInbox {
  std::vector<std::string> texts;
  std::vector<qotNetConnection> from;
  void On(qotNetConnection& c, const u8* bytes, s32 size) {
    texts.emplace_back(reinterpret_cast<const char*>(bytes ? bytes : reinterpret_cast<const u8*>("")),
                       bytes ? size_t(size) : 0);
    from.push_back(c);
  }
  TRawHandler Handler() { return TRawHandler(this, &TInbox::On); }
};

struct DebugMgrTest : test::NetPumpTest {
  qotNetConnection listener;
  void SetUp() override {
    NetPumpTest::SetUp();
    ASSERT_TRUE(CreatePropHolder());
    // After the string table is up: the catalogue keys its types by interned names.
    types = std::make_unique<qot::CUtilTypes>();
    res::FillUtilTypes(*types);
    ASSERT_TRUE(listener.Listen(0, qotNetConnection::TResultDelegate(), 0));
  }
  void TearDown() override {
    listener.Reset();
    types.reset();
    NetPumpTest::TearDown();
  }
  // A manager on the listening connection, as the server manager sets it up.
  bool Start(CDebugMgr_Net& manager) {
    if (!manager.Init()) return false;
    manager.SetConnection(listener);
    return true;
  }
  // What a connection would hand the manager for a message of that description.
  static void Deliver(CDebugMgr_Net& manager, const qotNetMsgDesc& desc, const qotNetData& data) {
    const u8 header[8] = {u8(desc.GetId()), u8(desc.GetId() >> 8)};
    qotNetResponseParams params;
    params.mHeader = header;
    params.mData = data;
    params.mDesc = desc;
    manager.Dispatch(&params);
  }
  static qotNetData Text(const std::string& s) {
    return qotNetData::CreateWithData(nullptr, qot::kNetDataVariable, s.data(), s32(s.size()));
  }
  static bool CarriesDispatcher(CDebugMgr_Net& manager, const qotNetMsgDesc& desc) {
    const TNetMsgHandler dispatcher(&manager, &CDebugMgr_Net::Dispatch);
    for (const TNetMsgHandler& h : *desc.GetHandlers())
      if (h == dispatcher) return true;
    return false;
  }
  std::unique_ptr<qot::CUtilTypes> types;
};

TEST(DebugSendFlags, MapBitsZeroOneTwoToOneTwoZero) {
  const u32 cases[][2] = {{0, 0}, {1, 2}, {2, 4}, {4, 1}, {7, 7}, {8, 0}, {0xFF, 7}, {5, 3}};
  for (const auto& c : cases) EXPECT_EQ(ToNetSendFlags(c[0]), c[1]) << c[0];
}

TEST_F(DebugMgrTest, TwoHandlersOneRemovedTheOtherKeepsReceivingBothRemovedTakeTheDispatcher) {
  CDebugMgr_Net manager;
  ASSERT_TRUE(Start(manager));
  TInbox a, b;
  const qotNetMsgDesc desc = manager.RegisterRawHandler("MsgLogLine", a.Handler(), nullptr);
  ASSERT_TRUE(desc.IsValid());
  EXPECT_TRUE(manager.RegisterRawHandler("MsgLogLine", b.Handler(), nullptr) == desc);
  ASSERT_EQ(manager.GetRawResponses().size(), 1u);
  EXPECT_TRUE(CarriesDispatcher(manager, desc));

  Deliver(manager, desc, Text("one"));
  manager.UnregisterRawHandler(desc, a.Handler());
  Deliver(manager, desc, Text("two"));
  EXPECT_EQ(a.texts, std::vector<std::string>({"one"}));
  EXPECT_EQ(b.texts, std::vector<std::string>({"one", "two"}));
  EXPECT_TRUE(CarriesDispatcher(manager, desc));

  manager.UnregisterRawHandler(desc, b.Handler());
  EXPECT_TRUE(manager.GetRawResponses().empty());
  EXPECT_FALSE(CarriesDispatcher(manager, desc));
  Deliver(manager, desc, Text("three"));
  EXPECT_EQ(b.texts.size(), 2u);
}

TEST_F(DebugMgrTest, DisabledOwnerGetsNothingAndAGoneOwnerLeavesItsMessagesDropped) {
  CDebugMgr_Net manager;
  ASSERT_TRUE(Start(manager));
  TInbox inbox;
  auto* service = new TService;
  ASSERT_TRUE(service->Attach(&manager, HashStringNS("Log")));
  const qotNetMsgDesc desc = service->RegisterRawHandler("MsgLogLine", inbox.Handler());
  Deliver(manager, desc, Text("while disabled"));
  EXPECT_TRUE(inbox.texts.empty());
  service->SetEnabled(true);
  Deliver(manager, desc, Text("enabled"));
  EXPECT_EQ(inbox.texts, std::vector<std::string>({"enabled"}));
  // The owner goes away without taking its handler: its message is dropped, not delivered to a
  // handler nobody vouches for, and nothing asks the gone service anything.
  delete service;
  Deliver(manager, desc, Text("after"));
  EXPECT_EQ(inbox.texts.size(), 1u);
}

TEST_F(DebugMgrTest, UnknownIdsAndBadPayloadsAreDropped) {
  CDebugMgr_Net manager;
  ASSERT_TRUE(Start(manager));
  int tables = 0, resources = 0;
  struct TCounter {
    int* n;
    void Table(qotNetConnection&, CPropTable&) { ++*n; }
    void Res(qotNetConnection&, resLock&) { ++*n; }
  } tableCounter{&tables}, resCounter{&resources};
  const qotNetMsgDesc tableDesc =
      manager.RegisterPropTableHandler("MsgTable", TPropTableHandler(&tableCounter, &TCounter::Table), nullptr);
  const qotNetMsgDesc resDesc = manager.RegisterResHandler("MsgRes", TResHandler(&resCounter, &TCounter::Res), nullptr);
  const std::string junk(64, '\x5A');
  Deliver(manager, tableDesc,
          qotNetData::CreateWithData(dtl::TypeId<CPropTable>::Get(), qot::kNetDataVariable, junk.data(), 64));
  Deliver(manager, resDesc,
          qotNetData::CreateWithData(dtl::TypeId<res::CRes>::Get(), qot::kNetDataVariable, junk.data(), 64));
  EXPECT_EQ(tables, 0);
  EXPECT_EQ(resources, 0);

  // A good table does arrive; a message whose id has no entry reaches nobody.
  CPropTable table;
  table.Add<u32>(HashStringNS("Frames"), 60u);
  Deliver(manager, tableDesc, qotNetData::CreateFromPropTable(table));
  EXPECT_EQ(tables, 1);
  TInbox inbox;
  manager.RegisterRawHandler("MsgLogLine", inbox.Handler(), nullptr);
  const qotNetMsgDesc other = manager.GetMsgDesc("MsgNobodyHandles", nullptr);
  Deliver(manager, other, Text("lost"));
  EXPECT_TRUE(inbox.texts.empty());
}

TEST_F(DebugMgrTest, HandlerRemovingItsNeighbourDuringADispatchStopsIt) {
  CDebugMgr_Net manager;
  ASSERT_TRUE(Start(manager));
  struct TPair {
    CDebugMgr_Net* manager;
    qotNetMsgDesc desc;
    int first = 0, second = 0;
    void First(qotNetConnection&, const u8*, s32) {
      ++first;
      manager->UnregisterRawHandler(desc, TRawHandler(this, &TPair::Second));
      manager->UnregisterRawHandler(desc, TRawHandler(this, &TPair::First));
    }
    void Second(qotNetConnection&, const u8*, s32) { ++second; }
  } pair{&manager, {}};
  pair.desc = manager.RegisterRawHandler("MsgLogLine", TRawHandler(&pair, &TPair::First), nullptr);
  manager.RegisterRawHandler("MsgLogLine", TRawHandler(&pair, &TPair::Second), nullptr);
  Deliver(manager, pair.desc, Text("x"));
  EXPECT_EQ(pair.first, 1);
  EXPECT_EQ(pair.second, 0);
  EXPECT_TRUE(manager.GetRawResponses().empty());
  EXPECT_FALSE(CarriesDispatcher(manager, pair.desc));
}

TEST_F(DebugMgrTest, ServicesSubscribeFirstOfANameNotifyAllUpdateInOrderAndSurviveShutdown) {
  CDebugMgr manager;
  EXPECT_EQ(manager.GetName(), HashStringNS());
  ASSERT_TRUE(manager.Init());
  std::vector<std::string> order;
  TService first, second, other;
  first.tag = "first", second.tag = "second", other.tag = "other";
  first.log = second.log = other.log = &order;
  ASSERT_TRUE(first.Attach(&manager, HashStringNS("Screen")));
  ASSERT_TRUE(second.Attach(&manager, HashStringNS("screen")));
  ASSERT_TRUE(other.Attach(&manager, HashStringNS("Log")));
  EXPECT_FALSE(first.IsEnabled());
  EXPECT_EQ(manager.FindService(HashStringNS("SCREEN")), &first);
  EXPECT_EQ(manager.FindService(HashStringNS("Bindings")), nullptr);

  qotNetConnection connection;
  EXPECT_EQ(manager.SubscribeService(HashStringNS("Screen"), connection), 0);  // disabled
  first.SetEnabled(true);
  second.SetEnabled(true);
  EXPECT_EQ(manager.SubscribeService(HashStringNS("Screen"), connection), 1);
  EXPECT_EQ(second.subscribed, 0);
  manager.NotifySubscribed(HashStringNS("Screen"), connection);
  EXPECT_EQ(first.notified + second.notified, 2);
  EXPECT_EQ(other.notified, 0);

  // The manager's task runs the updates, in attach order; a service removed during the pass by
  // one before it is not updated.
  Run(3);
  ASSERT_GE(order.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 3),
            std::vector<std::string>({"first", "second", "other"}));
  order.clear();
  first.removeOnUpdate = &second;
  manager.UpdateServices();
  EXPECT_EQ(order, std::vector<std::string>({"first", "other"}));
  EXPECT_FALSE(second.IsAttached());
  EXPECT_EQ(manager.GetServiceCount(), 2u);

  manager.Shutdown();
  EXPECT_EQ(manager.GetServiceCount(), 0u);
  EXPECT_EQ(manager.FindService(HashStringNS("Log")), nullptr);
  // Nothing was destroyed: the services still know their manager until they detach.
  EXPECT_EQ(other.GetManager(), &manager);
  EXPECT_TRUE(other.IsAttached());
}

TEST_F(DebugMgrTest, AttachNeedsAManagerAndANameAndAManagerGoneLeavesItsServicesDetached) {
  TService service;
  CDebugMgr manager;
  EXPECT_FALSE(service.Attach(&manager, HashStringNS("")));
  EXPECT_FALSE(service.IsAttached());
  EXPECT_FALSE(service.IsEnabled());
  EXPECT_EQ(service.GetManager(), nullptr);
  EXPECT_FALSE(service.Attach(nullptr, HashStringNS("Log")));
  EXPECT_EQ(manager.GetServiceCount(), 0u);

  TService survivor;
  {
    CDebugMgr shortLived;
    ASSERT_TRUE(survivor.Attach(&shortLived, HashStringNS("Log")));
    survivor.SetEnabled(true);
  }
  EXPECT_FALSE(survivor.IsAttached());
  EXPECT_EQ(survivor.GetManager(), nullptr);
  EXPECT_FALSE(survivor.IsEnabled());
  // A second attach moves the service: the first manager lists it no longer.
  CDebugMgr a, b;
  ASSERT_TRUE(survivor.Attach(&a, HashStringNS("Log")));
  ASSERT_TRUE(survivor.Attach(&b, HashStringNS("Log")));
  EXPECT_EQ(a.GetServiceCount(), 0u);
  EXPECT_EQ(b.GetServiceCount(), 1u);
}

CDebugService* MakeCommand(CDebugMgr* manager) {
  auto* service = new CDebugService_Server;
  if (service->Attach(manager, HashStringNS("Command"))) return service;
  delete service;
  return nullptr;
}

TEST_F(DebugMgrTest, RegistryKnowsFiveKindsAndCreatesOnlyWhereACreatorIsSet) {
  CRegistryDebugService registry;
  ASSERT_TRUE(registry.Init());
  ASSERT_TRUE(registry.Init());
  ASSERT_EQ(registry.GetKinds().size(), 5u);
  const char* names[] = {"Log", "Bindings", "RemoteInput", "Screen", "Command"};
  for (u32 i = 0; i < 5; ++i) EXPECT_EQ(registry.GetKinds()[i].mName, HashStringNS(names[i]));

  CDebugMgr manager;
  for (const char* name : names) {
    EXPECT_EQ(registry.CreateServer(HashStringNS(name), &manager), nullptr) << name;
    EXPECT_EQ(registry.CreateClient(HashStringNS(name), &manager), nullptr) << name;
  }
  ASSERT_TRUE(registry.SetCreators(HashStringNS("Command"), CRegistryDebugService::TCreator(),
                                   CRegistryDebugService::TCreator(&MakeCommand)));
  EXPECT_FALSE(registry.SetCreators(HashStringNS("Unknown"), {}, {}));
  CDebugService* command = registry.CreateServer(HashStringNS("command"), &manager);
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(manager.FindService(HashStringNS("Command")), command);
  EXPECT_EQ(registry.CreateClient(HashStringNS("Command"), &manager), nullptr);
  registry.Shutdown();
  EXPECT_FALSE(registry.IsInitialised());
  EXPECT_EQ(registry.GetKinds().size(), 5u);
  delete command;
  EXPECT_EQ(manager.GetServiceCount(), 0u);
}

// ---- Two processes ------------------------------------------------------------------------------

constexpr const char* kPortVariable = "QOZ_DBG_PEER_PORT";

// The tool side: connects, asks with "MsgPing" and reports the raw answer and the table it gets.
TEST_F(DebugMgrTest, DISABLED_ToolPeer) {
  const char* port = std::getenv(kPortVariable);
  ASSERT_NE(port, nullptr);
  CDebugMgr_Net manager;
  ASSERT_TRUE(manager.Init());
  manager.SetName(HashStringNS("ToolPeer"));
  qotNetConnection connection;
  bool connected = false;
  struct TOnResult {
    bool* connected;
    void On(qotNetConnection&, qotNetConnection&, NetConnection::EResult r) {
      if (r == NetConnection::eResult_Connected) *connected = true;
    }
  } onResult{&connected};
  ASSERT_TRUE(connection.Connect("127.0.0.1", u32(std::atoi(port)), {&onResult, &TOnResult::On}, false));
  manager.SetConnection(connection);
  TInbox pongs;
  manager.RegisterRawHandler("MsgPong", pongs.Handler(), nullptr);
  u32 frames = 0;
  struct TTable {
    u32* frames;
    void On(qotNetConnection&, CPropTable& table) { table.GetValue(HashStringNS("Frames"), *frames); }
  } onTable{&frames};
  manager.RegisterPropTableHandler("MsgStats", TPropTableHandler(&onTable, &TTable::On), nullptr);
  ASSERT_TRUE(Pump([&] { return connected; }, 5000));
  const std::string ping = "ping from the tool";
  manager.SendRaw(manager.GetMsgDesc("MsgPing", nullptr), ping.data(), s32(ping.size()), connection, 1);
  ASSERT_TRUE(Pump([&] { return !pongs.texts.empty() && frames != 0; }, 5000))
      << pongs.texts.size() << " pongs, frames " << frames;
  std::printf("pong: %s\nframes: %u\n", pongs.texts[0].c_str(), frames);
  connection.Reset();
  manager.Shutdown();
}

TEST_F(DebugMgrTest, TwoManagersInTwoProcessesExchangeTypedMessages) {
  CDebugMgr_Net manager;
  ASSERT_TRUE(Start(manager));
  ASSERT_TRUE(Pump([&] { return listener.GetPort() != 0; }));
  struct TServe {
    CDebugMgr_Net* manager;
    std::vector<std::string> pings;
    void On(qotNetConnection& from, const u8* bytes, s32 size) {
      pings.emplace_back(reinterpret_cast<const char*>(bytes), size_t(size));
      const std::string answer = "pong for " + pings.back();
      manager->SendRaw(manager->GetMsgDesc("MsgPong", nullptr), answer.data(), s32(answer.size()), from, 1);
      CPropTable stats;
      stats.Add<u32>(HashStringNS("Frames"), 1234u);
      manager->SendPropTable(manager->GetMsgDescPropTable("MsgStats"), stats, from, 0);
    }
  } serve{&manager, {}};
  manager.RegisterRawHandler("MsgPing", TRawHandler(&serve, &TServe::On), nullptr);

  const std::string out = ::testing::TempDir() + "debug_tool_peer.txt";
  test::TPeerProcess peer;
  peer.pid = test::SpawnPeer("DebugMgrTest.DISABLED_ToolPeer", kPortVariable,
                             {std::string(kPortVariable) + "=" + std::to_string(listener.GetPort())}, out);
  ASSERT_GT(peer.pid, 0);
  const bool ended = Pump([&] { return test::ReapPeer(peer); }, 20000);
  if (!ended) test::KillPeer(peer);
  const std::string report = test::ReadWholeFile(out);
  ASSERT_TRUE(ended) << report;
  EXPECT_TRUE(WIFEXITED(peer.status) && WEXITSTATUS(peer.status) == 0) << report;
  EXPECT_EQ(serve.pings, std::vector<std::string>({"ping from the tool"}));
  EXPECT_NE(report.find("pong: pong for ping from the tool\n"), std::string::npos) << report;
  EXPECT_NE(report.find("frames: 1234\n"), std::string::npos) << report;
}

}  // namespace
