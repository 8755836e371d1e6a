#include "GuiControls/CFeedbackButton.h"

#include <cmath>

#include "Data/DataReaders.h"
#include "GuiControls/CGUIAssetsCache.h"
#include "GuiControls/GuiStyles.h"
#include "gut/GuiServices.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {
namespace {

using NS = qot::HashStringNS;
using CS = qot::HashStringCS;

// The float properties a rebuild reads, in the order mBuiltFloats keeps them.
constexpr u32 kBuiltFloats[5] = {CFeedbackButton::PROP_FONT, CFeedbackButton::PROP_SUBRECT_WIDTH,
                                 CFeedbackButton::PROP_SUBRECT_HEIGHT, CFeedbackButton::PROP_SUBRECT_X,
                                 CFeedbackButton::PROP_SUBRECT_Y};
// Every other property a rebuild reads; the rest only steer drawing, which reads them every time.
constexpr u32 kBuiltOthers[] = {CFeedbackButton::PROP_TEXT,     CFeedbackButton::PROP_ALIGN,
                                CFeedbackButton::PROP_FILE_ON,  CFeedbackButton::PROP_FILE_OFF,
                                CFeedbackButton::PROP_TEXTCOLOR, CFeedbackButton::PROP_EFFECT,
                                CFeedbackButton::PROP_AUX_IMAGE};

GColor<float> Blend(const GColor<float>& a, const GColor<float>& b, float l) {
  return GColor<float>((1 - l) * a.r + l * b.r, (1 - l) * a.g + l * b.g, (1 - l) * a.b + l * b.b,
                       (1 - l) * a.a + l * b.a);
}

u32 TranslationStamp() {
  gui::CTranslate* translate = guiAPI::Get().GetTranslate();
  return translate ? translate->GetChangeStamp() : 0;
}

}  // namespace

gui::CCustomControlBase* CFeedbackButton::Create() { return cfg::CreateObject<CFeedbackButton>(0); }

void CFeedbackButton::OnRegisterProperties() {
  RegisterProperty(PROP_TEXT, NS("text"), CS());
  RegisterProperty(PROP_FONT, NS("font"), 0.0f);
  RegisterProperty(PROP_COLOR, NS("color"), GColor<float>(0, 0, 0, 1));
  RegisterProperty(PROP_COLOR2, NS("color2"), GColor<float>(0, 0, 0, 1));
  RegisterProperty(PROP_BGCOLOR1, NS("bgcolor1"), GColor<float>(1, 1, 1, 0.8f));
  RegisterProperty(PROP_BGCOLOR2, NS("bgcolor2"), GColor<float>(1, 0.9f, 0.2f, 0.9f));
  RegisterProperty(PROP_BORDERCOLOR1, NS("bordercolor1"), GColor<float>(1, 1, 1, 1));
  RegisterProperty(PROP_BORDERCOLOR2, NS("bordercolor2"), GColor<float>(1, 0.9f, 0.5f, 1));
  RegisterProperty(PROP_BLINK, NS("blink"), 0.0f);
  RegisterProperty(PROP_BORDER, NS("border"), 1.0f);
  RegisterProperty(PROP_BLINKCOUNT, NS("blinkcount"), 0.0f);
  RegisterProperty(PROP_HIGHLIGHTIF, NS("highlightif"), -1.0f);
  RegisterProperty(PROP_OPTION, NS("option"), 0.0f);
  RegisterProperty(PROP_ALIGN, NS("align"), NS("center"));
  RegisterProperty(PROP_FILE_ON, NS("file_on"), resFileId());
  RegisterProperty(PROP_FILE_OFF, NS("file_off"), resFileId());
  RegisterProperty(PROP_PRESSEDOFFSET, NS("pressedoffset"), -4.0f);
  RegisterProperty(PROP_TEXTCOLOR, NS("textcolor"), GColor<float>(1, 1, 1, 1));
  RegisterProperty(PROP_TEXTOFFSET, NS("textoffset"), 0.0f);
  RegisterProperty(PROP_AUTOOFF, NS("autooff"), 0.0f);
  RegisterProperty(PROP_EFFECT, NS("effect"), NS("none"));
  RegisterProperty(PROP_ACTION, NS("action"), NS());
  RegisterProperty(PROP_INTERACTIVE, NS("interactive"), true);
  RegisterProperty(PROP_TEXTOFFSETX, NS("textoffsetx"), 0.0f);
  RegisterProperty(PROP_USE_SIZE, NS("use_size"), true);
  RegisterProperty(PROP_AUX_IMAGE, NS("aux_image"), resFileId());
  RegisterProperty(PROP_AUX_OFFSET_X, NS("aux_offset_x"), 0.0f);
  RegisterProperty(PROP_AUX_OFFSET_Y, NS("aux_offset_y"), 0.0f);
  RegisterProperty(PROP_AUX_IMAGE_ALIGN, NS("aux_image_align"), NS("right"));
  RegisterProperty(PROP_SUBRECT_WIDTH, NS("subrect_width"), 0.0f);
  RegisterProperty(PROP_SUBRECT_HEIGHT, NS("subrect_height"), 0.0f);
  RegisterProperty(PROP_SUBRECT_X, NS("subrect_x"), 0.0f);
  RegisterProperty(PROP_SUBRECT_Y, NS("subrect_y"), 0.0f);
  SetFloatAnimation(PROP_BLINK, gui::kCurveBezier, kBlinkMs);
}

void CFeedbackButton::OnPropertiesRegistered() {}

void CFeedbackButton::OnLoad(const resLock&) {
  SetFocusable(true);
  mRefresh = true;
}

bool CFeedbackButton::IsLit() const {
  const float highlight = GetFloat(PROP_HIGHLIGHTIF);
  return highlight != -1.0f ? GetFloat(PROP_OPTION) == highlight : mPressed;
}

void CFeedbackButton::LightOff() {
  SetFloat(PROP_BLINK, 0.0f);
  AnimateFloat(PROP_BLINK, 0.0f);
}

bool CFeedbackButton::OnTouchDown(s32, s32, const void*) {
  if (!GetBool(PROP_INTERACTIVE)) return false;
  AnimateFloat(PROP_BLINK, 1.0f);
  const float highlight = GetFloat(PROP_HIGHLIGHTIF);
  if (highlight != -1.0f) AnimateFloat(PROP_OPTION, highlight);
  mPressed = mClickPending = true;
  return true;
}

bool CFeedbackButton::OnTouchUp(s32 x, s32 y, const void*) {
  if (!mPressed) return false;
  const GVec2<float> size = GetSize();
  const s32 w = ClampFloatToInt(size.x), h = ClampFloatToInt(size.y);
  // s64: a button near the size limits must not wrap the margin round.
  if (x < -kReleaseMargin || y < -kReleaseMargin || s64(x) >= s64(w) + kReleaseMargin ||
      s64(y) >= s64(h) + kReleaseMargin)
    mClickPending = false;
  mPressed = false;
  Invalidate();
  return true;
}

bool CFeedbackButton::OnKeyDown(s32 code) {
  if (code != kConfirmKey || !GetBool(PROP_INTERACTIVE)) return false;
  AnimateFloat(PROP_BLINK, 1.0f);
  mPressed = mClickPending = true;
  return true;
}

bool CFeedbackButton::OnKeyUp(s32 code) {
  if (code != kConfirmKey || !GetBool(PROP_INTERACTIVE)) return false;
  mPressed = false;
  return true;
}

void CFeedbackButton::Tick() {
  if (guiAPI::Get().GetTranslate() && TranslationStamp() != mTranslationStamp) {
    Invalidate();
    mRefresh = true;
  }
  const float blink = GetAnimatedFloat(PROP_BLINK);
  if (blink != 0.0f && !IsFocused()) {
    LightOff();
    mPressed = mClickPending = false;
    return;
  }
  if (blink != 1.0f || mPressed) return;
  if (mClickPending) {
    const NS action = GetHashString(PROP_ACTION);
    SendAction(action.IsEmpty() ? NS(mLabelKey.c_str()) : action);
  }
  if (GetFloat(PROP_AUTOOFF) != 0.0f) LightOff();
  mClickPending = false;
  Invalidate();
}

bool CFeedbackButton::AnyLabelPropertyChanged() const {
  for (u32 i = 0; i < 5; ++i)
    if (GetFloat(kBuiltFloats[i]) != mBuiltFloats[i]) return true;
  for (u32 index : kBuiltOthers)
    if (CheckProperty(index)) return true;
  return false;
}

void CFeedbackButton::Rebuild() {
  for (u32 index : kBuiltOthers) ClearPropertyChanged(index);
  for (u32 i = 0; i < 5; ++i) mBuiltFloats[i] = GetFloat(kBuiltFloats[i]);
  const s32 effect = ParseTextEffect(GetHashString(PROP_EFFECT));
  const s32 font = s32(ClampFloatToUInt(GetAnimatedFloat(PROP_FONT)) & 0x7FFFFFFFu);
  const CS key = GetHashStringCS(PROP_TEXT);
  const char* shown = TranslateGuiText(key.c_str());
  mLabelKey = key.c_str();
  const bool centred = GetHashString(PROP_ALIGN) == NS("center");
  const s32 boxWidth = ClampFloatToInt(GetSize().x - 12.0f);
  const GColor<float> colour = GetColor(PROP_TEXTCOLOR);
  mText.SetFont(font);
  mText.SetText(shown);
  mText.SetBox(boxWidth, 256);
  mText.SetAlignment(centred ? TEXT_ALIGN_CENTER : TEXT_ALIGN_LEFT);
  mText.SetEffect(effect);
  mText.SetColor(colour.r, colour.g, colour.b, colour.a);
  mLabel = mText.GetSpriteDesc();
  s32 w = 0, h = 0;
  mText.GetSize(w, h);
  mLabelHeight = u32(h > 0 ? h : 0);
  mLabelWidth = centred ? u32(boxWidth > 0 ? boxWidth : 0) : u32(w > 0 ? w : 0);
  mRefresh = false;
  mTranslationStamp = TranslationStamp();

  const float sw = GetFloat(PROP_SUBRECT_WIDTH), sh = GetFloat(PROP_SUBRECT_HEIGHT);
  const auto image = [&](u32 index, gfxGuiSpriteDesc& out) {
    const resFileId file = GetResFileId(index);
    if (file.IsEmpty()) return;
    const gfxGuiSpriteDesc whole = CGUIAssetsCache::Get()->GetSprite(file);
    out = sw != 0.0f && sh != 0.0f
              ? gfxGuiSpriteDesc(whole.mTexture, GetFloat(PROP_SUBRECT_X), GetFloat(PROP_SUBRECT_Y), sw, sh)
              : whole;
  };
  image(PROP_FILE_ON, mLitImage);
  image(PROP_FILE_OFF, mUnlitImage);
  const resFileId aux = GetResFileId(PROP_AUX_IMAGE);
  if (!aux.IsEmpty()) mExtraImage = CGUIAssetsCache::Get()->GetSprite(aux);
}

void CFeedbackButton::Draw(const guiCanvas& canvas) {
  if (AnyLabelPropertyChanged() || mLabelKey != GetHashStringCS(PROP_TEXT).c_str()) mRefresh = true;
  canvas.Clear();
  if (mRefresh) Rebuild();
  const GVec2<float> size = GetAnimatedSize();
  const float W = size.x, H = size.y;
  GColor<float> colour[6] = {GetColor(PROP_COLOR),        GetColor(PROP_COLOR2),      GetColor(PROP_BGCOLOR1),
                             GetColor(PROP_BGCOLOR2),     GetColor(PROP_BORDERCOLOR1), GetColor(PROP_BORDERCOLOR2)};
  const float b = GetAnimatedFloat(PROP_BORDER);
  float blink = GetAnimatedFloat(PROP_BLINK);
  const float blinkCount = GetAnimatedFloat(PROP_BLINKCOUNT);
  const float option = GetAnimatedFloat(PROP_OPTION);
  const float highlight = GetAnimatedFloat(PROP_HIGHLIGHTIF);
  float p = GetAnimatedFloat(PROP_PRESSEDOFFSET);
  if (!GetBool(PROP_INTERACTIVE))
    for (GColor<float>& c : colour) c.a *= 0.5f;
  const bool images = IsLoaded(mLitImage) && IsLoaded(mUnlitImage);
  if (p < 0.0f) p = IsLoaded(mLitImage) ? -p : 0.0f;

  if (highlight != -1.0f) {
    if (option == highlight && blink == 0.0f) {
      AnimateFloat(PROP_BLINK, 1.0f);
      SetFloat(PROP_BLINK, 1.0f);
      blink = 1.0f;
    } else if (option != highlight && blink != 0.0f) {
      AnimateFloat(PROP_BLINK, 0.0f);
      SetFloat(PROP_BLINK, 0.0f);
      blink = 0.0f;
    }
  }
  float light = blink;
  if (blinkCount > 0.0f) {
    const float cycles = blinkCount * blink;
    const float f = blink == 1.0f ? 1.0f : cycles - std::floor(cycles);
    light = f >= 0.5f ? 1.0f : (f > 0.0f ? 0.0f : f);
  } else if (blink > 0.0f) {
    SetFloat(PROP_BLINK, 1.0f);
    light = 1.0f;
  }
  mLightLevel = light;
  const GColor<float> tint = Blend(colour[0], colour[1], light);
  const GColor<float> fill = Blend(colour[2], colour[3], light);
  const GColor<float> border = Blend(colour[4], colour[5], light);
  const bool lit = IsLit();
  const float d = lit ? p : 0.0f;

  float baseOffset = GetAnimatedFloat(PROP_TEXTOFFSET);
  if (images) {
    const gfxGuiSpriteDesc& image = lit ? mLitImage : mUnlitImage;
    const GVec2<float> stored = GetSize();
    const bool stretched = GetBool(PROP_USE_SIZE);
    const float iw = stretched ? stored.x : image.mWidth, ih = stretched ? stored.y : image.mHeight;
    float ox = 0.0f, oy = 0.0f, cx = 0.0f, cy = 0.0f;
    canvas.GetOrigin(ox, oy);
    canvas.GetClipMin(cx, cy);
    // The image's right end in a 3-pixel strip at the right edge, its left part over the rest.
    guiCanvas strip = canvas.PushClip(ox, oy, cx + W - 3.0f, cy, cx + W, cy + H);
    if (strip.IsValid()) {
      strip.DrawSpriteRect(W - kImageWidth, 0.0f, image, iw, ih, fill, 0.0f);
      canvas.PopClip();
    }
    guiCanvas body = canvas.PushClip(ox, oy, cx, cy, cx + W - 4.0f, cy + H);
    if (body.IsValid()) {
      body.DrawSpriteRect(0.0f, 0.0f, image, iw, ih, fill, 0.0f);
      canvas.PopClip();
    }
    baseOffset -= 2.0f;
  } else {
    if (b > 0.0f) {
      canvas.DrawRect(0.0f, 0.0f, W, b, border);
      canvas.DrawRect(0.0f, b, b, H - 2.0f * b, border);
      canvas.DrawRect(W - b, b, b, H - 2.0f * b, border);
      canvas.DrawRect(0.0f, H - b, W, b, border);
    }
    canvas.DrawRect(b, b, W - 2.0f * b, H - 2.0f * b, fill);
  }

  const NS align = GetHashString(PROP_ALIGN);
  const float labelWidth = float(mLabelWidth);
  float x0 = 16.0f;
  if (align == NS("center")) x0 = (W - labelWidth) * 0.5f;
  else if (align == NS("right")) x0 = W - labelWidth - 16.0f;
  mLabelX = x0 + GetAnimatedFloat(PROP_TEXTOFFSETX) + d;
  mLabelY = (H - float(mLabelHeight) - 1.0f) * 0.5f + baseOffset + d;
  if (IsLoaded(mExtraImage)) {
    const float along = GetHashString(PROP_AUX_IMAGE_ALIGN) == NS("left") ? mLabelX : mLabel.mWidth;
    canvas.DrawSpriteAt(mLabelX + along + GetAnimatedFloat(PROP_AUX_OFFSET_X),
                        mLabelY + GetAnimatedFloat(PROP_AUX_OFFSET_Y), mExtraImage, tint, 0.0f);
  }
  canvas.DrawSpriteAt(mLabelX, mLabelY, mLabel, tint, 0.0f);
}

}  // namespace qoz::game
