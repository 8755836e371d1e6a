#include "phy/ConvexPairAdapters.h"

#include "phy/CTriMesh_Descriptor.h"
#include "phy/TShapePrimitives.h"
#include "phy/TShapeTriMesh.h"
#include "phy/col/ConvexMeshContacts.h"

namespace qoz::phy {

const res_trimesh::TConvexSAT* ConvexFeaturesOf(const IShape* shape) {
  const CTriMesh_Descriptor* mesh = static_cast<const TShapeConvexTriMesh*>(shape)->mMesh;
  if (!mesh || !mesh->mValid || mesh->mSAT.mPolygonCount == 0 || mesh->mSAT.mVertexCount == 0) return nullptr;
  return &mesh->mSAT;
}

bool ContactPairAdapter_SphereVsConvexTriMesh(const IShape* a, const GMat3x4<float>& frameA, const IShape* b,
                                              const GMat3x4<float>& frameB, col::TContactManifold* manifold,
                                              col::TPairCache* cache) {
  const res_trimesh::TConvexSAT* features = ConvexFeaturesOf(b);
  return features &&
         col::ContactSphereVsConvexTriMesh(frameA.Translation(), AsSphere(a).mRadius, frameB, *features, manifold, cache);
}

bool ContactPairAdapter_CapsuleVsConvexTriMesh(const IShape* a, const GMat3x4<float>& frameA, const IShape* b,
                                               const GMat3x4<float>& frameB, col::TContactManifold* manifold,
                                               col::TPairCache* cache) {
  const res_trimesh::TConvexSAT* features = ConvexFeaturesOf(b);
  const TShapeCapsule& c = AsCapsule(a);
  return features && col::ContactCapsuleVsConvexTriMesh(frameA.Translation(), frameA.Column(1), c.mRadius, c.mLength,
                                                        frameB, *features, manifold, cache);
}

bool OverlapCapsuleVsConvexTriMesh(const IShape* a, const GMat3x4<float>& frameA, const IShape* b,
                                   const GMat3x4<float>& frameB, col::TPairCache* cache) {
  col::TContactManifold scratch;
  return ContactPairAdapter_CapsuleVsConvexTriMesh(a, frameA, b, frameB, &scratch, cache);
}

namespace {

// The features of a box or a convex mesh shape.
const res_trimesh::TConvexSAT* HullOf(const IShape* shape) {
  if (shape->GetKind() == kShapeBox) return AsBox(shape).GetBoxFeatures();
  return ConvexFeaturesOf(shape);
}

}  // namespace

bool ContactPairAdapter_ConvexVsConvexTriMesh(const IShape* a, const GMat3x4<float>& frameA, const IShape* b,
                                              const GMat3x4<float>& frameB, col::TContactManifold* manifold,
                                              col::TPairCache* cache) {
  const res_trimesh::TConvexSAT* hullB = ConvexFeaturesOf(b);
  const res_trimesh::TConvexSAT* hullA = hullB ? HullOf(a) : nullptr;
  return hullA && col::ContactConvexVsConvexTriMesh(frameA, *hullA, frameB, *hullB, manifold, cache);
}

bool OverlapConvexVsConvexTriMesh(const IShape* a, const GMat3x4<float>& frameA, const IShape* b,
                                  const GMat3x4<float>& frameB, col::TPairCache* cache) {
  return ContactPairAdapter_ConvexVsConvexTriMesh(a, frameA, b, frameB, nullptr, cache);
}

bool ContactPairAdapter_ConvexTriMeshVsPlane(const IShape* a, const GMat3x4<float>& frameA, const IShape* b,
                                             const GMat3x4<float>& frameB, col::TContactManifold* manifold,
                                             col::TPairCache* cache) {
  const res_trimesh::TConvexSAT* features = ConvexFeaturesOf(a);
  if (!features) return false;
  const TShapePlane& p = AsPlane(b);
  const auto routine = p.mOneSided ? col::ContactConvexTriMeshVsPlane : col::ContactConvexTriMeshVsTwoSidedPlane;
  return routine(frameA, *features, frameB.Column(2), p.mOffset, manifold, cache);
}

bool OverlapSphereVsConvexTriMesh(const IShape* a, const GMat3x4<float>& frameA, const IShape* b,
                                  const GMat3x4<float>& frameB, col::TPairCache* cache) {
  const res_trimesh::TConvexSAT* features = ConvexFeaturesOf(b);
  return features &&
         col::ContactSphereVsConvexTriMesh(frameA.Translation(), AsSphere(a).mRadius, frameB, *features, nullptr, cache);
}

bool OverlapConvexTriMeshVsPlane(const IShape* a, const GMat3x4<float>& frameA, const IShape* b,
                                 const GMat3x4<float>& frameB, col::TPairCache*) {
  const res_trimesh::TConvexSAT* features = ConvexFeaturesOf(a);
  if (!features) return false;
  const TShapePlane& p = AsPlane(b);
  const auto routine = p.mOneSided ? col::ContactConvexTriMeshVsPlane : col::ContactConvexTriMeshVsTwoSidedPlane;
  return routine(frameA, *features, frameB.Column(2), p.mOffset, nullptr, nullptr);
}

}  // namespace qoz::phy
