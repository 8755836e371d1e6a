#pragma once
// A level built from descriptions written as text: the runtime and resource module up, the entity
// and stats libraries fed from the scratch folder, an "Application" channel, and a recorder on the
// level's channels.
#include <memory>
#include <string>

#include "Data/CLevelDesc.h"
#include "Data/CTarvockFileRegistry.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Level/CEntityMgr.h"
#include "Level/CLevel.h"
#include "Level/LevelComponents.h"
#include "game/Data/DataTestRes.h"
#include "game/Entities/EntitiesFixture.h"
#include "support/MessageRecorder.h"

namespace qoz::test {

class LevelTest : public EntitiesTest {
 protected:
  void SetUp() override {
    EntitiesTest::SetUp();
    mApplication = std::make_unique<game::CChannel>("Application");
    // Scene groups come from their own files.
    WriteFile("floor.grp", "{ .Layer 0 }");
    WriteFile("scene.txt",
              "{ .Groups { .Floor { .File @\"floor.grp\" .Layer 0 } } .Triggers { .init @\"init.trg\" .start @\"start.trg\" } }");
  }
  void TearDown() override {
    mLevel.reset();
    mDescs.clear();
    mApplication.reset();
    EntitiesTest::TearDown();
  }

  // Null when the text does not read as a description.
  game::CLevelDesc* Desc(const std::string& text) {
    datatest::TextRes res(text);
    auto desc = std::make_unique<game::CLevelDesc>(nullptr);
    if (!res.ok || !desc->Load(res.root(), false)) return nullptr;
    mDescs.push_back(std::move(desc));
    return mDescs.back().get();
  }
  game::CLevel* NewLevel() {
    mLevel = std::make_unique<game::CLevel>();
    return mLevel.get();
  }
  game::CChannel* LevelChannel() { return mLevel->GetLevelChannel(); }
  game::CChannel* EntitiesChannel() { return mLevel->GetEntitiesChannel(); }
  void Flush(int times = 1) {
    for (int i = 0; i < times; ++i) game::CChannelRegistry::Get()->Update(0);
  }
  // While a level loads, the game keeps ticking "Level": the presentation checks its scene
  // triggers on each tick before it answers that the scene is in.
  void FlushLoading(int times) {
    for (int i = 0; i < times; ++i) {
      game::CChannelRegistry::Get()->Update(0);
      if (mLevel) LevelChannel()->SendMessage(game::TMsgOnTick{0, 0});
    }
  }

  std::unique_ptr<game::CChannel> mApplication;
  std::vector<std::unique_ptr<game::CLevelDesc>> mDescs;
  std::unique_ptr<game::CLevel> mLevel;
};

}  // namespace qoz::test
