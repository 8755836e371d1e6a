#pragma once
// The game's own deathmatch arena of data/ for tests: its documents written where the packed game
// finds them, the physics module up, the sample stats templates and entities table loaded; and, on
// demand, what a match reads besides the level (game parameters, drop selector, bots' configurator,
// awards).
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Data/CGameParams.h"
#include "Data/CLocationsRegistry.h"
#include "Entities/EntityMessages.h"
#include "game/Level/LevelFixture.h"
#include "phy/PhyModule.h"
#include "phy/phyAPI.h"
#include "support/SampleDocument.h"

namespace qoz::test {

inline std::string Sample(const std::string& relative) {
  std::ifstream in(std::string(QOZ_TEST_DATA) + "/../../data/" + relative, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

class SampleArena : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    // The level's universes live in the physics module.
    ASSERT_TRUE(phy::Init(nullptr));
    UseMatchParams();
    ASSERT_TRUE(LoadTemplates("stats_templates.txt", Sample("qzb/stats_templates.txt")));
    ASSERT_TRUE(LoadEntities("entities_table.txt", Sample("qzb/entities_table.txt")));
    // The documents where the packed game finds them.
    for (const char* doc : {"levels/locations", "levels/arena_scene", "levels/arena_init", "levels/arena_start", "levels/arena_floor",
                            "levels/arena_walls", "levels/arena_cover", "shaders/arena/lit", "shaders/arena/sky", "shaders/arena/skinned",
                            "levels/arena_physics", "levels/entities/arena", "meshes/quill/fighter", "models/reed_rifle",
                            "models/splat_shotgun", "models/nib_rifle", "models/blot_launcher", "meshes/weapons/reed_rifle",
                            "meshes/weapons/splat_shotgun", "meshes/weapons/nib_rifle", "meshes/weapons/blot_launcher",
                            "actions/fighter", "actions/ink_bot", "actions/reed_rifle", "actions/splat_shotgun",
                            "actions/ink_grenade", "actions/ink_barrel",
                            "levels/arena_nav", "levels/arena_navlinks", "models/quill_fighter"}) {
      const std::filesystem::path path = mTmp / (std::string("data/") + doc + ".bin");
      std::filesystem::create_directories(path.parent_path());
      WriteFile(std::string("data/") + doc + ".bin", Sample(std::string(doc) + ".txt"));
    }
  }
  // What a match reads besides the level: the game's own parameters (the pick-ups configuration and
  // the match configurations among them), the drop selector and the bots' configurator.
  void UseMatchContent() {
    TSampleDoc params(ReadSampleText("qzb/game_params.txt"));
    ASSERT_TRUE(params.ok);
    game::CGameParams::Get()->CreateData();
    ASSERT_TRUE(game::CGameParams::Get()->Load(params.Lock()));
    std::filesystem::create_directories(mTmp / "data/qzb");
    WriteFile("data/qzb/pickups_selector.bin", Sample("qzb/pickups_selector.txt"));
    WriteFile("data/qzb/bot_configurator.bin", Sample("qzb/bot_configurator.txt"));
    // The fighter's and the bots' awards: the board's score and dogtags.
    WriteFile("data/qzb/fighter_awards.bin", Sample("qzb/fighter_awards.txt"));
    WriteFile("data/qzb/bot_awards.bin", Sample("qzb/bot_awards.txt"));
    ASSERT_TRUE(game::CLocationsRegistry::Get()->Load());
  }
  void TearDown() override {
    LevelTest::TearDown();
    phy::Shutdown();
  }
  // A level without the arena's files, holding one local fighter (null when it is not made).
  game::CEntity* NewLevelWithFighter() {
    if (!NewLevel()->Init(qotNetInt64(1LL), Desc("{ .scene \"scene.txt\" .modules [ ] }"), nullptr)) return nullptr;
    game::TMsgCreateEntity msg;
    msg.mRequest = game::NextCreateRequest();
    std::strncpy(msg.mDescName, "quill_fighter", sizeof msg.mDescName - 1);
    LevelChannel()->SendMessage(msg);
    return mLevel->GetEntityMgr()->FindEntity(msg.mEntityId);
  }
};

}  // namespace qoz::test
