#include "phy/ShapeMeshQueries.h"

#include "phy/CTriMesh_Descriptor.h"
#include "phy/PhyGlobals.h"
#include "phy/TShapePrimitives.h"
#include "phy/TShapeTriMesh.h"
#include "phy/TStaticGlobalData.h"
#include "phy/col/NarrowPhaseRecords.h"
#include "phy/col/ShapeOverlaps.h"
#include "phy/col/Vec3Ops.h"

namespace qoz::phy {

dtl::vector<u16>* MeshCandidateScratch() {
  TStaticGlobalData* data = GetStaticGlobalData();
  return data ? &data->mShorts1 : nullptr;
}

bool QueryMeshCandidates(const IShape* shape, const GMat3x4<float>& frame, const CTriMesh_Descriptor* mesh,
                         dtl::vector<u16>& out) {
  out.clear();
  if (!mesh || !mesh->mValid) return false;
  const col::TriTree_base<unsigned short>& tree = mesh->mTree;
  switch (shape->GetKind()) {
    case kShapeSphere:
      return tree.HitSph(frame.Translation(), static_cast<const TShapeSphere*>(shape)->mRadius, &out);
    case kShapeCapsule: {
      const TShapeCapsule* c = static_cast<const TShapeCapsule*>(shape);
      return tree.HitCap(frame.Translation(), frame.Column(1), c->mRadius, c->mLength, &out);
    }
    case kShapeBox:
      return tree.HitBox(frame, static_cast<const TShapeBox*>(shape)->mHalfExtents, &out);
    case kShapeConvexTriMesh: {
      GVec3<float> centre;
      shape->GetLocalCenterOfMass(centre);
      return tree.HitSph(TransformPoint(frame, centre), shape->mBoundingRadius, &out);
    }
    default:
      return false;
  }
}

bool OverlapShapeVsTriangles(const IShape* shape, const GMat3x4<float>& frame, const CTriMesh_Descriptor* mesh,
                             const u16* triangles, u32 count) {
  if (!mesh || !mesh->mValid || !triangles) return false;
  const u32 kind = shape->GetKind();
  for (u32 i = 0; i < count; ++i) {
    if (triangles[i] >= mesh->mNumFaces) continue;
    const TMeshTriangle tri = mesh->GetTriangle(triangles[i]);
    const GVec3<float> a = mesh->GetVertexPosition(tri.mVertex[0]);
    const GVec3<float> b = mesh->GetVertexPosition(tri.mVertex[1]);
    const GVec3<float> c = mesh->GetVertexPosition(tri.mVertex[2]);
    bool hit = false;
    switch (kind) {
      case kShapeSphere:
        hit = col::OverlapSphereVsTriangle(frame.Translation(), static_cast<const TShapeSphere*>(shape)->mRadius, a, b,
                                           c, tri.mNormal, tri.mPlaneOffset);
        break;
      case kShapeCapsule: {
        const TShapeCapsule* cap = static_cast<const TShapeCapsule*>(shape);
        hit = col::OverlapCapsuleVsTriangle(frame.Translation(), frame.Column(1), cap->mRadius, cap->mLength, a, b, c,
                                            tri.mNormal, tri.mPlaneOffset);
        break;
      }
      case kShapeBox:
        hit = col::OverlapBoxVsTriangle(frame, static_cast<const TShapeBox*>(shape)->mHalfExtents, a, b, c, tri.mNormal,
                                        tri.mPlaneOffset);
        break;
      case kShapeConvexTriMesh: {
        // The hull's separating-axis test of the contacts' first pass; its witness is not needed.
        col::TContactWitness witness;
        hit = shape->TestTriangle(frame, mesh, triangles[i], witness);
        break;
      }
      default:
        return false;
    }
    if (hit) return true;
  }
  return false;
}

bool OverlapShapeVsMesh(const IShape* shape, const GMat3x4<float>& frame, const IShape* meshShape,
                        const GMat3x4<float>& meshFrame, col::TPairCache*) {
  const TShapeTriMesh* mesh = static_cast<const TShapeTriMesh*>(meshShape);
  if (!mesh->mMesh) return false;
  // A full mesh is queried in its own frame; the ground's triangles are in world space already.
  GMat3x4<float> local = frame;
  if (meshShape->GetKind() == kShapeFullTriMesh) gla::Mul_InvMat3x4_Mat3x4(local, meshFrame, frame, false);
  dtl::vector<u16> own;
  dtl::vector<u16>* scratch = MeshCandidateScratch();
  dtl::vector<u16>& candidates = scratch ? *scratch : own;
  if (!QueryMeshCandidates(shape, local, mesh->mMesh, candidates) || candidates.empty()) return false;
  return OverlapShapeVsTriangles(shape, local, mesh->mMesh, candidates.data(), u32(candidates.size()));
}

}  // namespace qoz::phy
