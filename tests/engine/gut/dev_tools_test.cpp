// The developer tools of the application: the data builder's menu, the remote file-system modules
// (in one process, the server and the client on 127.0.0.1), and the resource editor and viewer
// services, each on a started application.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/qot/ExposerRecorder.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "gut/DevTools.h"
#include "gut/ToolsMenu.h"
#include "qot/bindings/TBindManager.h"
#include "qot/debug/dsk/CCtrlDesc.h"
#include "qot/io/CFileSystem.h"
#include "qot/io/CFileSystemServer.h"
#include "qot/io/CRemoteFileSystem.h"
#include "qot/mem/CreateObjects.h"
#include "qot/net/NetUpdate.h"
#include "qot/tasks/CQueueManager.h"
#include "sal/clock.h"
#include "qot/strings/RuntimeNames.h"
#include "qot/modules/Services.h"
#include "res/CResManager.h"
#include "support/GutRuntime.h"

namespace {
using namespace qoz;
using namespace qoz::test;
using NS = qot::HashStringNS;
namespace io = qoz::qot::io;

class DevTools : public RuntimeTest {
 protected:
  void TearDown() override {
    if (CGameApp* app = CGameApp::GetInstance()) app->Shutdown();
    RuntimeTest::TearDown();
  }
  CGameApp* StartWith(const std::string& text) {
    WriteFile("tools.cfg", text);
    SetArgs({"quillbrawler", "-cfg", mTmp / "tools.cfg"});
    CGameApp* app = cfg::CreateObject<CGameApp>(0, cfg::TMemoryMonitorInfo(), io::CFileId("GameApp.cfg"), false);
    EXPECT_TRUE(app->Init()) << text;
    return app;
  }
  template <class T>
  T* Module() {
    return CGameApp::GetInstance()->GetModuleManager()->FindModule<T>();
  }
  template <class T>
  u32 IndexOf() {
    return CGameApp::GetInstance()->GetModuleManager()->FindModuleByType(dtl::TypeId<T>::Id());
  }
  template <class T>
  int Enable() {
    return CGameApp::GetInstance()->GetModuleManager()->EnableModule(IndexOf<T>());
  }
  template <class T>
  void Disable() {
    CGameApp::GetInstance()->GetModuleManager()->DisableModule(IndexOf<T>());
  }
  // What the tools menu lists: "name=value" for hashed-string values, the name alone otherwise.
  static std::vector<std::string> ToolsMenu() {
    CPropTable actions;
    qot::BindGetActions(dtl::TypeId<bindings::TToolsMenu>::Id(), actions, nullptr, true);
    std::vector<std::string> out;
    for (u32 i = 0; i < actions.Size(); ++i) {
      std::string line = actions.GetName(i).c_str();
      if (const NS* value = actions.GetValue<NS>(i)) line += std::string("=") + value->c_str();
      out.push_back(line);
    }
    return out;
  }
  static bool ToolsAction(const char* name) {
    CPropTable params;
    return qot::BindDoAction(dtl::TypeId<bindings::TToolsMenu>::Id(), params, nullptr, NS(name));
  }
  static u32 MountsAt(u32 priority) {
    io::CFileSystem* files = io::CFileSystem::Instance();
    u32 n = 0;
    for (u32 i = 0; i < files->GetMountCount(); ++i) n += files->GetMount(i).mPriority == priority;
    return n;
  }
};

// ---- the data builder ----

TEST_F(DevTools, TheDataBuilderReadsItsConfiguration) {
  struct Case {
    const char* config;
    std::vector<std::string> buildSet;
    const char* platform;
    bool builder;
  };
  const Case cases[] = {
      {"{ .DBuild { .cfg @\"tools/build.cfg\" .buildset all } }", {"all"}, "sgx", true},
      {"{ .DBuild { .buildset [ maps sounds ui ] .dll @\"db.dll\" } }", {"maps", "sounds", "ui"}, "sgx", false},
      // No platform in the package section: the builder still gets "sgx".
      {"{ .Pak { .Platform \"\" } .DBuild { .cfg @\"build.cfg\" } }", {}, "sgx", true},
      {"{ .Pak { .Platform ios } .DBuild { .cfg @\"build.cfg\" .Params { .Final 1 } } }", {}, "ios", true},
  };
  for (const Case& c : cases) {
    CGameApp* app = StartWith(c.config);
    CDBuildModule* builder = Module<CDBuildModule>();
    ASSERT_NE(builder, nullptr);
    // The start-up enables the builder before it reads the packages' platform: enabled again, the
    // module sees the platform the configuration names.
    Disable<CDBuildModule>();
    EXPECT_FALSE(builder->HasBuilder());
    ASSERT_EQ(Enable<CDBuildModule>(), 1);
    std::vector<std::string> sets;
    for (const NS& id : builder->GetBuildSet()) sets.push_back(id.c_str());
    EXPECT_EQ(sets, c.buildSet) << c.config;
    EXPECT_STREQ(builder->GetPlatform().c_str(), c.platform) << c.config;
    EXPECT_EQ(builder->HasBuilder(), c.builder) << c.config;
    EXPECT_EQ(builder->RefreshToolsMenu(), c.builder);
    EXPECT_EQ(ToolsMenu(), (std::vector<std::string>{"PushCategory=Data Builder", "Reload DLL", "PopCategory=Data Builder"}))
        << c.config;
    app->Shutdown();
  }
}

TEST_F(DevTools, TheDataBuilderMenuRefreshesTheToolsMenuAndLeavesWithTheModule) {
  StartWith("{ .DBuild { .cfg @\"build.cfg\" } }");
  CExposerRecorder exposer;
  ASSERT_EQ(qot::CreateExposeCore(), 1);
  ASSERT_TRUE(qot::ExposeRegister(NS("recorder"), &exposer));
  // The menu strip's tools item, whose bound object the exposers list again.
  int tools = 0;
  const qotBindedObj object(dtl::TypeId<bindings::TToolsMenu>::Id(), nullptr, &tools, &tools);
  qot::GetExposeRootTable().AddStripSubItem(qot::dbg::dsk::CStripItemDesc("ToolsMenu", object, "Tools", nullptr));

  for (const char* action : {"Reload DLL", "unload dll"}) {
    exposer.Clear();
    EXPECT_TRUE(ToolsAction(action)) << action;
    ASSERT_EQ(exposer.mRefreshed.size(), 1u) << action;
    EXPECT_EQ(exposer.mRefreshed[0].GetConstObject(), &tools);
  }
  exposer.Clear();
  EXPECT_FALSE(ToolsAction("Build"));
  EXPECT_TRUE(exposer.mRefreshed.empty());

  // Ended, the module takes its category with it and answers no action.
  Disable<CDBuildModule>();
  EXPECT_TRUE(ToolsMenu().empty());
  EXPECT_TRUE(ToolsAction("Reload DLL"));  // nobody left to refuse it: the bindings answer for none
  EXPECT_FALSE(Module<CDBuildModule>()->HasBuilder());
  qot::ExposeUnregister(NS("recorder"), &exposer);
  qot::DestroyExposeCore();
}

TEST_F(DevTools, WithoutItsSectionTheDataBuilderOffersNothing) {
  StartWith("{ }");
  EXPECT_FALSE(Module<CDBuildModule>()->HasBuilder());
  EXPECT_TRUE(ToolsMenu().empty());
  // Its handlers find no module once the manager holds only a removed one.
  CPropTable out;
  EXPECT_TRUE(CDBuildModule::TBindings::DoAction(0, out, nullptr, NS("Reload DLL")));
  CGameModuleManager* modules = CGameApp::GetInstance()->GetModuleManager();
  modules->RemoveModule(IndexOf<CDBuildModule>());
  EXPECT_FALSE(CDBuildModule::TBindings::GetActions(0, out, nullptr));
  EXPECT_FALSE(CDBuildModule::TBindings::DoAction(0, out, nullptr, NS("Reload DLL")));
  EXPECT_EQ(out.Size(), 0u);
}

// ---- the remote file systems ----

TEST_F(DevTools, APortOutsideOneTo65535StartsNothing) {
  struct Case {
    const char* port;
    bool valid;
  };
  const Case cases[] = {{"0", false},  {"65536", false}, {"65537", false}, {"70000", false},
                        {"-1", false}, {"\"80\"", false}, {"1.5", false}};
  int file = 0;
  for (const Case& c : cases) {
    char error[160] = {};
    u16 port = 7;
    const std::string name = "port" + std::to_string(file++) + ".cfg";
    WriteFile(name, std::string("{ .Port ") + c.port + " }");
    const resLock section(qot::GetResManager()->Load(resFileId(io::CFileId((mTmp / name).c_str()))));
    EXPECT_EQ(ReadModulePort(section, port, error, sizeof error), c.valid) << c.port;
    EXPECT_EQ(port, 0) << c.port;
    EXPECT_NE(error[0], 0) << c.port;
  }

  for (const Case& c : cases) {
    const std::string port = c.port;
    CGameApp* app = StartWith("{ .Modules { .RemoteFSServer { .Port " + port + " } .RemoteFSClient { .Server \"127.0.0.1\" .Port " +
                              port + " } } }");
    testing::internal::CaptureStderr();
    EXPECT_EQ(Enable<CRemoteFSServer>(), 0) << port;
    EXPECT_EQ(Enable<CRemoteFSClient>(), 0) << port;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Module<CRemoteFSServer>()->GetServer(), nullptr) << port;
    EXPECT_EQ(Module<CRemoteFSClient>()->GetFileSystem(), nullptr) << port;
    EXPECT_EQ(MountsAt(CRemoteFSClient::kMountPriority), 0u) << port;
    EXPECT_NE(said.find("file server: \"Port\""), std::string::npos) << said;
    EXPECT_NE(said.find("remote file system: \"Port\""), std::string::npos) << said;
    app->Shutdown();
  }
}

TEST_F(DevTools, WithoutAPortOrAServerNothingStarts) {
  for (const char* config : {"{ }", "{ .Modules { .RemoteFSServer { } .RemoteFSClient { .Port 4000 } } }",
                             "{ .Modules { .RemoteFSClient { .Server \"127.0.0.1\" } } }"}) {
    CGameApp* app = StartWith(config);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Enable<CRemoteFSServer>(), 0) << config;
    EXPECT_EQ(Enable<CRemoteFSClient>(), 1) << config;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Module<CRemoteFSServer>()->GetServer(), nullptr);
    EXPECT_EQ(MountsAt(CRemoteFSClient::kMountPriority), 0u) << config;
    app->Shutdown();
  }
}

TEST_F(DevTools, AServerOtherThanThisMachineIsRefusedUnlessAllowed) {
  struct Case {
    const char* host;
    bool loopback;
  };
  const Case cases[] = {{"127.0.0.1", true},   {"127.3.2.1", true},      {"localhost", true},
                        {"LocalHost", true},   {"::1", true},            {"::ffff:127.0.0.1", true},
                        {"10.0.0.1", false},   {"192.168.1.20", false},  {"::ffff:10.0.0.1", false},
                        {"example.org", false}, {"128.0.0.1", false},    {"0.0.0.0", false},
                        {"", false}};
  for (const Case& c : cases) EXPECT_EQ(IsLoopbackHost(c.host), c.loopback) << c.host;

  // Refused before any connection is tried. The address is not one of 127.0.0.0/8, yet a connection
  // to it, were the check ever lost, would stay on this machine.
  CGameApp* app = StartWith("{ .Modules { .RemoteFSClient { .Server \"0.0.0.0\" .Port 4000 .AllowRemote 0 } } }");
  testing::internal::CaptureStderr();
  EXPECT_EQ(Enable<CRemoteFSClient>(), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("\"0.0.0.0\" is not this machine"), std::string::npos) << said;
  EXPECT_EQ(MountsAt(CRemoteFSClient::kMountPriority), 0u);
  (void)app;
}

TEST_F(DevTools, TheClientMountsOneRemoteFileSystemWithOrWithoutACache) {
  std::filesystem::create_directories(mTmp / "levels");
  WriteFile("levels/one.lvl", "level one");
  io::CFileSystemServer server;
  ASSERT_TRUE(server.Start(0));
  const std::string port = std::to_string(server.GetPort());
  for (const char* cache : {"", ".LocalCache false"}) {
    CGameApp* app =
        StartWith("{ .Modules { .RemoteFSClient { .Server \"127.0.0.1\" .Port " + port + " " + cache + " } } }");
    // Enabled, ended and enabled again: one remote file system, mounted once.
    ASSERT_EQ(Enable<CRemoteFSClient>(), 1);
    Disable<CRemoteFSClient>();
    EXPECT_EQ(MountsAt(CRemoteFSClient::kMountPriority), 0u);
    ASSERT_EQ(Enable<CRemoteFSClient>(), 1);
    ASSERT_EQ(Module<CRemoteFSClient>()->Init(), 1);  // a second Init replaces the first
    EXPECT_EQ(MountsAt(CRemoteFSClient::kMountPriority), 1u);
    auto* remote = dynamic_cast<io::CRemoteFileSystem*>(Module<CRemoteFSClient>()->GetFileSystem());
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(remote->GetState(), io::CRemoteFileSystem::eIdle);
    if (cache[0]) {
      EXPECT_EQ(remote->GetCache(), nullptr);
    } else {
      ASSERT_NE(remote->GetCache(), nullptr);
      EXPECT_TRUE(std::filesystem::exists(mTmp / "save/remote_cache.pakh"));
    }
    app->Shutdown();
    EXPECT_EQ(MountsAt(CRemoteFSClient::kMountPriority), 0u);
  }
}

TEST_F(DevTools, TheServerStartsAfreshEachTimeItIsEnabledAndKeepsTheSaveFolderOut) {
  // A free port, taken by a listener of the test's own and let go.
  u16 port = 0;
  {
    io::CFileSystemServer probe;
    ASSERT_TRUE(probe.Start(0));
    port = probe.GetPort();
  }
  StartWith("{ .Modules { .RemoteFSServer { .Port " + std::to_string(port) + " } } }");
  WriteFile("shared.txt", "data");
  WriteFile("save/secret.txt", "token");

  testing::internal::CaptureStdout();
  ASSERT_EQ(Enable<CRemoteFSServer>(), 1);
  io::CFileSystemServer* first = Module<CRemoteFSServer>()->GetServer();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetPort(), port);
  Disable<CRemoteFSServer>();
  EXPECT_EQ(Module<CRemoteFSServer>()->GetServer(), nullptr);
  ASSERT_EQ(Enable<CRemoteFSServer>(), 1);
  ASSERT_EQ(Module<CRemoteFSServer>()->Init(), 1);  // Init again: the running one goes first
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("file server on 127.0.0.1:" + std::to_string(port)), std::string::npos) << said;
  io::CFileSystemServer* server = Module<CRemoteFSServer>()->GetServer();
  ASSERT_NE(server, nullptr);

  // The registry reads the save folder; the server's clients do not see, read or write it.
  EXPECT_TRUE(io::CFileSystem::Instance()->Exists(io::CFileId("save/secret.txt")));
  io::remote::TListing listing;
  server->CollectServedListing(listing);
  for (const io::remote::TListedFolder& folder : listing)
    EXPECT_NE(folder.mPath.rfind("save/", 0), 0u) << folder.mPath;
  using TRequest = io::remote::CRequestReader::TRequest;
  for (const char* path : {"save/secret.txt", "SAVE/secret.txt", "./save/secret.txt", "save//secret.txt"}) {
    TRequest get;
    get.mKind = io::remote::CRequestReader::eGet;
    get.mArgument = 5;
    get.mPath = path;
    std::vector<u8> reply;
    server->Serve(get, reply);
    ASSERT_EQ(reply.size(), 8u) << path;  // the failure: the id, then ERR
    EXPECT_EQ(reply[0], 5) << path;
  }
  TRequest shared;
  shared.mKind = io::remote::CRequestReader::eGet;
  shared.mArgument = 6;
  shared.mPath = "shared.txt";
  std::vector<u8> reply;
  server->Serve(shared, reply);
  EXPECT_GT(reply.size(), 12u);
  // An upload into the save folder is refused, and nothing is written there.
  TRequest put;
  put.mKind = io::remote::CRequestReader::ePut;
  put.mArgument = 9;
  put.mPath = "save/planted.txt";
  put.mPlainSize = 3;
  ASSERT_TRUE(io::remote::Compress(reinterpret_cast<const u8*>("bad"), 3, 0, put.mPayload));
  reply.clear();
  server->Serve(put, reply);
  EXPECT_EQ(reply.size(), 8u);
  EXPECT_FALSE(std::filesystem::exists(mTmp / "save/planted.txt"));

  // A client hears of changes to the data, never of changes in the save folder.
  io::CRemoteFileSystem client("127.0.0.1", port, io::CFileId(), io::CRemoteFileSystem::TSettings());
  ASSERT_EQ(client.GetState(), io::CRemoteFileSystem::eIdle);
  io::TFileChangeList changes;
  changes.push_back(io::TFileChange(io::CFileId("save/profile.dat"), sal_enums::FILE_UPDATE_ADDED));
  changes.push_back(io::TFileChange(io::CFileId("fresh.txt"), sal_enums::FILE_UPDATE_ADDED));
  io::CFileSystem::Instance()->NotifyListeners(changes);
  io::remote::TFileInfo info;
  for (int i = 0; i < 4000 && !client.GetListed(io::CFileId("fresh.txt"), info); ++i) {
    qot::NetUpdate();
    qot::CQueueManager::Update(qot::GetQueueManager());
    sal::SleepMs(1);
  }
  EXPECT_TRUE(client.GetListed(io::CFileId("fresh.txt"), info));
  EXPECT_FALSE(client.GetListed(io::CFileId("save/profile.dat"), info));
}

// ---- the resource services ----

int gDestroyed = 0;
struct CountedEditor : gut::eui::CResourceEditor {
  ~CountedEditor() override { ++gDestroyed; }
};
struct CountedViewer : gut::eui::CResourceViewer {
  ~CountedViewer() override { ++gDestroyed; }
};

TEST_F(DevTools, TheResourceServicesAreFoundAndDestroyWhatTheyHold) {
  CGameApp* app = StartWith("{ }");
  auto* editors = static_cast<CResEditorService*>(app->GetServiceByName(NS("CResEditorService")));
  ASSERT_NE(editors, nullptr);
  EXPECT_EQ(app->GetServiceByType(dtl::TypeId<CResEditorService>::Id()), editors);
  auto* viewers = static_cast<CResViewerService*>(app->GetServiceByName(NS("cresviewerservice")));
  ASSERT_NE(viewers, nullptr);
  EXPECT_EQ(app->GetServiceByType(CResViewerService::GetClassType()), viewers);
  EXPECT_TRUE(editors->GetEditors().empty());
  EXPECT_TRUE(viewers->GetViewers().empty());

  gDestroyed = 0;
  editors->GetEditors().push_back(cfg::CreateObject<CountedEditor>(0, cfg::TMemoryMonitorInfo()));
  editors->GetEditors().push_back(cfg::CreateObject<CountedEditor>(0, cfg::TMemoryMonitorInfo()));
  viewers->GetViewers().push_back(cfg::CreateObject<CountedViewer>(0, cfg::TMemoryMonitorInfo()));
  app->Shutdown();
  EXPECT_EQ(gDestroyed, 3);
}

}  // namespace
