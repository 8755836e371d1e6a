// Device profiles inside the running application: the configuration's "development_profile" is read
// from the application, the document through the engine, and the reload trigger lives in the
// game-states service from Load to Unload.
#include <gtest/gtest.h>

#include <filesystem>

#include "Data/CDeviceProfiles.h"
#include "Data/StatIds.h"
#include "Game/CSingletonRepository.h"
#include "gut/CGameApp.h"
#include "gut/CGameStates.h"
#include "gut/CStateGraph.h"
#include "qot/mem/CreateObjects.h"
#include "qot/ptable/CPropTable.h"
#include "support/GutRuntime.h"

namespace {
using namespace qoz;
using namespace qoz::game;
using TId = qot::HashStringNS;

// Only the device is pretended; configuration and triggers are the application's own.
class CRigHost : public IDeviceProfilesHost {
 public:
  void GetDeviceFacts(TDeviceFacts& out) override {
    out = TDeviceFacts();
    out.mModel = "Rig";
  }
};

class DeviceProfilesInTheApplication : public test::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    game::CSingletonRepository::GetInstance().DestroyAll();
    InitStatIds();
    std::filesystem::create_directories(mTmp / "data/qzb");
    std::filesystem::create_directories(mTmp / "cache");
    setenv("QOZ_CACHE_DIR", (mTmp / "cache/").c_str(), 1);
    WriteFile("app.cfg", "{ .development_profile iPhone5 }");
    WriteFile("data/qzb/device_profiles.bin", "{ .Rig { .hud rig_hud } }");
    SetArgs({"quillbrawler", "-cfg", mTmp / "app.cfg"});
    app = cfg::CreateObject<CGameApp>(0, cfg::TMemoryMonitorInfo(), qot::io::CFileId("GameApp.cfg"), true);
    ASSERT_TRUE(app->Init());
    states = cfg::CreateObject<CGameStates>(0, cfg::TMemoryMonitorInfo(), app->GetModuleManager());
    app->AddService(states);
    SetDeviceProfilesHost(&host);
  }
  void TearDown() override {
    game::CSingletonRepository::GetInstance().DestroyAll();
    SetDeviceProfilesHost(nullptr);
    app->Shutdown();
    unsetenv("QOZ_CACHE_DIR");
    RuntimeTest::TearDown();
  }

  CRigHost host;
  CGameApp* app = nullptr;
  CGameStates* states = nullptr;
};

TEST_F(DeviceProfilesInTheApplication, ConfigurationDocumentAndTrigger) {
  EXPECT_EQ(host.GetConfigValue("development_profile").AsId(TId()), TId("iPhone5"));
  EXPECT_TRUE(host.GetConfigValue("missing").IsEmpty());

  CDeviceProfiles* profiles = CDeviceProfiles::Get();
  const u32 before = states->GetRootGraph()->GetTriggerCount();
  ASSERT_TRUE(profiles->Load());
  EXPECT_STREQ(profiles->GetHud().c_str(), "rig_hud");
  EXPECT_STREQ(profiles->GetProfileName(), "Rig");
  EXPECT_EQ(states->GetRootGraph()->GetTriggerCount(), before + 1);

  // The states run the trigger: the profiles reload from the (absent) downloaded document and keep
  // what they hold; the virtual screen follows the active resolution.
  EXPECT_NE(states->GetRootGraph()->ExecuteTrigger(TId("TARVOCK_LoadDeviceProfiles"), CPropTable()), 0);
  EXPECT_STREQ(profiles->GetHud().c_str(), "rig_hud");

  profiles->Unload();
  EXPECT_EQ(states->GetRootGraph()->GetTriggerCount(), before);
}

}  // namespace
