// The data-file table (30 fixed entries, renames) and the stat id registry (the 261 well-known names
// in their order, new names after them).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Data/CTarvockFileRegistry.h"
#include "Data/StatIds.h"
#include "Game/CSingletonRepository.h"

namespace {
using namespace qoz;
using namespace qoz::game;

std::string Path(const resFileId& id) { return id.GetFullPath(); }

class FileRegistry : public ::testing::Test {
 protected:
  void SetUp() override { CSingletonRepository::GetInstance().DestroyAll(); }
  void TearDown() override { CSingletonRepository::GetInstance().DestroyAll(); }
};

TEST_F(FileRegistry, TheThirtyEntries) {
  const std::string src = "../../../games/TarvockSmash/datasource/";
  struct Entry {
    const char* release;
    std::string source;
  };
  const Entry table[] = {
      {"data/qzb/entities_table.bin", src + "qzb/entities_table.qzb"},
      {"data/qzb/stats_templates.bin", src + "qzb/stats_templates.qzb"},
      {"data/qzb/game.states.bin", src + "qzb/game.states.qzb"},
      {"data/qzb/hud_ipad.bin", src + "qzb/.qzb"},
      {"data/qzb/hud_ipad_payout.bin", src + "qzb/.qzb"},
      {"data/qzb/skills.bin", src + "qzb/skills.qzb"},
      {"data/qzb/skill_grid.bin", src + "qzb/skill_grid.qzb"},
      {"data/levels/.bin", src + "levels/.qzb"},
      {"data/levels/entities/.bin", src + "levels/entities/.qzb"},
      {"data/levels/locations.bin", src + "levels/locations.qzb"},
      {"data/animations/animation_sets.bin", src + "animations/animation_sets.qzb"},
      {"data/qzb/awards.bin", src + "qzb/awards.qzb"},
      {"data/qzb/sound_config.bin", src + "qzb/sound_config.qzb"},
      {"data/qzb/player_progression.bin", src + "qzb/player_progression.qzb"},
      {"data/qzb/default_profiles.bin", src + "qzb/default_profiles.qzb"},
      {"data/qzb/bot_configurator.bin", src + "qzb/bot_configurator.qzb"},
      {"data/qzb/entities_table.bin", src + "qzb/entities_table.qzb"},
      {"data/qzb/game_params.bin", src + "qzb/game_params.qzb"},
      {"data/qzb/languages_list.bin", src + "qzb/languages_list.qzb"},
      {"data/qzb/nav_cache.bin", src + "navcache/.qzb"},
      {"data/qzb/missions.bin", src + "qzb/missions.qzb"},
      {"data/qzb/achievements.bin", src + "qzb/achievemens.qzb"},
      {"data/qzb/metrics.config.bin", src + "qzb/metrics.config.qzb"},
      {"data/qzb/tutorials.config.bin", src + "qzb/tutorials.config.qzb"},
      {"data/qzb/buy_suggestions.bin", src + "qzb/buy_suggestions.qzb"},
      {"save/friends.dat", "save/friends.dat"},
      {"data/qzb/IAP.bin", src + "qzb/IAP.qzb"},
      {"data/qzb/dirtywords.bin", src + "qzb/dirtywords.qzb"},
      {"data/qzb/notifications.config.bin", src + "qzb/notifications.config.qzb"},
      {"data/qzb/online_settings.bin", src + "qzb/online_settings.qzb"},
  };
  static_assert(std::size(table) == CTarvockFileRegistry::kFileCount);
  CTarvockFileRegistry* registry = CTarvockFileRegistry::Get();
  ASSERT_NE(registry, nullptr);
  EXPECT_EQ(CTarvockFileRegistry::Get(), registry);
  for (u32 i = 0; i < CTarvockFileRegistry::kFileCount; ++i) {
    resFileId release, source;
    ASSERT_TRUE(registry->GetFile(i, &release)) << i;
    ASSERT_TRUE(registry->GetSourceFile(i, &source)) << i;
    // Case-insensitive ids: compare with the spelling the table gives.
    EXPECT_EQ(release, resFileId(table[i].release)) << i;
    EXPECT_STRCASEEQ(Path(release).c_str(), table[i].release) << i;
    EXPECT_STRCASEEQ(Path(source).c_str(), table[i].source.c_str()) << i;
  }

  resFileId entry7;
  ASSERT_TRUE(registry->GetFile(7, &entry7));
  EXPECT_TRUE(entry7.GetNameId().IsEmpty());
  EXPECT_STREQ(entry7.GetExtensionId().c_str(), "bin");

  resFileId a, b;
  registry->GetFile(0, &a);
  registry->GetFile(16, &b);
  EXPECT_EQ(a, b);
  EXPECT_STRCASEEQ(registry->GetFileName(17).c_str(), "game_params.bin");
  EXPECT_STRCASEEQ(registry->GetFileName(25).c_str(), "friends.dat");
  EXPECT_TRUE(registry->GetFileName(30).IsEmpty());
}

TEST_F(FileRegistry, RefusedIndicesLeaveTheOutputAlone) {
  CTarvockFileRegistry* registry = CTarvockFileRegistry::Get();
  resFileId out("kept/as.is");
  EXPECT_FALSE(registry->GetFile(30, &out));
  EXPECT_FALSE(registry->GetSourceFile(1000, &out));
  EXPECT_EQ(out, resFileId("kept/as.is"));
  EXPECT_FALSE(registry->GetFile(29, nullptr));
  EXPECT_FALSE(registry->SetFileName(30, "x"));
  EXPECT_FALSE(registry->SetFileNames(0xFFFFFFFFu, "x", "y"));
}

TEST_F(FileRegistry, RenamesKeepFolderAndExtension) {
  CTarvockFileRegistry* registry = CTarvockFileRegistry::Get();
  ASSERT_TRUE(registry->SetFileName(8, "Harbour_Night"));
  resFileId release, source;
  registry->GetFile(8, &release);
  registry->GetSourceFile(8, &source);
  EXPECT_STREQ(Path(release).c_str(), "data/levels/entities/Harbour_Night.bin");
  EXPECT_STREQ(Path(source).c_str(), "../../../games/TarvockSmash/datasource/levels/entities/Harbour_Night.qzb");

  ASSERT_TRUE(registry->SetFileNames(4, "hud_layout_a", nullptr));
  registry->GetFile(4, &release);
  registry->GetSourceFile(4, &source);
  EXPECT_STREQ(Path(release).c_str(), "data/qzb/hud_layout_a.bin");
  EXPECT_TRUE(source.GetNameId().IsEmpty());
  EXPECT_STREQ(registry->GetFileName(4).c_str(), "hud_layout_a.bin");

  // Names from level and HUD documents must not lead out of the entry's folder.
  for (const char* hostile : {"../../save/profile", "sub/file", "a\\b", "..", "x..y"}) {
    EXPECT_FALSE(registry->SetFileName(3, hostile)) << hostile;
    EXPECT_FALSE(registry->SetFileNames(3, "fine", hostile)) << hostile;
  }
  registry->GetFile(3, &release);
  EXPECT_STREQ(Path(release).c_str(), "data/qzb/hud_ipad.bin");
  EXPECT_TRUE(registry->SetFileName(3, "hud.iphone"));
  EXPECT_STREQ(registry->GetFileName(3).c_str(), "hud.iphone.bin");
}

TEST(StatIds, WellKnownNamesTakeTheirFixedIds) {
  CSingletonRepository::GetInstance().DestroyAll();
  // Until start-up registers them the variables hold the invalid id (ctest runs each test in a process
  // of its own; a whole-program run may have registered them in an earlier test).
  if (STAT_LIFE == kInvalidStatId) {
#define QOZ_EXPECT_UNSET(var, name) EXPECT_EQ(var, kInvalidStatId) << name;
    QOZ_WELL_KNOWN_STATS(QOZ_EXPECT_UNSET)
#undef QOZ_EXPECT_UNSET
    EXPECT_STREQ(GetStatName(STAT_BOT_RESPAWN_TIME), "<INVALID_ID32>");
  }

  InitStatIds();
  std::ifstream list(std::string(QOZ_TEST_DATA) + "/game_data/stat_names.txt");
  std::vector<std::string> names;
  for (std::string line; std::getline(list, line);)
    if (!line.empty()) names.push_back(line);
  ASSERT_EQ(names.size(), kWellKnownStatCount);
  for (u32 i = 0; i < names.size(); ++i) {
    EXPECT_EQ(GetStatId(names[i].c_str()), i) << names[i];
    EXPECT_EQ(GetStatName(i), names[i]);
  }
  EXPECT_EQ(STAT_GRAVITY, 0u);
  EXPECT_EQ(STAT_LIFE, 1u);
  EXPECT_EQ(STAT_LEADERBOARDS, 131u);
  EXPECT_EQ(STAT_REMINDER_TO_ENABLE_NOTIFICATIONS, 246u);
  EXPECT_EQ(STAT_BOT_RESPAWN_TIME, 260u);

  EXPECT_EQ(GetStatId("Life"), 1u);  // names ignore case
  EXPECT_STREQ(GetStatName(GetStatId("LIFE")), "life");
  EXPECT_EQ(GetStatId("brand_new_stat"), 261u);
  EXPECT_EQ(GetStatId("Brand_New_Stat"), 261u);
  EXPECT_EQ(GetStatId(""), 262u);
  EXPECT_STREQ(GetStatName(262), "");
  EXPECT_STREQ(GetStatName(263), "<unknown stat>");
  EXPECT_STREQ(GetStatName(kInvalidStatId), "<INVALID_ID32>");
  CSingletonRepository::GetInstance().DestroyAll();
}

// A data document may bring tens of thousands of names of its own: each keeps the next id, is found
// again under any spelling, and the well-known ids stay where they are.
TEST(StatIds, FortyThousandNewNamesKeepTheirOrder) {
  CSingletonRepository::GetInstance().DestroyAll();
  InitStatIds();
  constexpr u32 kNew = 40000;
  for (u32 i = 0; i < kNew; ++i)
    ASSERT_EQ(GetStatId(("doc_stat_" + std::to_string(i)).c_str()), kWellKnownStatCount + i) << i;
  for (u32 i = 0; i < kNew; i += 997) {
    EXPECT_EQ(GetStatId(("DOC_Stat_" + std::to_string(i)).c_str()), kWellKnownStatCount + i) << i;
    EXPECT_EQ(GetStatName(kWellKnownStatCount + i), "doc_stat_" + std::to_string(i));
  }
  EXPECT_EQ(GetStatId("doc_stat_39999"), kWellKnownStatCount + kNew - 1);
  EXPECT_EQ(GetStatId("bot_respawn_time"), STAT_BOT_RESPAWN_TIME);
  EXPECT_EQ(GetStatId("gravity"), 0u);
  EXPECT_EQ(GetStatId("one_more"), kWellKnownStatCount + kNew);
  EXPECT_STREQ(GetStatName(kWellKnownStatCount + kNew + 1), "<unknown stat>");
  CSingletonRepository::GetInstance().DestroyAll();
}

}  // namespace
