#pragma once
// A level built from descriptions written as text: the runtime and resource module up, the entity
// and stats libraries fed from the scratch folder, an "Application" channel, and a recorder on the
// level's channels.
#include "qot/tasks/CQueueManager.h"
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Actions/CActionManager.h"
#include "Data/CGameParams.h"
#include "Data/CLevelDesc.h"
#include "Data/CTarvockFileRegistry.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Level/CEntityMgr.h"
#include "Level/CLevel.h"
#include "Level/CMatchController.h"
#include "Level/CNetAdapter.h"
#include "Level/LevelComponents.h"
#include "Entities/CActionsDesc.h"
#include "Entities/CEntity.h"
#include "Entities/CInventory.h"
#include "Entities/EntityMessages.h"
#include "qot/mem/CreateObjects.h"
#include "game/Data/DataTestRes.h"
#include "game/Entities/EntitiesFixture.h"
#include "support/MessageRecorder.h"
#include "support/PhysicsText.h"

namespace qoz::test {

// A static box of the level's physics file, in intersection class 2.
inline std::string PhysicsBox(const char* name, const GVec3<float>& centre, const GVec3<float>& half) {
  return std::string(".") + name + " { .phy " + PhysicsBoxDescriptor(centre, half, {0, 0, 0}, 2) + " }";
}

// The match's states as they change, looked at on every level status (either channel) and whenever
// the local profile goes out, which is while state 2 lasts offline.
class MatchStateTrace : public game::CWeakRefTarget {
 public:
  MatchStateTrace(game::CMatchController* match, game::CChannel* level) : mMatch(match), states{match->GetMatchState()} {
    level->RegisterCallback<game::TMsgLevelStatusChanged>(this, &MatchStateTrace::OnStatus);
    game::CChannel* input = &game::CNetAdapter::Get()->GetInputChannel();
    input->RegisterCallback<game::TMsgLevelStatusChanged>(this, &MatchStateTrace::OnStatus);
    input->RegisterCallback<game::TMsgRegisterNetworkProfile>(this, &MatchStateTrace::OnProfile);
  }
  void OnStatus(const game::TMsgLevelStatusChanged*) { Note(); }
  void OnProfile(const game::TMsgRegisterNetworkProfile*) { Note(); }

  game::CMatchController* mMatch;
  std::vector<s32> states;

 private:
  void Note() {
    if (states.back() != mMatch->GetMatchState()) states.push_back(mMatch->GetMatchState());
  }
};

class LevelTest : public EntitiesTest {
 protected:
  void SetUp() override {
    EntitiesTest::SetUp();
    mApplication = std::make_unique<game::CChannel>("Application");
    // Scene groups come from their own files.
    WriteFile("floor.grp", "{ .Layer 0 }");
    WriteFile("init.trg", "[ { .LoadGroup [ Floor ] } ]");
    WriteFile("start.trg", "[ { .EnableGroup [ Floor ] } ]");
    WriteFile("scene.txt",
              "{ .Groups { .Floor { .File @\"floor.grp\" .Layer 0 } } .Triggers { .init @\"init.trg\" .start @\"start.trg\" } }");
  }
  void TearDown() override {
    mLevel.reset();
    mParams.reset();
    mActionSets.clear();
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
  // An entity of the level given the id (its player's or bot's own), with an action manager of its
  // own holding the action file as a set; null when it is not made.
  game::CEntity* CreateWithActions(const char* desc, u32 id, const char* actionFile,
                                   const GVec3<float>& at = GVec3<float>()) {
    game::CEntity* e = CreateEntity(desc, id, at);
    if (!e) return nullptr;
    if (!e->GetComponent<game::CActionManager>()) {
      auto* manager = cfg::CreateObject<game::CActionManager>(0);
      if (!manager->Init(nullptr, e)) return nullptr;
      e->AddComponent(manager);
    }
    // Views point at their sets, so the sets never move.
    mActionSets.push_back(std::make_unique<game::CActionsDesc>());
    mActionSets.back()->AddFile(game::CActionsDesc::kBankSelf, 0, game::CActionsDesc::kDefaultType, actionFile);
    game::TMsgAddInfoActions add;
    mActionSets.back()->GetView(game::CActionsDesc::kBankSelf, 0, e->GetType(), &add.mView);
    e->mChannel.SendMessage(add);
    return e;
  }
  game::CChannel* EntitiesChannel() { return mLevel->GetEntitiesChannel(); }
  // An entity of the level made from the description under the id; null when it is not made.
  game::CEntity* CreateEntity(const char* desc, u32 id, const GVec3<float>& at = GVec3<float>()) {
    game::TMsgCreateEntity msg;
    msg.mRequest = game::NextCreateRequest();
    std::strncpy(msg.mDescName, desc, sizeof msg.mDescName - 1);
    msg.mEntityId = s32(id);
    msg.mPlacement.mPosition = at;
    LevelChannel()->SendMessage(msg);
    return mLevel->GetEntityMgr()->FindEntity(s32(id));
  }
  // What a match controller needs to start: game parameters naming a pick-ups configuration (one
  // category, a drop selector that drops nothing unless told otherwise) and the network adapter
  // attached with an empty session, so that what the match sends itself comes back.
  void UseMatchParams(const std::string& stats = "", const std::string& selector = "{ .entity none }") {
    WriteFile("drops.txt", "{ .selector " + selector + " }");
    game::CGameParams* params = game::CGameParams::Get();
    params->CreateData();
    mParams = std::make_unique<datatest::TextRes>(
        "{ .unlock_price_mods { } .stats { " + stats +
        " } .pickups_config { .max_pickups_by_tag { .weapon 2 } .file \"drops.txt\" } }");
    ASSERT_TRUE(mParams->ok);
    ASSERT_TRUE(params->Load(mParams->root()));
    game::CNetAdapter::Get()->AttachGameSession(comGameSession());
  }
  void Flush(int times = 1) {
    for (int i = 0; i < times; ++i) game::CChannelRegistry::Get()->Update(0);
  }
  // While a level loads, the game keeps ticking "Level": the presentation checks its scene
  // triggers on each tick before it answers that the scene is in.
  // As the application's frames would: the runtime's task queues (scene triggers prepare there), the
  // channels, a level tick.
  void FlushLoading(int times) {
    for (int i = 0; i < times; ++i) {
      qot::CQueueManager::Update(qot::GetQueueManager());
      game::CChannelRegistry::Get()->Update(0);
      if (mLevel) LevelChannel()->SendMessage(game::TMsgOnTick{0, 0});
    }
  }

  std::unique_ptr<game::CChannel> mApplication;
  std::vector<std::unique_ptr<game::CLevelDesc>> mDescs;
  std::unique_ptr<game::CLevel> mLevel;
  std::unique_ptr<datatest::TextRes> mParams;
  std::vector<std::unique_ptr<game::CActionsDesc>> mActionSets;
};

}  // namespace qoz::test
