#include "phy/ShapePairOverlaps.h"

#include "phy/TShapePrimitives.h"
#include "phy/col/ShapeOverlaps.h"
#include "phy/col/Vec3Ops.h"

namespace qoz::phy {
bool OverlapSphereVsSphere(const IShape* a, const GMat3x4<float>& frameA, const IShape* b, const GMat3x4<float>& frameB,
                           col::TPairCache*) {
  const float r = AsSphere(a).mRadius + AsSphere(b).mRadius;
  return col::v3::LengthSq(col::v3::Sub(frameA.Translation(), frameB.Translation())) < r * r;
}

bool OverlapPairAdapter_SphereVsCapsule(const IShape* a, const GMat3x4<float>& frameA, const IShape* b,
                                        const GMat3x4<float>& frameB, col::TPairCache*) {
  return col::OverlapSphereVsCapsule(frameA.Translation(), AsSphere(a).mRadius, frameB.Translation(), frameB.Column(1),
                                     AsCapsule(b).mRadius, AsCapsule(b).mLength);
}

bool OverlapPairAdapter_SphereVsBox(const IShape* a, const GMat3x4<float>& frameA, const IShape* b,
                                    const GMat3x4<float>& frameB, col::TPairCache*) {
  return col::OverlapSphereVsBox(frameA.Translation(), AsSphere(a).mRadius, frameB, AsBox(b).mHalfExtents);
}

bool OverlapSphereVsPlane(const IShape* a, const GMat3x4<float>& frameA, const IShape* b, const GMat3x4<float>& frameB,
                          col::TPairCache*) {
  return col::OverlapSphereVsPlane(frameA.Translation(), AsSphere(a).mRadius, frameB.Column(2), AsPlane(b).mOffset,
                                   AsPlane(b).mOneSided != 0);
}

bool OverlapPairAdapter_CapsuleVsCapsule(const IShape* a, const GMat3x4<float>& frameA, const IShape* b,
                                         const GMat3x4<float>& frameB, col::TPairCache*) {
  return col::OverlapCapsuleVsCapsule(frameA.Translation(), frameA.Column(1), AsCapsule(a).mRadius,
                                      AsCapsule(a).mLength, frameB.Translation(), frameB.Column(1),
                                      AsCapsule(b).mRadius, AsCapsule(b).mLength);
}

bool OverlapPairAdapter_CapsuleVsBox(const IShape* a, const GMat3x4<float>& frameA, const IShape* b,
                                     const GMat3x4<float>& frameB, col::TPairCache*) {
  return col::OverlapCapsuleVsBox(frameA.Translation(), frameA.Column(1), AsCapsule(a).mRadius, AsCapsule(a).mLength,
                                  frameB, AsBox(b).mHalfExtents);
}

bool OverlapCapsuleVsPlane(const IShape* a, const GMat3x4<float>& frameA, const IShape* b, const GMat3x4<float>& frameB,
                           col::TPairCache*) {
  return col::OverlapCapsuleVsPlane(frameA.Translation(), frameA.Column(1), AsCapsule(a).mRadius, AsCapsule(a).mLength,
                                    frameB.Column(2), AsPlane(b).mOffset, AsPlane(b).mOneSided != 0);
}

bool OverlapPairAdapter_BoxVsBox(const IShape* a, const GMat3x4<float>& frameA, const IShape* b,
                                 const GMat3x4<float>& frameB, col::TPairCache* cache) {
  return col::OverlapBoxVsBox(frameA, AsBox(a).mHalfExtents, frameB, AsBox(b).mHalfExtents, cache);
}

bool OverlapBoxVsPlane(const IShape* a, const GMat3x4<float>& frameA, const IShape* b, const GMat3x4<float>& frameB,
                       col::TPairCache*) {
  return col::OverlapBoxVsPlane(frameA, AsBox(a).mHalfExtents, frameB.Column(2), AsPlane(b).mOffset,
                                AsPlane(b).mOneSided != 0);
}

}  // namespace qoz::phy
