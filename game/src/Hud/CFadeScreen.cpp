#include "Hud/CFadeScreen.h"

#include <cmath>

#include "Game/CChannel.h"
#include "Hud/HudConfig.h"
#include "Hud/OverlayMessages.h"
#include "Level/LevelMessages.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

namespace {

constexpr s32 kMaxMs = 0x7FFFFFFF;

// A frame's time as the signed timers take it: no single frame is longer than about twelve days.
s32 FrameMs(u32 elapsedMs) { return elapsedMs > (1u << 30) ? s32(1 << 30) : s32(elapsedMs); }

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

// ---- fade screen ----

CFadeScreen::CFadeScreen(const char* name, u32 id, const resLock& config, CChannel* hud, IHUDDrawer* drawer)
    : CHUDElement(name, id, config, drawer) {
  if (drawer) mReference = drawer->GetReferenceResolution();
  const s32 def = config.DictFind("default_fade_time").AsInt(1000);
  mDefaultTime = def > 0 ? def : 0;
  mHud = hud;
  if (hud) hud->RegisterCallback<TMsgFadeScreen>(this, &CFadeScreen::OnFadeScreen);
}

CFadeScreen::~CFadeScreen() {
  if (CChannel* hud = mHud.Get()) hud->RemoveAllCallbacks(this);
}

void CFadeScreen::OnFadeScreen(const TMsgFadeScreen* msg) {
  if (msg->mFadeType < 0) return;
  const float seconds = msg->mTime;
  s32 duration = mDefaultTime;
  // A time that is not a number is taken like a negative one: the default.
  if (std::isfinite(seconds) && seconds >= 0.0f) {
    const double ms = double(seconds) * 1000.0;
    duration = ms >= double(kMaxMs) ? kMaxMs : s32(ms);
  }
  mDuration = mRemaining = duration;
  mMode = msg->mFadeType;
  mActive = true;
  mRelease = msg->mAutoDisable;
  mColour = msg->mColor;
}

void CFadeScreen::Reset() {
  CHUDElement::Reset();
  mActive = false;
}

void CFadeScreen::Update(u32 elapsedMs) {
  if (!mActive || mMode == -1) return;
  const s32 dt = FrameMs(elapsedMs);
  if (mRemaining >= 1)
    mRemaining -= dt < mRemaining ? dt : mRemaining;
  else if (mRelease)
    mActive = false;
  // A fade of no duration shows its end at once.
  const float progress = mDuration > 0 ? float(mRemaining) / float(mDuration) : 0.0f;
  float alpha = mColour.a;
  if (mMode == 0)
    alpha = progress;
  else if (mMode == 1)
    alpha = 1.0f - progress;
  mAlpha = Clamp01(alpha);
  if (IHUDDrawer* d = GetDrawer())
    d->FillRect(mOrigin, HUDStatCount(mReference.x), HUDStatCount(mReference.y),
                GColor<float>(mColour.r, mColour.g, mColour.b, mAlpha));
}

// ---- black bars ----

CBlackBars::CBlackBars(const char* name, u32 id, const resLock& config, CChannel* hud, IHUDDrawer* drawer)
    : CHUDElement(name, id, config, drawer) {
  if (drawer) {
    const GVec2<float> reference = drawer->GetReferenceResolution();
    mWidth = reference.x;
    mHeight = reference.y;
  }
  float size = config.DictFind("bar_size").AsFloat(0.0f);
  if (!std::isfinite(size) || size < 0.0f) size = 0.0f;
  const float bar = size * mHeight;
  mBarHeight = HUDStatCount(bar >= mHeight ? mHeight : bar);
  const s32 transition = config.DictFind("transition_time").AsInt(0);
  mTransition = transition > 0 ? transition : 0;
  mHud = hud;
  if (hud) hud->RegisterCallback<TMsgBlackBars>(this, &CBlackBars::OnBlackBars);
}

CBlackBars::~CBlackBars() {
  if (CChannel* hud = mHud.Get()) hud->RemoveAllCallbacks(this);
}

void CBlackBars::OnBlackBars(const TMsgBlackBars* msg) {
  mShown = msg->mShow;
  mDuration = mTransition;
  mElapsed = mShown ? 0 : mDuration;
}

void CBlackBars::Reset() {
  CHUDElement::Reset();
  mShown = false;
  mDuration = 0;
}

void CBlackBars::Update(u32 elapsedMs) {
  mDrawnHeight = mDrawnAlpha = 0.0f;
  // Before the first message there is nothing to show.
  if (mDuration < 0) return;
  const s32 dt = FrameMs(elapsedMs);
  if (mShown) {
    if (mElapsed < mDuration) mElapsed = (s64(mElapsed) + dt < s64(mDuration) ? mElapsed + dt : mDuration);
  } else {
    if (mDuration == 0) return;
    if (mElapsed > 0) {
      mElapsed -= dt;
      if (mElapsed <= 0) {
        mElapsed = 0;
        mDuration = 0;
        return;
      }
    }
  }
  // Bars without a transition time stand at full height at once.
  const float t = mDuration > 0 ? float(mElapsed) / float(mDuration) : 1.0f;
  const float e = t * (2.0f - t);
  const float b = float(mBarHeight) * e;
  mDrawnHeight = b;
  mDrawnAlpha = e;
  IHUDDrawer* d = GetDrawer();
  if (!d) return;
  const GColor<float> black(0.0f, 0.0f, 0.0f, e);
  d->FillRect(GVec2<float>(0.0f, 0.0f), HUDStatCount(mWidth), HUDStatCount(b), black);
  d->FillRect(GVec2<float>(0.0f, mHeight - b), HUDStatCount(mWidth), HUDStatCount(b), black);
}

// ---- icon ----

void CHUDIcon::Update(u32) { DrawSprite(mPosition, 0, GColor<float>(1.0f, 1.0f, 1.0f, 1.0f), 0.0f); }

CHUDElement* CreateFadeScreen(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock&,
                              IHUDDrawer* drawer) {
  return cfg::CreateObject<CFadeScreen>(0, {}, name, id, config, hud, drawer);
}
CHUDElement* CreateBlackBars(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock&,
                             IHUDDrawer* drawer) {
  return cfg::CreateObject<CBlackBars>(0, {}, name, id, config, hud, drawer);
}
CHUDElement* CreateHUDIcon(const char* name, u32 id, const resLock& config, CChannel*, const resLock&,
                           IHUDDrawer* drawer) {
  return cfg::CreateObject<CHUDIcon>(0, {}, name, id, config, drawer);
}

}  // namespace qoz::game
