#include "phy/col/FixedVolOps.h"

#include <cmath>

#include "phy/col/IDebugDrawer.h"
#include "phy/col/Vec3Ops.h"

namespace qoz::phy::col {

namespace {
using V = GVec3<float>;
IDebugDrawer* gDebugDraw = nullptr;
}  // namespace

void SetDebugDraw(IDebugDrawer* drawer) { gDebugDraw = drawer; }
IDebugDrawer* GetDebugDraw() { return gDebugDraw; }

void AddToNodeVolume(const FixedVol<float>& item, FixedVol<float>& node, float sums[kNumBoundAxes]) {
  for (u32 a = 0; a < kNumBoundAxes; ++a) {
    node.Extend(a, item.mAxis[a].min, item.mAxis[a].max);
    sums[a] += (item.mAxis[a].min + item.mAxis[a].max) * 0.5f;
  }
}

s32 ChooseSplitAxis(u32 axisCount, const FixedVol<float>& node, const float sums[kNumBoundAxes], u32 itemCount,
                    float& split) {
  if (axisCount > kNumBoundAxes) axisCount = kNumBoundAxes;
  if (itemCount == 0) {
    // No centres to average: no split worth making.
    split = 0.0f;
    return 0;
  }
  const float count = static_cast<float>(itemCount);
  s32 best = 0;
  float bestMean = sums[0] / count;
  if (axisCount >= 2) {
    float bestScore = 0.0f;
    for (u32 a = 0; a < axisCount; ++a) {
      const float mean = sums[a] / count;
      const float score = std::fmin(node.mAxis[a].max - mean, mean - node.mAxis[a].min);
      if (a == 0 || score > bestScore) {
        best = static_cast<s32>(a);
        bestScore = score;
        bestMean = mean;
      }
    }
  }
  split = bestMean;
  return best;
}

bool FixedVolOfPlanes(FixedVol<float>& out, const TPlaneSet& planes) {
  out.SetEmpty();
  const u32 n = planes.mCount;
  if (n > TPlaneSet::kMaxPlanes) return false;
  if (n < 3) return true;
  V normal[TPlaneSet::kMaxPlanes];
  for (u32 i = 0; i < n; ++i) normal[i] = V(planes.mPlanes[i].x, planes.mPlanes[i].y, planes.mPlanes[i].z);
  V cross[TPlaneSet::kMaxPlanes][TPlaneSet::kMaxPlanes];
  for (u32 i = 0; i < n; ++i)
    for (u32 j = 0; j < n; ++j) cross[i][j] = v3::Cross(normal[i], normal[j]);
  for (u32 i = 0; i < n; ++i) {
    for (u32 j = i + 1; j < n; ++j) {
      for (u32 k = j + 1; k < n; ++k) {
        const float det = v3::Dot(normal[i], cross[j][k]);
        if (std::fabs(det) <= 1e-6f) continue;
        const V s = v3::Add(v3::Add(v3::Mul(cross[j][k], planes.mPlanes[i].w), v3::Mul(cross[k][i], planes.mPlanes[j].w)),
                            v3::Mul(cross[i][j], planes.mPlanes[k].w));
        const V x(-s.x / det, -s.y / det, -s.z / det);
        bool inside = true;
        for (u32 p = 0; p < n && inside; ++p) {
          if (p == i || p == j || p == k) continue;
          inside = v3::Dot(normal[p], x) + planes.mPlanes[p].w >= 0.0f;
        }
        if (!inside) continue;
        float proj[kNumBoundAxes];
        ProjectOnBoundAxes(x, proj);
        for (u32 a = 0; a < kNumBoundAxes; ++a) out.Extend(a, proj[a], proj[a]);
      }
    }
  }
  return true;
}

void GetSlabPolytopeCorners(const Range<float>* slabs, V* out, u32& count, u32 slabCount) {
  const TFixedVolPolytope polytope(slabs, slabCount);
  for (u32 v = 0; v < polytope.mVertexCount; ++v) out[v] = polytope.mVertices[v];
  count = polytope.mVertexCount;
}

void DrawSlabs(IDebugDrawer* drawer, const Range<float>* slabs, const GVec4<float>& colour, u32 slabCount) {
  if (!drawer) return;
  if (slabCount == 3) {
    drawer->DrawBox(V(slabs[0].min, slabs[1].min, slabs[2].min), V(slabs[0].max, slabs[1].max, slabs[2].max), colour,
                    GVec4<float>(0, 0, 0, 0), 0);
    return;
  }
  const TFixedVolPolytope polytope(slabs, slabCount);
  TSegment3f segments[TFixedVolPolytope::kMaxEdges];
  u32 count = 0;
  polytope.GetEdgeSegments(segments, count);
  for (u32 e = 0; e < count; ++e) drawer->DrawLine(segments[e].mA, segments[e].mB, colour, 0);
}

void DrawPolytope(IDebugDrawer* drawer, const float* slabs, u32 slabCount, const GVec4<float>& colour) {
  if (!slabs || slabCount == 0 || slabCount > kNumBoundAxes) return;
  Range<float> ranges[kNumBoundAxes];
  for (u32 a = 0; a < slabCount; ++a) ranges[a] = {slabs[2 * a], slabs[2 * a + 1]};
  DrawSlabs(drawer, ranges, colour, slabCount);
}

}  // namespace qoz::phy::col
