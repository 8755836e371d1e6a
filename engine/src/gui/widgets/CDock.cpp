#include "gui/widgets/CDock.h"

#include <cmath>

#include "gui/CAssetManager.h"
#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "qot/dtl/algorithm.h"
#include "qot/mem/CreateObjects.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"

namespace qoz::gui {

namespace {
using NS = qot::HashStringNS;

// Far beyond any real row, it keeps a zero-width slot step (no separation, pictures without size)
// from looping for ever.
constexpr u32 kMaxSlots = 1024;

// Truncation toward zero that stays defined for any float (selections wrap, so only the low part
// matters, and values that large are not reached by turning).
s32 Trunc(float v) {
  if (!(v == v)) return 0;
  if (v > 1e9f) return 1000000000;
  if (v < -1e9f) return -1000000000;
  return s32(v);
}

float Lerp(float a, float b, float t) { return (1.0f - t) * a + t * b; }
}  // namespace

CControl* CDock::Make() { return cfg::CreateObject<CDock>(0); }

void CDock::RegisterProperties() {
  RegisterBaseProperties();
  RegisterProperty(kSelectedOption, NS("selectedoption"), 0.0f, true, kCurveBezier, 250);
  RegisterProperty(kSeparation, NS("separation"), 16.0f, false, kCurveBezier, 1000);
  RegisterProperty(kWrapAround, NS("wraparround"), true, false, kCurveBezier, 1000);
  RegisterProperty(kSmallSize, NS("smallsize"), 0.5f, false, kCurveBezier, 1000);
  RegisterProperty(kVAlign, NS("valign"), NS("middle"), false, kCurveBezier, 1000);
}

void CDock::Init(const resLock& entry, CContext* context, CGameDataManager* data) {
  CControl::Init(entry, context, data);
  SetBoolProperty(kPropFocusable, true);
  LoadItems(entry.DictFind("items"));
}

void CDock::LoadItems(const resLock& items) {
  mFiles.clear();
  mSprites.clear();
  mSlotsBuilt = false;
  if (items.GetType() != res::TYPE_ARRAY) return;
  CContext* context = GetContext();
  for (u32 i = 0; i < items.GetSize(); ++i) {
    const resFileId file = items.Item(i).AsFileId(resFileId());
    gfxGuiSpriteDesc sprite;
    if (context && context->mAssets && !file.IsEmpty()) sprite = context->mAssets->GetSprite(file);
    sprite.mOffsetX = sprite.mWidth * 0.5f;
    sprite.mOffsetY = sprite.mHeight * 0.5f;
    mFiles.push_back(file);
    mSprites.push_back(sprite);
  }
}

void CDock::SaveItems(res::CEditResRef& entry) const {
  res::EditRes* tree = entry.GetRes();
  if (!tree) return;
  res::CEditResRef items = tree->NewCell(res::TYPE_ARRAY);
  for (const resFileId& file : mFiles) items.Add(file);
  entry.AddPairCell(NS("items"), items);
}

u32 CDock::Wrap(s32 index) const {
  const s32 n = s32(mSprites.size());
  if (n == 0) return 0;
  const s32 r = index % n;
  return u32(r < 0 ? r + n : r);
}

void CDock::GetItemSize(s32 index, float& width, float& height) const {
  width = height = 0.0f;
  if (mSprites.empty()) return;
  const gfxGuiSpriteDesc& sprite = mSprites[Wrap(index)];
  width = sprite.mWidth;
  height = sprite.mHeight;
}

void CDock::BuildSlots() {
  float W = 0, H = 0;
  GetCurrentSize(W, H);
  const bool changed = !mSlotsBuilt || W != mBuiltWidth || H != mBuiltHeight || IsPropertyChanged(kSeparation) ||
                       IsPropertyChanged(kVAlign) || IsPropertyChanged(kSmallSize);
  if (!changed) return;
  ClearPropertyChanged(kSeparation);
  ClearPropertyChanged(kVAlign);
  ClearPropertyChanged(kSmallSize);
  mBuiltWidth = W;
  mBuiltHeight = H;
  mSlotsBuilt = true;
  mSlots.clear();

  float w = 0, h = 0;
  GetItemSize(0, w, h);
  const float sep = GetFloatProperty(kSeparation), small = GetFloatProperty(kSmallSize);
  const NS valign = GetHashStringProperty(kVAlign);
  const float v = valign == NS("middle") ? 1.0f : valign == NS("bottom") ? 2.0f : 0.0f;
  const float k = w / W;
  mSlots.push_back(TTableItem{W / 2 - w / 2, v * (H - h) / 2, w, h, 1.0f, 0, 1.0f});
  float r = W / 2 + sep + w, l = W / 2 - (sep + w);
  for (s32 m = 1; r < W && l > 0 && mSlots.size() + 2 <= kMaxSlots; ++m) {
    float b = 1.0f - k * float(m);
    if (!(b > small)) b = small;
    const float sw = w * b, sh = h * b, y = v * (H - sh) / 2;
    mSlots.push_back(TTableItem{r - sw / 2, y, sw, sh, b, m, 1.0f});
    mSlots.push_back(TTableItem{l - sw / 2, y, sw, sh, b, -m, 1.0f});
    const float step = sep + sw;
    if (!(step > 0.0f)) break;
    r += step;
    l -= step;
  }
  dtl::heap_sort(mSlots.begin(), mSlots.end(), [](const TTableItem& a, const TTableItem& b) { return a.mX < b.mX; });
  mSlots.front().mAlpha = 0.0f;
  mSlots.back().mAlpha = 0.0f;
}

const dtl::vector<CDock::TTableItem>& CDock::GetSlots() {
  BuildSlots();
  return mSlots;
}

const dtl::vector<CDock::TRenderItem>& CDock::ComputeRenderList() {
  mRender.clear();
  if (mSprites.empty()) return mRender;
  BuildSlots();
  const float s = GetCurrentFloatProperty(kSelectedOption);
  s32 n = Trunc(GetFloatProperty(kSelectedOption));
  float t = float(n) - s;
  if (t < 0.0f) {
    t += 1.0f;
    n += 1;
  }
  const s32 count = s32(mSprites.size());
  const bool wrap = GetBoolProperty(kWrapAround);
  for (u32 j = 0; j + 1 < mSlots.size(); ++j) {
    s32 index = mSlots[j].mOffset + n;
    if (wrap) index = s32(Wrap(index));
    if (index < 0 || index >= count) continue;
    const TTableItem &a = mSlots[j], &b = mSlots[j + 1];
    mRender.push_back(TRenderItem{Lerp(a.mX, b.mX, t), Lerp(a.mY, b.mY, t), Lerp(a.mWidth, b.mWidth, t),
                                  Lerp(a.mHeight, b.mHeight, t), Lerp(a.mScale, b.mScale, t), index,
                                  Lerp(a.mAlpha, b.mAlpha, t)});
  }
  // Smallest first, so the centre item is drawn last, on top of its neighbours.
  dtl::heap_sort(mRender.begin(), mRender.end(),
                 [](const TRenderItem& a, const TRenderItem& b) { return a.mScale < b.mScale; });
  return mRender;
}

void CDock::Draw(CCanvas& canvas) {
  canvas.Clear();
  canvas.SetMode(1);
  if (mSprites.empty()) return;
  ComputeRenderList();
  for (const TRenderItem& item : mRender) {
    if (!canvas.PushClipRelative(item.mX, item.mY, 0.0f, 0.0f, item.mWidth, item.mHeight)) continue;
    DrawItem(u32(item.mIndex), canvas, item.mWidth, item.mHeight, item.mAlpha);
    canvas.PopClip();
  }
}

void CDock::DrawItem(u32 index, CCanvas& canvas, float width, float height, float alpha) {
  if (index >= mSprites.size()) return;
  const float a = alpha * GetCurrentFloatProperty(kPropAlpha);
  canvas.DrawSprite(mSprites[index], width / 2, height / 2, width, height, GColor<float>(1, 1, 1, a), 0.0f);
}

bool CDock::OnTouchMove(s32 x, s32 y, const void* touch) {
  float px = 0, py = 0;
  GetTouchPoint(px, py);
  float w = 0, h = 0;
  float c = GetCurrentFloatProperty(kSelectedOption);
  GetItemSize(Trunc(c), w, h);
  // Without a picture width the drag has no scale: the row stays where it is.
  if (w > 0.0f) {
    c += (float(x) - px) / w * -2.0f;
    const float last = float(mSprites.size()) - 1.0f;
    if (GetBoolProperty(kWrapAround) || (c >= 0.0f && c <= last)) {
      const s32 target = Trunc(c > 0.0f ? c + 0.5f : c - 0.5f);
      if (target != Trunc(GetFloatProperty(kSelectedOption))) SetFloatProperty(kSelectedOption, float(target), false);
      SetCurrentFloatProperty(kSelectedOption, c);
    }
  }
  CControl::OnTouchMove(x, y, touch);
  return true;
}

bool CDock::OnTouchUp(s32 x, s32 y, const void* touch) {
  float dx = 0, dy = 0;
  GetTouchDownPoint(dx, dy);
  const float moved = std::fabs(float(x) - dx);
  const float v = moved > 5.0f ? std::round(GetCurrentFloatProperty(kSelectedOption))
                               : std::round(GetFloatProperty(kSelectedOption));
  SetFloatProperty(kSelectedOption, v, false);
  CControl::OnTouchUp(x, y, touch);
  return true;
}

bool CDock::OnKeyDown(s32 code) {
  const bool wrap = GetBoolProperty(kWrapAround);
  const float target = GetFloatProperty(kSelectedOption);
  if (code == kKeyLeft) {
    if (wrap || target - 1.0f >= 0.0f) SetFloatProperty(kSelectedOption, target - 1.0f, false);
    return true;
  }
  if (code == kKeyRight) {
    if (wrap || target + 1.0f < float(mSprites.size())) SetFloatProperty(kSelectedOption, target + 1.0f, false);
    return true;
  }
  return false;
}

}  // namespace qoz::gui
