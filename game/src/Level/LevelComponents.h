#pragma once
// The level's components whose systems are built later: the bot manager (the effects manager is
// Level/CFXManager.h, the HUD Hud/CHUD.h, the match controller Level/CMatchController.h). Each has
// the constructor and Init the level calls and says once (an engine report) what it does not do yet.
#include "Game/CChannel.h"
#include "Game/WeakPtr.h"
#include "Hud/CHUD.h"
#include "Level/CLevelCarpet.h"
#include "Level/CFXManager.h"
#include "Level/LevelMessages.h"
#include "res/resFileId.h"

namespace qoz::game {

class CLevel;
class CRcNavMesh;

constexpr s32 kLevelNotAvailableYet = -1;

class CBotManager : public CWeakRefTarget {
 public:
  // 1: attached (with no bots until the bot system lands).
  s32 Init(CChannel* level, u32 botCount, CRcNavMesh* navMesh);
  u32 GetBotCount() const { return mBotCount; }

 private:
  u32 mBotCount = 0;
};


}  // namespace qoz::game
