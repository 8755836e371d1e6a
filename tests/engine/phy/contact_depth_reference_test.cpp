// Contact depths against exact answers computed here in double precision on seeded random
// placements. A depth that falls short lets bodies sink into each other and tunnel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "engine/phy/PhyTestUtil.h"
#include "phy/col/BoxContacts.h"
#include "phy/col/CapsuleBoxContact.h"

namespace qoz::phy::col {
namespace {

using test::V3;

struct D3 {
  double x = 0, y = 0, z = 0;
  double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
};
D3 Of(const V3& v) { return {v.x, v.y, v.z}; }
D3 Add(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 Sub(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 Mul(D3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 Cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Len(D3 a) { return std::sqrt(Dot(a, a)); }
D3 Axis(int i) {
  D3 e;
  e[i] = 1;
  return e;
}

struct Random {
  std::mt19937 rng;
  explicit Random(u32 seed) : rng(seed) {}
  float U(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
  V3 Unit() {
    std::normal_distribution<float> n;
    V3 v(n(rng), n(rng), n(rng));
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return V3(v.x / l, v.y / l, v.z / l);
  }
  GMat3x4<float> Frame(V3 t) {
    std::normal_distribution<double> n;
    double q[4] = {n(rng), n(rng), n(rng), n(rng)};
    const double l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (double& c : q) c /= l;
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    const auto f = [](double v) { return static_cast<float>(v); };
    return test::Frame(V3(f(1 - 2 * (y * y + z * z)), f(2 * (x * y + w * z)), f(2 * (x * z - w * y))),
                       V3(f(2 * (x * y - w * z)), f(1 - 2 * (x * x + z * z)), f(2 * (y * z + w * x))),
                       V3(f(2 * (x * z + w * y)), f(2 * (y * z - w * x)), f(1 - 2 * (x * x + y * y))), t);
  }
};

D3 Column(const GMat3x4<float>& m, u32 j) { return Of(m.Column(j)); }
D3 ToLocal(const GMat3x4<float>& m, D3 p) {
  const D3 d = Sub(p, Of(m.Translation()));
  return {Dot(d, Column(m, 0)), Dot(d, Column(m, 1)), Dot(d, Column(m, 2))};
}

double BoxDistance(D3 p, D3 h) {
  double s = 0;
  for (int i = 0; i < 3; ++i) {
    const double e = std::fabs(p[i]) - h[i];
    if (e > 0) s += e * e;
  }
  return std::sqrt(s);
}

// The capsule's exact depth in the box: the segment's penetration (the least support of the
// segment-box Minkowski difference over its face directions) plus the radius when the segment
// meets the box, else the radius less the segment's distance (convex along the segment).
double ExactCapsuleBoxDepth(D3 e0, D3 e1, D3 h, double r) {
  const D3 v = Sub(e1, e0);
  double lo = 0, hi = 1;
  bool through = true;
  for (int i = 0; i < 3 && through; ++i) {
    if (v[i] == 0) {
      through = std::fabs(e0[i]) <= h[i];
      continue;
    }
    double t1 = (-h[i] - e0[i]) / v[i], t2 = (h[i] - e0[i]) / v[i];
    if (t1 > t2) std::swap(t1, t2);
    lo = std::max(lo, t1);
    hi = std::min(hi, t2);
    through = lo <= hi;
  }
  if (through) {
    double best = 1e300;
    const auto push = [&](D3 n) {
      const double reach = h.x * std::fabs(n.x) + h.y * std::fabs(n.y) + h.z * std::fabs(n.z);
      best = std::min(best, reach - std::min(Dot(n, e0), Dot(n, e1)));
    };
    for (int i = 0; i < 3; ++i) {
      push(Axis(i));
      push(Mul(Axis(i), -1));
      const D3 c = Cross(v, Axis(i));
      if (Len(c) > 1e-12) {
        push(Mul(c, 1 / Len(c)));
        push(Mul(c, -1 / Len(c)));
      }
    }
    return best + r;
  }
  double a = 0, b = 1;
  for (int k = 0; k < 200; ++k) {
    const double m1 = a + (b - a) / 3, m2 = b - (b - a) / 3;
    if (BoxDistance(Add(e0, Mul(v, m1)), h) < BoxDistance(Add(e0, Mul(v, m2)), h)) b = m2;
    else a = m1;
  }
  return r - BoxDistance(Add(e0, Mul(v, 0.5 * (a + b))), h);
}

TEST(ContactDepthReference, CapsuleAgainstBox) {
  Random rnd(38);
  constexpr int kCases = 20000;
  constexpr double kTol = 2e-3;
  int through = 0, throughAgree = 0, outside = 0, outsideAgree = 0, falseContacts = 0;
  for (int c = 0; c < kCases; ++c) {
    const V3 h(rnd.U(0.1f, 1.5f), rnd.U(0.1f, 1.5f), rnd.U(0.1f, 1.5f));
    const float r = rnd.U(0.05f, 0.5f), length = rnd.U(0.0f, 3.0f);
    const GMat3x4<float> box = rnd.Frame(V3(rnd.U(-5, 5), rnd.U(-5, 5), rnd.U(-5, 5)));
    const float reach = 0.5f * length + r;
    const V3 local(rnd.U(-h.x - reach, h.x + reach), rnd.U(-h.y - reach, h.y + reach),
                   rnd.U(-h.z - reach, h.z + reach));
    const V3 centre = TransformPoint(box, local);
    const V3 axis = rnd.Unit();
    const D3 p = ToLocal(box, Of(centre));
    const D3 u = {Dot(Of(axis), Column(box, 0)), Dot(Of(axis), Column(box, 1)), Dot(Of(axis), Column(box, 2))};
    const D3 e0 = Sub(p, Mul(u, 0.5 * length)), e1 = Add(p, Mul(u, 0.5 * length));
    const double exact = ExactCapsuleBoxDepth(e0, e1, Of(h), r);
    const bool segmentInside = exact >= r;
    TContactManifold m{};
    const bool hit = ContactCapsuleVsBox(centre, axis, r, length, box, h, &m, nullptr);
    if (exact < -kTol) {
      falseContacts += hit;
      continue;
    }
    if (exact <= kTol) continue;
    // Outside the box the nearest point comes from the kept search: at most ten halvings of the
    // segment, stopping once the interval is 0.001 / L wide. Its last interval bounds the error.
    const double tol = segmentInside ? kTol : kTol + std::max(length / 1024.0, 0.001 / length);
    const bool agree = hit && std::fabs(m.mDepth - exact) <= tol;
    (segmentInside ? through : outside) += 1;
    (segmentInside ? throughAgree : outsideAgree) += agree;
    if (!agree && segmentInside)
      ADD_FAILURE() << "case " << c << ": depth " << (hit ? m.mDepth : 0.0f) << " against exact " << exact
                    << " (r " << r << ", L " << length << ", h " << h.x << " " << h.y << " " << h.z << ")";
    if (!agree && !segmentInside && outside - outsideAgree <= 5)
      ADD_FAILURE() << "case " << c << " (segment outside): depth " << (hit ? m.mDepth : 0.0f) << " against exact "
                    << exact << " (L " << length << ", points " << m.mCount << ", ends " << e0.x << " " << e0.y << " "
                    << e0.z << " / " << e1.x << " " << e1.y << " " << e1.z << ", h " << h.x << " " << h.y << " " << h.z
                    << ")";
  }
  std::printf("capsule-box within %.0e of exact (outside: and the search's last interval): segment through the box %d/%d (%.2f%%), outside %d/%d (%.2f%%); "
              "contacts of separated shapes %d\n",
              kTol, throughAgree, through, 100.0 * throughAgree / through, outsideAgree, outside,
              100.0 * outsideAgree / outside, falseContacts);
  EXPECT_GT(through, 1000);
  EXPECT_EQ(throughAgree, through);
  EXPECT_EQ(outsideAgree, outside);
  EXPECT_EQ(falseContacts, 0);
}

struct Box {
  GMat3x4<float> frame;
  V3 h;
  double Reach(D3 n) const {
    double s = 0;
    for (u32 j = 0; j < 3; ++j) s += h[j] * std::fabs(Dot(n, Column(frame, j)));
    return s;
  }
};

// The least overlap over the 15 axes; negative when some axis separates the boxes (by at least
// that much).
double ExactBoxBoxDepth(const Box& a, const Box& b) {
  const D3 d = Sub(Of(b.frame.Translation()), Of(a.frame.Translation()));
  double best = 1e300;
  const auto axis = [&](D3 n) {
    const double l = Len(n);
    if (l < 1e-9) return;
    n = Mul(n, 1 / l);
    best = std::min(best, a.Reach(n) + b.Reach(n) - std::fabs(Dot(n, d)));
  };
  for (u32 i = 0; i < 3; ++i) {
    axis(Column(a.frame, i));
    axis(Column(b.frame, i));
    for (u32 j = 0; j < 3; ++j) axis(Cross(Column(a.frame, i), Column(b.frame, j)));
  }
  return best;
}

// The deepest corner of the incident box's face most opposed to the reference face that lies inside
// the reference face's rectangle: a face contact must report a point at least that deep.
double DeepestCornerUnderFace(const Box& ref, const Box& inc, D3 outward, int& corners) {
  u32 axis = 0;
  for (u32 i = 1; i < 3; ++i)
    if (std::fabs(Dot(outward, Column(ref.frame, i))) > std::fabs(Dot(outward, Column(ref.frame, axis)))) axis = i;
  const double sign = Dot(outward, Column(ref.frame, axis)) > 0 ? 1 : -1;
  u32 incAxis = 0;
  for (u32 j = 1; j < 3; ++j)
    if (std::fabs(Dot(outward, Column(inc.frame, j))) > std::fabs(Dot(outward, Column(inc.frame, incAxis))))
      incAxis = j;
  const double incSign = Dot(outward, Column(inc.frame, incAxis)) > 0 ? -1 : 1;
  double deepest = -1;
  corners = 0;
  for (int k = 0; k < 4; ++k) {
    D3 local;
    local[int(incAxis)] = incSign * inc.h[incAxis];
    local[int((incAxis + 1) % 3)] = (k & 1 ? 1 : -1) * inc.h[(incAxis + 1) % 3];
    local[int((incAxis + 2) % 3)] = (k & 2 ? 1 : -1) * inc.h[(incAxis + 2) % 3];
    D3 world = Of(inc.frame.Translation());
    for (u32 j = 0; j < 3; ++j) world = Add(world, Mul(Column(inc.frame, j), local[int(j)]));
    const D3 p = ToLocal(ref.frame, world);
    bool within = true;
    for (u32 i = 0; i < 3; ++i)
      if (i != axis && std::fabs(p[int(i)]) > ref.h[i] - 1e-3) within = false;
    const double depth = ref.h[axis] - sign * p[int(axis)];
    if (!within || depth < 1e-3) continue;
    ++corners;
    deepest = std::max(deepest, depth);
  }
  return deepest;
}

// The shortest cross product of two axes long enough to be tried (the tolerance the kernels use).
double MinCrossLength(const Box& a, const Box& b) {
  double best = 1;
  for (u32 i = 0; i < 3; ++i)
    for (u32 j = 0; j < 3; ++j) {
      const double l = Len(Cross(Column(a.frame, i), Column(b.frame, j)));
      if (l > 1e-3) best = std::min(best, l);
    }
  return best;
}

TEST(ContactDepthReference, BoxAgainstBox) {
  Random rnd(206);
  constexpr int kCases = 20000;
  int overlapping = 0, depthAgree = 0, faceChecks = 0, faceAgree = 0, separated = 0, falseContacts = 0;
  double worstPoint = 0, worstExact = 0, worstGap = 0;
  for (int c = 0; c < kCases; ++c) {
    Box a{rnd.Frame(V3()), V3(rnd.U(0.1f, 2), rnd.U(0.1f, 2), rnd.U(0.1f, 2))};
    Box b{rnd.Frame(V3()), V3(rnd.U(0.1f, 2), rnd.U(0.1f, 2), rnd.U(0.1f, 2))};
    const float reach = std::sqrt(a.h.x * a.h.x + a.h.y * a.h.y + a.h.z * a.h.z) +
                        std::sqrt(b.h.x * b.h.x + b.h.y * b.h.y + b.h.z * b.h.z);
    b.frame.SetTranslation(rnd.Unit() * rnd.U(0, reach));
    const double exact = ExactBoxBoxDepth(a, b);
    TContactManifold m{};
    const bool hit = ContactBoxVsBox(a.frame, a.h, b.frame, b.h, &m, nullptr);
    if (exact < 0) {
      ++separated;
      if (hit) {
        ++falseContacts;
        worstGap = std::max(worstGap, -exact);
      }
      continue;
    }
    if (exact < 2e-3) continue;
    ++overlapping;
    // Never short. The 0.001 kept on the rotation coefficients (a stability margin) makes the
    // manifold's depth larger, by up to 0.001 per half extent, over the length of an edge pair's
    // cross product.
    const double tol = 2e-3 + 1e-3 * (a.h.x + a.h.y + a.h.z + b.h.x + b.h.y + b.h.z) / MinCrossLength(a, b);
    const bool depthOk = hit && m.mDepth >= exact - 2e-3 && m.mDepth <= exact + tol;
    depthAgree += depthOk;
    if (!depthOk && overlapping - depthAgree <= 5)
      ADD_FAILURE() << "case " << c << ": depth " << (hit ? m.mDepth : 0.0f) << " against exact " << exact;
    if (!hit || m.mCount < 2) continue;
    // A face contact (several points): its deepest point against the incident corners under the face.
    const D3 n = Of(m.mNormal);
    bool refA = false, refB = false;
    for (u32 j = 0; j < 3; ++j) {
      refA |= std::fabs(std::fabs(Dot(n, Column(a.frame, j))) - 1) < 1e-5;
      refB |= std::fabs(std::fabs(Dot(n, Column(b.frame, j))) - 1) < 1e-5;
    }
    if (refA == refB) continue;
    int corners = 0;
    // The normal points from B towards A: A's reference face faces against it, B's along it.
    const double expected = refA ? DeepestCornerUnderFace(a, b, Mul(n, -1), corners)
                                 : DeepestCornerUnderFace(b, a, n, corners);
    if (!corners) continue;
    float reported = 0;
    for (u32 k = 0; k < m.mCount; ++k) reported = std::max(reported, m.mPoints[k].mDepth);
    ++faceChecks;
    const bool ok = reported >= expected - 2e-3;
    faceAgree += ok;
    if (!ok && expected - reported > worstExact - worstPoint) {
      worstPoint = reported;
      worstExact = expected;
    }
  }
  std::printf("box-box: depth within tolerance of exact %d/%d (%.2f%%); deepest face point %d/%d (%.2f%%, worst %.3f "
              "against %.3f); contacts of separated boxes %d/%d (widest gap %.4f)\n",
              depthAgree, overlapping, 100.0 * depthAgree / overlapping, faceAgree, faceChecks,
              100.0 * faceAgree / std::max(faceChecks, 1), worstPoint, worstExact, falseContacts, separated, worstGap);
  EXPECT_EQ(depthAgree, overlapping);
  EXPECT_GT(faceChecks, 1000);
  EXPECT_EQ(faceAgree, faceChecks);
  EXPECT_EQ(falseContacts, 0);
}

}  // namespace
}  // namespace qoz::phy::col
