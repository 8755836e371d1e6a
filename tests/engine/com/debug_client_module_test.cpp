// The debug client module against a real debug server on loop-back: its states from browsing to
// failed, the actions it raises, the subscription it asks for and what it takes of the answer, the
// published services followed, its two GUI providers, and the texts and answers it must not trust.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "com/debug/CDebugClientModule.h"
#include "com/debug/CDebugMgr_NetClient.h"
#include "com/debug/CDebugMgr_NetServer.h"
#include "com/debug/DebugServerStartup.h"
#include "com/zeroconf/CNetZeroConfServiceBrowserMCastImp.h"
#include "gut/CGameDataQuery.h"
#include "gut/CGameStates.h"
#include "gut/CSettings.h"
#include "qot/debug/CDebugService.h"
#include "qot/mem/CreateObjects.h"
#include "qot/modules/CCommandLine.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "support/AssertCapture.h"
#include "DebugNetTest.h"

namespace {

using namespace qoz;
using namespace qoz::qot::dbg;
using gut::CDebugClientModule;
using NS = qot::HashStringNS;

// A document from JSON text, read back as a loaded one is.
struct TDoc {
  res::CRes* resource = nullptr;
  explicit TDoc(const char* json) {
    res::EditRes edit;
    if (qot::JSONToEditRes(&edit, json) != 1) return;
    resource = cfg::CreateObject<res::CRes>(0, cfg::TMemoryMonitorInfo(), true);
    resource->AddRef();
    if (!res::EditRes::ToRes(edit, *resource)) {
      resource->ReleaseRef();
      resource = nullptr;
    }
  }
  ~TDoc() {
    if (resource) resource->ReleaseRef();
  }
  resLock Root() const { return resource ? resLock(resource) : resLock(); }
};

// A found service as the browser lists it.
qotNetServiceDesc Found(u64 id, const char* name, u16 port, const std::vector<const char*>* published) {
  qotNetServiceDesc desc;
  std::snprintf(desc.mHostName, sizeof desc.mHostName, "127.0.0.1");
  desc.mPort = port;
  desc.mName = NS(name);
  desc.mId = qotNetInt64(static_cast<unsigned long long>(id));
  if (published) {
    dtl::vector<NS> names;
    for (const char* n : *published) names.push_back(NS(n));
    desc.mUserData.AddUnique<dtl::vector<NS>>(NS("Dbg_Services"), names, true);
  }
  return desc;
}

// What the module raises on its states service, and what its listeners hear.
struct TWatch {
  std::vector<std::string> actions;
  int notified = 0;
  bool Record(const NS& action) {
    actions.push_back(action.c_str());
    return false;
  }
  void OnChange() { ++notified; }
  bool Raised(const char* name) const {
    for (const std::string& a : actions)
      if (strcasecmp(a.c_str(), name) == 0) return true;
    return false;
  }
};

qot::input::TInputEventButton EnterPressed() {
  qot::input::TInputEventButton key;
  key.mKind = qot::input::EInputEventKind_Button;
  key.mKey = 16;
  key.mAction = qot::input::EButtonAction_Pressed;
  return key;
}

std::vector<std::string> Names(const dtl::vector<NS>& names) {
  std::vector<std::string> out;
  for (const NS& n : names) out.push_back(n.c_str());
  return out;
}

constexpr const char* kServerConfig =
    R"({"Dbg_Server": {"Publish": 0, "Services": {"Screen": {"Enabled": 1}, "RemoteInput": {"Enabled": 1}}}})";
constexpr const char* kClientConfig =
    R"({"Dbg_Client": {"Services": {"Screen": {"Enabled": 1}, "RemoteInput": {"Enabled": 1},
        "Log": {"Enabled": 0}, "Nonsense": {"Enabled": 1}}}})";

struct DebugClientModuleTest : test::DebugNetTest {
  std::unique_ptr<TDoc> server;
  std::unique_ptr<TDoc> client;
  CGameStates* states = nullptr;
  CDebugClientModule* module = nullptr;
  qot::INetServiceBrowser* browser = nullptr;
  qotNetServiceBrowser held;
  TWatch watch;
  test::AssertCapture reports;

  void SetUp() override {
    DebugNetTest::SetUp();
    // The browser Init makes hears nothing: its DNS library refuses every call and its multicast
    // method has no socket. The test hands the module a list of its own.
    sal::SetZeroConfMCastSocketFactory([](const sal::TSocketListener&) -> sal::ISocket* { return nullptr; });
    server = std::make_unique<TDoc>(kServerConfig);
    client = std::make_unique<TDoc>(kClientConfig);
    ASSERT_TRUE(server->Root().IsValid());
    ASSERT_TRUE(client->Root().IsValid());
    qot::CCommandLine commandLine;
    char error[160] = {};
    ASSERT_TRUE(CreateDebugServer(commandLine, server->Root(), error, sizeof error)) << error;
    ConfigureDebugServer("Quillbrawler", server->Root());
    ASSERT_NE(GetDebugServer(), nullptr);
    states = cfg::CreateObject<CGameStates>(0, cfg::TMemoryMonitorInfo(), nullptr);
    states->AddActionFilter(CGameStates::TFilter(&watch, &TWatch::Record));
    module = cfg::CreateObject<CDebugClientModule>(0);
    module->UseConfiguration(client->Root());
    module->UseStates(states);
    browser = cfg::CreateObject<qot::INetServiceBrowser>(0);
    held = qotNetServiceBrowser(browser);
  }
  void TearDown() override {
    if (module) {
      module->End();
      cfg::DestroyObject(0, module);
    }
    cfg::DestroyObject(0, states);
    held = qotNetServiceBrowser();
    DestroyDebugServices();
    sal::SetZeroConfMCastSocketFactory(nullptr);
    DebugNetTest::TearDown();
  }

  u16 ServerPort() const { return GetDebugServer() ? GetDebugServer()->GetPort() : 0; }
  // Init, with the test's browser in place of the one on the local network.
  void Start() {
    ASSERT_EQ(module->Init(), 1);
    module->SetBrowser(qotNetServiceBrowser(browser));
    module->AddListener(CDebugClientModule::TListener(&watch, &TWatch::OnChange));
  }
  void List(const qotNetServiceDesc& desc) { browser->mFound.push_back(desc); }
  void Report(qotNetServiceDesc* desc, NetServiceBrowser::EResult result) {
    qotNetServiceBrowser handle(browser);
    module->OnBrowserEvent(handle, desc, result);
  }
  // Connected to the listed server through the list, and subscribed.
  void Subscribe() {
    List(Found(7, "srv", ServerPort(), nullptr));
    module->SetSelected(0);
    module->DoSelectService();
    ASSERT_EQ(module->GetState(), CDebugClientModule::kConnecting);
    ASSERT_TRUE(Pump([&] { return module->GetState() == CDebugClientModule::kSubscribed; }, 5000))
        << CDebugClientModule::StateName(module->GetState());
  }
};

TEST_F(DebugClientModuleTest, ConnectsFromTheListAndSubscribesTheEnabledServicesItKnows) {
  Start();
  // Nothing chosen, or a choice at the count of the list: nothing happens.
  List(Found(7, "srv", ServerPort(), nullptr));
  for (const u32 selected : {CDebugClientModule::kNoSelection, 1u, 5u}) {
    module->SetSelected(selected);
    module->DoSelectService();
    EXPECT_EQ(module->GetState(), CDebugClientModule::kBrowsing) << selected;
  }
  EXPECT_FALSE(watch.Raised("DebugClient_Connecting"));
  browser->mFound.clear();
  Subscribe();
  EXPECT_TRUE(watch.Raised("DebugClient_Connecting"));
  EXPECT_TRUE(watch.Raised("DebugClient_Service_Connected"));
  EXPECT_EQ(module->GetConnectedId(), qotNetInt64(7ull));
  // "Log" is disabled and the registry does not know "Nonsense".
  EXPECT_EQ(Names(module->GetLastRequest()), (std::vector<std::string>{"Screen", "RemoteInput"}));
  ASSERT_EQ(module->GetServices().size(), 2u);
  for (CDebugService_Client* service : module->GetServices()) EXPECT_TRUE(service->IsEnabled());
  // Subscribed, a key goes to the remote input service.
  EXPECT_EQ(module->OnKey(EnterPressed()), 1);
}

// Enabled, disabled and enabled again, the module asks for the same services the same way.
TEST_F(DebugClientModuleTest, EnablingItAgainGivesTheSameRequest) {
  Start();
  Subscribe();
  const std::vector<std::string> first = Names(module->GetLastRequest());
  module->End();
  EXPECT_EQ(module->GetManager(), nullptr);
  EXPECT_EQ(GetCurrentDebugMgr(), nullptr);
  browser->mFound.clear();
  Start();
  EXPECT_EQ(module->GetState(), CDebugClientModule::kBrowsing);
  Subscribe();
  EXPECT_EQ(Names(module->GetLastRequest()), first);
}

TEST_F(DebugClientModuleTest, AnAnswerAcceptingNothingSubscribesWithoutForwardingInput) {
  Start();
  List(Found(7, "srv", ServerPort(), nullptr));
  module->SetSelected(0);
  module->DoSelectService();
  ASSERT_TRUE(Pump([&] { return module->GetState() == CDebugClientModule::kSubscribing; }, 5000));
  // The handler is fed before the server's own answer comes (the pump is not run again).
  const std::string tooMany = [] {
    std::string list;
    for (int i = 0; i < 65; ++i) list += std::string(i ? "," : "") + R"({"Service": "Screen", "Suscribed": 1})";
    return R"({"Services": [)" + list + "]}";
  }();
  const std::string longName = R"({"Services": [{"Service": ")" + std::string(256, 's') + R"(", "Suscribed": 1}]})";
  const struct {
    std::string answer;
    CDebugClientModule::EState state;
  } cases[] = {
      {tooMany, CDebugClientModule::kSubscribing},
      {longName, CDebugClientModule::kSubscribing},
      {R"({"Services": [{"Service": "Screen", "Suscribed": 0}, {"Service": "RemoteInput"}]})",
       CDebugClientModule::kSubscribed},
  };
  qotNetConnection none;
  for (const auto& c : cases) {
    TDoc answer(c.answer.c_str());
    resLock root = answer.Root();
    ASSERT_TRUE(root.IsValid());
    module->OnSubscribeResponse(none, root);
    EXPECT_EQ(module->GetState(), c.state) << c.answer.substr(0, 60);
  }
  for (CDebugService_Client* service : module->GetServices()) EXPECT_FALSE(service->IsEnabled());
  EXPECT_EQ(module->OnKey(EnterPressed()), 0);
}

TEST_F(DebugClientModuleTest, ABrowserFailureCountsOnlyWhileBrowsing) {
  Start();
  Report(nullptr, NetServiceBrowser::eEnded);
  EXPECT_EQ(module->GetState(), CDebugClientModule::kBrowseFailed);
  EXPECT_EQ(watch.notified, 1);
  // Every update says so until DoMenu browses again.
  watch.actions.clear();
  module->Update(33);
  module->Update(33);
  EXPECT_EQ(std::count(watch.actions.begin(), watch.actions.end(), std::string("DebugClient_ConnectionError")), 2);
  module->DoMenu();
  EXPECT_EQ(module->GetState(), CDebugClientModule::kBrowsing);

  Subscribe();
  const int before = watch.notified;
  Report(nullptr, NetServiceBrowser::eEnded);
  EXPECT_EQ(module->GetState(), CDebugClientModule::kSubscribed);
  EXPECT_EQ(watch.notified, before);
}

TEST_F(DebugClientModuleTest, AnApplicationGoingAwayDisconnectsOnlyWhenItIsTheConnectedOne) {
  Start();
  Subscribe();
  qotNetServiceDesc other = Found(9, "other", 1, nullptr);
  Report(&other, NetServiceBrowser::eRemoved);
  for (CDebugService_Client* service : module->GetServices()) EXPECT_TRUE(service->IsEnabled());
  qotNetServiceDesc connected = Found(7, "srv", ServerPort(), nullptr);
  const int before = watch.notified;
  Report(&connected, NetServiceBrowser::eRemoved);
  EXPECT_EQ(module->GetState(), CDebugClientModule::kSubscribed);
  EXPECT_EQ(watch.notified, before + 1);
}

TEST_F(DebugClientModuleTest, RepublishedServicesAreDroppedAndAskedForAgain) {
  Start();
  Subscribe();
  const std::vector<const char*> withoutScreen = {"Log", "RemoteInput"};
  qotNetServiceDesc desc = Found(7, "srv", ServerPort(), &withoutScreen);
  Report(&desc, NetServiceBrowser::eChanged);
  EXPECT_FALSE(module->GetServices()[0]->IsEnabled());
  EXPECT_TRUE(module->GetServices()[1]->IsEnabled());
  const std::vector<const char*> again = {"screen", "RemoteInput"};
  desc = Found(7, "srv", ServerPort(), &again);
  Report(&desc, NetServiceBrowser::eChanged);
  EXPECT_EQ(Names(module->GetLastRequest()), (std::vector<std::string>{"Screen"}));
  ASSERT_TRUE(Pump([&] { return module->GetServices()[0]->IsEnabled(); }, 5000));
  // Another application's list changes nothing here.
  qotNetServiceDesc other = Found(9, "other", 1, &withoutScreen);
  Report(&other, NetServiceBrowser::eChanged);
  EXPECT_TRUE(module->GetServices()[0]->IsEnabled());
}

TEST_F(DebugClientModuleTest, TypedPortsOutsideTheRangeAreRefused) {
  const struct {
    const char* text;
    u16 port;
  } cases[] = {{"4300", 4300}, {" 65535 ", 65535}, {"1", 1},    {"70000", 0}, {"65536", 0}, {"0", 0},
               {"", 0},        {"abc", 0},         {"12ab", 0}, {"-1", 0},    {"+80", 0},   {nullptr, 0}};
  for (const auto& c : cases) EXPECT_EQ(CDebugClientModule::ParsePort(c.text), c.port) << (c.text ? c.text : "null");

  Start();
  CSettings* settings = module->GetSettings();
  ASSERT_NE(settings, nullptr);
  settings->SetString(NS("IpConfig_DgbClient"), "127.0.0.1");
  // 70000 would reach port 4464 cut to 16 bits: refused, as a failed connection.
  settings->SetString(NS("PortConfig_DgbClient"), "70000");
  module->DoExternConnect();
  EXPECT_EQ(module->GetState(), CDebugClientModule::kFailed);
  EXPECT_TRUE(watch.Raised("DebugClient_ConnectionError"));
  EXPECT_FALSE(watch.Raised("DebugClient_Connecting"));
  module->DoMenu();
  settings->SetString(NS("PortConfig_DgbClient"), std::to_string(ServerPort()).c_str());
  module->DoExternConnect();
  EXPECT_TRUE(watch.Raised("DebugClient_Connecting"));
  ASSERT_TRUE(Pump([&] { return module->GetState() == CDebugClientModule::kSubscribed; }, 5000));
  // A direct connection names no found service.
  EXPECT_FALSE(module->GetConnectedId().IsValid());
}

TEST_F(DebugClientModuleTest, ALostServerFailsAndTheMenuBrowsesAgain) {
  Start();
  Subscribe();
  DestroyDebugServer();
  ASSERT_TRUE(Pump([&] { return module->GetState() == CDebugClientModule::kFailed; }, 5000));
  EXPECT_TRUE(watch.Raised("DebugClient_ConnectionError"));
  EXPECT_FALSE(module->GetConnectedId().IsValid());
  module->DoMenu();
  EXPECT_EQ(module->GetState(), CDebugClientModule::kBrowsing);
}

TEST_F(DebugClientModuleTest, TheSelectionCountsFromOneInTheGui) {
  gui::IGameDataProvider* provider = module->GetProvider();
  ASSERT_NE(provider, nullptr);
  gui::CGameDataQuery selected;
  selected.mKey = NS("ServiceDbg_selected_option");
  gui::CGameDataQuery other;
  other.mKey = NS("something");
  EXPECT_EQ(module->GetSelected(), CDebugClientModule::kNoSelection);
  const struct {
    const gui::CGameDataQuery* query;
    float value;
    u32 selected;
    float read;
  } cases[] = {
      {&selected, 1.0f, 0u, 0.0f},
      {&other, 3.0f, 0u, 0.0f},
      {&selected, 3.0f, 2u, 2.0f},
      {&selected, 0.0f, CDebugClientModule::kNoSelection, 4294967296.0f},
      {&selected, -4.0f, CDebugClientModule::kNoSelection, 4294967296.0f},
  };
  for (const auto& c : cases) {
    provider->SetFloat(*c.query, c.value);
    EXPECT_EQ(module->GetSelected(), c.selected) << c.value;
    EXPECT_EQ(provider->GetFloat(selected), c.read) << c.value;
    EXPECT_EQ(provider->GetFloat(other), 0.0f);
  }
}

TEST_F(DebugClientModuleTest, TheServicesTableShowsTitlesAndTheFoundApplications) {
  Start();
  gui::CServicesProvider* table = module->GetServicesProvider();
  ASSERT_NE(table, nullptr);
  auto number = [&](const char* key) {
    gui::CGameDataQuery q;
    q.mKey = NS(key);
    return table->GetFloat(q);
  };
  auto cell = [&](s64 index) {
    gui::CGameDataQuery q;
    q.mKey = NS("cell");
    q.mData = uintptr_t(intptr_t(index));
    std::string text = table->GetString(q);
    q.mProvider = nullptr;
    return text;
  };
  // No service found: the titles only.
  EXPECT_EQ(number("rows"), 1.0f);
  EXPECT_EQ(number("cols"), 2.0f);
  EXPECT_EQ(number("columns"), 2.0f);
  EXPECT_EQ(number("titlerows"), 1.0f);
  EXPECT_EQ(number("columnwidth"), 220.0f);
  EXPECT_EQ(number("other"), 0.0f);
  EXPECT_EQ(cell(0), "Applications");
  EXPECT_EQ(cell(1), "Published Services");
  EXPECT_EQ(cell(2), "");
  EXPECT_EQ(cell(-1), "");

  const std::vector<const char*> published = {"Log", "Screen"};
  List(Found(1, "with", 1, &published));
  List(Found(2, "without", 2, nullptr));
  const std::string longName(300, 'n');
  List(Found(3, longName.c_str(), 3, nullptr));
  std::vector<const char*> many;
  const std::string fifty(50, 'x');
  for (int i = 0; i < 100; ++i) many.push_back(fifty.c_str());
  List(Found(4, "many", 4, &many));
  Report(&browser->mFound[0], NetServiceBrowser::eFound);
  EXPECT_EQ(number("rows"), 5.0f);
  const struct {
    s64 index;
    std::string text;
  } cells[] = {{2, "with"}, {3, "Log / Screen / "}, {4, "without"}, {5, ""}, {6, std::string(255, 'n')},
               {8, "many"}, {10, ""},                {11, ""},      {-3, ""}};
  for (const auto& c : cells) EXPECT_EQ(cell(c.index), c.text) << c.index;
  // Whole names only, each with its separator, as many as fit the 1,024 bytes.
  EXPECT_EQ(cell(9).size(), 19u * 53u);
  // A query bound from a description: [provider, "cell", row, column].
  TDoc description(R"(["ServicesProvider", "cell", 1, 1])");
  gui::CGameDataQuery bound;
  table->BindQuery(&bound, description.Root());
  EXPECT_EQ(std::string(table->GetString(bound)), "Log / Screen / ");
}

TEST(DebugClientScreenFrame, HoldsThePixelsOfItsFormat) {
  qot::CHStrMgr::Init();
  EXPECT_EQ(CDebugClientModule::FrameBytes(4, 2, NS("R8G8B8")), 24u);
  EXPECT_EQ(CDebugClientModule::FrameBytes(4, 2, NS("r8g8b8a8")), 32u);
  EXPECT_EQ(CDebugClientModule::FrameBytes(4, 2, NS("NoSuchFormat")), 0u);
  EXPECT_EQ(CDebugClientModule::FrameBytes(65535, 65535, NS("R8G8B8A8")), 0u);
  char line[256];
  EXPECT_FALSE(CDebugClientModule::FormatReceiveStats(line, sizeof line, 0, 0));
  ASSERT_TRUE(CDebugClientModule::FormatReceiveStats(line, sizeof line, 15, 1048576));
  EXPECT_STREQ(line, "Recieve Fps 15  8.00 Mbits");
  qot::CHStrMgr::Shutdown();
}

}  // namespace
