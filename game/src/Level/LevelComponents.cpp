#include "Level/LevelComponents.h"

#include "Data/CLevelDesc.h"
#include "Data/DataReaders.h"
#include "Game/CChannelRegistry.h"
#include "Level/CLevel.h"
#include "qot/debug/assert.h"
#include "res/EType.h"

namespace qoz::game {

namespace {

void ReportOnce(bool& reported, const char* what) {
  if (reported) return;
  reported = true;
  QOZ_ASSERT_MSG(false, "%s: not available yet", what);
}

bool gScenePresentationReported = false;
bool gEffectsReported = false;
bool gMatchReported = false;
bool gBotsReported = false;
bool gHudReported = false;

}  // namespace

// ---- the level presentation ----

CLevelCarpet::CLevelCarpet(const resFileId& scene, const resFileId& physics, const resFileId& cameraPhysics,
                           CLevel* level)
    : mScene(scene), mPhysics(physics), mCameraPhysics(cameraPhysics), mLevel(level) {
  if (CChannel* channel = level ? level->GetLevelChannel() : nullptr) {
    channel->RegisterCallback<TMsgLevelStatusChanged>(this, &CLevelCarpet::OnLevelStatusChanged);
    channel->RegisterCallback<TMsgRenderLevelCarpet>(this, &CLevelCarpet::OnRender);
  }
}

CLevelCarpet::~CLevelCarpet() = default;

bool CLevelCarpet::Load() {
  mSceneLoaded = false;
  mSceneGroups = mSceneTriggers = mPhysicsNodes = 0;
  resLock scene;
  if (!OpenResLock(scene, mScene) || scene.GetType() != res::TYPE_DICT) {
    mFailure = "the scene file does not load";
    return false;
  }
  const resLock groups = scene.DictFind("Groups");
  const resLock triggers = scene.DictFind("Triggers");
  mSceneGroups = groups.GetType() == res::TYPE_DICT ? groups.GetSize() : 0;
  mSceneTriggers = triggers.GetType() == res::TYPE_DICT ? triggers.GetSize() : 0;
  // Loading starts the level's init triggers: a scene without them cannot start.
  if (const CLevelDesc* desc = mLevel ? mLevel->GetDesc() : nullptr) {
    for (const CLevelDesc::TName& name : desc->GetInitTriggers()) {
      if (triggers.DictFind(name).IsEmpty()) {
        mFailure = "the scene lacks an init trigger";
        return false;
      }
    }
  }
  if (!mPhysics.IsEmpty()) {
    resLock physics;
    if (!OpenResLock(physics, mPhysics) || physics.GetType() != res::TYPE_DICT) {
      mFailure = "the physics file does not load";
      return false;
    }
    mPhysicsNodes = physics.DictFind("Scene").DictFind("Childs").GetSize();
  }
  ReportOnce(gScenePresentationReported, "level presentation (scene drawing, physics universes, camera)");
  mSceneLoaded = true;
  mFailure = nullptr;
  return true;
}

void CLevelCarpet::OnLevelStatusChanged(const TMsgLevelStatusChanged* msg) {
  if (msg->mStatus != kLevelStartLoading || !mLevel) return;
  const s32 status = Load() ? kLevelSceneLoaded : kLevelLoadingError;
  mLevel->GetLevelChannel()->DelayMessage(TMsgLevelStatusChanged{status, qotNetInt64(), mLevel}, 0);
}

void CLevelCarpet::OnRender(const TMsgRenderLevelCarpet*) {}

// ---- the effects manager ----

CFXManager::CFXManager(CLevel* level) : mLevel(level) { ReportOnce(gEffectsReported, "effects manager"); }

void CFXManager::AddEffectsFile(const resFileId&) { ++mFiles; }

void CFXManager::FinishLoading() { mFinished = true; }

// ---- the match controller ----

CMatchController::CMatchController() = default;

s32 CMatchController::Init(CLevel* level) {
  mLevel = level;
  if (!level) return 0;
  ReportOnce(gMatchReported, "match controller (players, damage, kills, respawns)");
  level->GetLevelChannel()->RegisterCallback<TMsgLevelStatusChanged>(this, &CMatchController::OnLevelStatusChanged);
  return 1;
}

// Offline, this peer is the host: once it is ready the match can begin.
void CMatchController::OnLevelStatusChanged(const TMsgLevelStatusChanged* msg) {
  if (msg->mStatus != kLevelReady || !mLevel) return;
  mLevel->GetLevelChannel()->DelayMessage(TMsgLevelStatusChanged{kLevelReadyToPlay, qotNetInt64(), mLevel}, 0);
}

// ---- the bot manager ----

s32 CBotManager::Init(CChannel* level, u32 botCount, CRcNavMesh*) {
  if (!level) return 0;
  if (botCount > 0) ReportOnce(gBotsReported, "bot manager (bots)");
  mBotCount = 0;
  return 1;
}

// ---- the HUD ----

CHUD::CHUD(CChannel* level) {
  if (level) {
    level->RegisterCallback<TMsgRenderHUD>(this, &CHUD::OnRender);
    level->RegisterCallback<TMsgOnPostUpdateHUD>(this, &CHUD::OnPostUpdate);
  }
  if (CChannel* controls = CChannelRegistry::Get()->FindChannel("Controls"))
    controls->RegisterCallback<TMsgCancelHUDControls>(this, &CHUD::OnCancelControls);
}

bool CHUD::Load(const char*, const resFileId&) {
  ReportOnce(gHudReported, "HUD");
  return false;
}

void CHUD::OnRender(const TMsgRenderHUD*) { ++mRendered; }
void CHUD::OnPostUpdate(const TMsgOnPostUpdateHUD*) { ++mPostUpdates; }
void CHUD::OnCancelControls(const TMsgCancelHUDControls*) { ++mCancels; }

}  // namespace qoz::game
