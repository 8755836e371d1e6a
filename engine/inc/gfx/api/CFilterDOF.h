#pragma once
// Depth of field: blends the scene towards its blurred copy by depth and adds the bloom.
#include "gfx/api/CFilterPass.h"

namespace qoz::gfx {

// Inputs: 0 scene, 1 depth, 2 blurred scene (all needed), 3 bloom (optional). "threshold"
// (near end, far start, most blur, bloom weight) defaults to (0, 0.985, 0.75, 0.7).
class CFilterDOF : public CFilterPass {
 public:
  static CFilter* Create(CAPI* api, const qot::HashStringNS& name, const res::CResLock* params);
  bool Init(const qot::HashStringNS& name, CAPI* api, const resLock* params) override;
  const GVec4<float>& GetThreshold() const { return mThreshold; }

 private:
  void SetValues() override;
  GVec4<float> mThreshold{0.0f, 0.985f, 0.75f, 0.7f};
  s32 mThresholdSlot = -1;
};

}  // namespace qoz::gfx
