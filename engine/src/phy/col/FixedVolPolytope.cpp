#include "phy/col/FixedVolPolytope.h"

#include <cmath>

#include "phy/col/TriTree.h"
#include "phy/col/Vec3Ops.h"

namespace qoz::phy::col {

namespace {

using V = GVec3<float>;

constexpr float kCornerTolerance = 0.01f;
constexpr float kPlaneTolerance = 0.000001f;
constexpr u8 kNoVertex = 0xFF;

// The twelve edges of a triple's corner cube, as corner pairs.
constexpr u8 kCubeEdges[12][2] = {{0, 1}, {0, 2}, {0, 4}, {1, 3}, {1, 5}, {2, 3},
                                  {2, 6}, {3, 7}, {4, 5}, {4, 6}, {6, 7}, {5, 7}};

struct TFacePairEntry {
  u8 v[2];
  bool complete;
};

}  // namespace

V FaceNormal(u32 face) {
  const V axis = BoundAxis(face >> 1);
  return (face & 1) ? axis : v3::Neg(axis);
}

TFixedVolPolytope::TFixedVolPolytope(const Range<float>* ranges, u32 n) {
  if (n > kNumBoundAxes) n = kNumBoundAxes;
  constexpr u32 kFaces = 2 * kNumBoundAxes;
  TFacePairEntry pairs[kFaces][kFaces];
  for (auto& row : pairs)
    for (TFacePairEntry& e : row) e = {{kNoVertex, kNoVertex}, false};
  V sum;

  for (u32 i = 0; i < n; ++i) {
    for (u32 j = i + 1; j < n; ++j) {
      for (u32 k = j + 1; k < n; ++k) {
        V corners[8];
        if (!TriTree_base<unsigned short>::GetSlabCorners(i, j, k, ranges[i], ranges[j], ranges[k], corners))
          continue;
        u8 vertexOf[8];
        bool anyKept = false;
        for (u32 c = 0; c < 8; ++c) {
          vertexOf[c] = kNoVertex;
          float proj[kNumBoundAxes];
          ProjectOnBoundAxes(corners[c], proj);
          bool inside = true;
          for (u32 a = 0; a < n && inside; ++a) {
            if (a == i || a == j || a == k) continue;
            inside = proj[a] >= ranges[a].min - kCornerTolerance && proj[a] <= ranges[a].max + kCornerTolerance;
          }
          if (!inside) continue;
          u32 found = mVertexCount;
          for (u32 v = 0; v < mVertexCount; ++v) {
            if (std::fabs(mVertices[v].x - corners[c].x) <= kCornerTolerance &&
                std::fabs(mVertices[v].y - corners[c].y) <= kCornerTolerance &&
                std::fabs(mVertices[v].z - corners[c].z) <= kCornerTolerance) {
              found = v;
              break;
            }
          }
          if (found == mVertexCount) {
            // At most 18 slab planes never reach 48 corners; a corner past that is dropped.
            if (mVertexCount == kMaxVertices) continue;
            mVertices[mVertexCount++] = corners[c];
            sum = v3::Add(sum, corners[c]);
          }
          vertexOf[c] = static_cast<u8>(found);
          anyKept = true;
        }
        if (!anyKept) continue;

        const u32 axes[3] = {i, j, k};
        for (const auto& edge : kCubeEdges) {
          const u32 c0 = edge[0];
          const u32 c1 = edge[1];
          const u32 varying = c0 ^ c1;  // 4: axis i, 2: axis j, 1: axis k
          u32 faces[2];
          u32 nf = 0;
          for (u32 b = 0; b < 3; ++b) {
            const u32 bit = 4u >> b;
            if (bit == varying) continue;
            faces[nf++] = 2 * axes[b] + ((c0 & bit) ? 1 : 0);
          }
          TFacePairEntry& entry = pairs[faces[0]][faces[1]];
          if (entry.complete) continue;
          const u8 va = vertexOf[c0];
          const u8 vb = vertexOf[c1];
          if (va != kNoVertex && vb != kNoVertex) {
            if (va == vb) continue;
            entry.v[0] = va;
            entry.v[1] = vb;
            entry.complete = true;
          } else if (va != kNoVertex || vb != kNoVertex) {
            const u8 v = va != kNoVertex ? va : vb;
            if (entry.v[0] == kNoVertex) {
              entry.v[0] = v;
              continue;
            }
            if (entry.v[0] == v) continue;
            entry.v[1] = v;
            entry.complete = true;
          } else {
            continue;
          }
          if (mEdgeCount < kMaxEdges)
            mEdges[mEdgeCount++] = static_cast<u32>(entry.v[0]) | static_cast<u32>(entry.v[1]) << 8 |
                                   faces[0] << 16 | faces[1] << 24;
        }
      }
    }
  }
  if (mVertexCount > 0) {
    const float inv = static_cast<float>(mVertexCount);
    mCentroid = V(sum.x / inv, sum.y / inv, sum.z / inv);
  }
}

void TFixedVolPolytope::GetEdgeSegments(TSegment3f* out, u32& count) const {
  for (u32 e = 0; e < mEdgeCount; ++e) out[e] = {mVertices[EdgeVertexA(mEdges[e])], mVertices[EdgeVertexB(mEdges[e])]};
  count = mEdgeCount;
}

bool TFixedVolPolytope::GetSilhouettePlanes(const V& direction, TPlaneSet& planes) const {
  if (planes.mCount > TPlaneSet::kMaxPlanes) return false;
  for (u32 e = 0; e < mEdgeCount; ++e) {
    const u32 edge = mEdges[e];
    const V na = FaceNormal(EdgeFaceA(edge));
    const V nb = FaceNormal(EdgeFaceB(edge));
    const float sa = v3::Dot(direction, na);
    const float sb = v3::Dot(direction, nb);
    if (!((sa > 0.0f && sb <= 0.0f) || (sb > 0.0f && sa <= 0.0f))) continue;
    const V& v1 = mVertices[EdgeVertexA(edge)];
    const V& v2 = mVertices[EdgeVertexB(edge)];
    V normal;
    if (sa == 0.0f) {
      normal = v3::Neg(na);
    } else if (sb == 0.0f) {
      normal = v3::Neg(nb);
    } else {
      normal = v3::Normalized(v3::Cross(v3::Sub(v1, v2), direction));
      if (v3::Dot(normal, v3::Sub(mCentroid, v1)) < 0.0f) normal = v3::Neg(normal);
    }
    const float d = -v3::Dot(normal, v1);
    if (v3::Dot(normal, mCentroid) + d <= 0.0f) {
      planes.mCount = 0;
      return true;
    }
    const GVec4<float> plane(normal.x, normal.y, normal.z, d);
    bool known = false;
    for (u32 p = 0; p < planes.mCount && !known; ++p) {
      const GVec4<float>& q = planes.mPlanes[p];
      known = std::fabs(q.x - plane.x) <= kPlaneTolerance && std::fabs(q.y - plane.y) <= kPlaneTolerance &&
              std::fabs(q.z - plane.z) <= kPlaneTolerance && std::fabs(q.w - plane.w) <= kPlaneTolerance;
    }
    if (known) continue;
    if (planes.mCount >= TPlaneSet::kMaxPlanes) return false;
    planes.mPlanes[planes.mCount++] = plane;
  }
  return true;
}

bool FixedVolSilhouettePlanes(TPlaneSet& out, const Range<float>* ranges, const V& direction, u32 n) {
  const TFixedVolPolytope polytope(ranges, n);
  return polytope.GetSilhouettePlanes(direction, out);
}

}  // namespace qoz::phy::col
