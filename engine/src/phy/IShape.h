#pragma once
// qoz::phy::IShape: a collision shape placed by a 3 x 4 transform (rotation in columns 0-2, translation
// in column 3). The narrow phase dispatches on the kind number; each kind's routine reads the fields of
// the class that kind stands for (TShapePrimitives.h, TShapeTriMesh.h).
//
// The physics world embeds one shape in each geometry or body, sets its fields, calls UpdateDerived,
// and then asks it for bounds, mass properties, ray casts, particle projection, mesh collisions and
// debug drawing.
#include "numeric/GMat.h"
#include "numeric/GVec.h"
#include "phy/col/NarrowPhaseRecords.h"
#include "phy/col/TContactManifold.h"
#include "qot/types.h"

namespace qoz::phy {

namespace col {
class IDebugDrawer;
}

class CTriMesh_Descriptor;
class TShapeGroundTriMesh;

enum EShapeKind : u32 {
  kShapeSphere = 0,
  kShapeCapsule = 1,
  kShapeBox = 2,
  // A kind with no class: every pair with it answers false.
  kShapeCylinder = 3,
  kShapeConvexTriMesh = 4,
  kShapeFullTriMesh = 5,
  kShapePlane = 6,
  kShapeGroundTriMesh = 7,
  kShapeKindCount = 8,
};

// What IShape::DebugDraw draws. kShapeDrawEdges passes the colour as the drawer's first colour and
// draws a mesh's outline edges; kShapeDrawFilled passes it as the second and fills a mesh's triangles.
enum EShapeDrawFlags : u32 {
  kShapeDrawEdges = 1,
  kShapeDrawFilled = 2,
  kShapeDrawMaterials = 4,
  kShapeDrawNormals = 8,
  // With kShapeDrawEdges: every mesh edge, not only the outline.
  kShapeDrawAllEdges = 0x20,
};

// A geometry's own drawing flags (bit 0 filled, bit 1 outline) in the shapes' terms. Geometries
// keep their flags as they are and pass them through this, the one place the two meet.
enum EGeomDrawFlags : u32 {
  kGeomDrawFilled = 1,
  kGeomDrawOutline = 2,
};
constexpr u32 ShapeDrawFlagsOfGeom(u32 geomFlags) {
  return ((geomFlags & kGeomDrawFilled) ? u32(kShapeDrawFilled) : 0u) |
         ((geomFlags & kGeomDrawOutline) ? u32(kShapeDrawEdges) : 0u);
}

class IShape {
 public:
  virtual ~IShape() = default;
  virtual u32 GetKind() const = 0;
  // 1 for sphere, capsule, box and plane; 0 for the mesh kinds.
  virtual u32 IsPrimitive() const = 0;
  // World axis-aligned bounds under the transform.
  virtual void ComputeBounds(const GMat3x4<float>& frame, GVec3<float>& min, GVec3<float>& max) const = 0;
  // The enclosing sphere's centre; answers its radius, also written to `radius`.
  virtual float GetBoundingSphere(const GMat3x4<float>& frame, GVec3<float>& centre, float& radius) const = 0;
  virtual float GetVolume() const = 0;
  virtual void GetLocalCenterOfMass(GVec3<float>& out) const = 0;
  // The inertia tensor of the shape with the given mass, in its own frame.
  virtual void ComputeInertia(GMat3x3<float>& out, float mass) const = 0;
  // Adds to out[i] the correction that moves point i (with its radius: radii[0] for every point when
  // oneRadius is set, else radii[i]) out of the shape. True when any point was pushed.
  virtual bool ProjectPoints(const GMat3x4<float>& frame, u32 count, const GVec3<float>* points, bool oneRadius,
                             const float* radii, col::TProjectionData* out) const = 0;
  // The ray origin + t * direction, t in [0, maxDistance], against the shape widened by thickness.
  // A primitive keeps the nearer of its hit and the record's; a mesh overwrites the record.
  virtual bool RayCast(const GMat3x4<float>& frame, const GVec3<float>& origin, const GVec3<float>& direction,
                       float maxDistance, float thickness, col::TRayCollisionData& out) const = 0;
  // Against a world-space mesh: the listed triangles (or the mesh's tree without a list), an overlap
  // without a manifold, contacts with one.
  virtual bool CollideGroundMesh(const GMat3x4<float>& frame, const TShapeGroundTriMesh* mesh, const u16* triangles,
                                 u32 count, col::TContactManifold* manifold, col::TPairCache* cache) const = 0;
  // The shape (its transform in the mesh's frame) against one triangle of the mesh: true with the
  // witness of the feature touched.
  virtual bool TestTriangle(const GMat3x4<float>& frame, const CTriMesh_Descriptor* mesh, u32 triangle,
                            col::TContactWitness& witness) const = 0;
  // Appends the contacts of a witness TestTriangle gave, never past the manifold's capacity.
  virtual void CollideTriangle(const GMat3x4<float>& frame, const CTriMesh_Descriptor* mesh,
                               const col::TContactWitness& witness, col::TContactManifold* manifold,
                               void* extra) const = 0;
  // flags: EShapeDrawFlags.
  virtual void DebugDraw(col::IDebugDrawer* drawer, const GMat3x4<float>& frame, u32 flags,
                         const GVec4<float>& colour) const = 0;
  // Recomputes both radii from the kind's fields; whoever sets them calls it.
  virtual void UpdateDerived() = 0;

  // A sphere about the shape's centre enclosing the shape.
  float mBoundingRadius = 0.0f;
  // A sphere about the shape's origin that the shape surely contains; 0 where none is known.
  float mInnerRadius = 0.0f;
};

}  // namespace qoz::phy
