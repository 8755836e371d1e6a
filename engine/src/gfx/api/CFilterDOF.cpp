#include "gfx/api/CFilterDOF.h"

#include "qot/mem/CreateObjects.h"
#include "res/CResLock.h"
#include "res/resLock.h"

namespace qoz::gfx {

namespace {
const qot::HashStringConst kMaps[4] = {qot::HashStringConst("DiffuseMap"), qot::HashStringConst("DepthMap"),
                                       qot::HashStringConst("BlurMap"), qot::HashStringConst("BloomMap")};
const qot::HashStringConst kThreshold("Threshold");
const qot::HashStringConst kThresholdKey("threshold");
}  // namespace

CFilter* CFilterDOF::Create(CAPI* api, const qot::HashStringNS& name, const res::CResLock* params) {
  return InitCreatedFilter(cfg::CreateObject<CFilterDOF>(0), name, api, params);
}

bool CFilterDOF::Init(const qot::HashStringNS& name, CAPI* api, const resLock* params) {
  if (!InitPass("data/shaders/common/postprocess/DOF.shd", name, api, params, 4, 3, kMaps)) return false;
  mThresholdSlot = mParams->Find<GVec4<float>>(kThreshold.Get());
  if (mThresholdSlot < 0) {
    Clear();
    return false;
  }
  const resLock key = params ? params->DictFind(kThresholdKey.Get()) : resLock();
  mThreshold = key.IsValid() ? key.AsVec4(GVec4<float>(0.0f, 0.0f, 0.0f, 0.0f))
                             : GVec4<float>(0.0f, 0.985f, 0.75f, 0.7f);
  return true;
}

void CFilterDOF::SetValues() { mParams->SetValue<GVec4<float>>(u32(mThresholdSlot), mThreshold, true); }

}  // namespace qoz::gfx
