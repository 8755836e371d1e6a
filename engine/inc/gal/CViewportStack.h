#pragma once
// The render target's stack of render states: colour target, depth target and viewport. Null targets
// stand for the back buffer. Viewports have their origin at the top left of their target.
#include "gal/CTexture.h"
#include "qot/types.h"

namespace qoz::gal {

class CRenderAPI;

struct TViewport {
  s32 x = 0;
  s32 y = 0;
  s32 width = 0;
  s32 height = 0;
  bool operator==(const TViewport&) const = default;
};

class CViewportStack {
 public:
  static constexpr u32 kDepth = 16;

  struct TEntry {
    TViewport mViewport;
    CTexture::TRef mColor;
    CTexture::TRef mDepth;
    s32 mTargetWidth = 0;
    s32 mTargetHeight = 0;
    // The viewport was set for these targets; binding them again (a pop) keeps it.
    bool mFitted = false;
  };

  explicit CViewportStack(CRenderAPI* owner) : mOwner(owner) {}

  // Copies the top entry one place up; false (with an assertion report) when the stack is full.
  bool Push();
  // Restores the entry below and binds it; false when nothing is below (assertion report) or the
  // binding failed.
  bool Pop();
  // Binds the top entry's targets when they are not bound; true when the framebuffer is bound. Targets
  // bound anew get the whole of themselves as viewport; targets bound again keep the one set there.
  bool Validate();
  void SetColorTarget(CTexture* texture);
  void SetDepthTarget(CTexture* texture);
  void SetViewport(const TViewport& viewport);
  void SetScissor(const TViewport& rect);
  const TViewport& GetViewport() const { return mEntries[mTop].mViewport; }
  const TEntry& Top() const { return mEntries[mTop]; }
  s32 GetTopIndex() const { return mTop; }
  bool IsBound() const { return mBound; }
  // Another framebuffer was bound behind the stack's back (a new frame): the top entry binds again at
  // its targets' whole size, which may have changed.
  void ClearBound() {
    mBound = false;
    mEntries[mTop].mFitted = false;
  }

 private:
  // "_PixelSize" and the back end's viewport, from the top entry.
  void PublishViewport();

  CRenderAPI* mOwner;
  bool mBound = false;
  TEntry mEntries[kDepth];
  s32 mTop = 0;
};

}  // namespace qoz::gal
