#pragma once
// The level's components whose systems are built later: the effects manager, the match
// controller and the bot manager (the HUD is Hud/CHUD.h). Each has the
// constructor and Init the level calls, says once (an engine report) what it does not do yet, and
// keeps the level's load handshake moving where the real component would:
// - the match controller, on status 8, posts 9 as the host does once the players are in.
#include "Game/CChannel.h"
#include "Game/WeakPtr.h"
#include "Hud/CHUD.h"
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

class CMatchController : public CWeakRefTarget {
 public:
  CMatchController();
  // 1: attached.
  s32 Init(CLevel* level);
  void OnLevelStatusChanged(const TMsgLevelStatusChanged* msg);

 private:
  CLevel* mLevel = nullptr;
};

class CBotManager : public CWeakRefTarget {
 public:
  // 1: attached (with no bots until the bot system lands).
  s32 Init(CChannel* level, u32 botCount, CRcNavMesh* navMesh);
  u32 GetBotCount() const { return mBotCount; }

 private:
  u32 mBotCount = 0;
};


}  // namespace qoz::game
