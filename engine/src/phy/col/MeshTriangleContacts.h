#pragma once
// Capsules, boxes and convex meshes against single triangles of a triangle mesh, in two steps: a
// per-triangle test that writes a witness (which feature of the shape touches which feature of the
// triangle, and how deep), and a per-witness contact routine that appends that witness's contacts
// to a manifold. Everything is in the triangle mesh's frame; the shape's transform is given
// relative to it. Contacts move the shape (A) away from the mesh (B).
//
// Witness feature ids: triangle features as in NarrowPhaseRecords.h; a capsule's segment interior
// 0, its end 0 0x0000FFFF and end 1 0x0001FFFF; a box face f 0xFFFF0000 | f, a box edge k k << 16
// (BoxTopology.h numbers them), no box feature 0xFFFFFFFF; a convex mesh's face (one of its
// triangles) 0xFFFF0000 | triangle, its edge k of triangle j (k << 16) | j.
//
// The contact routines never write past the manifold's capacity and ignore a witness whose ids do
// not fit the meshes.
#include "numeric/GMat.h"
#include "numeric/GVec.h"
#include "phy/col/Clipping.h"
#include "phy/col/NarrowPhaseRecords.h"
#include "phy/col/TContactManifold.h"

namespace qoz::phy {
class CTriMesh_Descriptor;
}

namespace qoz::phy::col {

constexpr u32 kCapsuleEnd0 = 0x0000FFFFu;
constexpr u32 kCapsuleEnd1 = 0x0001FFFFu;

// The capsule (centre, unit axis, radius, segment length) against triangle t: the closest features
// of its segment and the triangle, when closer than the radius. The witness's result word is
// cleared once the capsule reaches the triangle's plane.
bool OverlapCapsuleVsTriangle(const GVec3<float>& centre, const GVec3<float>& axis, float radius, float height,
                              const CTriMesh_Descriptor& mesh, u32 triangle, TContactWitness& witness);
// One contact, or two for a capsule lying along the face (the ends of its segment over the triangle).
void ContactCapsuleVsTriangle(const GVec3<float>& centre, const GVec3<float>& axis, float radius, float height,
                              const CTriMesh_Descriptor& mesh, const TContactWitness& witness,
                              TContactManifold& manifold);

// The separating-axis test of the box (transform, half extents) against triangle t on the triangle's
// normal, the box's axes and the nine edge pairs; the witness names the axis of least penetration
// among those whose features may touch from outside (the mesh's convexity flags).
bool OverlapBoxVsTriangle(const GMat3x4<float>& frame, const GVec3<float>& halfExtents,
                          const CTriMesh_Descriptor& mesh, u32 triangle, TContactWitness& witness);
void ContactBoxVsTriangle(const GMat3x4<float>& frame, const GVec3<float>& halfExtents,
                          const CTriMesh_Descriptor& mesh, const TContactWitness& witness, TContactManifold& manifold);

// The same for a convex mesh (`hull`, its triangles as faces) placed by `frame` in the mesh's frame.
bool OverlapConvexTriMeshVsTriangle(const GMat3x4<float>& frame, const CTriMesh_Descriptor& hull,
                                    const CTriMesh_Descriptor& mesh, u32 triangle, TContactWitness& witness);
void ContactConvexTriMeshVsTriangle(const GMat3x4<float>& frame, const CTriMesh_Descriptor& hull,
                                    const CTriMesh_Descriptor& mesh, const TContactWitness& witness,
                                    TContactManifold& manifold);

// The convex mesh's feature deepest under a reference polygon (points in the polygon's frame, unit
// normal and plane offset), clipped to the polygon's prism, plus points of the polygon's edges that
// lie inside the mesh. `frame` carries the mesh's frame into the polygon's. A polygon of more than
// kMaxPrismCorners points gives nothing.
void ClipIncidentTriMeshFeature(const GMat3x4<float>& frame, const CTriMesh_Descriptor& hull,
                                const GVec3<float>* polygon, u32 count, const GVec3<float>& normal, float offset,
                                TContactManifold& manifold);

// A sphere against a list of candidate triangles: face, vertex and edge contacts without duplicates
// across the flat parts of the mesh, under one mean normal. 1 when contacts were made (the manifold
// is emptied when their normals cancel out), else 0. Uses the module's scratch lists when it is up.
s32 ContactSphereVsTriangles(const GVec3<float>& centre, float radius, const CTriMesh_Descriptor& mesh,
                             const u16* faces, u32 count, TContactManifold& manifold);

}  // namespace qoz::phy::col
