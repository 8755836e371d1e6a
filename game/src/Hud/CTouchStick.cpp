#include "Hud/CTouchStick.h"

#include <cmath>

#include "Game/CChannel.h"
#include "Hud/HudConfig.h"
#include "Hud/HudMessages.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

namespace {

// A configured length: a negative or non-finite one is the default.
float Length(float value, float def) { return std::isfinite(value) && value >= 0.0f ? value : def; }

s32 ElapsedOf(u32 elapsedMs) { return elapsedMs > 0x3fffffffu ? 0x3fffffff : s32(elapsedMs); }

}  // namespace

CTouchStick::CTouchStick(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock& parameters,
                         IHUDDrawer* drawer)
    : CTouchControl(name, id, config, hud, parameters, drawer) {
  float radius = 32.0f;
  ReadSize(HUDConfigured(config, "Size", parameters), radius, 32.0f);
  mRadius = Length(radius, 32.0f);
  float pressed = mRadius;
  ReadSize(HUDConfigured(config, "pressed_size", parameters), pressed, mRadius);
  mPressedRadius = Length(pressed, mRadius);
  mRadiusSq = mRadius * mRadius;
  mPressedRadiusSq = mPressedRadius * mPressedRadius;
  mFadeTimeMs = HUDConfigured(config, "on_pressed_fade_time", parameters).AsInt(1);
  if (mFadeTimeMs < 0) mFadeTimeMs = 0;
  mFadeTimer = mFadeTimeMs;
  mConsumeInput = HUDConfigured(config, "consume_input", parameters).AsBool(true);
  mStickOnFirstTouch = HUDConfigured(config, "stick_on_first_touch", parameters).AsBool(false);
  const float scale = HUDConfigured(config, "offset_scale", parameters).AsFloat(1.0f);
  mOffsetScale = std::isfinite(scale) ? scale / 1000.0f : 0.001f;
  if (CChannel* controls = GetControlsChannel())
    controls->RegisterCallback<TMsgStickFeedback>(this, &CTouchStick::OnFeedback);
}

CTouchStick::~CTouchStick() {
  if (CChannel* controls = GetControlsChannel()) controls->RemoveAllCallbacks(this);
}

void CTouchStick::OnFeedback(const TMsgStickFeedback* msg) {
  if (msg->mControl == this) mKnob = GVec2<float>(msg->mX * mPressedRadius, msg->mY * mPressedRadius);
}

GVec2<float> CTouchStick::Limit(const GVec2<float>& d) const {
  const float sq = d.x * d.x + d.y * d.y;
  if (sq < mPressedRadiusSq) return d;
  // A pressed radius of 0 keeps the knob centred instead of dividing by the length 0.
  const float len = std::sqrt(sq);
  if (!(len > 0.0f)) return GVec2<float>(0.0f, 0.0f);
  return GVec2<float>(d.x / len * mPressedRadius, d.y / len * mPressedRadius);
}

void CTouchStick::Track(const qot::input::TInputEventTouch& event, const GVec2<float>& p) {
  mPrevious = mCurrent = p;
  mPressed = true;
  mTracking = true;
  mTouch = event.mTouchId;
  mBaseOpacity = 1.0f;
}

GVec2<float> CTouchStick::MoveTo(const GVec2<float>& p) {
  mPrevious = mCurrent;
  mCurrent = p;
  return GVec2<float>(p.x - mOrigin.x, p.y - mOrigin.y);
}

void CTouchStick::ReportDeflection(const GVec2<float>& d) {
  const float r = mPressedRadius > 0.0f ? mPressedRadius : 1.0f;
  Report(kControlMoved, d.x / r, d.y / r, 0.0f);
}

bool CTouchStick::EndTouch(const qot::input::TInputEventTouch& event) {
  if (event.mPhase != qot::input::ETouchPhase_Ended) return false;
  Cancel();
  return true;
}

bool CTouchStick::OnTouch(const qot::input::TInputEventTouch& event) {
  const GVec2<float> p(float(event.mX), float(event.mY));
  const bool mine = mPressed && mTracking && event.mTouchId == mTouch;
  if (event.mPhase == qot::input::ETouchPhase_Began) {
    if (mPressed && mTracking) return false;
    const float dx = p.x - mCentre.x, dy = p.y - mCentre.y;
    if (!(dx * dx + dy * dy < mRadiusSq)) return false;
    if (mStickOnFirstTouch) {
      mOrigin = mCentre;
      mKnob = GVec2<float>(dx, dy);
    } else {
      mOrigin = p;
    }
    Track(event, p);
    Report(kControlPressed);
    return mConsumeInput;
  }
  if (!mine) return false;
  if (event.mPhase == qot::input::ETouchPhase_Moved) {
    mKnob = Limit(MoveTo(p));
    ReportDeflection(mKnob);
    return mConsumeInput;
  }
  return EndTouch(event) && mConsumeInput;
}

void CTouchStick::Cancel() {
  mTracking = false;
  mTouch = nullptr;
  mPressed = false;
  mKnob = GVec2<float>(0.0f, 0.0f);
  mBaseOpacity = 0.3f;
  Report(kControlMoved, 0.0f, 0.0f, 0.0f);
}

void CTouchStick::Reset() {
  Cancel();
  CTouchControl::Reset();
}

float CTouchStick::GetFade() const {
  if (mFadeTimeMs <= 0) return mPressed && mTracking ? 0.0f : 1.0f;
  return float(mFadeTimer) / float(mFadeTimeMs);
}

void CTouchStick::GetBounds(GVec2<float>& centre, GVec2<float>& extent) const {
  centre = mCentre;
  extent = GVec2<float>(mRadius, mRadius);
}

void CTouchStick::Update(u32 elapsedMs) {
  const s32 elapsed = ElapsedOf(elapsedMs);
  const bool held = mPressed && mTracking;
  mFadeTimer = StepPressFade(mFadeTimer, mFadeTimeMs, held, elapsedMs);
  const float f = GetFade();
  const float base = mColourAlpha * mBaseOpacity;
  DrawSprite(mCentre, 0, GColor<float>(1.0f, 1.0f, 1.0f, f * base), 0.0f);
  DrawSprite(mCentre, 3, GColor<float>(1.0f, 1.0f, 1.0f, (1.0f - f) * base), 0.0f);
  if (elapsed > 0) {
    // The per-millisecond blend 0.98 / 0.02, applied elapsed times, in closed form.
    const float keep = std::pow(0.98f, float(elapsed));
    mDrawnKnob = GVec2<float>(mKnob.x * keep + mDrawnKnob.x * (1.0f - keep), mKnob.y * keep + mDrawnKnob.y * (1.0f - keep));
  } else {
    mDrawnKnob = mKnob;
  }
  const GVec2<float> knob(mCentre.x + mDrawnKnob.x, mCentre.y + mDrawnKnob.y);
  DrawSprite(knob, 1, GColor<float>(1.0f, 1.0f, 1.0f, f * mColourAlpha), 0.0f);
  DrawSprite(knob, 2, GColor<float>(1.0f, 1.0f, 1.0f, (1.0f - f) * mColourAlpha), 0.0f);
}

// ---- the virtual stick ----

CVirtualStick::CVirtualStick(const char* name, u32 id, const resLock& config, CChannel* hud,
                             const resLock& parameters, IHUDDrawer* drawer)
    : CTouchStick(name, id, config, hud, parameters, drawer) {
  ReadSize2(HUDConfigured(config, "HalfSize", parameters), mHalfSize, GVec2<float>(0.0f, 0.0f));
  const float t = HUDConfigured(config, "AnimationTime", parameters).AsFloat(1.0f);
  // Not above 0: appears and vanishes at once.
  mAnimationTime = std::isfinite(t) && t > 0.0f ? t : 0.0f;
  mColourAlpha = 0.0f;
}

void CVirtualStick::SetPosition(const GVec2<float>& position) {
  mZoneCentre = position;
  mZoneMin = GVec2<float>(position.x - mHalfSize.x, position.y - mHalfSize.y);
  mZoneMax = GVec2<float>(position.x + mHalfSize.x, position.y + mHalfSize.y);
}

void CVirtualStick::GetBounds(GVec2<float>& centre, GVec2<float>& extent) const {
  centre = GVec2<float>(0.0f, 0.0f);
  extent = GVec2<float>(0.0f, 0.0f);
}

bool CVirtualStick::OnTouch(const qot::input::TInputEventTouch& event) {
  const GVec2<float> p(float(event.mX), float(event.mY));
  if (event.mPhase == qot::input::ETouchPhase_Began) {
    if (mPressed && mTracking) return false;
    if (p.x < mZoneMin.x || p.x > mZoneMax.x || p.y < mZoneMin.y || p.y > mZoneMax.y) return false;
    mCentre = mOrigin = p;
    Track(event, p);
    return true;
  }
  if (!mTracking || event.mTouchId != mTouch) return false;
  if (event.mPhase == qot::input::ETouchPhase_Moved) {
    GVec2<float> d = MoveTo(p);
    if (d.x * d.x + d.y * d.y < mPressedRadiusSq) {
      mKnob = d;
    } else {
      d = Limit(d);
      mCentre = mOrigin = GVec2<float>(p.x - d.x, p.y - d.y);
      mKnob = d;
    }
    ReportDeflection(d);
    return true;
  }
  return EndTouch(event);
}

void CVirtualStick::Update(u32 elapsedMs) {
  const float step = mAnimationTime > 0.0f ? float(ElapsedOf(elapsedMs)) / mAnimationTime : 2.0f;
  if (mPressed && mTracking) {
    if (mColourAlpha < 1.0f) mColourAlpha += step;
    if (mColourAlpha > 1.0f) mColourAlpha = 1.0f;
  } else {
    if (mColourAlpha > 0.0f) mColourAlpha -= step;
    if (mColourAlpha < 0.0f) mColourAlpha = 0.0f;
  }
  CTouchStick::Update(elapsedMs);
}

void CVirtualStick::Cancel() {
  CTouchStick::Cancel();
  mColourAlpha = 0.0f;
}

void CVirtualStick::Reset() {
  Cancel();
  CTouchStick::Reset();
}

CHUDElement* CreateTouchStick(const char* name, u32 id, const resLock& config, CChannel* hud,
                              const resLock& parameters, IHUDDrawer* drawer) {
  return cfg::CreateObject<CTouchStick>(0, {}, name, id, config, hud, parameters, drawer);
}

CHUDElement* CreateVirtualStick(const char* name, u32 id, const resLock& config, CChannel* hud,
                                const resLock& parameters, IHUDDrawer* drawer) {
  return cfg::CreateObject<CVirtualStick>(0, {}, name, id, config, hud, parameters, drawer);
}

}  // namespace qoz::game
