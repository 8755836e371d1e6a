#include "gui/widgets/CIndicators.h"

#include <cmath>

#include "gui/CAssetManager.h"
#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "qot/mem/CreateObjects.h"
#include "sal/native_views.h"

namespace qoz::gui {

namespace {
using NS = qot::HashStringNS;
constexpr float kTwoPi = 6.2831855f;
const GColor<float> White(float alpha) { return GColor<float>(1, 1, 1, alpha); }
s32 ToS32(float v) { return v > -2e9f && v < 2e9f ? s32(v) : 0; }
}  // namespace

// ---- shared ----

void CIndicatorBase::RegisterIndicatorProperties(const char* image, const char* back, const char* a, const char* b) {
  RegisterBaseProperties();
  RegisterProperty(kNative, NS("native"), false, false, kCurveBezier, 1000);
  RegisterProperty(kImage, NS(image), guiSpriteProp(), false, kCurveBezier, 1000);
  RegisterProperty(kImageBack, NS(back), guiSpriteProp(), false, kCurveBezier, 1000);
  RegisterProperty(kValueA, NS(a), 16.0f, false, kCurveBezier, 1000);
  RegisterProperty(kValueB, NS(b), 16.0f, false, kCurveBezier, 1000);
}

void CIndicatorBase::Init(const resLock& entry, CContext* context, CGameDataManager* data) {
  CControl::Init(entry, context, data);
  mNative = GetBoolProperty(kNative);
  if (mNative) {
    float x = 0, y = 0, w = 0, h = 0;
    GetPosition(x, y);
    GetSize(w, h);
    CreateNative(x, y, w, h);
  }
  // The sprites are also what the GUI draws where the platform places no view of its own.
  LoadSprites();
}

void CIndicatorBase::LoadSprites() {
  CContext* context = GetContext();
  CAssetManager* assets = context ? context->mAssets : nullptr;
  const guiSpriteProp fore = GetSpriteProperty(kImage), back = GetSpriteProperty(kImageBack);
  mFore = assets && !fore.mFile.IsEmpty() ? assets->GetSprite(fore) : gfxGuiSpriteDesc();
  mBack = assets && !back.mFile.IsEmpty() ? assets->GetSprite(back) : gfxGuiSpriteDesc();
  ClearPropertyChanged(kImage);
  ClearPropertyChanged(kImageBack);
  OnSpritesLoaded();
}

bool CIndicatorBase::Hidden() { return mNative && CNativeStandIn::IsHidden(); }

bool CIndicatorBase::BeginDraw(CCanvas& canvas, float& alpha) {
  if (IsPropertyChanged(kImage) || IsPropertyChanged(kImageBack)) LoadSprites();
  canvas.Clear();
  canvas.SetMode(1);
  if (Hidden()) return false;
  alpha = GetCurrentFloatProperty(kPropAlpha);
  float w = 0, h = 0;
  GetCurrentSize(w, h);
  if (!mBack.mTexture.IsEmpty()) canvas.DrawSprite(mBack, 0, 0, w, h, White(alpha), 0.0f);
  return true;
}

// ---- activity indicator ----

CControl* CActivityIndicator::Make() { return cfg::CreateObject<CActivityIndicator>(0); }

CActivityIndicator::~CActivityIndicator() { sal::DestroyActivityIndicator(mView); }

void CActivityIndicator::RegisterProperties() { RegisterIndicatorProperties("image", "imagebackground", "speed", "offset"); }

void CActivityIndicator::CreateNative(float x, float y, float width, float height) {
  mView = sal::CreateActivityIndicator(ToS32(x), ToS32(y), ToS32(width), ToS32(height));
}

void CActivityIndicator::OnSpritesLoaded() {
  mSpeed = GetFloatProperty(kSpeed);
  mAngle = GetFloatProperty(kOffset);
  mFore.mOffsetX = mFore.mWidth * 0.5f;
  mFore.mOffsetY = mFore.mHeight * 0.5f;
}

void CActivityIndicator::Tick() {
  if (mNative) {
    if (mStandIn.Changed()) Invalidate();
    // The platform's own spinner turns by itself; the one drawn in its place turns only while the
    // record says it spins.
    if (!sal::IsActivityIndicatorAnimating(mView)) return;
  }
  mAngle += mSpeed;
  // Brought back within one turn either way: a spinner turning backwards, or more than a turn a
  // step, would otherwise sum without end until the float loses the step or overflows.
  if (mAngle > kTwoPi || mAngle < -kTwoPi) mAngle = std::fmod(mAngle, kTwoPi);
  if (!std::isfinite(mAngle)) mAngle = 0.0f;
  Invalidate();
}

void CActivityIndicator::Draw(CCanvas& canvas) {
  float alpha = 1.0f;
  if (!BeginDraw(canvas, alpha)) return;
  if (mNative && !sal::IsActivityIndicatorAnimating(mView)) return;
  if (mFore.mTexture.IsEmpty()) return;
  float w = 0, h = 0;
  GetCurrentSize(w, h);
  canvas.DrawSprite(mFore, w / 2, h / 2, w, h, White(alpha), mAngle);
}

// ---- progress indicator ----

CControl* CProgressIndicator::Make() { return cfg::CreateObject<CProgressIndicator>(0); }

CProgressIndicator::~CProgressIndicator() { sal::DestroyProgressView(mView); }

void CProgressIndicator::RegisterProperties() { RegisterIndicatorProperties("image", "imageback", "barprogress", "barsize"); }

void CProgressIndicator::CreateNative(float x, float y, float width, float height) {
  mView = sal::CreateProgressView(ToS32(x), ToS32(y + height / 2), ToS32(width), ToS32(height));
  sal::SetProgress(mView, 0.0f);
}

void CProgressIndicator::Tick() {
  if (mNative && mStandIn.Changed()) Invalidate();
}

void CProgressIndicator::Draw(CCanvas& canvas) {
  float fraction = GetCurrentFloatProperty(kBarProgress);
  if (mNative) {
    sal::SetProgress(mView, fraction);
    fraction = sal::GetProgress(mView);
  }
  float alpha = 1.0f;
  if (!BeginDraw(canvas, alpha)) return;
  if (mFore.mTexture.IsEmpty()) return;
  float w = 0, h = 0;
  GetCurrentSize(w, h);
  const float size = GetCurrentFloatProperty(kBarSize);
  canvas.DrawSprite(mFore, 0, h / 2 - size / 2, fraction * w, size, White(alpha), 0.0f);
}

}  // namespace qoz::gui
