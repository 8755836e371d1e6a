#include "gfx/api/CScnOccluder.h"

#include <cmath>

#include "gfx/api/BoundingVolumes.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CSpatialMgr.h"
#include "phy/col/IDebugDrawer.h"

namespace qoz::gfx {

namespace {

// Horizontal cross product: > 0 when b lies to the left of a.
float Cross2(float ax, float ay, float bx, float by) { return ax * by - ay * bx; }

GVec3<float> Cross3(const GVec3<float>& a, const GVec3<float>& b) {
  return GVec3<float>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float Dot3(const GVec3<float>& a, const GVec3<float>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

bool IsFinite(const GVec3<float>& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The unit normal of a plane through `through`; false when the direction has no length (or is not a
// number), which would make a plane that every point satisfies or none does.
bool MakePlane(const GVec3<float>& direction, const GVec3<float>& through, CScnOccluder::TPlane& out) {
  const float len = std::sqrt(Dot3(direction, direction));
  if (!(len > 0.0f) || !std::isfinite(len)) return false;
  const GVec3<float> n = direction * (1.0f / len);
  const float unit = Dot3(n, n);
  if (!IsFinite(n) || !(unit > 0.5f && unit < 1.5f)) return false;
  out.mNormal = n;
  out.mDist = Dot3(n, through);
  return std::isfinite(out.mDist);
}

// Silhouette vertex: the first index all others lie on one side of, as seen from the eye (side -1:
// to the right, +1: to the left).
s32 FindSilhouette(const dtl::svector<GVec2<float>>& v, const GVec3<float>& e, float side) {
  const u32 n = v.size();
  for (u32 i = 0; i < n; ++i) {
    const float ax = v[i].x - e.x, ay = v[i].y - e.y;
    bool all = true;
    for (u32 j = 0; j < n && all; ++j) {
      if (j == i) continue;
      all = Cross2(ax, ay, v[j].x - e.x, v[j].y - e.y) * side >= 0.0f;
    }
    if (all) return s32(i);
  }
  return -1;
}

// Where a vertical side plane meets the farther occluder's back plane, at that occluder's bottom and
// top planes; false when they do not meet in points.
bool SideCorners(const CScnOccluder::TPlane& side, const CScnOccluder& o, GVec3<float> out[2]) {
  const CScnOccluder::TPlane& back = o.mPlanes[CScnOccluder::kPlaneBack];
  const GVec3<float>& a = side.mNormal;
  const GVec3<float>& b = back.mNormal;
  const float det = a.x * b.y - a.y * b.x;
  if (!(std::fabs(det) > 1e-6f)) return false;
  const float x = (side.mDist * b.y - a.y * back.mDist) / det;
  const float y = (a.x * back.mDist - side.mDist * b.x) / det;
  const u32 planes[2] = {CScnOccluder::kPlaneBottom, CScnOccluder::kPlaneTop};
  for (u32 k = 0; k < 2; ++k) {
    const CScnOccluder::TPlane& p = o.mPlanes[planes[k]];
    if (!(std::fabs(p.mNormal.z) > 1e-6f)) return false;
    out[k] = GVec3<float>(x, y, (p.mDist - p.mNormal.x * x - p.mNormal.y * y) / p.mNormal.z);
    if (!IsFinite(out[k])) return false;
  }
  return true;
}

u8 ColourByte(float c) {
  const float v = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
  return u8(v * 255.0f);
}

}  // namespace

CScnOccluder::CScnOccluder() : CScnNode(kKindOccluder) {
  mFlags = kFlagVisible | kFlagCullable | kFlagEnabled;
}

CScnOccluder::~CScnOccluder() { mVertices.free_mem(); }

bool CScnOccluder::SetVertices(const GVec3<float>* points, u32 count, float height) {
  mVertices.clear();
  bool ok = false;
  if (points && count >= 2 && mVertices.reserve(count)) {
    mHeight = height;
    float base = points[0].z;
    for (u32 i = 0; i < count; ++i) {
      if (points[i].z < base) base = points[i].z;
      mVertices.push_back(GVec2<float>(points[i].x, points[i].y));
    }
    mBase = base;
    ok = true;
  }
  // The index keeps the prism's bounds: they changed either way.
  if (mSpatialNode) mSpatialNode->MarkDirty();
  return ok;
}

gal::TTypedRange<GVec2<float>> CScnOccluder::GetVertices() const {
  return gal::TTypedRange<GVec2<float>>(mVertices.empty() ? nullptr : mVertices.begin(), mVertices.size());
}

void CScnOccluder::UpdateBounds(int) {
  TKDop dop;
  dop.SetEmpty();
  for (const GVec2<float>& v : mVertices) {
    ExtendKDop(dop, GVec3<float>(v.x, v.y, mBase), 0.0f);
    ExtendKDop(dop, GVec3<float>(v.x, v.y, mBase + mHeight), 0.0f);
  }
  if (mSpatialNode) mSpatialNode->SetBounds(dop);
}

bool CScnOccluder::Setup(const GVec3<float>& eye) {
  mFused = 0;
  if (mVertices.empty()) return false;
  mSilA = FindSilhouette(mVertices, eye, -1.0f);
  mSilB = FindSilhouette(mVertices, eye, 1.0f);
  if (mSilA < 0 || mSilB < 0) {
    mSilA = mSilB = -1;
    return false;
  }
  const GVec2<float> a = mVertices[u32(mSilA)], b = mVertices[u32(mSilB)];
  mEye = eye;
  mCorners[0] = GVec3<float>(a.x, a.y, mBase);
  mCorners[1] = GVec3<float>(b.x, b.y, mBase);
  mCorners[2] = GVec3<float>(b.x, b.y, mBase + mHeight);
  mCorners[3] = GVec3<float>(a.x, a.y, mBase + mHeight);
  const float ax = a.x - eye.x, ay = a.y - eye.y, bx = b.x - eye.x, by = b.y - eye.y;
  mDistA = ax * ax + ay * ay;
  mDistB = bx * bx + by * by;
  mNearDist = mDistA < mDistB ? mDistA : mDistB;

  // An eye straight above a silhouette vertex, on the line of the bottom or top edge, or a
  // silhouette of one point leaves some plane without a direction: such a plane would hold every
  // point (or none, as a NaN), so the occluder hides nothing from here rather than everything.
  bool ok = IsFinite(eye);
  // Side planes face inwards: every footprint vertex lies on their inner side.
  ok = ok && MakePlane(GVec3<float>(ay, -ax, 0.0f), eye, mPlanes[kPlaneLeft]);
  ok = ok && MakePlane(GVec3<float>(-by, bx, 0.0f), eye, mPlanes[kPlaneRight]);
  const GVec3<float> edge = mCorners[1] - mCorners[0];
  GVec3<float> bottom = Cross3(edge, eye - mCorners[0]);
  GVec3<float> top = Cross3(edge, eye - mCorners[3]);
  // Both share their vertical part: bottom faces up, top faces down.
  if (bottom.z < 0.0f) bottom = -bottom;
  else top = -top;
  ok = ok && MakePlane(bottom, eye, mPlanes[kPlaneBottom]);
  ok = ok && MakePlane(top, eye, mPlanes[kPlaneTop]);
  // The back plane holds the quad and faces away from the eye.
  ok = ok && MakePlane(GVec3<float>(-edge.y, edge.x, 0.0f), mCorners[0], mPlanes[kPlaneBack]);
  if (ok && Dot3(mPlanes[kPlaneBack].mNormal, eye) - mPlanes[kPlaneBack].mDist > 0.0f) {
    mPlanes[kPlaneBack].mNormal = -mPlanes[kPlaneBack].mNormal;
    mPlanes[kPlaneBack].mDist = -mPlanes[kPlaneBack].mDist;
  }
  if (!ok) {
    mSilA = mSilB = -1;
    return false;
  }
  return true;
}

bool CScnOccluder::Inside(const GVec3<float>& p, u32 plane) const {
  return Dot3(mPlanes[plane].mNormal, p) - mPlanes[plane].mDist >= 0.0f;
}

bool CScnOccluder::HidesWidening(const CScnOccluder& o, u32 side) const {
  // The space a widening adds is the cone from the eye through the quad between the farther
  // occluder's edge on that side and the points where this side plane meets its back plane, taken
  // beyond that quad. It is hidden by this occluder when the quad's corners are: every plane of
  // this one but the back plane passes through the eye, and the back plane only recedes along the
  // cone. The side plane itself holds them by construction, so it is left out of the test.
  GVec3<float> q[4];
  if (!SideCorners(mPlanes[side], o, q)) return false;
  const bool left = side == kPlaneLeft;
  q[2] = o.mCorners[left ? 0 : 1];
  q[3] = o.mCorners[left ? 3 : 2];
  for (const GVec3<float>& c : q) {
    const float tolerance = 1e-5f * (1.0f + std::fabs(c.x) + std::fabs(c.y) + std::fabs(c.z));
    for (u32 p = 0; p < kPlaneCount; ++p)
      if (p != side && Dot3(mPlanes[p].mNormal, c) - mPlanes[p].mDist < -tolerance) return false;
  }
  return true;
}

bool CScnOccluder::OccludesBox(const float box[6]) const {
  for (const TPlane& plane : mPlanes) {
    const GVec3<float>& n = plane.mNormal;
    const GVec3<float> p(n.x >= 0.0f ? box[0] : box[1], n.y >= 0.0f ? box[2] : box[3], n.z >= 0.0f ? box[4] : box[5]);
    if (Dot3(n, p) - plane.mDist < 0.0f) return false;
  }
  return true;
}

bool CScnOccluder::ContainsOccluder(const CScnOccluder& other) const {
  for (const GVec3<float>& c : other.mCorners)
    for (u32 p = 0; p < kPlaneCount; ++p)
      if (!Inside(c, p)) return false;
  return true;
}

bool CScnOccluder::Fuse(const GVec3<float>& eye, CScnOccluder& o) {
  if (o.mDistA < mDistA || o.mDistB < mDistB || o.mFused) return false;
  GVec3<float> n = (mCorners[0] + mCorners[1]) * 0.5f - eye;
  const float len = std::sqrt(Dot3(n, n));
  if (!(len > 0.0f)) return false;
  n = n * (1.0f / len);
  // Lateral offset across the view direction, growing to the right.
  const auto side = [&](const GVec3<float>& p) { return (p.x - eye.x) * n.y - (p.y - eye.y) * n.x; };
  const float jA = side(mCorners[0]), jB = side(mCorners[1]);
  const float oA = side(o.mCorners[0]), oB = side(o.mCorners[1]);
  if (jA > oB || jB < oA) return false;
  for (const GVec3<float>& c : o.mCorners)
    if (!Inside(c, kPlaneBottom) || !Inside(c, kPlaneTop)) return false;
  // A side is widened only where this occluder really hides what the widening adds: a farther
  // occluder turned towards the eye would otherwise reach in front of this one.
  const bool widenLeft = jA < oA && HidesWidening(o, kPlaneLeft);
  const bool widenRight = jB > oB && HidesWidening(o, kPlaneRight);
  if (widenLeft) {
    o.mPlanes[kPlaneLeft] = mPlanes[kPlaneLeft];
    o.mFused = 1;
  }
  if (widenRight) {
    o.mPlanes[kPlaneRight] = mPlanes[kPlaneRight];
    o.mFused = 1;
  }
  DebugDrawFused(o);
  return true;
}

void CScnOccluder::DebugDrawFused(const CScnOccluder& o) const {
  const gfxDebugHints* hints = gfxDebugHints::Get();
  if (!hints || !hints->mSwitch1) return;
  if (!hints->mNameFilter1.IsEmpty() && !(hints->mNameFilter1 == mName)) return;
  phy::col::IDebugDrawer* drawer = phy::col::GetDebugDraw();
  const u32 n = o.mVertices.size();
  if (!drawer || n == 0) return;
  // Per footprint edge: its bottom edge and the vertical edge at its first vertex.
  phy::col::TDebugVertex* out = drawer->BeginBatch(phy::col::kDebugLines, n * 4);
  if (!out) return;
  const GColor<float>& c = hints->mColor1;
  const u8 rgba[4] = {ColourByte(c.r), ColourByte(c.g), ColourByte(c.b), ColourByte(c.a)};
  const float lo = o.mBase, hi = o.mBase + o.mHeight;
  const auto put = [&](float x, float y, float z) {
    out->mPosition[0] = x;
    out->mPosition[1] = y;
    out->mPosition[2] = z;
    for (u32 k = 0; k < 4; ++k) out->mColour[k] = rgba[k];
    ++out;
  };
  for (u32 i = 0; i < n; ++i) {
    const GVec2<float>& p = o.mVertices[i];
    const GVec2<float>& q = o.mVertices[(i + 1) % n];
    put(p.x, p.y, lo);
    put(q.x, q.y, lo);
    put(p.x, p.y, lo);
    put(p.x, p.y, hi);
  }
  drawer->EndBatch();
}

}  // namespace qoz::gfx
