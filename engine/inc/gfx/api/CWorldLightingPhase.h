#pragma once
// The first phase of the default frame: decides which lights reach which objects, lets each lit
// object's light cache pick its dominant light and fold the rest into spherical harmonics, and writes
// both into the object's parameter block ("_WorldSH1R/G/B", "_WorldSH2R/G/B", "_LightDP",
// "_LightColor", "_LightTypeMask"). On the way it fills the shadow casters and receivers of every
// light that casts shadows.
#include "gal/CParams.h"
#include "gfx/api/CScnLight.h"
#include "qot/dtl/svector.h"

namespace qoz::gfx {

struct TRenderParams;
class CScnGrp;
class CSpatialMgr;

class CWorldLightingPhase {
 public:
  // Lights handed to the tree walk together, one bit each.
  static constexpr u32 kBatch = 31;

  // Defines the parameters in the render manager's object template and "Lighting" in its context
  // block; without a manager nothing is defined and the phase writes nothing.
  CWorldLightingPhase();
  ~CWorldLightingPhase();
  CWorldLightingPhase(const CWorldLightingPhase&) = delete;
  CWorldLightingPhase& operator=(const CWorldLightingPhase&) = delete;

  void Update(const TRenderParams& params);

  u32 GetSHMask() const { return mSHMask; }
  u32 GetLightMask() const { return mLightMask; }
  u32 GetLightingMask() const { return mLightingMask; }
  // Batches walked in the last frame with lights.
  u32 GetLastBatchCount() const { return mLastBatches; }
  // The frame stamp: counts frames with lights.
  static s32 GetFrameStamp();

 private:
  struct TWalkEntry;
  void WalkBatch(const TRenderParams& params, CScnLight* const* lights, u32 count);
  void LeafStep(void* node, CScnLight* const* lights, u32 mask, u32 covered, s32 stamp);
  void WriteObject(CScnObj& object);

  gal::CParams::TRef mTemplate;
  s32 mSH1[3] = {-1, -1, -1};
  s32 mSH2[3] = {-1, -1, -1};
  s32 mLightDP = -1;
  s32 mLightColor = -1;
  s32 mLightTypeMask = -1;
  s32 mLightCount = -1;
  s32 mLighting = -1;
  u32 mSHMask = 0;
  u32 mLightMask = 0;
  u32 mLightingMask = 0;
  u32 mLastBatches = 0;
  // The walk's stack grows with the tree: no branch is left out.
  dtl::svector<TWalkEntry> mStack;
};

// Points every lens flare of the group's objects at a light at that position with that mode.
void SetLensFlareLight(const GVec3<float>& position, s32 mode, CScnGrp* group);

}  // namespace qoz::gfx
