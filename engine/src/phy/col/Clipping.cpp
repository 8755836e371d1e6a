#include "phy/col/Clipping.h"

#include <cmath>

#include "phy/CTriMesh_Descriptor.h"
#include "phy/col/Vec3Ops.h"

namespace qoz::phy::col {
namespace {

using V = GVec3<float>;

// The part [tEnter, tExit] of the edge p + t * dir, t in [0, 1], inside every plane of the set; false
// when nothing is. The set answers, for its plane i, the signed value s of p (negative inside),
// the rate k of the edge along the plane's normal, whether p counts as inside and whether the edge
// runs parallel to the plane.
template <class TPlanes>
bool ClipEdge(const TPlanes& planes, const V& p, const V& dir, float& tEnter, float& tExit) {
  tEnter = 0.0f;
  tExit = 1.0f;
  const u32 count = planes.Count();
  for (u32 i = 0; i < count; ++i) {
    float s, k;
    planes.Eval(i, p, dir, s, k);
    const bool inside = planes.Inside(s);
    if (planes.Parallel(k)) {
      if (!inside) return false;
      continue;
    }
    const float t = -s / k;
    if (k > 0.0f) {
      // Running outwards, the edge is inside up to t. An edge that starts outside gets t < 0 and
      // is rejected below; one starting on the plane keeps only its start.
      if (t < tExit) tExit = t;
    } else if (!inside) {
      if (!(t >= 0.0f && t <= 1.0f)) return false;
      if (t > tEnter) tEnter = t;
    }
    if (tExit < tEnter) return false;
  }
  return true;
}

// Side planes through the edges of a polygon, each along the polygon's normal.
struct TPrismPlanes {
  V mNormal[kMaxPrismCorners];
  V mPoint[kMaxPrismCorners];
  u32 mCount = 0;

  TPrismPlanes(const V* b, u32 count, const V& normal) {
    mCount = count;
    for (u32 i = 0; i < count; ++i) {
      mNormal[i] = v3::Cross(v3::Sub(b[(i + 1) % count], b[i]), normal);
      mPoint[i] = b[i];
    }
  }
  u32 Count() const { return mCount; }
  void Eval(u32 i, const V& p, const V& dir, float& s, float& k) const {
    s = v3::Dot(mNormal[i], v3::Sub(p, mPoint[i]));
    k = v3::Dot(mNormal[i], dir);
  }
  static bool Inside(float s) { return s < 0.0f; }
  static bool Parallel(float k) { return std::fabs(k) <= 1e-6f; }
};

// The six faces of a box about the origin: plane 2i is x_i <= h_i, plane 2i + 1 is -x_i <= h_i.
struct TBoxPlanes {
  V mHalf;
  u32 Count() const { return 6; }
  void Eval(u32 i, const V& p, const V& dir, float& s, float& k) const {
    const u32 axis = i >> 1;
    const float sign = (i & 1u) ? -1.0f : 1.0f;
    s = sign * p[axis] - mHalf[axis];
    k = sign * dir[axis];
  }
  static bool Inside(float s) { return s <= 0.0f; }
  static bool Parallel(float k) { return std::fabs(k) < 0.001f; }
};

struct TMeshPlanes {
  const CTriMesh_Descriptor* mMesh;
  u32 Count() const { return mMesh->mNumFaces; }
  void Eval(u32 i, const V& p, const V& dir, float& s, float& k) const {
    const TMeshTriangle t = mMesh->GetTriangle(i);
    s = v3::Dot(t.mNormal, p) + t.mPlaneOffset;
    k = v3::Dot(t.mNormal, dir);
  }
  static bool Inside(float s) { return s < 0.0f; }
  static bool Parallel(float k) { return std::fabs(k) <= 1e-6f; }
};

// Every edge of the loop through the plane set; `place` turns an edge's surviving part into the
// parameters of the points written (the second only when the part ends before the edge does).
template <class TPlanes, class TPlace>
u32 ClipLoop(const TPlanes& planes, const V* polygon, u32 count, const TPlace& place, V* out) {
  u32 written = 0;
  for (u32 i = 0; i < count; ++i) {
    const V& p = polygon[i];
    const V dir = v3::Sub(polygon[(i + 1) % count], p);
    float tEnter, tExit;
    if (!ClipEdge(planes, p, dir, tEnter, tExit)) continue;
    float first, second;
    place(tEnter, tExit, first, second);
    out[written++] = v3::Mad(p, dir, first);
    if (tExit != 1.0f) out[written++] = v3::Mad(p, dir, second);
  }
  return written;
}

void PlainPlace(float tEnter, float tExit, float& first, float& second) {
  first = tEnter;
  second = tExit;
}

}  // namespace

u32 ClipPolygonToPrism(const V* a, u32 countA, const V* b, u32 countB, const V& normal, V* out) {
  if (countB > kMaxPrismCorners) return 0;
  const TPrismPlanes planes(b, countB, normal);
  return ClipLoop(planes, a, countA, PlainPlace, out);
}

u32 ClipSegmentToPrism(const V& p0, const V& p1, const V* b, u32 countB, const V& normal, V out[2]) {
  if (countB > kMaxPrismCorners) return 0;
  const TPrismPlanes planes(b, countB, normal);
  const V dir = v3::Sub(p1, p0);
  float tEnter, tExit;
  if (!ClipEdge(planes, p0, dir, tEnter, tExit)) return 0;
  out[0] = v3::Mad(p0, dir, tEnter);
  out[1] = v3::Mad(p0, dir, tExit);
  return 2;
}

u32 ClipPolygonToBox(const V* polygon, u32 count, float shrink, const V& halfExtents, V* out) {
  const TBoxPlanes planes{halfExtents};
  return ClipLoop(
      planes, polygon, count,
      [shrink](float tEnter, float tExit, float& first, float& second) {
        first = (1.0f + shrink) * tEnter;
        second = (1.0f - shrink) * tExit;
      },
      out);
}

u32 ClipPolygonToConvexPlanes(const V* polygon, u32 count, float shrink, const CTriMesh_Descriptor& mesh, V* out) {
  const TMeshPlanes planes{&mesh};
  return ClipLoop(
      planes, polygon, count,
      [shrink](float tEnter, float tExit, float& first, float& second) {
        const float length = tExit - tEnter;
        first = tEnter + shrink * length;
        second = tExit - shrink * length;
      },
      out);
}

}  // namespace qoz::phy::col
