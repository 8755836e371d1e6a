// Game data inside the running application: the device profiles read the configuration's
// "development_profile" from the application and their document through the engine, and keep the
// reload trigger in the game-states service from Load to Unload; the locations registry answers the
// game states' "TARVOCK_CheckLocationsExist".
#include <gtest/gtest.h>

#include <filesystem>

#include "Data/CDeviceProfiles.h"
#include "Data/CGameParams.h"
#include "Data/CLocationsRegistry.h"
#include "DataTestRes.h"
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
    app = cfg::CreateObject<CGameApp>(0, cfg::TMemoryMonitorInfo(), qot::io::CFileId("GameApp.cfg"), false);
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

struct ActionLog {
  std::vector<std::string> actions;
  bool Record(const TId& action) {
    actions.push_back(action.c_str());
    return true;  // swallowed: no states are loaded to take it
  }
};

TEST_F(DeviceProfilesInTheApplication, LocationsCheckTrigger) {
  ActionLog log;
  states->AddActionFilter(CGameStates::TFilter(&log, &ActionLog::Record));
  CLocationsRegistry::Get();
  const TId trigger("TARVOCK_CheckLocationsExist");
  states->GetRootGraph()->ExecuteTrigger(trigger, CPropTable());
  // Developer mode clear: a download is asked for whether or not the file is there.
  CGameParams* params = CGameParams::Get();
  params->CreateData();
  datatest::TextRes developer("{ .developer_mode true .unlock_price_mods { } }");
  ASSERT_TRUE(params->Load(developer.root()));
  states->GetRootGraph()->ExecuteTrigger(trigger, CPropTable());
  std::filesystem::create_directories(mTmp / "data/levels");
  WriteFile("data/levels/locations.bin", "{ .locations [ ] }");
  states->GetRootGraph()->ExecuteTrigger(trigger, CPropTable());
  EXPECT_EQ(log.actions, (std::vector<std::string>{"VERIFY_DOWNLOAD_NEEDED", "VERIFY_ERROR", "MOUNT_OK"}));

  const u32 triggers = states->GetRootGraph()->GetTriggerCount();
  game::CSingletonRepository::GetInstance().DestroyAll();
  EXPECT_EQ(states->GetRootGraph()->GetTriggerCount(), triggers - 1);
}

}  // namespace
