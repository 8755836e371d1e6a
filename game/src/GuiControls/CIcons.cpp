#include "GuiControls/CIcons.h"

#include <cmath>

#include "GuiControls/CGUIAssetsCache.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"
#include "sal/clock.h"

namespace qoz::game {
namespace {

using NS = qot::HashStringNS;

constexpr double kTwoPi = 6.283185307179586;
// Radians a second at speed 1.
constexpr double kTurnRate = 3.0;

float ClockMs() { return float(sal::GetTimeMs()); }

}  // namespace

// ---- shared ----

void CIconControl::OnRegisterProperties() {
  RegisterProperty(PROP_FILE, NS("file"), NS());
  RegisterProperty(PROP_COLOR, NS("color"), GColor<float>(1, 1, 1, 1));
  RegisterProperty(PROP_SPEED, NS("speed"), 1.0f);
}

void CIconControl::ReloadFile() {
  mReload = false;
  const NS file = GetHashString(PROP_FILE);
  if (file.IsEmpty()) return;
  mFileSprite = GetSprite(resFileId(file.c_str()));
  if (mFileSprite.mTexture.IsEmpty()) return;
  mFileSprite.mOffsetX = mFileSprite.mWidth * 0.5f;
  mFileSprite.mOffsetY = mFileSprite.mHeight * 0.5f;
}

// ---- CAnimatedIcon ----

gui::CCustomControlBase* CAnimatedIcon::Create() { return cfg::CreateObject<CAnimatedIcon>(0); }

CAnimatedIcon::CAnimatedIcon() : mLastClock(ClockMs()) {}

void CAnimatedIcon::OnLoad(const resLock& entry) {
  mReload = true;
  // A second load reads the list again rather than showing every frame twice.
  mFrames.clear();
  mFrameIndex = 0;
  if (!entry.IsValid()) return;
  const resLock elements = entry.DictFind("elements");
  if (elements.GetType() != res::TYPE_ARRAY) return;
  CGUIAssetsCache* cache = CGUIAssetsCache::Get();
  for (u32 i = 0; i < elements.GetSize(); ++i) {
    const resLock element = elements.Item(i);
    if (!element.IsValid()) continue;
    const NS file = element.DictFind("file").AsId(NS());
    mFrames.push_back(cache->GetSprite(resFileId(file.c_str())));
  }
}

void CAnimatedIcon::Tick() {
  const float now = ClockMs();
  mElapsed += (now - mLastClock) / 1000.0f;
  mLastClock = now;
  if (mElapsed > GetAnimatedFloat(PROP_SPEED)) {
    mFrameIndex = mFrames.size() > 0 ? (mFrameIndex + 1) % mFrames.size() : 0;
    mElapsed = 0.0f;
  }
  Invalidate();
}

void CAnimatedIcon::Draw(const guiCanvas& canvas) {
  canvas.Clear();
  if (mReload) ReloadFile();
  if (mFrameIndex >= mFrames.size() || mFrames[mFrameIndex].mTexture.IsEmpty()) return;
  const GVec2<float> size = GetAnimatedSize();
  canvas.DrawSpriteRect(0.0f, 0.0f, mFrames[mFrameIndex], size.x, size.y, GetColorWithAlpha(PROP_COLOR), 0.0f);
}

// ---- CRotatingIcon ----

gui::CCustomControlBase* CRotatingIcon::Create() { return cfg::CreateObject<CRotatingIcon>(0); }

void CRotatingIcon::OnLoad(const resLock&) { mReload = true; }

void CRotatingIcon::Tick() {
  // Kept within one turn: the clock's radians grow without end and a float would lose the fraction.
  const double angle = std::fmod(double(sal::GetTimeMs()) * kTurnRate * double(GetAnimatedFloat(PROP_SPEED)) / 1000.0, kTwoPi);
  mAngle = std::isfinite(angle) ? float(angle) : 0.0f;
  Invalidate();
}

void CRotatingIcon::Draw(const guiCanvas& canvas) {
  canvas.Clear();
  if (mReload) ReloadFile();
  if (mFileSprite.mTexture.IsEmpty()) return;
  const GVec2<float> size = GetAnimatedSize();
  canvas.DrawSpriteRect(size.x * 0.5f, size.y * 0.5f, mFileSprite, size.x, size.y, GetColor(PROP_COLOR), mAngle);
}

}  // namespace qoz::game
