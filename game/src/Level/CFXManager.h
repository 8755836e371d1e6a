#pragma once
// The level component that turns gameplay messages into effects: muzzle flashes and tracers when a
// weapon fires, impacts on walls and characters, explosions, projectile bounces, pick-up and damage
// feedback, the effects an entity's description asks for when it is created, and the effects actions
// launch, move and cancel by id. It decides which effect to launch, for which owner, where and in which
// direction; the descriptions and the running effects are CEffectSystem's. The running effects advance
// by a fixed 33 ms per level tick.
#include "Game/WeakPtr.h"
#include "Level/CEffectSystem.h"
#include "Level/LevelMessages.h"
#include "res/resFileId.h"

namespace qoz::game {

class CChannel;
class CLevel;
struct TMsgActionEvent;
struct TMsgActionNotification;
struct TMsgCancelEffect;
struct TMsgDamageDone;
struct TMsgEntityCreated;
struct TMsgExplosion;
struct TMsgLaunchEffect;
struct TMsgLevelImpact;
struct TMsgLevelStatusChanged;
struct TMsgProjectileBounced;
struct TMsgReload;
struct TMsgRequestPickUpResponse;
struct TMsgShootResult;
struct TMsgUpdateEffect;

class CFXManager {
 public:
  static constexpr u32 kStepMs = 33;

  class Data : public CWeakRefTarget {
   public:
    Data(CLevel* level, const TEffectName& groupName);

    void OnLevelStatusChanged(const TMsgLevelStatusChanged* msg);
    void OnLaunchEffect(const TMsgLaunchEffect* msg);
    void OnUpdateEffect(const TMsgUpdateEffect* msg);
    void OnCancelEffect(const TMsgCancelEffect* msg);
    void OnLevelShootResult(const TMsgShootResult* msg);
    void OnLevelImpact(const TMsgLevelImpact* msg);
    void OnExplosion(const TMsgExplosion* msg);
    void OnUpdateTick(const TMsgEndOfTickEvents* msg);
    void OnPlayerCreated(const TMsgEntityCreated* msg);
    void OnDamageDone(const TMsgDamageDone* msg);
    void OnEntityCreated(const TMsgEntityCreated* msg);
    void OnRequestPickUpResponse(const TMsgRequestPickUpResponse* msg);
    void OnProjectileBounced(const TMsgProjectileBounced* msg);
    void OnEntityShootResult(const TMsgShootResult* msg);
    void OnActionEvent(const TMsgActionEvent* msg);
    void OnReload(const TMsgReload* msg);
    void OnActionNotification(const TMsgActionNotification* msg);

    // Launches with the owner set for that one launch (null: none).
    s32 LaunchOwned(CEntity* owner, const TEffectName& name, const GVec3<float>& position,
                    const GVec3<float>& direction, s32 entityType);
    CEntity* FindEntity(s32 id) const;

    CLevel* mLevel;
    CEffectSystem mEffects;
    bool mShooting = false;
    bool mReloading = false;
  };

  explicit CFXManager(CLevel* level);
  ~CFXManager();
  CFXManager(const CFXManager&) = delete;
  CFXManager& operator=(const CFXManager&) = delete;

  // Reads one effects file; false when it does not open or is not a dictionary of effects.
  bool Load(const resFileId& file);
  // Once every file is loaded: the shared tracer objects.
  void PrepareTraces();
  // "FXManager_" and the level description's name: the scene group of this level's effects.
  TEffectName GetGroupName() const;

  u32 GetEffectsFileCount() const { return mFiles; }
  bool IsLoadingFinished() const { return mFinished; }
  CEffectSystem& GetEffects() { return mData->mEffects; }
  Data* GetData() const { return mData; }

 private:
  Data* mData;
  u32 mFiles = 0;
  bool mFinished = false;
};

}  // namespace qoz::game
