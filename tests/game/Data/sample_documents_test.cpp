// The game's own documents in data/ (game parameters, locations, the word filter's groups and the
// languages, the last in languages_test.cpp), read by the code that reads them in the game.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Data/CDirtyWordsChecker.h"
#include "Data/CGameParams.h"
#include "Data/CLevelDesc.h"
#include "Data/CLocationsRegistry.h"
#include "Data/MatchNames.h"
#include "Data/StatIds.h"
#include "DataTestRes.h"
#include "Game/CSingletonRepository.h"
#include "res/ResFile.h"

namespace {
using namespace qoz;
using namespace qoz::game;
using TId = qot::HashStringNS;

std::string Sample(const std::string& relative) { return datatest::ReadTestFile("../../data/" + relative); }

class FullFont : public IFontGlyphs {
 public:
  bool HasGlyph(u32 code) const override { return code < 0xE000; }
};

class SampleDocuments : public ::testing::Test {
 protected:
  void SetUp() override {
    CSingletonRepository::GetInstance().DestroyAll();
    InitStatIds();
    files = std::make_unique<datatest::TempFiles>(true);
  }
  void TearDown() override {
    CSingletonRepository::GetInstance().DestroyAll();
    files.reset();
  }
  std::unique_ptr<datatest::TempFiles> files;
};

TEST_F(SampleDocuments, GameParameters) {
  datatest::TextRes doc(Sample("qzb/game_params.txt"));
  ASSERT_TRUE(doc.ok);
  CGameParams* params = CGameParams::Get();
  params->CreateData();
  ASSERT_TRUE(params->Load(doc.root()));
  EXPECT_EQ(params->GetInt(TId("player_name_length"), 0), 12);  // the platform's section first
  EXPECT_STREQ(params->GetString(TId("settings_file"), ""), "quillbrawler_settings");
  EXPECT_STREQ(params->GetURL(TId("SUPPORT_URL")), "https://support.quillbrawler.example/linux");
  EXPECT_FLOAT_EQ(params->GetParam(STAT_HURRY_UP_TIMER), 30.0f);
  // Movers drop over a jump-down edge heading within this of its normal (at 0 they would creep along
  // the edge until their heading happened to be exactly square to it).
  EXPECT_FLOAT_EQ(params->GetParam(STAT_PLAYER_JUMP_LINK_MAX_ANGLE), 45.0f);
  EXPECT_FLOAT_EQ(params->GetParam(STAT_DEFAULT_JUMP_LINK_MAX_ANGLE), 45.0f);
  // Animation links that give no time of their own blend over this many milliseconds, not at once.
  EXPECT_FLOAT_EQ(params->GetParam(STAT_DEFAULT_BLENDING_TIME), 150.0f);
  const TMatchConfig* match = params->GetMatchConfig(GameModeFromName("MULTIPLAYER"), MatchModeFromName("TEAM_DEATHMATCH"));
  ASSERT_NE(match, nullptr);
  EXPECT_EQ(match->mTimeLimit, TimeLimitFromName("07:00"));
  EXPECT_EQ(match->mScoreLimit, ScoreLimitFromName("5000"));
  EXPECT_EQ(match->mBotCount, 6);
  EXPECT_NEAR(params->GetFirstTeamColor().z, 200 / 255.0f, 1e-6f);
  EXPECT_FLOAT_EQ(params->GetUnlockFactor(CGameParams::UnlockPriceModTypeFromName("weapon"), 3), 3.0f);
  EXPECT_FLOAT_EQ(params->GetUnlockFactor(CGameParams::UnlockPriceModTypeFromName("head"), 2), 1.5f);
  EXPECT_EQ(params->GetScreenshotParams().mResolution[0], 256);
}

TEST_F(SampleDocuments, Locations) {
  files->Write("data/levels/locations.bin", Sample("levels/locations.txt"));
  CLocationsRegistry* registry = CLocationsRegistry::Get();
  ASSERT_TRUE(registry->Load());
  EXPECT_EQ(registry->GetLocationCount(), 7u);
  // The test room is for developers; the dressing room and the screenshot room are never offered,
  // nor the two arenas without level files yet.
  EXPECT_EQ(registry->GetNumAvailableLocations(), 2u);
  ASSERT_NE(registry->FindLocation("Bindery"), nullptr);
  EXPECT_FALSE(registry->FindLocation("Bindery")->IsAvailable());
  ASSERT_NE(registry->FindLocation("Dressing Room"), nullptr);
  ASSERT_NE(registry->FindLocation("Screenshot Room"), nullptr);
  EXPECT_NE(registry->FindLocation("Screenshot Room")->GetLevelDesc(), nullptr);
  // The arena with level files first: the single-player deathmatch's location 0.
  EXPECT_STREQ(registry->GetAvailableLocationName(0), "InkpotArena");
  EXPECT_STREQ(registry->GetAvailableLocationName(1), "Inkwell");
  const CLocationDesc* inkwell = registry->FindLocation("Inkwell");
  ASSERT_NE(inkwell, nullptr);
  ASSERT_NE(inkwell->GetLevelDesc(), nullptr);
  EXPECT_EQ(inkwell->GetImage(), resFileId("data/ui/locations/inkwell.png"));
  EXPECT_TRUE(CLoadingScreenManager::Get()->HasBatch(TId("locations")));
}

// The arena as a player should see it: its level turns the sun's shadow maps on and asks for the
// bloom chain, which the game parameters allow.
TEST_F(SampleDocuments, TheArenaTurnsShadowsAndBloomOn) {
  datatest::TextRes params(Sample("qzb/game_params.txt"));
  ASSERT_TRUE(params.ok);
  CGameParams::Get()->CreateData();
  ASSERT_TRUE(CGameParams::Get()->Load(params.root()));
  files->Write("data/levels/locations.bin", Sample("levels/locations.txt"));
  ASSERT_TRUE(CLocationsRegistry::Get()->Load());
  const CLocationDesc* arena = CLocationsRegistry::Get()->FindLocation("InkpotArena");
  ASSERT_NE(arena, nullptr);
  ASSERT_NE(arena->GetLevelDesc(), nullptr);
  const CLevelDesc::TData& level = arena->GetLevelDesc()->GetData();
  EXPECT_TRUE(level.mShadow);
  EXPECT_TRUE(level.mBloomEnabled);
  EXPECT_GT(level.mBloomIntensity, 0.0f);
  EXPECT_GT(level.mBloomThreshold, 0.0f);
  EXPECT_LT(level.mBloomThreshold, 1.0f);
}

TEST_F(SampleDocuments, WordFilter) {
  datatest::TextRes doc(Sample("qzb/dirtywords.txt"));
  ASSERT_TRUE(doc.ok);
  std::filesystem::create_directories(files->root / "data/qzb");
  ASSERT_TRUE(res::SaveResFile(resFileId("data/qzb/dirtywords.bin"), doc.res, res::ECompressionType::NONE));
  FullFont font;
  SetWordFilterFont(&font);
  CDirtyWordsChecker checker;
  ASSERT_TRUE(checker.LoadDictionary());
  EXPECT_EQ(checker.GetGroups().size(), 6u);
  EXPECT_FALSE(checker.IsTextClean("NoobSlayer"));
  EXPECT_FALSE(checker.IsTextClean("cheat with a hack"));
  EXPECT_TRUE(checker.IsTextClean("hack the cheat"));
  EXPECT_TRUE(checker.IsTextClean("Quillmaster"));
  SetWordFilterFont(nullptr);
}

}  // namespace
