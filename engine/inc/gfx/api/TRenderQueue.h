#pragma once
// The render queue every drawing phase goes through: six buckets, each a pass with a sort mode and
// a layer mask, filled from the frame's objects by their pass masks and layers, then submitted in
// bucket order. Buckets keep their storage from frame to frame.
#include "numeric/GMat.h"
#include "numeric/GVec.h"
#include "qot/dtl/svector.h"

namespace qoz::gal {
class CRenderTarget;
}

namespace qoz::gfx {

class CScnObj;
struct TRenderParams;

struct TRenderBucket {
  dtl::svector<CScnObj*> mObjects;
  // -1: no pass, the bucket stays empty and is not drawn.
  s32 mPass = -1;
  // A SubmitList mode: 0 unsorted, 1 far to near, 2 near to far, 3 by layer.
  u32 mSortMode = 0;
  // Bit k admits objects of render layer k.
  u32 mLayerMask = 0xFFFFFFFFu;
};

struct TRenderQueue {
  static constexpr u32 kBucketCount = 6;
  // Layer 15 is drawn apart, after everything else opaque, when a "ForceZ" pass exists.
  static constexpr u32 kForceZLayerMask = 0x8000u;

  TRenderBucket mBuckets[kBucketCount];
  // Slot of "_Eye" in the context parameter block, defined on first use.
  s32 mEyeSlot = -1;
  // Index of the "ForceZ" pass; Render looks it up again on every call while it is -1, and Fill
  // splits layer 15 off only once it is known.
  s32 mForceZPass = -1;

  // Sorts the objects of the range into the buckets: pass0 and pass1 sorted by mode, pass2 (the
  // blended geometry) by mode2; a pass of -1 draws nothing.
  void Fill(const TRenderParams& params, s32 pass0, s32 pass1, s32 pass2, u32 mode2, u32 mode);
  // Prepares the objects, sets the eye, view and projection, fills the buckets and submits each one
  // whose pass begins on the target. True.
  bool Render(const GVec3<float>& eye, const GMat3x4<float>& view, const GMat4x4<float>& projection,
              gal::CRenderTarget& target, const TRenderParams& params, s32 pass0, s32 pass1, s32 pass2, u32 mode2,
              u32 mode);

 private:
  void FindForceZ();
  void SetEye(gal::CRenderTarget& target, const GVec3<float>& eye);
};

// PrepareForRender over a range of the params, whatever its stride.
void PrepareObjects(const TRenderParams& params, gal::CRenderTarget& target);

}  // namespace qoz::gfx
