#pragma once
// The render-state block of one shader pass: depth test and writes, blending, culling, colour writes,
// alpha test and two-sided stencil.
#include "qot/types.h"

namespace qoz::gal {

// Comparison codes: 0 Never, 1 Less, 2 Equal, 3 NotEqual, 4 LEqual, 5 Greater, 6 GEqual, 7 Always.
// Stencil operations: 0 Keep, 1 Zero, 2 Replace, 3 Incr, 4 Incr_Wrap, 5 Decr, 6 Decr_Wrap, 7 Invert.
struct TStencilFace {
  u32 mStencilFail = 0;
  u32 mDepthFail = 0;
  u32 mDepthPass = 0;
  u32 mFunc = 7;

  bool operator==(const TStencilFace&) const = default;
};

struct TPixelMode {
  TStencilFace mStencilFront;
  TStencilFace mStencilBack;
  u8 mColorWrite = 1;
  u32 mDepthFunc = 4;
  // 0 Modulate (source alpha, one minus source alpha), 1 Additive (source alpha, one), 2 Burn
  // (destination colour, one), 3 one / one, 4 None (blending off).
  u32 mBlendMode = 4;
  // 0 Back, 1 Front, 2 None.
  u32 mCullFace = 0;
  u8 mDepthWrite = 1;
  u8 mAlphaTest = 0;
  u8 mStencilEnabled = 0;

  TPixelMode() = default;
  TPixelMode(u8 depthWrite, u32 depthFunc, u32 blendMode, u8 alphaTest, u32 cullFace, u8 colorWrite,
             u8 stencilEnabled, const TStencilFace& front, const TStencilFace& back)
      : mStencilFront(front),
        mStencilBack(back),
        mColorWrite(colorWrite),
        mDepthFunc(depthFunc),
        mBlendMode(blendMode),
        mCullFace(cullFace),
        mDepthWrite(depthWrite),
        mAlphaTest(alphaTest),
        mStencilEnabled(stencilEnabled) {}

  bool operator==(const TPixelMode&) const = default;
};

}  // namespace qoz::gal
