#pragma once
// Two touch areas without a knob. CTouchCamera ("Camera") turns swipes into smoothed look deltas: the
// swipe is gathered and a share of what is left is released every frame (kind 5, a swipe to the left
// or upwards positive). CTapAndHoldControl ("TapAndHold") presses (kind 1) on a quick tap and holds the
// press while a second touch near the first stays down; it ends (kind 3) once no further tap comes in
// time. It never consumes touches.
#include "Game/WeakPtr.h"
#include "Hud/CTouchControl.h"

namespace qoz::game {

struct TMsgBlockAxis;

class CTouchCamera final : public CTouchControl {
 public:
  CTouchCamera(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock& parameters,
               IHUDDrawer* drawer);
  ~CTouchCamera() override;

  void PostUpdate(u32 elapsedMs) override;
  void Update(u32 elapsedMs) override;
  void SetPosition(const GVec2<float>& position) override;
  const GVec2<float>& GetPosition() const override { return mPosition; }
  void Reset() override { CTouchControl::Reset(); }
  bool OnTouch(const qot::input::TInputEventTouch& event) override;
  void Cancel() override;
  s32 GetControlType() const override { return kCamera; }

  void SetInvertVertical(bool invert) { mVerticalSign = invert ? -1.0f : 1.0f; }
  // 1.5 for a sensitivity at or below 0 down to 0.5 at or above 1.
  void SetSensitivity(float sensitivity);

  const GVec2<float>& GetAccumulated() const { return mAccumulated; }
  bool IsTracking() const { return mTracking; }

 private:
  void OnBlockAxis(const TMsgBlockAxis* msg);
  bool IsInside(float x, float y) const;

  WeakPtr<CChannel> mHud;
  GVec2<float> mSize{0.0f, 0.0f};
  bool mTracking = false;
  const void* mTouch = nullptr;
  GVec2<float> mMin{0.0f, 0.0f};
  GVec2<float> mMax{0.0f, 0.0f};
  GVec2<float> mPosition{0.0f, 0.0f};
  GVec2<float> mLast{0.0f, 0.0f};
  GVec2<float> mPrecision{1.0f, 1.0f};
  float mSensitivityDivisor = 1.0f;
  GVec2<float> mAccumulated{0.0f, 0.0f};
  float mSpeed = 50.0f;
  bool mFirstMove = true;
  bool mBlockVertical = false;
  bool mBlockHorizontal = false;
  float mVerticalSign = 1.0f;
};

class CTapAndHoldControl final : public CTouchControl {
 public:
  enum EState : s32 { kIdle = 0, kTapped = 1, kHeld = 2 };

  CTapAndHoldControl(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock& parameters,
                     IHUDDrawer* drawer);

  void Update(u32 elapsedMs) override;
  void SetPosition(const GVec2<float>& position) override;
  const GVec2<float>& GetPosition() const override { return mMin; }
  void Reset() override;
  bool OnTouch(const qot::input::TInputEventTouch& event) override;
  void Cancel() override;
  s32 GetControlType() const override { return kButton; }

  s32 GetState() const { return mState; }

 private:
  bool IsInside(float x, float y) const;
  bool NearTap(float x, float y) const;

  s32 mState = kIdle;
  u32 mTimer = 0;
  GVec2<float> mMin{0.0f, 0.0f};
  GVec2<float> mMax{0.0f, 0.0f};
  float mThresholdSquared = 100.0f;
  GVec2<float> mTapPoint{0.0f, 0.0f};
  u32 mFirstTapTimeMax = 0;
  bool mTracking = false;
  const void* mTouch = nullptr;
};

CHUDElement* CreateTouchCamera(const char* name, u32 id, const resLock& config, CChannel* hud,
                               const resLock& parameters, IHUDDrawer* drawer);
CHUDElement* CreateTapAndHold(const char* name, u32 id, const resLock& config, CChannel* hud,
                              const resLock& parameters, IHUDDrawer* drawer);

}  // namespace qoz::game
