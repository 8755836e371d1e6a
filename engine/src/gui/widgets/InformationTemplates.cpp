// The information display's templates: parsing, matching an item, building its display and drawing
// one layer of it.
#include <cmath>

#include "gui/CAssetManager.h"
#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "gui/CFont.h"
#include "gui/CGuiSystem.h"
#include "gui/CText.h"
#include "gui/GuiStyle.h"
#include "gui/widgets/CInformationDisplay.h"
#include "gui/widgets/IInformationProvider.h"
#include "gut/GuiServices.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"
#include "sal/crt.h"

namespace qoz::gui {

namespace {

using NS = qot::HashStringNS;
using CS = qot::HashStringCS;
using TD = CInformationDisplay;

// Rating icons beyond this many would be narrower than a pixel on any screen: a maximum from data
// cannot make the drawing loop unbounded.
constexpr s32 kMaxRatingIcons = 1024;

const GColor<float> kWhite(1, 1, 1, 1);

CTranslate* TranslatorOf(const CControl* owner) {
  CContext* context = owner ? owner->GetContext() : nullptr;
  if (!context || !context->mSystem) return nullptr;
  CGameDataManager* data = context->mSystem->GetGameDataManager();
  IGameDataProvider* provider = data ? data->FindProvider(NS("translate")) : nullptr;
  return static_cast<CTranslate*>(provider);
}

const char* Translated(const CControl* owner, const char* key) {
  CTranslate* translate = TranslatorOf(owner);
  return translate ? translate->Translate(key) : key;
}

gfxGuiSpriteDesc LoadSprite(const CControl* owner, const resFileId& file) {
  CContext* context = owner ? owner->GetContext() : nullptr;
  if (file.IsEmpty() || !context || !context->mAssets) return gfxGuiSpriteDesc();
  return context->mAssets->GetSprite(file);
}

TD::TText RenderText(CFontManager* fonts, s32 slot, const char* text, const GColor<float>& colour, s32 maxW, s32 maxH) {
  TD::TText out;
  if (!fonts || !text || !text[0]) return out;
  CTextRenderer renderer;
  renderer.SetStyle(fonts, slot, colour, GColor<float>(0, 0, 0, 1));
  if (!renderer.LayOut(text, maxW, maxH, kAlignLeft, 0)) return out;
  out.mSprite = renderer.MakeSprite();
  out.mWidth = renderer.GetRenderedWidth();
  return out;
}

TFontRef FontOf(CFontManager* fonts, s32 slot) { return fonts ? fonts->GetFont(slot) : TFontRef(); }

s32 Ascender(CFontManager* fonts, s32 slot) {
  const TFontRef font = FontOf(fonts, slot);
  return font ? font->GetAscender() : 0;
}

// Positions and sizes are kept within 2^24 layout units (far beyond any screen), so the sums and
// differences that place an element's parts stay inside the integer range whatever a layout says.
constexpr s32 kMaxCoordinate = 1 << 24;

void ReadInts(const resLock& d, const char* const* keys, s32* const* out, u32 n) {
  for (u32 i = 0; i < n; ++i) {
    const s32 v = ReadInt(d.DictFind(keys[i]), *out[i]);
    *out[i] = v > kMaxCoordinate ? kMaxCoordinate : v < -kMaxCoordinate ? -kMaxCoordinate : v;
  }
}

s32 ReadLayer(const resLock& d) { return ReadInt(d.DictFind("layer"), 0); }

void Widen(s32 layer, s32& lowest, s32& highest) {
  if (layer < lowest) lowest = layer;
  if (layer > highest) highest = layer;
}

s32 OperatorOf(const char* name) {
  static const char* const kNames[] = {"eq", "not", "gt", "gteq", "lt", "lteq"};
  for (s32 i = 0; i < 6; ++i)
    if (name && sal::StrICmp(name, kNames[i]) == 0) return i;
  return TD::kEq;
}

s32 KindOf(const char* name) {
  static const char* const kNames[] = {"number", "twonumbers", "statsbar", "levelbar",
                                       "image",  "text",       "time",     "rating"};
  for (s32 i = 0; i < 8; ++i)
    if (name && sal::StrICmp(name, kNames[i]) == 0) return i;
  return TD::kNumber;
}

float Number(const resLock& v) {
  const u32 t = v.GetType();
  return t == res::TYPE_UINT || t == res::TYPE_INT || t == res::TYPE_FLOAT ? ReadFloat(v, 0.0f) : 0.0f;
}

void DrawBox(CCanvas& canvas, float x, float y, float w, float h, s32 border, const GColor<float>& borderColour,
             const GColor<float>& fill, s32 style) {
  TFrame f;
  f.mX = SaturateToInt(x), f.mY = SaturateToInt(y), f.mWidth = SaturateToInt(w), f.mHeight = SaturateToInt(h);
  f.mBorder = border;
  f.mBorderColour = borderColour;
  f.mBevel = 1;
  f.mLight = kWhite;
  f.mDark = GColor<float>(0.25f, 0.25f, 0.25f, 1);
  f.mFill = fill;
  f.mStyle = style;
  DrawFrame(canvas, f);
}

}  // namespace

// ---- parsing ----

TD::TTemplate* TD::ParseTemplate(const resLock& d, CControl* owner, s32& lowest, s32& highest) {
  TTemplate* t = cfg::CreateObject<TTemplate>(0);
  if (!t) return nullptr;
  const resLock conditions = d.DictFind("if");
  if (conditions.GetType() == res::TYPE_DICT) {
    for (u32 i = 0; i < conditions.GetSize(); ++i) {
      TCondition c;
      c.mKey = conditions.DictKey(i).AsId(NS());
      resLock value = conditions.DictVal(i);
      if (value.GetType() == res::TYPE_ARRAY && value.GetElemSize() == 0) {
        c.mOperator = OperatorOf(ReadText(value.Item(0u), nullptr));
        value = value.Item(1u);
      }
      const char* text = ReadText(value, nullptr);
      if (text && text[0]) c.mText = NS(text);
      c.mNumber = Number(value);
      t->mConditions.push_back(c);
    }
  }
  const resLock boxes = d.DictFind("boxes");
  for (u32 i = 0; boxes.GetType() == res::TYPE_ARRAY && i < boxes.GetSize(); ++i) {
    const resLock e = boxes.Item(i);
    if (e.GetType() != res::TYPE_DICT) continue;
    TBox b;
    static const char* const kKeys[] = {"x", "y", "width", "height", "border"};
    s32* const out[] = {&b.mX, &b.mY, &b.mWidth, &b.mHeight, &b.mBorder};
    ReadInts(e, kKeys, out, 5);
    b.mLayer = ReadLayer(e);
    b.mStyle = ParseFrameStyle(e.DictFind("mode").AsId(NS("plain")));
    b.mFill = ReadColor(e.DictFind("color"), GColor<float>(0, 0, 0, 0));
    b.mBorderColour = ReadColor(e.DictFind("bordercolor"), kWhite);
    Widen(b.mLayer, lowest, highest);
    t->mBoxes.push_back(b);
  }
  resLock icons = d.DictFind("icons");
  if (icons.IsEmpty()) icons = d.DictFind("images");
  for (u32 i = 0; icons.GetType() == res::TYPE_ARRAY && i < icons.GetSize(); ++i) {
    const resLock e = icons.Item(i);
    if (e.GetType() != res::TYPE_DICT) continue;
    TTemplate::TIcon icon;
    static const char* const kKeys[] = {"x", "y", "width", "height"};
    s32* const out[] = {&icon.mX, &icon.mY, &icon.mWidth, &icon.mHeight};
    ReadInts(e, kKeys, out, 4);
    icon.mLayer = ReadLayer(e);
    icon.mFile = e.DictFind("file").AsFileId(resFileId());
    Widen(icon.mLayer, lowest, highest);
    t->mIcons.push_back(icon);
  }
  const resLock buttons = d.DictFind("buttons");
  for (u32 i = 0; buttons.GetType() == res::TYPE_ARRAY && i < buttons.GetSize(); ++i) {
    const resLock e = buttons.Item(i);
    if (e.GetType() != res::TYPE_DICT) continue;
    TButton b;
    static const char* const kKeys[] = {"x", "y", "width", "height", "pressed_offset", "font"};
    s32* const out[] = {&b.mX, &b.mY, &b.mWidth, &b.mHeight, &b.mPressedOffset, &b.mFont};
    ReadInts(e, kKeys, out, 6);
    b.mLayer = ReadLayer(e);
    const char* text = ReadText(e.DictFind("text"), "");
    b.mText = CS(text[0] ? Translated(owner, text) : "");
    b.mImageOn = e.DictFind("image_on").AsFileId(resFileId());
    b.mImageOff = e.DictFind("image_off").AsFileId(resFileId());
    b.mAction = e.DictFind("action").AsId(NS());
    Widen(b.mLayer, lowest, highest);
    t->mButtons.push_back(b);
  }
  const resLock stats = d.DictFind("stats");
  for (u32 i = 0; stats.GetType() == res::TYPE_ARRAY && i < stats.GetSize(); ++i) {
    const resLock e = stats.Item(i);
    if (e.GetType() != res::TYPE_DICT) continue;
    TTemplate::TStat s;
    s.mIcon = e.DictFind("icon").AsFileId(resFileId());
    s.mField = e.DictFind("stat").AsId(NS());
    static const char* const kKeys[] = {"labelwidth", "x",    "y",     "width",
                                        "height",     "font", "count", "level_bar_border_width"};
    s32* const out[] = {&s.mLabelWidth, &s.mX, &s.mY, &s.mWidth, &s.mHeight, &s.mFont, &s.mCount, &s.mBarBorderWidth};
    ReadInts(e, kKeys, out, 8);
    s.mLayer = ReadLayer(e);
    s.mKind = KindOf(ReadText(e.DictFind("mode"), nullptr));
    s.mAlignment = ParseAlignment(e.DictFind("alignment").AsId(NS("left")));
    s.mLabelOnTop = ReadBool(e.DictFind("labelontop"), false);
    s.mTranslate = ReadBool(e.DictFind("translate"), true);
    s.mColour = ReadColor(e.DictFind("color"), kWhite);
    s.mBarBorder = ReadColor(e.DictFind("level_bar_border_color"), s.mBarBorder);
    s.mBarBackground = ReadColor(e.DictFind("level_bar_background_color"), s.mBarBackground);
    s.mBarProgress = ReadColor(e.DictFind("level_bar_progress_color"), s.mBarProgress);
    s.mBarFill = e.DictFind("level_bar_fullfill_icon").AsFileId(resFileId());
    s.mScale = ReadFloat(e.DictFind("scale"), 1.0f);
    if (!std::isfinite(s.mScale)) s.mScale = 1.0f;
    const resLock label = e.DictFind("label");
    const char* text =
        label.GetType() == res::TYPE_STRING || label.GetType() == res::TYPE_ID ? ReadText(label, "") : "";
    s.mLabel = CS(s.mTranslate && text[0] ? Translated(owner, text) : text);
    Widen(s.mLayer, lowest, highest);
    t->mStats.push_back(s);
  }
  return t;
}

// ---- matching ----

bool TD::Matches(const TTemplate& tmpl, IInformationProvider* provider) {
  for (const TCondition& c : tmpl.mConditions) {
    // Both kinds read "item against reference": gt means the item's value or text comes after it.
    float result;
    if (!c.mText.IsEmpty()) {
      const char* item = provider ? provider->GetText(c.mKey) : nullptr;
      result = float(sal::StrICmp(item ? item : "", c.mText.c_str()));
    } else {
      result = (provider ? provider->GetValue(c.mKey) : 0.0f) - c.mNumber;
    }
    bool pass;
    switch (c.mOperator) {
      case kNot:
        pass = result != 0.0f;
        break;
      case kGt:
        pass = result > 0.0f;
        break;
      case kGteq:
        pass = result >= 0.0f;
        break;
      case kLt:
        pass = result < 0.0f;
        break;
      case kLteq:
        pass = result <= 0.0f;
        break;
      default:
        pass = result == 0.0f;
        break;
    }
    if (!pass) return false;
  }
  return true;
}

// ---- building ----

namespace {
// A whole number in all its digits (a wallet of 1,234,567 coins is not "1.23457e+06"); a non-finite one
// reads 0, and one too big for a count anyone reads keeps the short form.
void FormatWhole(float value, char* out, s32 size) {
  const double v = std::isfinite(value) ? std::floor(double(value)) : 0.0;
  sal::SPrintf(out, size, std::fabs(v) < 1e15 ? "%.0f" : "%g", v);
}
}  // namespace

void TD::FormatValue(s32 kind, float v, float m, char* out, u32 size) {
  if (!out || size == 0) return;
  out[0] = 0;
  const s32 n = s32(size < kMaxValueText + 1 ? size : kMaxValueText + 1);
  switch (kind) {
    case kNumber:
    case kStatsBar:
      FormatWhole(v, out, n);
      break;
    case kTwoNumbers: {
      char value[kMaxValueText + 1], maximum[kMaxValueText + 1];
      FormatWhole(v, value, s32(sizeof value));
      FormatWhole(m, maximum, s32(sizeof maximum));
      sal::SPrintf(out, n, "%s / %s", value, maximum);
      break;
    }
    case kLevelBar:
      sal::SPrintf(out, n, "LVL %d", SaturateToInt(v));
      break;
    case kTime: {
      // Negative and non-finite times read as 0, beyond the u32 range as its end.
      const u32 s = !(v > 0.0f) ? 0u : v >= 4294967040.0f ? 0xFFFFFFFFu : u32(v);
      if (s < 3600) sal::SPrintf(out, n, "%u:%02u", s / 60, s % 60);
      else sal::SPrintf(out, n, "%u:%02u:%02u", s / 3600, s / 60 % 60, s % 60);
      break;
    }
    default:
      break;
  }
}

TD::TItemDisplay* TD::BuildDisplay(s32 item, const TTemplateList& templates, const TEnvironment& env) {
  TItemDisplay* display = cfg::CreateObject<TItemDisplay>(0);
  if (!display) return nullptr;
  IInformationProvider* provider = env.mProvider;
  if (env.mGrid && provider) provider->SetCurrentItem(item);
  for (TTemplate* tmpl : templates) {
    if (!Matches(*tmpl, provider)) continue;
    display->mTemplates.push_back(tmpl);
    for (const TBox& b : tmpl->mBoxes) display->mBoxes.push_back(b);
    for (const TButton& b : tmpl->mButtons) {
      TItemDisplay::TButton out;
      out.mX = b.mX, out.mY = b.mY, out.mWidth = b.mWidth, out.mHeight = b.mHeight, out.mLayer = b.mLayer;
      const s32 slot = b.mFont != -1 ? b.mFont : env.mFont;
      out.mImage = LoadSprite(env.mOwner, b.mPressed ? b.mImageOn : b.mImageOff);
      out.mText = RenderText(env.mFonts, slot, b.mText.c_str(), kWhite, 1024, 256);
      const TFontRef font = FontOf(env.mFonts, slot);
      const s32 tw = out.mText.mWidth + 4, th = (font ? font->GetHeight() : 0) + 4;
      const s32 shift = b.mPressed ? b.mPressedOffset : 0;
      out.mTextX = b.mX + (b.mWidth - tw) / 2 + shift;
      out.mTextY = b.mY + (b.mHeight - th) / 2 + shift;
      display->mButtons.push_back(out);
    }
    for (const TTemplate::TStat& s : tmpl->mStats) {
      TItemDisplay::TStat* out = display->mStats.push_back(TItemDisplay::TStat());
      if (!out) break;
      out->mDef = s;
      out->mIcon = LoadSprite(env.mOwner, s.mIcon);
      out->mBarFill = LoadSprite(env.mOwner, s.mBarFill);
      const s32 slot = s.mFont != -1 ? s.mFont : env.mFont;
      if (!s.mLabel.IsEmpty()) {
        const bool sized = s.mWidth >= 1 && s.mHeight >= 1;
        out->mLabel =
            RenderText(env.mFonts, slot, s.mLabel.c_str(), kWhite, sized ? s.mWidth : 1024, sized ? s.mHeight : 256);
      }
      const float v = provider ? provider->GetValue(s.mField) : 0.0f;
      const float m = provider ? provider->GetMaxValue(s.mField) : 0.0f;
      char text[kMaxValueText + 1];
      FormatValue(s.mKind, v, m, text, sizeof text);
      switch (s.mKind) {
        case kStatsBar:
          // A maximum of 0 (or a value past it) shows an empty or a full bar, never a division by 0.
          out->mFraction = m > 0.0f && std::isfinite(v) ? (v <= 0.0f ? 0.0f : v >= m ? 1.0f : v / m) : 0.0f;
          break;
        case kLevelBar: {
          out->mFraction = std::isfinite(v) ? v - std::floor(v) : 0.0f;
          char second[32];
          sal::SPrintf(second, s32(sizeof second), "%d", SaturateToInt(m));
          out->mSecond = RenderText(env.mFonts, slot, second, s.mColour, 1024, 256);
          break;
        }
        case kImage: {
          const char* file = provider ? provider->GetText(s.mField) : nullptr;
          // The name comes from game data: only a path inside the resource tree loads.
          if (file && file[0] && IsResourcePath(file)) out->mPicture = LoadSprite(env.mOwner, resFileId(file));
          break;
        }
        case kText: {
          const char* value = provider ? provider->GetText(s.mField) : nullptr;
          if (value && value[0] && s.mTranslate) value = Translated(env.mOwner, value);
          text[0] = 0;
          if (value) {
            u32 n = 0;
            for (; value[n] && n < kMaxValueText; ++n) text[n] = value[n];
            text[n] = 0;
          }
          break;
        }
        case kRating: {
          float value = v, reference = v, maximum = m;
          float refMax = 0.0f;
          if (IInformationProvider* ref = env.mReference) {
            ref->SetCurrentItem(ref->GetHighlightObject());
            reference = ref->GetValue(s.mField);
            refMax = ref->GetMaxValue(s.mField);
          }
          const float values[] = {m, refMax, value, reference};
          maximum = 0.0f;
          for (float x : values)
            if (std::isfinite(x) && x > maximum) maximum = x;
          // Applied with or without a reference: a maximum of 0 would divide the count below.
          if (maximum <= 0.0f) maximum = 1.0f;
          if (s.mCount != 0) {
            value = value * float(s.mCount) / maximum;
            reference = reference * float(s.mCount) / maximum;
            maximum = float(s.mCount);
          }
          out->mRating = value, out->mReference = reference, out->mMaximum = maximum;
          break;
        }
        default:
          break;
      }
      if (text[0]) out->mValue = RenderText(env.mFonts, slot, text, s.mColour, 1024, 256);
    }
    for (const TTemplate::TIcon& i : tmpl->mIcons) {
      TItemDisplay::TIcon out;
      out.mSprite = LoadSprite(env.mOwner, i.mFile);
      out.mX = i.mX, out.mY = i.mY, out.mWidth = i.mWidth, out.mHeight = i.mHeight, out.mLayer = i.mLayer;
      if (i.mWidth == 0) out.mSprite.mOffsetX = out.mSprite.mWidth * 0.5f;
      if (i.mHeight == 0) out.mSprite.mOffsetY = out.mSprite.mHeight * 0.5f;
      display->mIcons.push_back(out);
    }
  }
  if (provider && env.mPendingSelection >= 0 && env.mPendingSelection < provider->GetCount())
    provider->SetCurrentItem(env.mPendingSelection);
  return display;
}

void TD::DestroyDisplay(TItemDisplay* display) { cfg::DestroyObject(0, display); }

// ---- drawing ----

void TD::DrawDisplayLayer(const TItemDisplay& d, s32 layer, CCanvas& canvas, const TDrawEnvironment& env) {
  const float sx = env.mSx, sy = env.mSy;
  const GColor<float> faded(1, 1, 1, env.mAlpha);
  for (const TItemDisplay::TIcon& i : d.mIcons) {
    if (i.mLayer != layer || i.mSprite.mTexture.IsEmpty()) continue;
    if (i.mWidth == 0) canvas.DrawSpriteAt(float(i.mX) * sx, float(i.mY) * sy, i.mSprite, kWhite, 0.0f);
    else
      canvas.DrawSpriteRect(float(i.mX) * sx, float(i.mY) * sy, i.mSprite, float(i.mWidth) * sx, float(i.mHeight) * sy,
                            kWhite, 0.0f);
  }
  for (const TBox& b : d.mBoxes) {
    if (b.mLayer != layer) continue;
    DrawBox(canvas, float(b.mX) * sx, float(b.mY) * sy, float(b.mWidth) * sx, float(b.mHeight) * sy, b.mBorder,
            b.mBorderColour, b.mFill, b.mStyle);
  }
  if (env.mHighlight) env.mHighlight(env.mUser, canvas, layer);
  const TFontRef widgetFont = FontOf(env.mFonts, env.mFont);
  const s32 M = widgetFont ? widgetFont->GetGlyphHeight("M") : 0;
  for (const TItemDisplay::TStat& st : d.mStats) {
    const TTemplate::TStat& s = st.mDef;
    if (s.mLayer != layer) continue;
    const float X = float(s.mX) * sx, Y = float(s.mY) * sy;
    const float L = float(Ascender(env.mFonts, s.mFont != -1 ? s.mFont : env.mFont));
    if (!st.mIcon.mTexture.IsEmpty())
      canvas.DrawSpriteAt(X - st.mIcon.mWidth, Y - float(M / 2) - std::floor(st.mIcon.mHeight / 2.0f), st.mIcon, faded,
                          0.0f);
    const bool hasLabel = !st.mLabel.mSprite.mTexture.IsEmpty();
    switch (s.mKind) {
      case kNumber:
      case kTwoNumbers:
      case kText:
      case kTime: {
        if (st.mValue.mSprite.mTexture.IsEmpty()) break;
        if (hasLabel && s.mLabelOnTop) {
          canvas.DrawSpriteAt(X, Y - 2 * L, st.mLabel.mSprite, s.mColour, 0.0f);
          canvas.DrawSpriteAt(X, Y - L, st.mValue.mSprite, faded, 0.0f);
        } else if (hasLabel) {
          canvas.DrawSpriteAt(X, Y - L, st.mLabel.mSprite, s.mColour, 0.0f);
          canvas.DrawSpriteAt(float(s.mX + s.mWidth) * sx - float(st.mValue.mWidth), Y - L, st.mValue.mSprite, faded,
                              0.0f);
        } else {
          const s32 offset = s.mAlignment == kAlignLeft     ? 0
                             : s.mAlignment == kAlignCentre ? s.mWidth / 2 - st.mValue.mWidth / 2
                                                            : s.mWidth - st.mValue.mWidth;
          canvas.DrawSpriteAt(float(s.mX + offset) * sx, Y - L, st.mValue.mSprite, s.mColour, 0.0f);
        }
        break;
      }
      case kStatsBar: {
        const float T = float(s32(Y)) - L;
        const float lw = float(s.mLabelWidth);
        if (hasLabel) {
          if (s.mLabelOnTop) canvas.DrawSpriteAt(X, T - L, st.mLabel.mSprite, kWhite, 0.0f);
          else canvas.DrawSpriteAt(X + lw - float(st.mLabel.mWidth), T, st.mLabel.mSprite, kWhite, 0.0f);
        }
        if (!st.mValue.mSprite.mTexture.IsEmpty())
          canvas.DrawSpriteAt(s.mLabelOnTop ? X : X + lw, T, st.mValue.mSprite, faded, 0.0f);
        const float column = float(4 * (widgetFont ? widgetFont->GetGlyphWidth("0") : 0));
        const float left = X + lw + column + 4.0f, top = float(s32(Y) - M);
        const float width = float(s.mWidth) * sx - lw - column - 4.0f;
        DrawBox(canvas, left, top, width, float(M), 0, GColor<float>(0, 0, 0, 0), faded, kFrameGlow);
        const float f = st.mFraction;
        DrawBox(canvas, float(s32(left + 1.0f + f * (width - 2.0f))), top + 1.0f,
                float(s32((1.0f - f) * (width - 2.0f))), float(M - 2), 0, GColor<float>(0, 0, 0, 0),
                GColor<float>(0, 0, 0, 1), kFramePlain);
        break;
      }
      case kLevelBar: {
        const float H = float(s.mHeight != 0 ? s.mHeight : s32(env.mHeight));
        const float b = float(s.mBarBorderWidth);
        const float left = X + float(st.mValue.mWidth) + 4.0f, top = float(s.mY);
        const float barW = float(s.mWidth) * sx - float(st.mValue.mWidth) - float(st.mSecond.mWidth) - 8.0f;
        const float barH = H - 8.0f;
        // The "LVL" text stands left of the bar, the second number right of it, both on the bar's top.
        if (!st.mValue.mSprite.mTexture.IsEmpty()) canvas.DrawSpriteAt(X, top, st.mValue.mSprite, faded, 0.0f);
        if (!st.mSecond.mSprite.mTexture.IsEmpty())
          canvas.DrawSpriteAt(left + barW + 4.0f, top, st.mSecond.mSprite, faded, 0.0f);
        DrawBox(canvas, left, top, barW, barH, 0, GColor<float>(0, 0, 0, 0), s.mBarBorder, kFrameGlow);
        if (!st.mBarFill.mTexture.IsEmpty())
          canvas.DrawSpriteRect(left + b, top + b, st.mBarFill, barW - 2 * b, barH - 2 * b, s.mBarBackground, 0.0f);
        const float f = st.mFraction;
        DrawBox(canvas, float(s32(left + barW * f)) + b, top + b, float(s32(barW * (1.0f - f))) - 2 * b,
                float(s32(barH)) - 2 * b, 0, GColor<float>(0, 0, 0, 0), s.mBarProgress, kFrameGlow);
        break;
      }
      case kImage: {
        const gfxGuiSpriteDesc& p = st.mPicture;
        if (p.mTexture.IsEmpty()) break;
        if (s.mWidth < 1 || s.mHeight < 1) {
          const float pw = p.mWidth * s.mScale, ph = p.mHeight * s.mScale;
          canvas.DrawSpriteRect((float(s.mX) - pw / 2) * sx, (float(s.mY) - ph / 2) * sy, p, pw * sx, ph * sy, faded,
                                0.0f);
        } else {
          canvas.DrawSpriteRect(float(s.mX - s.mWidth / 2) * sx, float(s.mY - s.mHeight / 2) * sy, p,
                                float(s.mWidth) * sx, float(s.mHeight) * sy, faded, 0.0f);
        }
        break;
      }
      case kRating: {
        const gfxGuiSpriteDesc* const* r = env.mRating;
        if (!r[0] || !r[1] || r[0]->mTexture.IsEmpty() || r[1]->mTexture.IsEmpty() || !(st.mMaximum > 0.0f)) break;
        const float w = float(s.mWidth) / st.mMaximum;
        for (s32 j = 0; float(j) < st.mMaximum && j < kMaxRatingIcons; ++j) {
          const float fj = float(j);
          const gfxGuiSpriteDesc* icon = fj < st.mRating ? r[0] : r[1];
          if (fj < st.mRating && fj >= st.mReference && r[2] && !r[2]->mTexture.IsEmpty()) icon = r[2];
          if (fj >= st.mRating && fj < st.mReference && r[3] && !r[3]->mTexture.IsEmpty()) icon = r[3];
          canvas.DrawSpriteRect((float(s.mX) + fj * w) * sx, Y, *icon, w * sx, float(s.mHeight) * sy, kWhite, 0.0f);
        }
        break;
      }
      default:
        break;
    }
  }
  for (const TItemDisplay::TButton& b : d.mButtons) {
    if (b.mLayer != layer) continue;
    if (!b.mImage.mTexture.IsEmpty())
      canvas.DrawSpriteRect(float(b.mX) * sx, float(b.mY) * sy, b.mImage, float(b.mWidth) * sx, float(b.mHeight) * sy,
                            kWhite, 0.0f);
    if (!b.mText.mSprite.mTexture.IsEmpty())
      canvas.DrawSpriteAt(float(b.mTextX) * sx, float(b.mTextY) * sy, b.mText.mSprite, kWhite, 0.0f);
  }
}

}  // namespace qoz::gui
