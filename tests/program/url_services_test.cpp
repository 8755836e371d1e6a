// The URL services and the NTP client through the request queue, against quillbrawler_services: the
// community manager in this process reads a community document that sets up HTTPGet, HTTPCheck,
// URLShortener, URLExpander and NTP (its server the program's time server); records queued on the
// queue download a file from /web/ (then again conditionally: 304 keeps the stored copy, an old
// stamp fetches it anew), check a file and a missing one, shorten a link and expand it (also after
// the services' restart, from their database), and read the time.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <strings.h>

#include "Social/CCommunityManagerModule.h"
#include "Social/CPriorityQueues.h"
#include "Social/ntp/CNTP.h"
#include "Social/url/CURLFileServices.h"
#include "Social/url/CURLLinkServices.h"
#include "gut/CGameModuleManager.h"
#include "gut/CSettings.h"
#include "qot/mem/CreateObjects.h"
#include "qot/net/NetUpdate.h"
#include "qot/streams/CMemInputStream.h"
#include "qot/tick/Tick.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "sal/clock.h"
#include "support/ServicesProcess.h"
#include "support/StatesAppTest.h"

namespace qoz::test {
namespace {

using NS = qot::HashStringNS;
using namespace social;

bool Online() { return true; }

unsigned gServicesPort = 0;
void LinkSettings(url::TLinkServiceSettings& out) {
  out.mHost = "127.0.0.1";
  out.mPort = u16(gServicesPort);
  out.mBasePath = "/shortener";
  out.mLogin = "quill";
  out.mApiKey = "local-key";
}

class UrlServicesProgram : public StatesAppTest {
 protected:
  std::string AppConfig() const override { return "{ .CommunityManager { .File \"UrlCommunity.bin\" } }"; }
  void SetUp() override {
    StatesAppTest::SetUp();
    app->AddService(cfg::CreateObject<CSettings>(0, cfg::TMemoryMonitorInfo(), &gui.dataManager, NS("CSettings"), false));
    std::filesystem::create_directories(mTmp / "data/qzb");
    std::filesystem::create_directories(mTmp / "web/files");
    WriteFile("web/files/level.bin", "the level's bytes");
    WriteFile("web/files/other.bin", "other");
    StartServices();
    url::SetLinkServiceSource(&LinkSettings);
  }
  void TearDown() override {
    if (manager) {
      app->GetModuleManager()->RemoveModule(managerIndex);
      cfg::DestroyObject(0, manager);
    }
    url::SetLinkServiceSource(nullptr);
    StatesAppTest::TearDown();
    services.Stop();
  }
  void StartServices(const char* out = "services.txt") {
    services.port = services.ntpPort = 0;
    services.token.clear();
    services.db = mTmp / "services.db";
    services.out = mTmp / out;
    services.extra = {"--web-root", mTmp / "web"};
    ASSERT_TRUE(services.Start(0)) << ReadWholeFile(services.out);
    ASSERT_NE(services.ntpPort, 0u) << ReadWholeFile(services.out);
    gServicesPort = services.port;
  }
  void WriteDocument() {
    const std::string text =
        "{ .PriorityQueue [ [ HTTPGet 0 ] [ HTTPCheck 0 ] [ URLShortener 0 ] [ URLExpander 0 ] [ NTP 0 ] ]\n"
        "  .NTPServersByContinent { .ActionWhenReady NTPTimeReady .Port " + std::to_string(services.ntpPort) +
        "    .Africa [ ] .Asia [ ] .Europe [ local \"127.0.0.1\" ] .NAmerica [ ] .Oceania [ ] .SAmerica [ ] } }";
    qot::CMemInputStream in(text.data(), u32(text.size()));
    res::CRes parsed;
    ASSERT_TRUE(res::ParseTextToRes(&in, parsed)) << text;
    ASSERT_TRUE(res::SaveResFile(resFileId("data/qzb/UrlCommunity.bin"), parsed, res::ECompressionType::NONE));
  }
  bool Pump(const std::function<bool()>& done, int rounds = 4000) {
    for (int i = 0; i < rounds && !done(); ++i) {
      if (manager) manager->Update(16);
      qot::NetUpdate();
      qot::UpdateTasks();
      Step(16);
      sal::SleepMs(1);
    }
    return done();
  }
  bool Idle() {
    CPriorityQueues* queue = manager->GetQueue();
    for (u32 s = 0; s < CPriorityQueues::kServiceCount; ++s)
      if (!queue->GetList(s).empty()) return false;
    return queue->GetState() == CPriorityQueues::kIdle;
  }
  void Download(const char* stamp) {
    auto* record = cfg::CreateObject<queue::THTTPGet>(0);
    record->mAddress = NS("127.0.0.1");
    record->mPort = s32(services.port);
    record->mServerPath = NS("web/files");
    record->mServerFile = NS("level.bin");
    record->mDestinationFile = NS("level.bin");
    record->mTimeStamp = NS(stamp);
    manager->GetQueue()->AppendRecord(CPriorityQueues::kHTTPGet, record);
  }
  std::string Saved() {
    std::ifstream in(mTmp / "save/level.bin", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  template <class T>
  T* Module() {
    return app->GetModuleManager()->FindModule<T>();
  }

  TServicesProcess services;
  CCommunityManagerModule* manager = nullptr;
  u32 managerIndex = 0;
};

TEST_F(UrlServicesProgram, DownloadCheckShortenExpandAndTimeThroughTheQueue) {
  WriteDocument();
  manager = cfg::CreateObject<CCommunityManagerModule>(0, cfg::TMemoryMonitorInfo(), nullptr, nullptr);
  CGameModuleManager* modules = app->GetModuleManager();
  managerIndex = modules->AddModule(manager);
  ASSERT_EQ(modules->EnableModule(managerIndex), 1);
  manager->GetQueue()->SetNetworkProbe(dtl::delegate<bool()>(&Online));
  ASSERT_TRUE(Pump([&] { return manager->GetStage() == CCommunityManagerModule::kRunning; }));
  ASSERT_NE(Module<url::CURLFileDownloader>(), nullptr);
  ASSERT_NE(Module<url::CURLShortener>(), nullptr);
  ntp::CNTP::GetInstance()->SetNetworkProbe(&Online);

  // The file, then a conditional GET: the server's copy is not newer, so the stored one stays.
  Download("");
  ASSERT_TRUE(Pump([&] { return Idle() && Count("URL_Service_OK") == 1; })) << Count("URL_Service_Error");
  EXPECT_EQ(Saved(), "the level's bytes");
  WriteFile("save/level.bin", "kept");
  Download("Fri, 01 Jan 2100 00:00:00 GMT");
  ASSERT_TRUE(Pump([&] { return Idle() && Count("URL_Service_OK") == 2; }));
  EXPECT_EQ(Saved(), "kept");
  Download("Mon, 01 Jan 2001 00:00:00 GMT");
  ASSERT_TRUE(Pump([&] { return Idle() && Count("URL_Service_OK") == 3; }));
  EXPECT_EQ(Saved(), "the level's bytes");

  // A check of a file that is there and of one that is not.
  manager->GetQueue()->CheckHTTPFile(NS("127.0.0.1"), u16(services.port), NS("/web/files/"), NS("other.bin"));
  ASSERT_TRUE(Pump([&] { return Idle() && Count("URL_Service_OK") == 4; }));
  manager->GetQueue()->CheckHTTPFile(NS("127.0.0.1"), u16(services.port), NS("/web/files/"), NS("missing.bin"));
  ASSERT_TRUE(Pump([&] { return Idle() && Count("URL_Service_Error") == 1; }));
  EXPECT_STREQ(app->GetService<CSettings>()->GetString(NS("HTTPGet_ErrorTxt")), "404 Not Found");

  // The time from the program's time server.
  manager->GetQueue()->AppendRecord(CPriorityQueues::kNTP, cfg::CreateObject<queue::TNTP>(0));
  // Action names are case-insensitive: the document's id may come back in another case.
  auto timeReady = [] {
    u32 n = 0;
    for (const std::string& a : Raised()) n += strcasecmp(a.c_str(), "NTPTimeReady") == 0;
    return n;
  };
  ASSERT_TRUE(Pump([&] { return timeReady() == 1; }));
  const s64 now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const s32 time = ntp::CNTP::GetInstance()->GetTime();
  EXPECT_LE(std::llabs(s64(time) - now), 5) << time;
  std::printf("the time from the services' time server: %d\n", time);
  EXPECT_EQ(Count("NTP_Done"), 1u);

  // A link shortened and expanded again, and once more after the services' restart.
  const char* link = "http://quillbrawler.example/levels?id=7&lang=es";
  manager->GetQueue()->ShortenURL(link);
  ASSERT_TRUE(Pump([&] { return Idle() && Count("URL_Service_OK") == 5; }));
  const std::string shortLink = Module<url::CURLShortener>()->GetResult().c_str();
  EXPECT_EQ(shortLink.rfind("http://127.0.0.1:" + std::to_string(services.port) + "/shortener/q", 0), 0u) << shortLink;
  for (int round = 0; round < 2; ++round) {
    if (round == 1) {
      services.Stop();
      StartServices("services-again.txt");
    }
    auto* expand = cfg::CreateObject<queue::TURLExpander>(0);
    expand->mAddress = shortLink.c_str();
    manager->GetQueue()->AppendRecord(CPriorityQueues::kURLExpander, expand);
    ASSERT_TRUE(Pump([&] { return Idle() && Count("URL_Service_OK") == u32(6 + round); })) << round;
    EXPECT_STREQ(Module<url::CURLExpander>()->GetResult().c_str(), link) << round;
  }

}

}  // namespace
}  // namespace qoz::test
