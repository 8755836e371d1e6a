#include "phy/col/ClosestPoints.h"

#include "phy/col/NarrowPhaseRecords.h"
#include "phy/col/Vec3Ops.h"

namespace qoz::phy::col {
namespace {

using V = GVec3<float>;

float Clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

s32 SegmentFeatureOf(float s) { return s == 0.0f ? kSegStart : (s == 1.0f ? kSegEnd : kSegInterior); }

// The parameter of the point of segment a + t*ab closest to p; a zero-length edge answers its start.
float ClosestOnEdge(const V& p, const V& a, const V& ab) {
  const float len2 = v3::LengthSq(ab);
  return len2 > 0.0f ? Clamp01(v3::Dot(v3::Sub(p, a), ab) / len2) : 0.0f;
}

// A triangle without area has no face region: its closest point lies on one of its edges.
void ClosestOnEdges(const V& p, const V& a, const V& b, const V& c, V& closest, s32& feature) {
  struct TEdge {
    const V* from;
    const V* to;
    s32 atFrom, atTo, interior;
  };
  const TEdge edges[3] = {{&a, &b, kTriCornerA, kTriCornerB, kTriEdgeAB},
                          {&b, &c, kTriCornerB, kTriCornerC, kTriEdgeBC},
                          {&c, &a, kTriCornerC, kTriCornerA, kTriEdgeCA}};
  float best = 0.0f;
  for (u32 i = 0; i < 3; ++i) {
    const TEdge& e = edges[i];
    const V dir = v3::Sub(*e.to, *e.from);
    const float t = ClosestOnEdge(p, *e.from, dir);
    const V q = v3::Mad(*e.from, dir, t);
    const float dist2 = v3::LengthSq(v3::Sub(p, q));
    if (i == 0 || dist2 < best) {
      best = dist2;
      closest = q;
      feature = t == 0.0f ? e.atFrom : (t == 1.0f ? e.atTo : e.interior);
    }
  }
}

// Strictly inside all three edges, seen along the front normal n.
bool InsideTriangle(const V& p, const V& a, const V& b, const V& c, const V& n) {
  return v3::Dot(v3::Cross(v3::Sub(b, a), v3::Sub(p, a)), n) > 0.0f &&
         v3::Dot(v3::Cross(v3::Sub(c, b), v3::Sub(p, b)), n) > 0.0f &&
         v3::Dot(v3::Cross(v3::Sub(a, c), v3::Sub(p, c)), n) > 0.0f;
}

}  // namespace

void ProjectionSegmentVsSegment(const V& s1, const V& d1, const V& s2, const V& d2, float& s, float& t, s32& featureS,
                                s32& featureT) {
  const V r = v3::Sub(s1, s2);
  const float a = v3::Dot(d1, d1);
  const float e = v3::Dot(d2, d2);
  const float b = v3::Dot(d1, d2);
  const float c = v3::Dot(d1, r);
  const float f = v3::Dot(d2, r);

  // A zero-length segment is its start point; the general solution would divide by its length.
  if (a == 0.0f || e == 0.0f) {
    if (e == 0.0f) {
      t = 0.0f;
      featureT = kSegStart;
      s = a == 0.0f ? 0.0f : Clamp01(-c / a);
    } else {
      s = 0.0f;
      t = f / e;
      featureT = t < 0.0f ? kSegStart : (t > 1.0f ? kSegEnd : kSegInterior);
      t = Clamp01(t);
    }
    featureS = SegmentFeatureOf(s);
    return;
  }

  const float denom = a * e - b * b;
  s = denom != 0.0f ? Clamp01((b * f - c * e) / denom) : 0.0f;
  t = (b * s + f) / e;
  if (t < 0.0f) {
    t = 0.0f;
    featureT = kSegStart;
    s = Clamp01(-c / a);
  } else if (t > 1.0f) {
    t = 1.0f;
    featureT = kSegEnd;
    s = Clamp01((b - c) / a);
  } else {
    featureT = kSegInterior;
  }
  featureS = SegmentFeatureOf(s);
}

void ProjectionAxisVsAxis(const V& centreA, const V& axisA, float lengthA, const V& centreB, const V& axisB,
                          float lengthB, V& onA, V& onB) {
  const V dirA = v3::Mul(axisA, lengthA);
  const V dirB = v3::Mul(axisB, lengthB);
  const V startA = v3::Mad(centreA, axisA, -0.5f * lengthA);
  const V startB = v3::Mad(centreB, axisB, -0.5f * lengthB);
  float s, t;
  s32 featureS, featureT;
  ProjectionSegmentVsSegment(startA, dirA, startB, dirB, s, t, featureS, featureT);
  onA = v3::Mad(startA, dirA, s);
  onB = v3::Mad(startB, dirB, t);
}

void ProjectionLineVsLine(const V& s1, const V& d1, const V& s2, const V& d2, float& s, float& t) {
  const V r = v3::Sub(s1, s2);
  const float a = v3::Dot(d1, d1);
  const float e = v3::Dot(d2, d2);
  const float b = v3::Dot(d1, d2);
  const float d = v3::Dot(d2, r);
  const float denom = a * e - b * b;
  s = denom != 0.0f ? (b * d - e * v3::Dot(d1, r)) / denom : 0.0f;
  t = e != 0.0f ? (d + b * s) / e : 0.0f;
}

void ProjectionPointVsTriangle(const V& p, const V& a, const V& b, const V& c, V& closest, s32& feature) {
  const V ab = v3::Sub(b, a);
  const V ac = v3::Sub(c, a);
  const V ap = v3::Sub(p, a);
  const float d1 = v3::Dot(ab, ap);
  const float d2 = v3::Dot(ac, ap);
  if (d1 <= 0.0f && d2 <= 0.0f) {
    closest = a;
    feature = kTriCornerA;
    return;
  }
  const V bp = v3::Sub(p, b);
  const float d3 = v3::Dot(ab, bp);
  const float d4 = v3::Dot(ac, bp);
  if (d3 >= 0.0f && d4 <= d3) {
    closest = b;
    feature = kTriCornerB;
    return;
  }
  const float vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) {
    closest = v3::Mad(a, ab, d1 / (d1 - d3));
    feature = kTriEdgeAB;
    return;
  }
  const V cp = v3::Sub(p, c);
  const float d5 = v3::Dot(ab, cp);
  const float d6 = v3::Dot(ac, cp);
  if (d6 >= 0.0f && d5 <= d6) {
    closest = c;
    feature = kTriCornerC;
    return;
  }
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) {
    closest = v3::Mad(a, ac, d2 / (d2 - d6));
    feature = kTriEdgeCA;
    return;
  }
  const float va = d3 * d6 - d5 * d4;
  if (va <= 0.0f && d4 - d3 >= 0.0f && d5 - d6 >= 0.0f) {
    const float w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
    closest = v3::Mad(b, v3::Sub(c, b), w);
    feature = kTriEdgeBC;
    return;
  }
  const float sum = va + vb + vc;
  if (!(sum > 0.0f)) {
    ClosestOnEdges(p, a, b, c, closest, feature);
    return;
  }
  const float k = 1.0f / sum;
  closest = v3::Add(a, v3::Add(v3::Mul(ab, vb * k), v3::Mul(ac, vc * k)));
  feature = kTriFace;
}

void ProjectionSegmentVsTriangle(const V& s, const V& d, const V& a, const V& b, const V& c, const V& n, V& onSegment,
                                 V& onTriangle, s32& featureSeg, s32& featureTri) {
  const V ab = v3::Sub(b, a);
  const V ac = v3::Sub(c, a);
  const V q = v3::Cross(d, ac);
  const float det = v3::Dot(ab, q);
  // Only a segment running from the front to the back can cross.
  if (det >= 0.0001f) {
    const V sa = v3::Sub(s, a);
    const float u = v3::Dot(q, sa);
    if (u >= 0.0f && u <= det) {
      const V r = v3::Cross(sa, ab);
      const float v = v3::Dot(d, r);
      if (v >= 0.0f && u + v <= det) {
        const float t = v3::Dot(ac, r) / det;
        if (t >= 0.0f && t < 1.0f) {
          onSegment = onTriangle = v3::Mad(s, d, t);
          featureSeg = kSegInterior;
          featureTri = kTriFace;
          return;
        }
      }
    }
  }

  struct TEdge {
    const V* from;
    V dir;
    s32 atStart, atEnd, interior;
  };
  const TEdge edges[3] = {{&a, ab, kTriCornerA, kTriCornerB, kTriEdgeAB},
                          {&b, v3::Sub(c, b), kTriCornerB, kTriCornerC, kTriEdgeBC},
                          {&c, v3::Sub(a, c), kTriCornerC, kTriCornerA, kTriEdgeCA}};
  float best = 0.0f;
  for (u32 i = 0; i < 3; ++i) {
    const TEdge& e = edges[i];
    float ps, pt;
    s32 fs, ft;
    ProjectionSegmentVsSegment(s, d, *e.from, e.dir, ps, pt, fs, ft);
    const V p1 = v3::Mad(s, d, ps);
    const V p2 = v3::Mad(*e.from, e.dir, pt);
    const float dist2 = v3::LengthSq(v3::Sub(p1, p2));
    if (i == 0 || dist2 < best) {
      best = dist2;
      onSegment = p1;
      onTriangle = p2;
      featureSeg = fs;
      featureTri = ft == kSegInterior ? e.interior : (ft == kSegStart ? e.atStart : e.atEnd);
    }
  }

  const V ends[2] = {s, v3::Add(s, d)};
  const s32 endCodes[2] = {kSegStart, kSegEnd};
  for (u32 i = 0; i < 2; ++i) {
    const V proj = v3::Sub(ends[i], v3::Mul(n, v3::Dot(n, v3::Sub(ends[i], a))));
    if (!InsideTriangle(proj, a, b, c, n)) continue;
    const float dist2 = v3::LengthSq(v3::Sub(ends[i], proj));
    if (dist2 < best) {
      best = dist2;
      onSegment = ends[i];
      onTriangle = proj;
      featureSeg = endCodes[i];
      featureTri = kTriFace;
    }
  }
}

}  // namespace qoz::phy::col
