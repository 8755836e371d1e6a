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

bool gEffectsReported = false;
bool gMatchReported = false;
bool gBotsReported = false;

}  // namespace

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

}  // namespace qoz::game
