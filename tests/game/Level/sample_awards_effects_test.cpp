// What the sample content gives awards and effects: the fighters' awards file makes a detector of
// every description, and the arena's effects file describes every effect the entity table names
// (weapons' shots and impacts, damage and death, explosions and bounces), with visuals that exist.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "Entities/CAwardManager.h"
#include "Entities/CEntity.h"
#include "Level/CEffectSystem.h"
#include "LevelFixture.h"
#include "support/SampleDocument.h"

namespace qoz::test {
namespace {

using namespace game;
using HS = qot::HashStringNS;

class SampleAwardsEffects : public LevelTest {};

TEST_F(SampleAwardsEffects, EveryFighterAwardMakesADetector) {
  TSampleDoc doc(ReadSampleText("qzb/fighter_awards.txt"));
  ASSERT_TRUE(doc.ok);
  CChannel level("Level");
  CEntity fighter;
  fighter.mId = 0x10000000;
  fighter.mLevelChannel = &level;
  CAwardManager manager;
  ASSERT_TRUE(manager.Init(&fighter, doc.Lock()));
  EXPECT_EQ(manager.GetDetectors().size(), doc.Lock().DictFind("awards").GetSize());
}

TEST_F(SampleAwardsEffects, EveryEffectTheEntityTableNamesIsDescribed) {
  TSampleDoc doc(ReadSampleText("effects/arena_effects.txt"));
  ASSERT_TRUE(doc.ok);
  CEffectSystem effects(nullptr, HS("FXManager_sample"));
  ASSERT_TRUE(effects.LoadRoot(doc.Lock()));
  // The names the entity table gives its weapons, fighters, grenades and barrels, and the fixed ones.
  const char* const named[] = {"nib_flash",          "shotgun_flash",        "ink_dust",
                               "ink_sparks",         "ink_splash",           "ink_burst",
                               "ink_blot_explosion", "ink_barrel_explosion", "ink_blot_projectile_bounce",
                               "bullet_impact",      "player_damaged"};
  for (const char* name : named) EXPECT_NE(effects.FindDesc(HS(name), -1), nullptr) << name;
  // Every visual a part names is sample content (its text source beside the packed name).
  std::set<std::string> files;
  for (const auto& entry : effects.GetGlobalDescs()) {
    if (const auto* ps = entry.second->GetComponent<TParticleSystemDesc>()) files.insert(ps->mFile.GetFullPath());
    if (const auto* trace = entry.second->GetComponent<TTraceDesc>()) files.insert(trace->mFile.GetFullPath());
  }
  EXPECT_EQ(files.size(), 4u);
  for (std::string file : files) {
    ASSERT_EQ(file.rfind("data/", 0), 0u) << file;
    file = file.substr(5, file.size() - 5 - 4) + ".txt";
    EXPECT_FALSE(ReadSampleText(file).empty()) << file;
  }
}

}  // namespace
}  // namespace qoz::test
