#pragma once
// Three small full-screen and static HUD elements: the fade screen ("FadeScreen") that covers the HUD
// with a colour fading in or out on TMsgFadeScreen, the letterbox bars ("BlackBars") that slide in
// from the top and bottom edges on TMsgBlackBars, and the icon ("icon") that draws its first sprite.
#include "Hud/CHUDElement.h"

namespace qoz::game {

struct TMsgFadeScreen;
struct TMsgBlackBars;

class CFadeScreen final : public CHUDElement {
 public:
  CFadeScreen(const char* name, u32 id, const resLock& config, CChannel* hud, IHUDDrawer* drawer);
  ~CFadeScreen() override;

  void Update(u32 elapsedMs) override;
  void SetPosition(const GVec2<float>&) override {}
  const GVec2<float>& GetPosition() const override { return mOrigin; }
  void Reset() override;

  bool IsActive() const { return mActive; }
  // The alpha of the last frame drawn (0 before any).
  float GetAlpha() const { return mAlpha; }

 private:
  void OnFadeScreen(const TMsgFadeScreen* msg);

  WeakPtr<CChannel> mHud;
  GVec2<float> mOrigin{0.0f, 0.0f};
  GVec2<float> mReference{0.0f, 0.0f};
  bool mActive = false;
  s32 mMode = -1;
  bool mRelease = true;
  s32 mRemaining = 0;
  s32 mDuration = 0;
  s32 mDefaultTime = 1000;
  GColor<float> mColour{0.0f, 0.0f, 0.0f, 0.0f};
  float mAlpha = 0.0f;
};

class CBlackBars final : public CHUDElement {
 public:
  CBlackBars(const char* name, u32 id, const resLock& config, CChannel* hud, IHUDDrawer* drawer);
  ~CBlackBars() override;

  void Update(u32 elapsedMs) override;
  void SetPosition(const GVec2<float>&) override {}
  const GVec2<float>& GetPosition() const override { return mOrigin; }
  void Reset() override;

  // The height and alpha of each bar in the last frame drawn (0 when none was).
  float GetBarHeight() const { return mDrawnHeight; }
  float GetAlpha() const { return mDrawnAlpha; }

 private:
  void OnBlackBars(const TMsgBlackBars* msg);

  WeakPtr<CChannel> mHud;
  GVec2<float> mOrigin{0.0f, 0.0f};
  float mWidth = 0.0f;
  float mHeight = 0.0f;
  s32 mBarHeight = 0;
  bool mShown = false;
  s32 mElapsed = 0;
  s32 mDuration = -1;
  s32 mTransition = 0;
  float mDrawnHeight = 0.0f;
  float mDrawnAlpha = 0.0f;
};

class CHUDIcon final : public CHUDElement {
 public:
  CHUDIcon(const char* name, u32 id, const resLock& config, IHUDDrawer* drawer) : CHUDElement(name, id, config, drawer) {}
  void Update(u32) override;
  void SetPosition(const GVec2<float>& position) override { mPosition = position; }
  const GVec2<float>& GetPosition() const override { return mPosition; }

 private:
  GVec2<float> mPosition{0.0f, 0.0f};
};

CHUDElement* CreateFadeScreen(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock& parameters,
                              IHUDDrawer* drawer);
CHUDElement* CreateBlackBars(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock& parameters,
                             IHUDDrawer* drawer);
CHUDElement* CreateHUDIcon(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock& parameters,
                           IHUDDrawer* drawer);

}  // namespace qoz::game
