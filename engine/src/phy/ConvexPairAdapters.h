#pragma once
// The shape-pair table's routines for the convex mesh's cells: each reads the two shapes and runs
// the convex kernel of the pair (col/ConvexMeshContacts.h). The overlap routines run the same
// kernels without a manifold. A convex mesh whose descriptor carries no separating-axis features
// touches nothing. The shapes must be of the kinds the name says.
#include "phy/GenPairTable.h"

namespace qoz::phy {

namespace res_trimesh {
struct TConvexSAT;
}

// The features of a convex mesh shape, or null when its descriptor has none.
const res_trimesh::TConvexSAT* ConvexFeaturesOf(const IShape* convexMesh);

#define QOZ_CONVEX_CONTACT(Name)                                                                                      \
  bool Name(const IShape* a, const GMat3x4<float>& frameA, const IShape* b, const GMat3x4<float>& frameB,           \
            col::TContactManifold* manifold, col::TPairCache* cache)
#define QOZ_CONVEX_OVERLAP(Name) \
  bool Name(const IShape* a, const GMat3x4<float>& frameA, const IShape* b, const GMat3x4<float>& frameB, col::TPairCache* cache)

QOZ_CONVEX_CONTACT(ContactPairAdapter_SphereVsConvexTriMesh);
QOZ_CONVEX_CONTACT(ContactPairAdapter_CapsuleVsConvexTriMesh);
// A box (by the shape manager's shared box features; nothing while the module is down) or a convex
// mesh against a convex mesh.
QOZ_CONVEX_CONTACT(ContactPairAdapter_ConvexVsConvexTriMesh);
// A one-sided plane runs the half-space routine, a two-sided one the routine that turns the plane
// to face the mesh.
QOZ_CONVEX_CONTACT(ContactPairAdapter_ConvexTriMeshVsPlane);

QOZ_CONVEX_OVERLAP(OverlapSphereVsConvexTriMesh);
// Runs the capsule's contact routine on a manifold of its own: the caller sees no contacts.
QOZ_CONVEX_OVERLAP(OverlapCapsuleVsConvexTriMesh);
QOZ_CONVEX_OVERLAP(OverlapConvexVsConvexTriMesh);
// Chooses between the one-sided and the two-sided plane by the plane's flag; no pair cache.
QOZ_CONVEX_OVERLAP(OverlapConvexTriMeshVsPlane);

#undef QOZ_CONVEX_CONTACT
#undef QOZ_CONVEX_OVERLAP

}  // namespace qoz::phy
