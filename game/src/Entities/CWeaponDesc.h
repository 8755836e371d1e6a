#pragma once
// The weapon part of an entity description: how the weapon shoots, which projectile it spawns for
// which carrier and faction, where it attaches, its visuals, muzzles and HUD icons, the animation
// tables it gives its carrier, its effects, the carrier stats its ammunition follows, its firing and
// reload modes and its crosshair. Derived descriptions merge a template's with CopyTo.
#include "Entities/EntityTypes.h"
#include "Game/CTagList.h"
#include "qot/dtl/map.h"
#include "qot/dtl/pair.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "res/resFileId.h"
#include "res/resLock.h"

namespace qoz::game {

class CAnimDesc;
class CEntityDesc;

enum EShootType : s32 { SHOOT_NONE = -1, SHOOT_BULLET = 0, SHOOT_PROJECTILE = 1, SHOOT_CONE = 2, SHOOT_DUMMY = 3 };
enum EFiringMode : s32 { FIRING_NONE = -1, FIRING_FULL_AUTO = 0, FIRING_SEMI_AUTO = 1, FIRING_BURST = 2, FIRING_PUMP = 3 };
enum EReloadType : s32 { RELOAD_CLIP = 0, RELOAD_ROUND = 1, RELOAD_NONE = 2 };

class CWeaponDesc {
 public:
  using TName = qot::HashString<qot::CHStrMgrNS>;
  struct TParentStatMap {
    u32 mParentStat = 0xFFFFFFFFu;
    u32 mLocalMaxStat = 0xFFFFFFFFu;
  };
  using TProjectileKey = dtl::pair<s32, s32>;  // carrier type (13 any), faction
  struct TImpactEffects {
    CTagList mTags;
    dtl::vector<TName> mEffects;
  };
  struct TData {
    char* mName = nullptr;
    dtl::vector<TName> mAttachPoints;
    resFileId mVisuals;
    dtl::map<u32, TParentStatMap> mParentStats;
    CAnimDesc* mDefaultAnim = nullptr;
    dtl::map<s32, CAnimDesc*> mAnimByType;
    dtl::vector<resFileId> mMuzzles;
    resFileId mHudIcon;
    resFileId mHudIconPressed;
    dtl::map<TProjectileKey, char*> mProjectileNames;
    dtl::vector<TName> mOnShootEffects;
    TName mReleaseShootButtonFX;
    TName mOnLevelImpactEffect;
    dtl::vector<TImpactEffects> mOnEntityImpactEffects;
    s32 mFiringMode = FIRING_NONE;
    s32 mReloadType = RELOAD_NONE;
    TName mAnimationMode;
    resFileId mScope;
    float mAccuracyToPixelModifier = 1.0f;
    bool mHideOnParentDead = false;
  };

  CWeaponDesc();
  CWeaponDesc(const CWeaponDesc& other);
  ~CWeaponDesc();
  CWeaponDesc& operator=(const CWeaponDesc&) = delete;

  // A null name reads as the empty one.
  bool Load(const char* name, const resLock& lock);
  // Merges this description into the target; false for a null target.
  bool CopyTo(CWeaponDesc* target) const;

  bool HasShootType() const { return mShootType != SHOOT_NONE; }
  const CAnimDesc* GetAnimDesc(s32 type) const;
  const dtl::vector<resFileId>* GetMuzzles() const { return mData ? &mData->mMuzzles : nullptr; }
  const char* GetHudIconPath(int pressed) const;
  // Type -1 and faction -1 mean any.
  const char* GetProjectileName(s32 type, s32 faction) const;
  u32 GetOnShootEffects(const TName** first) const;
  TName GetOnLevelImpactEffect() const { return mData ? mData->mOnLevelImpactEffect : TName(); }
  u32 GetOnEntityImpactEffects(const CEntityDesc* target, dtl::vector<TName>* out) const;
  const dtl::map<u32, TParentStatMap>* GetParentStatsMap() const { return mData ? &mData->mParentStats : nullptr; }
  s32 GetReloadType() const { return mData ? mData->mReloadType : RELOAD_NONE; }
  const dtl::vector<TName>* GetAttachPoints() const { return mData ? &mData->mAttachPoints : nullptr; }
  const char* GetAnimationMode() const { return mData ? mData->mAnimationMode.c_str() : nullptr; }
  const char* GetVisualsPath() const;
  const char* GetReleaseShootButtonFX() const;
  float GetAccuracyToPixelModifier() const { return mData ? mData->mAccuracyToPixelModifier : 1.0f; }
  bool GetHideOnParentDead() const { return mData && mData->mHideOnParentDead; }
  s32 GetFiringMode() const { return mData ? mData->mFiringMode : FIRING_NONE; }
  const resFileId* GetScope() const { return mData ? &mData->mScope : nullptr; }

  TData* mData;
  s32 mShootType = SHOOT_NONE;
  s32 mCrosshair = -1;
  bool mMuzzleLight = true;

 private:
  bool LoadBody(const char* name, const resLock& lock);
  bool LoadProjectiles(const resLock& lock);
  void StoreProjectile(s32 type, s32 faction, const char* name);
  bool LoadFactions(s32 type, const resLock& dict);
};

}  // namespace qoz::game
