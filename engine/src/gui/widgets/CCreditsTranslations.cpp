#include "gui/widgets/CCreditsTranslations.h"

#include <cstdio>
#include <cstring>

#include "gui/CAssetManager.h"
#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "gui/CControlFactory.h"
#include "gui/CFont.h"
#include "gui/CGuiSystem.h"
#include "gui/CText.h"
#include "gui/GuiStyle.h"
#include "gut/GuiServices.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::gui {

namespace {
using NS = qot::HashStringNS;
using CS = qot::HashStringCS;
constexpr s32 kUnlimitedHeight = 99999;
constexpr s64 kMaxScroll = 1 << 30;

// Numbers from layouts: truncated toward zero, negative ones read as the unsigned they wrap to (the
// first/last test compares unsigned), beyond the range held at its ends.
u32 ToU32(float v) {
  if (!(v == v)) return 0;
  if (v >= 4294967295.0f) return 0xFFFFFFFFu;
  if (v <= -2147483648.0f) return 0x80000000u;
  return v < 0.0f ? u32(s32(v)) : u32(v);
}
s32 ToS32(float v) { return v > -2e9f && v < 2e9f ? s32(v) : v >= 2e9f ? 2000000000 : -2000000000; }

bool AllZero(const GColor<float>& c) { return c.r == 0.0f && c.g == 0.0f && c.b == 0.0f && c.a == 0.0f; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
}  // namespace

void RegisterCreditsWidget(CControlFactory* factory) {
  if (factory) factory->RegisterBuiltInType(NS("credits"), &CCreditsTranslations::Make);
}

CControl* CCreditsTranslations::Make() { return cfg::CreateObject<CCreditsTranslations>(0); }

void CCreditsTranslations::RegisterProperties() {
  RegisterBaseProperties();
  RegisterProperty(kFont, NS("font"), 0.0f, false, kCurveBezier, 1000);
  RegisterProperty(kPrefix, NS("prefix"), NS(), false, kCurveBezier, 1000);
  RegisterProperty(kFirstNumber, NS("first_number"), 0.0f, false, kCurveBezier, 1000);
  RegisterProperty(kLastNumber, NS("last_number"), 0.0f, false, kCurveBezier, 1000);
  RegisterProperty(kText, NS("text"), CS(), false, kCurveBezier, 1000);
  RegisterProperty(kRepeat, NS("repeat"), 0.0f, false, kCurveBezier, 1000);
  RegisterProperty(kSpeed, NS("speed"), 100.0f, false, kCurveBezier, 1000);
  RegisterProperty(kLimit, NS("limit"), false, false, kCurveBezier, 1000);
  RegisterProperty(kScrollArrows, NS("scrollarrows"), false, false, kCurveBezier, 1000);
  RegisterProperty(kArrowUp, NS("arrow_up"), guiSpriteProp(), false, kCurveBezier, 1000);
  RegisterProperty(kArrowDown, NS("arrow_down"), guiSpriteProp(), false, kCurveBezier, 1000);
  RegisterProperty(kEffect, NS("effect"), NS("shadow"), false, kCurveBezier, 1000);
  RegisterProperty(kTitleColor, NS("scrolltext_titlecolor"), GColor<float>(0, 0, 0, 1), false, kCurveBezier, 1000);
  RegisterProperty(kColor, NS("scrolltext_color"), GColor<float>(0, 0, 0, 0), false, kCurveBezier, 1000);
  RegisterProperty(kAlign, NS("align"), NS("center"), false, kCurveBezier, 1000);
  RegisterProperty(kMoveAlert, NS("move_alert"), false, false, kCurveBezier, 1000);
  RegisterProperty(kExtraHeight, NS("extra_height"), 0.0f, false, kCurveBezier, 1000);
}

CTranslate* CCreditsTranslations::Translator() const {
  return mData ? dynamic_cast<CTranslate*>(mData->FindProvider(NS("translate"))) : nullptr;
}

CFontManager* CCreditsTranslations::Fonts() const {
  CContext* context = GetContext();
  return context && context->mSystem ? context->mSystem->GetFontManager() : nullptr;
}

s32 CCreditsTranslations::StartScroll() const {
  float w = 0, h = 0;
  GetCurrentSize(w, h);
  return GetFloatProperty(kSpeed) != 0.0f ? -ToS32(h) : 0;
}

void CCreditsTranslations::Init(const resLock& entry, CContext* context, CGameDataManager* data) {
  mData = data;
  CControl::Init(entry, context, data);
  SetBoolProperty(kPropFocusable, true);
  mRebuild = true;
  mScroll = StartScroll();
  const NS effect = GetHashStringProperty(kEffect);
  mEffectCode = effect == NS("none")        ? 0
                : effect == NS("stroke")    ? 1
                : effect == NS("strong")    ? 2
                : effect == NS("bigstroke") ? 5
                : effect == NS("shadow")    ? 6
                                            : 0;
  const NS align = GetHashStringProperty(kAlign);
  mAlignCode = align == NS("left") ? kAlignLeft : align == NS("right") ? kAlignRight : kAlignCentre;
  mImages.clear();
  const resLock images = entry.DictFind("images");
  CAssetManager* assets = context ? context->mAssets : nullptr;
  if (images.GetType() == res::TYPE_DICT) {
    for (u32 i = 0; i < images.GetSize(); ++i) {
      TImage image;
      const resLock key = images.DictKey(i);
      if (key.GetType() != res::TYPE_ID) continue;
      image.mName = key.GetId();
      image.mLength = u32(std::strlen(image.mName.c_str()));
      const resFileId file = images.DictVal(i).AsFileId(resFileId());
      if (assets && !file.IsEmpty()) image.mSprite = assets->GetSprite(file);
      mImages.push_back(image);
    }
  }
}

void CCreditsTranslations::AddLine(const char* begin, const char* end, s32 y, s32 height, const GColor<float>& colour) {
  TLine line;
  line.mText.reserve(u32(end - begin) + 1);
  for (const char* p = begin; p < end; ++p) line.mText.push_back(*p);
  line.mText.push_back(0);
  line.mY = y;
  line.mHeight = height;
  line.mColour = colour;
  mLines.push_back(static_cast<TLine&&>(line));
}

void CCreditsTranslations::BuildLines() {
  mLines.clear();
  const s32 slot = ToS32(GetFloatProperty(kFont));
  float w = 0, h = 0;
  GetCurrentSize(w, h);
  const s32 width = ToS32(w);
  CFontManager* fonts = Fonts();
  CTranslate* translate = Translator();
  const GColor<float> colour = GetColorProperty(kColor);
  const GColor<float> white(1, 1, 1, 1);
  const CS textKey = GetStringProperty(kText);
  // A text cleared since the last build is forgotten, or every step would see it changed again.
  mTextKey = textKey;
  if (!textKey.IsEmpty()) {
    const char* text = translate ? translate->Translate(textKey.c_str()) : nullptr;
    if (!text || !*text) text = textKey.c_str();
    CText layout;
    if (layout.Setup(text, fonts, slot, white, mEffectCode, mAlignCode, width)) {
      const auto& lines = layout.GetLines();
      const u32 length = u32(std::strlen(text));
      // The last entry closes the layout: it gives the end of the line before it.
      for (u32 i = 0; i + 1 < lines.size(); ++i) {
        const u32 from = lines[i].mTextPos < length ? lines[i].mTextPos : length;
        u32 to = lines[i + 1].mTextPos < length ? lines[i + 1].mTextPos : length;
        if (to < from) to = from;
        AddLine(text + from, text + to, lines[i].mY, lines[i + 1].mY - lines[i].mY,
                AllZero(colour) ? lines[i].mColour : colour);
      }
    }
  } else {
    const u32 first = ToU32(GetFloatProperty(kFirstNumber)), last = ToU32(GetFloatProperty(kLastNumber));
    if (first < last) {
      const u32 count = last - first >= kMaxNumberedLines ? kMaxNumberedLines : last - first + 1;
      const NS prefix = GetHashStringProperty(kPrefix);
      const TFontRef font = fonts ? fonts->GetFont(slot) : TFontRef();
      const s32 fontHeight = font ? font->GetHeight() : 0;
      const GColor<float> title = GetColorProperty(kTitleColor);
      s32 y = 0;
      for (u32 n = first; n - first < count; ++n) {
        char key[64];
        std::snprintf(key, sizeof key, "%s%03u", prefix.c_str(), n);
        const char* found = translate ? translate->Find(NS(key)) : nullptr;
        const char* text = found && std::strcmp(found, key) != 0 ? found : "";
        CText layout;
        s32 height = layout.Setup(text, fonts, slot, white, mEffectCode, mAlignCode, width) ? layout.GetHeight() : 0;
        if (height < fontHeight) height = fontHeight;
        GColor<float> c = layout.GetLines().empty() ? white : layout.GetLines()[0].mColour;
        if (!AllZero(colour)) c = u8(text[0]) == 0xC2 ? title : colour;
        AddLine(text, text + std::strlen(text), y, height, c);
        y += height;
      }
    }
  }
  MatchPictures();
  mTotal = 0;
  for (const TLine& line : mLines) mTotal += line.mHeight;
  if (GetBoolProperty(kLimit)) mScroll = 0;
  mRebuild = false;
  mChangeTime = translate ? translate->GetChangeTime(nullptr) : 0;
  if (GetBoolProperty(kScrollArrows) && (IsPropertyChanged(kArrowUp) || IsPropertyChanged(kArrowDown))) LoadArrows();
}

void CCreditsTranslations::MatchPictures() {
  s32 shift = 0;
  for (TLine& line : mLines) {
    line.mY += shift;
    const char* text = line.mText.data();
    const u32 length = u32(line.mText.size()) - 1;
    for (const TImage& image : mImages) {
      if (image.mLength == 0 || image.mLength > length) continue;
      const char* name = image.mName.c_str();
      bool same = true;
      for (u32 i = 0; i < image.mLength && same; ++i) same = Lower(text[i]) == Lower(name[i]);
      if (!same) continue;
      // The rest may hold only blanks and the renderer's four-byte markup.
      bool blank = true;
      for (u32 i = image.mLength; i < length && blank;) {
        if (u8(text[i]) == 0xC2 && i + 1 < length && u8(text[i + 1]) == 0xAC) i += 4;
        else if (u8(text[i]) < u8('!')) ++i;
        else blank = false;
      }
      if (!blank) break;
      line.mPicture = true;
      line.mSprite = image.mSprite;
      const s32 g = ToS32(image.mSprite.mHeight) - line.mHeight + 6;
      line.mHeight += g;
      shift += g;
      break;
    }
  }
}

void CCreditsTranslations::LoadArrows() {
  CContext* context = GetContext();
  CAssetManager* assets = context ? context->mAssets : nullptr;
  const guiSpriteProp up = GetSpriteProperty(kArrowUp), down = GetSpriteProperty(kArrowDown);
  mArrowUp = assets && !up.mFile.IsEmpty() ? assets->GetSprite(up) : gfxGuiSpriteDesc();
  mArrowDown = assets && !down.mFile.IsEmpty() ? assets->GetSprite(down) : gfxGuiSpriteDesc();
  ClearPropertyChanged(kArrowUp);
  ClearPropertyChanged(kArrowDown);
}

void CCreditsTranslations::Tick() {
  CTranslate* translate = Translator();
  if ((translate ? translate->GetChangeTime(nullptr) : 0) != mChangeTime) mRebuild = true;
  // Arrows not shown are not loaded, so their change marks stay until they are shown.
  if (GetBoolProperty(kScrollArrows) && (IsPropertyChanged(kArrowUp) || IsPropertyChanged(kArrowDown))) mRebuild = true;
  if (!mTextKey.IsEmpty() && !(GetStringProperty(kText) == mTextKey)) {
    mRebuild = true;
    mScroll = 0;
  }
  if (mDragging) return;
  mRemainder += ToS32(GetFloatProperty(kSpeed));
  // A roll left running at an absurd speed stops at a far edge instead of wrapping round.
  const s64 scroll = s64(mScroll) + mRemainder / 100;
  mScroll = scroll > kMaxScroll ? kMaxScroll : scroll < -kMaxScroll ? -kMaxScroll : s32(scroll);
  mRemainder %= 100;
  Invalidate();
}

void CCreditsTranslations::RenderLine(TLine& line, float width) {
  guiTextGen gen(ToS32(GetFloatProperty(kFont)), line.mText.data(), ToS32(width), kUnlimitedHeight, mAlignCode,
                 mEffectCode);
  line.mSprite = gen.GetSpriteDesc();
  line.mRendered = true;
}

void CCreditsTranslations::Draw(CCanvas& canvas) {
  float w = 0, h = 0;
  GetCurrentSize(w, h);
  if (h != mLastHeight) {
    mScroll = StartScroll();
    mLastHeight = h;
  }
  if (mRebuild) BuildLines();
  canvas.Clear();
  if (float(mTotal) < h) mScroll = 0;
  const float alpha = GetCurrentFloatProperty(kPropAlpha);
  u32 gone = 0;
  for (TLine& line : mLines) {
    if (s64(mScroll) >= s64(line.mY) + 2 * s64(line.mHeight)) {
      ++gone;
      if (!line.mPicture && line.mRendered) {
        line.mSprite = gfxGuiSpriteDesc();
        line.mRendered = false;
      }
      continue;
    }
    if (h + float(mScroll) <= float(line.mY)) continue;
    const float y = float(line.mY - mScroll);
    if (line.mPicture) {
      canvas.DrawSpriteAt((w - line.mSprite.mWidth) / 2, y, line.mSprite, GColor<float>(1, 1, 1, 1), 0.0f);
      continue;
    }
    if (!line.mRendered) RenderLine(line, w);
    GColor<float> c = line.mColour;
    c.a *= alpha;
    canvas.DrawSpriteAt(0, y, line.mSprite, c, 0.0f);
  }
  if (gone == mLines.size()) {
    if (GetFloatProperty(kRepeat) != 0.0f) {
      mScroll = -ToS32(h);
      mRemainder = 0;
    } else {
      FireAction(NS("END"));
    }
  }
  if (GetBoolProperty(kScrollArrows)) {
    const float ox = canvas.GetOriginX(), oy = canvas.GetOriginY();
    if (canvas.PushClip(ox, oy, -ox, -oy, 480.0f - ox, 320.0f - oy)) {
      const GColor<float> white(1, 1, 1, 1);
      if (mScroll > 1 && !mArrowUp.mTexture.IsEmpty())
        canvas.DrawSpriteAt(w / 2 - mArrowUp.mWidth / 2, -2 - mArrowUp.mHeight, mArrowUp, white, 0.0f);
      if (h < float(mTotal - mScroll) && !mArrowDown.mTexture.IsEmpty())
        canvas.DrawSpriteAt(w / 2 - mArrowDown.mWidth / 2, h + 2, mArrowDown, white, 0.0f);
      canvas.PopClip();
    }
  }
}

bool CCreditsTranslations::OnTouchDown(s32 x, s32 y, const void* touch) {
  float w = 0, h = 0;
  GetCurrentSize(w, h);
  if (y < 0 || float(y) >= h) return false;
  CControl::OnTouchDown(x, y, touch);
  mGrab = y + mScroll;
  mDragging = true;
  mDownY = y;
  return true;
}

bool CCreditsTranslations::OnTouchMove(s32 x, s32 y, const void* touch) {
  if (!mDragging) return false;
  CControl::OnTouchMove(x, y, touch);
  float w = 0, h = 0;
  GetCurrentSize(w, h);
  const s32 height = ToS32(h);
  mScroll = mGrab - y;
  if (mScroll < -height) mScroll = -height;
  if (GetBoolProperty(kLimit)) {
    if (mScroll > mTotal - height) mScroll = mTotal - height;
    if (mScroll < 0) mScroll = 0;
  }
  Invalidate();
  if (GetBoolProperty(kMoveAlert)) FireAction(NS(y > mDownY ? "DOWN_DIRECTION" : "UP_DIRECTION"));
  return true;
}

bool CCreditsTranslations::OnTouchUp(s32 x, s32 y, const void* touch) {
  if (!mDragging) return false;
  CControl::OnTouchUp(x, y, touch);
  if (GetBoolProperty(kMoveAlert)) FireAction(NS("ALL_OFF"));
  mDragging = false;
  return true;
}

void CCreditsTranslations::CollectActions(dtl::vector<NS>& names) { names.push_back(NS("END")); }

}  // namespace qoz::gui
