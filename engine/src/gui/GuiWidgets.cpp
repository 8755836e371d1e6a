#include "gui/GuiWidgets.h"

#include <cmath>

#include "gui/CAssetManager.h"
#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "gui/CControlFactory.h"
#include "gui/CGuiSystem.h"
#include "gui/CLayout.h"
#include "gui/GuiStyle.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::gui {

namespace {

using NS = qot::HashStringNS;
using CS = qot::HashStringCS;

gfxGuiSpriteDesc SpriteOf(const CControl& control, const guiSpriteProp& sprite) {
  CContext* context = control.GetContext();
  if (!context || !context->mAssets || (sprite.mFile.IsEmpty())) return gfxGuiSpriteDesc();
  return context->mAssets->GetSprite(sprite);
}

CFontManager* FontsOf(const CControl& control) {
  CContext* context = control.GetContext();
  return context && context->mSystem ? context->mSystem->GetFontManager() : nullptr;
}

}  // namespace

void RegisterTextWidgets(CControlFactory* factory) {
  if (!factory) return;
  factory->RegisterBuiltInType(NS("label"), &CTextLabel::Make);
  factory->RegisterBuiltInType(NS("button"), &CTextButton::Make);
  factory->RegisterBuiltInType(NS("staticrect"), &CStaticRect::Make);
  factory->RegisterBuiltInType(NS("picture"), &CPicture::Make);
}

// ---- CTextLabel ----

CControl* CTextLabel::Make() { return cfg::CreateObject<CTextLabel>(0); }

void CTextLabel::RegisterLabelProperties() {
  RegisterBaseProperties();
  RegisterProperty(kText, NS("text"), CS(""), false, kCurveLinear, 1000);
  RegisterProperty(kAlign, NS("align"), NS("left"), false, kCurveLinear, 1000);
  RegisterProperty(kEffect, NS("effect"), NS("none"), false, kCurveLinear, 1000);
  RegisterProperty(kTextColor, NS("textcolor"), GColor<float>(1, 1, 1, 1), false, kCurveLinear, 1000);
  RegisterProperty(kFont, NS("font"), 0.0f, false, kCurveLinear, 1000);
  RegisterProperty(kVAlign, NS("valign"), NS("top"), false, kCurveLinear, 1000);
  RegisterProperty(kUppercase, NS("uppercase"), false, false, kCurveLinear, 1000);
  RegisterProperty(kStrokeColor, NS("strokecolor"), GColor<float>(0, 0, 0, 1), false, kCurveLinear, 1000);
  RegisterProperty(kOnClick, NS("onclick"), NS(""), false, kCurveLinear, 1000);
  RegisterProperty(kKey, NS("key"), -1.0f, false, kCurveLinear, 1000);
}

void CTextLabel::RegisterProperties() { RegisterLabelProperties(); }

void CTextLabel::Init(const resLock& entry, CContext* context, CGameDataManager* data) {
  CControl::Init(entry, context, data);
  SetBoolProperty(kPropFocusable, !GetHashStringProperty(kOnClick).IsEmpty());
  RebuildStyle();
}

void CTextLabel::RebuildStyle() {
  const float font = GetFloatProperty(kFont);
  mSlot = font > -2147483648.0f && font < 2147483647.0f ? s32(font) : 0;
  mTextColour = GetColorProperty(kTextColor);
  mStrokeColour = GetColorProperty(kStrokeColor);
  mRenderer.SetStyle(FontsOf(*this), mSlot, mTextColour, mStrokeColour);
}

bool CTextLabel::NeedsRebuild() const {
  if (!mBuilt) return true;
  float w = 0, h = 0;
  GetSize(w, h);
  if (s32(w) != mWidth || s32(h) != mHeight) return true;
  for (u32 i = kText; i <= kStrokeColor; ++i)
    if (IsPropertyChanged(i)) return true;
  // A text bound to a provider changes without marking the property: the provider's new answer is
  // only seen here, against the text the last rebuild laid out.
  return !(GetStringProperty(kText) == mLaidOut);
}

void CTextLabel::Rebuild() {
  ++mRebuilds;
  if (IsPropertyChanged(kTextColor) || IsPropertyChanged(kFont) || IsPropertyChanged(kStrokeColor) || !mBuilt)
    RebuildStyle();
  float w = 0, h = 0;
  GetSize(w, h);
  mWidth = s32(w), mHeight = s32(h);
  mImage = gfxGuiSpriteDesc();
  mAnchorY = 0;
  const CS text = GetStringProperty(kText);
  mLaidOut = text;
  if (!text.IsEmpty()) {
    dtl::vector<char> bytes;
    for (const char* t = text.c_str(); *t; ++t) {
      char c = *t;
      if (GetBoolProperty(kUppercase) && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
      bytes.push_back(c);
    }
    bytes.push_back(0);
    const s32 box = mWidth < kMaxWidth ? mWidth : kMaxWidth;
    if (mRenderer.LayOut(bytes.data(), box, mHeight, ParseAlignment(GetHashStringProperty(kAlign)),
                         ParseTextEffect(GetHashStringProperty(kEffect))))
      mImage = mRenderer.MakeSprite();
    // Anchors are the tops of the laid-out lines (the closing entry included); a short list clamps
    // instead of indexing before its start.
    const auto& lines = mRenderer.GetText().GetLines();
    const s32 L = s32(lines.size());
    const auto at = [&](s32 i) { return L == 0 ? 0 : lines[u32(i < 0 ? 0 : i >= L ? L - 1 : i)].mY; };
    const NS valign = GetHashStringProperty(kVAlign);
    if (valign == NS("bottom")) mAnchorY = at(L - 2);
    else if (valign == NS("middle"))
      mAnchorY = (L & 1) ? (at((L - 1) / 2 - 1) + at((L - 1) / 2)) / 2 : at(L / 2 - 1);
    else mAnchorY = at(0);
  }
  for (u32 i = kText; i <= kStrokeColor; ++i) ClearPropertyChanged(i);
  mBuilt = true;
}

void CTextLabel::DrawLabel(CCanvas& canvas) {
  if (NeedsRebuild()) Rebuild();
  if (mImage.mTexture.IsEmpty()) return;
  canvas.SetMode(1);
  const float w = float(mWidth), h = float(mHeight);
  const s32 align = ParseAlignment(GetHashStringProperty(kAlign));
  float x = 0.0f;
  if (w > float(kMaxWidth)) x = align == kAlignCentre ? (w - float(kMaxWidth)) * 0.5f : align == kAlignRight ? w - float(kMaxWidth) : 0.0f;
  // Middle and bottom place the first line's baseline; the image's own origin lies that far above it.
  const CText& text = mRenderer.GetText();
  const auto& chunks = text.GetChunks();
  const s32 margin = text.GetMargin();
  const s32 firstBaseline = chunks.empty() ? margin : chunks[0].mY;
  const s32 lastBaseline = chunks.empty() ? margin : chunks[chunks.size() - 1].mY;
  const CFont* font = chunks.empty() ? nullptr : chunks[0].mFont.get();
  const s32 ascender = font ? font->GetAscender() : 0, descender = font ? font->GetDescender() : 0;
  const NS valign = GetHashStringProperty(kVAlign);
  float y = float(mAnchorY);
  if (valign == NS("middle")) y = h * 0.5f + float((ascender - descender) / 2) - float(firstBaseline - margin) - float((lastBaseline - firstBaseline) / 2);
  else if (valign == NS("bottom")) y = h - float(descender) - float(lastBaseline - margin);
  canvas.DrawSpriteAt(std::ceil(x), std::ceil(y), mImage,
                      GColor<float>(1, 1, 1, GetCurrentFloatProperty(kPropAlpha)), 0.0f);
}

void CTextLabel::Draw(CCanvas& canvas) {
  canvas.Clear();
  DrawLabel(canvas);
}

bool CTextLabel::OnTap(s32, s32, const void*) {
  const NS action = GetHashStringProperty(kOnClick);
  if (!action.IsEmpty()) FireAction(action);
  return true;
}

bool CTextLabel::OnKeyDown(s32 code) {
  const float key = GetFloatProperty(kKey);
  const NS action = GetHashStringProperty(kOnClick);
  if (action.IsEmpty() || !(key >= 0.0f && key < 2147483647.0f) || s32(key) != code) return false;
  FireAction(action);
  return true;
}

void CTextLabel::CollectActions(dtl::vector<NS>& names) {
  const NS action = GetHashStringProperty(kOnClick);
  if (!action.IsEmpty()) names.push_back(action);
}

void CTextLabel::CollectActionProperties(dtl::vector<s32>& indices) { indices.push_back(kOnClick); }

// ---- CTextButton ----

CControl* CTextButton::Make() { return cfg::CreateObject<CTextButton>(0); }

void CTextButton::RegisterProperties() {
  RegisterLabelProperties();
  RegisterProperty(kFile, NS("file"), guiSpriteProp(), false, kCurveLinear, 1000);
  RegisterProperty(kFilePressed, NS("file_pressed"), guiSpriteProp(), false, kCurveLinear, 1000);
  RegisterProperty(kSubX, NS("subrect_x"), 0.0f, false, kCurveLinear, 1000);
  RegisterProperty(kSubY, NS("subrect_y"), 0.0f, false, kCurveLinear, 1000);
  RegisterProperty(kSubWidth, NS("subrect_width"), 0.0f, false, kCurveLinear, 1000);
  RegisterProperty(kSubHeight, NS("subrect_height"), 0.0f, false, kCurveLinear, 1000);
  RegisterProperty(kArrows, NS("arrows"), false, false, kCurveLinear, 1000);
}

void CTextButton::OnPropertiesRegistered() {
  SetHashStringProperty(kAlign, NS("center"));
  SetHashStringProperty(kVAlign, NS("middle"));
}

bool CTextButton::OnTouchDown(s32 x, s32 y, const void* touch) {
  const float sw = GetFloatProperty(kSubWidth), sh = GetFloatProperty(kSubHeight);
  if (sw > 0.0f && sh > 0.0f) {
    const float sx = GetFloatProperty(kSubX), sy = GetFloatProperty(kSubY);
    if (float(x) < sx || float(x) > sx + sw || float(y) < sy || float(y) > sy + sh) return false;
  }
  if (GetBoolProperty(kArrows)) TakeFocus();
  return CControl::OnTouchDown(x, y, touch);
}

void CTextButton::TakeFocus() {
  if (CLayout* layout = GetLayout())
    for (u32 i = 0; i < layout->GetControlCount(); ++i) {
      auto* other = dynamic_cast<CTextButton*>(layout->GetControl(i));
      if (other && other != this && other->GetBoolProperty(kArrows)) other->SetBoolProperty(kPropFocused, false);
    }
  SetBoolProperty(kPropFocused, true);
}

bool CTextButton::OnKeyDown(s32 code) {
  // The key table's arrows and OK.
  enum : s32 { kKeyUp = 12, kKeyDown = 13, kKeyOk = 16 };
  if (!GetBoolProperty(kArrows)) return CTextLabel::OnKeyDown(code);
  if (code == kKeyOk) {
    const NS action = GetHashStringProperty(kOnClick);
    if (action.IsEmpty()) return false;
    FireAction(action);
    return true;
  }
  if (code != kKeyUp && code != kKeyDown) return CTextLabel::OnKeyDown(code);
  CLayout* layout = GetLayout();
  if (!layout) return false;
  s32 at = -1;
  for (u32 i = 0; i < layout->GetControlCount(); ++i)
    if (layout->GetControl(i) == this) at = s32(i);
  const s32 step = code == kKeyDown ? 1 : -1;
  for (s32 i = at + step; at >= 0 && i >= 0 && u32(i) < layout->GetControlCount(); i += step) {
    auto* other = dynamic_cast<CTextButton*>(layout->GetControl(u32(i)));
    if (!other || !other->GetBoolProperty(kArrows) || !other->CanTakeFocus()) continue;
    other->TakeFocus();
    return true;
  }
  return false;
}

void CTextButton::Draw(CCanvas& canvas) {
  canvas.Clear();
  if (IsPropertyChanged(kFile) || IsPropertyChanged(kFilePressed) || mBackground.mTexture.IsEmpty()) {
    mBackground = SpriteOf(*this, GetSpriteProperty(kFile));
    mPressed = SpriteOf(*this, GetSpriteProperty(kFilePressed));
    ClearPropertyChanged(kFile);
    ClearPropertyChanged(kFilePressed);
  }
  float w = 0, h = 0;
  GetSize(w, h);
  canvas.PushClipCopy();
  if (!mBackground.mTexture.IsEmpty()) {
    const gfxGuiSpriteDesc& shown = IsPressed() && !mPressed.mTexture.IsEmpty() ? mPressed : mBackground;
    canvas.DrawSpriteRect(0, 0, shown, w, h, GColor<float>(1, 1, 1, GetCurrentFloatProperty(kPropAlpha)), 0.0f);
  }
  canvas.PopClip();
  if (GetBoolProperty(kArrows) && IsFocused()) {
    // The focused button of a column the keyboard walks: a white frame inside its edge.
    const float r = 2.0f;
    const GColor<float> rim(1, 1, 1, GetCurrentFloatProperty(kPropAlpha));
    canvas.DrawRect(0.0f, 0.0f, w, r, rim);
    canvas.DrawRect(0.0f, h - r, w, r, rim);
    canvas.DrawRect(0.0f, r, r, h - 2.0f * r, rim);
    canvas.DrawRect(w - r, r, r, h - 2.0f * r, rim);
  }
  canvas.PushClipCopy();
  DrawLabel(canvas);
  canvas.PopClip();
}

// ---- CStaticRect ----

CControl* CStaticRect::Make() { return cfg::CreateObject<CStaticRect>(0); }

void CStaticRect::RegisterProperties() {
  RegisterBaseProperties();
  RegisterProperty(kBgColor, NS("bgcolor"), GColor<float>(0, 0, 0, 0.25f), false, kCurveLinear, 1000);
  RegisterProperty(kBorder, NS("border"), 1.0f, false, kCurveLinear, 1000);
  RegisterProperty(kBorderColor, NS("bordercolor"), GColor<float>(0, 0, 0, 0), false, kCurveLinear, 1000);
  RegisterProperty(kHighlight, NS("highlight"), 0.0f, false, kCurveLinear, 1000);
  RegisterProperty(kHighlightColor, NS("highlightcolor"), GColor<float>(1, 1, 1, 1), false, kCurveLinear, 1000);
  RegisterProperty(kShadowColor, NS("shadowcolor"), GColor<float>(0.25f, 0.25f, 0.25f, 1), false, kCurveLinear, 1000);
  RegisterProperty(kOnClick, NS("onclick"), NS(""), false, kCurveLinear, 1000);
  RegisterProperty(kMode, NS("mode"), NS("raised"), false, kCurveLinear, 1000);
}

void CStaticRect::Init(const resLock& entry, CContext* context, CGameDataManager* data) {
  CControl::Init(entry, context, data);
  SetBoolProperty(kPropFocusable, !GetHashStringProperty(kOnClick).IsEmpty());
}

void CStaticRect::Draw(CCanvas& canvas) {
  canvas.Clear();
  float w = 0, h = 0;
  GetCurrentSize(w, h);
  TFrame f;
  f.mWidth = s32(w), f.mHeight = s32(h);
  // The control's alpha fades the whole rectangle, as it fades a label's text or a picture.
  f.mBorderColour = GetColorWithAlpha(kBorderColor);
  f.mLight = GetColorWithAlpha(kHighlightColor);
  f.mDark = GetColorWithAlpha(kShadowColor);
  f.mFill = GetColorWithAlpha(kBgColor);
  f.mBorder = f.mBorderColour.a > 0.0f ? s32(GetFloatProperty(kBorder)) : 0;
  f.mBevel = (f.mLight.a <= 0.0f && f.mDark.a <= 0.0f) ? 0 : s32(GetFloatProperty(kHighlight));
  f.mStyle = ParseFrameStyle(GetHashStringProperty(kMode));
  DrawFrame(canvas, f);
}

bool CStaticRect::OnTap(s32, s32, const void*) {
  const NS action = GetHashStringProperty(kOnClick);
  if (!action.IsEmpty()) FireAction(action);
  return true;
}

// ---- CPicture ----

CControl* CPicture::Make() { return cfg::CreateObject<CPicture>(0); }

void CPicture::RegisterProperties() {
  RegisterBaseProperties();
  RegisterProperty(kFile, NS("file"), guiSpriteProp(), false, kCurveLinear, 1000);
  RegisterProperty(kFileX2, NS("file_x2"), guiSpriteProp(), false, kCurveLinear, 1000);
  RegisterProperty(kColor, NS("color"), GColor<float>(1, 1, 1, 1), false, kCurveLinear, 1000);
  RegisterProperty(kScale, NS("scale"), false, false, kCurveLinear, 1000);
  RegisterProperty(kAngle, NS("angle"), 0.0f, false, kCurveLinear, 1000);
  RegisterProperty(kKeepAspect, NS("mantainaspectratio"), false, false, kCurveLinear, 1000);
  RegisterProperty(kOnClick, NS("onclick"), NS(""), false, kCurveLinear, 1000);
  RegisterProperty(kAlphaBlend, NS("alphablend"), true, false, kCurveLinear, 1000);
  RegisterProperty(kColorR, NS("color_r"), 255.0f, false, kCurveLinear, 1000);
  RegisterProperty(kColorG, NS("color_g"), 255.0f, false, kCurveLinear, 1000);
  RegisterProperty(kColorB, NS("color_b"), 255.0f, false, kCurveLinear, 1000);
  RegisterProperty(kSubX, NS("subrect_x"), 0.0f, false, kCurveLinear, 1000);
  RegisterProperty(kSubY, NS("subrect_y"), 0.0f, false, kCurveLinear, 1000);
  RegisterProperty(kSubWidth, NS("subrect_width"), 0.0f, false, kCurveLinear, 1000);
  RegisterProperty(kSubHeight, NS("subrect_height"), 0.0f, false, kCurveLinear, 1000);
}

void CPicture::Init(const resLock& entry, CContext* context, CGameDataManager* data) {
  CControl::Init(entry, context, data);
  if (!entry.DictFind("color_r").IsEmpty() || !entry.DictFind("color_g").IsEmpty() ||
      !entry.DictFind("color_b").IsEmpty()) {
    const float r = ReadFloat(entry.DictFind("color_r"), 255.0f), g = ReadFloat(entry.DictFind("color_g"), 255.0f),
                b = ReadFloat(entry.DictFind("color_b"), 255.0f);
    SetColorProperty(kColor, GColor<float>(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f));
  }
  if (!entry.DictFind("subrect_width").IsEmpty() && !entry.DictFind("subrect_height").IsEmpty()) {
    guiSpriteProp file = GetSpriteProperty(kFile);
    file.mHasRect = true;
    file.mRect[0] = GetFloatProperty(kSubX), file.mRect[1] = GetFloatProperty(kSubY);
    file.mRect[2] = GetFloatProperty(kSubWidth), file.mRect[3] = GetFloatProperty(kSubHeight);
    SetSpriteProperty(kFile, file);
  }
  SelectImage();
  SetBoolProperty(kPropFocusable, !GetHashStringProperty(kOnClick).IsEmpty());
}

void CPicture::SelectImage() {
  // The GUI has no double-resolution mode yet: "file_x2" stays unused and "file" is shown.
  mDouble = false;
  mImage = SpriteOf(*this, GetSpriteProperty(kFile));
  ClearPropertyChanged(kFile);
  ClearPropertyChanged(kFileX2);
}

void CPicture::Draw(CCanvas& canvas) {
  canvas.Clear();
  if (IsPropertyChanged(kFile) || IsPropertyChanged(kFileX2)) SelectImage();
  if (mImage.mTexture.IsEmpty() || mImage.mWidth <= 0.0f || mImage.mHeight <= 0.0f) return;
  float w = 0, h = 0;
  GetCurrentSize(w, h);
  const float iw = mImage.mWidth, ih = mImage.mHeight;
  const GColor<float> c = GetColorProperty(kColor);
  const GColor<float> tint(1.0f * (1.0f - c.a) + c.r * c.a, 1.0f * (1.0f - c.a) + c.g * c.a,
                           1.0f * (1.0f - c.a) + c.b * c.a, GetCurrentFloatProperty(kPropAlpha));
  float sx = 1.0f, sy = 1.0f;
  if (GetBoolProperty(kKeepAspect)) sx = sy = (w / iw < h / ih ? w / iw : h / ih);
  else if (GetBoolProperty(kScale)) sx = w / iw, sy = h / ih;
  const bool blend = GetBoolProperty(kAlphaBlend);
  canvas.SetMode(blend ? 1 : 0);
  // Centred on the control, rotating about the image's centre.
  gfxGuiSpriteDesc centred = mImage;
  centred.mOffsetX = iw * 0.5f;
  centred.mOffsetY = ih * 0.5f;
  canvas.DrawSprite(centred, w * 0.5f, h * 0.5f, iw * sx, ih * sy, tint, GetCurrentFloatProperty(kAngle));
  if (blend) canvas.SetMode(0);
}

bool CPicture::OnTap(s32, s32, const void*) {
  const NS action = GetHashStringProperty(kOnClick);
  if (action.IsEmpty()) return false;
  FireAction(action);
  return true;
}

void CPicture::CollectActions(dtl::vector<NS>& names) {
  const NS action = GetHashStringProperty(kOnClick);
  if (!action.IsEmpty()) names.push_back(action);
}

void CPicture::CollectActionProperties(dtl::vector<s32>& indices) { indices.push_back(kOnClick); }

}  // namespace qoz::gui
