// The locations registry: locations read from the locations document, availability by the selectable
// and developer flags, loading screens, level descriptions and the tip-screen batch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "Data/CGameParams.h"
#include "Data/CLocationsRegistry.h"
#include "DataTestRes.h"
#include "Game/CSingletonRepository.h"

namespace {
using namespace qoz;
using namespace qoz::game;
using TId = qot::HashStringNS;

class Locations : public ::testing::Test {
 protected:
  void SetUp() override {
    CSingletonRepository::GetInstance().DestroyAll();
    files = std::make_unique<datatest::TempFiles>(true);
  }
  void TearDown() override {
    CSingletonRepository::GetInstance().DestroyAll();
    files.reset();
  }
  void Write(const std::string& text) {
    files->manager.ReleaseUnused(-1);
    files->Write("data/levels/locations.bin", text);
  }

  std::unique_ptr<datatest::TempFiles> files;
};

TEST_F(Locations, AvailabilityAndLookups) {
  CLocationsRegistry* registry = CLocationsRegistry::Get();
  EXPECT_FALSE(registry->Load());  // no file
  Write(datatest::ReadTestFile("game_data/locations.txt"));
  ASSERT_TRUE(registry->Load());
  EXPECT_EQ(registry->GetLocationCount(), 5u);  // the element that is no dictionary is left out

  EXPECT_EQ(registry->GetNumAvailableLocations(), 3u);
  EXPECT_STREQ(registry->GetAvailableLocationName(0), "Harbour");
  EXPECT_EQ(registry->GetAvailableLocation(1), registry->FindLocation("PLAIN"));
  EXPECT_STREQ(registry->GetAvailableLocationName(2), "Empty");
  EXPECT_STREQ(registry->GetAvailableLocationName(3), "");
  EXPECT_EQ(registry->GetAvailableLocation(3), nullptr);
  CLocationDesc* dev = registry->FindLocation("devroom");
  ASSERT_NE(dev, nullptr);
  EXPECT_FALSE(dev->IsAvailable());
  EXPECT_TRUE(dev->IsLocked());
  EXPECT_EQ(registry->FindLocation("Nowhere"), nullptr);
  EXPECT_EQ(registry->FindLocation(nullptr), nullptr);

  // Developer mode of the game parameters opens developer-only locations.
  CGameParams* params = CGameParams::Get();
  params->CreateData();
  datatest::TextRes gameParams("{ .developer_mode true .unlock_price_mods { } }");
  ASSERT_TRUE(params->Load(gameParams.root()));
  EXPECT_TRUE(dev->IsAvailable());
  EXPECT_EQ(registry->GetNumAvailableLocations(), 4u);

  const CLocationDesc* harbour = registry->FindLocation("Harbour");
  ASSERT_NE(harbour, nullptr);
  EXPECT_EQ(harbour->GetDesc(), TId("loc_harbour_desc"));
  EXPECT_EQ(harbour->GetImage(), resFileId("img/harbour.png"));
  EXPECT_EQ(harbour->GetSelectionImage(), resFileId("img/harbour_sel.png"));
  EXPECT_TRUE(harbour->GetLockVerticalAxis());
  ASSERT_NE(harbour->GetLevelDesc(), nullptr);
  EXPECT_EQ(harbour->GetLevelDesc()->GetFileId(CLevelDesc::kFileNavMesh), resFileId("harbour.nav"));
  std::set<std::string> drawn;
  for (int i = 0; i < 200; ++i) drawn.insert(harbour->GetRandomLoadingScreen().GetFullPath());
  EXPECT_EQ(drawn, (std::set<std::string>{"load/harbour_a.png", "load/harbour_b.png"}));

  EXPECT_EQ(dev->GetRandomLoadingScreen(), resFileId("load/dev.png"));
  const CLocationDesc* plain = registry->FindLocation("Plain");
  EXPECT_EQ(plain->GetLevelDesc(), nullptr);  // "level" that is no dictionary: kept without one
  ASSERT_EQ(plain->GetData()->mLoadingScreens.size(), 1u);
  EXPECT_TRUE(plain->GetRandomLoadingScreen().IsEmpty());
  // An empty "loading_screen" array leaves nothing to draw: an empty file id.
  EXPECT_TRUE(registry->FindLocation("Empty")->GetRandomLoadingScreen().IsEmpty());
}

TEST_F(Locations, ReloadsAndTipScreens) {
  Write(datatest::ReadTestFile("game_data/locations.txt"));
  CLocationsRegistry* registry = CLocationsRegistry::Get();
  ASSERT_TRUE(registry->Load());
  EXPECT_TRUE(CLoadingScreenManager::Get()->HasBatch(TId("locations")));

  // The batch is registered already: the reload answers false but replaces the locations.
  Write("{ .locations [ { .name Only } ] .tip_screens { .screens [ ] } }");
  EXPECT_FALSE(registry->Load());
  EXPECT_EQ(registry->GetLocationCount(), 1u);

  Write("{ .locations 5 }");
  EXPECT_FALSE(registry->Load());
  EXPECT_EQ(registry->GetLocationCount(), 0u);

  Write("{ .locations [ { .name A } { .name B } ] }");
  EXPECT_TRUE(registry->Load());
  EXPECT_EQ(registry->GetLocationCount(), 2u);

  // A missing file keeps the current locations.
  std::filesystem::remove(files->root / "data/levels/locations.bin");
  files->manager.ReleaseUnused(-1);
  EXPECT_FALSE(registry->Load());
  EXPECT_EQ(registry->GetLocationCount(), 2u);

  CSingletonRepository::GetInstance().DestroyAll();
  EXPECT_EQ(CSingleton<CLoadingScreenManager>::Get(), nullptr);
}

}  // namespace
