#include "phy/TShapeTriMesh.h"

#include <cmath>

#include "phy/CMaterialManager.h"
#include "phy/CTriMesh_Descriptor.h"
#include "phy/PhyGlobals.h"
#include "phy/TShapePrimitives.h"
#include "phy/TStaticGlobalData.h"
#include "phy/MeshContacts.h"
#include "phy/ShapeMeshQueries.h"
#include "phy/col/IDebugDrawer.h"
#include "phy/col/MeshTriangleContacts.h"
#include "phy/col/Vec3Ops.h"

namespace qoz::phy {
namespace {

using V = GVec3<float>;
using C = GVec4<float>;
namespace v3 = col::v3;

u8 ColourByte(float c) {
  const float v = c * 255.0f;
  return u8(v <= 0.0f ? 0.0f : (v >= 255.0f ? 255.0f : v));
}

// An interior edge is drawn once, from the lower-numbered of its two triangles; an outline edge is
// a border or an edge whose flag bits are set.
bool DrawsEdge(const TMeshTriangle& tri, u32 t, u32 edge, bool all) {
  const u16 n = tri.mNeighbour[edge];
  if (n == TMeshTriangle::kOpenBorder) return true;
  if (n < t) return false;
  return all || (tri.EdgeFlags(edge) & 3u) != 0;
}

}  // namespace

bool MeshRayCast(const CTriMesh_Descriptor* mesh, const V& origin, const V& direction, float maxDistance,
                 float thickness, col::TRayCollisionData& out, const GMat3x4<float>* frame) {
  s32 face = -1;
  float t = maxDistance;
  V normal;
  if (mesh && mesh->mValid) {
    if (thickness <= 0.0f) {
      col::Ray3f ray{origin, direction, 0.0f, maxDistance};
      face = mesh->mTree.HitRay(ray, -1, t);
      if (face >= 0 && u32(face) < mesh->mNumFaces) normal = mesh->GetTriangle(u32(face)).mNormal;
    } else {
      col::ThickRay3f ray{origin, direction, V(), 0.0f, maxDistance, thickness};
      face = mesh->mTree.HitThickRay(ray, -1, t);
      normal = ray.mNormal;
    }
  }
  // A miss leaves the record as it was, and a farther hit keeps the nearer one already there: one
  // record gathers over every shape a ray meets.
  if (face < 0) return false;
  if (out.mHitCount == 0 || t < out.mDistance) {
    out.mDistance = t;
    out.mNormal = frame ? TransformVector(*frame, normal) : normal;
    out.mTriangle = face;
  }
  ++out.mHitCount;
  return true;
}

void TShapeTriMesh::ComputeBounds(const GMat3x4<float>& frame, V& min, V& max) const {
  if (!mMesh) {
    min = max = frame.Translation();
    return;
  }
  const V c = v3::Mul(v3::Add(mMesh->mMin, mMesh->mMax), 0.5f);
  const V e = v3::Mul(v3::Sub(mMesh->mMax, mMesh->mMin), 0.5f);
  const V centre = TransformPoint(frame, c);
  for (u32 k = 0; k < 3; ++k) {
    const float r = e.x * std::fabs(frame(k, 0)) + e.y * std::fabs(frame(k, 1)) + e.z * std::fabs(frame(k, 2));
    min[k] = centre[k] - r;
    max[k] = centre[k] + r;
  }
}

float TShapeTriMesh::GetBoundingSphere(const GMat3x4<float>& frame, V& centre, float& radius) const {
  centre = TransformPoint(frame, mMesh ? mMesh->mLocalCom : V());
  radius = mBoundingRadius;
  return radius;
}

void TShapeTriMesh::GetLocalCenterOfMass(V& out) const { out = mMesh ? mMesh->mLocalCom : V(); }

void TShapeTriMesh::ComputeInertia(GMat3x3<float>& out, float) const { out = GMat3x3<float>::Identity(); }

bool TShapeTriMesh::RayCast(const GMat3x4<float>& frame, const V& origin, const V& direction, float maxDistance,
                            float thickness, col::TRayCollisionData& out) const {
  const V o = TransformVectorTransposed(frame, v3::Sub(origin, frame.Translation()));
  const V d = TransformVectorTransposed(frame, direction);
  return MeshRayCast(mMesh, o, d, maxDistance, thickness, out, &frame);
}

void TShapeTriMesh::DebugDraw(col::IDebugDrawer* drawer, const GMat3x4<float>& frame, u32 flags,
                              const C& colour) const {
  DrawMesh(drawer, frame, flags, colour);
}

void TShapeTriMesh::UpdateDerived() {
  mBoundingRadius = mMesh ? mMesh->mOuterRadius : 0.0f;
  mInnerRadius = 0.0f;
}

void TShapeTriMesh::DrawMesh(col::IDebugDrawer* drawer, const GMat3x4<float>& frame, u32 flags, const C& colour) const {
  if (!drawer || !mMesh || !mMesh->mValid) return;
  const CTriMesh_Descriptor& mesh = *mMesh;

  TStaticGlobalData* scratch = GetStaticGlobalData();
  dtl::vector<V> ownPoints;
  dtl::vector<V>& points = scratch ? scratch->mPoints : ownPoints;
  points.clear();
  for (u32 i = 0; i < mesh.mNumVertices; ++i) {
    const V p = mesh.GetVertexPosition(i);
    points.push_back(DrawsInWorldSpace() ? p : TransformPoint(frame, p));
  }
  const auto corner = [&](const TMeshTriangle& tri, u32 k) { return points[tri.mVertex[k]]; };

  if ((flags & kShapeDrawEdges) && !(flags & kShapeDrawFilled)) {
    const bool all = (flags & kShapeDrawAllEdges) != 0;
    s32& cached = all ? mEdgeCountAll : mEdgeCountOutline;
    if (cached < 0) {
      s32 n = 0;
      for (u32 t = 0; t < mesh.mNumFaces; ++t) {
        const TMeshTriangle tri = mesh.GetTriangle(t);
        for (u32 e = 0; e < 3; ++e) n += DrawsEdge(tri, t, e, all);
      }
      cached = n;
    }
    if (cached > 0) {
      if (col::TDebugVertex* out = drawer->BeginBatch(col::kDebugLines, u32(cached) * 2)) {
        const u8 rgba[4] = {ColourByte(colour.x), ColourByte(colour.y), ColourByte(colour.z), ColourByte(colour.w)};
        u32 written = 0;
        for (u32 t = 0; t < mesh.mNumFaces && written < u32(cached); ++t) {
          const TMeshTriangle tri = mesh.GetTriangle(t);
          for (u32 e = 0; e < 3 && written < u32(cached); ++e) {
            if (!DrawsEdge(tri, t, e, all)) continue;
            const V ends[2] = {corner(tri, e), corner(tri, (e + 1) % 3)};
            for (u32 k = 0; k < 2; ++k) {
              col::TDebugVertex& v = out[2 * written + k];
              v.mPosition[0] = ends[k].x;
              v.mPosition[1] = ends[k].y;
              v.mPosition[2] = ends[k].z;
              for (u32 c = 0; c < 4; ++c) v.mColour[c] = rgba[c];
            }
            ++written;
          }
        }
        drawer->EndBatch();
      }
    }
  }

  const V light = v3::Mul(V(1, 1, 1), -1.0f / std::sqrt(3.0f));
  CMaterialManager* materials = GetMaterialManagerObject();
  for (u32 t = 0; t < mesh.mNumFaces; ++t) {
    const TMeshTriangle tri = mesh.GetTriangle(t);
    const V a = corner(tri, 0), b = corner(tri, 1), c = corner(tri, 2);
    const V normal = DrawsInWorldSpace() ? tri.mNormal : TransformVector(frame, tri.mNormal);
    if (flags & kShapeDrawFilled) {
      // Lit from a fixed direction: faces turned towards the light are brighter.
      const float shade = 0.5f + 0.5f * std::fmax(0.0f, -v3::Dot(normal, light));
      const C second(colour.x * shade, colour.y * shade, colour.z * shade, colour.w);
      const C first =
          (flags & kShapeDrawEdges) ? C(colour.x * 0.5f, colour.y * 0.5f, colour.z * 0.5f, colour.w * 0.5f) : C();
      drawer->DrawTriangle(a, b, c, first, second);
    }
    if (flags & kShapeDrawMaterials) {
      C fill(0.5f, 0.5f, 0.5f, 0.5f);
      if (mesh.mFaceLocalMtl && materials) {
        const u32 slot = mesh.mFaceLocalMtl[t];
        const s32 index = slot < mesh.mPaletteCount ? mesh.mPalette[slot] : 0;
        if (index >= 0 && index < materials->mCount) {
          const float* mc = materials->mEntries[index].mColour;
          fill = C(mc[0], mc[1], mc[2], 0.5f);
        }
      }
      drawer->DrawTriangle(a, b, c, fill, fill);
    }
    if (flags & kShapeDrawNormals) {
      const V centroid = v3::Mul(v3::Add(v3::Add(a, b), c), 1.0f / 3.0f);
      drawer->DrawLine(centroid, v3::Add(centroid, normal), C(0, 1, 0, 0.2f), 0);
      for (u32 e = 0; e < 3; ++e) {
        const u16 n = tri.mNeighbour[e];
        if (n == TMeshTriangle::kOpenBorder || n >= mesh.mNumFaces) continue;
        const TMeshTriangle other = mesh.GetTriangle(n);
        const V to = v3::Mul(v3::Add(v3::Add(corner(other, 0), corner(other, 1)), corner(other, 2)), 1.0f / 3.0f);
        // Moved a little sideways so the two directions of one link stay apart.
        const V side = v3::Mul(v3::Normalized(v3::Cross(v3::Sub(to, centroid), normal)), 0.01f);
        drawer->DrawLine(v3::Add(centroid, side), v3::Add(to, side), n > t ? C(0, 0, 1, 1) : C(0.5f, 0.5f, 1, 1), 0);
      }
    }
  }
}

// ---- convex mesh

float TShapeConvexTriMesh::GetVolume() const { return mMesh ? mMesh->mVolume : 0.0f; }

void TShapeConvexTriMesh::ComputeInertia(GMat3x3<float>& out, float mass) const {
  if (!mMesh) {
    out = GMat3x3<float>::Identity();
    return;
  }
  // A mesh stored without a volume would divide by zero: its unit-mass tensor is scaled by the mass
  // alone.
  const float scale = mMesh->mVolume > 0.0f ? mass / mMesh->mVolume : mass;
  for (u32 i = 0; i < 9; ++i) out.m[i] = mMesh->mNormalizedInertia[i] * scale;
}

bool TShapeConvexTriMesh::TestTriangle(const GMat3x4<float>& frame, const CTriMesh_Descriptor* mesh, u32 triangle,
                                       col::TContactWitness& witness) const {
  return mesh && mMesh && mMesh->mValid &&
         col::OverlapConvexTriMeshVsTriangle(frame, *mMesh, *mesh, triangle, witness);
}

void TShapeConvexTriMesh::CollideTriangle(const GMat3x4<float>& frame, const CTriMesh_Descriptor* mesh,
                                          const col::TContactWitness& witness, col::TContactManifold* manifold,
                                          void*) const {
  if (mesh && manifold && mMesh && mMesh->mValid)
    col::ContactConvexTriMeshVsTriangle(frame, *mMesh, *mesh, witness, *manifold);
}

bool TShapeConvexTriMesh::CollideGroundMesh(const GMat3x4<float>& frame, const TShapeGroundTriMesh* mesh,
                                           const u16* triangles, u32 count, col::TContactManifold* manifold,
                                           col::TPairCache* cache) const {
  if (!mesh || !mesh->mMesh) return false;
  if (!manifold) {
    if (triangles) return OverlapShapeVsTriangles(this, frame, mesh->mMesh, triangles, count);
    return OverlapShapeVsMesh(this, frame, mesh, GMat3x4<float>::Identity(), cache);
  }
  if (triangles) return ContactShapeVsTriangles(this, frame, mesh->mMesh, triangles, count, manifold);
  return ContactShapeVsGroundMesh(this, frame, mesh, GMat3x4<float>::Identity(), manifold, cache);
}

void TShapeConvexTriMesh::DebugDraw(col::IDebugDrawer* drawer, const GMat3x4<float>& frame, u32,
                                    const C& colour) const {
  DrawMesh(drawer, frame, kShapeDrawEdges, colour);
}

void TShapeConvexTriMesh::UpdateDerived() {
  mBoundingRadius = mMesh ? mMesh->mOuterRadius : 0.0f;
  mInnerRadius = mMesh ? mMesh->mInnerRadius : 0.0f;
}

// ---- ground

void TShapeGroundTriMesh::ComputeBounds(const GMat3x4<float>& frame, V& min, V& max) const {
  if (!mMesh) {
    min = max = frame.Translation();
    return;
  }
  min = mMesh->mMin;
  max = mMesh->mMax;
}

float TShapeGroundTriMesh::GetBoundingSphere(const GMat3x4<float>&, V& centre, float& radius) const {
  centre = mMesh ? mMesh->mLocalCom : V();
  radius = mBoundingRadius;
  return radius;
}

bool TShapeGroundTriMesh::ProjectPoints(const GMat3x4<float>&, u32 count, const V* points, bool oneRadius,
                                        const float* radii, col::TProjectionData* out) const {
  if (!mMesh || !mMesh->mValid || count == 0) return false;
  // One tree query for the box around every particle's sphere; each sphere then sorts out its own.
  V lo, hi;
  for (u32 i = 0; i < count; ++i) {
    const float r = oneRadius ? radii[0] : radii[i];
    const V pLo = v3::Sub(points[i], V(r, r, r)), pHi = v3::Add(points[i], V(r, r, r));
    for (u32 k = 0; k < 3; ++k) {
      lo[k] = i == 0 ? pLo[k] : std::fmin(lo[k], pLo[k]);
      hi[k] = i == 0 ? pHi[k] : std::fmax(hi[k], pHi[k]);
    }
  }
  GMat3x4<float> box = GMat3x4<float>::Identity();
  box.SetTranslation(v3::Mul(v3::Add(lo, hi), 0.5f));
  dtl::vector<u16> own;
  dtl::vector<u16>* scratch = MeshCandidateScratch();
  dtl::vector<u16>& candidates = scratch ? *scratch : own;
  candidates.clear();
  if (!mMesh->mTree.HitBox(box, v3::Mul(v3::Sub(hi, lo), 0.5f), &candidates) || candidates.empty()) return false;
  bool any = false;
  col::TContactManifold manifold;
  for (u32 i = 0; i < count; ++i) {
    const float r = oneRadius ? radii[0] : radii[i];
    if (!col::ContactSphereVsTriangles(points[i], r, *mMesh, candidates.data(), u32(candidates.size()), manifold) ||
        manifold.mCount == 0)
      continue;
    out[i].AddCorrection(v3::Mul(manifold.mNormal, manifold.mDepth));
    any = true;
  }
  return any;
}

bool TShapeGroundTriMesh::RayCast(const GMat3x4<float>&, const V& origin, const V& direction, float maxDistance,
                                  float thickness, col::TRayCollisionData& out) const {
  return MeshRayCast(mMesh, origin, direction, maxDistance, thickness, out);
}

void TShapeGroundTriMesh::UpdateDerived() {
  mBoundingRadius = mMesh ? 0.5f * v3::Length(v3::Sub(mMesh->mMax, mMesh->mMin)) : 0.0f;
  mInnerRadius = 0.0f;
}

}  // namespace qoz::phy
