#include "phy/TShapePrimitives.h"

#include <cmath>

#include "phy/CShapeManager.h"
#include "phy/CTriMesh_Descriptor.h"
#include "phy/MeshContacts.h"
#include "phy/PhyGlobals.h"
#include "phy/ShapeMeshQueries.h"
#include "phy/TShapeTriMesh.h"
#include "phy/col/BoundingVolume.h"
#include "phy/col/BoxRegions.h"
#include "phy/col/ClosestPoints.h"
#include "phy/col/IDebugDrawer.h"
#include "phy/col/MeshTriangleContacts.h"
#include "phy/col/ShapeRayCasts.h"
#include "phy/col/Vec3Ops.h"

namespace qoz::phy {
namespace {

using V = GVec3<float>;
namespace v3 = col::v3;

constexpr float kFourThirdsPi = 4.1887903f;
constexpr float kPi = 3.14159265f;

GMat3x3<float> Diagonal(float x, float y, float z) {
  GMat3x3<float> m;
  m(0, 0) = x;
  m(1, 1) = y;
  m(2, 2) = z;
  return m;
}

float RadiusOf(bool oneRadius, const float* radii, u32 i) { return oneRadius ? radii[0] : radii[i]; }

// A normal whose length is at most 1e-6 is kept as it stands rather than divided by it.
V NormalizedAbove(const V& v) {
  const float len = v3::Length(v);
  return len > 1e-6f ? v3::Mul(v, 1.0f / len) : v;
}

}  // namespace

void ShapeDrawColours(u32 flags, const GVec4<float>& colour, GVec4<float>& first, GVec4<float>& second) {
  first = (flags & kShapeDrawEdges) ? colour : GVec4<float>();
  second = (flags & kShapeDrawFilled) ? colour : GVec4<float>();
}

float TShapePrimitive::GetBoundingSphere(const GMat3x4<float>& frame, V& centre, float& radius) const {
  centre = frame.Translation();
  radius = mBoundingRadius;
  return radius;
}

bool TShapePrimitive::CollideGroundMesh(const GMat3x4<float>& frame, const TShapeGroundTriMesh* mesh,
                                        const u16* triangles, u32 count, col::TContactManifold* manifold,
                                        col::TPairCache* cache) const {
  if (!mesh || !mesh->mMesh) return false;
  if (manifold) {
    if (triangles) return ContactShapeVsTriangles(this, frame, mesh->mMesh, triangles, count, manifold);
    return ContactShapeVsGroundMesh(this, frame, mesh, GMat3x4<float>::Identity(), manifold, cache);
  }
  if (triangles) return OverlapShapeVsTriangles(this, frame, mesh->mMesh, triangles, count);
  return OverlapShapeVsMesh(this, frame, mesh, GMat3x4<float>::Identity(), cache);
}

bool TShapePrimitive::TestTriangle(const GMat3x4<float>&, const CTriMesh_Descriptor*, u32,
                                   col::TContactWitness&) const {
  // A plane has no triangle test.
  return false;
}

// ---- sphere

void TShapeSphere::ComputeBounds(const GMat3x4<float>& frame, V& min, V& max) const {
  const V r(mRadius, mRadius, mRadius);
  min = v3::Sub(frame.Translation(), r);
  max = v3::Add(frame.Translation(), r);
}

float TShapeSphere::GetVolume() const { return mRadius * mRadiusSq * kFourThirdsPi; }

void TShapeSphere::ComputeInertia(GMat3x3<float>& out, float mass) const {
  const float i = 0.4f * mass * mRadiusSq;
  out = Diagonal(i, i, i);
}

bool TShapeSphere::ProjectPoints(const GMat3x4<float>& frame, u32 count, const V* points, bool oneRadius,
                                 const float* radii, col::TProjectionData* out) const {
  bool any = false;
  for (u32 i = 0; i < count; ++i)
    any |=
        col::ProjectionPointVsSphere(points[i], frame.Translation(), mRadius + RadiusOf(oneRadius, radii, i), out[i]);
  return any;
}

bool TShapeSphere::RayCast(const GMat3x4<float>& frame, const V& origin, const V& direction, float maxDistance,
                           float thickness, col::TRayCollisionData& out) const {
  return col::CollisionRayVsSphere(origin, direction, maxDistance, frame.Translation(), mRadius + thickness, out);
}

bool TShapeSphere::TestTriangle(const GMat3x4<float>& frame, const CTriMesh_Descriptor* mesh, u32 triangle,
                                col::TContactWitness& witness) const {
  if (!mesh || triangle >= mesh->mNumFaces) return false;
  const V c = frame.Translation();
  const TMeshTriangle tri = mesh->GetTriangle(triangle);
  if (!(mRadius > std::fabs(v3::Dot(tri.mNormal, c) + tri.mPlaneOffset))) return false;
  const V a = mesh->GetVertexPosition(tri.mVertex[0]);
  const V b = mesh->GetVertexPosition(tri.mVertex[1]);
  const V cc = mesh->GetVertexPosition(tri.mVertex[2]);
  V q;
  s32 feature;
  col::ProjectionPointVsTriangle(c, a, b, cc, q, feature);
  if (!(mRadiusSq > v3::LengthSq(v3::Sub(q, c)))) return false;

  witness.mResult = col::TContactWitness::kRoundShape;
  witness.mShapeFeature = 0xFFFF;
  witness.mTriangle = triangle;
  switch (feature) {
    case col::kTriCornerA:
    case col::kTriCornerB:
    case col::kTriCornerC:
      witness.mTriangleFeature = col::VertexFeatureId(tri.mVertex[feature - col::kTriCornerA]);
      break;
    case col::kTriEdgeAB:
    case col::kTriEdgeBC:
    case col::kTriEdgeCA:
      witness.mTriangleFeature = col::EdgeFeatureId(u32(feature - col::kTriEdgeAB), triangle);
      break;
    default:
      witness.mTriangleFeature = col::FaceFeatureId(triangle);
      break;
  }
  return true;
}

void TShapeSphere::CollideTriangle(const GMat3x4<float>& frame, const CTriMesh_Descriptor* mesh,
                                   const col::TContactWitness& witness, col::TContactManifold* manifold, void*) const {
  // A full manifold takes no more: the gathering may hold more witnesses than there is room for.
  if (!mesh || manifold->mCount >= col::TContactManifold::kMaxContacts) return;
  const V c = frame.Translation();
  const u32 id = witness.mTriangleFeature;
  V onB, normal;
  float depth;
  if (id >= 0xFFFF0000u) {
    const u32 t = id & 0xFFFFu;
    if (t >= mesh->mNumFaces) return;
    const TMeshTriangle tri = mesh->GetTriangle(t);
    normal = tri.mNormal;
    const float s = v3::Dot(normal, c) + tri.mPlaneOffset;
    onB = v3::Mad(c, normal, -s);
    depth = mRadius - s;
  } else if ((id & 0xFFFFu) == 0xFFFFu) {
    const u32 vertex = id >> 16;
    if (vertex >= mesh->mNumVertices) return;
    onB = mesh->GetVertexPosition(vertex);
    normal = NormalizedAbove(v3::Sub(c, onB));
    depth = mRadius - v3::Length(v3::Sub(c, onB));
  } else {
    const u32 edge = id >> 16, t = id & 0xFFFFu;
    if (edge > 2 || t >= mesh->mNumFaces) return;
    const TMeshTriangle tri = mesh->GetTriangle(t);
    const V a = mesh->GetVertexPosition(tri.mVertex[edge]);
    const V b = mesh->GetVertexPosition(tri.mVertex[(edge + 1) % 3]);
    const V ab = v3::Sub(b, a);
    const float len2 = v3::LengthSq(ab);
    onB = len2 > 0.0f ? v3::Mad(a, ab, v3::Dot(v3::Sub(c, a), ab) / len2) : a;
    normal = NormalizedAbove(v3::Sub(c, onB));
    depth = mRadius - v3::Length(v3::Sub(c, onB));
  }
  col::TContactPoint& p = manifold->mPoints[manifold->mCount++];
  p.mPointA = v3::Mad(c, normal, -mRadius);
  p.mPointB = onB;
  p.mNormal = normal;
  p.mDepth = depth;
}

void TShapeSphere::DebugDraw(col::IDebugDrawer* drawer, const GMat3x4<float>& frame, u32 flags,
                             const GVec4<float>& colour) const {
  if (!drawer) return;
  GVec4<float> first, second;
  ShapeDrawColours(flags, colour, first, second);
  drawer->DrawSphere(frame.Translation(), mRadius, first, second, 0, 4);
}

void TShapeSphere::UpdateDerived() { mBoundingRadius = mInnerRadius = mRadius; }

// ---- capsule

void TShapeCapsule::ComputeBounds(const GMat3x4<float>& frame, V& min, V& max) const {
  const V axis = frame.Column(1);
  const V t = frame.Translation();
  for (u32 k = 0; k < 3; ++k) {
    const float e = mRadius + std::fabs(axis[k]) * 0.5f * mLength;
    min[k] = t[k] - e;
    max[k] = t[k] + e;
  }
}

float TShapeCapsule::GetVolume() const { return mRadiusSq * kPi * (mLength + 4.0f / 3.0f * mRadius); }

void TShapeCapsule::ComputeInertia(GMat3x3<float>& out, float mass) const {
  // The mass shared by volume between the cylinder and the two hemispheres (together a sphere);
  // each hemisphere's centre of mass sits 3r/8 beyond its end of the cylinder.
  const float cylinder = mass * mLength / (mLength + 4.0f / 3.0f * mRadius);
  const float caps = mass - cylinder;
  const float axial = cylinder * 0.5f * mRadiusSq + caps * 0.4f * mRadiusSq;
  const float side = cylinder * (3.0f * mRadiusSq + mLength * mLength) / 12.0f +
                     caps * (0.4f * mRadiusSq + 0.25f * mLength * mLength + 0.375f * mRadius * mLength);
  out = Diagonal(side, axial, side);
}

bool TShapeCapsule::ProjectPoints(const GMat3x4<float>& frame, u32 count, const V* points, bool oneRadius,
                                  const float* radii, col::TProjectionData* out) const {
  bool any = false;
  for (u32 i = 0; i < count; ++i) {
    const float r = mRadius + RadiusOf(oneRadius, radii, i);
    any |= col::ProjectionPointVsCapsule(points[i], frame.Translation(), frame.Column(1), r, r * r, mLength, out[i]);
  }
  return any;
}

bool TShapeCapsule::RayCast(const GMat3x4<float>& frame, const V& origin, const V& direction, float maxDistance,
                            float thickness, col::TRayCollisionData& out) const {
  const float r = mRadius + thickness;
  return col::CollisionRayVsCapsule(origin, direction, maxDistance, frame.Translation(), frame.Column(1), r, r * r,
                                    2.0f * r + mLength, true, out) != 0;
}

bool TShapeCapsule::TestTriangle(const GMat3x4<float>& frame, const CTriMesh_Descriptor* mesh, u32 triangle,
                                 col::TContactWitness& witness) const {
  return mesh && col::OverlapCapsuleVsTriangle(frame.Translation(), frame.Column(1), mRadius, mLength, *mesh, triangle,
                                               witness);
}

void TShapeCapsule::CollideTriangle(const GMat3x4<float>& frame, const CTriMesh_Descriptor* mesh,
                                    const col::TContactWitness& witness, col::TContactManifold* manifold,
                                    void*) const {
  if (mesh && manifold)
    col::ContactCapsuleVsTriangle(frame.Translation(), frame.Column(1), mRadius, mLength, *mesh, witness, *manifold);
}

void TShapeCapsule::DebugDraw(col::IDebugDrawer* drawer, const GMat3x4<float>& frame, u32 flags,
                              const GVec4<float>& colour) const {
  if (!drawer) return;
  GVec4<float> first, second;
  ShapeDrawColours(flags, colour, first, second);
  // The drawer takes the capsule's axis as the frame's first column; the shape's is its second.
  GMat3x4<float> drawFrame = frame;
  drawFrame.SetColumn(0, frame.Column(1));
  drawFrame.SetColumn(1, v3::Neg(frame.Column(0)));
  drawer->DrawCapsule(drawFrame, mRadius, mLength, first, second, 0);
}

void TShapeCapsule::UpdateDerived() {
  mBoundingRadius = mRadius + 0.5f * mLength;
  mInnerRadius = mRadius;
}

// ---- box

void TShapeBox::ComputeBounds(const GMat3x4<float>& frame, V& min, V& max) const {
  const V t = frame.Translation();
  for (u32 k = 0; k < 3; ++k) {
    const float e = mHalfExtents.x * std::fabs(frame(k, 0)) + mHalfExtents.y * std::fabs(frame(k, 1)) +
                    mHalfExtents.z * std::fabs(frame(k, 2));
    min[k] = t[k] - e;
    max[k] = t[k] + e;
  }
}

float TShapeBox::GetVolume() const { return 8.0f * mHalfExtents.x * mHalfExtents.y * mHalfExtents.z; }

void TShapeBox::ComputeInertia(GMat3x3<float>& out, float mass) const {
  const V h2(mHalfExtents.x * mHalfExtents.x, mHalfExtents.y * mHalfExtents.y, mHalfExtents.z * mHalfExtents.z);
  // Half extents: a box of full sides a, b turns with m (a^2 + b^2) / 12.
  const float k = mass / 3.0f;
  out = Diagonal(k * (h2.y + h2.z), k * (h2.x + h2.z), k * (h2.x + h2.y));
}

bool TShapeBox::ProjectPoints(const GMat3x4<float>& frame, u32 count, const V* points, bool oneRadius,
                              const float* radii, col::TProjectionData* out) const {
  bool any = false;
  for (u32 i = 0; i < count; ++i) {
    col::TContactManifold m;
    if (!col::ContactSphereVsBox(points[i], RadiusOf(oneRadius, radii, i), frame, mHalfExtents, &m, nullptr)) continue;
    out[i].AddCorrection(v3::Mul(m.mNormal, m.mDepth));
    any = true;
  }
  return any;
}

bool TShapeBox::RayCast(const GMat3x4<float>& frame, const V& origin, const V& direction, float maxDistance,
                        float thickness, col::TRayCollisionData& out) const {
  const V h(mHalfExtents.x + thickness, mHalfExtents.y + thickness, mHalfExtents.z + thickness);
  return col::CollisionRayVsBox(origin, direction, maxDistance, frame, h, true, out);
}

bool TShapeBox::TestTriangle(const GMat3x4<float>& frame, const CTriMesh_Descriptor* mesh, u32 triangle,
                             col::TContactWitness& witness) const {
  return mesh && col::OverlapBoxVsTriangle(frame, mHalfExtents, *mesh, triangle, witness);
}

void TShapeBox::CollideTriangle(const GMat3x4<float>& frame, const CTriMesh_Descriptor* mesh,
                                const col::TContactWitness& witness, col::TContactManifold* manifold, void*) const {
  if (mesh && manifold) col::ContactBoxVsTriangle(frame, mHalfExtents, *mesh, witness, *manifold);
}

void TShapeBox::DebugDraw(col::IDebugDrawer* drawer, const GMat3x4<float>& frame, u32 flags,
                          const GVec4<float>& colour) const {
  if (!drawer) return;
  GVec4<float> first, second;
  ShapeDrawColours(flags, colour, first, second);
  drawer->DrawBox(frame, mHalfExtents, first, second);
}

void TShapeBox::UpdateDerived() {
  mBoundingRadius = v3::Length(mHalfExtents);
  mInnerRadius = std::fmin(mHalfExtents.x, std::fmin(mHalfExtents.y, mHalfExtents.z));
}

res_trimesh::TBoxSAT* TShapeBox::GetBoxFeatures() const {
  CShapeManager* manager = GetShapeManagerObject();
  if (!manager || !manager->GetBoxSAT()->IsValid()) return nullptr;
  manager->GetBoxSAT()->SetHalfExtents(mHalfExtents);
  return manager->GetBoxSAT();
}

// ---- plane

void TShapePlane::ComputeBounds(const GMat3x4<float>& frame, V& min, V& max) const {
  const V n = frame.Column(2);
  const V t = frame.Translation();
  u32 small = 0, along = 0;
  for (u32 k = 0; k < 3; ++k) {
    if (std::fabs(n[k]) <= 1e-6f) {
      ++small;
    } else {
      along = k;
    }
  }
  V centre = t;
  V half(1000.0f, 1000.0f, 1000.0f);
  if (small == 2) {
    if (mOneSided) {
      centre = v3::Mad(t, n, -999.0f);
    } else {
      half[along] = 1.0f;
    }
  }
  min = v3::Sub(centre, half);
  max = v3::Add(centre, half);
}

void TShapePlane::ComputeInertia(GMat3x3<float>& out, float) const { out = GMat3x3<float>::Identity(); }

bool TShapePlane::ProjectPoints(const GMat3x4<float>& frame, u32 count, const V* points, bool oneRadius,
                                const float* radii, col::TProjectionData* out) const {
  const V n = frame.Column(2);
  bool any = false;
  for (u32 i = 0; i < count; ++i) {
    const float r = RadiusOf(oneRadius, radii, i);
    const float s = v3::Dot(n, points[i]) + mOffset;
    if (mOneSided) {
      if (s - r < 0.0f) {
        out[i].AddCorrection(v3::Mul(n, r - s));
        any = true;
      }
    } else if (s < 0.0f ? r > -s : r > s) {
      // Out on the side the point is on.
      out[i].AddCorrection(v3::Mul(n, s < 0.0f ? -(r + s) : r - s));
      any = true;
    }
  }
  return any;
}

bool TShapePlane::RayCast(const GMat3x4<float>& frame, const V& origin, const V& direction, float maxDistance,
                          float thickness, col::TRayCollisionData& out) const {
  return col::CollisionRayVsPlane(origin, direction, maxDistance, frame.Column(2), mOffset, mOneSided != 0, thickness,
                                  out);
}

void TShapePlane::DebugDraw(col::IDebugDrawer* drawer, const GMat3x4<float>& frame, u32 flags,
                            const GVec4<float>& colour) const {
  if (!drawer) return;
  GVec4<float> first, second;
  ShapeDrawColours(flags, colour, first, second);
  const V t = frame.Translation();
  const V x = v3::Mul(frame.Column(0), 20.0f);
  const V y = v3::Mul(frame.Column(1), 20.0f);
  drawer->DrawQuad(v3::Add(v3::Add(t, x), y), v3::Add(v3::Sub(t, x), y), v3::Sub(v3::Sub(t, x), y),
                   v3::Sub(v3::Add(t, x), y), first, second);
}

void TShapePlane::UpdateDerived() {
  mBoundingRadius = 1000.0f;
  mInnerRadius = 0.0f;
}

}  // namespace qoz::phy
