#pragma once
// The level's components whose systems are built later: the level presentation, the effects
// manager, the match controller, the bot manager and the HUD. Each has the
// constructor and Init the level calls, says once (an engine report) what it does not do yet, and
// keeps the level's load handshake moving where the real component would:
// - the presentation, on status 3, opens the scene (a dictionary holding the level's init triggers)
//   and the physics file, and answers 4 when both are there, 5 otherwise; what it found is kept for
//   the program's report;
// - the match controller, on status 8, posts 9 as the host does once the players are in.
#include "Game/CChannel.h"
#include "Game/WeakPtr.h"
#include "Level/LevelMessages.h"
#include "res/resFileId.h"

namespace qoz::game {

class CLevel;
class CRcNavMesh;

constexpr s32 kLevelNotAvailableYet = -1;

class CLevelCarpet : public CWeakRefTarget {
 public:
  CLevelCarpet(const resFileId& scene, const resFileId& physics, const resFileId& cameraPhysics, CLevel* level);
  ~CLevelCarpet();
  CLevelCarpet(const CLevelCarpet&) = delete;
  CLevelCarpet& operator=(const CLevelCarpet&) = delete;

  void OnLevelStatusChanged(const TMsgLevelStatusChanged* msg);
  void OnRender(const TMsgRenderLevelCarpet* msg);

  // What the last load found.
  bool IsSceneLoaded() const { return mSceneLoaded; }
  u32 GetSceneGroupCount() const { return mSceneGroups; }
  u32 GetSceneTriggerCount() const { return mSceneTriggers; }
  // The nodes under the physics scene's root.
  u32 GetPhysicsNodeCount() const { return mPhysicsNodes; }
  const char* GetFailure() const { return mFailure; }

 private:
  bool Load();

  resFileId mScene;
  resFileId mPhysics;
  resFileId mCameraPhysics;
  CLevel* mLevel;
  bool mSceneLoaded = false;
  u32 mSceneGroups = 0;
  u32 mSceneTriggers = 0;
  u32 mPhysicsNodes = 0;
  const char* mFailure = nullptr;
};

class CFXManager : public CWeakRefTarget {
 public:
  explicit CFXManager(CLevel* level);
  void AddEffectsFile(const resFileId& file);
  void FinishLoading();
  u32 GetEffectsFileCount() const { return mFiles; }
  bool IsLoadingFinished() const { return mFinished; }

 private:
  CLevel* mLevel;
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

class CHUD : public CWeakRefTarget {
 public:
  explicit CHUD(CChannel* level);
  bool Load(const char* levelName, const resFileId& layout);
  void OnRender(const TMsgRenderHUD* msg);
  void OnPostUpdate(const TMsgOnPostUpdateHUD* msg);
  void OnCancelControls(const TMsgCancelHUDControls* msg);

  u32 mRendered = 0;
  u32 mPostUpdates = 0;
  u32 mCancels = 0;
};

}  // namespace qoz::game
