#include "gfx/api/BoundingVolumes.h"

#include <cmath>

namespace qoz::gfx {

void ExtendKDop(TKDop& dop, const GVec3<float>& point, float radius) {
  float p[phy::col::kNumBoundAxes];
  phy::col::ProjectOnBoundAxes(point, p);
  for (u32 a = 0; a < phy::col::kNumBoundAxes; ++a) dop.Extend(a, p[a] - radius, p[a] + radius);
}

void MergeSpheres(TBoundSphere& sphere, const TBoundSphere& other) {
  const GVec3<float> d = sphere.mCenter - other.mCenter;
  const float dist2 = Dot(d, d);
  if (dist2 <= 1e-6f) {
    if (other.mRadius > sphere.mRadius) sphere.mRadius = other.mRadius;
    return;
  }
  const float dist = std::sqrt(dist2);
  const GVec3<float> u = d * (1.0f / dist);
  // Positions along u, measured from the other centre: each sphere spans [centre - r, centre + r].
  const float lo = std::fmin(-other.mRadius, dist - sphere.mRadius);
  const float hi = std::fmax(other.mRadius, dist + sphere.mRadius);
  sphere.mCenter = other.mCenter + u * ((lo + hi) * 0.5f);
  sphere.mRadius = (hi - lo) * 0.5f;
}

}  // namespace qoz::gfx

namespace qoz::gfx {

void TAABox::Set(const GVec3<float>& min, const GVec3<float>& max) {
  mMin = min;
  mMax = max;
  mCentre = (min + max) * 0.5f;
}

void TAABox::Extend(const GVec3<float>& p) {
  for (u32 i = 0; i < 3; ++i) {
    if (p[i] < mMin[i]) mMin[i] = p[i];
    if (p[i] > mMax[i]) mMax[i] = p[i];
  }
  mCentre = (mMin + mMax) * 0.5f;
}

void TAABox::Extend(const TAABox& box) {
  for (u32 i = 0; i < 3; ++i) {
    if (box.mMin[i] < mMin[i]) mMin[i] = box.mMin[i];
    if (box.mMax[i] > mMax[i]) mMax[i] = box.mMax[i];
  }
  mCentre = (mMin + mMax) * 0.5f;
}

TBoundSphere TAABox::ToSphere() const {
  TBoundSphere s;
  s.mCenter = (mMin + mMax) * 0.5f;
  const GVec3<float> h = mMax - s.mCenter;
  s.mRadius = std::fmax(h.x, std::fmax(h.y, h.z));
  return s;
}

bool TFrustum::FromMatrix(const GMat4x4<float>& m) {
  const GVec4<float> r3 = m.Row(3);
  bool whole = true;
  for (u32 i = 0; i < 3; ++i) {
    const GVec4<float> ri = m.Row(i);
    for (u32 side = 0; side < 2; ++side) {
      GVec4<float> p = side == 0 ? r3 + ri : r3 - ri;
      const float len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
      if (len > 0.0f && std::isfinite(len) && std::isfinite(p.w)) {
        p = p * (1.0f / len);
      } else {
        p = GVec4<float>();
        whole = false;
      }
      mPlanes[2 * i + side] = p;
    }
  }
  return whole;
}

GVec3<float> TFrustum::GetCorner(u32 n) const {
  const GVec4<float>& a = mPlanes[(n & 1) ? 1 : 0];
  const GVec4<float>& b = mPlanes[(n & 2) ? 3 : 2];
  const GVec4<float>& c = mPlanes[(n & 4) ? 5 : 4];
  const GVec3<float> na(a.x, a.y, a.z), nb(b.x, b.y, b.z), nc(c.x, c.y, c.z);
  const GVec3<float> bc = Cross(nb, nc), ca = Cross(nc, na), ab = Cross(na, nb);
  const float det = Dot(na, bc);
  if (!(std::fabs(det) > 1e-6f)) return GVec3<float>();
  return (bc * -a.w + ca * -b.w + ab * -c.w) * (1.0f / det);
}

TKDop ComputeFrustumKDop(const TFrustum& frustum) {
  TKDop dop;
  dop.SetEmpty();
  for (u32 n = 0; n < 8; ++n) ExtendKDop(dop, frustum.GetCorner(n), 0.0f);
  return dop;
}

u32 AppendKDopPlanes(const TKDop& dop, u32 axisCount, dtl::svector<GVec4<float>>& planes) {
  u32 added = 0;
  for (u32 a = 0; a < axisCount && a < phy::col::kNumBoundAxes; ++a) {
    if (dop.IsEmpty(a)) continue;
    const GVec3<float> n = phy::col::BoundAxis(a);
    if (planes.push_back(GVec4<float>(n.x, n.y, n.z, -dop.mAxis[a].min))) ++added;
    if (planes.push_back(GVec4<float>(-n.x, -n.y, -n.z, dop.mAxis[a].max))) ++added;
  }
  return added;
}

bool AppendPlaneCorners(const GVec4<float>* planes, u32 count, dtl::svector<GVec3<float>>& corners) {
  if (count > 64) return false;
  for (u32 i = 0; i < count; ++i)
    for (u32 j = i + 1; j < count; ++j)
      for (u32 k = j + 1; k < count; ++k) {
        const GVec3<float> a(planes[i].x, planes[i].y, planes[i].z), b(planes[j].x, planes[j].y, planes[j].z),
            c(planes[k].x, planes[k].y, planes[k].z);
        const GVec3<float> bc = Cross(b, c), ca = Cross(c, a), ab = Cross(a, b);
        const float det = Dot(a, bc);
        if (!(std::fabs(det) > 1e-6f)) continue;
        // Cramer's rule for a·p = -da, b·p = -db, c·p = -dc.
        const GVec3<float> p = (bc * -planes[i].w + ca * -planes[j].w + ab * -planes[k].w) * (1.0f / det);
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
        const float slack = 1e-4f * (1.0f + std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z));
        bool inside = true;
        for (u32 m = 0; m < count && inside; ++m)
          inside = planes[m].x * p.x + planes[m].y * p.y + planes[m].z * p.z + planes[m].w >= -slack;
        if (inside && !corners.push_back(p)) return false;
      }
  return true;
}

}  // namespace qoz::gfx
