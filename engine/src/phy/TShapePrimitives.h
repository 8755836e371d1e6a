#pragma once
// The four primitive shapes, each carrying its own dimensions: sphere, capsule (its cylinder along
// local y), box and plane (normal along local z). Whoever sets the fields calls UpdateDerived.
#include "phy/IShape.h"

namespace qoz::phy {

namespace res_trimesh {
struct TBoxSAT;
}

class TShapePrimitive : public IShape {
 public:
  u32 IsPrimitive() const override { return 1; }
  void GetLocalCenterOfMass(GVec3<float>& out) const override { out = GVec3<float>(); }
  float GetBoundingSphere(const GMat3x4<float>& frame, GVec3<float>& centre, float& radius) const override;
  bool CollideGroundMesh(const GMat3x4<float>& frame, const TShapeGroundTriMesh* mesh, const u16* triangles, u32 count,
                         col::TContactManifold* manifold, col::TPairCache* cache) const override;
  bool TestTriangle(const GMat3x4<float>&, const CTriMesh_Descriptor*, u32, col::TContactWitness&) const override;
  void CollideTriangle(const GMat3x4<float>&, const CTriMesh_Descriptor*, const col::TContactWitness&,
                       col::TContactManifold*, void*) const override {}
};

class TShapeSphere : public TShapePrimitive {
 public:
  u32 GetKind() const override { return kShapeSphere; }
  void ComputeBounds(const GMat3x4<float>& frame, GVec3<float>& min, GVec3<float>& max) const override;
  float GetVolume() const override;
  void ComputeInertia(GMat3x3<float>& out, float mass) const override;
  bool ProjectPoints(const GMat3x4<float>& frame, u32 count, const GVec3<float>* points, bool oneRadius,
                     const float* radii, col::TProjectionData* out) const override;
  bool RayCast(const GMat3x4<float>& frame, const GVec3<float>& origin, const GVec3<float>& direction,
               float maxDistance, float thickness, col::TRayCollisionData& out) const override;
  // The feature of the triangle nearest the centre, when strictly within the radius of it.
  bool TestTriangle(const GMat3x4<float>& frame, const CTriMesh_Descriptor* mesh, u32 triangle,
                    col::TContactWitness& witness) const override;
  void CollideTriangle(const GMat3x4<float>& frame, const CTriMesh_Descriptor* mesh,
                       const col::TContactWitness& witness, col::TContactManifold* manifold,
                       void* extra) const override;
  void DebugDraw(col::IDebugDrawer* drawer, const GMat3x4<float>& frame, u32 flags,
                 const GVec4<float>& colour) const override;
  void UpdateDerived() override;

  float mRadius = 0.0f;
  float mRadiusSq = 0.0f;
};

class TShapeCapsule : public TShapePrimitive {
 public:
  u32 GetKind() const override { return kShapeCapsule; }
  void ComputeBounds(const GMat3x4<float>& frame, GVec3<float>& min, GVec3<float>& max) const override;
  float GetVolume() const override;
  void ComputeInertia(GMat3x3<float>& out, float mass) const override;
  bool ProjectPoints(const GMat3x4<float>& frame, u32 count, const GVec3<float>* points, bool oneRadius,
                     const float* radii, col::TProjectionData* out) const override;
  bool RayCast(const GMat3x4<float>& frame, const GVec3<float>& origin, const GVec3<float>& direction,
               float maxDistance, float thickness, col::TRayCollisionData& out) const override;
  bool TestTriangle(const GMat3x4<float>& frame, const CTriMesh_Descriptor* mesh, u32 triangle,
                    col::TContactWitness& witness) const override;
  void CollideTriangle(const GMat3x4<float>& frame, const CTriMesh_Descriptor* mesh,
                       const col::TContactWitness& witness, col::TContactManifold* manifold,
                       void* extra) const override;
  void DebugDraw(col::IDebugDrawer* drawer, const GMat3x4<float>& frame, u32 flags,
                 const GVec4<float>& colour) const override;
  void UpdateDerived() override;

  float mRadius = 0.0f;
  float mRadiusSq = 0.0f;
  // The cylinder's length along local y, caps not included.
  float mLength = 0.0f;
};

class TShapeBox : public TShapePrimitive {
 public:
  TShapeBox() = default;
  explicit TShapeBox(const GVec3<float>& halfExtents) : mHalfExtents(halfExtents) { UpdateDerived(); }

  u32 GetKind() const override { return kShapeBox; }
  void ComputeBounds(const GMat3x4<float>& frame, GVec3<float>& min, GVec3<float>& max) const override;
  float GetVolume() const override;
  void ComputeInertia(GMat3x3<float>& out, float mass) const override;
  bool ProjectPoints(const GMat3x4<float>& frame, u32 count, const GVec3<float>* points, bool oneRadius,
                     const float* radii, col::TProjectionData* out) const override;
  bool RayCast(const GMat3x4<float>& frame, const GVec3<float>& origin, const GVec3<float>& direction,
               float maxDistance, float thickness, col::TRayCollisionData& out) const override;
  bool TestTriangle(const GMat3x4<float>& frame, const CTriMesh_Descriptor* mesh, u32 triangle,
                    col::TContactWitness& witness) const override;
  void CollideTriangle(const GMat3x4<float>& frame, const CTriMesh_Descriptor* mesh,
                       const col::TContactWitness& witness, col::TContactManifold* manifold,
                       void* extra) const override;
  void DebugDraw(col::IDebugDrawer* drawer, const GMat3x4<float>& frame, u32 flags,
                 const GVec4<float>& colour) const override;
  void UpdateDerived() override;

  // The shape manager's one box description rescaled to this box; each call overwrites it, so the
  // box-against-convex tests run on one thread. Null while the module is down.
  res_trimesh::TBoxSAT* GetBoxFeatures() const;

  GVec3<float> mHalfExtents;
};

class TShapePlane : public TShapePrimitive {
 public:
  u32 GetKind() const override { return kShapePlane; }
  // Near the plane's translation, 1000 each way; a plane along a world axis is bounded along it:
  // a one-sided one down to 1999 below, a two-sided one 1 either side.
  void ComputeBounds(const GMat3x4<float>& frame, GVec3<float>& min, GVec3<float>& max) const override;
  float GetVolume() const override { return 0.0f; }
  void ComputeInertia(GMat3x3<float>& out, float mass) const override;
  bool ProjectPoints(const GMat3x4<float>& frame, u32 count, const GVec3<float>* points, bool oneRadius,
                     const float* radii, col::TProjectionData* out) const override;
  bool RayCast(const GMat3x4<float>& frame, const GVec3<float>& origin, const GVec3<float>& direction,
               float maxDistance, float thickness, col::TRayCollisionData& out) const override;
  bool CollideGroundMesh(const GMat3x4<float>&, const TShapeGroundTriMesh*, const u16*, u32, col::TContactManifold*,
                         col::TPairCache*) const override {
    return false;
  }
  void DebugDraw(col::IDebugDrawer* drawer, const GMat3x4<float>& frame, u32 flags,
                 const GVec4<float>& colour) const override;
  void UpdateDerived() override;

  // n.p + mOffset = 0, n the transform's column 2; the translation does not move the plane.
  float mOffset = 0.0f;
  // The plane bounds the solid half-space below it.
  u8 mOneSided = 0;
};

// A shape of the kind the name says, as the pair routines read it.
inline const TShapeSphere& AsSphere(const IShape* s) { return *static_cast<const TShapeSphere*>(s); }
inline const TShapeCapsule& AsCapsule(const IShape* s) { return *static_cast<const TShapeCapsule*>(s); }
inline const TShapeBox& AsBox(const IShape* s) { return *static_cast<const TShapeBox*>(s); }
inline const TShapePlane& AsPlane(const IShape* s) { return *static_cast<const TShapePlane*>(s); }

// The colours a shape passes its drawer: the first when kShapeDrawEdges is set, the second when
// kShapeDrawFilled is, zero otherwise.
void ShapeDrawColours(u32 flags, const GVec4<float>& colour, GVec4<float>& first, GVec4<float>& second);

}  // namespace qoz::phy
