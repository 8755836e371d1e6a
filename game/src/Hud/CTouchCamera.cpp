#include "Hud/CTouchCamera.h"

#include <cmath>

#include "Game/CChannel.h"
#include "Hud/HudConfig.h"
#include "Hud/HudMessages.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

namespace {

using V2 = GVec2<float>;
namespace in = qot::input;

// A precision of 0 (or one that is not a number) would divide the swipe by 0: it counts as 1.
float Precision(float v) { return std::isfinite(v) && v != 0.0f ? v : 1.0f; }

}  // namespace

// ---- the touch camera ----

CTouchCamera::CTouchCamera(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock& parameters,
                           IHUDDrawer* drawer)
    : CTouchControl(name, id, config, hud, parameters, drawer) {
  mSize = HUDReadPair(HUDConfigured(config, "size", parameters));
  const V2 precision = config.DictFind("precission").AsVec2(V2(1.0f, 1.0f));
  const float dpi = drawer ? drawer->GetDpiScale() : 1.0f;
  mPrecision = V2(Precision(precision.x) * dpi, Precision(precision.y) * dpi);
  mPrecision = V2(Precision(mPrecision.x), Precision(mPrecision.y));
  const float speed = HUDConfigured(config, "speed", parameters).AsFloat(50.0f);
  mSpeed = std::isfinite(speed) ? speed : 50.0f;
  if (hud) hud->RegisterCallback<TMsgBlockAxis>(this, &CTouchCamera::OnBlockAxis);
  mHud = hud;
}

CTouchCamera::~CTouchCamera() {
  if (CChannel* hud = mHud.Get()) hud->RemoveAllCallbacks(this);
}

void CTouchCamera::OnBlockAxis(const TMsgBlockAxis* msg) {
  mBlockVertical = msg->mBlockVertical != 0;
  mBlockHorizontal = msg->mBlockHorizontal != 0;
}

void CTouchCamera::SetSensitivity(float sensitivity) {
  const float v = std::isfinite(sensitivity) ? sensitivity : 0.0f;
  mSensitivityDivisor = 1.5f - (v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v));
}

void CTouchCamera::SetPosition(const V2& position) {
  mPosition = position;
  mMin = V2(position.x - mSize.x * 0.5f, position.y - mSize.y * 0.5f);
  mMax = V2(position.x + mSize.x * 0.5f, position.y + mSize.y * 0.5f);
}

bool CTouchCamera::IsInside(float x, float y) const {
  return x >= mMin.x && x <= mMax.x && y >= mMin.y && y <= mMax.y;
}

bool CTouchCamera::OnTouch(const in::TInputEventTouch& event) {
  const V2 p(float(event.mX), float(event.mY));
  if (!mTracking) {
    if (event.mPhase != in::ETouchPhase_Began || !IsInside(p.x, p.y)) return false;
    mTracking = true;
    mTouch = event.mTouchId;
    mFirstMove = true;
    Report(kControlPressed);
    return true;
  }
  if (event.mTouchId != mTouch) return false;
  if (event.mPhase == in::ETouchPhase_Moved) {
    if (mFirstMove) {
      mLast = p;
      mFirstMove = false;
    }
    mAccumulated.x += (mLast.x - p.x) / (mPrecision.x * mSensitivityDivisor);
    mAccumulated.y += (mLast.y - p.y) / (mPrecision.y * mSensitivityDivisor);
    mLast = p;
    return true;
  }
  if (event.mPhase == in::ETouchPhase_Ended) {
    Cancel();
    Report(kControlReleasedInside);
    return true;
  }
  return false;
}

void CTouchCamera::Cancel() {
  mTracking = false;
  mTouch = nullptr;
  mAccumulated = V2(0.0f, 0.0f);
}

void CTouchCamera::PostUpdate(u32 elapsedMs) {
  V2 share(0.0f, 0.0f);
  if (elapsedMs > 0) {
    // Each millisecond releases 1/speed of what is left: after n of them, 1 - (1 - 1/speed)^n of it.
    // A speed at or below 1 (0 and negative ones too) releases everything at once.
    const float k = mSpeed > 1.0f ? 1.0f - float(std::pow(1.0 - 1.0 / double(mSpeed), double(elapsedMs))) : 1.0f;
    share = V2(mAccumulated.x * k, mAccumulated.y * k);
  }
  mAccumulated = V2(mAccumulated.x - share.x, mAccumulated.y - share.y);
  Report(kControlMoved, mBlockHorizontal ? 0.0f : share.x, mBlockVertical ? 0.0f : share.y * mVerticalSign, 0.0f);
}

void CTouchCamera::Update(u32) {
  const gfxGuiSpriteDesc* sprite = GetSprite(0);
  if (!sprite || !GetDrawer() || !(sprite->mWidth > 0.0f) || !(sprite->mHeight > 0.0f)) return;
  DrawSprite(V2(0.0f, 0.0f), 0, GColor<float>(1.0f, 1.0f, 1.0f, 1.0f), 0.0f,
             V2(mSize.x / sprite->mWidth, mSize.y / sprite->mHeight));
}

// ---- tap and hold ----

CTapAndHoldControl::CTapAndHoldControl(const char* name, u32 id, const resLock& config, CChannel* hud,
                                       const resLock& parameters, IHUDDrawer* drawer)
    : CTouchControl(name, id, config, hud, parameters, drawer) {
  const V2 size = HUDReadPair(HUDConfigured(config, "Size", parameters));
  mMax = size;
  const s32 first = HUDConfigured(config, "FirstTapTimeMax", parameters).AsInt(0);
  mFirstTapTimeMax = first > 0 ? u32(first) : 0u;
  const float threshold = HUDConfigured(config, "TapDistanceThreshold", parameters).AsFloat(10.0f);
  mThresholdSquared = std::isfinite(threshold) ? threshold * threshold : 100.0f;
}

void CTapAndHoldControl::SetPosition(const V2& position) {
  const V2 size(mMax.x - mMin.x, mMax.y - mMin.y);
  mMin = position;
  mMax = V2(position.x + size.x, position.y + size.y);
}

bool CTapAndHoldControl::IsInside(float x, float y) const {
  return x >= mMin.x && x <= mMax.x && y >= mMin.y && y <= mMax.y;
}

bool CTapAndHoldControl::NearTap(float x, float y) const {
  const float dx = x - mTapPoint.x, dy = y - mTapPoint.y;
  return dx * dx + dy * dy < mThresholdSquared;
}

bool CTapAndHoldControl::OnTouch(const in::TInputEventTouch& event) {
  const V2 p(float(event.mX), float(event.mY));
  if (!mTracking) {
    if (event.mPhase != in::ETouchPhase_Began || !IsInside(p.x, p.y)) return false;
    mTracking = true;
    mTouch = event.mTouchId;
    if (mState == kTapped) {
      if (NearTap(p.x, p.y)) {
        mState = kHeld;
        mTimer = 0;
        Report(kControlPressed);
      }
    } else if (mState == kIdle) {
      mTimer = 0;
      mTapPoint = p;
    }
    return false;
  }
  if (event.mTouchId != mTouch) return false;
  if (event.mPhase == in::ETouchPhase_Moved) {
    mTapPoint = p;
  } else if (event.mPhase == in::ETouchPhase_Ended) {
    mTracking = false;
    mTouch = nullptr;
    if (mState == kHeld) {
      mState = kTapped;
      mTimer = 0;
    } else if (mState == kIdle) {
      if (mTimer < mFirstTapTimeMax && NearTap(p.x, p.y)) Report(kControlPressed);
      mState = kTapped;
      mTimer = 0;
    }
  }
  return false;
}

void CTapAndHoldControl::Update(u32 elapsedMs) {
  mTimer = elapsedMs > 0xFFFFFFFFu - mTimer ? 0xFFFFFFFFu : mTimer + elapsedMs;
  if (mState == kTapped && mTimer > mFirstTapTimeMax) {
    Report(kControlReleasedOutside);
    mTracking = false;
    mTouch = nullptr;
    mState = kIdle;
    mTimer = 0;
  }
}

void CTapAndHoldControl::Cancel() {
  if (mTracking || mState == kTapped) Report(kControlReleasedOutside);
  mTracking = false;
  mTouch = nullptr;
  mState = kIdle;
  mTimer = 0;
}

void CTapAndHoldControl::Reset() {
  Cancel();
  CTouchControl::Reset();
}

CHUDElement* CreateTouchCamera(const char* name, u32 id, const resLock& config, CChannel* hud,
                               const resLock& parameters, IHUDDrawer* drawer) {
  return cfg::CreateObject<CTouchCamera>(0, {}, name, id, config, hud, parameters, drawer);
}

CHUDElement* CreateTapAndHold(const char* name, u32 id, const resLock& config, CChannel* hud,
                              const resLock& parameters, IHUDDrawer* drawer) {
  return cfg::CreateObject<CTapAndHoldControl>(0, {}, name, id, config, hud, parameters, drawer);
}

}  // namespace qoz::game
