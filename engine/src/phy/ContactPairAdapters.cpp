#include "phy/ContactPairAdapters.h"

#include "phy/col/BoxRegions.h"

namespace qoz::phy {

bool ContactPairAdapter_SphereVsBox(const IShape* sphere, const GMat3x4<float>& sphereFrame, const IShape* box,
                                    const GMat3x4<float>& boxFrame, col::TContactManifold* manifold,
                                    col::TPairCache* cache) {
  const TShapeSphere* s = static_cast<const TShapeSphere*>(sphere);
  const TShapeBox* b = static_cast<const TShapeBox*>(box);
  return col::ContactSphereVsBox(sphereFrame.Column(3), s->mRadius, boxFrame, b->mHalfExtents, manifold, cache);
}

}  // namespace qoz::phy
