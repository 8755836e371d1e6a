#include "phy/ContactPairAdapters.h"

#include "phy/TShapePrimitives.h"
#include "phy/col/BoxContacts.h"
#include "phy/col/BoxRegions.h"
#include "phy/col/CapsuleBoxContact.h"
#include "phy/col/PrimitiveContacts.h"

namespace qoz::phy {
bool ContactPairAdapter_SphereVsSphere(const IShape* a, const GMat3x4<float>& frameA, const IShape* b,
                                       const GMat3x4<float>& frameB, col::TContactManifold* manifold,
                                       col::TPairCache*) {
  return col::ContactSphereVsSphere(frameA.Translation(), AsSphere(a).mRadius, frameB.Translation(),
                                    AsSphere(b).mRadius, manifold);
}

bool ContactPairAdapter_SphereVsCapsule(const IShape* a, const GMat3x4<float>& frameA, const IShape* b,
                                        const GMat3x4<float>& frameB, col::TContactManifold* manifold,
                                        col::TPairCache*) {
  const TShapeCapsule& c = AsCapsule(b);
  return col::ContactSphereVsCapsule(frameA.Translation(), AsSphere(a).mRadius, frameB.Translation(), frameB.Column(1),
                                     c.mRadius, c.mLength, manifold);
}

bool ContactPairAdapter_SphereVsBox(const IShape* a, const GMat3x4<float>& frameA, const IShape* b,
                                    const GMat3x4<float>& frameB, col::TContactManifold* manifold,
                                    col::TPairCache* cache) {
  return col::ContactSphereVsBox(frameA.Translation(), AsSphere(a).mRadius, frameB, AsBox(b).mHalfExtents, manifold,
                                 cache);
}

bool ContactPairAdapter_SphereVsPlane(const IShape* a, const GMat3x4<float>& frameA, const IShape* b,
                                      const GMat3x4<float>& frameB, col::TContactManifold* manifold, col::TPairCache*) {
  const TShapePlane& p = AsPlane(b);
  const auto routine = p.mOneSided ? col::ContactSphereVsOneSidedPlane : col::ContactSphereVsPlane;
  return routine(frameA.Translation(), AsSphere(a).mRadius, frameB.Column(2), p.mOffset, manifold);
}

bool ContactPairAdapter_CapsuleVsCapsule(const IShape* a, const GMat3x4<float>& frameA, const IShape* b,
                                         const GMat3x4<float>& frameB, col::TContactManifold* manifold,
                                         col::TPairCache*) {
  const TShapeCapsule& ca = AsCapsule(a);
  const TShapeCapsule& cb = AsCapsule(b);
  return col::ContactCapsuleVsCapsule(frameA.Translation(), frameA.Column(1), ca.mRadius, ca.mLength,
                                      frameB.Translation(), frameB.Column(1), cb.mRadius, cb.mLength, manifold);
}

bool ContactPairAdapter_CapsuleVsBox(const IShape* a, const GMat3x4<float>& frameA, const IShape* b,
                                     const GMat3x4<float>& frameB, col::TContactManifold* manifold,
                                     col::TPairCache* cache) {
  const TShapeCapsule& c = AsCapsule(a);
  return col::ContactCapsuleVsBox(frameA.Translation(), frameA.Column(1), c.mRadius, c.mLength, frameB,
                                  AsBox(b).mHalfExtents, manifold, cache);
}

bool ContactPairAdapter_CapsuleVsPlane(const IShape* a, const GMat3x4<float>& frameA, const IShape* b,
                                       const GMat3x4<float>& frameB, col::TContactManifold* manifold,
                                       col::TPairCache*) {
  const TShapeCapsule& c = AsCapsule(a);
  const TShapePlane& p = AsPlane(b);
  const auto routine = p.mOneSided ? col::ContactCapsuleVsOneSidedPlane : col::ContactCapsuleVsPlane;
  return routine(frameA.Translation(), frameA.Column(1), c.mRadius, c.mLength, frameB.Column(2), p.mOffset, manifold);
}

bool ContactPairAdapter_BoxVsBox(const IShape* a, const GMat3x4<float>& frameA, const IShape* b,
                                 const GMat3x4<float>& frameB, col::TContactManifold* manifold,
                                 col::TPairCache* cache) {
  return col::ContactBoxVsBox(frameA, AsBox(a).mHalfExtents, frameB, AsBox(b).mHalfExtents, manifold, cache);
}

bool ContactPairAdapter_BoxVsPlane(const IShape* a, const GMat3x4<float>& frameA, const IShape* b,
                                   const GMat3x4<float>& frameB, col::TContactManifold* manifold, col::TPairCache*) {
  const TShapePlane& p = AsPlane(b);
  const auto routine = p.mOneSided ? col::ContactBoxVsOneSidedPlane : col::ContactBoxVsPlane;
  return routine(frameA, AsBox(a).mHalfExtents, frameB.Column(2), p.mOffset, manifold);
}

}  // namespace qoz::phy
