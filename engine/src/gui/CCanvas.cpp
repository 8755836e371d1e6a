#include "gui/CCanvas.h"

#include "GuiReport.h"
#include "gui/CContext.h"
#include "gui/CGuiSystem.h"

namespace qoz::gui {

// Nested canvases go back through ReleaseCanvas, which clears first; a canvas the pool destroys at its
// end leaves its children to the pool as well.
CCanvas::~CCanvas() = default;

void CCanvas::Init(CContext* context, const gfxGuiLayer& layer, const TArea& area) {
  mContext = context;
  mParent = nullptr;
  mLayer = layer;
  mOriginX = area.mX;
  mOriginY = area.mY;
  mClip = area;
  mChanged = true;
}

CCanvas* CCanvas::Innermost() { return mOpen.empty() ? this : mOpen.back(); }

void CCanvas::MarkChanged() {
  for (CCanvas* c = this; c && !c->mChanged; c = c->mParent) c->mChanged = true;
}

CCanvas* CCanvas::PushClip() {
  CGuiSystem* system = mContext ? mContext->mSystem : nullptr;
  if (!system) return nullptr;
  CCanvas* parent = Innermost();
  CCanvas* child = system->GetCanvas(mLayer, parent->mClip);
  if (!child) return nullptr;
  child->mParent = parent;
  child->mOriginX = parent->mOriginX;
  child->mOriginY = parent->mOriginY;
  parent->mChildren.push_back(child);
  mOpen.push_back(child);
  parent->MarkChanged();
  return child;
}

void CCanvas::PopClip() {
  if (!mOpen.empty()) mOpen.pop_back();
}

void CCanvas::SetArea(float x, float y, float width, float height) {
  const float parentX = mParent ? mParent->mOriginX : 0.0f;
  const float parentY = mParent ? mParent->mOriginY : 0.0f;
  mOriginX = parentX + x;
  mOriginY = parentY + y;
  // The clip is the area cut to the parent's clip; an area outside it clips to nothing.
  float x0 = mOriginX, y0 = mOriginY, x1 = mOriginX + width, y1 = mOriginY + height;
  if (mParent) {
    const TArea& p = mParent->mClip;
    if (x0 < p.mX) x0 = p.mX;
    if (y0 < p.mY) y0 = p.mY;
    if (x1 > p.mX + p.mWidth) x1 = p.mX + p.mWidth;
    if (y1 > p.mY + p.mHeight) y1 = p.mY + p.mHeight;
  }
  mClip.mX = x0;
  mClip.mY = y0;
  mClip.mWidth = x1 > x0 ? x1 - x0 : 0.0f;
  mClip.mHeight = y1 > y0 ? y1 - y0 : 0.0f;
  MarkChanged();
}

void CCanvas::Clear() {
  CGuiSystem* system = mContext ? mContext->mSystem : nullptr;
  mOpen.clear();
  dtl::vector<CCanvas*> children;
  children.swap(mChildren);
  for (u32 i = 0; i < children.size(); ++i) {
    CCanvas* child = children[i];
    child->mParent = nullptr;
    if (system) system->ReleaseCanvas(child);
  }
  MarkChanged();
}

void CCanvas::EndDraw() {
  ++mDraws;
  MarkChanged();
}

void CCanvas::Flush() {
  if (!mChanged) return;
  ++mFlushes;
  if (!mChildren.empty()) {
    static bool reported = false;
    if (!reported) {
      reported = true;
      Report("gui: drawing layouts onto their 2D layers: not available yet");
    }
  }
  // The whole tree is handed over at once: every canvas in it is up to date again.
  ForEachInTree([](CCanvas* c) { c->mChanged = false; });
}

template <class TFn>
void CCanvas::ForEachInTree(const TFn& fn) {
  dtl::vector<CCanvas*> stack;
  stack.push_back(this);
  while (!stack.empty()) {
    CCanvas* c = stack.back();
    stack.pop_back();
    fn(c);
    for (u32 i = 0; i < c->mChildren.size(); ++i) stack.push_back(c->mChildren[i]);
  }
}

void CCanvas::SetLayer(const gfxGuiLayer& layer) {
  ForEachInTree([&layer](CCanvas* c) { c->mLayer = layer; });
  MarkChanged();
}

}  // namespace qoz::gui
