#include "gut/DebugDesktop.h"

#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"
#include "sal/crt.h"

namespace qoz::qot::dbg::dsk {

namespace {
const TColor kClear(0, 0, 0, 0);
const TColor kWhite(1, 1, 1, 1);
const TColor kBlack(0, 0, 0, 1);

bool Inside(float x, float y, const GVec2<float>& at, const GVec2<float>& size) {
  return at.x <= x && x <= at.x + size.x && at.y <= y && y <= at.y + size.y;
}
}  // namespace

void PointerOf(const TEvent& event, float& x, float& y, s32& buttons, s32& action) {
  x = y = 0.0f;
  buttons = action = 0;
  if (event.mKind != qot::input::EInputEventKind_Touch) return;
  const auto& touch = static_cast<const qot::input::TInputEventTouch&>(event);
  x = float(touch.mX);
  y = float(touch.mY);
  buttons = touch.mOne;
  action = touch.mPhase;
}

// ---- ICtrl ----

int ICtrl::SetStyle(int style) {
  mStyle = style;
  return 1;
}

int ICtrl::SetPosition(float x, float y) {
  mPosition = GVec2<float>(x, y);
  if (mParent) mParent->OnChildChanged(this, kChangeMoved);
  return 1;
}

int ICtrl::SetSize(float w, float h) {
  mSize = GVec2<float>(w, h);
  if (mParent) mParent->OnChildChanged(this, kChangeResized);
  return 1;
}

void ICtrl::SetColor(float r, float g, float b, float a) { mColor = TColor(r, g, b, a); }

GVec2<float> ICtrl::GetAbsolutePosition() const {
  if (!mParent) return mPosition;
  const GVec2<float> at = mParent->GetAbsolutePosition();
  return GVec2<float>(at.x + mPosition.x, at.y + mPosition.y);
}

int ICtrl::SetParent(ICtrl* parent) {
  mParent = parent;
  return 1;
}

int ICtrl::SetNext(ICtrl* next) {
  mNext = next;
  return 1;
}

int ICtrl::Unlink() {
  SetParent(nullptr);
  SetNext(nullptr);
  return 1;
}

int ICtrl::SetFocus() {
  mFocused = 1;
  return 1;
}

void ICtrl::SetVisible(bool visible) { mFlags = visible ? (mFlags | kFlagVisible) : (mFlags & ~kFlagVisible); }

void ICtrl::SetEnabled(bool enabled) { mFlags = enabled ? (mFlags | kFlagEnabled) : (mFlags & ~kFlagEnabled); }

int ICtrl::OwnKeyEvent(const TEvent& event) {
  if (!IsEnabled() || event.mKind != qot::input::EInputEventKind_Button) return 0;
  const auto& key = static_cast<const qot::input::TInputEventButton&>(event);
  if (key.mAction == 1) return OnKeyDown(key.mKey, event);
  if (key.mAction == 2) return OnKeyUp(key.mKey, event);
  return 0;
}

int ICtrl::OwnMouseEvent(const TEvent& event) {
  float x, y;
  s32 buttons, action;
  PointerOf(event, x, y, buttons, action);
  const int inside = (mStyle & kStyleAbsorb) && Inside(x, y, GetAbsolutePosition(), GetSize()) ? 1 : 0;
  int handled = 0;
  if (IsEnabled()) {
    if (action == 3) handled = OnMouseMove(x, y, event);
    else if (action == 2) handled = OnMouseUp(x, y, buttons, event);
    else if (action == 1) handled = OnMouseDown(x, y, buttons, event);
  }
  return handled | inside;
}

int ICtrl::OnKeyEvent(const TEvent& event) { return OwnKeyEvent(event); }

int ICtrl::OnMouseEvent(const TEvent& event) { return OwnMouseEvent(event); }

int ICtrl::Update(double) { return IsEnabled() ? 1 : 0; }

void ICtrl::DrawFrameAndBackground(const gfxDebugDrawer& dd) const {
  const GVec2<float> a = GetAbsolutePosition(), s = GetSize();
  if (HasFocus() && (mStyle & kStyleFocusFrame))
    dd.DrawRect2D(GVec2<float>(a.x - 2, a.y - 2), GVec2<float>(a.x + s.x + 2, a.y + s.y + 2), kClear, kWhite);
  dd.DrawRect2D(a, GVec2<float>(a.x + s.x, a.y + s.y), kClear, mColor);
}

int ICtrl::Draw(const gfxDebugDrawer& dd) {
  if (!IsVisible()) return 0;
  DrawFrameAndBackground(dd);
  return 1;
}

// ---- CContainerCtrl ----

CContainerCtrl::~CContainerCtrl() {
  if (!mOwnsChildren) return;
  for (ICtrl* child = mFirstChild; child;) {
    ICtrl* next = child->GetNext();
    cfg::DestroyObject(0, child);
    child = next;
  }
}

int CContainerCtrl::AddChild(ICtrl* child) {
  if (!child) return 0;
  if (!mFirstChild) {
    mFirstChild = child;
  } else {
    ICtrl* last = mFirstChild;
    while (last->GetNext()) last = last->GetNext();
    last->SetNext(child);
  }
  child->SetParent(this);
  return 1;
}

int CContainerCtrl::RemoveChild(ICtrl* child) {
  if (!child || !mFirstChild || mPasses) return 0;
  if (mFirstChild == child) {
    mFirstChild = child->GetNext();
  } else {
    ICtrl* before = mFirstChild;
    while (before->GetNext() && before->GetNext() != child) before = before->GetNext();
    if (before->GetNext() != child) return 0;
    before->SetNext(child->GetNext());
  }
  if (mFocusedChild == child) mFocusedChild = nullptr;
  child->Unlink();
  return 1;
}

void CContainerCtrl::KillFocus() {
  if (mFocusedChild) mFocusedChild->KillFocus();
  mFocusedChild = nullptr;
  mFocused = 0;
}

int CContainerCtrl::OnKeyEvent(const TEvent& event) {
  if (!IsEnabled()) return 0;
  {
    const TPass pass(*this);
    if (mFocusedChild && mFocusedChild->OnKeyEvent(event)) return 1;
  }
  return OwnKeyEvent(event);
}

int CContainerCtrl::OnMouseEvent(const TEvent& event) {
  if (!IsEnabled()) return 0;
  const TPass pass(*this);
  if (mFocusedChild && mFocusedChild->OnMouseEvent(event)) return 1;
  float x, y;
  s32 buttons, action;
  PointerOf(event, x, y, buttons, action);
  for (ICtrl* child = mFirstChild; child; child = child->GetNext()) {
    if (!Inside(x, y, child->GetAbsolutePosition(), child->GetSize())) continue;
    if (action == 1 && child != mFocusedChild) {
      if (mFocusedChild) mFocusedChild->KillFocus();
      if (child->SetFocus() == 1) mFocusedChild = child;
    }
    if (child->OnMouseEvent(event)) return 1;
  }
  return OwnMouseEvent(event);
}

int CContainerCtrl::Update(double dt) {
  if (!IsEnabled()) return 0;
  const TPass pass(*this);
  for (ICtrl* child = mFirstChild; child; child = child->GetNext()) child->Update(dt);
  return 1;
}

void CContainerCtrl::DrawChildren(const gfxDebugDrawer& dd) {
  const TPass pass(*this);
  for (ICtrl* child = mFirstChild; child; child = child->GetNext()) child->Draw(dd);
}

int CContainerCtrl::Draw(const gfxDebugDrawer& dd) {
  if (!IsVisible()) return 0;
  DrawFrameAndBackground(dd);
  DrawChildren(dd);
  return 1;
}

// ---- CButtonCtrl ----

CButtonCtrl::CButtonCtrl(const char* text) {
  if (const gfxDebugDrawer* dd = GetDebugDraw()) {
    mCharWidth = float(dd->GetCharWidth());
    mCharHeight = float(dd->GetCharHeight());
  }
  if (text) SetText(text);
  SetColor(0, 0, 0, 0);
}

void CButtonCtrl::SetText(const char* text) {
  u32 length = text ? sal::StrLen(text) : 0;
  if (length > u32(kTextCapacity - 1)) length = kTextCapacity - 1;
  for (u32 i = 0; i < length; ++i) mText[i] = text[i];
  mText[length] = 0;
  mTextLength = s32(length);
  const GVec2<float> preferred = GetPreferredSize();
  SetSize(preferred.x, preferred.y);
}

GVec2<float> CButtonCtrl::GetPreferredSize() const {
  return GVec2<float>(mCharWidth * float(mTextLength), mCharHeight);
}

int CButtonCtrl::Draw(const gfxDebugDrawer& dd) {
  if (!IsVisible()) return 0;
  DrawFrameAndBackground(dd);
  dd.DrawText2D(GetAbsolutePosition(), mText, 0, mTextColor, 1.0f);
  return 1;
}

// ---- CMinimizedWidgetContainerCtrl ----

CMinimizedWidgetContainerCtrl::CMinimizedWidgetContainerCtrl() {
  mTitle.SetText("**Minimized**");
  AddChild(&mTitle);
}

CMinimizedWidgetContainerCtrl::~CMinimizedWidgetContainerCtrl() {
  // Nothing in this system fills the lists; they hold plain pointers that the container owns.
  for (CButtonCtrl* button : mMinimized) cfg::DestroyObject(0, button);
  for (CButtonCtrl* button : mButtons) cfg::DestroyObject(0, button);
  mMinimized.clear();
  mButtons.clear();
}

int CMinimizedWidgetContainerCtrl::SetSize(float w, float h) {
  if (w == mSize.x && h == mSize.y) return 1;
  ICtrl::SetSize(w, h);
  OnResized();
  return 1;
}

int CMinimizedWidgetContainerCtrl::Update(double dt) {
  const int result = CContainerCtrl::Update(dt);
  Relayout();
  return result;
}

void CMinimizedWidgetContainerCtrl::Relayout() {
  GVec2<float> cursor(mMargins[0], mMargins[1]);
  GVec2<float> extent(0.0f, 0.0f);
  for (ICtrl* child = mFirstChild; child; child = child->GetNext()) {
    child->SetPosition(cursor.x, cursor.y);
    const GVec2<float> p = child->GetPreferredSize();
    const float gap = child->GetNext() ? mSpacing : 0.0f;
    const GVec2<float> q = child->GetPosition();
    if (q.x + p.x > extent.x) extent.x = q.x + p.x;
    if (q.y + p.y + gap > extent.y) extent.y = q.y + p.y + gap;
    cursor.y += p.y + gap;
  }
  for (ICtrl* child = mFirstChild; child; child = child->GetNext()) child->SetSize(extent.x, child->GetPreferredSize().y);
  // The extent already holds the left and top margins; they count again here, as the layout always had.
  SetSize(extent.x + mMargins[0] + mMargins[2], extent.y + mMargins[1] + mMargins[3]);
}

// ---- CDesktopCtrl ----

CDesktopCtrl::CDesktopCtrl(const gfxDebugDrawer* dd) : mDebugDraw(dd) {
  mMinimized = cfg::CreateObject<CMinimizedWidgetContainerCtrl>(0);
  if (mMinimized) {
    mMinimized->SetPosition(0.0f, 0.0f);
    mMinimized->SetColor(1.0f, 1.0f, 1.0f, 0.5f);
    AddChild(mMinimized);
  }
  SetStyle(0);
}

CDesktopCtrl::~CDesktopCtrl() {
  if (mMinimized) {
    RemoveChild(mMinimized);
    cfg::DestroyObject(0, mMinimized);
  }
  mMinimized = nullptr;
}

int CDesktopCtrl::OnMouseEvent(const TEvent& event) {
  float x, y;
  s32 buttons, action;
  PointerOf(event, x, y, buttons, action);
  const s32 previous = mPrimaryButton;
  mPrimaryButton = buttons & 1;
  if (mPrimaryButton != previous || action == 3) return CContainerCtrl::OnMouseEvent(event);
  return 0;
}

int CDesktopCtrl::Update(double dt) {
  CContainerCtrl::Update(dt);
  return 1;
}

int CDesktopCtrl::Draw(const gfxDebugDrawer& dd) {
  if (!IsVisible()) return 0;
  DrawFrameAndBackground(dd);
  DrawChildren(dd);
  const GVec2<float> a = GetAbsolutePosition(), s = GetSize();
  dd.DrawRect2D(a, GVec2<float>(a.x + s.x, a.y + s.y), kBlack, kClear);
  return 1;
}

}  // namespace qoz::qot::dbg::dsk

namespace qoz {

namespace {
qot::dbg::dsk::CDesktopCtrl* gDesktop = nullptr;
}

void qotDesktop::ForgetDrawer(const gfxDebugDrawer* drawer) {
  if (!gDesktop || !drawer || gDesktop->GetDebugDraw() != drawer) return;
  cfg::DestroyObject(0, gDesktop);
  gDesktop = nullptr;
}

void qotDesktop::Get(qotDesktop& out) {
  // A desktop made for an engine that has gone would draw through its freed drawer.
  if (gDesktop && gDesktop->GetDebugDraw() != qot::dbg::GetDebugDraw()) ForgetDrawer(gDesktop->GetDebugDraw());
  if (!gDesktop) {
    const gfxDebugDrawer* dd = qot::dbg::GetDebugDraw();
    if (!dd) {
      out.mDesktop = nullptr;
      return;
    }
    qot::dbg::dsk::CDesktopCtrl* desktop = cfg::CreateObject<qot::dbg::dsk::CDesktopCtrl>(0, {}, dd);
    // A desktop without its minimized container is never handed out.
    if (desktop && !desktop->GetMinimized()) {
      cfg::DestroyObject(0, desktop);
      desktop = nullptr;
    }
    gDesktop = desktop;
  }
  out.mDesktop = gDesktop;
}

qot::dbg::dsk::CDesktopCtrl* qotDesktop::Live() const { return mDesktop && mDesktop == gDesktop ? mDesktop : nullptr; }

int qotDesktop::Destroy() {
  if (!mDesktop) return 0;
  // A handle kept past the desktop's end (destroyed through another) only forgets it.
  if (gDesktop != mDesktop) {
    mDesktop = nullptr;
    return 0;
  }
  gDesktop = nullptr;
  cfg::DestroyObject(0, mDesktop);
  mDesktop = nullptr;
  return 1;
}

void qotDesktop::SetRect(const GVec2<float>& position, const GVec2<float>& size) const {
  qot::dbg::dsk::CDesktopCtrl* desktop = Live();
  QOZ_ASSERT(desktop);
  if (!desktop) return;
  desktop->SetPosition(position.x, position.y);
  desktop->SetSize(size.x, size.y);
}

void qotDesktop::SetColor(const GColor<float>& c) const {
  qot::dbg::dsk::CDesktopCtrl* desktop = Live();
  QOZ_ASSERT(desktop);
  if (desktop) desktop->SetColor(c.r, c.g, c.b, c.a);
}

int qotDesktop::OnKeyEvent(const qot::input::TInputEvent& event) const {
  qot::dbg::dsk::CDesktopCtrl* desktop = Live();
  return desktop ? desktop->OnKeyEvent(event) : 0;
}

int qotDesktop::OnMouseEvent(const qot::input::TInputEvent& event) const {
  qot::dbg::dsk::CDesktopCtrl* desktop = Live();
  return desktop ? desktop->OnMouseEvent(event) : 0;
}

int qotDesktop::Update(double dt) const {
  qot::dbg::dsk::CDesktopCtrl* desktop = Live();
  return desktop ? desktop->Update(dt) : 0;
}

void qotDesktop::Draw() const {
  qot::dbg::dsk::CDesktopCtrl* desktop = Live();
  if (desktop && desktop->GetDebugDraw()) desktop->Draw(*desktop->GetDebugDraw());
}

}  // namespace qoz
