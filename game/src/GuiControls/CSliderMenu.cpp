#include "GuiControls/CSliderMenu.h"

#include <algorithm>
#include <cmath>

#include "Data/DataReaders.h"
#include "GuiControls/CGUIAssetsCache.h"
#include "GuiControls/GuiStyles.h"
#include "gui/CFont.h"
#include "gui/CText.h"
#include "gut/CGameDataQuery.h"
#include "gut/GuiServices.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"
#include "sal/crt.h"

namespace qoz::game {
namespace {

using NS = qot::HashStringNS;
using CS = qot::HashStringCS;

const GColor<float> kWhite(1, 1, 1, 1);
const GColor<float> kPulseColour(1.0f, 0.95f, 0.84f, 1.0f);

s32 FontSlot(float value) { return s32(ClampFloatToUInt(value) & 0x7FFFFFFFu); }

gfxGuiSpriteDesc CachedSprite(const resFileId& file) {
  return file.IsEmpty() ? gfxGuiSpriteDesc() : CGUIAssetsCache::Get()->GetSprite(file);
}

// What the provider answers under the key for that index.
gui::CGameDataQuery& Query(gui::CGameDataQuery& query, const char* key, u32 index) {
  query.mKey = NS(key);
  query.mData = uintptr_t(index);
  return query;
}

gui::CTranslate* Translation() { return guiAPI::Get().GetTranslate(); }

// A whole-number half, as the strip places its option centres.
float Half(u32 width) { return float(width / 2); }

}  // namespace

gui::CCustomControlBase* CSliderMenu::Create() { return cfg::CreateObject<CSliderMenu>(0); }

void CSliderMenu::OnRegisterProperties() {
  RegisterProperty(PROP_SELECTEDOPTION, NS("selectedoption"), 0.0f);
  RegisterProperty(PROP_OFFSET, NS("offset"), 0.0f);
  RegisterProperty(PROP_ONSELECT, NS("onselect"), NS());
  RegisterProperty(PROP_FONT, NS("font"), 0.0f);
  RegisterProperty(PROP_BORDER, NS("border"), 16.0f);
  RegisterProperty(PROP_TEXTCOLOR, NS("textcolor"), GColor<float>(0.8f, 0.8f, 0.8f, 1.0f));
  RegisterProperty(PROP_SELECTEDCOLOR, NS("selectedcolor"), GColor<float>(1, 1, 1, 1));
  RegisterProperty(PROP_ONCLICK, NS("onclick"), NS());
  RegisterProperty(PROP_ONPRESSED, NS("onpressed"), NS());
  RegisterProperty(PROP_PROVIDER, NS("provider"), NS());
  RegisterProperty(PROP_PULSE, NS("pulse"), false);
  RegisterProperty(PROP_HIGHLIGHT, NS("highlight"), 0.0f);
  RegisterProperty(PROP_TRANSLATE, NS("translate"), true);
  RegisterProperty(PROP_EFFECT, NS("effect"), NS("none"));
  RegisterProperty(PROP_SELECTEDEFFECT, NS("selectedeffect"), NS("none"));
  RegisterProperty(PROP_BGCOLOR, NS("bgcolor"), GColor<float>(0, 0, 0, 0));
  RegisterProperty(PROP_SIDEGRADIENT, NS("sidegradient"), 64.0f);
  RegisterProperty(PROP_BULLETTEXT, NS("bullettext"), CS("-"));
  RegisterProperty(PROP_EFFECTCOLOR, NS("effectcolor"), GColor<float>(0, 0, 0, 0));
  RegisterProperty(PROP_SELECTEDEFFECTCOLOR, NS("selectedeffectcolor"), GColor<float>(0, 0, 0, 0));
  RegisterProperty(PROP_SELECTION_POSITION, NS("selection_position"), NS("center"));
  RegisterProperty(PROP_SELECTION_OFFSET, NS("selection_offset"), 0.0f);
  RegisterProperty(PROP_BG_IMAGE, NS("bg_image"), resFileId());
  RegisterProperty(PROP_BUTTON, NS("button"), guiSpriteProp());
  RegisterProperty(PROP_BUTTON_SELECTED, NS("button_selected"), guiSpriteProp());
  RegisterProperty(PROP_BUTTON_HIGHLIGHTED, NS("button_hightlighted"), guiSpriteProp());
  RegisterProperty(PROP_HIGHLIGHTED_INDEX, NS("hightlighted_index"), -1.0f);
  RegisterProperty(PROP_NEW_IMAGE, NS("new_image"), resFileId());
  RegisterProperty(PROP_NEW_IMAGE_OFFSET_X, NS("new_image_offset_x"), 0.0f);
  RegisterProperty(PROP_NEW_IMAGE_OFFSET_Y, NS("new_image_offset_y"), 0.0f);
  RegisterProperty(PROP_MIN_OPTION_WIDTH, NS("min_option_width"), 0.0f);
  SetFloatAnimation(PROP_OFFSET, gui::kCurveBezier, kOffsetGlideMs);
}

gui::IGameDataProvider* CSliderMenu::Provider() const {
  if (mProviderName.IsEmpty()) return nullptr;
  gui::CGameDataManager* manager = qoz::GetGameDataManager();
  return manager ? manager->FindProvider(mProviderName) : nullptr;
}

void CSliderMenu::OnLoad(const resLock& entry) {
  SetFocusable(true);
  mTexts.clear();
  mNew.clear();
  mRebuild = true;
  const resLock options = entry.DictFind("options");
  if (options.GetType() == res::TYPE_ARRAY)
    for (u32 i = 0; i < options.GetSize() && mTexts.size() < kMaxOptions; ++i) {
      const resLock element = options.Item(i);
      const char* text = element.GetType() == res::TYPE_STRING ? element.GetString()
                         : element.GetType() == res::TYPE_ID   ? element.GetId().c_str()
                                                               : "";
      mTexts.push_back(CS(text ? text : ""));
      // The layout's options are never new.
      mNew.push_back(0);
    }
  mProviderName = GetHashString(PROP_PROVIDER);
  if (gui::IGameDataProvider* provider = Provider()) ReadProvider(*provider);
  mPending = s64(ClampFloatToUInt(GetFloat(PROP_SELECTEDOPTION)));
}

void CSliderMenu::ReadProvider(gui::IGameDataProvider& provider) {
  gui::CGameDataQuery query;
  const float counted = provider.GetFloat(Query(query, "count", 0));
  const u32 count = std::min(ClampFloatToUInt(counted), kMaxOptions);
  mProviderStamp = provider.GetChangeStamp();
  if (count == mTexts.size()) {
    bool same = true;
    for (u32 i = 0; i < count && same; ++i) {
      const char* text = provider.GetString(Query(query, "options", i));
      const bool isNew = provider.GetFloat(Query(query, "new", i)) != 0.0f;
      same = sal::StrICmp(mTexts[i].c_str(), text ? text : "") == 0 && isNew == (mNew[i] != 0);
    }
    if (same) return;
  }
  mRebuild = true;
  mTexts.clear();
  mNew.clear();
  for (u32 i = 0; i < count; ++i) {
    const char* text = provider.GetString(Query(query, "options", i));
    mTexts.push_back(CS(text ? text : ""));
    mNew.push_back(provider.GetFloat(Query(query, "new", i)) != 0.0f ? 1 : 0);
  }
  Invalidate();
}

void CSliderMenu::Rebuild() {
  static constexpr u32 kImages[] = {PROP_BG_IMAGE, PROP_BUTTON, PROP_BUTTON_SELECTED, PROP_BUTTON_HIGHLIGHTED};
  for (u32 index : kImages) ClearPropertyChanged(index);
  mBackground = CachedSprite(GetResFileId(PROP_BG_IMAGE));
  for (u32 b = 0; b < 3; ++b) {
    const gfxGuiSpriteDesc sprite = GetSpriteProp(PROP_BUTTON + b);
    const float texels = float(sprite.mTexture.GetWidth());
    const float third = sprite.mWidth / 3.0f;
    const float f = texels > 0.0f ? third / texels : 0.0f;
    for (u32 s = 0; s < 3; ++s) {
      gfxGuiSpriteDesc& slice = mSlices[b][s];
      slice = sprite;
      slice.mWidth = third;
      slice.mOffsetX = slice.mOffsetY = 0.0f;
      if (s == kLeftSlice) slice.mU1 = sprite.mU1 - 2.0f * f;
      if (s == kMiddleSlice) slice.mU0 = sprite.mU0 + f, slice.mU1 = sprite.mU1 - f;
      if (s == kRightSlice) slice.mU0 = sprite.mU0 + 2.0f * f;
    }
  }
  mHighlighted = HighlightedIndex();
  mMinWidth = GetFloat(PROP_MIN_OPTION_WIDTH);

  const bool translate = GetBool(PROP_TRANSLATE);
  const gui::CTranslate* translation = translate ? Translation() : nullptr;
  const s32 font = FontSlot(GetFloat(PROP_FONT));
  const dtl::CRefPtr<gui::CFont> face = guiAPI::Get().GetFont(font);
  mTextOffset = 0.0f;
  if (face) {
    const char* m = "M";
    const gui::CFont::TBox box = face->Measure(m, m + 1, 0, 0);
    mTextOffset = float(box.mMaxY - box.mMinY) / 2.0f - float(face->GetAscender());
  }
  mNormal.clear(), mSelected.clear(), mPulse.clear();
  mWidths.clear(), mTextWidths.clear();
  mWidest = 0.0f;
  const float border = GetFloat(PROP_BORDER), minWidth = GetFloat(PROP_MIN_OPTION_WIDTH);
  const bool pulse = GetBool(PROP_PULSE);
  const GColor<float> colours[2] = {GetColor(PROP_TEXTCOLOR), GetColor(PROP_SELECTEDCOLOR)};
  const GColor<float> effectColours[2] = {GetColor(PROP_EFFECTCOLOR), GetColor(PROP_SELECTEDEFFECTCOLOR)};
  const s32 effects[2] = {ParseTextEffect(GetHashString(PROP_EFFECT)), ParseTextEffect(GetHashString(PROP_SELECTEDEFFECT))};
  for (u32 i = 0; i < mTexts.size(); ++i) {
    const char* text = mTexts[i].c_str();
    if (translation) {
      const char* translated = translation->Find(NS(text));
      if (translated && *translated) text = translated;
    }
    guiTextGen gen(font, text, 1024, 256, TEXT_ALIGN_LEFT, TEXT_EFFECT_NONE);
    s32 w = 0, h = 0;
    gen.GetSize(w, h);
    mTextWidths.push_back(u32(std::max(w, 0)));
    const float b = std::max(float(w), minWidth);
    mWidths.push_back(ClampFloatToUInt(2.0f * border + b));
    mWidest = std::max(mWidest, b);
    for (u32 kind = 0; kind < 3; ++kind) {
      if (kind == 2 && !pulse) break;
      const u32 look = kind == 0 ? 0 : 1;
      gen.SetColor(colours[look].r, colours[look].g, colours[look].b, colours[look].a);
      gen.SetEffect(kind == 2 ? TEXT_EFFECT_STROKE : effects[look]);
      gen.SetEffectColor(effectColours[look].r, effectColours[look].g, effectColours[look].b, effectColours[look].a);
      (kind == 0 ? mNormal : kind == 1 ? mSelected : mPulse).push_back(gen.GetSpriteDesc());
    }
  }
  mBadge = CachedSprite(GetResFileId(PROP_NEW_IMAGE));
  mBadgeOffsetX = GetFloat(PROP_NEW_IMAGE_OFFSET_X);
  mBadgeOffsetY = GetFloat(PROP_NEW_IMAGE_OFFSET_Y);
  mRebuild = false;
  if (translate && Translation()) mTranslateStamp = Translation()->GetChangeStamp();
}

s32 CSliderMenu::HighlightedIndex() const {
  const float index = GetFloat(PROP_HIGHLIGHTED_INDEX);
  return std::isfinite(index) ? s32(std::trunc(std::clamp(index, -1.0f, float(kMaxOptions)))) : -1;
}

float CSliderMenu::StripCentre(u32 i) const {
  if (i >= mWidths.size()) return 0.0f;
  double left = 0.0;
  for (u32 k = 0; k < i; ++k) left += double(mWidths[k]);
  return float(left + double(mWidths[i]) / 2.0);
}

float CSliderMenu::SelectionPoint(float width) const {
  const NS where = GetHashString(PROP_SELECTION_POSITION);
  // Names other than the three count as the centre.
  const float point = where == NS("left") ? 0.0f : where == NS("right") ? width : width / 2.0f;
  return point + GetFloat(PROP_SELECTION_OFFSET);
}

u32 CSliderMenu::MiddleRepeats(float fill, float middleWidth) {
  // A middle slice of no width would repeat without end: none is drawn then.
  if (!(middleWidth > 0.0f) || !(fill > 0.0f)) return 0;
  return u32(std::min(std::trunc(fill / middleWidth), float(kMaxPlaces)));
}

void CSliderMenu::DrawButton(const guiCanvas& canvas, EButton which, float x, float width) const {
  const gfxGuiSpriteDesc* s = mSlices[which];
  if (!IsLoaded(s[kMiddleSlice])) return;
  const float y = GetSize().y / 2.0f - s[kMiddleSlice].mHeight / 2.0f;
  const float lw = s[kLeftSlice].mWidth, mw = s[kMiddleSlice].mWidth, rw = s[kRightSlice].mWidth;
  const float fill = width - lw - rw;
  canvas.DrawSpriteRect(x, y, s[kLeftSlice], lw, s[kLeftSlice].mHeight, kWhite, 0.0f);
  if (mw > 0.0f && fill > 0.0f) {
    const u32 n = MiddleRepeats(fill, mw);
    for (u32 k = 0; k < n; ++k)
      canvas.DrawSpriteRect(x + lw + float(k) * mw, y, s[kMiddleSlice], mw, s[kMiddleSlice].mHeight, kWhite, 0.0f);
    const float rest = fill - float(n) * mw;
    if (rest > 0.0f)
      canvas.DrawSpriteRect(x + lw + float(n) * mw, y, s[kMiddleSlice], rest, s[kMiddleSlice].mHeight, kWhite, 0.0f);
  }
  canvas.DrawSpriteRect(x + lw + std::max(fill, 0.0f), y, s[kRightSlice], rw, s[kRightSlice].mHeight, kWhite, 0.0f);
}

void CSliderMenu::Confirm(u32 index) {
  if (index < mTexts.size()) SendAction(NS(mTexts[index].c_str()));
  mReleased = false;
}

void CSliderMenu::Draw(const guiCanvas& canvas) {
  static constexpr u32 kImages[] = {PROP_BG_IMAGE, PROP_BUTTON, PROP_BUTTON_SELECTED, PROP_BUTTON_HIGHLIGHTED};
  for (u32 index : kImages)
    if (CheckProperty(index)) mRebuild = true;
  // The two numbers animate, so their change shows against what the last rebuild used.
  if (HighlightedIndex() != mHighlighted || GetFloat(PROP_MIN_OPTION_WIDTH) != mMinWidth) mRebuild = true;
  canvas.Clear();
  if (mRebuild) Rebuild();
  mDrawn.clear();
  const u32 count = mWidths.size();
  if (mWidest == 0.0f || !count) return;

  const GVec2<float> size = GetAnimatedSize();
  const float W = size.x, H = size.y;
  const float A = GetAnimatedAlpha();
  const float border = GetAnimatedFloat(PROP_BORDER);
  const float highlight = GetAnimatedFloat(PROP_HIGHLIGHT);
  const GColor<float> bg = GetColor(PROP_BGCOLOR);
  if (bg.a > 0.0f) canvas.DrawRect(0.0f, 0.0f, W, H, bg);
  const float S = SelectionPoint(W);
  double x0 = std::floor(double(GetAnimatedFloat(PROP_OFFSET))) - double(S);

  if (IsLoaded(mBackground) && mBackground.mWidth > 0.0f) {
    const float bw = mBackground.mWidth, bh = mBackground.mHeight;
    float xs = float(-std::fmod(x0, double(bw))) - bw;
    while (xs + bw < 0.0f) xs += bw;
    const float top = GetSize().y / 2.0f - bh / 2.0f;
    for (u32 k = 0; xs < W && k < kMaxPlaces; ++k, xs += bw) canvas.DrawSpriteRect(xs, top, mBackground, bw, bh, kWhite, 0.0f);
  }

  if (mPending >= 0) {
    if (mPending < s64(count)) {
      const float centre = StripCentre(u32(mPending));
      SetFloat(PROP_OFFSET, centre);
      x0 = double(centre) - double(S);
    }
    mPending = -1;
  }

  double period = 0.0;
  for (u32 w : mWidths) period += double(w);
  if (!(period > 0.0) || !std::isfinite(x0)) return;
  // The option whose strip span holds x0, and its left edge on the screen (at or left of 0).
  const double r = x0 - std::floor(x0 / period) * period;
  u32 i = 0;
  double left = 0.0;
  while (i + 1 < count && !(r < left + double(mWidths[i]))) left += double(mWidths[i++]);
  float x = float(left - r);

  const float textTop = std::floor(H / 2.0f + mTextOffset);
  const s32 target = s32(std::trunc(std::clamp(GetFloat(PROP_SELECTEDOPTION), -1.0f, float(kMaxOptions))));
  mUnderIndex = -1;
  for (u32 placed = 0; x < W && placed < kMaxPlaces; ++placed) {
    const float w = float(mWidths[i]);
    const float right = x + w;
    const bool selected = x < S && S <= right;
    if (selected) {
      mUnderIndex = s32(i);
      if (s32(i) != target || mReleased) {
        if (!mDragging && mTapped >= 0 && s32(i) != mTapped) {
          Confirm(i);
        } else {
          SetFloat(PROP_SELECTEDOPTION, float(i));
          if (!(mDragging && !mReleased)) Confirm(i);
        }
      }
    }
    if (s32(i) == mHighlighted) DrawButton(canvas, kHighlightedButton, x, w);
    DrawButton(canvas, selected ? kSelectedButton : kNormalButton, x, w);
    const gfxGuiSpriteDesc& text = selected && i < mSelected.size() ? mSelected[i] : mNormal[i];
    canvas.DrawSpriteRect(x + (Half(mWidths[i]) - Half(mTextWidths[i])), textTop, text, text.mWidth, text.mHeight, kWhite, 0.0f);
    if (selected && highlight > 0.0f && i < mPulse.size()) {
      canvas.SetMode(2);
      const GColor<float> glow(kPulseColour.r, kPulseColour.g, kPulseColour.b, A * highlight * highlight * 0.5f);
      canvas.DrawSpriteRect(x + border, textTop, mPulse[i], mPulse[i].mWidth, mPulse[i].mHeight, glow, 0.0f);
      canvas.SetMode(1);
    }
    TDrawnOption drawn;
    drawn.mLeft = x + border;
    drawn.mRight = x + border + w;
    drawn.mIndex = s32(i);
    drawn.mCentre = float(double(x + Half(mWidths[i])) + x0);
    drawn.mNew = i < mNew.size() && mNew[i] != 0;
    if (selected) mUnderCentre = drawn.mCentre;
    mDrawn.push_back(drawn);
    x = right;
    i = i + 1 == count ? 0 : i + 1;
  }

  if (IsLoaded(mBadge)) {
    const float middle = mSlices[kNormalButton][kMiddleSlice].mHeight;
    for (const TDrawnOption& d : mDrawn)
      if (d.mNew)
        canvas.DrawSpriteRect(d.mRight - border + mBadgeOffsetX, H / 2.0f + mTextOffset - middle / 2.0f + mBadgeOffsetY,
                              mBadge, mBadge.mWidth, mBadge.mHeight, kWhite, 0.0f);
  }
  const float fade = GetAnimatedFloat(PROP_SIDEGRADIENT);
  if (bg.a > 0.0f && fade > 0.0f) {
    canvas.DrawGradientRect(0.0f, 0.0f, fade + 1.0f, H, 1, bg);
    canvas.DrawGradientRect(W - fade, 0.0f, fade + 1.0f, H, 0, bg);
  }
}

bool CSliderMenu::OnTouchDown(s32 x, s32, const void*) {
  mPending = -1;
  mStartOffset = GetAnimatedFloat(PROP_OFFSET);
  mStartX = x;
  mLastX = float(x);
  mDistance = 0.0f;
  mStartOption = s32(std::trunc(std::clamp(GetAnimatedFloat(PROP_SELECTEDOPTION), -1.0f, float(kMaxOptions))));
  mMoved = false;
  mDragging = true;
  return true;
}

bool CSliderMenu::OnTouchMove(s32 x, s32, const void*) {
  if (!mDragging) return false;
  mDistance += std::fabs(float(x) - mLastX);
  mLastX = float(x);
  // The strip follows the finger.
  SetFloat(PROP_OFFSET, mStartOffset - float(x - mStartX));
  if (s32(std::trunc(std::clamp(GetFloat(PROP_SELECTEDOPTION), -1.0f, float(kMaxOptions)))) != mStartOption) mMoved = true;
  Invalidate();
  return true;
}

void CSliderMenu::GlideToStep(bool next) {
  const u32 count = mWidths.size();
  if (!count) return;
  const float target = GetFloat(PROP_SELECTEDOPTION);
  const u32 e = u32(std::clamp(std::trunc(std::isfinite(target) ? target : 0.0f), 0.0f, float(count - 1)));
  const u32 neighbour = next ? (e + 1) % count : (e + count - 1) % count;
  const float half = float(mWidths[e]) / 2.0f + float(mWidths[neighbour]) / 2.0f;
  AnimateFloat(PROP_OFFSET, mUnderCentre + (next ? half : -half));
}

bool CSliderMenu::Step(s32 code) {
  if (code != kStepNext && code != kStepPrevious) return false;
  GlideToStep(code == kStepNext);
  return true;
}

bool CSliderMenu::OnTouchUp(s32 x, s32, const void*) {
  if (!mDragging) return false;
  mDragging = false;
  mTapped = -1;
  mReleased = true;
  const float fx = float(x);
  const TDrawnOption* hit = nullptr;
  for (const TDrawnOption& d : mDrawn)
    if (d.mLeft <= fx && fx < d.mRight) hit = &d;
  if (mDistance < kTapDistance) {
    const float W = GetAnimatedSize().x;
    if (hit && hit->mIndex == mUnderIndex) {
      AnimateFloat(PROP_OFFSET, hit->mCentre);
      const NS click = GetHashString(PROP_ONCLICK);
      if (!click.IsEmpty()) SendAction(click);
    } else if (hit) {
      mTapped = hit->mIndex;
      AnimateFloat(PROP_OFFSET, hit->mCentre);
    } else if (fx < W / 2.0f) {
      GlideToStep(false);
    } else if (fx > 2.0f * W / 3.0f) {
      GlideToStep(true);
    }
  } else if (mMoved) {
    AnimateFloat(PROP_OFFSET, mUnderCentre);
  } else {
    // A flick that crossed no option: the strip moves on the way the finger went.
    GlideToStep(x < mStartX);
  }
  Invalidate();
  return true;
}

void CSliderMenu::Tick() {
  if (GetBool(PROP_PULSE)) {
    mPulseCounter += mPulseStep;
    if (mPulseCounter >= kPulseSteps || mPulseCounter <= 0) mPulseStep = -mPulseStep;
    SetFloat(PROP_HIGHLIGHT, float(mPulseCounter) / float(kPulseSteps));
    Invalidate();
  }
  if (mDragging) {
    const NS pressed = GetHashString(PROP_ONPRESSED);
    if (!pressed.IsEmpty()) SendAction(pressed);
  }
  // Without translation the language's stamp is nobody's business: comparing it would rebuild every step.
  gui::CTranslate* translation = GetBool(PROP_TRANSLATE) ? Translation() : nullptr;
  if (translation && translation->GetChangeStamp() != mTranslateStamp) {
    mRebuild = true;
    mTranslateStamp = translation->GetChangeStamp();
    Invalidate();
  } else if (gui::IGameDataProvider* provider = Provider()) {
    if (provider->GetChangeStamp() != mProviderStamp) ReadProvider(*provider);
  }

  if (GetFloat(PROP_OFFSET) != GetAnimatedFloat(PROP_OFFSET)) return;
  const u32 count = mWidths.size();
  const float target = GetFloat(PROP_SELECTEDOPTION);
  if (!count || mUnderIndex < 0 || !std::isfinite(target)) return;
  const s32 selected = s32(std::trunc(std::clamp(target, -1.0f, float(kMaxOptions))));
  // A selection that is no option is never reached by the walks below: the strip stays.
  if (selected == mUnderIndex || selected < 0 || u32(selected) >= count) return;
  const float g = mUnderCentre;
  float o = g, h = g;
  for (u32 j = u32(mUnderIndex); j != u32(selected);) {
    const u32 k = (j + 1) % count;
    o += Half(mWidths[j]) + Half(mWidths[k]);
    j = k;
  }
  for (u32 j = u32(mUnderIndex); j != u32(selected);) {
    const u32 k = (j + count - 1) % count;
    h -= Half(mWidths[j]) + Half(mWidths[k]);
    j = k;
  }
  AnimateFloat(PROP_OFFSET, g - h < o - g ? h : o);
}

}  // namespace qoz::game
