// Box-against-convex contacts on 4,096 random placements: the separating-axis contact routine of the
// convex meshes (the box by its features, the convex mesh box-shaped) against Bullet's GJK pair
// detector with EPA penetration depth (btGjkPairDetector) on the same shapes and placements.
//
// Before timing, the two are compared on every placement: whether the shapes touch, and for
// touching pairs the normal (within 0.01 of the same direction) and the depth (within 0.01); the
// agreement rates are printed. Bullet's shapes have no collision margin, so both see the same solids.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "phy/col/ConvexMeshContacts.h"

namespace {
using namespace qoz;
using phy::col::TContactManifold;
using phy::res_trimesh::TBoxSAT;
using V3 = GVec3<float>;

constexpr u32 kPlacements = 4096;

struct TPlacement {
  V3 halfA, halfB;
  GMat3x4<float> frameA, frameB;
};

GMat3x4<float> RandomFrame(std::mt19937& rng, float spread) {
  std::uniform_real_distribution<float> u(-1, 1);
  float q[4] = {u(rng), u(rng), u(rng), u(rng)};
  const float l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  const float x = q[0] / l, y = q[1] / l, z = q[2] / l, w = q[3] / l;
  GMat3x4<float> m;
  m.SetColumn(0, V3(1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)));
  m.SetColumn(1, V3(2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)));
  m.SetColumn(2, V3(2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)));
  m.SetTranslation(V3(u(rng), u(rng), u(rng)) * spread);
  return m;
}

std::vector<TPlacement> MakePlacements() {
  std::mt19937 rng(56);
  std::uniform_real_distribution<float> half(0.3f, 1.0f);
  std::vector<TPlacement> out(kPlacements);
  for (TPlacement& p : out) {
    p.halfA = V3(half(rng), half(rng), half(rng));
    p.halfB = V3(half(rng), half(rng), half(rng));
    p.frameA = RandomFrame(rng, 1.2f);
    p.frameB = RandomFrame(rng, 0.0f);
  }
  return out;
}

btTransform ToBullet(const GMat3x4<float>& m) {
  btMatrix3x3 basis(m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2), m(2, 0), m(2, 1), m(2, 2));
  return btTransform(basis, btVector3(m(0, 3), m(1, 3), m(2, 3)));
}

// Each placement's own features: the box routine rescales a shared set, so each pair keeps two.
struct TOurs {
  std::vector<std::unique_ptr<TBoxSAT>> a, b;
  explicit TOurs(const std::vector<TPlacement>& ps) {
    for (const TPlacement& p : ps) {
      a.push_back(std::make_unique<TBoxSAT>());
      a.back()->SetHalfExtents(p.halfA);
      b.push_back(std::make_unique<TBoxSAT>());
      b.back()->SetHalfExtents(p.halfB);
    }
  }
  bool Contact(const std::vector<TPlacement>& ps, u32 i, TContactManifold& m) const {
    return phy::col::ContactConvexVsConvexTriMesh(ps[i].frameA, *a[i], ps[i].frameB, *b[i], &m, nullptr);
  }
};

// Bullet's box against a convex hull of the other box's corners.
struct TBullet {
  std::vector<std::unique_ptr<btBoxShape>> a;
  std::vector<std::unique_ptr<btConvexHullShape>> b;
  btVoronoiSimplexSolver simplex;
  btGjkEpaPenetrationDepthSolver epa;
  explicit TBullet(const std::vector<TPlacement>& ps) {
    for (const TPlacement& p : ps) {
      a.push_back(std::make_unique<btBoxShape>(btVector3(p.halfA.x, p.halfA.y, p.halfA.z)));
      a.back()->setMargin(0);
      b.push_back(std::make_unique<btConvexHullShape>());
      for (int k = 0; k < 8; ++k)
        b.back()->addPoint(btVector3((k & 1) ? p.halfB.x : -p.halfB.x, (k & 2) ? p.halfB.y : -p.halfB.y,
                                     (k & 4) ? p.halfB.z : -p.halfB.z),
                           k == 7);
      b.back()->setMargin(0);
    }
  }
  btPointCollector Contact(const std::vector<TPlacement>& ps, u32 i) {
    btGjkPairDetector detector(a[i].get(), b[i].get(), &simplex, &epa);
    btGjkPairDetector::ClosestPointInput input;
    input.m_transformA = ToBullet(ps[i].frameA);
    input.m_transformB = ToBullet(ps[i].frameB);
    btPointCollector out;
    detector.getClosestPoints(input, out, nullptr);
    return out;
  }
};

struct TScene {
  std::vector<TPlacement> placements = MakePlacements();
  TOurs ours{placements};
  TBullet bullet{placements};
};

TScene& Scene() {
  static TScene scene;
  return scene;
}

void Compare() {
  TScene& s = Scene();
  u32 touchAgree = 0, touching = 0, normalAgree = 0, depthAgree = 0;
  for (u32 i = 0; i < kPlacements; ++i) {
    TContactManifold m;
    const bool ours = s.ours.Contact(s.placements, i, m);
    const btPointCollector theirs = s.bullet.Contact(s.placements, i);
    const bool bulletTouch = theirs.m_hasResult && theirs.m_distance < 0;
    touchAgree += ours == bulletTouch;
    if (!ours || !bulletTouch) continue;
    ++touching;
    float deepest = 0.0f;
    for (u32 k = 0; k < m.mCount; ++k) deepest = std::fmax(deepest, m.mPoints[k].mDepth);
    // Bullet's normal points from B towards A, as the manifold's does.
    const btVector3& n = theirs.m_normalOnBInWorld;
    normalAgree += m.mNormal.x * n.x() + m.mNormal.y * n.y() + m.mNormal.z * n.z() >= 0.99f;
    depthAgree += std::fabs(deepest + theirs.m_distance) <= 0.01f;
  }
  std::printf("box against convex, %u placements: touching decided alike %.2f%%; of %u touching pairs, normals "
              "alike %.2f%%, depths alike %.2f%%\n",
              kPlacements, 100.0 * touchAgree / kPlacements, touching, 100.0 * normalAgree / touching,
              100.0 * depthAgree / touching);
}
bench::TSetUp gCompare(Compare);

void BM_SeparatingAxes(benchmark::State& state) {
  TScene& s = Scene();
  u32 touching = 0;
  for (auto _ : state) {
    for (u32 i = 0; i < kPlacements; ++i) {
      TContactManifold m;
      touching += s.ours.Contact(s.placements, i, m);
      benchmark::DoNotOptimize(m);
    }
  }
  benchmark::DoNotOptimize(touching);
  state.SetItemsProcessed(state.iterations() * kPlacements);
}
BENCHMARK(BM_SeparatingAxes)->Unit(benchmark::kMicrosecond);

void BM_BulletGjkEpa(benchmark::State& state) {
  TScene& s = Scene();
  for (auto _ : state) {
    for (u32 i = 0; i < kPlacements; ++i) {
      btPointCollector out = s.bullet.Contact(s.placements, i);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * kPlacements);
}
BENCHMARK(BM_BulletGjkEpa)->Unit(benchmark::kMicrosecond);

}  // namespace
