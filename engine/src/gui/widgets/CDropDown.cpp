#include "gui/widgets/CDropDown.h"

#include <cmath>

#include "gui/CAssetManager.h"
#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "gui/CLayout.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::gui {

namespace {

using NS = qot::HashStringNS;

gfxGuiSpriteDesc SpriteOf(const CControl& control, u32 index) {
  CContext* context = control.GetContext();
  const guiSpriteProp sprite = control.GetSpriteProperty(index);
  if (!context || !context->mAssets || sprite.mFile.IsEmpty()) return gfxGuiSpriteDesc();
  return context->mAssets->GetSprite(sprite);
}

gui9Patch* MakeFrame(const gfxGuiSpriteDesc& source, float corner) {
  if (source.mTexture.IsEmpty()) return nullptr;
  gui9Patch* frame = cfg::CreateObject<gui9Patch>(0);
  if (frame) frame->Build(source, corner, corner);
  return frame;
}

bool Holds(const CLayout* layout, const CControl* control) {
  if (!layout) return false;
  for (u32 i = 0; i < layout->GetControlCount(); ++i)
    if (layout->GetControl(i) == control) return true;
  return false;
}

}  // namespace

// ---- CDropDownLabel ----

CControl* CDropDownLabel::Make() { return cfg::CreateObject<CDropDownLabel>(0); }

CDropDownLabel::~CDropDownLabel() {
  Unlink();
  if (mBackground) cfg::DestroyObject(0, mBackground);
}

void CDropDownLabel::RegisterProperties() {
  RegisterChooserProperties();
  RegisterProperty(kLabel, NS("label"), guiSpriteProp(), false, kCurveBezier, 1000);
  RegisterProperty(kList, NS("list"), guiSpriteProp(), false, kCurveBezier, 1000);
  RegisterProperty(kArrowOn, NS("arrow_on"), guiSpriteProp(), false, kCurveBezier, 1000);
  RegisterProperty(kArrowOff, NS("arrow_off"), guiSpriteProp(), false, kCurveBezier, 1000);
  RegisterProperty(kTextColor, NS("textcolor"), GColor<float>(0, 0, 0, 1), false, kCurveBezier, 1000);
  RegisterProperty(kSelectedTextColor, NS("selectedtextcolor"), GColor<float>(1, 1, 1, 1), false, kCurveBezier, 1000);
  RegisterProperty(kSelectedBgColor, NS("selectedbgcolor"), GColor<float>(0.5f, 0.5f, 0.5f, 1), false, kCurveBezier, 1000);
}

void CDropDownLabel::Init(const resLock& entry, CContext* context, CGameDataManager* data) {
  CChooserBase::Init(entry, context, data);
  mBackground = MakeFrame(SpriteOf(*this, kLabel), 8.0f);
  mArrowOpen = SpriteOf(*this, kArrowOn);
  mArrowClosed = SpriteOf(*this, kArrowOff);
}

void CDropDownLabel::Draw(CCanvas& canvas) {
  canvas.Clear();
  if (GetOptionCount() == 0) return;
  float w = 0, h = 0;
  GetCurrentSize(w, h);
  const float a = GetCurrentFloatProperty(kPropAlpha);
  const float selected = GetFloatProperty(kSelectedOption);
  const u32 s = selected >= 0.0f && selected < 4294967296.0f ? u32(selected) : 0;
  if (mBackground) mBackground->Draw(canvas, w, h, 1, 1, 1, a);
  else canvas.DrawRect(0, 0, w, h, GColor<float>(1, 1, 1, a));
  const gfxGuiSpriteDesc text = GetOptionTexture(s);
  canvas.SetMode(1);
  if (!text.mTexture.IsEmpty()) {
    const float m = (h - text.mHeight) * 0.5f;
    canvas.DrawSpriteAt(m, m, text, GColor<float>(0, 0, 0, a), 0.0f);
  }
  if (!mArrowOpen.mTexture.IsEmpty() && !mArrowClosed.mTexture.IsEmpty()) {
    const gfxGuiSpriteDesc& arrow = mOpen ? mArrowOpen : mArrowClosed;
    canvas.DrawSpriteAt(w - arrow.mWidth, (h - arrow.mHeight) * 0.5f, arrow, GColor<float>(1, 1, 1, a), 0.0f);
  }
  canvas.SetMode(0);
  if (mOpen && !AreAnimationsFinished()) mOpen->Invalidate();
}

void CDropDownLabel::Tick() {
  if (mOpen && !GetBoolProperty(kPropFocused) && !mOpen->GetBoolProperty(kPropFocused)) CloseList();
}

bool CDropDownLabel::OnTouchDown(s32, s32, const void*) {
  if (mOpen) CloseList();
  else OpenList();
  return true;
}

bool CDropDownLabel::OnTouchUp(s32, s32, const void*) { return false; }
bool CDropDownLabel::OnTouchMove(s32, s32, const void*) { return false; }

void CDropDownLabel::OpenList() {
  CLayout* layout = GetLayout();
  if (mOpen || !layout) return;
  auto* list = cfg::CreateObject<CDropDownList>(0);
  if (!list) return;
  list->SetOwner(this);
  list->SetLayout(layout);
  list->Init(resLock(), GetContext(), GetData());
  mOpen = list;
  layout->AddControl(list);
  if (list->GetCanvas()) list->GetCanvas()->Clear();
}

void CDropDownLabel::CloseList() {
  CDropDownList* list = mOpen;
  if (!list) return;
  mOpen = nullptr;
  list->mOwner = nullptr;
  if (Holds(GetLayout(), list)) GetLayout()->RemoveControl(list);
  Invalidate();
}

void CDropDownLabel::Unlink() {
  // A label going while its list is open takes the list with it; while the layout is being emptied
  // the list is no longer listed and goes with the others.
  if (!mOpen) return;
  CDropDownList* list = mOpen;
  mOpen = nullptr;
  list->mOwner = nullptr;
  if (Holds(GetLayout(), list)) GetLayout()->RemoveControl(list);
}

void CDropDownLabel::OnDestroy() {
  Unlink();
  CChooserBase::OnDestroy();
}

// ---- CDropDownList ----

CDropDownList::~CDropDownList() {
  if (mOwner && mOwner->mOpen == this) mOwner->mOpen = nullptr;
  if (mBackground) cfg::DestroyObject(0, mBackground);
}

void CDropDownList::OnDestroy() {
  if (mOwner && mOwner->mOpen == this) {
    mOwner->mOpen = nullptr;
    mOwner->Invalidate();
  }
  mOwner = nullptr;
  CControl::OnDestroy();
}

void CDropDownList::Init(const resLock& entry, CContext* context, CGameDataManager* data) {
  CControl::Init(entry, context, data);
  SetBoolProperty(kPropFocusable, true);
  const CLayout* layout = GetLayout();
  SetPosition(0.0f, 0.0f, true);
  SetSize(float(layout ? layout->GetWidth() : CLayout::kDefaultWidth),
          float(layout ? layout->GetHeight() : CLayout::kDefaultHeight), true);
  if (!mOwner) return;
  if (mOwner->GetFloatProperty(CChooserBase::kOptionHeight) == 0.0f)
    mOwner->SetFloatProperty(CChooserBase::kOptionHeight, kRowHeight, true);
  mBackground = MakeFrame(SpriteOf(*mOwner, CDropDownLabel::kList), 24.0f);
  mOffset = -(mOwner->GetFloatProperty(CChooserBase::kOptionHeight) *
              mOwner->GetFloatProperty(CChooserBase::kSelectedOption));
  ClampOffset();
  mVelocity = 0.0f;
  mDragging = false;
  mSelected = false;
}

void CDropDownList::GetColumnOrigin(float& x, float& y) const {
  x = y = 0.0f;
  if (!mOwner) return;
  float h = 0;
  mOwner->GetPosition(x, y);
  h = mOwner->GetFloatProperty(kPropHeight);
  y += h;
}

void CDropDownList::GetColumnSize(float& width, float& height) const {
  width = height = 0.0f;
  if (!mOwner) return;
  float ox = 0, oy = 0;
  GetColumnOrigin(ox, oy);
  width = mOwner->GetFloatProperty(kPropWidth);
  const float rows = kRowHeight * float(mOwner->GetOptionCount());
  const float room = GetFloatProperty(kPropHeight) - oy;
  height = rows < room ? rows : room;
}

void CDropDownList::ClampOffset() {
  if (!mOwner) return;
  float w = 0, h = 0;
  GetColumnSize(w, h);
  const float least = h - mOwner->GetFloatProperty(CChooserBase::kOptionHeight) * float(mOwner->GetOptionCount());
  if (mOffset < least) mOffset = least;
  if (mOffset > 0.0f) mOffset = 0.0f;
  if (!std::isfinite(mOffset)) mOffset = 0.0f;
}

void CDropDownList::Close() {
  if (mOwner) {
    mOwner->CloseList();
    return;
  }
  if (Holds(GetLayout(), this)) GetLayout()->RemoveControl(this);
}

void CDropDownList::Draw(CCanvas& canvas) {
  canvas.Clear();
  if (!mOwner || !mOwner->AreAnimationsFinished()) return;
  float ox = 0, oy = 0, cw = 0, ch = 0;
  GetColumnOrigin(ox, oy);
  GetColumnSize(cw, ch);
  if (mBackground) {
    canvas.PushClipRelative(ox, oy, 0.0f, 0.0f, cw, ch);
    mBackground->Draw(canvas, cw, ch, 1, 1, 1, 1);
    canvas.PopClip();
  }
  const float oh = mOwner->GetFloatProperty(CChooserBase::kOptionHeight);
  const float selected = mOwner->GetFloatProperty(CChooserBase::kSelectedOption);
  const u32 s = selected >= 0.0f && selected < 4294967296.0f ? u32(selected) : 0;
  const GColor<float> text = mOwner->GetColorProperty(CDropDownLabel::kTextColor);
  const GColor<float> selectedText = mOwner->GetColorProperty(CDropDownLabel::kSelectedTextColor);
  canvas.PushClipRelative(ox, oy, 0.0f, 0.0f, cw, ch - 8.0f);
  const float shift = std::trunc(mOffset);
  for (u32 i = 0; i < mOwner->GetOptionCount(); ++i) {
    if (i == s)
      canvas.DrawRect(4.0f, oh * float(s) + mOffset, cw - 8.0f, oh,
                      mOwner->GetColorProperty(CDropDownLabel::kSelectedBgColor));
    const gfxGuiSpriteDesc image = mOwner->GetOptionTexture(i);
    if (image.mTexture.IsEmpty()) continue;
    const float m = (oh - image.mHeight) * 0.5f;
    canvas.SetMode(1);
    canvas.DrawSpriteAt(m, oh * float(i) + m + shift, image, i == s ? selectedText : text, 0.0f);
    canvas.SetMode(0);
  }
  canvas.PopClip();
}

bool CDropDownList::OnTouchDown(s32 x, s32 y, const void* touch) {
  float ox = 0, oy = 0, cw = 0, ch = 0;
  GetColumnOrigin(ox, oy);
  GetColumnSize(cw, ch);
  const float fx = float(x), fy = float(y);
  if (mOwner && ox < fx && fx < ox + cw && oy < fy && fy < oy + ch) {
    CControl::OnTouchDown(x, y, touch);
    mDragging = true;
    mDragStart = mOffset;
    return true;
  }
  // The list lies over its label: a touch there is the label's own "close", and passed on it would
  // reach the label, closed by then, and open a fresh list.
  const bool onLabel = mOwner && OnOwner(fx, fy);
  Close();
  return onLabel;
}

bool CDropDownList::OnOwner(float x, float y) const {
  float lx = 0, ly = 0, lw = 0, lh = 0;
  mOwner->GetCurrentPosition(lx, ly);
  mOwner->GetCurrentSize(lw, lh);
  return x >= lx && y >= ly && x < lx + lw && y < ly + lh;
}

bool CDropDownList::OnTouchMove(s32 x, s32 y, const void* touch) {
  float dx = 0, dy = 0;
  GetTouchDownPoint(dx, dy);
  mVelocity = float(y) - dy;
  mOffset = mDragStart + mVelocity;
  ClampOffset();
  Invalidate();
  CControl::OnTouchMove(x, y, touch);
  return false;
}

bool CDropDownList::OnTouchUp(s32 x, s32 y, const void* touch) {
  CControl::OnTouchUp(x, y, touch);
  mDragging = false;
  return false;
}

bool CDropDownList::OnTap(s32, s32 y, const void*) {
  if (!mOwner) return false;
  float ox = 0, oy = 0;
  GetColumnOrigin(ox, oy);
  const float oh = mOwner->GetFloatProperty(CChooserBase::kOptionHeight);
  const float row = oh > 0.0f ? (float(y) - mOffset - oy) / oh : -1.0f;
  // A tap past the last row (rows shorter than the column's 32 units leave room below them) or
  // above the first chooses nothing.
  if (!(row >= 0.0f) || row >= float(mOwner->GetOptionCount())) return true;
  mOwner->SetFloatProperty(CChooserBase::kSelectedOption, float(u32(row)), false);
  mSelected = true;
  // A row chosen confirms the choice as the chooser's own tap does.
  mOwner->Select();
  return true;
}

void CDropDownList::Tick() {
  if (mVelocity != 0.0f && !mDragging) {
    mOffset += mVelocity / 30.0f;
    mVelocity *= 0.95f;
    if (std::fabs(mVelocity) < 0.1f) mVelocity = 0.0f;
    ClampOffset();
    Invalidate();
  }
  if (mSelected && !IsPressed()) Close();
}

}  // namespace qoz::gui
