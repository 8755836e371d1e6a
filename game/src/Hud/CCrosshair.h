#pragma once
// The aiming reticle ("Crosshair"): its shape from the equipped weapon, its opening from the weapon's
// and the player's accuracy, pushed out by each shot and closing again over time; the ally or enemy
// colour when a character is under the aim, following the aimed body zone of an enemy; faded out
// while aiming through a scope, swapping weapons or reloading.
#include "Game/WeakPtr.h"
#include "Hud/CHUDElement.h"
#include "qot/dtl/map.h"

namespace qoz::game {

class CEntity;
struct TMsgEntityCreated;
struct TMsgPlayerCreated;
struct TMsgEnemyOnTarget;
struct TMsgItemEquipped;
struct TMsgStatChanged;
struct TMsgShoot;
struct TMsgReload;
struct TMsgActionNotification;
struct TMsgSwapWeapon;
struct TMsgEntityAimChanged;

class CCrosshair final : public CHUDElement {
 public:
  // The reticle's shapes, as weapon descriptions name them.
  enum EType : s32 { kNone = 0, kAssault = 1, kAlly = 2, kTypeCount = 3 };

  CCrosshair(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock& parameters,
             IHUDDrawer* drawer);
  ~CCrosshair() override;

  void Update(u32 elapsedMs) override;
  void SetPosition(const GVec2<float>&) override {}
  const GVec2<float>& GetPosition() const override { return mCentre; }

  float GetSpread() const { return mSpread; }
  float GetTargetSpread() const { return mTargetSpread; }
  float GetAlpha() const { return mColour.a; }
  const GColor<float>& GetColour() const { return mColour; }
  s32 GetType() const { return mType; }
  s32 GetWeaponType() const { return mWeaponType; }
  float GetWeaponScale() const { return mWeaponScale; }

 private:
  void OnEntityCreated(const TMsgEntityCreated* msg);
  void OnPlayerCreated(const TMsgPlayerCreated* msg);
  void OnEnemyOnTarget(const TMsgEnemyOnTarget* msg);
  void OnItemEquipped(const TMsgItemEquipped* msg);
  void OnStatChanged(const TMsgStatChanged* msg);
  void OnShoot(const TMsgShoot* msg);
  void OnReload(const TMsgReload* msg);
  void OnActionNotification(const TMsgActionNotification* msg);
  void OnSwapWeapon(const TMsgSwapWeapon* msg);
  void OnAimChanged(const TMsgEntityAimChanged* msg);
  void StartFade(bool out, bool in);
  GVec2<float> AimPoint() const;

  WeakPtr<CChannel> mHud;
  WeakPtr<CEntity> mPlayer;
  // The characters that may come under the aim, by entity id.
  dtl::map<u32, WeakPtr<CEntity>> mCharacters;
  s32 mSprites[kTypeCount] = {-1, -1, -1};
  WeakPtr<CEntity> mTarget;
  s32 mTargetZone = -1;
  GVec2<float> mReference{0.0f, 0.0f};
  GVec2<float> mCentre{0.0f, 0.0f};
  GColor<float> mColour{1.0f, 1.0f, 1.0f, 1.0f};
  float mSpread = 0.0f;
  float mTargetSpread = 10.0f;
  float mAccuracyDistance = 1.0f;
  float mNoiseOnShoot = 0.0f;
  float mAccuracyToPixel = 1.0f;
  float mAnimationSpeed = 500.0f;
  float mFadeTime = 1.0f;
  float mFadeDuration = 1.0f;
  bool mFadingOut = false;
  bool mFadingIn = false;
  bool mReloadFadePending = false;
  bool mAiming = false;
  float mOwnFaction = 0.0f;
  s32 mType = kNone;
  s32 mWeaponType = kNone;
  GColor<float> mOwnTeamColour{0.0f, 0.0f, 0.0f, 0.0f};
  GColor<float> mEnemyColour{0.0f, 0.0f, 0.0f, 0.0f};
  float mMinDistance = 0.0f;
  float mWeaponScale = 1.0f;
};

CHUDElement* CreateCrosshair(const char* name, u32 id, const resLock& config, CChannel* hud,
                             const resLock& parameters, IHUDDrawer* drawer);

}  // namespace qoz::game
