#include "gui/widgets/CInformationDisplay.h"

#include <algorithm>
#include <cmath>

#include "gui/CAssetManager.h"
#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "gui/CControlFactory.h"
#include "gui/CGuiSystem.h"
#include "gui/GuiStyle.h"
#include "gui/widgets/CTableView.h"
#include "gui/widgets/IInformationProvider.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"

namespace qoz::gui {

namespace {
using NS = qot::HashStringNS;

float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }
}  // namespace

void RegisterDataWidgets(CControlFactory* factory) {
  if (!factory) return;
  factory->RegisterBuiltInType(NS("informationdisplay"), &CInformationDisplay::Make);
  factory->RegisterBuiltInType(NS("tableview"), &CTableView::Make);
}

CControl* CInformationDisplay::Make() { return cfg::CreateObject<CInformationDisplay>(0); }

CInformationDisplay::CInformationDisplay() = default;

CInformationDisplay::~CInformationDisplay() {
  for (TItemDisplay* d : mDisplays) DestroyDisplay(d);
  for (TTemplate* t : mTemplates) cfg::DestroyObject(0, t);
}

void CInformationDisplay::RegisterProperties() {
  RegisterBaseProperties();
  RegisterProperty(kProvider, NS("provider"), NS(""), false, kCurveBezier, 1000);
  RegisterProperty(kFont, NS("font"), 0.0f, false, kCurveBezier, 1000);
  RegisterProperty(kItemWidth, NS("itemwidth"), 0.0f, false, kCurveBezier, 1000);
  RegisterProperty(kItemHeight, NS("itemheight"), 0.0f, false, kCurveBezier, 1000);
  RegisterProperty(kMode, NS("mode"), NS(""), false, kCurveBezier, 1000);
  RegisterProperty(kOffset, NS("offset"), 0.0f, true, kCurveBezier, 750);
  RegisterProperty(kDrawOffset, NS("drawoffset"), 0.0f, false, kCurveBezier, 1000);
  RegisterProperty(kOnClick, NS("onclick"), NS(""), false, kCurveBezier, 1000);
  RegisterProperty(kRatingOn, NS("rating_icon_on"), NS(""), false, kCurveBezier, 1000);
  RegisterProperty(kRatingOff, NS("rating_icon_off"), NS(""), false, kCurveBezier, 1000);
  RegisterProperty(kRatingOver, NS("rating_icon_over"), NS(""), false, kCurveBezier, 1000);
  RegisterProperty(kRatingUnder, NS("rating_icon_under"), NS(""), false, kCurveBezier, 1000);
  RegisterProperty(kSelectionMode, NS("selectionmode"), NS(""), false, kCurveBezier, 1000);
  RegisterProperty(kSelectedOption, NS("selectedoption"), -1.0f, false, kCurveBezier, 1000);
  RegisterProperty(kAutoHighlight, NS("autohighlight"), false, false, kCurveBezier, 1000);
  RegisterProperty(kScrollable, NS("scrollable"), true, false, kCurveBezier, 1000);
  RegisterProperty(kReferenceProvider, NS("reference_provider"), NS(""), false, kCurveBezier, 1000);
  RegisterProperty(kAutoResetScroll, NS("autoresetscroll"), true, false, kCurveBezier, 1000);
  RegisterProperty(kAutoRaiseAction, NS("autoraiseaction"), false, false, kCurveBezier, 1000);
  RegisterProperty(kInteractive, NS("interactive"), true, false, kCurveBezier, 1000);
}

s32 CInformationDisplay::Grid() const {
  const NS mode = GetHashStringProperty(kMode);
  return mode == NS("horizontalgrid") ? kHorizontalGrid : mode == NS("verticalgrid") ? kVerticalGrid : kSingle;
}

void CInformationDisplay::Init(const resLock& entry, CContext* context, CGameDataManager* data) {
  CControl::Init(entry, context, data);
  SetBoolProperty(kPropFocusable, true);
  const resLock one = entry.DictFind("template");
  if (one.GetType() == res::TYPE_DICT)
    if (TTemplate* t = ParseTemplate(one, this, mLowest, mHighest)) mTemplates.push_back(t);
  const resLock many = entry.DictFind("templates");
  for (u32 i = 0; many.GetType() == res::TYPE_ARRAY && i < many.GetSize(); ++i) {
    const resLock d = many.Item(i);
    if (d.GetType() != res::TYPE_DICT) continue;
    if (TTemplate* t = ParseTemplate(d, this, mLowest, mHighest)) mTemplates.push_back(t);
  }
  CollectLayers();
  GetCurrentSize(mReferenceWidth, mReferenceHeight);
  const s32 option = SaturateToInt(GetFloatProperty(kSelectedOption));
  mScrollTo = option < 0 ? 0 : option;
  ResolveProviders();
  mPending = mApplied = mProvider ? mProvider->GetHighlightObject() : 0;
  // A layout's "selectedoption" is where the selection starts while the provider has none.
  if (mProvider && mPending == -1 && option >= 0 && option < mProvider->GetCount()) {
    SelectItem(option);
    mPending = mApplied = option;
  }
  if (GetBoolProperty(kAutoResetScroll)) mScrollTo = mPending;
  Rebuild();
}

// The layers drawn are those some element uses, and the highest (so that a cell with no element
// still has one, where the selection's rim goes): the layers between them hold nothing, and a layout may number them as far apart as it likes without
// making every frame walk the numbers in between.
void CInformationDisplay::CollectLayers() {
  mLayers.clear();
  for (const TTemplate* t : mTemplates) {
    for (const TBox& b : t->mBoxes) mLayers.push_back(b.mLayer);
    for (const TTemplate::TIcon& i : t->mIcons) mLayers.push_back(i.mLayer);
    for (const TTemplate::TStat& st : t->mStats) mLayers.push_back(st.mLayer);
    for (const TButton& b : t->mButtons) mLayers.push_back(b.mLayer);
  }
  mLayers.push_back(mHighest);
  std::sort(mLayers.begin(), mLayers.end());
  mLayers.resize(u32(std::unique(mLayers.begin(), mLayers.end()) - mLayers.begin()));
}

// Looked up again at every use: a provider that left the registry (destroyed, replaced) is never
// reached through a pointer kept from before.
void CInformationDisplay::ResolveProviders() {
  const NS name = GetHashStringProperty(kProvider), reference = GetHashStringProperty(kReferenceProvider);
  IInformationProvider* found = name.IsEmpty() ? nullptr : IInformationProvider::Find(name);
  // A provider left the registry since the last look: another may now live at the remembered address.
  const u32 generation = IInformationProvider::GetRegistryGeneration();
  if (generation != mSeenGeneration) {
    mSeenGeneration = generation;
    mLastProvider = nullptr;
  }
  // A provider found for the first time, or another one under the name, is other data whatever its
  // stamp says: its items get their own slots.
  if (found && found != mLastProvider) {
    mLastProvider = found;
    mRebuild = true;
  }
  mProvider = found;
  mReference = reference.IsEmpty() ? nullptr : IInformationProvider::Find(reference);
}

void CInformationDisplay::Rebuild() {
  static const u32 kRatingProps[4] = {kRatingOn, kRatingOff, kRatingOver, kRatingUnder};
  CContext* context = GetContext();
  for (u32 i = 0; i < 4; ++i) {
    const NS file = GetHashStringProperty(kRatingProps[i]);
    mRating[i] = gfxGuiSpriteDesc();
    if (!file.IsEmpty() && context && context->mAssets)
      mRating[i] = context->mAssets->GetSprite(resFileId(file.c_str()));
  }
  for (TItemDisplay* d : mDisplays) DestroyDisplay(d);
  mDisplays.clear();
  mBuilt.clear();
  const s32 count = Grid() != kSingle && mProvider ? mProvider->GetCount() : 1;
  if (count > 0) mDisplays.resize(u32(count), nullptr);
  mRebuild = false;
}

CInformationDisplay::TEnvironment CInformationDisplay::Environment() const {
  TEnvironment env;
  env.mProvider = mProvider;
  env.mReference = mReference;
  CContext* context = GetContext();
  env.mFonts = context && context->mSystem ? context->mSystem->GetFontManager() : nullptr;
  env.mOwner = const_cast<CInformationDisplay*>(this);
  env.mGrid = Grid() != kSingle;
  env.mFont = SaturateToInt(GetFloatProperty(kFont));
  env.mPendingSelection = mPending;
  return env;
}

void CInformationDisplay::DestroySlot(s32 item) {
  if (item < 0 || u32(item) >= mDisplays.size() || !mDisplays[u32(item)]) return;
  DestroyDisplay(mDisplays[u32(item)]);
  mDisplays[u32(item)] = nullptr;
  // Eviction keeps the list to a few views' worth of items, so this walk is short.
  for (u32 i = 0; i < mBuilt.size(); ++i)
    if (mBuilt[i] == item) {
      mBuilt[i] = mBuilt[mBuilt.size() - 1];
      mBuilt.pop_back();
      break;
    }
}

void CInformationDisplay::RebuildSlot(s32 item) {
  DestroySlot(item);
  if (item < 0 || u32(item) >= mDisplays.size()) return;
  mDisplays[u32(item)] = BuildDisplay(item, mTemplates, Environment());
  if (mDisplays[u32(item)]) {
    mBuilt.push_back(item);
    ++mBuilds;
  }
}

void CInformationDisplay::SelectItem(s32 item) {
  if (mProvider) mProvider->SetHighlightObject(item);
  if (mReference) mReference->MarkChanged();
}

void CInformationDisplay::Synchronise() {
  ResolveProviders();
  const bool autoHighlight = GetBoolProperty(kAutoHighlight);
  // The provider moved its highlight itself (an item chosen from outside the view): the view follows.
  if (mProvider && mProvider->IsHighlightChanged()) {
    mProvider->SetHighlightChanged(false);
    const s32 highlighted = mProvider->GetHighlightObject();
    if (GetHashStringProperty(kSelectionMode) == NS("iconchange")) {
      DestroySlot(mApplied);
      DestroySlot(highlighted);
    }
    mPending = mApplied = mScrollTo = highlighted;
    SetFloatProperty(kSelectedOption, float(highlighted), true);
    Invalidate();
  } else if (!autoHighlight && mPending != mApplied && mPending != -1 && mProvider) {
    SelectItem(mPending);
    if (GetHashStringProperty(kSelectionMode) == NS("iconchange")) {
      DestroySlot(mApplied);
      DestroySlot(mPending);
    }
    mApplied = mPending;
  }
  if (mProvider && mProvider->GetChangeStamp() != mSeenStamp) {
    mSeenStamp = mProvider->GetChangeStamp();
    mRebuild = true;
    if (!autoHighlight && GetBoolProperty(kAutoResetScroll)) SetFloatProperty(kOffset, 0.0f, true);
    else if (mPending != mProvider->GetHighlightObject()) mScrollTo = mProvider->GetHighlightObject();
  }
  if (mRebuild) Invalidate();
}

void CInformationDisplay::Tick() {
  if (mCountdown != 0 && --mCountdown == 0 && mPending != -1) Invalidate();
  Synchronise();
}

void CInformationDisplay::Scale(float& w, float& h, float& sx, float& sy) const {
  w = h = 0.0f;
  GetCurrentSize(w, h);
  sx = mReferenceWidth > 0.0f ? w / mReferenceWidth : 1.0f;
  sy = mReferenceHeight > 0.0f ? h / mReferenceHeight : 1.0f;
}

void CInformationDisplay::CellSize(float sx, float sy, float& cw, float& ch) const {
  float w = 0, h = 0;
  GetCurrentSize(w, h);
  const float iw = GetFloatProperty(kItemWidth), ih = GetFloatProperty(kItemHeight);
  cw = iw > 0.0f ? sx * iw : w;
  ch = ih > 0.0f ? sy * ih : h;
}

void CInformationDisplay::DrawHighlight(void* user, CCanvas& canvas, s32 layer) {
  auto* self = static_cast<CInformationDisplay*>(user);
  // Over the lowest layer's boxes: the frames of higher layers (a picked entry's) draw over the rim.
  if (self->mDrawingItem != self->mPending || self->mCountdown != 0) return;
  if (self->mLayers.empty() || layer != self->mLayers[0]) return;
  if (self->GetHashStringProperty(kSelectionMode) != NS("highlight")) return;
  const float w = self->mCellW, h = self->mCellH, rw = self->mRimW, rh = self->mRimH;
  if (kHighlightFillAlpha > 0.0f) canvas.DrawRect(0.0f, 0.0f, w, h, GColor<float>(1, 1, 1, kHighlightFillAlpha));
  const GColor<float> rim(1, 1, 1, 1);
  canvas.DrawRect(0.0f, 0.0f, w, rh, rim);
  canvas.DrawRect(0.0f, h - rh, w, rh, rim);
  canvas.DrawRect(0.0f, rh, rw, h - 2.0f * rh, rim);
  canvas.DrawRect(w - rw, rh, rw, h - 2.0f * rh, rim);
}

void CInformationDisplay::Draw(CCanvas& canvas) {
  Synchronise();
  canvas.Clear();
  if (!mProvider) return;
  if (mRebuild) Rebuild();
  mApplied = mProvider->GetHighlightObject();
  float w, h, sx, sy;
  Scale(w, h, sx, sy);
  float cw, ch;
  CellSize(sx, sy, cw, ch);
  if (!(cw > 0.0f) || !(ch > 0.0f) || !std::isfinite(cw) || !std::isfinite(ch)) return;
  mCellW = cw, mCellH = ch;
  mRimW = std::min(kHighlightRim * sx, 0.5f * cw), mRimH = std::min(kHighlightRim * sy, 0.5f * ch);
  const s32 grid = Grid();
  const bool horizontal = grid == kHorizontalGrid;
  const s32 count = mProvider->GetCount();
  const s32 slots = s32(mDisplays.size());
  float s = sx * GetCurrentFloatProperty(kOffset);
  // A cell larger than the control still makes one per line (never zero, which would divide).
  s32 n = SaturateToInt(horizontal ? h / ch : w / cw);
  if (n < 1) n = 1;
  // More cells per line than items (or slots) places nothing differently, and keeps the line sums in
  // range.
  const s32 most = slots > count ? slots : count;
  if (most > 0 && n > most) n = most;
  if (mScrollTo >= 0 && mScrollTo < count) {
    const float pitch = horizontal ? cw : ch;
    s = -(pitch * float(mScrollTo / n));
    if (GetBoolProperty(kScrollable)) SetFloatProperty(kOffset, s / (horizontal ? sx : sy), true);
  }
  mScrollTo = -1;
  const float drawOffset = GetFloatProperty(kDrawOffset);
  if (mKeepVisible >= 0 && mKeepVisible < count && GetBoolProperty(kScrollable)) {
    const float pitch = horizontal ? cw : ch, extent = horizontal ? w : h;
    const float start = drawOffset + s + pitch * float(mKeepVisible / n);
    const float by = start < 0.0f ? -start : start + pitch > extent ? extent - (start + pitch) : 0.0f;
    if (by != 0.0f) {
      s += by;
      SetFloatProperty(kOffset, s / (horizontal ? sx : sy), true);
    }
  }
  mKeepVisible = -1;
  const float base = drawOffset + s;

  TDrawEnvironment env;
  env.mSx = sx, env.mSy = sy;
  env.mAlpha = GetCurrentFloatProperty(kPropAlpha);
  env.mHeight = h;
  env.mFont = SaturateToInt(GetFloatProperty(kFont));
  CContext* context = GetContext();
  env.mFonts = context && context->mSystem ? context->mSystem->GetFontManager() : nullptr;
  for (u32 i = 0; i < 4; ++i) env.mRating[i] = &mRating[i];
  env.mHighlight = &DrawHighlight;
  env.mUser = this;

  const float clipMinX = canvas.GetClipMinX(), clipMinY = canvas.GetClipMinY();
  const float clipMaxX = canvas.GetClipMaxX(), clipMaxY = canvas.GetClipMaxY();
  // Only the lines that can meet the clip are walked: the cost follows the view, not the list.
  const float pitch = horizontal ? cw : ch;
  const float lo = horizontal ? clipMinX : clipMinY, hi = horizontal ? clipMaxX : clipMaxY;
  const s32 lines = slots > 0 ? s32((s64(slots) + n - 1) / n) : 0;
  float firstLine = std::floor((lo - base) / pitch), lastLine = std::floor((hi - base) / pitch);
  firstLine = Clamp(firstLine, 0.0f, float(lines));
  lastLine = Clamp(lastLine, -1.0f, float(lines - 1));
  const s32 first = s32(firstLine) * n;
  const s32 last = lastLine < firstLine ? first - 1 : (s32(lastLine) + 1) * n - 1;
  const bool autoHighlight = GetBoolProperty(kAutoHighlight);
  const bool iconChange = GetHashStringProperty(kSelectionMode) == NS("iconchange");
  for (s32 k = first; k <= last && k < slots; ++k) {
    const float cx = horizontal ? base + float(k / n) * cw : float(k % n) * cw;
    const float cy = horizontal ? float(k % n) * ch : base + float(k / n) * ch;
    const float minX = (clipMinX > cx ? clipMinX : cx) - cx, minY = (clipMinY > cy ? clipMinY : cy) - cy;
    const float maxX = (clipMaxX < cx + cw - 1.0f ? clipMaxX : cx + cw - 1.0f) - cx;
    const float maxY = (clipMaxY < cy + ch - 1.0f ? clipMaxY : cy + ch - 1.0f) - cy;
    if (minX > maxX || minY > maxY) continue;
    if (autoHighlight && grid != kSingle) {
      const bool centred = horizontal ? (cx < w * 0.5f && w * 0.5f < cx + cw) : (cy < h * 0.5f && h * 0.5f < cy + ch);
      if (centred && !(mPending == k && mApplied == k)) {
        if (iconChange && mApplied != k) {
          DestroySlot(mApplied);
          DestroySlot(k);
        }
        mPending = mApplied = k;
        SelectItem(k);
        SetFloatProperty(kSelectedOption, float(k), true);
      }
    }
    if (!mDisplays[u32(k)]) RebuildSlot(k);
    TItemDisplay* display = mDisplays[u32(k)];
    if (!display) continue;
    if (!canvas.PushClip(canvas.GetOriginX() + cx, canvas.GetOriginY() + cy, minX, minY, maxX, maxY)) continue;
    mDrawingItem = k;
    for (s32 layer : mLayers) DrawDisplayLayer(*display, layer, canvas, env);
    mDrawingItem = -1;
    canvas.PopClip();
    if (grid != kSingle && k < count) mProvider->OnItemVisible(k);
  }
  Evict(first, last < slots ? last : slots - 1, n);
  if (mPending >= 0 && mPending < count) mProvider->SetCurrentItem(mPending);
}

void CInformationDisplay::Evict(s32 firstVisible, s32 lastVisible, s32 perLine) {
  // A view's worth of items is kept either side, so scrolling back and forth a little builds nothing;
  // a pressed button's item keeps its display until the press ends.
  const s64 margin = s64(lastVisible) - firstVisible + 1 + perLine;
  u32 kept = 0;
  for (u32 i = 0; i < mBuilt.size(); ++i) {
    const s32 item = mBuilt[i];
    if ((item >= firstVisible - margin && item <= lastVisible + margin) || item == mPressed.mItem) {
      mBuilt[kept++] = item;
      continue;
    }
    DestroyDisplay(mDisplays[u32(item)]);
    mDisplays[u32(item)] = nullptr;
  }
  mBuilt.resize(kept);
}

s32 CInformationDisplay::HitItem(s32 px, s32 py, float& cellX, float& cellY) const {
  float w, h, sx, sy;
  Scale(w, h, sx, sy);
  float fw, fh;
  CellSize(sx, sy, fw, fh);
  const s32 cw = SaturateToInt(fw), ch = SaturateToInt(fh);
  if (cw <= 0 || ch <= 0) return -1;
  const s32 s = SaturateToInt(sx * GetCurrentFloatProperty(kOffset) + GetFloatProperty(kDrawOffset));
  s64 item;
  if (Grid() == kHorizontalGrid) {
    s32 n = SaturateToInt(h) / ch;
    if (n < 1) n = 1;
    const s64 along = s64(px) - s;
    const s64 column = (along < 0 ? 0 : along) / cw;
    const s64 row = s64(py < 0 ? 0 : py > n * ch - 1 ? n * ch - 1 : py) / ch;
    item = row + s64(n) * column;
    cellX = float(s64(px) - (s + column * cw)), cellY = float(s64(py) - row * ch);
  } else {
    s32 n = SaturateToInt(w) / cw;
    if (n < 1) n = 1;
    const s64 column = s64(px < 0 ? 0 : px > n * cw - 1 ? n * cw - 1 : px) / cw;
    const s64 along = s64(py) - s;
    const s64 row = (along < 0 ? 0 : along) / ch;
    item = column + s64(n) * row;
    cellX = float(s64(px) - column * cw), cellY = float(s64(py) - (s + row * ch));
  }
  return item >= s64(mDisplays.size()) ? -1 : s32(item);
}

void CInformationDisplay::ReleaseButton() {
  if (!mPressed.mTemplate) return;
  if (mPressed.mButton >= 0 && u32(mPressed.mButton) < mPressed.mTemplate->mButtons.size())
    mPressed.mTemplate->mButtons[u32(mPressed.mButton)].mPressed = false;
  const s32 item = mPressed.mItem;
  mPressed = TPressed();
  RebuildSlot(item);
  Invalidate();
}

bool CInformationDisplay::OnTouchDown(s32 px, s32 py, const void* touch) {
  if (!GetBoolProperty(kInteractive)) return false;
  CControl::OnTouchDown(px, py, touch);
  ResolveProviders();
  const bool grid = Grid() != kSingle;
  float cellX = float(px), cellY = float(py);
  const s32 item = mDisplays.size() >= 2 ? HitItem(px, py, cellX, cellY) : 0;
  float w, h, sx, sy;
  Scale(w, h, sx, sy);
  if (item >= 0 && u32(item) < mDisplays.size() && mDisplays[u32(item)]) {
    const float bx = cellX / sx, by = cellY / sy;
    // The display's buttons in template order: the template holds the pressed flag.
    const dtl::vector<TTemplate*> templates = mDisplays[u32(item)]->mTemplates;
    for (TTemplate* t : templates) {
      for (u32 j = 0; j < t->mButtons.size(); ++j) {
        TButton& b = t->mButtons[j];
        if (bx < float(b.mX) || bx > float(b.mX + b.mWidth) || by < float(b.mY) || by > float(b.mY + b.mHeight))
          continue;
        b.mPressed = true;
        mPressed.mTemplate = t, mPressed.mItem = item, mPressed.mButton = s32(j);
        RebuildSlot(item);
        Invalidate();
        if (!grid) {
          // The touch is followed without scrolling, so a drag can still take the press back.
          const float here = sx * GetCurrentFloatProperty(kOffset);
          mTouch = TTouch{true, float(px), float(py), float(px), float(py), 0.0f, here, here, here};
          return true;
        }
      }
    }
  }
  if (!grid) return false;
  const s32 count = mProvider ? mProvider->GetCount() : 0;
  if (!GetBoolProperty(kAutoHighlight)) {
    mCountdown = 3;
    mPending = item;
    if (item >= 0 && item < count) TakeSelection(item);
    SetFloatProperty(kSelectedOption, float(item), true);
  }
  float cwf, chf;
  CellSize(sx, sy, cwf, chf);
  const bool horizontal = Grid() == kHorizontalGrid;
  s32 n = horizontal ? (SaturateToInt(chf) > 0 ? SaturateToInt(h) / SaturateToInt(chf) : 1)
                     : (SaturateToInt(cwf) > 0 ? SaturateToInt(w) / SaturateToInt(cwf) : 1);
  if (n < 1) n = 1;
  s32 lines = count > 0 ? s32((s64(count) + n - 1) / n) : 1;
  if (lines < 1) lines = 1;
  const float pitch = float(SaturateToInt(horizontal ? cwf : chf));
  mTouch.mActive = true;
  mTouch.mDistance = 0.0f;
  mTouch.mStartX = mTouch.mLastX = float(px);
  mTouch.mStartY = mTouch.mLastY = float(py);
  mTouch.mScrollStart = sx * GetCurrentFloatProperty(kOffset);
  mTouch.mRangeMin = -(pitch * float(lines - 1)) - pitch * 0.25f;
  mTouch.mRangeMax = pitch * 0.25f;
  return true;
}

bool CInformationDisplay::OnTouchMove(s32 px, s32 py, const void* touch) {
  if (!GetBoolProperty(kInteractive)) return false;
  CControl::OnTouchMove(px, py, touch);
  if (!mTouch.mActive) return false;
  const float dx = float(px) - mTouch.mLastX, dy = float(py) - mTouch.mLastY;
  mTouch.mDistance += std::sqrt(dx * dx + dy * dy);
  mTouch.mLastX = float(px), mTouch.mLastY = float(py);
  if (mPressed.mTemplate) {
    if (mTouch.mDistance < kTapTravel) return true;
    ReleaseButton();
  }
  const bool horizontal = Grid() == kHorizontalGrid;
  const float p = Clamp(mTouch.mScrollStart + (horizontal ? float(px) - mTouch.mStartX : float(py) - mTouch.mStartY),
                        mTouch.mRangeMin, mTouch.mRangeMax);
  float w, h, sx, sy;
  Scale(w, h, sx, sy);
  if (GetBoolProperty(kScrollable)) SetFloatProperty(kOffset, p / sx, true);
  return true;
}

bool CInformationDisplay::OnTouchUp(s32 px, s32 py, const void* touch) {
  if (!GetBoolProperty(kInteractive)) return false;
  CControl::OnTouchUp(px, py, touch);
  ResolveProviders();
  if (mPressed.mTemplate) {
    const s32 button = mPressed.mButton;
    const NS action = button >= 0 && u32(button) < mPressed.mTemplate->mButtons.size()
                          ? mPressed.mTemplate->mButtons[u32(button)].mAction
                          : NS();
    ReleaseButton();
    mTouch.mActive = false;
    if (!action.IsEmpty()) FireAction(action);
    return true;
  }
  if (!mTouch.mActive) return false;
  mTouch.mActive = false;
  float w, h, sx, sy;
  Scale(w, h, sx, sy);
  if (mTouch.mDistance <= kTapTravel) {
    mCountdown = 0;
    const s32 count = mProvider ? mProvider->GetCount() : 0;
    if (!GetBoolProperty(kAutoHighlight) && mPending >= 0 && mPending < count) PickPending();
    return true;
  }
  const bool horizontal = Grid() == kHorizontalGrid;
  float cw, ch;
  CellSize(sx, sy, cw, ch);
  const float pitch = horizontal ? (cw > 0.0f ? cw : w) : (ch > 0.0f ? ch : h);
  const float p = Clamp(mTouch.mScrollStart + (horizontal ? float(px) - mTouch.mStartX : float(py) - mTouch.mStartY),
                        mTouch.mRangeMin, mTouch.mRangeMax);
  if (GetBoolProperty(kScrollable) && pitch > 0.0f) {
    const float q = p - pitch * 0.5f;
    SetFloatProperty(kOffset, (q - std::fmod(q, pitch)) / sx, false);
  }
  return true;
}

void CInformationDisplay::PickPending() {
  const s32 pending = mPending;
  const NS onclick = GetHashStringProperty(kOnClick);
  if (!onclick.IsEmpty()) {
    FireAction(onclick);
    // The action's listeners may have freed or replaced the providers (a menu closed on it).
    ResolveProviders();
  }
  SelectItem(pending);
  SetFloatProperty(kSelectedOption, float(pending), true);
  DestroySlot(mApplied);
  DestroySlot(pending);
  mApplied = pending;
  Invalidate();
  if (GetBoolProperty(kAutoRaiseAction) && mProvider) {
    mProvider->SetCurrentItem(pending);
    const char* action = mProvider->GetText(NS("action"));
    if (action && action[0]) FireAction(NS(action));
  }
}

void CInformationDisplay::TakeSelection(s32 item) {
  SelectItem(item);
  if (GetHashStringProperty(kSelectionMode) == NS("iconchange") && mApplied != item) {
    DestroySlot(mApplied);
    DestroySlot(item);
  }
  mApplied = item;
}

void CInformationDisplay::MoveSelection(s32 item) {
  mCountdown = 0;
  mPending = item;
  TakeSelection(item);
  SetFloatProperty(kSelectedOption, float(item), true);
  mKeepVisible = item;
  Invalidate();
}

bool CInformationDisplay::OnKeyDown(s32 code) {
  // The key codes of the arrows and of the confirming keys, as the label menus read them.
  enum : s32 { kKeyUp = 12, kKeyDown = 13, kKeyLeft = 14, kKeyRight = 15, kKeyConfirm = 16, kKeyConfirm2 = 19 };
  const s32 grid = Grid();
  if (!GetBoolProperty(kInteractive) || GetBoolProperty(kAutoHighlight) || grid == kSingle) return false;
  ResolveProviders();
  const s32 count = mProvider ? mProvider->GetCount() : 0;
  const bool selected = mPending >= 0 && mPending < count;
  if (code == kKeyConfirm || code == kKeyConfirm2) {
    if (!selected) return false;
    mCountdown = 0;
    PickPending();
    return true;
  }
  const bool vertical = grid == kVerticalGrid;
  const s32 back = vertical ? kKeyUp : kKeyLeft, on = vertical ? kKeyDown : kKeyRight;
  if (code != back && code != on) return false;
  const s32 to = !selected ? 0 : code == back ? mPending - 1 : mPending + 1;
  if (to < 0 || to >= count) return false;
  MoveSelection(to);
  return true;
}

bool CInformationDisplay::OnTouchOver(s32 x, s32 y, const void* touch) {
  if (!GetBoolProperty(kInteractive) || x < 0 || y < 0) return false;
  return mTouch.mActive ? OnTouchMove(x, y, touch) : OnTouchDown(x, y, touch);
}

void CInformationDisplay::CollectActions(dtl::vector<NS>& names) {
  const NS onclick = GetHashStringProperty(kOnClick);
  if (!onclick.IsEmpty()) names.push_back(onclick);
  for (const TTemplate* t : mTemplates)
    for (const TButton& b : t->mButtons)
      if (!b.mAction.IsEmpty()) names.push_back(b.mAction);
}

void CInformationDisplay::CollectActionProperties(dtl::vector<s32>& indices) { indices.push_back(kOnClick); }

}  // namespace qoz::gui
