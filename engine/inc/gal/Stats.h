#pragma once
// The graphics layer's process-wide counters and settings. Every reader and writer goes through
// Stats(), which builds the record on first use.
#include "qot/types.h"

namespace qoz::gal {

struct TStats {
  // Per frame, reset at every frame start.
  struct TFrame {
    u32 mParamsChanged = 0;   // parameter blocks changed in the frame
    u32 mDraws = 0;           // draw calls sent by the batcher
    u32 mBatchedDraws = 0;    // draws joined into batched ones
    u32 mPrimitives = 0;      // primitives queued
    u32 mStateChanges = 0;    // pixel-mode, program and binding changes
  } mFrame;

  // Running totals, never reset.
  u32 mLiveTextures = 0;
  u64 mTextureBytes = 0;
  u32 mLiveParams = 0;
  u64 mParamBytes = 0;
  u32 mLiveGeometries = 0;
  u32 mLiveGeometryBuffers = 0;
  u32 mLiveShaders = 0;

  // When set, a frame's end does not present it; the next frame start presents it first.
  u8 mDeferredPresent = 0;
  // The geometry batcher's join threshold (indices) and its draw joining.
  u32 mJoinThreshold = 1000;
  u8 mDrawJoining = 1;
  // The program cache: link on first use, and write failing programs to the log.
  u8 mLazyLinking = 1;
  u8 mLogInvalidPrograms = 0;
  // The shader loader keeps the names of "Debug" and "Bake" passes.
  u8 mDebugPasses = 0;
  u8 mBakePasses = 0;
  // Small geometries share vertex and index buffers.
  u8 mSharedGeometryBuffers = 0;
  // The planar-reflection renderer draws the reflected objects.
  u8 mReflectionObjects = 1;
  // The batcher draws only this draw (-1 all) of the passes in the mask.
  s32 mIsolatedDraw = -1;
  u32 mIsolationPassMask = 0;

  // The scene graph's counters: live scene objects, visuals and materials; visuals with the
  // debug-only flag are hidden while the switch is on; the bits of the three diffuse passes.
  u32 mLiveObjects = 0;
  u32 mLiveVisuals = 0;
  u32 mLiveMaterials = 0;
  u8 mHideDebugVisuals = 0;
  u32 mDiffusePassMask = 0;

  void ResetFrame() { mFrame = TFrame(); }
};

TStats& Stats();

}  // namespace qoz::gal
