#include "gal/CViewportStack.h"

#include "gal/CParams.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "numeric/GVec.h"

#include "gal/gles20/gles20.h"
#include "qot/debug/assert.h"
#include "qot/tick/Screen.h"

namespace qoz::gal {

namespace {

gles20::TRect ToRect(const TViewport& v) { return gles20::TRect{v.x, v.y, v.width, v.height}; }

const sal::Handle* HandleOf(const CTexture::TRef& texture) { return texture ? &texture->GetHandle() : nullptr; }

}  // namespace

bool CViewportStack::Push() {
  if (mTop + 1 >= static_cast<s32>(kDepth)) {
    QOZ_ASSERT_MSG(mTop + 1 < static_cast<s32>(kDepth), "CViewportStack::Push: more than %u states", kDepth);
    return false;
  }
  mEntries[mTop + 1] = mEntries[mTop];
  ++mTop;
  return true;
}

bool CViewportStack::Pop() {
  if (mTop <= 0) {
    QOZ_ASSERT_MSG(mTop > 0, "CViewportStack::Pop: nothing pushed");
    return false;
  }
  TEntry& top = mEntries[mTop];
  const TEntry& below = mEntries[mTop - 1];
  if (top.mColor != below.mColor) {
    mBound = false;
    top.mColor = below.mColor;
  }
  if (top.mDepth != below.mDepth) {
    mBound = false;
    top.mDepth = below.mDepth;
  }
  --mTop;
  if (!Validate()) return false;
  PublishViewport();
  return true;
}

bool CViewportStack::Validate() {
  if (mBound) return true;
  TEntry& top = mEntries[mTop];
  gles20::SetRenderTargets(HandleOf(top.mColor), HandleOf(top.mDepth));
  mBound = gles20::IsFramebufferComplete();
  if (!mBound) return false;
  if (top.mColor) {
    top.mTargetWidth = top.mColor->GetWidth();
    top.mTargetHeight = top.mColor->GetHeight();
  } else if (top.mDepth) {
    top.mTargetWidth = top.mDepth->GetWidth();
    top.mTargetHeight = top.mDepth->GetHeight();
  } else {
    top.mTargetWidth = qot::GetSurfaceWidth();
    top.mTargetHeight = qot::GetSurfaceHeight();
    // Headless, nobody tells the runtime a surface size: the device's own surface is the screen.
    if (top.mTargetWidth <= 0 || top.mTargetHeight <= 0) gles20::GetBackBufferSize(top.mTargetWidth, top.mTargetHeight);
  }
  if (!top.mFitted) top.mViewport = TViewport{0, 0, top.mTargetWidth, top.mTargetHeight};
  top.mFitted = true;
  PublishViewport();
  return true;
}

void CViewportStack::SetColorTarget(CTexture* texture) {
  TEntry& top = mEntries[mTop];
  if (top.mColor.get() == texture) return;
  mBound = false;
  top.mFitted = false;
  top.mColor = texture;
}

void CViewportStack::SetDepthTarget(CTexture* texture) {
  TEntry& top = mEntries[mTop];
  if (top.mDepth.get() == texture) return;
  mBound = false;
  top.mFitted = false;
  top.mDepth = texture;
}

void CViewportStack::SetViewport(const TViewport& viewport) {
  mEntries[mTop].mViewport = viewport;
  PublishViewport();
}

void CViewportStack::SetScissor(const TViewport& rect) {
  gles20::SetScissor(mEntries[mTop].mTargetHeight, ToRect(rect));
}

void CViewportStack::PublishViewport() {
  const TEntry& top = mEntries[mTop];
  // Written only when a shader declared it in the global block.
  CRenderManager* manager = mOwner ? mOwner->GetRenderManager() : nullptr;
  if (CParams* global = manager ? manager->GetGlobalParams() : nullptr; global && top.mViewport.width > 0 &&
                                                                          top.mViewport.height > 0) {
    const s32 slot = global->Find<GVec2<float>>("_PixelSize");
    if (slot >= 0)
      global->SetValue(static_cast<u32>(slot),
                       GVec2<float>(1.0f / static_cast<float>(top.mViewport.width),
                                    1.0f / static_cast<float>(top.mViewport.height)),
                       true);
  }
  gles20::SetViewport(top.mTargetHeight, ToRect(top.mViewport));
}

}  // namespace qoz::gal
