// The directory connection service: its configuration file and what it reads of it, and the
// directory client it starts through the hooks the program installs; without them a
// configuration with servers leaves the service not started.
#include <string>

#include "gut/CDirectoryConn.h"
#include "gut/CGameApp.h"
#include "qot/mem/CreateObjects.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "support/AssertCapture.h"
#include "support/GutRuntime.h"

namespace {
using namespace qoz;
using namespace qoz::test;
using NS = qot::HashStringNS;

class DirectoryConn : public RuntimeTest {
 protected:
  void TearDown() override {
    cfg::DestroyObject(0, service);
    if (CGameApp* app = CGameApp::GetInstance()) app->Shutdown();
    RuntimeTest::TearDown();
  }
  void Start(std::vector<std::string> options = {}) {
    WriteFile("app.cfg", "{ }");
    options.insert(options.begin(), {"quillbrawler", "-cfg", mTmp / "app.cfg"});
    SetArgs(options);
    CGameApp* app = cfg::CreateObject<CGameApp>(0, cfg::TMemoryMonitorInfo(), qot::io::CFileId("GameApp.cfg"), false);
    ASSERT_TRUE(app->Init());
    service = cfg::CreateObject<gut::CDirectoryConn>(0, cfg::TMemoryMonitorInfo());
  }
  gut::CDirectoryConn* service = nullptr;
};

const char kServers[] =
    "{ .Country ES .Language es .Program quill .Subkey beta\n"
    "  .IpPort [ { .Ip \"10.0.0.1\" .Port 7000 } { .Ip dir2 } ] }";

TEST_F(DirectoryConn, ServersAreReadButTheClientIsNotAvailableYet) {
  AssertCapture reports;
  WriteFile("DirectoryConn.cfg", kServers);
  Start();
  EXPECT_EQ(service->GetName(), NS("DirectoryConn"));
  EXPECT_FALSE(service->Connect());
  EXPECT_FALSE(service->IsStarted());
  const gut::TDirectoryConfig& config = service->GetConfig();
  EXPECT_EQ(config.mCountry, NS("ES"));
  EXPECT_EQ(config.mLanguage, NS("es"));
  EXPECT_EQ(config.mProgram, NS("quill"));
  EXPECT_EQ(config.mSubkey, NS("beta"));
  ASSERT_EQ(config.mServers.size(), 2u);
  EXPECT_EQ(config.mServers[0].mIp, NS("10.0.0.1"));
  EXPECT_EQ(config.mServers[0].mPort, 7000u);
  EXPECT_EQ(config.mServers[1].mIp, NS("dir2"));
  EXPECT_EQ(config.mServers[1].mPort, 0u);  // absent
  ASSERT_EQ(reports.Reports().size(), 1u);
  EXPECT_NE(reports.Reports()[0].message.find("directory client: no client hooks installed"), std::string::npos);
  // Reported once, named.
  EXPECT_FALSE(service->Connect());
  EXPECT_EQ(reports.Reports().size(), 1u);
}

TEST_F(DirectoryConn, TheOptionNamesAnotherFileAndMissingPartsStayEmpty) {
  AssertCapture reports;
  WriteFile("DirectoryConn.cfg", kServers);
  WriteFile("other.cfg", "{ .Country FR .IpPort [ ] }");
  Start({"-FileDirectoryConn", mTmp / "other.cfg"});
  EXPECT_FALSE(service->Connect());
  EXPECT_EQ(service->GetConfig().mCountry, NS("FR"));
  EXPECT_TRUE(service->GetConfig().mLanguage.IsEmpty());
  EXPECT_TRUE(service->GetConfig().mServers.empty());
  EXPECT_TRUE(reports.Reports().empty()) << "no servers: the client is not asked for";
}

// The installed start gets the configuration once; the service holds what it made.
struct TFakeClient : dtl::CRefCount {
  static inline int started = 0;
  static inline gut::TDirectoryConfig seen;
  static inline bool gone = false;
  s32 result = 0;
  ~TFakeClient() override { gone = true; }
  static dtl::CRefCount* Start(const gut::TDirectoryConfig& config) {
    ++started;
    seen = config;
    TFakeClient* made = cfg::CreateObject<TFakeClient>(0);
    made->AddRef();
    return made;
  }
  static s32 Result(const dtl::CRefCount* client) { return static_cast<const TFakeClient*>(client)->result; }
};

TEST_F(DirectoryConn, TheInstalledClientStartsOnceAndLivesWithTheService) {
  // The fake's counts are the program's: a run before this one in the same process left its own.
  TFakeClient::started = 0;
  TFakeClient::seen = gut::TDirectoryConfig();
  TFakeClient::gone = false;
  AssertCapture reports;
  gut::TDirectoryClientHooks hooks;
  hooks.mStart = &TFakeClient::Start;
  hooks.mResult = &TFakeClient::Result;
  gut::SetDirectoryClientHooks(hooks);
  WriteFile("DirectoryConn.cfg", kServers);
  Start();
  EXPECT_EQ(service->GetClientResult(), 2);
  EXPECT_TRUE(service->Connect());
  EXPECT_TRUE(service->IsStarted());
  EXPECT_TRUE(service->Connect());
  EXPECT_EQ(TFakeClient::started, 1);
  EXPECT_EQ(TFakeClient::seen.mServers.size(), 2u);
  EXPECT_EQ(TFakeClient::seen.mProgram, NS("quill"));
  EXPECT_EQ(service->GetClientResult(), 0);
  static_cast<TFakeClient*>(service->GetClient())->result = 1;
  EXPECT_EQ(service->GetClientResult(), 1);
  EXPECT_TRUE(reports.Reports().empty());
  cfg::DestroyObject(0, service);
  service = nullptr;
  EXPECT_TRUE(TFakeClient::gone);
  gut::SetDirectoryClientHooks(gut::TDirectoryClientHooks());
}

// No default file: nothing to read and nothing to say.
TEST_F(DirectoryConn, WithoutAConfigurationNothingIsRead) {
  AssertCapture reports;
  Start();
  EXPECT_FALSE(service->Connect());
  EXPECT_TRUE(service->GetConfig().mCountry.IsEmpty());
  EXPECT_TRUE(reports.Reports().empty());
}

// A file the option names is meant to be there: one that cannot be read is reported, once.
TEST_F(DirectoryConn, AFileTheOptionNamesThatCannotBeReadIsReported) {
  AssertCapture reports;
  Start({"-FileDirectoryConn", mTmp / "missing.cfg"});
  EXPECT_FALSE(service->Connect());
  EXPECT_FALSE(service->Connect());
  EXPECT_TRUE(service->GetConfig().mCountry.IsEmpty());
  ASSERT_EQ(reports.Reports().size(), 1u);
  EXPECT_NE(reports.Reports()[0].message.find("missing.cfg\" (-FileDirectoryConn) could not be read"),
            std::string::npos)
      << reports.Reports()[0].message;
}

TEST(DirectoryConfig, OddShapesReadAsEmptyValues) {
  struct Case {
    const char* text;
    bool dictionary;
    u32 servers;
  };
  const Case cases[] = {
      {"{ .IpPort { .Ip a } }", true, 0},         // not an array
      {"{ .IpPort [ 5 \"x\" { } ] }", true, 3},   // elements that are no dictionaries: empty servers
      {"{ .Country 12 .Port 3 }", true, 0},
      {"[ 1 2 ]", false, 0},
  };
  for (const Case& c : cases) {
    qot::CMemInputStream in(c.text, u32(std::strlen(c.text)));
    res::CRes doc;
    ASSERT_TRUE(res::ParseTextToRes(&in, doc)) << c.text;
    gut::TDirectoryConfig config;
    EXPECT_EQ(gut::ReadDirectoryConfig(resLock(&doc), config), c.dictionary) << c.text;
    EXPECT_EQ(config.mServers.size(), c.servers) << c.text;
    EXPECT_TRUE(config.mCountry.IsEmpty()) << c.text;
    for (const gut::TDirectoryIpPort& server : config.mServers) {
      EXPECT_TRUE(server.mIp.IsEmpty()) << c.text;
      EXPECT_EQ(server.mPort, 0u) << c.text;
    }
  }
}

}  // namespace
