#include "GuiControls/CSliderBar.h"

#include <algorithm>
#include <cmath>

#include "GuiControls/GuiStyles.h"
#include "gui/CLayout.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {
namespace {

using NS = qot::HashStringNS;

const GColor<float> kWhite(1, 1, 1, 1);

gfxGuiSpriteDesc FileSprite(const gui::CCustomControlBase& control, const resFileId& file) {
  return file.IsEmpty() ? gfxGuiSpriteDesc() : control.GetSprite(file);
}

// The left part of a picture, F texels wide, drawn w wide: a part of no width draws nothing (a negative
// one would be drawn mirrored).
void DrawLeftPart(const guiCanvas& canvas, const gfxGuiSpriteDesc& sprite, float F, float x, float y, float w,
                  const GColor<float>& colour) {
  if (F <= 0.0f || w <= 0.0f) return;
  const gfxGuiSpriteDesc part(sprite.mTexture, 0.0f, 0.0f, F, sprite.mHeight);
  canvas.DrawSpriteRect(x, y, part, w, sprite.mHeight, colour, 0.0f);
}

}  // namespace

gui::CCustomControlBase* CSliderBar::Create() { return cfg::CreateObject<CSliderBar>(0); }
gui::CCustomControlBase* CSliderBar_v2::Create() { return cfg::CreateObject<CSliderBar_v2>(0); }

void CSliderBar::OnRegisterProperties() {
  RegisterProperty(PROP_VALUE, NS("value"), 0.0f);
  RegisterProperty(PROP_THUMBFILE, NS("thumbfile"), resFileId());
  if (mPressedThumb) RegisterProperty(CSliderBar_v2::PROP_THUMBFILEON, NS("thumbfileon"), resFileId());
  RegisterProperty(Index(PROP_BGCOLOR), NS("bgcolor"), GColor<float>(0, 0, 0, 0));
  RegisterProperty(Index(PROP_BORDERCOLOR), NS("bordercolor"), GColor<float>(0, 0, 0, 0));
  RegisterProperty(Index(PROP_THUMBCOLOR), NS("thumbcolor"), GColor<float>(1, 1, 1, 1));
  RegisterProperty(Index(PROP_THUMBWIDTH), NS("thumbwidth"), 16.0f);
  RegisterProperty(Index(PROP_BORDER), NS("border"), 1.0f);
  RegisterProperty(Index(PROP_MAXVALUE), NS("maxvalue"), 1.0f);
  RegisterProperty(Index(PROP_SLIDER_FILE), NS("slider_file"), resFileId());
  static const char* const kFloats[] = {"thumb_offset_x", "thumb_offset_y", "thumb_width", "thumb_height",
                                        "slider_offset_x", "slider_offset_y", "slider_width", "slider_height"};
  for (u32 i = 0; i < 8; ++i) RegisterProperty(Index(PROP_THUMB_OFFSET_X + i), NS(kFloats[i]), 0.0f);
  RegisterProperty(Index(PROP_THIN_FILE), NS("thin_file"), resFileId());
  static const char* const kThin[] = {"thin_offset_x", "thin_offset_y", "thin_width", "thin_height"};
  for (u32 i = 0; i < 4; ++i) RegisterProperty(Index(PROP_THIN_OFFSET_X + i), NS(kThin[i]), 0.0f);
  RegisterProperty(Index(PROP_DOUBLE_DRAW), NS("double_draw"), false);
  SetFloatAnimation(PROP_VALUE, gui::kCurveBezier, kValueGlideMs);
}

void CSliderBar::OnLoad(const resLock&) {
  SetFocusable(true);
  mReload = true;
}

void CSliderBar::Draw(const guiCanvas& canvas) {
  canvas.Clear();
  if (mReload) {
    mSlider = FileSprite(*this, GetResFileId(Index(PROP_SLIDER_FILE)));
    mThin = FileSprite(*this, GetResFileId(Index(PROP_THIN_FILE)));
    mThumb = FileSprite(*this, GetResFileId(PROP_THUMBFILE));
    if (mPressedThumb) mThumbOn = FileSprite(*this, GetResFileId(CSliderBar_v2::PROP_THUMBFILEON));
    mReload = false;
  }
  const GVec2<float> size = GetAnimatedSize();
  const float W = size.x, H = size.y;
  const float b = GetAnimatedFloat(Index(PROP_BORDER));
  const float tw = GetAnimatedFloat(Index(PROP_THUMBWIDTH));
  const float v = GetAnimatedFloat(PROP_VALUE);
  const float m = GetAnimatedFloat(Index(PROP_MAXVALUE));
  // Not clamped: a bound value past the maximum is drawn past the bar's end.
  const float f = m > 0.0f ? v / m : v;
  const float thumbX = 2.0f * b + (W - tw - 4.0f * b) * f;
  const float y0 = H / 2.0f - std::trunc(b / 2.0f);
  const float SW = IsLoaded(mThumb) ? mThumb.mWidth : 0.0f;
  const float F = SW + std::max(0.0f, thumbX - SW / 2.0f + 1.0f) - 5.0f;
  const GColor<float> border = GetColor(Index(PROP_BORDERCOLOR));
  const GColor<float> thumbColour = GetColor(Index(PROP_THUMBCOLOR));
  // The focused slider, the one the arrows move, is framed in white.
  if (IsFocused()) {
    const float r = std::max(1.0f, b);
    const GColor<float> rim(1, 1, 1, 1);
    canvas.DrawRect(0.0f, 0.0f, W, r, rim);
    canvas.DrawRect(0.0f, H - r, W, r, rim);
    canvas.DrawRect(0.0f, r, r, H - 2.0f * r, rim);
    canvas.DrawRect(W - r, r, r, H - 2.0f * r, rim);
  }

  if (IsLoaded(mSlider)) {
    const bool twice = GetBool(Index(PROP_DOUBLE_DRAW));
    const float sox = GetFloat(Index(PROP_SLIDER_OFFSET_X)), soy = GetFloat(Index(PROP_SLIDER_OFFSET_Y));
    canvas.DrawSpriteRect(sox + 1.0f, y0 + soy, mSlider, mSlider.mWidth - sox, mSlider.mHeight,
                          GColor<float>(1, 1, 1, twice ? 0.5f : 1.0f), 0.0f);
    if (twice) DrawLeftPart(canvas, mSlider, F, sox + 1.0f, y0 + soy, F - sox, GColor<float>(1, 1, 1, 0.7f));
    if (IsLoaded(mThin)) {
      const float tox = GetFloat(Index(PROP_THIN_OFFSET_X)), toy = GetFloat(Index(PROP_THIN_OFFSET_Y));
      DrawLeftPart(canvas, mThin, F, tox + 1.0f, y0 + toy, F - tox, kWhite);
    }
  } else if (b > 0.0f) {
    canvas.DrawRect(1.0f, y0, W, b, border);
  }

  const gfxGuiSpriteDesc& thumb = mGrabbed && IsLoaded(mThumbOn) ? mThumbOn : mThumb;
  if (IsLoaded(thumb)) {
    const float thox = GetFloat(Index(PROP_THUMB_OFFSET_X)), thoy = GetFloat(Index(PROP_THUMB_OFFSET_Y));
    canvas.DrawSpriteRect(thox + std::max(0.0f, thumbX - thumb.mWidth / 2.0f + 1.0f), thoy + H / 2.0f - thumb.mHeight / 2.0f,
                          thumb, thumb.mWidth, thumb.mHeight, thumbColour, 0.0f);
    return;
  }
  if (b > 0.0f) {
    canvas.DrawRect(thumbX, 2.0f * b, tw, b, border);
    canvas.DrawRect(thumbX, 3.0f * b, b, H - 6.0f * b, border);
    canvas.DrawRect(thumbX + tw - b, 3.0f * b, b, H - 6.0f * b, border);
    canvas.DrawRect(thumbX, H - 3.0f * b, tw, b, border);
  }
  canvas.DrawRect(thumbX + b, 3.0f * b, tw - 2.0f * b, H - 6.0f * b, thumbColour);
}

bool CSliderBar::MapTouch(s32 x, float& value) const {
  const float b = GetAnimatedFloat(Index(PROP_BORDER));
  const float tw = GetAnimatedFloat(Index(PROP_THUMBWIDTH));
  const float m = GetAnimatedFloat(Index(PROP_MAXVALUE));
  const float track = GetAnimatedSize().x - tw - 4.0f * b;
  if (track == 0.0f || !std::isfinite(track)) return false;
  float f = (float(x) - 2.0f * b - tw / 2.0f) / track;
  if (!std::isfinite(f)) return false;
  if (f < 0.0f) f = 0.0f;
  if (f > 1.0f) f = 1.0f;
  value = m > 0.0f ? m * f : f;
  return true;
}

bool CSliderBar::OnTouchMove(s32 x, s32, const void*) {
  float value = 0.0f;
  if (!MapTouch(x, value)) return true;
  AnimateFloat(PROP_VALUE, value);
  // A grabbed thumb follows the finger without gliding.
  if (mGrabbed) SetFloat(PROP_VALUE, value);
  return true;
}

bool CSliderBar::OnTouchDown(s32 x, s32, const void* touch) {
  TakeFocus();
  const float old = GetFloat(PROP_VALUE);
  const float m = GetFloat(Index(PROP_MAXVALUE));
  // The height does not matter to the mapping: the move is asked at the top edge.
  OnTouchMove(x, 0, touch);
  const float now = GetFloat(PROP_VALUE);
  const float scale = m > 0.0f ? m : 1.0f;
  mGrabbed = std::fabs(now / scale - old / scale) < kGrabDistance;
  Invalidate();
  return true;
}

bool CSliderBar::OnKeyDown(s32 code) {
  // The key table's arrows.
  enum : s32 { kKeyUp = 12, kKeyDown = 13, kKeyLeft = 14, kKeyRight = 15 };
  if (code == kKeyLeft || code == kKeyRight) {
    const float m = GetFloat(Index(PROP_MAXVALUE));
    const float range = m > 0.0f ? m : 1.0f;
    const float now = GetFloat(PROP_VALUE);
    // On the steps' grid, so that steps from a value a touch set land on whole tenths again.
    const float steps = std::round((std::isfinite(now) ? now : 0.0f) / (range * kKeyStep));
    float value = (steps + (code == kKeyRight ? 1.0f : -1.0f)) * range * kKeyStep;
    if (value < 0.0f) value = 0.0f;
    if (value > range) value = range;
    AnimateFloat(PROP_VALUE, value);
    SetFloat(PROP_VALUE, value);
    Invalidate();
    return true;
  }
  if (code != kKeyUp && code != kKeyDown) return false;
  gui::CCustomControlHost* host = GetHost();
  gui::CLayout* layout = host ? host->GetLayout() : nullptr;
  if (!layout) return false;
  s32 at = -1;
  for (u32 i = 0; i < layout->GetControlCount(); ++i)
    if (layout->GetControl(i) == host) at = s32(i);
  const s32 step = code == kKeyDown ? 1 : -1;
  for (s32 i = at + step; at >= 0 && i >= 0 && u32(i) < layout->GetControlCount(); i += step) {
    auto* other = dynamic_cast<gui::CCustomControlHost*>(layout->GetControl(u32(i)));
    auto* slider = other ? dynamic_cast<CSliderBar*>(other->GetCustom()) : nullptr;
    if (!slider || !other->CanTakeFocus()) continue;
    slider->TakeFocus();
    return true;
  }
  return false;
}

// One slider of a layout has the arrows: the one given the focus takes it from the others.
void CSliderBar::TakeFocus() {
  gui::CCustomControlHost* host = GetHost();
  if (!host) return;
  if (gui::CLayout* layout = host->GetLayout()) {
    for (u32 i = 0; i < layout->GetControlCount(); ++i) {
      auto* other = dynamic_cast<gui::CCustomControlHost*>(layout->GetControl(i));
      auto* slider = other && other != host ? dynamic_cast<CSliderBar*>(other->GetCustom()) : nullptr;
      if (!slider || !other->GetBoolProperty(gui::CControl::kPropFocused)) continue;
      other->SetBoolProperty(gui::CControl::kPropFocused, false);
      slider->Invalidate();
    }
  }
  host->SetBoolProperty(gui::CControl::kPropFocused, true);
  Invalidate();
}

bool CSliderBar::OnTouchUp(s32, s32, const void*) {
  mGrabbed = false;
  Invalidate();
  return false;
}

bool CSliderBar_v2::AboveStrip(s32 y) const {
  return float(y) < GetAnimatedSize().y - GetFloat(Index(PROP_THUMB_HEIGHT));
}

bool CSliderBar_v2::OnTouchDown(s32 x, s32 y, const void* touch) {
  if (AboveStrip(y)) return false;
  mActive = true;
  return CSliderBar::OnTouchDown(x, y, touch);
}

bool CSliderBar_v2::OnTouchMove(s32 x, s32 y, const void* touch) {
  // Once grabbed, the finger may leave the strip and still move the thumb.
  if (!mGrabbed && AboveStrip(y)) return false;
  if (!mActive) return false;
  return CSliderBar::OnTouchMove(x, y, touch);
}

bool CSliderBar_v2::OnTouchUp(s32 x, s32 y, const void* touch) {
  mActive = false;
  return CSliderBar::OnTouchUp(x, y, touch);
}

}  // namespace qoz::game
