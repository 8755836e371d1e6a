#pragma once
// The on-screen analogue sticks. CTouchStick ("Stick") is a base with a knob that follows one finger
// within a radius and reports its deflection, -1..1 per axis. CVirtualStick ("VirtualStick") is
// invisible until a finger lands in its zone, then appears under the finger, is dragged along when the
// finger goes beyond its radius, and fades after the release.
#include "Hud/CPlayerInput.h"
#include "Hud/CTouchControl.h"

namespace qoz::game {

struct TMsgStickFeedback;

class CTouchStick : public CTouchControl, public CPlayerInput::IStickKnob {
 public:
  CTouchStick(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock& parameters,
              IHUDDrawer* drawer);
  ~CTouchStick() override;

  bool OnTouch(const qot::input::TInputEventTouch& event) override;
  void Update(u32 elapsedMs) override;
  void Cancel() override;
  void Reset() override;
  void SetPosition(const GVec2<float>& position) override { mCentre = position; }
  const GVec2<float>& GetPosition() const override { return mCentre; }
  void GetBounds(GVec2<float>& centre, GVec2<float>& extent) const override;
  s32 GetControlType() const override { return kStick; }

  float GetKnobOffsetX() const override { return mKnob.x; }
  float GetOffsetScale() const override { return mOffsetScale; }
  bool IsHeld() const override { return mPressed; }

  const GVec2<float>& GetKnob() const { return mKnob; }
  const GVec2<float>& GetDrawnKnob() const { return mDrawnKnob; }
  const GVec2<float>& GetCentre() const { return mCentre; }
  float GetColourAlpha() const { return mColourAlpha; }
  float GetBaseOpacity() const { return mBaseOpacity; }
  // 1 fully idle, 0 fully pressed.
  float GetFade() const;

 protected:
  // The knob's deflection d from the origin, limited to the pressed radius.
  GVec2<float> Limit(const GVec2<float>& d) const;
  void Track(const qot::input::TInputEventTouch& event, const GVec2<float>& p);
  // The tracked finger moved to p: its offset from the origin.
  GVec2<float> MoveTo(const GVec2<float>& p);
  // Kind 5 with the deflection as a fraction of the pressed radius.
  void ReportDeflection(const GVec2<float>& d);
  // The tracked finger lifted: cancelled, true.
  bool EndTouch(const qot::input::TInputEventTouch& event);

  float mRadius = 32.0f, mRadiusSq = 1024.0f;
  float mPressedRadius = 32.0f, mPressedRadiusSq = 1024.0f;
  s32 mFadeTimer = 1, mFadeTimeMs = 1;
  float mColourAlpha = 1.0f;
  GVec2<float> mCentre{0.0f, 0.0f};
  GVec2<float> mKnob{0.0f, 0.0f};
  GVec2<float> mDrawnKnob{0.0f, 0.0f};
  GVec2<float> mOrigin{0.0f, 0.0f};
  GVec2<float> mPrevious{0.0f, 0.0f}, mCurrent{0.0f, 0.0f};
  bool mPressed = false;
  bool mTracking = false;
  const void* mTouch = nullptr;
  float mBaseOpacity = 0.8f;
  bool mConsumeInput = true;
  bool mStickOnFirstTouch = false;
  float mOffsetScale = 0.001f;

 private:
  void OnFeedback(const TMsgStickFeedback* msg);
};

class CVirtualStick final : public CTouchStick {
 public:
  CVirtualStick(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock& parameters,
                IHUDDrawer* drawer);

  bool OnTouch(const qot::input::TInputEventTouch& event) override;
  void Update(u32 elapsedMs) override;
  void Cancel() override;
  void Reset() override;
  void SetPosition(const GVec2<float>& position) override;
  const GVec2<float>& GetPosition() const override { return mZoneCentre; }
  void GetBounds(GVec2<float>& centre, GVec2<float>& extent) const override;

 private:
  GVec2<float> mHalfSize{0.0f, 0.0f};
  float mAnimationTime = 1.0f;
  GVec2<float> mZoneCentre{0.0f, 0.0f};
  GVec2<float> mZoneMin{0.0f, 0.0f}, mZoneMax{0.0f, 0.0f};
};

CHUDElement* CreateTouchStick(const char* name, u32 id, const resLock& config, CChannel* hud,
                              const resLock& parameters, IHUDDrawer* drawer);
CHUDElement* CreateVirtualStick(const char* name, u32 id, const resLock& config, CChannel* hud,
                                const resLock& parameters, IHUDDrawer* drawer);

}  // namespace qoz::game
