#pragma once
// The graphics layer's process-wide counters and settings. Every reader and writer goes through
// Stats(), which builds the record on first use.
#include "qot/types.h"

namespace qoz::gal {

struct TStats {
  // Per frame, reset at every frame start.
  struct TFrame {
    u32 mParamsChanged = 0;   // parameter blocks changed in the frame
    u32 mLogicRuns = 0;       // pass logic runs of render primitives
    // The geometry batcher's.
    u32 mQueuedItems = 0;     // draw items flushed
    u32 mPixelModeBinds = 0;
    u32 mProgramBinds = 0;
    u32 mBindingBinds = 0;    // vertex bindings
    u32 mInstanceCommits = 0;
    u32 mTransformUploads = 0;
    u32 mDraws = 0;           // draw calls, counted also while drawing is off
    u32 mVertices = 0;        // vertices those draws submit (one per index)
    u32 mPrimitives = 0;      // triangles, lines or points of those draws
    u32 mDebugPrimitives = 0;  // those of the debug drawing, kept out of mPrimitives
    u32 mTriangles = 0;
    u32 mJoinedRuns = 0;      // runs drawn joined
    u32 mBatchedDraws = 0;    // joined draws from a batched index buffer
    u32 mBatchedPrimitives = 0;  // the primitives of those draws
    // Sprite batches: renders, their draw calls (one per run) and triangles.
    u32 mSpriteBatchRenders = 0;
    u32 mSpriteBatchDraws = 0;
    u32 mSpriteBatchTriangles = 0;
    // Items of the isolation mask's passes numbered on across their flushes in the frame.
    u32 mIsolationCounter = 0;
    // Visible-set culling, summed over every collection of the frame (views and mirrors).
    u32 mOccludersPrepared = 0;
    u32 mOccluderFusions = 0;
    u32 mOccludersInUse = 0;
    u32 mObjectsOccluded = 0;
    u32 mObjectsExamined = 0;
    u32 mObjectsRemoved = 0;
  } mFrame;

  // Running totals, never reset.
  u32 mLiveTextures = 0;
  u64 mTextureBytes = 0;
  u32 mLiveParams = 0;
  u64 mParamBytes = 0;
  u32 mLiveGeometries = 0;
  u32 mLiveGeometryBuffers = 0;
  u32 mLiveShaders = 0;

  // Set while a scene group loads at once.
  u8 mLoading = 0;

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
  // Raised by the default renderer while it draws the main geometry.
  u8 mMainPass = 0;
  // Render primitives submitted by materials, with a sort key and without one, and the scene
  // objects' submissions of unsorted (mode 0) and sorted queues.
  u32 mKeyedPrimitives = 0;
  u32 mUnkeyedPrimitives = 0;
  u32 mUnsortedPrimitives = 0;
  u32 mSortedPrimitives = 0;

  // The engine's frame: the sprite pass and the debug drawing are hidden while set (a screenshot sets
  // them around its capture), and the scene step is suspended while the scene is frozen.
  u8 mHideSprites = 0;
  u8 mHideDebugDraw = 0;
  u8 mFreezeScene = 0;

  void ResetFrame() { mFrame = TFrame(); }
};

TStats& Stats();

}  // namespace qoz::gal
