#pragma once
// Contacts of convex meshes (their separating-axis features, TConvexSAT.h) with spheres and planes.
// A convex mesh is placed by its world transform; the features are in its own frame. Each routine
// answers the overlap question alone when given no manifold. Contacts move the first shape named
// away from the second.
#include "numeric/GMat.h"
#include "numeric/GVec.h"
#include "phy/col/NarrowPhaseRecords.h"
#include "phy/col/TConvexSAT.h"
#include "phy/col/TContactManifold.h"

namespace qoz::phy::col {

// One contact at most. The pair cache keeps a separating plane (in the mesh's frame) that rejects
// the next call at once while it still separates.
bool ContactSphereVsConvexTriMesh(const GVec3<float>& centre, float radius, const GMat3x4<float>& frame,
                                  const res_trimesh::TConvexSAT& features, TContactManifold* manifold,
                                  TPairCache* cache);

// The point of face `face`'s polygon closest to p (both in the mesh's frame).
void ProjectionPointVsConvexFace(GVec3<float>& out, const GVec3<float>& p, const res_trimesh::TConvexSAT& features,
                                 u32 face);

// The separating-axis test of a capsule (centre, unit axis, radius, segment length) on the mesh's
// face normals and the capsule's axis across its edge directions; contacts on the axis of least
// penetration: up to two against a face, one against an edge. The pair cache keeps that axis (or
// the separating one) for the next call. True when contacts were written.
bool ContactCapsuleVsConvexTriMesh(const GVec3<float>& centre, const GVec3<float>& axis, float radius, float height,
                                   const GMat3x4<float>& frame, const res_trimesh::TConvexSAT& features,
                                   TContactManifold* manifold, TPairCache* cache);

// The closest points of a segment (start, direction; mesh frame) and face `face`'s boundary, with
// their squared distance; false for a face out of range.
bool ProjectionSegmentVsFaceEdges(const GVec3<float>& start, const GVec3<float>& direction,
                                  const res_trimesh::TConvexSAT& features, u32 face, GVec3<float>& onSegment,
                                  GVec3<float>& onFace, float& distanceSq);

// Two convex hulls (a convex mesh, or a box by its shared features) on the face normals of both and
// the cross products of their edge directions, with the pair cache's axis tried first; contacts from
// the incident feature clipped against the reference face (up to 32), or one edge-edge contact.
// Without a manifold, true when they overlap.
bool ContactConvexVsConvexTriMesh(const GMat3x4<float>& frameA, const res_trimesh::TConvexSAT& a,
                                  const GMat3x4<float>& frameB, const res_trimesh::TConvexSAT& b,
                                  TContactManifold* manifold, TPairCache* cache);

// The incident hull's feature deepest under a reference polygon (points, unit normal and offset in
// the incident hull's frame), clipped to the polygon's prism: contacts whose normal is the reference
// normal in world space (`frame` is the incident hull's), appended within the manifold's capacity.
void ClipIncidentFeature(const GMat3x4<float>& frame, const res_trimesh::TConvexSAT& incident,
                         const GVec3<float>* polygon, u32 count, const GVec3<float>& normal, float offset,
                         TContactManifold& manifold);

// The mesh against the solid half-space n.x + d < 0: the penetrating corners of the face or the edge
// lying flattest against the plane, at most 32. True whenever the mesh reaches the plane, even
// when it only touches it (then without contacts).
bool ContactConvexTriMeshVsPlane(const GMat3x4<float>& frame, const res_trimesh::TConvexSAT& features,
                                 const GVec3<float>& normal, float offset, TContactManifold* manifold,
                                 TPairCache* cache);
// A two-sided plane: solid on the side away from the mesh's centre.
bool ContactConvexTriMeshVsTwoSidedPlane(const GMat3x4<float>& frame, const res_trimesh::TConvexSAT& features,
                                         const GVec3<float>& normal, float offset, TContactManifold* manifold,
                                         TPairCache* cache);

}  // namespace qoz::phy::col
