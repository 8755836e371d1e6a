#include "phy/col/ConvexQueries.h"

#include "phy/col/Vec3Ops.h"

namespace qoz::phy::col {
namespace {

using V = GVec3<float>;

inline float Raw(const TConvexSAT& f, u32 i, const V& axis) { return v3::Dot(f.mVertices[i].mPosition, axis); }

// Both ends, then the origin term subtracted once from each, ordered.
Range<float> Ordered(const TConvexSAT& f, u32 lo, u32 hi, const V& origin, const V& axis) {
  const float o = v3::Dot(origin, axis);
  const float a = Raw(f, lo, axis) - o;
  const float b = Raw(f, hi, axis) - o;
  return a <= b ? Range<float>{a, b} : Range<float>{b, a};
}

inline void Widen(Range<float>& r, float p) {
  if (p < r.min)
    r.min = p;
  else if (p > r.max)
    r.max = p;
}

// The running extremes of one mesh in the pair projection: raw values and their vertices.
struct TExtremes {
  float lo, hi;
  u32 loIndex = 0, hiIndex = 0;
  void Take(const TConvexSAT& f, u32 i, const V& axis) {
    const float d = Raw(f, i, axis);
    if (d < lo) {
      lo = d;
      loIndex = i;
    }
    if (d > hi) {
      hi = d;
      hiIndex = i;
    }
  }
};

TExtremes Extremes(const TConvexSAT& f, const V& axis) {
  TExtremes e;
  e.lo = e.hi = Raw(f, 0, axis);
  for (u32 i = 1; i < f.mVertexCount; ++i) e.Take(f, i, axis);
  return e;
}

inline float Overlap(const Range<float>& a, const Range<float>& b) {
  const float ab = b.max - a.min;
  const float ba = a.max - b.min;
  return ab < ba ? ab : ba;
}

}  // namespace

u32 GetPolygonVertices(const TConvexSAT& f, u32 polygon, GVec3<float>* out) {
  if (polygon >= f.mPolygonCount) return 0;
  const u32 first = f.mPolygons[polygon].mFirstHalfEdge;
  u32 e = first;
  u32 n = 0;
  do {
    out[n++] = f.mVertices[f.mHalfEdges[e].mOrigin].mPosition;
    e = f.mHalfEdges[e].mNext;
  } while (e != first && n < f.mHalfEdgeCount);
  return n;
}

u32 GetSupportVertex(const TConvexSAT& f, const GVec3<float>& direction) {
  if (f.mVertexCount < 2) return 0;
  u32 best = 0;
  float bestDot = Raw(f, 0, direction);
  for (u32 i = 1; i < f.mVertexCount; ++i) {
    const float d = Raw(f, i, direction);
    if (d > bestDot) {
      bestDot = d;
      best = i;
    }
  }
  return best;
}

Range<float> ProjectOnAxis(const TConvexSAT& f, const GVec3<float>& origin, const GVec3<float>& axis) {
  if (f.mVertexCount == 0) return {0.0f, 0.0f};
  if (f.mVertexCount <= 10) {
    const float o = v3::Dot(origin, axis);
    Range<float> r;
    r.min = r.max = Raw(f, 0, axis) - o;
    for (u32 i = 1; i < f.mVertexCount; ++i) Widen(r, Raw(f, i, axis) - o);
    return r;
  }
  const TExtremes e = Extremes(f, axis);
  return Ordered(f, e.loIndex, e.hiIndex, origin, axis);
}

Range<float> ProjectOnAxisWithExtremes(const TConvexSAT& f, const GVec3<float>& origin, const GVec3<float>& axis,
                                       u32* minVertex, u32* maxVertex) {
  *minVertex = *maxVertex = 0;
  if (f.mVertexCount == 0) return {0.0f, 0.0f};
  const TExtremes e = Extremes(f, axis);
  *minVertex = e.loIndex;
  *maxVertex = e.hiIndex;
  return Ordered(f, e.loIndex, e.hiIndex, origin, axis);
}

Range<float> ProjectOnAxisBounded(const TConvexSAT& f, const GVec3<float>& origin, const GVec3<float>& axis,
                                  float bound) {
  if (f.mVertexCount <= 15) return ProjectOnAxis(f, origin, axis);
  const float o = v3::Dot(origin, axis);
  Range<float> r;
  r.min = r.max = Raw(f, 0, axis) - o;
  const u32 groups = f.mVertexCount / 4;
  for (u32 g = 0; g < groups; ++g) {
    for (u32 i = 4 * g; i < 4 * g + 4; ++i) Widen(r, Raw(f, i, axis) - o);
    if (bound < -r.min) return r;
  }
  for (u32 i = 4 * groups; i < f.mVertexCount; ++i) Widen(r, Raw(f, i, axis) - o);
  return r;
}

float ProjectPairOnAxis(const TConvexSAT& a, const GVec3<float>& originA, const GVec3<float>& axisA,
                        const TConvexSAT& b, const GVec3<float>& originB, const GVec3<float>& axisB, float bound,
                        Range<float>* rangeA, Range<float>* rangeB, u32* minA, u32* maxA, u32* minB, u32* maxB) {
  if (a.mVertexCount + b.mVertexCount <= 31) {
    *rangeA = ProjectOnAxisWithExtremes(a, originA, axisA, minA, maxA);
    *rangeB = ProjectOnAxisWithExtremes(b, originB, axisB, minB, maxB);
    return Overlap(*rangeA, *rangeB);
  }
  TExtremes ea, eb;
  ea.lo = ea.hi = a.mVertexCount ? Raw(a, 0, axisA) : 0.0f;
  eb.lo = eb.hi = b.mVertexCount ? Raw(b, 0, axisB) : 0.0f;
  const auto finish = [&] {
    *minA = ea.loIndex;
    *maxA = ea.hiIndex;
    *minB = eb.loIndex;
    *maxB = eb.hiIndex;
    const float oa = v3::Dot(originA, axisA);
    const float ob = v3::Dot(originB, axisB);
    *rangeA = {ea.lo - oa, ea.hi - oa};
    *rangeB = {eb.lo - ob, eb.hi - ob};
    return Overlap(*rangeA, *rangeB);
  };
  const u32 groupsA = a.mVertexCount / 4;
  const u32 groupsB = b.mVertexCount / 4;
  const u32 passes = groupsA > groupsB ? groupsA : groupsB;
  for (u32 k = 0; k < passes; ++k) {
    if (k < groupsA)
      for (u32 i = 4 * k; i < 4 * k + 4; ++i) ea.Take(a, i, axisA);
    if (k < groupsB)
      for (u32 i = 4 * k; i < 4 * k + 4; ++i) eb.Take(b, i, axisB);
    const float overlap = finish();
    if (bound < overlap) return overlap;
  }
  for (u32 i = 4 * groupsA; i < a.mVertexCount; ++i) ea.Take(a, i, axisA);
  for (u32 i = 4 * groupsB; i < b.mVertexCount; ++i) eb.Take(b, i, axisB);
  return finish();
}

u16 FindMostParallelEdge(const TConvexSAT& f, u32 vertex, u32 edgeDirection) {
  if (vertex >= f.mVertexCount || edgeDirection >= f.mEdgeDirectionCount) return res_trimesh::kNoHalfEdge;
  const V& dir = f.mEdgeDirections[edgeDirection].mDirection;
  const u32 start = f.mVertices[vertex].mHalfEdge;
  u32 e = start;
  float best = 0.0f;
  u16 result = res_trimesh::kNoHalfEdge;
  // Validated features close this walk; the step bound only keeps a hand-built record finite.
  for (u32 steps = 0; steps < f.mHalfEdgeCount; ++steps) {
    const V& from = f.mVertices[f.mHalfEdges[e].mOrigin].mPosition;
    const V& to = f.mVertices[f.mHalfEdges[f.mHalfEdges[e].mNext].mOrigin].mPosition;
    const float d = v3::Dot(v3::Normalized(v3::Sub(to, from)), dir);
    const float value = d < 0.0f ? -d : d;
    if (value > best) {
      best = value;
      result = static_cast<u16>(e);
    }
    e = f.mHalfEdges[f.mHalfEdges[e].mTwin].mNext;
    if (e == start) break;
  }
  return result;
}

}  // namespace qoz::phy::col
