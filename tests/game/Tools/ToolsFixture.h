#pragma once
// The entities tool over the game's own arena: the sample level loads headless through the level
// (its status 0 on "Application", the loading handshake to status 8), the tool made on first use and
// a recording exposer answering its message boxes and dialogs.
#include <gtest/gtest.h>

#include <string>

#include "Data/CLocationsRegistry.h"
#include "Level/CEntityMgr.h"
#include "Level/CLevel.h"
#include "Level/LevelMessages.h"
#include "Tools/CEditableEntity.h"
#include "Tools/CEntitiesTool.h"
#include "engine/qot/ExposerRecorder.h"
#include "game/Level/SampleArenaFixture.h"
#include "gut/EntityManager.h"
#include "qot/bindings/CExpose.h"
#include "qot/tick/Screen.h"

namespace qoz::test {

// Answers the tool's dialogs with the values a test sets.
class CToolExposer : public CExposerRecorder {
 public:
  bool QueryUserValue(CPropTable& request, const qot::HashStringNS& message) override {
    Log("Query " + Text(message));
    if (!mAnswer) return false;
    for (const auto& [key, value] : mValues)
      request.AddUnique<qot::HashStringNS>(qot::HashStringNS(key.c_str()), qot::HashStringNS(value.c_str()), true);
    mProposed = request;
    return true;
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const std::string& call : mCalls)
      if (call.rfind("MsgBox ", 0) == 0) out.push_back(call.substr(7));
    return out;
  }
  bool mAnswer = false;
  std::vector<std::pair<std::string, std::string>> mValues;
  CPropTable mProposed;
};

class EntitiesToolArena : public SampleArena {
 protected:
  void SetUp() override {
    SampleArena::SetUp();
    if (HasFatalFailure()) return;
    const std::filesystem::path crate = mTmp / "data/models/crate.bin";
    std::filesystem::create_directories(crate.parent_path());
    WriteFile("data/models/crate.bin", Sample("models/crate.txt"));
    qot::SetScreenSize(1280, 720);
    qot::CreateExposeCore();
    qot::ExposeRegister(qot::HashStringNS("tools test"), &mExposer);
    ASSERT_NE(game::CEntitiesTool::GetInstance(), nullptr);
  }
  void TearDown() override {
    game::CEntitiesTool::DestroyInstance();
    EntityAPI::Destroy();
    qot::ExposeUnregister(qot::HashStringNS("tools test"), &mExposer);
    qot::DestroyExposeCore();
    SampleArena::TearDown();
  }

  game::CEntitiesTool* Tool() { return game::CEntitiesTool::GetExisting(); }

  static CPropTable NoParams() {
    CPropTable params;
    params.CreateBody();
    return params;
  }

  // The arena as the level driver makes it: announced on "Application", loaded to status 8.
  game::CLevel* LoadArena() {
    game::CLocationsRegistry* locations = game::CLocationsRegistry::Get();
    // Read once: the registry keeps what it read.
    if (!locations->FindLocation("InkpotArena") && !locations->Load()) {
      ADD_FAILURE() << "the locations do not load";
      return nullptr;
    }
    const game::CLocationDesc* arena = locations->FindLocation("InkpotArena");
    if (!arena) {
      ADD_FAILURE() << "no arena";
      return nullptr;
    }
    game::CLevel* level = NewLevel();
    mApplication->SendMessage(game::TMsgLevelStatusChanged{game::kLevelCreated, qotNetInt64(), level});
    if (!level->Init(qotNetInt64(1LL), arena->GetLevelDesc(), nullptr)) {
      ADD_FAILURE() << "the level does not start";
      return nullptr;
    }
    FlushLoading(10);
    LevelChannel()->SendMessage(game::TMsgLevelStatusChanged{game::kLevelNoLoadingErrors, qotNetInt64(), nullptr});
    Flush(2);
    return level;
  }

  // The level going away as the level driver ends it.
  void UnloadLevel() {
    if (mLevel) mLevel->Unload();
    mLevel.reset();
  }

  game::CEditableEntity* Editable(const char* layer, const char* name) {
    EntityAPI* layers = Tool()->GetEntityAPI();
    const dtl::CRefPtr<EntityManager> manager = layers ? layers->FindManager(qot::HashStringNS(layer)) : nullptr;
    const dtl::CRefPtr<Entity> entity = manager ? manager->FindEntity(qot::HashStringNS(name)) : nullptr;
    return dynamic_cast<game::CEditableEntity*>(entity.get());
  }

  u32 LayerSize(const char* layer) {
    EntityAPI* layers = Tool()->GetEntityAPI();
    const dtl::CRefPtr<EntityManager> manager = layers ? layers->FindManager(qot::HashStringNS(layer)) : nullptr;
    return manager ? manager->GetEntityCount() : 0u;
  }

  CToolExposer mExposer;
};

}  // namespace qoz::test
