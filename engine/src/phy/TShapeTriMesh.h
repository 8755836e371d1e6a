#pragma once
// The three mesh shapes, each pointing at a triangle-mesh descriptor: a convex mesh and a full mesh
// placed by their transforms, and the ground, whose triangles are stored in world space.
#include "phy/IShape.h"

namespace qoz::phy {

class TShapeTriMesh : public IShape {
 public:
  u32 IsPrimitive() const override { return 0; }
  void ComputeBounds(const GMat3x4<float>& frame, GVec3<float>& min, GVec3<float>& max) const override;
  float GetBoundingSphere(const GMat3x4<float>& frame, GVec3<float>& centre, float& radius) const override;
  float GetVolume() const override { return 0.0f; }
  void GetLocalCenterOfMass(GVec3<float>& out) const override;
  void ComputeInertia(GMat3x3<float>& out, float mass) const override;
  bool ProjectPoints(const GMat3x4<float>&, u32, const GVec3<float>*, bool, const float*,
                     col::TProjectionData*) const override {
    return false;
  }
  // The ray in the mesh's frame through its triangle tree: a hit overwrites the record (count 1), a
  // miss empties it (count 0, triangle -1).
  bool RayCast(const GMat3x4<float>& frame, const GVec3<float>& origin, const GVec3<float>& direction,
               float maxDistance, float thickness, col::TRayCollisionData& out) const override;
  bool CollideGroundMesh(const GMat3x4<float>&, const TShapeGroundTriMesh*, const u16*, u32, col::TContactManifold*,
                         col::TPairCache*) const override {
    return false;
  }
  bool TestTriangle(const GMat3x4<float>&, const CTriMesh_Descriptor*, u32, col::TContactWitness&) const override {
    return false;
  }
  void CollideTriangle(const GMat3x4<float>&, const CTriMesh_Descriptor*, const col::TContactWitness&,
                       col::TContactManifold*, void*) const override {}
  void DebugDraw(col::IDebugDrawer* drawer, const GMat3x4<float>& frame, u32 flags,
                 const GVec4<float>& colour) const override;
  void UpdateDerived() override;

  // Not owned: the shape manager keeps the descriptor.
  const CTriMesh_Descriptor* mMesh = nullptr;
  // Edges drawn by kShapeDrawEdges, with and without kShapeDrawAllEdges; -1 until first counted.
  mutable s32 mEdgeCountAll = -1;
  mutable s32 mEdgeCountOutline = -1;

 protected:
  // The mesh's vertices as drawn: through the transform, or as stored for the ground.
  virtual bool DrawsInWorldSpace() const { return false; }
  void DrawMesh(col::IDebugDrawer* drawer, const GMat3x4<float>& frame, u32 flags, const GVec4<float>& colour) const;
};

class TShapeConvexTriMesh : public TShapeTriMesh {
 public:
  u32 GetKind() const override { return kShapeConvexTriMesh; }
  float GetVolume() const override;
  // The stored unit-mass tensor scaled by mass / volume.
  void ComputeInertia(GMat3x3<float>& out, float mass) const override;
  // The hull (its transform in the triangle mesh's frame) against one triangle of another mesh.
  bool TestTriangle(const GMat3x4<float>& frame, const CTriMesh_Descriptor* mesh, u32 triangle,
                    col::TContactWitness& witness) const override;
  void CollideTriangle(const GMat3x4<float>& frame, const CTriMesh_Descriptor* mesh,
                       const col::TContactWitness& witness, col::TContactManifold* manifold,
                       void* extra) const override;
  // Contacts only: without a manifold a convex mesh overlaps no triangle.
  bool CollideGroundMesh(const GMat3x4<float>& frame, const TShapeGroundTriMesh* mesh, const u16* triangles,
                         u32 count, col::TContactManifold* manifold, col::TPairCache* cache) const override;
  void DebugDraw(col::IDebugDrawer* drawer, const GMat3x4<float>& frame, u32 flags,
                 const GVec4<float>& colour) const override;
  void UpdateDerived() override;
};

class TShapeFullTriMesh : public TShapeTriMesh {
 public:
  u32 GetKind() const override { return kShapeFullTriMesh; }
};

class TShapeGroundTriMesh : public TShapeTriMesh {
 public:
  u32 GetKind() const override { return kShapeGroundTriMesh; }
  // The stored bounds, already in world space.
  void ComputeBounds(const GMat3x4<float>& frame, GVec3<float>& min, GVec3<float>& max) const override;
  float GetBoundingSphere(const GMat3x4<float>& frame, GVec3<float>& centre, float& radius) const override;
  void GetLocalCenterOfMass(GVec3<float>& out) const override { out = GVec3<float>(); }
  // Particles as spheres in world space (the transform is not read) against the triangles near
  // them: each pushed particle gets its manifold's mean normal times its mean depth.
  bool ProjectPoints(const GMat3x4<float>& frame, u32 count, const GVec3<float>* points, bool oneRadius,
                     const float* radii, col::TProjectionData* out) const override;
  // In world space: the transform is not read.
  bool RayCast(const GMat3x4<float>& frame, const GVec3<float>& origin, const GVec3<float>& direction,
               float maxDistance, float thickness, col::TRayCollisionData& out) const override;
  void UpdateDerived() override;

 protected:
  bool DrawsInWorldSpace() const override { return true; }
};

// The ray through a mesh's tree in the mesh's frame: a plain ray without thickness, a swept sphere
// with it. A hit is recorded like a primitive's (the nearer hit stays, the count grows) with its
// triangle; a miss leaves the record alone. The normal is turned by frame when one is given.
bool MeshRayCast(const CTriMesh_Descriptor* mesh, const GVec3<float>& origin, const GVec3<float>& direction,
                 float maxDistance, float thickness, col::TRayCollisionData& out,
                 const GMat3x4<float>* frame = nullptr);

}  // namespace qoz::phy
