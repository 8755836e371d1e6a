#pragma once
// The level's components whose systems are built later: the effects manager (the HUD is
// Hud/CHUD.h, the match controller Level/CMatchController.h, the bot manager Level/CBotManager.h).
// Each has the constructor and Init the level calls and says once (an engine report) what it does
// not do yet.
#include "Game/CChannel.h"
#include "Game/WeakPtr.h"
#include "Hud/CHUD.h"
#include "Level/CBotManager.h"
#include "Level/CLevelCarpet.h"
#include "Level/LevelMessages.h"
#include "res/resFileId.h"

namespace qoz::game {

class CLevel;
class CRcNavMesh;

constexpr s32 kLevelNotAvailableYet = -1;

class CFXManager : public CWeakRefTarget {
 public:
  explicit CFXManager(CLevel* level);
  void AddEffectsFile(const resFileId& file);
  void FinishLoading();
  u32 GetEffectsFileCount() const { return mFiles; }
  bool IsLoadingFinished() const { return mFinished; }

 private:
  [[maybe_unused]] CLevel* mLevel;
  u32 mFiles = 0;
  bool mFinished = false;
};


}  // namespace qoz::game
