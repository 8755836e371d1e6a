#include "gui/widgets/CSlider.h"

#include <cmath>

#include "gui/CAssetManager.h"
#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "qot/mem/CreateObjects.h"
#include "sal/native_pickers.h"

namespace qoz::gui {

namespace {
using NS = qot::HashStringNS;
float Clamp01(float t) { return t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t; }
}  // namespace

// ---- CSliderBase ----

void CSliderBase::RegisterSliderProperties() {
  RegisterBaseProperties();
  RegisterProperty(kValue, NS("value"), 0.0f, true, kCurveBezier, 350);
  RegisterProperty(kMaxValue, NS("maxvalue"), 1.0f, false, kCurveBezier, 1000);
  RegisterProperty(kOnChange, NS("onchange"), NS(""), false, kCurveBezier, 1000);
  RegisterProperty(kInteractive, NS("interactive"), true, false, kCurveBezier, 1000);
  RegisterProperty(kVertical, NS("vertical"), false, false, kCurveBezier, 1000);
  RegisterProperty(kOnlyThumb, NS("onlythumb"), false, false, kCurveBezier, 1000);
  RegisterProperty(kRestrictMin, NS("restrict_min"), -1.0f, false, kCurveBezier, 1000);
  RegisterProperty(kRestrictMax, NS("restrict_max"), -1.0f, false, kCurveBezier, 1000);
  RegisterProperty(kNative, NS("native"), false, false, kCurveBezier, 1000);
}

void CSliderBase::Init(const resLock& entry, CContext* context, CGameDataManager* data) {
  CControl::Init(entry, context, data);
  SetBoolProperty(kPropFocusable, true);
}

float CSliderBase::ValueAt(s32 x, s32 y) const {
  float w = 0, h = 0;
  GetCurrentSize(w, h);
  // A slider without extent maps every touch to its start, never to a division by zero.
  float t = w > 0.0f ? Clamp01(float(x) / w) : 0.0f;
  if (GetBoolProperty(kVertical)) t = 1.0f - (h > 0.0f ? Clamp01(float(y) / h) : 1.0f);
  const float max = GetFloatProperty(kMaxValue);
  float value = max > 0.0f ? t * max : t;
  const float lo = GetFloatProperty(kRestrictMin), hi = GetFloatProperty(kRestrictMax);
  if (lo > 0.0f && value < lo) value = lo;
  if (hi > 0.0f && value > hi) value = hi;
  return value;
}

bool CSliderBase::OnTouchDown(s32 x, s32 y, const void* touch) {
  if (!GetBoolProperty(kInteractive)) return false;
  const float f = ValueAt(x, y);
  const float max = GetFloatProperty(kMaxValue);
  const float tolerance = max > 1.0f ? 0.1f * max : 0.1f;
  mGrabbed = std::fabs(f - GetFloatProperty(kValue)) < tolerance;
  if (GetBoolProperty(kOnlyThumb)) {
    if (mGrabbed) CControl::OnTouchDown(x, y, touch);
    return mGrabbed;
  }
  CControl::OnTouchDown(x, y, touch);
  SetFloatProperty(kValue, f, mGrabbed);
  return true;
}

bool CSliderBase::OnTouchMove(s32 x, s32 y, const void* touch) {
  if (!GetBoolProperty(kInteractive)) {
    mGrabbed = false;
    return false;
  }
  CControl::OnTouchMove(x, y, touch);
  SetValue(ValueAt(x, y));
  return true;
}

bool CSliderBase::OnTouchOver(s32 x, s32 y, const void* touch) { return OnTouchMove(x, y, touch); }

bool CSliderBase::OnTouchUp(s32 x, s32 y, const void* touch) {
  CControl::OnTouchUp(x, y, touch);
  mGrabbed = false;
  return false;
}

void CSliderBase::SetValue(float value) {
  SetFloatProperty(kValue, value, mGrabbed);
  const NS action = GetHashStringProperty(kOnChange);
  if (!action.IsEmpty()) FireAction(action);
}

void CSliderBase::CollectActions(dtl::vector<NS>& names) {
  const NS action = GetHashStringProperty(kOnChange);
  if (!action.IsEmpty()) names.push_back(action);
}

void CSliderBase::CollectActionProperties(dtl::vector<s32>& indices) { indices.push_back(kOnChange); }

// ---- CSimpleSlider ----

CControl* CSimpleSlider::Make() { return cfg::CreateObject<CSimpleSlider>(0); }

CSimpleSlider::~CSimpleSlider() {
  if (mNative)
    if (sal::INativePickers* pickers = sal::GetNativePickers()) pickers->ReleaseSlider(mNative);
}

void CSimpleSlider::RegisterProperties() {
  RegisterSliderProperties();
  RegisterProperty(kThumbFile, NS("thumbfile"), guiSpriteProp(), false, kCurveBezier, 1000);
  RegisterProperty(kBgColor, NS("bgcolor"), GColor<float>(0.2f, 0.2f, 0.2f, 0.5f), false, kCurveBezier, 1000);
  RegisterProperty(kBorderColor, NS("bordercolor"), GColor<float>(0, 0, 0, 1), false, kCurveBezier, 1000);
  RegisterProperty(kThumbColor, NS("thumbcolor"), GColor<float>(0.9f, 0.9f, 0.9f, 0.8f), false, kCurveBezier, 1000);
  RegisterProperty(kThumbWidth, NS("thumbwidth"), 16.0f, false, kCurveBezier, 1000);
  RegisterProperty(kBorder, NS("border"), 1.0f, false, kCurveBezier, 1000);
}

void CSimpleSlider::CreateNative() {
  sal::INativePickers* pickers = sal::GetNativePickers();
  if (!pickers) return;
  float x = 0, y = 0, w = 0, h = 0;
  GetPosition(x, y);
  GetSize(w, h);
  const float b = GetFloatProperty(kBorder);
  if (GetBoolProperty(kVertical)) {
    mNative = pickers->CreateSlider(x - (w - 4.0f * b), y - 3.0f * b, h, w);
    if (mNative) pickers->SetSliderTransform(mNative, x + w * 0.5f, y + h * 0.5f, -3.14159265358979f * 0.5f);
  } else {
    mNative = pickers->CreateSlider(x, y - 3.0f * b, w, h);
  }
  if (!mNative) return;
  pickers->SetSliderRange(mNative, 0.0f, GetCurrentFloatProperty(kMaxValue));
  pickers->SetSliderValue(mNative, GetCurrentFloatProperty(kValue));
}

void CSimpleSlider::Draw(CCanvas& canvas) {
  canvas.Clear();
  if (GetBoolProperty(kNative) && sal::GetNativePickers()) {
    mNativeInUse = true;
    if (!mNative) CreateNative();
    return;
  }
  if (IsStandIn() && CNativeStandIn::IsHidden()) return;
  if (!mThumbRead || IsPropertyChanged(kThumbFile)) {
    CContext* context = GetContext();
    const guiSpriteProp file = GetSpriteProperty(kThumbFile);
    mThumb = context && context->mAssets && !file.mFile.IsEmpty() ? context->mAssets->GetSprite(file)
                                                                   : gfxGuiSpriteDesc();
    ClearPropertyChanged(kThumbFile);
    mThumbRead = true;
  }
  float w = 0, h = 0;
  GetCurrentSize(w, h);
  const float b = GetCurrentFloatProperty(kBorder), tw = GetCurrentFloatProperty(kThumbWidth);
  const float max = GetCurrentFloatProperty(kMaxValue);
  const float v = max > 0.0f ? GetCurrentFloatProperty(kValue) / max : GetCurrentFloatProperty(kValue);
  GColor<float> thumb = GetColorProperty(kThumbColor);
  if (!GetBoolProperty(kInteractive)) thumb.a *= 0.25f;
  const GColor<float> border = GetColorProperty(kBorderColor);
  const bool vertical = GetBoolProperty(kVertical);
  const float f = vertical ? w - 4.0f * b : tw, g = vertical ? tw : h - 2.0f * b;
  if (b > 0.0f) {
    canvas.DrawRect(0, 0, w, b, border);
    canvas.DrawRect(0, b, b, h - 2.0f * b, border);
    canvas.DrawRect(w - b, b, b, h - 2.0f * b, border);
    canvas.DrawRect(0, h - b, w, b, border);
  }
  canvas.DrawRect(b, b, w - 2.0f * b, h - 2.0f * b, GetColorProperty(kBgColor));
  const float tx = vertical ? 2.0f * b : 2.0f * b + v * (w - f - 4.0f * b);
  const float ty = vertical ? 2.0f * b + (1.0f - v) * (h - g - 4.0f * b) : 0.0f;
  if (!mThumb.mTexture.IsEmpty()) {
    canvas.DrawSpriteAt(tx, ty, mThumb, thumb, 0.0f);
    return;
  }
  if (b > 0.0f) {
    canvas.DrawRect(tx, 2.0f * b + ty, f, b, border);
    canvas.DrawRect(tx, ty + 3.0f * b, b, g - 4.0f * b, border);
    canvas.DrawRect(tx + f - b, ty + 3.0f * b, b, g - 4.0f * b, border);
    canvas.DrawRect(tx, g + ty - b, f, b, border);
  }
  canvas.DrawRect(tx + b, ty + 3.0f * b, f - 2.0f * b, g - 4.0f * b, thumb);
}

bool CSimpleSlider::IsStandIn() const { return GetBoolProperty(kNative) && !sal::GetNativePickers(); }

bool CSimpleSlider::OnTouchDown(s32 x, s32 y, const void* touch) {
  return IsStandIn() && CNativeStandIn::IsHidden() ? false : CSliderBase::OnTouchDown(x, y, touch);
}

bool CSimpleSlider::OnTouchMove(s32 x, s32 y, const void* touch) {
  return IsStandIn() && CNativeStandIn::IsHidden() ? false : CSliderBase::OnTouchMove(x, y, touch);
}

void CSimpleSlider::Tick() {
  if (IsStandIn() && mStandIn.Changed()) Invalidate();
  if (!mNative || !mNativeInUse) return;
  sal::INativePickers* pickers = sal::GetNativePickers();
  if (!pickers) return;
  const float value = pickers->GetSliderValue(mNative);
  // The platform reports every step; only a change is the user's and worth an "onchange".
  if (value != GetFloatProperty(kValue)) SetValue(value);
}

}  // namespace qoz::gui
