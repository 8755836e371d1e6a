#include "gfx/api/CMaterial.h"

#include "gal/Stats.h"
#include "gfx/api/CVisual.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::gfx {

CMaterial::CMaterial() { ++gal::Stats().mLiveMaterials; }

CMaterial::~CMaterial() { --gal::Stats().mLiveMaterials; }

CMaterial::TRef CMaterial::Create() { return TRef(cfg::CreateObject<CMaterial>(0)); }

CMaterial::TRef CMaterial::Clone() const {
  TRef copy = Create();
  if (!copy) return copy;
  copy->mShared = mShared;
  if (mParams) copy->mParams = mShared ? mParams : gal::CParams::Clone(*mParams);
  copy->mSubsets = mSubsets;
  return copy;
}

void CMaterial::SetParams(const gal::CParams::TRef& params, bool shared) {
  mParams = params;
  mShared = shared ? 1 : 0;
}

void CMaterial::MakeUnique() {
  if (!mShared) return;
  mShared = 0;
  if (mParams) mParams = gal::CParams::Clone(*mParams);
}

void CMaterial::NotifyOwner() {
  if (mOwner) mOwner->NotifyMaterialChanged();
}

}  // namespace qoz::gfx
