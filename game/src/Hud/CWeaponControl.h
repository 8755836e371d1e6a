#pragma once
// The weapon panel ("weapon"): the equipped weapon's icon, an ammunition bar, the clip count and an
// ammunition marker. A tap reports kind 2 (select); a sideways swipe reports kind 6 (swap) and slides
// the next weapon's icon in, after which touches are refused until the new weapon is equipped or two
// seconds have passed. It follows the player's weapons, the equipped one's ammunition, reloads and death.
#include "Game/WeakPtr.h"
#include "Hud/CTouchControl.h"

namespace qoz::game {

struct TMsgPlayerCreated;
struct TMsgPlayerKilled;
struct TMsgItemEquipped;
struct TMsgStatChanged;
struct TMsgReload;
struct TMsgActionNotification;
class CEntity;

class CWeaponControl final : public CTouchControl {
 public:
  enum ESprite : s32 {
    kBackground = 0,
    kBackgroundPressed = 1,
    kBackgroundReloading = 2,
    kBarFrame = 3,
    kBarFill = 4,
    kBarFillLow = 5,
    kFirstIcon = 6,
    kSecondIcon = 8,
    kMarker = 10,
    kMarkerLow = 11,
    kMarkerReloading = 12,
  };
  static constexpr s32 kSwapLockMs = 2000;
  static constexpr float kSlideDeadZone = 0.05f;
  // The number font of the clip count.
  static constexpr s32 kCountFont = 4;

  CWeaponControl(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock& parameters,
                 IHUDDrawer* drawer);
  ~CWeaponControl() override;

  bool OnTouch(const qot::input::TInputEventTouch& event) override;
  void Cancel() override;
  void SetPosition(const GVec2<float>& position) override;
  const GVec2<float>& GetPosition() const override { return mPosition; }
  void GetBounds(GVec2<float>& centre, GVec2<float>& extent) const override;
  s32 GetControlType() const override { return kWeapon; }
  void Update(u32 elapsedMs) override;

  s32 GetClipAmmo() const { return mClipAmmo; }
  s32 GetClipCapacity() const { return mClipCapacity; }
  s32 GetReserveAmmo() const { return mReserveAmmo; }
  s32 GetWeaponCount() const { return mWeaponCount; }
  s32 GetCurrentPair() const { return mCurrentPair; }
  float GetSlide() const { return mSlide; }
  bool IsSwapLocked() const { return mSwapLock; }
  bool IsReloading() const { return mReloading; }
  s32 GetFlashTimer() const { return mFlashTimer; }
  // The marker sprite and the bar fill sprite the ammunition state selects.
  s32 GetMarkerSprite() const;
  s32 GetFillSprite() const;

 private:
  void OnPlayerCreated(const TMsgPlayerCreated* msg);
  void OnPlayerKilled(const TMsgPlayerKilled* msg);
  void OnItemEquipped(const TMsgItemEquipped* msg);
  void OnStatChanged(const TMsgStatChanged* msg);
  void OnReload(const TMsgReload* msg);
  void OnActionNotification(const TMsgActionNotification* msg);
  void LoadIcons(CEntity* player);
  void ListenToAmmo(CChannel* channel, u32 mode);
  bool IsInside(float x, float y) const;
  // The fraction of the clip left, 0 to 1; 0 for a weapon without a clip.
  float ClipFraction() const;

  GVec2<float> mPosition{-1.0f, -1.0f};
  GVec2<float> mHalfSize{0.0f, 0.0f};
  GVec2<float> mMin{0.0f, 0.0f}, mMax{0.0f, 0.0f};
  GVec2<float> mBarSize{0.0f, 0.0f};
  GVec2<float> mBarOffset{0.0f, 0.0f}, mCountOffset{0.0f, 0.0f};
  s32 mClipAmmo = 1, mClipCapacity = 1, mReserveAmmo = 1;
  bool mTracking = false;
  const void* mTouch = nullptr;
  GVec2<float> mTouchStart{0.0f, 0.0f};
  GVec2<float> mIconOffset{0.0f, 0.0f};
  float mSlide = 0.5f;
  bool mSwipeCommitted = false;
  GVec2<float> mIconSize{0.0f, 0.0f};
  s32 mSwapTime = 1, mTapTime = 1, mUntapTime = 1;
  float mHighlight = 0.0f;
  s32 mWeaponCount = 0;
  bool mSwapLock = false;
  s32 mSwapLockTimer = 0;
  s32 mCurrentPair = kFirstIcon, mOtherPair = kSecondIcon;
  s32 mFlashTime = 0, mFlashTimer = 0;
  WeakPtr<CEntity> mPlayer;
  WeakPtr<CChannel> mAmmoChannel;
  bool mReloading = false;
  WeakPtr<CChannel> mHud;
};

CHUDElement* CreateWeaponControl(const char* name, u32 id, const resLock& config, CChannel* hud,
                                 const resLock& parameters, IHUDDrawer* drawer);

}  // namespace qoz::game
