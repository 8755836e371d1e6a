#include "GuiControls/CInformationDisplay.h"

#include <algorithm>
#include <cmath>

#include "Data/CDeviceProfiles.h"
#include "Data/CGameParams.h"
#include "Data/StatIds.h"
#include "GuiControls/CGUIAssetsCache.h"
#include "GuiControls/GuiStyles.h"
#include "gui/CAssetManager.h"
#include "gui/CFont.h"
#include "gui/CText.h"
#include "gui/guiSpriteProp.h"
#include "gui/widgets/CInformationDisplay.h"
#include "gut/GuiServices.h"
#include "qot/mem/CreateObjects.h"
#include "sal/clock.h"
#include "sal/device.h"

namespace qoz::game {

using namespace infodisplay;
using NS = qot::HashStringNS;
using gui::IInformationProvider;

namespace {

constexpr u32 kNone = 0xFFFFFFFFu;
// Key codes of the arrows and of the confirming keys.
enum : s32 { KEY_UP = 12, KEY_DOWN = 13, KEY_LEFT = 14, KEY_RIGHT = 15, KEY_OK = 16, KEY_OK2 = 19 };
// Rating icons past this many are narrower than any screen shows.
constexpr s32 kMaxRatingIcons = 100;
// Views of displays kept built on each side of the drawn ones.
constexpr s32 kKeptViews = 2;

const GColor<float> kWhite(1, 1, 1, 1);
const GColor<float> kDark(0.25f, 0.25f, 0.25f, 1);

s32 Trunc(double value) {
  if (!(value > -2147483648.0)) return value != value ? 0 : s32(-2147483647 - 1);
  if (value >= 2147483647.0) return 2147483647;
  return s32(value);
}

float Finite(float value) { return std::isfinite(value) ? value : 0.0f; }

gfxGuiSpriteDesc SpriteOf(const resFileId& file) {
  if (file.IsEmpty() || !gui::IsResourcePath(file)) return gfxGuiSpriteDesc();
  return CGUIAssetsCache::Get()->GetSprite(file);
}

gfxGuiSpriteDesc SpriteOfPath(const char* path) {
  if (!path || !path[0] || !gui::IsResourcePath(path)) return gfxGuiSpriteDesc();
  return SpriteOf(resFileId(path));
}

bool HasTexture(const gfxGuiSpriteDesc& sprite) { return !sprite.mTexture.IsEmpty(); }

const char* Translated(const char* key) {
  const gui::CTranslate* translate = guiAPI::Get().GetTranslate();
  const char* text = translate ? translate->Translate(key) : nullptr;
  return text ? text : key;
}

void StyledBox(const guiCanvas& canvas, s32 x, s32 y, s32 w, s32 h, s32 border, const GColor<float>& fill,
               const GColor<float>& borderColour, s32 style) {
  TStyledBox box;
  box.mX = x, box.mY = y, box.mWidth = w, box.mHeight = h;
  box.mBorderWidth = border;
  box.mBevelWidth = 1;
  box.mFill = fill;
  box.mBorder = borderColour;
  box.mLight = kWhite;
  box.mDark = kDark;
  box.mStyle = style;
  DrawStyledBox(canvas, box);
}

CInformationDisplay::TItemDisplay::TIcon MakeIcon(const TIcon& icon) {
  CInformationDisplay::TItemDisplay::TIcon out;
  out.mX = icon.mX, out.mY = icon.mY, out.mWidth = icon.mWidth, out.mHeight = icon.mHeight;
  out.mLayer = icon.mLayer, out.mColor = icon.mColor;
  out.mSprite = SpriteOf(icon.mImage);
  // Icons of no size are centred on their position.
  if (icon.mWidth == 0) out.mSprite.mOffsetX = out.mSprite.mWidth / 2.0f;
  if (icon.mHeight == 0) out.mSprite.mOffsetY = out.mSprite.mHeight / 2.0f;
  return out;
}

}  // namespace

gui::CCustomControlBase* CInformationDisplay::Create() { return cfg::CreateObject<CInformationDisplay>(0); }

CInformationDisplay::~CInformationDisplay() { DiscardAll(); }

// ---- properties, loading and binding ----

void CInformationDisplay::OnRegisterProperties() {
  RegisterProperty(PROP_PROVIDER, NS("provider"), NS());
  RegisterProperty(PROP_FONT, NS("font"), 0.0f);
  RegisterProperty(PROP_ITEM_WIDTH, NS("itemwidth"), 0.0f);
  RegisterProperty(PROP_ITEM_HEIGHT, NS("itemheight"), 0.0f);
  RegisterProperty(PROP_MODE, NS("mode"), NS());
  RegisterProperty(PROP_OFFSET, NS("offset"), 0.0f);
  RegisterProperty(PROP_DRAW_OFFSET, NS("drawoffset"), 0.0f);
  RegisterProperty(PROP_ONCLICK, NS("onclick"), NS());
  RegisterProperty(PROP_RATING_ICON_ON, NS("rating_icon_on"), NS());
  RegisterProperty(PROP_RATING_ICON_OFF, NS("rating_icon_off"), NS());
  RegisterProperty(PROP_RATING_ICON_OVER, NS("rating_icon_over"), NS());
  RegisterProperty(PROP_RATING_ICON_UNDER, NS("rating_icon_under"), NS());
  RegisterProperty(PROP_SELECTION_MODE, NS("selectionmode"), NS());
  RegisterProperty(PROP_SELECTED_OPTION, NS("selectedoption"), -1.0f);
  RegisterProperty(PROP_AUTO_HIGHLIGHT, NS("autohighlight"), false);
  RegisterProperty(PROP_SCROLLABLE, NS("scrollable"), true);
  RegisterProperty(PROP_REFERENCE_PROVIDER, NS("reference_provider"), NS());
  RegisterProperty(PROP_AUTO_RESET_SCROLL, NS("autoresetscroll"), true);
  RegisterProperty(PROP_AUTO_RAISE_ACTION, NS("autoraiseaction"), false);
  RegisterProperty(PROP_INTERACTIVE, NS("interactive"), true);
  RegisterProperty(PROP_ROWS_TO_HIDE, NS("rows_to_hide"), -1.0f);
  RegisterProperty(PROP_OUT_OFFSET, NS("out_offset"), -1.0f);
  RegisterProperty(PROP_ON_RELEASE, NS("on_release"), true);
  RegisterProperty(PROP_MOVE_ALERT, NS("move_alert"), true);
  RegisterProperty(PROP_SCROLLBAR, NS("scrollbar"), guiSpriteProp());
  RegisterProperty(PROP_SCROLLBAR_WIDTH, NS("scrollbar_width"), 0.0f);
  RegisterProperty(PROP_SCROLLBAR_HEIGHT, NS("scrollbar_height"), 0.0f);
  RegisterProperty(PROP_SCROLLBAR_OFFSET, NS("scrollbar_offset"), 0.0f);
  RegisterProperty(PROP_SLIDING_SPEED_FACTOR, NS("sliding_speed_factor"), 0.0f);
  RegisterProperty(PROP_TEMPLATE_FILE, NS("template_file"), NS());
  RegisterProperty(PROP_TEMPLATE_FILE_OFFSET_X, NS("template_file_offset_x"), 0.0f);
  RegisterProperty(PROP_TEMPLATE_FILE_OFFSET_Y, NS("template_file_offset_y"), 0.0f);
  RegisterProperty(PROP_PARAMS, NS("params"), CPropTable());
  RegisterProperty(PROP_DISABLE_SNAP, NS("disable_snap"), false);
}

void CInformationDisplay::OnPropertiesRegistered() {
  SetFloatAnimation(PROP_OFFSET, gui::kCurveBezier, 750);
  SetFloatAnimation(PROP_SELECTED_OPTION, gui::kCurveNone, 1000);
  SetFocusable(true);
}

TReadContext CInformationDisplay::ReadContext() const {
  TReadContext context;
  context.mParams = GetPropTable(PROP_PARAMS);
  context.mControlAlpha = GetAlpha();
  context.mLowestLayer = mLowestLayer;
  context.mHighestLayer = mHighestLayer;
  return context;
}

void CInformationDisplay::LoadAllTemplates() {
  // The displays point into the templates.
  DiscardAll();
  mPressed = TPressedButton();
  TReadContext context = ReadContext();
  LoadTemplates(mTemplates, mEntry, context, GetHashString(PROP_TEMPLATE_FILE),
                GetFloat(PROP_TEMPLATE_FILE_OFFSET_X), GetFloat(PROP_TEMPLATE_FILE_OFFSET_Y));
  mLowestLayer = context.mLowestLayer;
  mHighestLayer = context.mHighestLayer;
}

void CInformationDisplay::OnLoad(const resLock& entry) {
  mEntry = entry;
  LoadAllTemplates();
  mSize = GetSize();
  const float selected = GetFloat(PROP_SELECTED_OPTION);
  mSelection.mScrollTo = selected >= 1.0f && selected < 4294967296.0f ? u32(selected) : 0u;
  Bind();
  mPressY = 0;
  // Read just now: only a later change reads them again.
  ClearPropertyChanged(PROP_TEMPLATE_FILE);
  ClearPropertyChanged(PROP_PARAMS);
}

void CInformationDisplay::Bind() {
  mProvider.SetName(GetHashString(PROP_PROVIDER));
  mLinked.SetName(GetHashString(PROP_REFERENCE_PROVIDER));
  IInformationProvider* provider = mProvider.Bind();
  mLinked.Bind();
  mSelection.mSelected = mSelection.mPreviousSelected = provider ? provider->GetHighlightObject() : 0;
  if (GetBool(PROP_AUTO_RESET_SCROLL)) mSelection.mScrollTo = u32(mSelection.mPreviousSelected);
  // A provider with nothing highlighted takes the layout's "selectedoption" as its selection (the
  // next synchronisation tells it), so a menu opens with its first entry lit and the keys start there.
  const float option = GetFloat(PROP_SELECTED_OPTION);
  if (provider && mSelection.mSelected < 0 && option >= 0.0f && option < float(provider->GetCount()) &&
      !GetBool(PROP_AUTO_HIGHLIGHT)) {
    mSelection.mSelected = s32(option);
    mSelection.mPreviousSelected = -1;
  }
  if (provider) RebuildItems();
}

void CInformationDisplay::SynchroniseStep() {
  IInformationProvider* provider = mProvider.Get();
  TSyncOptions options;
  options.mAutoHighlight = GetBool(PROP_AUTO_HIGHLIGHT);
  options.mAutoResetScroll = GetBool(PROP_AUTO_RESET_SCROLL);
  options.mIconChange = GetHashString(PROP_SELECTION_MODE) == NS("iconchange");
  const TSyncResult result = Synchronise(mSelection, provider, mLinked.Get(), options);
  for (s32 index : result.mDiscard) Discard(index);
  if (result.mResetOffset) {
    AnimateFloat(PROP_OFFSET, 0.0f);
    SetFloat(PROP_OFFSET, 0.0f);
  }
  if (result.mInvalidate) Invalidate();
}

s32 CInformationDisplay::Mode() const {
  const NS mode = GetHashString(PROP_MODE);
  if (mode == NS("horizontalgrid")) return MODE_HORIZONTAL_GRID;
  if (mode == NS("verticalgrid")) return MODE_VERTICAL_GRID;
  return MODE_SINGLE;
}

CInformationDisplay::TScales CInformationDisplay::Scales() const {
  TScales scales;
  const GVec2<float> bound = GetAnimatedSize();
  scales.mBw = Finite(bound.x);
  scales.mBh = Finite(bound.y);
  scales.mSx = mSize.x > 0.0f ? Finite(scales.mBw / mSize.x) : 1.0f;
  scales.mSy = mSize.y > 0.0f ? Finite(scales.mBh / mSize.y) : 1.0f;
  return scales;
}

// ---- items ----

void CInformationDisplay::Discard(s32 index) {
  if (index < 0 || u32(index) >= mItems.size() || !mItems[u32(index)]) return;
  cfg::DestroyObject(0, mItems[u32(index)]);
  mItems[u32(index)] = nullptr;
  for (u32 k = 0; k < mBuilt.size(); ++k)
    if (mBuilt[k] == index) {
      mBuilt[k] = mBuilt.back();
      mBuilt.pop_back();
      break;
    }
}

void CInformationDisplay::DiscardAll() {
  for (s32 index : mBuilt)
    if (u32(index) < mItems.size()) {
      cfg::DestroyObject(0, mItems[u32(index)]);
      mItems[u32(index)] = nullptr;
    }
  mBuilt.clear();
}

void CInformationDisplay::RebuildNow(s32 index) {
  Discard(index);
  if (index < 0 || u32(index) >= mItems.size()) return;
  mItems[u32(index)] = BuildItemDisplay(index);
  if (mItems[u32(index)]) mBuilt.push_back(index);
}

void CInformationDisplay::RebuildItems() {
  static const u32 kRatingProps[4] = {PROP_RATING_ICON_ON, PROP_RATING_ICON_OFF, PROP_RATING_ICON_OVER,
                                      PROP_RATING_ICON_UNDER};
  for (u32 k = 0; k < 4; ++k) {
    const NS path = GetHashString(kRatingProps[k]);
    if (!path.IsEmpty()) mRatingIcons[k] = SpriteOfPath(path.c_str());
  }
  mScrollbar = GetSpriteProp(PROP_SCROLLBAR);
  const float barW = Finite(GetFloat(PROP_SCROLLBAR_WIDTH)), barH = Finite(GetFloat(PROP_SCROLLBAR_HEIGHT));
  if (mScrollbar.mWidth > 0.0f) mScrollbar.mU1 = barW / mScrollbar.mWidth;
  if (mScrollbar.mHeight > 0.0f) mScrollbar.mV1 = barH / mScrollbar.mHeight;
  mScrollbar.mWidth = barW;
  mScrollbar.mHeight = barH;

  const s32 mode = Mode();
  DiscardAll();
  mItems.clear();
  mSizes.clear();
  mPlaced = false;
  mSize = GetSize();
  const TScales scales = Scales();
  mScaleX = scales.mSx;
  mScaleY = scales.mSy;
  if (!ComputeItemSizes(mTemplates, mProvider.Get(), mode != MODE_SINGLE, mScaleX, mScaleY, GetFloat(PROP_ITEM_WIDTH),
                        GetFloat(PROP_ITEM_HEIGHT), mSizes))
    return;
  if (!mItems.resize(mSizes.size(), nullptr)) {
    mSizes.clear();
    return;
  }
  mSelection.mRebuild = false;
}

void CInformationDisplay::BuildStat(TItemDisplay& display, const TStat& stat, s32 font, s32 zeroWidth,
                                    IInformationProvider& provider) {
  TItemDisplay::TStat out;
  out.mDef = &stat;
  if (!stat.mIcon.IsEmpty()) out.mIcon = SpriteOf(stat.mIcon);
  char text[kTextBufferSize];
  text[0] = 0;
  const NS& key = stat.mKey;
  switch (stat.mMode) {
    case STAT_NUMBER:
    case STAT_TWO_NUMBERS:
    case STAT_TIME:
      FormatStatValue(stat.mMode, provider.GetValue(key),
                      stat.mMode == STAT_TWO_NUMBERS ? provider.GetMaxValue(key) : 0.0f, text, sizeof(text));
      break;
    case STAT_BAR: {
      out.mBarLabelWidth = 4 * zeroWidth;
      const float value = provider.GetValue(key);
      out.mBarRatio = StatBarRatio(value, provider.GetMaxValue(key));
      FormatStatValue(STAT_BAR, value, 0.0f, text, sizeof(text));
      break;
    }
    case STAT_IMAGE: {
      const char* path = provider.GetText(key);
      if (path && path[0]) {
        out.mText = SpriteOfPath(path);
        // A sub-rectangle from the image's corner, in its texels, when both of its sides are given.
        if (HasTexture(out.mText) && stat.mIconWidth > 0 && stat.mIconHeight > 0)
          out.mText = gfxGuiSpriteDesc(out.mText.mTexture, 0.0f, 0.0f, float(stat.mIconWidth), float(stat.mIconHeight));
      }
      break;
    }
    case STAT_TEXT: {
      const char* value = provider.GetText(key);
      if (value && value[0]) CopyText(stat.mTranslate ? Translated(value) : value, text, sizeof(text));
      if (stat.mCut && stat.mWidth > 0) guiCutTextToWidth(stat.mFont == -1 ? font : stat.mFont, text, sizeof(text), stat.mWidth);
      break;
    }
    case STAT_RATING: {
      IInformationProvider* linked = mLinked.Get();
      float linkedValue = 0.0f, linkedCount = 0.0f;
      if (linked) {
        linked->SetCurrentItem(linked->GetHighlightObject());
        linkedValue = linked->GetValue(key);
        linkedCount = linked->GetMaxValue(key);
      }
      out.mRating = ComputeRating(provider.GetValue(key), provider.GetMaxValue(key), linked ? &linkedValue : nullptr,
                                  linked ? &linkedCount : nullptr, stat.mCount);
      break;
    }
    default:
      break;
  }
  if (text[0]) {
    const s32 boxW = stat.mWidth < 1 ? 1024 : stat.mWidth;
    const s32 boxH = stat.mHeight < 1 ? 256 : stat.mHeight;
    guiTextGen gen(stat.mFont == -1 ? font : stat.mFont, text, boxW, boxH, stat.mAlign, 0);
    gen.SetColor(stat.mColor.r, stat.mColor.g, stat.mColor.b, stat.mColor.a);
    gen.SetEffect(stat.mEffect);
    if (stat.mEffect == TEXT_EFFECT_STROKE || stat.mEffect == TEXT_EFFECT_BIGSTROKE)
      gen.SetEffectColor(stat.mEffectColor.r, stat.mEffectColor.g, stat.mEffectColor.b, stat.mEffectColor.a);
    out.mText = gen.GetSpriteDesc();
    out.mTextBoxHeight = boxH;
    const u32 points = gen.GetLineCount();
    s32 px = 0, py = 0;
    if (stat.mVAlign == TEXT_VALIGN_BOTTOM) {
      if (points >= 2) gen.GetLineY(points - 2, px, py);
    } else if (stat.mVAlign == TEXT_VALIGN_MIDDLE) {
      if (points >= 1 && (points - 1) % 2 == 0) {
        s32 ax = 0, ay = 0, bx = 0, by = 0;
        if ((points - 1) / 2 >= 1) gen.GetLineY((points - 1) / 2 - 1, ax, ay);
        gen.GetLineY((points - 1) / 2, bx, by);
        px = ax / 2 + bx / 2;
        py = ay / 2 + by / 2;
      } else if (points >= 2) {
        gen.GetLineY(points / 2 - 1, px, py);
      }
    } else if (stat.mVAlign == TEXT_VALIGN_TOP) {
      px = Trunc(out.mText.mOffsetX);
      py = Trunc(out.mText.mOffsetY);
    }
    out.mText.mOffsetX = float(px);
    out.mText.mOffsetY = float(py);
  }
  display.mStats.push_back(out);
}

CInformationDisplay::TItemDisplay* CInformationDisplay::BuildItemDisplay(s32 index) {
  IInformationProvider* provider = mProvider.Get();
  if (!provider || index < 0 || u32(index) >= mSizes.size()) return nullptr;
  TItemDisplay* display = cfg::CreateObject<TItemDisplay>(0);
  if (!display) return nullptr;
  ++mBuilds;
  GVec2<s32>& size = mSizes[u32(index)];
  const GVec2<s32> before = size;
  size = GVec2<s32>(0, 0);
  const s32 font = Trunc(Finite(GetFloat(PROP_FONT)));
  const dtl::CRefPtr<gui::CFont> fontRef = guiAPI::Get().GetFont(font);
  const s32 zeroWidth = fontRef ? fontRef->GetGlyphWidth("0") : 0;
  const s32 mode = Mode();
  if (mode != MODE_SINGLE) provider->SetCurrentItem(index);
  for (u32 t = 0; t < mTemplates.size(); ++t) {
    TTemplate& tmpl = mTemplates[t];
    if (!EvaluateConditions(tmpl, *provider)) continue;
    display->mTemplates.push_back(&tmpl);
    if (tmpl.mItemWidth >= 1 && tmpl.mItemWidth > size.x) size.x = tmpl.mItemWidth;
    if (tmpl.mItemHeight >= 1 && tmpl.mItemHeight > size.y) size.y = tmpl.mItemHeight;
    for (const TBox& box : tmpl.mBoxes) display->mBoxes.push_back(box);
    for (u32 j = 0; j < tmpl.mButtons.size(); ++j) {
      const TButton& b = tmpl.mButtons[j];
      const bool pressed = mPressed.mTemplate == s32(t) && mPressed.mItem == index && mPressed.mButton == s32(j);
      TItemDisplay::TButton out;
      out.mX = b.mX, out.mY = b.mY, out.mWidth = b.mWidth, out.mHeight = b.mHeight, out.mLayer = b.mLayer;
      out.mImage = SpriteOf(pressed ? b.mImagePressed : b.mImageReleased);
      const s32 buttonFont = b.mFont == -1 ? font : b.mFont;
      if (!b.mText.IsEmpty()) {
        guiTextGen gen(buttonFont, b.mText.c_str(), b.mWidth, b.mHeight, TEXT_ALIGN_LEFT, TEXT_EFFECT_STROKE);
        out.mText = gen.GetSpriteDesc();
      }
      const dtl::CRefPtr<gui::CFont> bf = guiAPI::Get().GetFont(buttonFont);
      s32 minX = 0, maxX = 0, fontHeight = 0;
      if (bf) {
        const gui::CFont::TBox bounds = bf->Measure(b.mText.c_str(), nullptr, 0, 0);
        minX = bounds.mMinX, maxX = bounds.mMaxX;
        fontHeight = bf->GetHeight();
      }
      out.mTextX = b.mX + (b.mWidth + minX - maxX - 4) / 2;
      out.mTextY = b.mY + (b.mHeight - 4 - fontHeight) / 2;
      if (pressed) {
        out.mTextX += b.mPressedOffset;
        out.mTextY += b.mPressedOffset;
      }
      display->mButtons.push_back(out);
    }
    for (const TStat& stat : tmpl.mStats) BuildStat(*display, stat, font, zeroWidth, *provider);
    for (const TIcon& icon : tmpl.mIcons) display->mIcons.push_back(MakeIcon(icon));
    for (const TCoolDown& cooldown : tmpl.mCoolDowns) {
      TItemDisplay::TCoolDown out;
      static_cast<TItemDisplay::TIcon&>(out) = MakeIcon(cooldown);
      out.mPercentage = Finite(provider->GetValue(NS("percentage_completed")));
      display->mCoolDowns.push_back(out);
    }
    for (TSpinner& spinner : tmpl.mSpinners) {
      for (auto& frame : spinner.mFrames)
        if (!HasTexture(frame.second)) frame.second = SpriteOf(frame.first);
      display->mSpinners.push_back(&spinner);
    }
    for (const TLevelBar& bar : tmpl.mLevelBars) {
      TItemDisplay::TLevelBar out;
      out.mDef = &bar;
      out.mCurrent = SpriteOf(bar.mCurrentImage);
      out.mFill = SpriteOf(bar.mProgressImage);
      out.mProgress = StartLevelBar(bar, provider->GetValue(bar.mKey), provider->GetMaxValue(bar.mKey));
      display->mLevelBars.push_back(out);
    }
    for (const TLiveImage& live : tmpl.mLiveImages) {
      TItemDisplay::TLiveImage out;
      out.mX = live.mX, out.mY = live.mY, out.mWidth = live.mWidth, out.mHeight = live.mHeight;
      out.mLayer = live.mLayer;
      galTexture texture;
      if (provider->GetTexture(live.mTexture, texture) == 1) out.mSprite = gfxGuiSpriteDesc(texture);
      display->mLiveImages.push_back(out);
    }
  }
  CollectLayers(*display);
  if (size.x == 0) size.x = Trunc(double(Finite(GetFloat(PROP_ITEM_WIDTH))) * mScaleX);
  if (size.y == 0) size.y = Trunc(double(Finite(GetFloat(PROP_ITEM_HEIGHT))) * mScaleY);
  if (mSelection.mSelected >= 0 && mSelection.mSelected < provider->GetCount())
    provider->SetCurrentItem(mSelection.mSelected);
  // The lines move only when an item's size did (sizes left 0 take the placement's cell, as drawing
  // gives them).
  if (mPlaced && size.x == 0) size.x = mPlacedIw;
  if (mPlaced && size.y == 0) size.y = mPlacedIh;
  if (size.x != before.x || size.y != before.y) mPlaced = false;
  return display;
}

void CInformationDisplay::CollectLayers(TItemDisplay& display) const {
  // Layers come from data and may lie far apart: only those the item uses are walked, in order,
  // within the control's range, with the highest always there for the selection's highlight.
  dtl::vector<s32>& layers = display.mLayers;
  layers.clear();
  const auto add = [&](s32 layer) {
    if (layer >= mLowestLayer && layer <= mHighestLayer) layers.push_back(layer);
  };
  for (const TItemDisplay::TIcon& icon : display.mIcons) add(icon.mLayer);
  for (const TItemDisplay::TCoolDown& cooldown : display.mCoolDowns) add(cooldown.mLayer);
  for (const TSpinner* spinner : display.mSpinners) add(spinner->mLayer);
  for (const TItemDisplay::TLevelBar& bar : display.mLevelBars) add(bar.mDef->mLayer);
  for (const TItemDisplay::TLiveImage& live : display.mLiveImages) add(live.mLayer);
  for (const TBox& box : display.mBoxes) add(box.mLayer);
  for (const TItemDisplay::TStat& stat : display.mStats) add(stat.mDef->mLayer);
  for (const TItemDisplay::TButton& button : display.mButtons) add(button.mLayer);
  add(mHighestLayer);
  std::sort(layers.begin(), layers.end());
  layers.erase(std::unique(layers.begin(), layers.end()), layers.end());
}

bool CInformationDisplay::UpdateItems() {
  bool changed = false;
  bool haveNow = false;
  u32 now = 0;
  for (s32 index : mBuilt) {
    TItemDisplay* display = mItems[u32(index)];
    if (!display) continue;
    for (TSpinner* spinner : display->mSpinners) {
      if (!haveNow) {
        now = u32(sal::GetTimeMs());
        haveNow = true;
      }
      changed |= StepSpinner(*spinner, now);
    }
    for (TItemDisplay::TLevelBar& bar : display->mLevelBars) changed |= StepLevelBar(bar.mProgress);
  }
  if (changed) Invalidate();
  return changed;
}

void CInformationDisplay::GiveBackFarFrom(s32 first, s32 last) {
  const s64 span = s64(last) - s64(first) + 1;
  const s64 low = s64(first) - kKeptViews * span, high = s64(last) + kKeptViews * span;
  for (u32 k = 0; k < mBuilt.size();) {
    const s32 index = mBuilt[k];
    if (index >= low && index <= high) {
      ++k;
      continue;
    }
    // A held button keeps its item.
    if (mPressed.mItem == index) {
      ++k;
      continue;
    }
    cfg::DestroyObject(0, mItems[u32(index)]);
    mItems[u32(index)] = nullptr;
    mBuilt[k] = mBuilt.back();
    mBuilt.pop_back();
  }
}

// ---- per update ----

void CInformationDisplay::Tick() {
  if (mCountdown > 0) {
    --mCountdown;
    if (mCountdown == 0 && mSelection.mSelected != -1) Invalidate();
  }
  mVelocityX *= 0.9f;
  mVelocityY *= 0.9f;
  SynchroniseStep();
  UpdateItems();
}

// ---- drawing ----

void CInformationDisplay::PlaceLines(s32 mode, s32 perLine, s32 iw, s32 ih) {
  if (mPlaced && mPlacedMode == mode && mPlacedPerLine == perLine && mPlacedIw == iw && mPlacedIh == ih) return;
  const u32 n = mSizes.size();
  // Sizes still 0 take the default cell of this draw.
  for (GVec2<s32>& size : mSizes) {
    if (size.x == 0) size.x = iw;
    if (size.y == 0) size.y = ih;
  }
  const u32 lines = n ? u32((u64(n) + u64(perLine) - 1) / u64(perLine)) : 0;
  mLineStarts.clear();
  mLineStarts.reserve(lines + 1);
  double at = 0.0;
  mLineStarts.push_back(at);
  for (u32 line = 0; line < lines; ++line) {
    // A line moves on by the size of its last item.
    u64 last = u64(line) * u64(perLine) + u64(perLine) - 1;
    if (last >= n) last = n - 1;
    at += mode == MODE_HORIZONTAL_GRID ? mSizes[u32(last)].x : mSizes[u32(last)].y;
    mLineStarts.push_back(at);
  }
  mPlacedMode = mode, mPlacedPerLine = perLine, mPlacedIw = iw, mPlacedIh = ih;
  mPlaced = true;
}

void CInformationDisplay::Draw(const guiCanvas& canvas) {
  SynchroniseStep();
  mSize = GetSize();
  canvas.Clear();
  if (CheckProperty(PROP_TEMPLATE_FILE)) {
    DiscardAll();
    mPressed = TPressedButton();
    TReadContext context = ReadContext();
    LoadTemplateFile(mTemplates, GetHashString(PROP_TEMPLATE_FILE), context, GetFloat(PROP_TEMPLATE_FILE_OFFSET_X),
                     GetFloat(PROP_TEMPLATE_FILE_OFFSET_Y));
    mLowestLayer = context.mLowestLayer;
    mHighestLayer = context.mHighestLayer;
    ClearPropertyChanged(PROP_TEMPLATE_FILE);
    mSelection.mRebuild = true;
  } else if (CheckProperty(PROP_PARAMS)) {
    LoadAllTemplates();
    Bind();
    ClearPropertyChanged(PROP_PARAMS);
    mSelection.mRebuild = true;
  }
  IInformationProvider* provider = mProvider.Get();
  if (!provider) {
    Bind();
    provider = mProvider.Get();
    if (!provider) return;
  }
  if (mSelection.mRebuild) RebuildItems();
  mSelection.mPreviousSelected = provider->GetHighlightObject();

  const TScales scales = Scales();
  mScaleX = scales.mSx;
  mScaleY = scales.mSy;
  const float sx = scales.mSx, sy = scales.mSy, bw = scales.mBw, bh = scales.mBh;
  const float alpha = GetAnimatedAlpha();
  const float itemWidth = Finite(GetAnimatedFloat(PROP_ITEM_WIDTH)) * sx;
  const float itemHeight = Finite(GetAnimatedFloat(PROP_ITEM_HEIGHT)) * sy;
  const float iw = itemWidth > 0.0f ? itemWidth : bw;
  const float ih = itemHeight > 0.0f ? itemHeight : bh;
  float off = Finite(GetAnimatedFloat(PROP_OFFSET)) * sx;
  const float d0 = Finite(GetAnimatedFloat(PROP_DRAW_OFFSET));
  const s32 mode = Mode();
  const bool across = mode == MODE_HORIZONTAL_GRID;
  const s32 count = provider->GetCount();
  const bool scrollable = GetBool(PROP_SCROLLABLE);

  s32 perLine = 1;
  if (across) perLine = ih > 0.0f ? Trunc(bh / ih) : 1;
  else perLine = iw > 0.0f ? Trunc(bw / iw) : 1;
  if (perLine < 1) perLine = 1;
  if (mSelection.mScrollTo != kNone && s64(mSelection.mScrollTo) < s64(count)) {
    const s32 line = s32(mSelection.mScrollTo / u32(perLine));
    off = -((across ? iw : ih) * float(line));
    // The target's line goes to the top, but never past the list's end: a list that fits its box
    // stays where it is, and one coming back to an entry near its end shows that end in full.
    const s64 lineCount = (s64(count) + perLine - 1) / perLine;
    const float beyond = (across ? iw : ih) * float(lineCount) - (across ? bw : bh);
    const float deepest = beyond > 0.0f ? -beyond : 0.0f;
    if (off < deepest) off = deepest;
    if (scrollable) {
      const float value = off / (across ? sx : sy);
      AnimateFloat(PROP_OFFSET, value);
      SetFloat(PROP_OFFSET, value);
    }
    mSelection.mScrollTo = kNone;
  }
  const float base = d0 + off;
  const float height = mSize.y;
  const u32 n = mItems.size();

  // The scrollbar, while the items do not fit.
  const s32 itemPixels = Trunc(double(Finite(GetFloat(PROP_ITEM_HEIGHT))) * sy);
  if (HasTexture(mScrollbar) && height > 0.0f && double(height) < double(n) * double(itemPixels)) {
    const float rowY = across ? 0.0f : base;
    const float y = float(Trunc((height - mScrollbar.mHeight) / height *
                                (Finite(GetFloat(PROP_SCROLLBAR_OFFSET)) - height * rowY / (ih * float(n)))));
    canvas.DrawSpriteRect(iw - mScrollbar.mWidth, Finite(y), mScrollbar, mScrollbar.mWidth, mScrollbar.mHeight,
                          kWhite, 0.0f);
  }
  if (n == 0) return;
  PlaceLines(mode, perLine, Trunc(iw), Trunc(ih));

  float originX = 0.0f, originY = 0.0f, clipMinX = 0.0f, clipMinY = 0.0f, clipMaxX = 0.0f, clipMaxY = 0.0f;
  canvas.GetOrigin(originX, originY);
  canvas.GetClipMin(clipMinX, clipMinY);
  canvas.GetClipMax(clipMaxX, clipMaxY);
  // Only the lines that can meet the clip are walked: the cost follows the view, not the list.
  const u32 lines = mLineStarts.size() - 1;
  const double lo = double(across ? clipMinX : clipMinY) - double(base);
  const double hi = double(across ? clipMaxX : clipMaxY) - double(base);
  u32 first = 0, end = lines;
  {
    u32 a = 0, b = lines;  // first line whose end passes lo
    while (a < b) {
      const u32 m = a + (b - a) / 2;
      if (mLineStarts[m + 1] <= lo) a = m + 1;
      else b = m;
    }
    first = a;
    a = first, b = lines;  // first line starting past hi
    while (a < b) {
      const u32 m = a + (b - a) / 2;
      if (mLineStarts[m] <= hi) a = m + 1;
      else b = m;
    }
    end = a;
  }
  const bool autoHighlight = GetBool(PROP_AUTO_HIGHLIGHT);
  const bool iconChange = GetHashString(PROP_SELECTION_MODE) == NS("iconchange");
  IInformationProvider* linked = mLinked.Get();
  s32 drawnFirst = -1, drawnLast = -1;
  for (u32 line = first; line < end; ++line) {
    const float along = base + float(mLineStarts[line]);
    float cross = 0.0f;
    const u64 from = u64(line) * u64(perLine);
    for (u64 k = from; k < from + u64(perLine) && k < n; ++k) {
      const s32 i = s32(k);
      const s32 w = mSizes[u32(i)].x, h = mSizes[u32(i)].y;
      const float cx = across ? along : cross, cy = across ? cross : along;
      cross += float(across ? h : w);
      const float left = cx > clipMinX ? cx : clipMinX, top = cy > clipMinY ? cy : clipMinY;
      const float right = cx + float(w) - 1.0f < clipMaxX ? cx + float(w) - 1.0f : clipMaxX;
      const float bottom = cy + float(h) - 1.0f < clipMaxY ? cy + float(h) - 1.0f : clipMaxY;
      if (!(left < right) || !(top < bottom)) continue;
      provider->OnItemVisible(i);
      if (autoHighlight) {
        const bool centred = across ? (left < bw / 2.0f && bw / 2.0f < right) : (top < bh / 2.0f && bh / 2.0f < bottom);
        if (mode != MODE_SINGLE && centred &&
            (mSelection.mPreviousSelected != i || mSelection.mSelected != i)) {
          if (iconChange && mSelection.mPreviousSelected != i) {
            Discard(mSelection.mPreviousSelected);
            Discard(i);
          }
          mSelection.mSelected = mSelection.mPreviousSelected = i;
          provider->SetHighlightObject(i);
          if (linked) linked->MarkChanged();
          SetSelectedOption(i);
        }
      }
      if (!mItems[u32(i)]) {
        mItems[u32(i)] = BuildItemDisplay(i);
        if (!mItems[u32(i)]) continue;
        mBuilt.push_back(i);
      }
      const TItemDisplay& display = *mItems[u32(i)];
      const guiCanvas cell = canvas.PushClip(originX + cx, originY + cy, left - cx, top - cy, right - cx, bottom - cy);
      if (!cell.IsValid()) continue;
      // The selection's rim goes over the lowest layer's faces: the frames of higher layers (the worn
      // item's, the picked entry's) draw over it, and no text lies under it.
      const bool rim =
          i == mSelection.mSelected && mCountdown == 0 && GetHashString(PROP_SELECTION_MODE) == NS("highlight");
      for (s32 layer : display.mLayers) {
        DrawLayer(canvas, display, layer, scales, alpha, rim && layer == display.mLayers[0] ? TSize{w, h} : TSize{});
      }
      canvas.PopClip();
      if (drawnFirst < 0) drawnFirst = i;
      drawnLast = i;
    }
  }
  if (drawnFirst >= 0) GiveBackFarFrom(drawnFirst, drawnLast);
  if (mSelection.mSelected >= 0 && mSelection.mSelected < count) provider->SetCurrentItem(mSelection.mSelected);
}

// The engine's list look: a white rim along the cell's edge, the cell's face and texts left as they are.
void CInformationDisplay::DrawSelection(const guiCanvas& canvas, float w, float h, float sx, float sy, float alpha) {
  using TLook = gui::CInformationDisplay;
  if (TLook::kHighlightFillAlpha > 0.0f)
    canvas.DrawRect(0.0f, 0.0f, w, h, GColor<float>(1, 1, 1, alpha * TLook::kHighlightFillAlpha));
  const float rw = std::min(TLook::kHighlightRim * sx, 0.5f * w), rh = std::min(TLook::kHighlightRim * sy, 0.5f * h);
  const GColor<float> rim(1, 1, 1, alpha);
  canvas.DrawRect(0.0f, 0.0f, w, rh, rim);
  canvas.DrawRect(0.0f, h - rh, w, rh, rim);
  canvas.DrawRect(0.0f, rh, rw, h - 2.0f * rh, rim);
  canvas.DrawRect(w - rw, rh, rw, h - 2.0f * rh, rim);
}

void CInformationDisplay::DrawLayer(const guiCanvas& canvas, const TItemDisplay& display, s32 layer,
                                    const TScales& scales, float alpha, TSize selection) {
  const float sx = scales.mSx, sy = scales.mSy;
  for (const TItemDisplay::TIcon& icon : display.mIcons) {
    if (icon.mLayer != layer || !HasTexture(icon.mSprite)) continue;
    const GColor<float> colour(icon.mColor.r, icon.mColor.g, icon.mColor.b, icon.mColor.a * alpha);
    if (icon.mWidth < 1) canvas.DrawSpriteAt(sx * float(icon.mX), sy * float(icon.mY), icon.mSprite, colour, 0.0f);
    else
      canvas.DrawSpriteRect(sx * float(icon.mX), sy * float(icon.mY), icon.mSprite, sx * float(icon.mWidth),
                            sy * float(icon.mHeight), colour, 0.0f);
  }
  for (const TItemDisplay::TCoolDown& cooldown : display.mCoolDowns) {
    if (cooldown.mLayer != layer || !HasTexture(cooldown.mSprite)) continue;
    const float x = sx * float(cooldown.mX), y = sy * float(cooldown.mY);
    if (cooldown.mWidth < 1) {
      const GColor<float> colour(cooldown.mColor.r, cooldown.mColor.g, cooldown.mColor.b, cooldown.mColor.a * alpha);
      canvas.DrawSpriteAt(x, y, cooldown.mSprite, colour, 0.0f);
    } else {
      const float cw = sx * float(cooldown.mWidth), ch = sy * float(cooldown.mHeight);
      canvas.DrawRadial(x + cw / 2.0f, y + ch / 2.0f, cooldown.mSprite, cw, ch, cooldown.mPercentage / 100.0f, 1,
                        GColor<float>(1, 1, 1, alpha * 0.5f));
    }
  }
  for (const TSpinner* spinner : display.mSpinners) {
    if (spinner->mLayer != layer || spinner->mFrames.empty()) continue;
    const gfxGuiSpriteDesc& frame = spinner->mFrames[spinner->mFrame % spinner->mFrames.size()].second;
    if (!HasTexture(frame)) continue;
    if (spinner->mWidth < 1) canvas.DrawSpriteAt(sx * float(spinner->mX), sy * float(spinner->mY), frame, kWhite, 0.0f);
    else
      canvas.DrawSpriteRect(sx * float(spinner->mX), sy * float(spinner->mY), frame, sx * float(spinner->mWidth),
                            sy * float(spinner->mHeight), kWhite, 0.0f);
  }
  for (const TItemDisplay::TLevelBar& bar : display.mLevelBars) {
    const TLevelBar& def = *bar.mDef;
    if (def.mLayer != layer) continue;
    const float x = sx * float(def.mX), y = sy * float(def.mY), bw = sx * float(def.mWidth);
    const float bh = def.mHeight ? sy * float(def.mHeight) : scales.mBh;
    StyledBox(canvas, Trunc(x), Trunc(y), Trunc(bw), Trunc(bh), 0,
              GColor<float>(def.mBackground.r, def.mBackground.g, def.mBackground.b, alpha), kWhite,
              BOX_STYLE_PLAIN);
    const s32 f = Trunc(double(bar.mProgress.mStart) * double(bw - 2.0f));
    if (f > 0 && HasTexture(bar.mCurrent)) DrawNineSlice(canvas, x + 1.0f, y + 1.0f, float(f), bh - 2.0f, bar.mCurrent, false);
    const s32 e = Trunc(double(bw - 2.0f) * double(LevelBarFill(bar.mProgress) - bar.mProgress.mStart));
    if (e > 0 && HasTexture(bar.mFill))
      DrawNineSlice(canvas, x + 1.0f + float(f), y + 1.0f, float(e), bh - 2.0f, bar.mFill, false);
  }
  for (const TItemDisplay::TLiveImage& live : display.mLiveImages) {
    if (live.mLayer != layer || !HasTexture(live.mSprite)) continue;
    canvas.DrawSpriteRect(sx * float(live.mX), sy * float(live.mY), live.mSprite, sx * float(live.mWidth),
                          sy * float(live.mHeight), kWhite, 0.0f);
  }
  for (const TBox& box : display.mBoxes) {
    if (box.mLayer != layer) continue;
    StyledBox(canvas, Trunc(sx * float(box.mX)), Trunc(sy * float(box.mY)), Trunc(sx * float(box.mWidth)),
              Trunc(sy * float(box.mHeight)), box.mBorder, box.mColor,
              GColor<float>(box.mBorderColor.r, box.mBorderColor.g, box.mBorderColor.b, box.mBorderColor.a * alpha),
              box.mStyle);
  }
  if (selection.mW > 0 && selection.mH > 0)
    DrawSelection(canvas, float(selection.mW), float(selection.mH), sx, sy, alpha);

  // Stats take the control's alpha once, however many boxes the layer painted before them.
  const float a = alpha;
  const GColor<float> faded(1, 1, 1, a);
  const s32 font = Trunc(Finite(GetFloat(PROP_FONT)));
  const dtl::CRefPtr<gui::CFont> fontRef = guiAPI::Get().GetFont(font);
  const s32 ascender = fontRef ? fontRef->GetAscender() : 0;
  const s32 descender = fontRef ? fontRef->GetDescender() : 0;
  const s32 mh = fontRef ? fontRef->GetGlyphHeight("M") : 0;
  for (const TItemDisplay::TStat& stat : display.mStats) {
    const TStat& def = *stat.mDef;
    if (def.mLayer != layer) continue;
    const float x = sx * float(def.mX), y = sy * float(def.mY);
    if (HasTexture(stat.mIcon))
      canvas.DrawSpriteRect(x - stat.mIcon.mWidth, y - float(mh / 2) - std::floor(stat.mIcon.mHeight / 2.0f), stat.mIcon,
                            stat.mIcon.mWidth, stat.mIcon.mHeight, faded, 0.0f);
    switch (def.mMode) {
      case STAT_BAR: {
        const float top = y - float(mh);
        if (HasTexture(stat.mText)) canvas.DrawSpriteAt(x, top - float(ascender), stat.mText, faded, 0.0f);
        const s32 bx = Trunc(float(stat.mBarLabelWidth) + x + 4.0f);
        const s32 barW = Trunc(sx * float(def.mWidth) - float(stat.mBarLabelWidth) - 4.0f);
        StyledBox(canvas, bx, Trunc(top), barW, mh, 0, faded, kWhite, BOX_STYLE_GLOW);
        const float ratio = stat.mBarRatio;
        StyledBox(canvas, Trunc(float(bx) + 1.0f + ratio * float(barW - 2)), Trunc(top + 1.0f),
                  Trunc(float(barW - 2) * (1.0f - ratio)), mh - 2, 0, GColor<float>(0, 0, 0, a), kWhite,
                  BOX_STYLE_PLAIN);
        break;
      }
      case STAT_IMAGE: {
        if (!HasTexture(stat.mText)) break;
        const GColor<float> colour(def.mColor.r, def.mColor.g, def.mColor.b, def.mColor.a * a);
        if (def.mWidth >= 1 && def.mHeight >= 1) {
          canvas.DrawSpriteRect(sx * float(def.mX - def.mWidth / 2), sy * float(def.mY - def.mHeight / 2), stat.mText,
                                sx * float(def.mWidth), sy * float(def.mHeight), colour, 0.0f);
        } else {
          const float iw = stat.mText.mWidth * def.mScale, ih = stat.mText.mHeight * def.mScale;
          canvas.DrawSpriteRect(sx * float(def.mX - Trunc(iw) / 2), sy * float(def.mY - Trunc(ih) / 2), stat.mText, iw,
                                ih, colour, 0.0f);
        }
        break;
      }
      case STAT_RATING: {
        if (!HasTexture(mRatingIcons[0]) || !HasTexture(mRatingIcons[1]) || !(stat.mRating.mCount > 0.0f)) break;
        const float count = stat.mRating.mCount, value = stat.mRating.mValue, reference = stat.mRating.mReference;
        const float each = float(def.mWidth) / count;
        for (s32 j = 0; float(j) < count && j < kMaxRatingIcons; ++j) {
          const gfxGuiSpriteDesc* icon = float(j) < value ? &mRatingIcons[0] : &mRatingIcons[1];
          if (HasTexture(mRatingIcons[2]) && reference <= float(j) && float(j) < value) icon = &mRatingIcons[2];
          if (HasTexture(mRatingIcons[3]) && value <= float(j) && float(j) < reference) icon = &mRatingIcons[3];
          canvas.DrawSpriteRect(sx * (float(def.mX) + float(j) * each), y, *icon, sx * each, sy * float(def.mHeight),
                                faded, 0.0f);
        }
        break;
      }
      default: {
        if (!HasTexture(stat.mText)) break;
        float dy = 0.0f;
        if (def.mVAlign == TEXT_VALIGN_BOTTOM) dy = float(stat.mTextBoxHeight - descender);
        else if (def.mVAlign == TEXT_VALIGN_MIDDLE)
          dy = float(stat.mTextBoxHeight) * 0.5f + float((ascender - descender) / 2);
        else if (def.mVAlign == TEXT_VALIGN_TOP) dy = float(-ascender);
        canvas.DrawSpriteAt(x, sy * (float(def.mY) + dy), stat.mText, faded, 0.0f);
        break;
      }
    }
  }
  for (const TItemDisplay::TButton& button : display.mButtons) {
    if (button.mLayer != layer) continue;
    if (HasTexture(button.mImage))
      canvas.DrawSpriteRect(sx * float(button.mX), sy * float(button.mY), button.mImage, sx * float(button.mWidth),
                            sy * float(button.mHeight), faded, 0.0f);
    if (HasTexture(button.mText))
      canvas.DrawSpriteAt(sx * float(button.mTextX), sy * float(button.mTextY), button.mText, faded, 0.0f);
  }
}

s32 CInformationDisplay::HitTest(s32 x, s32 y, s32& localX, s32& localY) const {
  THitInput input;
  input.mMode = Mode();
  input.mOffset = Finite(GetAnimatedFloat(PROP_OFFSET));
  input.mDrawOffset = Finite(GetAnimatedFloat(PROP_DRAW_OFFSET));
  const TScales scales = Scales();
  input.mScaleX = scales.mSx, input.mScaleY = scales.mSy;
  input.mBoundWidth = scales.mBw, input.mBoundHeight = scales.mBh;
  input.mItemWidth = Finite(GetFloat(PROP_ITEM_WIDTH));
  input.mItemHeight = Finite(GetFloat(PROP_ITEM_HEIGHT));
  input.mSizes = mSizes.empty() ? nullptr : &mSizes[0];
  input.mSizeCount = mSizes.size();
  return infodisplay::HitTest(input, x, y, localX, localY);
}

float CInformationDisplay::SnapOffset(float p) const {
  return infodisplay::SnapOffset(p, Mode(), GetBool(PROP_DISABLE_SNAP), mSizes.empty() ? nullptr : &mSizes[0],
                                 mSizes.size());
}

// ---- touches ----

void CInformationDisplay::SetSelectedOption(s32 index) { SetFloat(PROP_SELECTED_OPTION, float(u32(index))); }

const char* CInformationDisplay::ActionOf(IInformationProvider* provider) {
  const char* action = provider ? provider->GetText(NS("action")) : nullptr;
  return action && action[0] ? action : nullptr;
}

void CInformationDisplay::ComputeLimits() {
  TScrollInput input;
  input.mMode = Mode();
  input.mScaleX = mScaleX, input.mScaleY = mScaleY;
  input.mWidth = mSize.x, input.mHeight = mSize.y;
  input.mItemWidth = Finite(GetFloat(PROP_ITEM_WIDTH));
  input.mItemHeight = Finite(GetFloat(PROP_ITEM_HEIGHT));
  input.mRowsToHide = Trunc(Finite(GetFloat(PROP_ROWS_TO_HIDE)));
  IInformationProvider* provider = mProvider.Get();
  input.mCount = provider ? provider->GetCount() : 0;
  input.mSizes = mSizes.empty() ? nullptr : &mSizes[0];
  input.mSizeCount = mSizes.size();
  const TScrollLimits limits = ComputeScrollLimits(input);
  mMinOffset = limits.mMinimum;
  mMaxOffset = limits.mMaximum;
}

float CInformationDisplay::Clamp(float offset) const {
  if (!(offset >= mMinOffset)) offset = mMinOffset;
  if (offset > mMaxOffset) offset = mMaxOffset;
  return offset;
}

bool CInformationDisplay::OnTouchDown(s32 x, s32 y, const void*) {
  mPressY = y;
  if (!GetBool(PROP_INTERACTIVE)) return false;
  const s32 mode = Mode();
  s32 d = 0, lx = x, ly = y;
  if (mItems.size() >= 2) d = HitTest(x, y, lx, ly);
  if (d >= 0 && u32(d) < mItems.size() && mItems[u32(d)]) {
    // The single item takes the first button under the touch, a grid the last.
    TPressedButton hit;
    const float ux = mScaleX != 0.0f ? float(lx) / mScaleX : 0.0f, uy = mScaleY != 0.0f ? float(ly) / mScaleY : 0.0f;
    for (const TTemplate* tmpl : mItems[u32(d)]->mTemplates) {
      for (u32 j = 0; j < tmpl->mButtons.size(); ++j) {
        const TButton& b = tmpl->mButtons[j];
        if (ux < float(b.mX) || ux > float(s64(b.mX) + b.mWidth) || uy < float(b.mY) || uy > float(s64(b.mY) + b.mHeight))
          continue;
        hit.mTemplate = s32(tmpl - &mTemplates[0]);
        hit.mItem = d;
        hit.mButton = s32(j);
        if (mode == MODE_SINGLE) break;
      }
      if (hit.IsSet() && mode == MODE_SINGLE) break;
    }
    if (hit.IsSet()) {
      mPressed = hit;
      RebuildNow(d);
      Invalidate();
      if (mode == MODE_SINGLE) return true;
    }
  }
  if (mode == MODE_SINGLE) return false;
  IInformationProvider* provider = mProvider.Get();
  if (!GetBool(PROP_AUTO_HIGHLIGHT)) {
    mCountdown = kPressHighlightUpdates;
    mSelection.mSelected = d;
    // -1 (no item under the touch) is no item of the provider: nothing is reported.
    if (provider && d >= 0 && d < provider->GetCount()) {
      provider->SetHighlightObject(d);
      if (IInformationProvider* linked = mLinked.Get()) linked->MarkChanged();
    }
    if (mSelection.mSelected != mSelection.mPreviousSelected &&
        GetHashString(PROP_SELECTION_MODE) == NS("iconchange")) {
      Discard(mSelection.mPreviousSelected);
      Discard(mSelection.mSelected);
      mSelection.mPreviousSelected = mSelection.mSelected;
    }
    SetSelectedOption(mSelection.mSelected);
  }
  mPressing = true;
  mDragDistance = 0.0f;
  mTouchStartX = mLastTouchX = x;
  mTouchStartY = mLastTouchY = y;
  mOffsetAtPress = Finite(GetAnimatedFloat(PROP_OFFSET)) * mScaleX;
  // Every write of "offset" is in layout units: the pixel offset goes back through the scale.
  SetFloat(PROP_OFFSET, mScaleX != 0.0f ? mOffsetAtPress / mScaleX : 0.0f);
  SetFloatAnimation(PROP_OFFSET, gui::kCurveBezier, 750);
  mVelocityX = mVelocityY = 0.0f;
  ComputeLimits();
  Invalidate();
  if (GetBool(PROP_AUTO_RAISE_ACTION) && !GetBool(PROP_ON_RELEASE) && provider) {
    provider->SetCurrentItem(mSelection.mSelected);
    if (const char* action = ActionOf(provider)) SendAction(NS(action));
  }
  return true;
}

bool CInformationDisplay::OnTouchMove(s32 x, s32 y, const void*) {
  if (mTapDistance == 0.0f || mSlideSpeedFactor == 0.0f) {
    CDeviceProfiles* profiles = CDeviceProfiles::Get();
    float dpi = profiles && profiles->IsLoaded() ? profiles->GetScreenDpi() : 0.0f;
    if (!(dpi > 0.0f)) dpi = float(sal::GetScreenDpi());
    if (mTapDistance == 0.0f) mTapDistance = TapDistance(dpi);
    const CGameParams* params = CGameParams::Get();
    if (mSlideSpeedFactor == 0.0f)
      mSlideSpeedFactor = SlideSpeedFactor(params ? params->GetParam(STAT_SLIDING_FACTOR) : 0.0f, dpi);
  }
  if (!GetBool(PROP_INTERACTIVE) || !mPressing) return false;
  const float dx = float(x - mLastTouchX), dy = float(y - mLastTouchY);
  mDragDistance += std::sqrt(dx * dx + dy * dy);
  const float factor = Finite(GetFloat(PROP_SLIDING_SPEED_FACTOR)) * mSlideSpeedFactor;
  mVelocityX = dx * factor;
  mVelocityY = dy * factor;
  mLastTouchX = x;
  mLastTouchY = y;
  if (mPressed.IsSet()) {
    if (mDragDistance < mTapDistance) return true;
    const s32 item = mPressed.mItem;
    mPressed = TPressedButton();
    RebuildNow(item);
  }
  const s32 mode = Mode();
  const float moved = mode == MODE_HORIZONTAL_GRID ? float(x - mTouchStartX) : float(y - mTouchStartY);
  const float offset = Clamp(mOffsetAtPress + moved);
  if (GetBool(PROP_SCROLLABLE) && mScaleX != 0.0f) {
    AnimateFloat(PROP_OFFSET, offset / mScaleX);
    SetFloat(PROP_OFFSET, offset / mScaleX);
  }
  Invalidate();
  if (GetBool(PROP_MOVE_ALERT)) SendAction(NS(mPressY < y ? "DOWN_DIRECTION" : "UP_DIRECTION"));
  return true;
}

bool CInformationDisplay::PickSelected() {
  IInformationProvider* provider = mProvider.Get();
  bool sent = false;
  // The picked entry is the provider's before "onclick" goes out: a menu's select trigger reads the
  // highlighted and current entry, which must be the one under the finger or the keys' selection.
  const s32 selected = mSelection.mSelected;
  provider->SetHighlightObject(selected);
  provider->SetCurrentItem(selected);
  if (IInformationProvider* linked = mLinked.Get()) linked->MarkChanged();
  SetSelectedOption(selected);
  Discard(mSelection.mPreviousSelected);
  Discard(selected);
  mSelection.mPreviousSelected = selected;
  const NS onclick = GetHashString(PROP_ONCLICK);
  if (!onclick.IsEmpty()) {
    SendAction(onclick);
    sent = true;
    // The action's listeners may have taken the provider away (a menu closing on its click).
    if (mProvider.Get() != provider) {
      Invalidate();
      return sent;
    }
  }
  if (GetBool(PROP_AUTO_RAISE_ACTION) && GetBool(PROP_ON_RELEASE)) {
    provider->SetCurrentItem(selected);
    if (const char* action = ActionOf(provider)) {
      SendAction(NS(action));
      sent = true;
    }
  }
  Invalidate();
  return sent;
}

bool CInformationDisplay::OnTouchUp(s32 x, s32 y, const void*) {
  if (!GetBool(PROP_INTERACTIVE)) return false;
  if (!GetBool(PROP_AUTO_RAISE_ACTION) && GetBool(PROP_MOVE_ALERT)) SendAction(NS("ALL_OFF"));
  if (mPressed.IsSet()) {
    NS action;
    if (u32(mPressed.mTemplate) < mTemplates.size()) {
      const TTemplate& tmpl = mTemplates[u32(mPressed.mTemplate)];
      if (u32(mPressed.mButton) < tmpl.mButtons.size()) action = tmpl.mButtons[u32(mPressed.mButton)].mAction;
    }
    const s32 item = mPressed.mItem;
    mPressed = TPressedButton();
    RebuildNow(item);
    Invalidate();
    SetFloat(PROP_OFFSET, GetAnimatedFloat(PROP_OFFSET));
    mPressing = false;
    SendAction(action);
    return true;
  }
  if (!mPressing) return false;
  IInformationProvider* provider = mProvider.Get();
  if (mDragDistance <= mTapDistance) {
    mCountdown = 0;
    if (GetBool(PROP_AUTO_HIGHLIGHT) || !provider) {
      Invalidate();
    } else if (mSelection.mSelected >= 0 && mSelection.mSelected < provider->GetCount()) {
      if (PickSelected()) {
        mPressing = false;
        return true;
      }
    } else {
      Invalidate();
    }
  }
  const s32 mode = Mode();
  float target = 0.0f;
  if (mode == MODE_HORIZONTAL_GRID) {
    float u = SnapOffset(Clamp(mOffsetAtPress + mVelocityX + float(x - mTouchStartX)));
    if (GetBool(PROP_AUTO_HIGHLIGHT) && std::fabs(mVelocityX) <= 10.0f) {
      double sum = 0.0;
      for (s32 i = 0; i < mSelection.mSelected && u32(i) < mSizes.size(); ++i) sum += mSizes[u32(i)].x;
      u = float(-sum);
    }
    target = Finite(GetFloat(PROP_OUT_OFFSET)) + u;
  } else {
    const float g = Clamp(mOffsetAtPress + float(y - mTouchStartY));
    target = SnapOffset(Clamp(mOffsetAtPress + mVelocityY + float(y - mTouchStartY)));
    const float out = Finite(GetFloat(PROP_OUT_OFFSET));
    if (out != -1.0f && g == mMinOffset) target += out;
  }
  SetFloatAnimation(PROP_OFFSET, gui::kCurveBezier, 750);
  if (GetBool(PROP_SCROLLABLE) && mScaleX != 0.0f) AnimateFloat(PROP_OFFSET, target / mScaleX);
  mPressing = false;
  return true;
}

bool CInformationDisplay::OnTouchOver(s32 x, s32 y, const void* touch) {
  if (x < 0 || y < 0) return false;
  if (!GetBool(PROP_INTERACTIVE) || !IsPressed()) return false;
  return mPressing ? OnTouchMove(x, y, touch) : OnTouchDown(x, y, touch);
}

// ---- keys ----

void CInformationDisplay::Select(s32 index) {
  IInformationProvider* provider = mProvider.Get();
  if (!provider) return;
  const bool iconChange = GetHashString(PROP_SELECTION_MODE) == NS("iconchange");
  if (iconChange) {
    Discard(mSelection.mSelected);
    Discard(index);
  }
  mSelection.mSelected = mSelection.mPreviousSelected = index;
  provider->SetHighlightObject(index);
  if (IInformationProvider* linked = mLinked.Get()) linked->MarkChanged();
  SetSelectedOption(index);
  // Scrolled just enough to show the item's line.
  const s32 mode = Mode();
  if (mode == MODE_SINGLE || !GetBool(PROP_SCROLLABLE) || !mPlaced || mPlacedPerLine < 1) {
    Invalidate();
    return;
  }
  const bool across = mode == MODE_HORIZONTAL_GRID;
  const u32 line = u32(index / mPlacedPerLine);
  if (line + 1 >= mLineStarts.size()) {
    Invalidate();
    return;
  }
  const float scale = across ? mScaleX : mScaleY;
  const float extent = across ? mSize.x * mScaleX : mSize.y * mScaleY;
  const float offset = Finite(GetFloat(PROP_OFFSET)) * mScaleX;
  const float d0 = Finite(GetFloat(PROP_DRAW_OFFSET));
  const float start = d0 + offset + float(mLineStarts[line]);
  const float stop = d0 + offset + float(mLineStarts[line + 1]);
  float by = 0.0f;
  if (start < 0.0f) by = -start;
  else if (stop > extent) by = extent - stop;
  if (by != 0.0f && scale != 0.0f) {
    AnimateFloat(PROP_OFFSET, (offset + by) / mScaleX);
    SetFloat(PROP_OFFSET, (offset + by) / mScaleX);
  }
  Invalidate();
}

bool CInformationDisplay::OnKeyDown(s32 code) {
  const s32 mode = Mode();
  if (!GetBool(PROP_INTERACTIVE) || GetBool(PROP_AUTO_HIGHLIGHT) || mode == MODE_SINGLE) return false;
  IInformationProvider* provider = mProvider.Get();
  const s32 count = provider ? provider->GetCount() : 0;
  const s32 selected = mSelection.mSelected;
  const bool any = selected >= 0 && selected < count;
  if (code == KEY_OK || code == KEY_OK2) {
    if (!any) return false;
    mCountdown = 0;
    PickSelected();
    return true;
  }
  const bool vertical = mode == MODE_VERTICAL_GRID;
  const s32 back = vertical ? KEY_UP : KEY_LEFT, on = vertical ? KEY_DOWN : KEY_RIGHT;
  if (code != back && code != on) return false;
  const s32 to = !any ? 0 : code == back ? selected - 1 : selected + 1;
  if (to < 0 || to >= count) return false;
  Select(to);
  return true;
}

}  // namespace qoz::game
