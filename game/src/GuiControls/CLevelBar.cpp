#include "GuiControls/CLevelBar.h"

#include <cmath>

#include "Data/DataReaders.h"
#include "GuiControls/GuiStyles.h"
#include "qot/mem/CreateObjects.h"
#include "sal/crt.h"

namespace qoz::game {
namespace {

using NS = qot::HashStringNS;

// Above 1 on purpose: the frame is drawn brighter than white would allow.
const GColor<float> kFrameColour(1.7114094f, 1.7114094f, 1.7114094f, 1.0f);
const GColor<float> kWhite(1, 1, 1, 1);
const GColor<float> kDark(0.25f, 0.25f, 0.25f, 1);
const GColor<float> kNewFill(0.28f, 0.8f, 0.95f, 1);

enum ETextSlot : u32 { kLeft = 0, kCentre = 1, kRight = 2 };

// Positions come from the provider's arithmetic: a 0/0 there must not reach the canvas.
float Finite(float value) { return std::isfinite(value) ? value : 0.0f; }

gfxGuiSpriteDesc FileSprite(const gui::CCustomControlBase& control, const NS& name) {
  return name.IsEmpty() ? gfxGuiSpriteDesc() : control.GetSprite(resFileId(name.c_str()));
}

}  // namespace

gui::CCustomControlBase* CLevelBar::Create() { return cfg::CreateObject<CLevelBar>(0); }

void CLevelBar::OnRegisterProperties() {
  RegisterProperty(PROP_FONT, NS("font"), 0.0f);
  RegisterProperty(PROP_BARHEIGHT, NS("barheight"), 0.5f);
  RegisterProperty(PROP_TEXT_COLOR, NS("text_color"), GColor<float>(1, 1, 1, 1));
  RegisterProperty(PROP_BG_COLOR, NS("bg_color"), GColor<float>(0.1f, 0.1f, 0.1f, 0.5f));
  RegisterProperty(PROP_FIRST_TEXTURE, NS("first_texture"), NS());
  RegisterProperty(PROP_SECOND_TEXTURE, NS("second_texture"), NS());
  RegisterProperty(PROP_PROVIDER, NS("provider"), NS());
}

void CLevelBar::OnLoad(const resLock&) {
  mFirstSprite = FileSprite(*this, GetHashString(PROP_FIRST_TEXTURE));
  mSecondSprite = FileSprite(*this, GetHashString(PROP_SECOND_TEXTURE));
  mProviderStamp = 0;
  mProviderSeen = nullptr;
}

ILevelBarProvider* CLevelBar::Provider() const {
  const NS name = GetHashString(PROP_PROVIDER);
  ILevelBarProvider* provider = name.IsEmpty() ? nullptr : ILevelBarProvider::Find(name);
  return provider && !provider->IsPaused() ? provider : nullptr;
}

void CLevelBar::Restart(ILevelBarProvider& provider) {
  const u32 current = provider.GetStartXP();
  mValueSpan = provider.GetEndXP() - current;
  mTargetPosition = Finite(provider.GetEndLevel());
  mStartPosition = mPosition = Finite(provider.GetStartLevel());
  mValueOffset = 0;
  mStep = 0;
  mStartValue = current;
  mProviderStamp = provider.GetChangeStamp();
  mProviderSeen = &provider;
}

void CLevelBar::Tick() {
  ILevelBarProvider* provider = Provider();
  if (!provider) return;
  if (mStep >= 0 && mStep < kSteps) {
    ++mStep;
    const float t = 1.0f - float(mStep) / float(kSteps);
    const float e = mStep == kSteps ? 1.0f : 1.0f - t * t * t;
    const u32 oldLevel = ClampFloatToUInt(mPosition);
    mPosition = mStartPosition + (mTargetPosition - mStartPosition) * e;
    mValueOffset = u32(double(mValueSpan) * double(e));
    if (mValueOffset == mValueSpan - 1) {
      mPosition = mTargetPosition;
      mValueOffset = mValueSpan;
    }
    const u32 newLevel = ClampFloatToUInt(mPosition);
    if (newLevel != oldLevel) provider->OnLevelChanged(oldLevel, newLevel);
    Invalidate();
  }
  // OnLevelChanged may have moved the provider on (or ended it): look again before reading it.
  provider = Provider();
  if (provider && (provider->GetChangeStamp() != mProviderStamp || provider != mProviderSeen)) {
    mStep = -1;
    Invalidate();
  }
}

void CLevelBar::DrawText(const guiCanvas& canvas, u32 which, s32 alignment) {
  const GVec2<float> size = GetSize();
  guiTextGen& text = mTextGen[which];
  text.SetFont(s32(ClampFloatToUInt(GetFloat(PROP_FONT)) & 0x7FFFFFFFu));
  text.SetText(mTexts[which]);
  text.SetBox(ClampFloatToInt(size.x), ClampFloatToInt(size.y));
  text.SetAlignment(alignment);
  text.SetEffect(TEXT_EFFECT_NONE);
  canvas.DrawSpriteAt(0.0f, 0.0f, text.GetSpriteDesc(), GetColor(PROP_TEXT_COLOR), 0.0f);
}

void CLevelBar::Draw(const guiCanvas& canvas) {
  ILevelBarProvider* provider = Provider();
  if (!provider) return;
  if (mStep == -1) Restart(*provider);
  const GVec2<float> size = GetAnimatedSize();
  const float ratio = GetAnimatedFloat(PROP_BARHEIGHT);
  canvas.Clear();
  const s32 wi = ClampFloatToInt(size.x), hi = ClampFloatToInt(size.y);
  const s32 bh = s32(ClampFloatToUInt(float(hi) * ratio) & 0x7FFFFFFFu);
  const s32 y0 = s32(ClampFloatToUInt(float(hi) * (1.0f - ratio) * 0.5f) & 0x7FFFFFFFu);
  const float frac = mPosition - std::floor(mPosition);

  TStyledBox frame;
  frame.mX = 0, frame.mY = y0 - 1, frame.mWidth = wi, frame.mHeight = bh + 2;
  frame.mBorderWidth = 1, frame.mBevelWidth = 1;
  frame.mFill = GetColor(PROP_BG_COLOR), frame.mBorder = kFrameColour, frame.mLight = kWhite, frame.mDark = kDark;
  frame.mStyle = BOX_STYLE_PLAIN;
  DrawStyledBox(canvas, frame);

  const auto fill = [&](float fraction, const gfxGuiSpriteDesc& sprite, const GColor<float>& colour) {
    const float width = float(wi - 2) * fraction;
    if (IsLoaded(sprite)) {
      DrawNineSlice(canvas, 1.0f, float(y0 + 1), width, float(bh - 2), sprite, false);
      return;
    }
    TStyledBox box;
    box.mX = 1, box.mY = y0 + 1, box.mWidth = ClampFloatToInt(width), box.mHeight = bh - 2;
    box.mBorderWidth = 0, box.mBevelWidth = 1;
    box.mFill = colour, box.mBorder = kWhite, box.mLight = kWhite, box.mDark = kDark;
    box.mStyle = BOX_STYLE_GLOW;
    DrawStyledBox(canvas, box);
  };
  fill(frac, mFirstSprite, kNewFill);
  // What was reached before the animation shows until the bar leaves the level it started in.
  if (std::floor(mStartPosition) == std::floor(mPosition))
    fill(mStartPosition - std::floor(mStartPosition), mSecondSprite, kWhite);

  const u32 shown = mStartValue + mValueOffset;
  const u32 level = ClampFloatToUInt(Finite(provider->GetLevelProgress(shown)));
  mNextThreshold = provider->GetLevelThreshold(level + 1);
  const bool top = provider->IsAtMaximum();
  const char* word = TranslateGuiText("level_bar");
  if (top) {
    const char* maximum = provider->GetMaximumText();
    sal::SPrintf(mTexts[kCentre], s32(kTextCapacity), "%s", maximum ? maximum : "");
    mTexts[kLeft][0] = 0;
  } else {
    sal::SPrintf(mTexts[kCentre], s32(kTextCapacity), "%u/%u", shown, mNextThreshold);
    sal::SPrintf(mTexts[kLeft], s32(kTextCapacity), "%s %u", word, level);
    DrawText(canvas, kLeft, TEXT_ALIGN_LEFT);
  }
  DrawText(canvas, kCentre, TEXT_ALIGN_CENTER);
  sal::SPrintf(mTexts[kRight], s32(kTextCapacity), "%s %u", word, level + 1);
  DrawText(canvas, kRight, TEXT_ALIGN_RIGHT);
}

}  // namespace qoz::game
