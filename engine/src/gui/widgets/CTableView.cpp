#include "gui/widgets/CTableView.h"

#include <cmath>

#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "gui/CGuiSystem.h"
#include "gui/CText.h"
#include "gui/GuiStyle.h"
#include "gut/CGameDataQuery.h"
#include "qot/mem/CreateObjects.h"
#include "sal/crt.h"

namespace qoz::gui {

namespace {
using NS = qot::HashStringNS;

// A query made for one question and never registered with the manager: nothing to unbind.
struct TIndexQuery : CGameDataQuery {
  TIndexQuery(IGameDataProvider* provider, const NS& name, u32 index) {
    mProvider = provider;
    mKey = name;
    mData = index;
  }
  ~TIndexQuery() { mProvider = nullptr; }
};

u32 ToUnsigned(float v) {
  if (!(v > 0.0f)) return 0;
  return v >= 4294967040.0f ? 0xFFFFFFFFu : u32(v);
}

u32 Round(double v) { return v <= 0.0 ? 0u : v >= 4294967295.0 ? 0xFFFFFFFFu : u32(v + 0.5); }
}  // namespace

CControl* CTableView::Make() { return cfg::CreateObject<CTableView>(0); }

void CTableView::RegisterProperties() {
  RegisterBaseProperties();
  const auto colour = [](float r, float g, float b, float a) { return GColor<float>(r, g, b, a); };
  RegisterProperty(kFont, NS("font"), 0.0f, false, kCurveBezier, 1000);
  RegisterProperty(kTitleFont, NS("titlefont"), -1.0f, false, kCurveBezier, 1000);
  RegisterProperty(kOuterBorder, NS("outerborder"), 2.0f, false, kCurveBezier, 1000);
  RegisterProperty(kInnerBorder, NS("innerborder"), 1.0f, false, kCurveBezier, 1000);
  RegisterProperty(kBgColor, NS("bgcolor"), colour(1, 1, 1, 0.6f), false, kCurveBezier, 1000);
  RegisterProperty(kBorderColor, NS("bordercolor"), colour(0, 0, 0, 1), false, kCurveBezier, 1000);
  RegisterProperty(kTextColor, NS("textcolor"), colour(0, 0, 0, 1), false, kCurveBezier, 1000);
  RegisterProperty(kTitleBgColor, NS("titlebgcolor"), colour(0, 0, 0, 1), false, kCurveBezier, 1000);
  RegisterProperty(kTitleTextColor, NS("titletextcolor"), colour(1, 1, 1, 1), false, kCurveBezier, 1000);
  RegisterProperty(kTableProvider, NS("tableprovider"), NS(""), false, kCurveBezier, 1000);
  RegisterProperty(kInnerMargin, NS("innermargin"), 2.0f, false, kCurveBezier, 1000);
  RegisterProperty(kVirtualHeight, NS("virtualheight"), 0.0f, false, kCurveBezier, 1000);
  RegisterProperty(kOffset, NS("offset"), 0.0f, false, kCurveBezier, 1000);
  RegisterProperty(kSelectedOption, NS("selectedoption"), 0.0f, false, kCurveBezier, 1000);
  RegisterProperty(kOnSelect, NS("onselect"), NS(""), false, kCurveBezier, 1000);
  RegisterProperty(kUseSelection, NS("useselection"), false, false, kCurveBezier, 1000);
  RegisterProperty(kSelectedBgColor, NS("selectedbgcolor"), colour(0, 0, 0, 1), false, kCurveBezier, 1000);
  RegisterProperty(kSelectedColor, NS("selectedcolor"), colour(1, 1, 1, 1), false, kCurveBezier, 1000);
  RegisterProperty(kVAlign, NS("valign"), NS("top"), false, kCurveBezier, 1000);
  RegisterProperty(kTextOffsetY, NS("textoffsety"), 0.0f, false, kCurveBezier, 1000);
  RegisterProperty(kSingleLine, NS("singleline"), false, false, kCurveBezier, 1000);
  RegisterProperty(kRows, NS("rows"), 0.0f, false, kCurveBezier, 1000);
  RegisterProperty(kColumns, NS("columns"), 0.0f, false, kCurveBezier, 1000);
  RegisterProperty(kTitleRows, NS("titlerows"), 0.0f, false, kCurveBezier, 1000);
  RegisterProperty(kBgColor2, NS("bgcolor2"), colour(0.6f, 0.6f, 0.6f, 0.6f), false, kCurveBezier, 1000);
  RegisterProperty(kTextColor2, NS("textcolor2"), colour(0, 0, 0, 1), false, kCurveBezier, 1000);
  RegisterProperty(kAlign, NS("align"), NS(""), false, kCurveBezier, 1000);
  RegisterProperty(kColumnWidth, NS("columnwidth"), NS(""), false, kCurveBezier, 1000);
}

void CTableView::OnPropertiesRegistered() { SetAnimationMode(kOffset, kCurveBezier, 250); }

void CTableView::Init(const resLock& entry, CContext* context, CGameDataManager* data) {
  CControl::Init(entry, context, data);
  SetBoolProperty(kPropFocusable, true);
  mCells.clear();
  mLayoutNeeded = true;
  BindProvider();
}

// Looked up by name at every use: a provider that left the manager is never reached afterwards.
void CTableView::BindProvider() {
  const NS name = GetHashStringProperty(kTableProvider);
  CContext* context = GetContext();
  CGameDataManager* data = context && context->mSystem ? context->mSystem->GetGameDataManager() : nullptr;
  IGameDataProvider* found = name.IsEmpty() || !data ? nullptr : data->FindProvider(name);
  const bool fresh = found && found != mProvider;
  mProvider = found;
  if (fresh) RebuildCells();
}

const char* CTableView::TextOf(const NS& name, u32 index) const {
  if (!mProvider || name.IsEmpty()) return "";
  const TIndexQuery query(mProvider, name, index);
  const char* text = mProvider->GetString(query);
  return text ? text : "";
}

float CTableView::NumberOf(const NS& name, u32 index) const {
  if (!mProvider || name.IsEmpty()) return 0.0f;
  const TIndexQuery query(mProvider, name, index);
  return mProvider->GetFloat(query);
}

void CTableView::RebuildCells() {
  mRows = ToUnsigned(GetFloatProperty(kRows));
  mColumns = ToUnsigned(GetFloatProperty(kColumns));
  mTitleRows = ToUnsigned(GetFloatProperty(kTitleRows));
  if (u64(mRows) * mColumns > kMaxCells) mRows = mColumns = 0;
  if (mTitleRows > mRows) mTitleRows = mRows;
  mTitleCells = mTitleRows * mColumns;
  mCells.clear();
  mCells.resize(mRows * mColumns);
  for (u32 k = 0; k < mCells.size(); ++k) mCells[k].mText = TextOf(NS("cell"), k);
  mProviderStamp = mProvider ? mProvider->GetChangeStamp() : 0;
  mLayoutNeeded = true;
}

s32 CTableView::CellAlignment(u32 index) const {
  const NS name = GetHashStringProperty(kAlign);
  if (name.IsEmpty()) return kAlignLeft;
  const char* a = TextOf(name, index);
  return sal::StrICmp(a, "left") == 0 ? kAlignLeft : sal::StrICmp(a, "right") == 0 ? kAlignRight : kAlignCentre;
}

s32 CTableView::CellFont(u32 index) const {
  const s32 body = SaturateToInt(GetFloatProperty(kFont));
  if (index >= mTitleCells) return body;
  const float title = GetFloatProperty(kTitleFont);
  return title == -1.0f ? body : SaturateToInt(title);
}

float CTableView::BorderWidth() const {
  return GetColorProperty(kBorderColor).a == 0.0f ? 0.0f : std::trunc(GetFloatProperty(kOuterBorder));
}

void CTableView::FitColumns(dtl::vector<u32>& widths, const dtl::vector<bool>& fixed, s64 available) {
  const u32 n = widths.size();
  if (n == 0) return;
  if (available < 0) available = 0;
  u64 sum = 0, fixedTotal = 0;
  for (u32 i = 0; i < n; ++i) {
    sum += widths[i];
    if (fixed[i]) fixedTotal += widths[i];
  }
  if (u64(available) < sum && fixedTotal > 0) {
    // Only free columns before the last shrink; sum > fixed total here unless all are fixed.
    if (sum == fixedTotal) return;
    const double scale = double(available - s64(fixedTotal)) / double(sum - fixedTotal);
    for (u32 i = 0; i + 1 < n; ++i)
      if (!fixed[i]) widths[i] = Round(scale * double(widths[i]));
    return;
  }
  // Nothing measured at all: the columns share the width evenly instead of dividing by zero.
  s64 left = available;
  for (u32 i = 0; i + 1 < n; ++i) {
    widths[i] = sum == 0 ? u32(available / n) : Round(double(available) / double(sum) * double(widths[i]));
    left -= widths[i];
  }
  widths[n - 1] = left > 0 ? u32(left) : 0;
}

void CTableView::LayOut() {
  if (mRows == 0 || mColumns == 0) {
    mColumnWidths.clear();
    mRowHeights.clear();
    mLayoutNeeded = false;
    return;
  }
  float W = 0, H = 0;
  GetCurrentSize(W, H);
  CContext* context = GetContext();
  CFontManager* fonts = context && context->mSystem ? context->mSystem->GetFontManager() : nullptr;
  mColumnWidths.clear();
  mColumnWidths.resize(mColumns, 0u);
  mRowHeights.clear();
  mRowHeights.resize(mRows, 0u);
  dtl::vector<bool> fixed;
  fixed.resize(mColumns, false);
  const NS widthName = GetHashStringProperty(kColumnWidth);
  for (u32 i = 0; i < mColumns; ++i) {
    mColumnWidths[i] = widthName.IsEmpty() ? 0u : ToUnsigned(NumberOf(widthName, i));
    fixed[i] = mColumnWidths[i] != 0;
  }
  const float t = GetColorProperty(kBorderColor).a == 0.0f ? 0.0f : 2.0f * GetFloatProperty(kOuterBorder);
  const float m = 2.0f * GetFloatProperty(kInnerMargin);
  const float ib = GetFloatProperty(kInnerBorder);
  double avail = std::trunc(double(W) - double(t) - double(mColumns) * double(m));
  if (mColumns >= 2) avail -= std::trunc(double(ib) * double(mColumns - 1));
  const s64 available = std::isfinite(avail) ? s64(avail < -1e15 ? -1e15 : avail > 1e15 ? 1e15 : avail) : 0;
  const s32 boxW = W > 0.0f && W < 1e7f ? s32(W) : 0, boxH = H > 0.0f && H < 1e7f ? s32(H) : 0;
  CTextRenderer renderer;
  for (u32 k = 0; k < mCells.size(); ++k) {
    const u32 column = k % mColumns;
    if (fixed[column] || mCells[k].mText.empty()) continue;
    renderer.SetStyle(fonts, CellFont(k), GColor<float>(1, 1, 1, 1), GColor<float>(0, 0, 0, 1));
    if (!renderer.LayOut(mCells[k].mText.c_str(), boxW, boxH, CellAlignment(k), 0)) continue;
    const u32 width = u32(renderer.GetRenderedWidth() > 0 ? renderer.GetRenderedWidth() : 0);
    if (width > mColumnWidths[column]) mColumnWidths[column] = width;
  }
  FitColumns(mColumnWidths, fixed, available);
  for (u32 k = 0; k < mCells.size(); ++k) {
    TCell& cell = mCells[k];
    cell.mImage = gfxGuiSpriteDesc();
    cell.mTextWidth = cell.mTextHeight = 0;
    if (cell.mText.empty()) continue;
    const u32 cw = mColumnWidths[k % mColumns];
    renderer.SetStyle(fonts, CellFont(k), GColor<float>(1, 1, 1, 1), GColor<float>(0, 0, 0, 1));
    if (!renderer.LayOut(cell.mText.c_str(), cw < 0x7FFFFFFFu ? s32(cw) : 0x7FFFFFFF, boxH, CellAlignment(k), 0))
      continue;
    cell.mImage = renderer.MakeSprite();
    cell.mTextWidth = renderer.GetRenderedWidth();
    cell.mTextHeight = renderer.GetRenderedHeight();
    const u32 row = k / mColumns;
    if (cell.mTextHeight > 0 && u32(cell.mTextHeight) > mRowHeights[row]) mRowHeights[row] = u32(cell.mTextHeight);
  }
  float c = t;
  for (u32 i = 0; i < mRows; ++i) c += m + float(mRowHeights[i]) + (i > 0 ? std::trunc(ib) : 0.0f);
  SetFloatProperty(kVirtualHeight, c, false);
  if (GetBoolProperty(kSingleLine)) {
    const float option = GetFloatProperty(kSelectedOption);
    mSelectedRow = s32(option > -2147483648.0f && option < 2147483647.0f ? option : -1.0f);
    SetFloatProperty(kOffset, float(mRowHeights[0]) * option, true);
  }
  mLayoutNeeded = false;
}

void CTableView::Draw(CCanvas& canvas) {
  canvas.Clear();
  canvas.SetMode(1);
  BindProvider();
  if (mProvider && mProvider->GetChangeStamp() != mProviderStamp) RebuildCells();
  if (mProvider && mLayoutNeeded) LayOut();
  float W = 0, H = 0;
  GetCurrentSize(W, H);
  const float o = GetCurrentFloatProperty(kOffset), im = GetFloatProperty(kInnerMargin);
  const float ib = GetFloatProperty(kInnerBorder), b = BorderWidth(), vh = GetFloatProperty(kVirtualHeight);
  const GColor<float> border = GetColorProperty(kBorderColor);
  if (mCells.empty() || mRowHeights.size() != mRows || mColumnWidths.size() != mColumns) {
    // An empty table: only the lines of the body's top and the content's bottom.
    canvas.DrawRect(0.0f, -o, W, b, border);
    canvas.DrawRect(0.0f, vh - o - b, W, b, border);
    return;
  }
  float h = 0.0f;
  for (u32 i = 0; i < mTitleRows; ++i) h += 2.0f * im + float(mRowHeights[i]) + (i > 0 ? ib : 0.0f);
  canvas.DrawRect(0.0f, h - o, W, b, border);
  canvas.DrawRect(0.0f, vh - o - b, W, b, border);
  const bool single = GetBoolProperty(kSingleLine), selection = GetBoolProperty(kUseSelection);
  const NS valign = GetHashStringProperty(kVAlign);
  float y = vh - o - b;
  if (single) y += H * 0.5f - float(mRowHeights[0]) / 2.0f;
  for (u32 i = mRows; i-- > 0;) {
    const float rowH = float(mRowHeights[i]);
    const float g = 2.0f * im + rowH;
    y -= g;
    const bool title = i < mTitleRows;
    const float position = title ? y + o : y;
    if (g + position >= 0.0f && position < H) {
      canvas.DrawRect(0.0f, position, W, g, border);
      if (i > 0) canvas.DrawRect(0.0f, position - ib, W, ib, border);
      GColor<float> back, text;
      if (title) back = GetColorProperty(kTitleBgColor), text = GetColorProperty(kTitleTextColor);
      else if (selection && s32(i) == mSelectedRow)
        back = GetColorProperty(kSelectedBgColor), text = GetColorProperty(kSelectedColor);
      else if (((i - mTitleRows) & 1) == 0) back = GetColorProperty(kBgColor), text = GetColorProperty(kTextColor);
      else back = GetColorProperty(kBgColor2), text = GetColorProperty(kTextColor2);
      if (title && selection && s32(i) == mSelectedRow) text = GetColorProperty(kSelectedColor);
      float x = b;
      for (u32 c = 0; c < mColumns; ++c) {
        const TCell& cell = mCells[c + mColumns * i];
        const float cw = float(mColumnWidths[c]);
        canvas.DrawRect(x, position, 2.0f * im + cw, g, back);
        if (!cell.mImage.mTexture.IsEmpty()) {
          const float th = float(cell.mTextHeight);
          float ty = valign == NS("middle")   ? position + std::floor(im + float(mRowHeights[i] / 2) - th * 0.5f)
                     : valign == NS("bottom") ? position + std::floor(im + rowH - th)
                                              : position + std::floor(im);
          if (!title) ty += GetFloatProperty(kTextOffsetY);
          if (th > rowH) ty -= (th - rowH) * 0.5f + 2.0f;
          canvas.DrawSpriteAt(x + im, ty, cell.mImage, text, 0.0f);
        }
        x += ib + 2.0f * im + cw;
      }
    }
    y -= ib;
  }
  if (mTitleRows > 0) canvas.DrawRect(0.0f, 0.0f, W, b, border);
}

void CTableView::Tick() {
  BindProvider();
  if (mProvider && mProvider->GetChangeStamp() != mProviderStamp) Invalidate();
  mVelocity *= 0.15f;
  if (float(mSelectedRow) != GetFloatProperty(kSelectedOption))
    SetFloatProperty(kSelectedOption, float(mSelectedRow), false);
}

s32 CTableView::RowAt(float y) const {
  if (mRowHeights.size() != mRows) return -1;
  const float o = GetCurrentFloatProperty(kOffset), im = GetFloatProperty(kInnerMargin);
  const float ib = GetFloatProperty(kInnerBorder);
  float l = GetFloatProperty(kVirtualHeight) - o - BorderWidth();
  // Rows are drawn from the last up, so where a scrolled body row lies under a title row the title,
  // drawn later, is what the touch meets: the last row found wins.
  s32 found = -1;
  for (u32 i = mRows; i-- > 0;) {
    const float g = 2.0f * im + float(mRowHeights[i]);
    l -= g;
    const float position = i < mTitleRows ? l + o : l;
    if (y >= position && y < position + g) found = s32(i);
    l -= ib;
  }
  return found;
}

bool CTableView::OnTouchDown(s32 x, s32 y, const void* touch) {
  CControl::OnTouchDown(x, y, touch);
  float W = 0, H = 0;
  GetCurrentSize(W, H);
  mScrollable = H < GetFloatProperty(kVirtualHeight);
  if (mScrollable) {
    mDownY = mLastY = float(y);
    mVelocity = 0.0f;
    mTravel = 0.0f;
    mDragStart = GetCurrentFloatProperty(kOffset);
    SetFloatProperty(kOffset, mDragStart, true);
  }
  if (!GetBoolProperty(kUseSelection)) return true;
  mSelectedRow = RowAt(float(y));
  Invalidate();
  return true;
}

void CTableView::ClampTarget(float& target) const {
  float W = 0, H = 0;
  GetCurrentSize(W, H);
  const float vh = GetFloatProperty(kVirtualHeight);
  const float top = GetBoolProperty(kSingleLine) ? vh - float(mRowHeights.empty() ? 0u : mRowHeights[0]) : vh - H;
  target = target > top ? top : target;
  target = target < 0.0f ? 0.0f : target;
}

bool CTableView::OnTouchMove(s32 x, s32 y, const void* touch) {
  CControl::OnTouchMove(x, y, touch);
  if (!mScrollable) return false;
  float W = 0, H = 0;
  GetCurrentSize(W, H);
  const float vh = GetFloatProperty(kVirtualHeight);
  float offset = mDragStart + (mDownY - float(y));
  if (GetBoolProperty(kSingleLine)) {
    ClampTarget(offset);
  } else {
    const float top = vh - H + kOverscroll;
    offset = offset > top ? top : offset;
    offset = offset < -kOverscroll ? -kOverscroll : offset;
  }
  SetFloatProperty(kOffset, offset, true);
  mVelocity += mLastY - float(y);
  mTravel += std::fabs(mLastY - float(y));
  mLastY = float(y);
  mSelectedRow = -1;
  return true;
}

bool CTableView::OnTouchUp(s32 x, s32 y, const void* touch) {
  CControl::OnTouchUp(x, y, touch);
  if (!mScrollable) return false;
  float W = 0, H = 0;
  GetCurrentSize(W, H);
  const float current = GetCurrentFloatProperty(kOffset), vh = GetFloatProperty(kVirtualHeight);
  float target = current;
  if (std::fabs(mVelocity) > 2.0f) target += 30.0f * mVelocity;
  SetAnimationMode(kOffset, kCurveBezier, current < 0.0f || current > vh - H ? 250 : 1500);
  ClampTarget(target);
  if (GetBoolProperty(kSingleLine)) {
    const float span = vh - float(mRowHeights.empty() ? 0u : mRowHeights[0]);
    const float row = span > 0.0f ? target / span * float(mRows) : 0.0f;
    mSelectedRow = s32(row < 2147483647.0f ? row : 0.0f);
  }
  SetFloatProperty(kOffset, target, false);
  return true;
}

bool CTableView::OnTap(s32, s32, const void*) {
  const NS action = GetHashStringProperty(kOnSelect);
  if (mSelectedRow < 0 || action.IsEmpty()) return false;
  FireAction(action);
  return true;
}

void CTableView::CollectActions(dtl::vector<NS>& names) {
  const NS action = GetHashStringProperty(kOnSelect);
  if (!action.IsEmpty()) names.push_back(action);
}

void CTableView::CollectActionProperties(dtl::vector<s32>& indices) { indices.push_back(kOnSelect); }

}  // namespace qoz::gui
