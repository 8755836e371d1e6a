#include "GuiControls/CGUIEditorView.h"

#include "Game/CChannelRegistry.h"
#include "qot/mem/CreateObjects.h"
#include "qot/tick/Screen.h"

namespace qoz::game {
namespace {

const GColor<float> kEdge(0.75f, 0.75f, 0.75f, 1.0f);
const GColor<float> kFill(0.75f, 0.75f, 0.75f, 0.25f);
const GColor<float> kHeldEdge(0.5f, 0.5f, 1.0f, 1.0f);
const GColor<float> kHeldFill(0.5f, 0.5f, 1.0f, 0.75f);

float Clamp(float value, float high) { return value < 0.0f ? 0.0f : value > high ? high : value; }

}  // namespace

gui::CCustomControlBase* CGUIEditorView::Create() { return cfg::CreateObject<CGUIEditorView>(0); }

CGUIEditorView::~CGUIEditorView() { Release(); }

void CGUIEditorView::Release() {
  if (CChannel* channel = mChannel.Get()) channel->RemoveAllCallbacks(this);
  mChannel = nullptr;
}

CChannel* CGUIEditorView::Controls() {
  CChannel* channel = CChannelRegistry::Get()->FindChannel("Controls");
  if (channel && channel != mChannel.Get()) {
    // A new match has a new channel: the old one's handlers go with it.
    Release();
    channel->RegisterCallback<TMsgHUDControlAreaInfo>(this, &CGUIEditorView::OnAreaInfo);
    channel->RegisterCallback<TMsgHUDDiscardControlAreaChanges>(this, &CGUIEditorView::OnDiscard);
    channel->RegisterCallback<TMsgHUDSetDefaultLayout>(this, &CGUIEditorView::OnDefaultLayout);
    mChannel = channel;
    mListening = true;
  }
  return channel;
}

void CGUIEditorView::ForgetGoneHud() {
  if (!mListening || mChannel.Get()) return;
  mListening = false;
  mAreas.clear();
  mOpening.clear();
  mSelected = -1;
  mDragging = false;
  Invalidate();
}

void CGUIEditorView::FitScreen() {
  const int width = qot::GetVirtualWidth(), height = qot::GetVirtualHeight();
  gui::CControl* host = GetHost();
  if (!host || width <= 0 || height <= 0) return;
  host->SetPosition(0.0f, 0.0f, true);
  host->SetSize(float(width), float(height), true);
}

void CGUIEditorView::OnLoad(const resLock&) {
  // The GUI offers touches only to focusable controls.
  SetFocusable(true);
  mDragging = false;
  mSelected = -1;
  FitScreen();
  Controls();
}

void CGUIEditorView::OnAreaInfo(const TMsgHUDControlAreaInfo* msg) {
  if (mAreas.size() >= kMaxAreas) return;
  mAreas.push_back(*msg);
  mOpening.push_back(*msg);
  Invalidate();
}

void CGUIEditorView::OnDiscard(const TMsgHUDDiscardControlAreaChanges*) {
  CChannel* channel = mChannel.Get();
  if (!channel) return;
  // A copy: a handler of the moves may reach this view again.
  const dtl::svector<TMsgHUDControlAreaInfo> opening = mOpening;
  for (const TMsgHUDControlAreaInfo& area : opening)
    channel->SendMessage(TMsgHUDControlAreaMoved{area.mElementId, area.mCentreX, area.mCentreY});
}

void CGUIEditorView::OnDefaultLayout(const TMsgHUDSetDefaultLayout*) {
  mAreas.clear();
  // The held area is gone with the list.
  mSelected = -1;
  mDragging = false;
  Invalidate();
}

void CGUIEditorView::Tick() {
  ForgetGoneHud();
  if (!mAreas.empty()) return;
  mOpening.clear();
  FitScreen();
  CChannel* channel = Controls();
  if (!channel) return;
  channel->SendMessage(TMsgEnumHUDControls{});
  // The enumeration may have ended the channel (its HUD with it).
  if (CChannel* still = mChannel.Get()) still->SendMessage(TMsgSetHUDDisplayMode{kHUDDisplayEditor});
}

void CGUIEditorView::Draw(const guiCanvas& canvas) {
  canvas.Clear();
  for (u32 i = 0; i < mAreas.size(); ++i) {
    const TMsgHUDControlAreaInfo& a = mAreas[i];
    const bool held = s32(i) == mSelected;
    const GColor<float>& edge = held ? kHeldEdge : kEdge;
    const float x = a.mCentreX, y = a.mCentreY, w = a.mExtentX, h = a.mExtentY;
    canvas.DrawRect(x - w, y - h, 2.0f * w, 1.0f, edge);
    canvas.DrawRect(x - w, y - h, 1.0f, 2.0f * h, edge);
    canvas.DrawRect(x - w, y + h - 1.0f, 2.0f * w, 1.0f, edge);
    canvas.DrawRect(x + w - 1.0f, y - h, 1.0f, 2.0f * h, edge);
    canvas.DrawRect(x - w, y - h, 2.0f * w, 2.0f * h, held ? kHeldFill : kFill);
  }
}

bool CGUIEditorView::OnTouchDown(s32 x, s32 y, const void*) {
  ForgetGoneHud();
  mSelected = -1;
  const float tx = float(x), ty = float(y);
  // The last area holding the point wins: it was reported (and drawn) last.
  for (u32 i = 0; i < mAreas.size(); ++i) {
    const TMsgHUDControlAreaInfo& a = mAreas[i];
    if (a.mCentreX - a.mExtentX <= tx && tx <= a.mCentreX + a.mExtentX && a.mCentreY - a.mExtentY <= ty &&
        ty <= a.mCentreY + a.mExtentY) {
      mSelected = s32(i);
      mGrabX = a.mCentreX, mGrabY = a.mCentreY;
    }
  }
  if (mSelected < 0) return false;
  mDragging = true;
  mPressX = mTouchX = x;
  mPressY = mTouchY = y;
  Invalidate();
  return true;
}

bool CGUIEditorView::OnTouchMove(s32 x, s32 y, const void*) {
  ForgetGoneHud();
  if (!mDragging || mSelected < 0 || u32(mSelected) >= mAreas.size()) return true;
  mTouchX = x, mTouchY = y;
  // The way the finger went in 64 bits: touches at the ends of the range do not overflow.
  const float nx = Clamp(mGrabX + float(s64(x) - mPressX), float(qot::GetVirtualWidth()));
  const float ny = Clamp(mGrabY + float(s64(y) - mPressY), float(qot::GetVirtualHeight()));
  TMsgHUDControlAreaInfo& area = mAreas[u32(mSelected)];
  area.mCentreX = nx, area.mCentreY = ny;
  Invalidate();
  const u32 id = area.mElementId;
  if (CChannel* channel = Controls()) channel->SendMessage(TMsgHUDControlAreaMoved{id, nx, ny});
  return true;
}

bool CGUIEditorView::OnTouchOver(s32 x, s32 y, const void* touch) {
  if (!mDragging) OnTouchDown(x, y, touch);
  OnTouchMove(x, y, touch);
  return true;
}

bool CGUIEditorView::OnTouchUp(s32, s32, const void*) {
  mSelected = -1;
  mDragging = false;
  Invalidate();
  return true;
}

bool CGUIEditorView::OnClick(s32 x, s32 y, const void* touch) { return OnTouchUp(x, y, touch); }

}  // namespace qoz::game
