#pragma once
// The social suites' application: game states with every raised action recorded, and the settings
// service the social core reads and writes its request keys through.
#include "gut/CSettings.h"
#include "qot/mem/CreateObjects.h"
#include "support/StatesAppTest.h"

namespace qoz::test {

class SocialAppTest : public StatesAppTest {
 protected:
  void SetUp() override {
    StatesAppTest::SetUp();
    if (!app->GetService<CSettings>())
      app->AddService(
          cfg::CreateObject<CSettings>(0, cfg::TMemoryMonitorInfo(), &gui.dataManager, qot::HashStringNS("CSettings"), false));
  }
};

}  // namespace qoz::test
