#include "phy/col/BoxContacts.h"

#include <cmath>
#include <limits>

#include "phy/col/BoxBoxAxes.h"
#include "phy/col/ClosestPoints.h"
#include "phy/col/Vec3Ops.h"

namespace qoz::phy::col {
namespace {

using V = GVec3<float>;

float SignOf(float x) { return x > 0.0f ? 1.0f : -1.0f; }

// Two candidate points closer than the distance tolerance are the same point.
constexpr float kSamePointSq = gDistanceTolerance * gDistanceTolerance;

bool Append(TContactManifold* manifold, const V& onA, const V& onB, const V& normal, float depth) {
  if (manifold->mCount >= TContactManifold::kMaxContacts) return false;
  TContactPoint& p = manifold->mPoints[manifold->mCount++];
  p.mPointA = onA;
  p.mPointB = onB;
  p.mNormal = normal;
  p.mDepth = depth;
  return true;
}

// Corner k (0-3, in order around the face) of the box's face on `axis`, side `sign`, in world space.
V FaceCorner(const GMat3x4<float>& frame, const V& h, u32 axis, float sign, u32 k) {
  static constexpr float kSignU[4] = {1, -1, -1, 1}, kSignW[4] = {1, 1, -1, -1};
  const u32 u = (axis + 1) % 3, w = (axis + 2) % 3;
  V local;
  local[axis] = sign * h[axis];
  local[u] = kSignU[k] * h[u];
  local[w] = kSignW[k] * h[w];
  return TransformPoint(frame, local);
}

}  // namespace

bool ContactBoxVsPlane(const GMat3x4<float>& frame, const V& h, const V& normal, float offset,
                       TContactManifold* manifold) {
  if (v3::Dot(normal, frame.Translation()) + offset < 0.0f)
    return ContactBoxVsOneSidedPlane(frame, h, v3::Neg(normal), -offset, manifold);
  return ContactBoxVsOneSidedPlane(frame, h, normal, offset, manifold);
}

bool ContactBoxVsOneSidedPlane(const GMat3x4<float>& frame, const V& h, const V& n, float offset,
                               TContactManifold* manifold) {
  const V axes[3] = {frame.Column(0), frame.Column(1), frame.Column(2)};
  const V t = frame.Translation();
  float a[3];
  float reach = 0.0f;
  for (u32 i = 0; i < 3; ++i) {
    a[i] = v3::Dot(n, axes[i]);
    reach += h[i] * std::fabs(a[i]);
  }
  const float dist = v3::Dot(n, t) + offset;
  if (!(dist < reach)) return false;

  manifold->mNormal = n;
  manifold->mDepth = reach - dist;
  manifold->mCount = 0;

  // Axes lying along the plane span the deepest edge or face; the others lead to it from the centre.
  u32 flat[3];
  u32 flatCount = 0;
  V base = t;
  for (u32 i = 0; i < 3; ++i) {
    if (std::fabs(a[i]) <= gParallelTolerance) {
      flat[flatCount++] = i;
    } else {
      base = v3::Mad(base, axes[i], -SignOf(a[i]) * h[i]);
    }
  }
  V candidates[4];
  u32 count = 0;
  if (flatCount == 0) {
    candidates[count++] = base;
  } else if (flatCount == 1) {
    const V e = v3::Mul(axes[flat[0]], h[flat[0]]);
    candidates[count++] = v3::Add(base, e);
    candidates[count++] = v3::Sub(base, e);
  } else {
    // Three flat axes cannot happen for a unit normal; two span the face, in order around it.
    const V f = v3::Mul(axes[flat[0]], h[flat[0]]);
    const V g = v3::Mul(axes[flat[1]], h[flat[1]]);
    candidates[count++] = v3::Add(v3::Add(base, f), g);
    candidates[count++] = v3::Add(v3::Sub(base, f), g);
    candidates[count++] = v3::Sub(v3::Sub(base, f), g);
    candidates[count++] = v3::Sub(v3::Add(base, f), g);
  }
  for (u32 k = 0; k < count; ++k) {
    const V& p = candidates[k];
    const float e = v3::Dot(n, p) + offset;
    if (e <= 0.0f) Append(manifold, p, v3::Mad(p, n, -e), n, -e);
  }
  return true;
}

u32 ClipQuadToBox(const V corners[4], const V& h, V out[8], u32 openAxis, float openSign) {
  constexpr float kOpen = std::numeric_limits<float>::infinity();
  float top[3], bottom[3];
  for (u32 i = 0; i < 3; ++i) {
    top[i] = i == openAxis && openSign < 0.0f ? kOpen : h[i];
    bottom[i] = i == openAxis && openSign > 0.0f ? -kOpen : -h[i];
  }
  u32 count = 0;
  for (u32 k = 0; k < 4; ++k) {
    const V& q = corners[k];
    const V d = v3::Sub(corners[(k + 1) % 4], q);
    float lo = 0.0f, hi = 1.0f;
    bool kept = true;
    for (u32 i = 0; i < 3 && kept; ++i) {
      if (std::fabs(d[i]) < gDistanceTolerance) {
        kept = !(q[i] > top[i] || q[i] < bottom[i]);
        continue;
      }
      const float t1 = (top[i] - q[i]) / d[i];
      const float t2 = (bottom[i] - q[i]) / d[i];
      lo = std::fmax(lo, std::fmin(t1, t2));
      hi = std::fmin(hi, std::fmax(t1, t2));
      kept = !(hi < lo);
    }
    if (!kept) continue;
    out[count++] = v3::Mad(q, d, lo);
    if (hi != 1.0f) out[count++] = v3::Mad(q, d, hi);
  }
  return count;
}

void ContactBoxFace(const GMat3x4<float>& refFrame, const V& refHalf, const GMat3x4<float>& incFrame, const V& incHalf,
                    u32 axis, float sign, const V& normal, TContactManifold* manifold) {
  const u32 countBefore = manifold->mCount;
  // The reference face's outward normal, and the incident box's face most opposed to it.
  const V faceNormal = v3::Mul(refFrame.Column(axis), sign);
  u32 incAxis = 0;
  float best = -1.0f;
  float cosine = 0.0f;
  for (u32 j = 0; j < 3; ++j) {
    const float c = v3::Dot(faceNormal, incFrame.Column(j));
    if (std::fabs(c) > best) {
      best = std::fabs(c);
      incAxis = j;
      cosine = c;
    }
  }
  const float incSign = cosine > 0.0f ? -1.0f : 1.0f;

  // Incident corners clipped to the reference face's prism below the face (not to the whole box: a
  // point beyond the reference box's far face is deeper still): points of the incident box, their
  // depth below the reference face.
  V quad[4];
  for (u32 k = 0; k < 4; ++k)
    quad[k] = TransformVectorTransposed(
        refFrame, v3::Sub(FaceCorner(incFrame, incHalf, incAxis, incSign, k), refFrame.Translation()));
  V clipped[8];
  const u32 clippedCount = ClipQuadToBox(quad, refHalf, clipped, axis, sign);
  for (u32 k = 0; k < clippedCount; ++k) {
    const V& p = clipped[k];
    // Measured from the face, so a point past the box's middle still gets its full depth.
    const float depth = refHalf[axis] - sign * p[axis];
    if (!(depth >= 0.0f)) continue;
    V onFace = p;
    onFace[axis] = sign * refHalf[axis];
    if (!Append(manifold, TransformPoint(refFrame, onFace), TransformPoint(refFrame, p), normal, depth)) return;
  }

  // Reference corners inside the incident box (a corner lying on the incident face counts).
  for (u32 k = 0; k < 4; ++k) {
    const V world = FaceCorner(refFrame, refHalf, axis, sign, k);
    const V p = TransformVectorTransposed(incFrame, v3::Sub(world, incFrame.Translation()));
    bool inside = true;
    for (u32 i = 0; i < 3; ++i) {
      const float limit = incHalf[i] + (i == incAxis ? gDistanceTolerance : 0.0f);
      if (std::fabs(p[i]) > limit) inside = false;
    }
    if (!inside) continue;
    // A corner the clipping found already (equal boxes resting face to face) is one point, not
    // two: a duplicate only doubles the solver's work on the pair.
    bool found = false;
    for (u32 i = countBefore; i < manifold->mCount && !found; ++i)
      found = v3::LengthSq(v3::Sub(manifold->mPoints[i].mPointA, world)) <= kSamePointSq;
    if (found) continue;
    const float depth = std::fmax(0.0f, incHalf[incAxis] - incSign * p[incAxis]);
    if (!Append(manifold, world, v3::Mad(world, normal, depth), normal, depth)) return;
  }

  // Neither face's corners nor the incident edges lie in the other box when an edge of the
  // reference box cuts through the inside of the incident face: the overlap is real (no axis
  // separates), so the incident box's deepest corner stands for it.
  if (manifold->mCount == countBefore) {
    V local;
    for (u32 j = 0; j < 3; ++j) local[j] = (v3::Dot(incFrame.Column(j), faceNormal) > 0.0f ? -1.0f : 1.0f) * incHalf[j];
    const V world = TransformPoint(incFrame, local);
    const V p = TransformVectorTransposed(refFrame, v3::Sub(world, refFrame.Translation()));
    const float depth = refHalf[axis] - sign * p[axis];
    if (depth >= 0.0f) {
      V onFace = p;
      onFace[axis] = sign * refHalf[axis];
      Append(manifold, TransformPoint(refFrame, onFace), world, normal, depth);
    }
  }
}

bool ContactBoxVsBox(const GMat3x4<float>& frameA, const V& hA, const GMat3x4<float>& frameB, const V& hB,
                     TContactManifold* manifold, TPairCache* cache) {
  const TBoxBoxAxes axes(frameA, hA, frameB, hB);
  if (!axes.Overlap(cache)) return false;

  // The axis of least penetration: face axes first, alternating A and B, then edge pairs, which must
  // beat the best by a margin so that near-ties keep the steadier face contact.
  s32 bestA = 0, bestB = -1;
  float bestOverlap = axes.FaceOverlap(0, -1);
  for (u32 i = 0; i < 3; ++i) {
    for (s32 b = 0; b < 2; ++b) {
      const s32 ia = b ? -1 : s32(i), ib = b ? s32(i) : -1;
      const float o = axes.FaceOverlap(ia, ib);
      if (o < bestOverlap) {
        bestOverlap = o;
        bestA = ia;
        bestB = ib;
      }
    }
  }
  for (u32 i = 0; i < 3; ++i)
    for (u32 j = 0; j < 3; ++j) {
      const float len = axes.CrossLength(i, j);
      if (!(len > gDistanceTolerance)) continue;
      const float o = axes.CrossOverlap(i, j) / len;
      if (o + 2.0f * gDistanceTolerance < bestOverlap) {
        bestOverlap = o;
        bestA = s32(i);
        bestB = s32(j);
      }
    }

  TContactManifold local;
  local.mDepth = bestOverlap;
  const V towardsA = v3::Sub(frameA.Translation(), frameB.Translation());
  if (bestB < 0) {
    // A's face towards B.
    V n = frameA.Column(u32(bestA));
    const float sign = v3::Dot(n, towardsA) < 0.0f ? 1.0f : -1.0f;
    if (sign > 0.0f) n = v3::Neg(n);
    local.mNormal = n;
    ContactBoxFace(frameA, hA, frameB, hB, u32(bestA), sign, n, &local);
  } else if (bestA < 0) {
    // B's face towards A, built from B's side and turned round.
    V n = frameB.Column(u32(bestB));
    const float sign = v3::Dot(n, towardsA) > 0.0f ? 1.0f : -1.0f;
    n = v3::Mul(n, sign);
    local.mNormal = n;
    ContactBoxFace(frameB, hB, frameA, hA, u32(bestB), sign, v3::Neg(n), &local);
    for (u32 k = 0; k < local.mCount; ++k) {
      TContactPoint& p = local.mPoints[k];
      const V onB = p.mPointA;
      p.mPointA = p.mPointB;
      p.mPointB = onB;
      p.mNormal = n;
    }
  } else {
    // Edge against edge: on each box the edge along its axis of the pair nearest the other box.
    V n = v3::Normalized(v3::Cross(frameA.Column(u32(bestA)), frameB.Column(u32(bestB))));
    if (v3::Dot(n, towardsA) < 0.0f) n = v3::Neg(n);
    // The 0.001 on the rotation coefficients lets the test above pass boxes a few thousandths apart
    // across an edge pair; measured without it (the axis is well defined here: the edges are not
    // parallel) such an axis still separates them, and there is no contact.
    float reach = v3::Dot(towardsA, n) * -1.0f;
    for (u32 k = 0; k < 3; ++k)
      reach += hA[k] * std::fabs(v3::Dot(n, frameA.Column(k))) + hB[k] * std::fabs(v3::Dot(n, frameB.Column(k)));
    if (!(reach > 0.0f)) return false;
    const auto edge = [&n](const GMat3x4<float>& frame, const V& h, u32 along, float towards, V& start, V& dir) {
      V local;
      for (u32 k = 0; k < 3; ++k)
        if (k != along) local[k] = towards * SignOf(v3::Dot(n, frame.Column(k))) * h[k];
      local[along] = -h[along];
      start = TransformPoint(frame, local);
      dir = v3::Mul(frame.Column(along), 2.0f * h[along]);
    };
    V sa, da, sb, db;
    edge(frameA, hA, u32(bestA), -1.0f, sa, da);
    edge(frameB, hB, u32(bestB), 1.0f, sb, db);
    float s, t;
    s32 fs, ft;
    ProjectionSegmentVsSegment(sa, da, sb, db, s, t, fs, ft);
    local.mNormal = n;
    // The point's own depth is measured between the two edges; the manifold's is the axis overlap,
    // which the tolerance on the rotation coefficients makes slightly larger. When an edge's end
    // holds the closest point the edges do not cross along the axis, and the two closest points lie
    // apart sideways as well: the point on B is the point on A moved along the normal, as in every
    // other contact.
    const V onA = v3::Mad(sa, da, s);
    const float depth = v3::Dot(v3::Sub(v3::Mad(sb, db, t), onA), n);
    Append(&local, onA, v3::Mad(onA, n, depth), n, depth);
  }
  if (local.mCount == 0) return false;
  *manifold = local;
  return true;
}

}  // namespace qoz::phy::col
