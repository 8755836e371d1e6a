#pragma once
// The rectangular on-screen buttons ("button") and the buttons that only add a display rule to it:
// the fire button ("FireButton", dimmed while the player reloads) and the scope button ("scope",
// shown only while the equipped weapon has a scope) and the invite button ("InviteNotificationButton",
// shown for a while when an invite arrives). A button follows one finger and
// reports press, release inside (after a tap when quick), release outside and cancel; which action it
// triggers is decided by the name the HUD publishes it under.
#include "Hud/CTouchControl.h"

namespace qoz::game {

struct TMsgEntityCreated;
struct TMsgReload;
struct TMsgItemEquipped;
struct TMsgShowNotification;
struct TMsgCancelNotification;
struct TMsgFillLevelCacheData;
struct TMsgRestoreLevelCacheData;
struct TMsgActionNotification;
struct TMsgTouchButtonFeedback;

class CTouchButton : public CTouchControl {
 public:
  // A release this soon after the press is also a tap.
  static constexpr s32 kTapTimeMs = 150;

  CTouchButton(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock& parameters,
               IHUDDrawer* drawer);
  ~CTouchButton() override;

  bool OnTouch(const qot::input::TInputEventTouch& event) override;
  void Cancel() override;
  void Reset() override;
  void SetPosition(const GVec2<float>& position) override;
  const GVec2<float>& GetPosition() const override { return mPosition; }
  void GetBounds(GVec2<float>& centre, GVec2<float>& extent) const override;
  s32 GetControlType() const override { return kButton; }
  void Update(u32 elapsedMs) override;

  bool IsPressed() const { return mTracking; }
  s32 GetSpriteBase() const { return mSpriteBase; }
  // 1 fully idle, 0 fully pressed.
  float GetFade() const;

 protected:
  bool IsInside(float x, float y) const;

  GVec2<float> mPosition{-1.0f, -1.0f};
  GVec2<float> mHalfSize{0.0f, 0.0f};
  GVec2<float> mMin{0.0f, 0.0f}, mMax{0.0f, 0.0f};
  bool mConsumeEvents = true;
  bool mCrossFade = false;
  s32 mSpriteBase = 0;
  s32 mFadeTimeMs = 1;
  s32 mFadeTimer = 1;
  s32 mPressTime = 0;
  // The finger is told apart by the platform's touch identity; the mouse's is null, so tracking is
  // its own flag.
  bool mTracking = false;
  const void* mTouch = nullptr;
  float mAlpha = 1.0f;

 private:
  void OnFeedback(const TMsgTouchButtonFeedback* msg);
};

// How the player's reload messages move a reloading flag: a reload's start (phase 0) sets it, its end
// (phase 3) or the "reload" action's cancellation clears it.
void FollowReload(const TMsgReload* msg, bool& reloading);
void FollowReload(const TMsgActionNotification* msg, bool& reloading);

// A button that listens to the local player: each announced player entity (a spawn or respawn)
// replaces the previous one's registrations, so every message is heard once.
class CPlayerButton : public CTouchButton {
 public:
  CPlayerButton(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock& parameters,
                IHUDDrawer* drawer);
  ~CPlayerButton() override;

 protected:
  virtual void Subscribe(CChannel* player) = 0;

 private:
  void OnEntityCreated(const TMsgEntityCreated* msg);

  WeakPtr<CChannel> mHud;
  WeakPtr<CChannel> mPlayerChannel;
};

class CFireControl final : public CPlayerButton {
 public:
  using CPlayerButton::CPlayerButton;
  void Update(u32 elapsedMs) override;
  bool IsReloading() const { return mReloading; }

 private:
  void Subscribe(CChannel* player) override;
  void OnReload(const TMsgReload* msg);
  void OnActionNotification(const TMsgActionNotification* msg);

  bool mReloading = false;
};

// Shown only while the player's equipped weapon has a scope.
class CScopeControl final : public CPlayerButton {
 public:
  using CPlayerButton::CPlayerButton;

 private:
  void Subscribe(CChannel* player) override;
  void OnItemEquipped(const TMsgItemEquipped* msg);
};

// Shown for a while when an invite notification arrives; its remaining time survives a rebuild of
// the match through the level cache.
class CInviteNotificationButton final : public CTouchButton {
 public:
  CInviteNotificationButton(const char* name, u32 id, const resLock& config, CChannel* hud,
                            const resLock& parameters, IHUDDrawer* drawer);
  ~CInviteNotificationButton() override;
  void Update(u32 elapsedMs) override;
  u32 GetRemaining() const { return mRemaining; }

 private:
  void Show(u32 remainingMs);
  void OnShow(const TMsgShowNotification* msg);
  void OnCancel(const TMsgCancelNotification* msg);
  void OnFillCache(const TMsgFillLevelCacheData* msg);
  void OnRestoreCache(const TMsgRestoreLevelCacheData* msg);

  WeakPtr<CChannel> mHud;
  WeakPtr<CChannel> mApplication;
  u32 mShowTime = 1000;
  u32 mRemaining = 0;
};

// The invite button's remaining time, kept in the level cache.
struct TNotificationButtonCache {
  u32 mRemaining = 0;
};

CHUDElement* CreateTouchButton(const char* name, u32 id, const resLock& config, CChannel* hud,
                               const resLock& parameters, IHUDDrawer* drawer);
CHUDElement* CreateFireControl(const char* name, u32 id, const resLock& config, CChannel* hud,
                               const resLock& parameters, IHUDDrawer* drawer);
CHUDElement* CreateScopeControl(const char* name, u32 id, const resLock& config, CChannel* hud,
                                const resLock& parameters, IHUDDrawer* drawer);
CHUDElement* CreateInviteNotificationButton(const char* name, u32 id, const resLock& config, CChannel* hud,
                                            const resLock& parameters, IHUDDrawer* drawer);

}  // namespace qoz::game
