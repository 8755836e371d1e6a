#pragma once
// The running level: created from a level description by the in-match game module, it owns the
// "Level" and "Entities" channels, the level stats "LEVEL_STATS" and the level's components (the
// presentation, effects manager, match controller, navigation mesh, bot manager, entity manager
// and HUD, in that order of attachment). It walks the load statuses and, once play begins (status
// 9), turns each TMsgOnTick into the fixed per-tick sequence: controllers, actions, awards, motors
// and animators on "Entities", then the match controller and the end-of-tick events on "Level".
// Components are destroyed last-attached first.
#include "Data/CStatsTable.h"
#include "Entities/EntityMessages.h"
#include "Entities/IEntityLevel.h"
#include "Game/CChannel.h"
#include "Game/CComponentContainer.h"
#include "Game/WeakPtr.h"
#include "Level/CLevelNavigation.h"
#include "Level/LevelMessages.h"
#include "qot/net/qotNetInt64.h"

namespace qoz::game {

class CEntity;
class CEntityMgr;
class CLevelDesc;
struct TMatchConfig;
struct TMsgEndMatch;

// The level's record in the level cache.
struct TLevelCache {
  CStatsTable mStats;
};

class CLevel : public CComponentContainer, public CWeakRefTarget, public IEntityLevel {
 public:
  static constexpr int kLoadingTimeBudget = 50;
  static constexpr int kPlayTimeBudget = 10;

  CLevel();
  ~CLevel();
  CLevel(const CLevel&) = delete;
  CLevel& operator=(const CLevel&) = delete;

  // False for a null description, an empty "scene" file id, a requested navigation mesh without its
  // "nav_mesh_links" file or one that cannot be built, and a level that is already loaded (which is
  // left as it was). Components attached before a failure stay until the level is destroyed.
  bool Init(const qotNetInt64& localNetId, const CLevelDesc* description, const TMatchConfig* settings);
  // Nothing when not loaded.
  void Unload();

  // The first entity of type "player", or null.
  CEntity* GetPlayerEntity() const;
  CEntityMgr* GetEntityMgr() const;
  const CLevelDesc* GetDesc() const { return mDesc; }
  bool IsLoaded() const { return mLoaded; }
  bool IsTicking() const { return mTicking; }
  u32 GetCurrentTick() const { return mCurrentTick; }
  const qotNetInt64& GetLocalNetId() const { return mLocalNetId; }
  CStatsTable& GetStats() { return mStats; }

  CChannel* GetLevelChannel() override { return &mLevelChannel; }
  CChannel* GetEntitiesChannel() override { return &mEntitiesChannel; }
  // The entity's action manager, which the level's action step (TMsgUpdateActions) updates.
  void AttachActionManager(CEntity* entity, const CActionsDesc* actions) override;
  // The navigation mesh component as motors move on it; null in a level without one.
  IEntityNavigation* GetNavigation() override;

  void OnLevelStatusChanged(const TMsgLevelStatusChanged* msg);
  void OnQueryEntityChannel(const TMsgQueryEntityChannel* msg);
  void OnFillLevelCacheData(const TMsgFillLevelCacheData* msg);
  void OnRestoreLevelCacheData(const TMsgRestoreLevelCacheData* msg);
  void OnEndMatch(const TMsgEndMatch* msg);
  void OnTick(const TMsgOnTick* msg);
  void OnRender(const TMsgOnRender* msg);
  void OnPostUpdate(const TMsgOnPostUpdate* msg);

 private:
  bool InitComponents(const TMatchConfig* settings);
  void PostStatus(s32 status, const qotNetInt64& netId, CLevel* level, u32 delay);
  void SetLoadingPresentation(bool loading);

  const CLevelDesc* mDesc = nullptr;
  bool mLoaded = false;
  bool mTicking = false;
  CChannel mLevelChannel;
  CChannel mEntitiesChannel;
  qotNetInt64 mLocalNetId;
  u32 mCurrentTick = 0;
  CStatsTable mStats;
  CLevelNavigation mNavigation;
};

}  // namespace qoz::game
