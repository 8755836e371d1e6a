// Scene-object level of detail: the renderer's size metric of the frame picks the level, which
// switches the visuals by their masks, and gives the blend value that fading shaders read.
#include "gfx/api/CScnObj.h"
#include "qot/ptable/CPropDef.h"

namespace qoz::gfx {

void CScnObj::SetLodScale(float scale) {
  mLodScale = scale;
  if (!(scale > 0.0f)) {
    mFlags &= ~u32(kFlagDynamicLOD);
    return;
  }
  if (mDirtyBits & kDirtyVisualInfo) RebuildVisualInfo();
  // mObjParamDeps is as the last shader-feature gather left it.
  const bool automatic = mLodMax != 0 || (mObjParamDeps & 1u) != 0;
  mFlags = automatic ? (mFlags | kFlagDynamicLOD) : (mFlags & ~u32(kFlagDynamicLOD));
}

void CScnObj::SelectLod(float metric) {
  mLodMetric = metric;
  const float k = mLodScale * metric;
  // Held to [0, 1]: a metric or scale below zero selects the highest level, never one past it.
  float blend = 0.0f;
  if (k < 1.0f) blend = k > 0.0f ? 1.0f - k : 1.0f;
  const u32 level = u32(blend * float(mLodMax));
  if (level != mLodLevel) {
    const u32 bit = level < 32 ? 1u << level : 0u;
    // A visual's switch may call back into the object: each one is held, and the list is read
    // again at every step.
    for (u32 i = 0; i < mVisuals.size(); ++i) {
      CVisual::TRef visual = mVisuals[i].mVisual;
      if (visual) visual->SetEnabled((mVisuals[i].mLodMask & bit) != 0);
    }
    mLodLevel = level;
  }
  if (mParams && mParams->GetSlotCount() > 0 &&
      CPropDef(mParams->GetDefinition(0)).GetType() == CPropTypeBuilder<float>::Value())
    mParams->SetValue<float>(0, blend, false);
}

}  // namespace qoz::gfx
