#include "gui/CCanvas.h"

#include <cmath>

#include "gfx/api/CAPI.h"
#include "gui/CAssetManager.h"
#include "gui/CContext.h"
#include "gui/CGuiSystem.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::gui {

namespace {
using V2 = GVec2<float>;
}

// Depth first over the canvas and every canvas nested in it, with an explicit stack: trees are as
// deep as controls nest their clips. The walk stops when fn answers false.
template <class TCanvas, class TFn>
static bool WalkTree(TCanvas* top, const TFn& fn) {
  dtl::vector<TCanvas*> stack;
  stack.push_back(top);
  while (!stack.empty()) {
    TCanvas* c = stack.back();
    stack.pop_back();
    if (!fn(c)) return false;
    for (u32 i = 0; i < c->GetComponents().size(); ++i)
      if (CCanvas* nested = c->GetComponents()[i].mNested) stack.push_back(nested);
  }
  return true;
}

CCanvas::~CCanvas() {
  mOpenChild = nullptr;
  Reset();
  if (!mParent && mBatch) mLayer.RemoveObject(mBatch);
  mComponents.free_mem();
  cfg::DestroyObject(0, mStats);
  mStats = nullptr;
  mBatch = gfxGuiSpriteBatch();
  mLayer = gfxGuiLayer();
}

void CCanvas::Init(CContext* context, const gfxGuiLayer& layer, float x, float y, float minX, float minY, float maxX,
                   float maxY) {
  mOpenChild = nullptr;
  mParent = nullptr;
  mContext = context;
  mLayer = layer;
  mOriginX = x;
  mOriginY = y;
  mMinX = minX;
  mMinY = minY;
  mMaxX = maxX;
  mMaxY = maxY;
  mMode = 1;
  mOpened = 0;
  mAllocated = 0;
  mDirty = true;
  // Without memory for it the root simply counts nothing.
  if (!mStats) mStats = cfg::CreateObject<TStats>(0);
  if (mStats) *mStats = TStats();
}

CGuiSystem* CCanvas::System() const { return mContext ? mContext->mSystem : nullptr; }

CCanvas* CCanvas::Innermost() {
  CCanvas* c = this;
  while (c->mOpenChild) c = c->mOpenChild;
  return c;
}

CCanvas* CCanvas::Root() {
  CCanvas* c = this;
  while (c->mParent) c = c->mParent;
  return c;
}

u32 CCanvas::GetChildCount() const {
  u32 n = 0;
  for (u32 i = 0; i < mComponents.size(); ++i) n += mComponents[i].mNested ? 1 : 0;
  return n;
}

CCanvas* CCanvas::GetChild(u32 index) const {
  for (u32 i = 0; i < mComponents.size(); ++i) {
    if (!mComponents[i].mNested) continue;
    if (index-- == 0) return mComponents[i].mNested;
  }
  return nullptr;
}

// ---- drawing ----

void CCanvas::Record(const gfxGuiSprite& sprite) {
  CCanvas* root = Root();
  if (root->mStats) ++root->mStats->mRecorded;
  TCanvasComponent component;
  component.mSprite = sprite;
  component.mMode = mMode;
  if (!mComponents.push_back(component)) return;
  mDirty = true;
}

void CCanvas::DrawSprite(const gfxGuiSpriteDesc& desc, float x, float y, float width, float height,
                         const GColor<float>& colour, float angle) {
  CCanvas* c = Innermost();
  CCanvas* root = c->Root();
  if (root->mStats) ++root->mStats->mRequested;
  // A description without size would scale by infinity: nothing of it can be drawn.
  const V2 scale(width / desc.mWidth, height / desc.mHeight);
  if (!std::isfinite(scale.x) || !std::isfinite(scale.y)) return;
  const gfxGuiSprite sprite = root->GetBatch().NewSprite();
  if (!sprite) return;
  const V2 position(x + c->mOriginX, y + c->mOriginY);
  bool visible;
  if (angle != 0.0f) {
    visible = sprite.SetRotatedQuad(position, desc, angle, colour, scale);
  } else {
    const GVec4<float> rect(c->mOriginX + c->mMinX, c->mOriginY + c->mMinY, c->mOriginX + c->mMaxX + 1.0f,
                            c->mOriginY + c->mMaxY + 1.0f);
    visible = sprite.SetClippedQuad(position, desc, rect, colour, scale);
  }
  if (visible) c->Record(sprite);
}

void CCanvas::DrawRect(float x, float y, float width, float height, const GColor<float>& colour) {
  CAssetManager* assets = mContext ? mContext->mAssets : nullptr;
  if (!assets) return;
  DrawSprite(gfxGuiSpriteDesc(assets->GetPixelTexture()), x, y, width, height, colour, 0.0f);
}

void CCanvas::DrawGradientRect(float x, float y, float width, float height, u32 kind, const GColor<float>& colour) {
  CAssetManager* assets = mContext ? mContext->mAssets : nullptr;
  gfxGuiSpriteDesc desc;
  if (assets && kind <= kGradientTopToBottom) {
    const bool horizontal = kind <= kGradientRightToLeft;
    desc = gfxGuiSpriteDesc(horizontal ? assets->GetHorizontalGradient() : assets->GetVerticalGradient());
    if (kind == kGradientRightToLeft) {
      desc.mU0 = 1.0f;
      desc.mU1 = 0.0f;
    } else if (kind == kGradientBottomToTop) {
      desc.mV0 = 1.0f;
      desc.mV1 = 0.0f;
    }
  }
  DrawSprite(desc, x, y, width, height, colour, 0.0f);
}

void CCanvas::DrawSpriteAt(float x, float y, const gfxGuiSpriteDesc& desc, const GColor<float>& colour, float angle) {
  DrawSprite(desc, x, y, desc.mWidth, desc.mHeight, colour, angle);
}

void CCanvas::DrawSpriteRect(float x, float y, const gfxGuiSpriteDesc& desc, float width, float height,
                             const GColor<float>& colour, float angle) {
  DrawSprite(desc, x, y, width, height, colour, angle);
}

void CCanvas::DrawRadial(float cx, float cy, const gfxGuiSpriteDesc& desc, float width, float height, float progress,
                         s32 direction, const GColor<float>& colour) {
  static const float kX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
  static const float kY[8] = {1, 1, 0, -1, -1, -1, 0, 1};
  CCanvas* c = Innermost();
  CCanvas* root = c->Root();
  const float hw = width * 0.5f, hh = height * 0.5f;
  const V2 centre(cx + c->mOriginX, cy + c->mOriginY);
  V2 points[9];
  for (u32 i = 0; i < 9; ++i) points[i] = V2(centre.x + hw * kX[i % 8], centre.y - hh * kY[i % 8]);
  // The rectangle maps linearly onto the description's texture rectangle.
  const auto uv = [&](const V2& p) {
    const float fx = width != 0.0f ? (p.x - (centre.x - hw)) / width : 0.5f;
    const float fy = height != 0.0f ? (p.y - (centre.y - hh)) / height : 0.5f;
    return V2(desc.mU0 + (desc.mU1 - desc.mU0) * fx, desc.mV0 + (desc.mV1 - desc.mV0) * fy);
  };
  const GVec4<float> screen(0.0f, 0.0f, 1024.0f, 768.0f);
  for (u32 i = 0; i < 8; ++i) {
    const float f = progress - float(i) / 8.0f;
    float t = 0.0f;
    if (f > 0.125f) t = 1.0f;
    else if (f >= 0.0f) t = float(std::tan(double(f * 6.2831855f)));
    const V2 a = points[i], b = points[i + 1];
    const V2 e(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
    const V2 p0 = direction == 1 ? e : a;
    const V2 p1 = direction == 1 ? b : e;
    const gfxGuiSprite sprite = root->GetBatch().NewSprite();
    if (!sprite) return;
    sprite.SetClippedQuad(V2(0.0f, 0.0f), desc, screen, GColor<float>(1, 1, 1, 1), V2(1.0f, 1.0f));
    sprite.SetPositions(p0, p1, centre, centre);
    sprite.SetUVs(uv(p0), uv(p1), uv(centre), uv(centre));
    sprite.SetColor(colour);
    c->Record(sprite);
  }
}

// ---- clipping and nesting ----

CCanvas* CCanvas::PushClip(float x, float y, float minX, float minY, float maxX, float maxY) {
  CCanvas* c = Innermost();
  CCanvas* nested = nullptr;
  if (c->mOpened < c->mAllocated) {
    s32 seen = 0;
    for (u32 i = 0; i < c->mComponents.size() && !nested; ++i) {
      if (!c->mComponents[i].mNested) continue;
      if (seen++ == c->mOpened) nested = c->mComponents[i].mNested;
    }
  }
  if (!nested) {
    CGuiSystem* system = System();
    CCanvas::TArea area;
    nested = system ? system->GetCanvas(c->mLayer, area) : nullptr;
    if (!nested) return nullptr;
    nested->mContext = c->mContext;
    cfg::DestroyObject(0, nested->mStats);
    nested->mStats = nullptr;
    nested->mParent = c;
    TCanvasComponent component;
    component.mNested = nested;
    if (!c->mComponents.push_back(component)) {
      nested->mParent = nullptr;
      system->ReleaseCanvas(nested);
      return nullptr;
    }
    ++c->mAllocated;
    c->mDirty = true;
  }
  ++c->mOpened;
  nested->mOriginX = x;
  nested->mOriginY = y;
  nested->mMinX = minX;
  nested->mMinY = minY;
  nested->mMaxX = maxX;
  nested->mMaxY = maxY;
  c->mOpenChild = nested;
  return nested;
}

CCanvas* CCanvas::PushClipRelative(float dx, float dy, float minX, float minY, float maxX, float maxY) {
  const CCanvas* p = Innermost();
  const float nx = p->mOriginX + dx, ny = p->mOriginY + dy;
  const float newMinX = std::fmax(p->mOriginX + p->mMinX, nx + minX) - nx;
  const float newMinY = std::fmax(p->mOriginY + p->mMinY, ny + minY) - ny;
  const float newMaxX = std::fmin(nx + maxX, p->mOriginX + p->mMaxX) - nx;
  const float newMaxY = std::fmin(ny + maxY, p->mOriginY + p->mMaxY) - ny;
  return PushClip(nx, ny, newMinX, newMinY, newMaxX, newMaxY);
}

CCanvas* CCanvas::PushClipCopy() {
  const CCanvas* p = Innermost();
  return PushClip(p->mOriginX, p->mOriginY, p->mMinX, p->mMinY, p->mMaxX, p->mMaxY);
}

bool CCanvas::PopClip() {
  if (!mOpenChild) return false;
  CCanvas* parent = this;
  while (parent->mOpenChild->mOpenChild) parent = parent->mOpenChild;
  parent->mOpenChild = nullptr;
  return true;
}

void CCanvas::SetMode(u32 mode) { Innermost()->mMode = mode; }

void CCanvas::SetArea(float x, float y, float minX, float minY, float maxX, float maxY) {
  WalkTree(this, [&](CCanvas* c) {
    c->mOriginX = x;
    c->mOriginY = y;
    c->mMinX = minX;
    c->mMinY = minY;
    c->mMaxX = maxX;
    c->mMaxY = maxY;
    return true;
  });
}

void CCanvas::SetLayer(const gfxGuiLayer& layer) {
  if (mBatch) mLayer.RemoveObject(mBatch);
  WalkTree(this, [&layer](CCanvas* c) {
    c->mLayer = layer;
    return true;
  });
  if (mBatch) mLayer.AddObject(mBatch);
}

// ---- clearing and publishing ----

void CCanvas::Reset() {
  CGuiSystem* system = System();
  dtl::vector<TCanvasComponent> components;
  components.swap(mComponents);
  for (u32 i = 0; i < components.size(); ++i) {
    CCanvas* nested = components[i].mNested;
    if (!nested) continue;
    nested->mParent = nullptr;
    // Its own Reset runs as the pool takes it back; without a system the nested canvas is its own.
    if (system) system->ReleaseCanvas(nested);
  }
  components.clear();
  // Keep the storage: the next redraw records about as many quads again.
  components.swap(mComponents);
  mAllocated = 0;
  mOpened = 0;
  mMode = 1;
  mDirty = true;
  // Only the innermost canvas is reset through Clear, and it has no open child; the pool's reset of a
  // whole canvas must not keep a pointer into what it just gave back.
  mOpenChild = nullptr;
}

void CCanvas::Clear() { Innermost()->Reset(); }

bool CCanvas::IsTreeDirty() const {
  return !WalkTree(this, [](const CCanvas* c) { return !c->mDirty; });
}

void CCanvas::Rebuild(gfxGuiSpriteBatch& batch) {
  mDirty = false;
  mOpened = 0;
  for (u32 i = 0; i < mComponents.size(); ++i) {
    const TCanvasComponent& component = mComponents[i];
    if (component.mNested) {
      component.mNested->Rebuild(batch);
    } else {
      batch.SetSpriteMode(component.mMode);
      batch.AddSprite(component.mSprite);
    }
  }
}

void CCanvas::Flush() {
  // A subtree's quads appended on their own would stand twice in the root's batch once the root finds
  // its tree clean again: a nested canvas publishes through its root.
  CCanvas* root = Root();
  if (root != this) {
    root->Flush();
    return;
  }
  if (IsTreeDirty()) {
    gfxGuiSpriteBatch batch = GetBatch();
    batch.Clear();
    Rebuild(batch);
    return;
  }
  WalkTree(this, [](CCanvas* c) {
    c->mOpened = 0;
    return true;
  });
}

gfxGuiSpriteBatch CCanvas::GetBatch() {
  CCanvas* root = Root();
  if (root != this) return root->GetBatch();
  if (!mBatch) {
    mBatch = gfx::CAPI::GetGui().CreateSpriteBatch(qot::HashStringNS());
    if (mBatch) mLayer.AddObject(mBatch);
  }
  return mBatch;
}

}  // namespace qoz::gui
