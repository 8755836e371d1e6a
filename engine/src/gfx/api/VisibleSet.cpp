#include "gfx/api/VisibleSet.h"

#include "gfx/api/BoundingVolumes.h"
#include "gfx/api/CScnFrame.h"

namespace qoz::gfx {

namespace {

TKindFilter MakeFilter() {
  TKindFilter f;
  f.mRequired[kKindObject] = kFlagVisible | kFlagEnabled;
  f.mRequired[kKindLight] = kFlagVisible;
  f.mRequired[kKindOccluder] = kFlagVisible;
  return f;
}

}  // namespace

const TKindFilter& GetVisibleSetFilter() {
  static const TKindFilter sFilter = MakeFilter();
  return sFilter;
}

void CollectVisibleSet(CSpatialMgr& spatial, const GVec3<float>& eye, const GMat4x4<float>& viewProjection,
                       TVisibleSet& set) {
  set.Clear();
  TFrustum frustum;
  frustum.FromMatrix(viewProjection);
  spatial.Query(GetVisibleSetFilter(), set, frustum);
  CullVisibleSet(eye, set);
}

void CullVisibleSet(const GVec3<float>&, TVisibleSet&) {}

void RemoveContainedOccluders(dtl::svector<CScnFrame*>&) {}

}  // namespace qoz::gfx
