#pragma once
// The local player's life bar ("PlayerLife"): a vertical fill rising from the bottom with the life,
// another fill once life is low, a pulsing highlight while it stays low and a flash of the same
// highlight at every loss.
#include "Game/WeakPtr.h"
#include "Hud/CHUDElement.h"

namespace qoz::game {

struct TMsgEntityCreated;
struct TMsgStatChanged;

class CPlayerLife final : public CHUDElement {
 public:
  enum ESprite : s32 { kBackground = 0, kFill = 1, kLowFill = 2, kHighlight = 3 };

  CPlayerLife(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock& parameters,
              IHUDDrawer* drawer);
  ~CPlayerLife() override;

  s32 GetCategory() const override { return 2; }
  void Update(u32 elapsedMs) override;
  void SetPosition(const GVec2<float>& position) override { mPosition = position; }
  const GVec2<float>& GetPosition() const override { return mPosition; }
  void Reset() override;

  float GetLife() const { return mLife; }
  float GetMaxLife() const { return mMaxLife; }
  float GetFlashAlpha() const { return mFlashAlpha; }
  float GetPulseAlpha() const { return mPulseAlpha; }

 private:
  void OnEntityCreated(const TMsgEntityCreated* msg);
  void OnStatChanged(const TMsgStatChanged* msg);

  WeakPtr<CChannel> mHud;
  WeakPtr<CChannel> mPlayer;
  float mLife = 0.0f;
  float mMaxLife = 0.0f;
  float mLifeBeforeLoss = 0.0f;
  GVec2<float> mPosition{0.0f, 0.0f};
  float mThreshold = 0.0f;
  u32 mFlashTimeMs = 1;
  float mFlashAlpha = 0.0f;
  bool mPulseRising = true;
  float mPulseAlpha = 0.0f;
  float mPulseTimeMs = 1.0f;
};

CHUDElement* CreatePlayerLife(const char* name, u32 id, const resLock& config, CChannel* hud,
                              const resLock& parameters, IHUDDrawer* drawer);

}  // namespace qoz::game
