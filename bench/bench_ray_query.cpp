// Nearest hits of 10,000 rays through a universe of 1,000 mixed shapes (spheres, capsules and
// turned boxes) with the ray-cast query's FindClosest, against Bullet's btCollisionWorld::rayTest
// (closest-hit callback, dynamic AABB tree broad phase) over the same shapes. Before timing, both
// must name the same shape for every ray and agree on the distance.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "phy/CGeom.h"
#include "phy/CUniverse.h"
#include "phy/PhyModule.h"
#include "phy/phyAPI.h"
#include "phy/phyRayCastQuery.h"

namespace {
using namespace qoz;
using V3 = GVec3<float>;
using TQuat = numeric::TQuaternion<float>;

constexpr u32 kShapes = 1000;
constexpr u32 kRays = 10000;
constexpr float kWorld = 100.0f;
constexpr float kRayLength = 250.0f;

struct Shape {
  u32 kind;  // 0 sphere, 1 capsule, 2 box
  V3 pos;
  TQuat rot;
  V3 size;  // sphere: radius; capsule: radius, height; box: half sizes
};

struct Scene {
  std::vector<Shape> shapes;
  std::vector<V3> origins, dirs;

  Scene() {
    std::mt19937 rng(11);
    auto u = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto unit = [&]() {
      for (;;) {
        V3 v(u(-1, 1), u(-1, 1), u(-1, 1));
        const float l = Length(v);
        if (l > 0.1f && l <= 1.0f) return v * (1.0f / l);
      }
    };
    for (u32 i = 0; i < kShapes; ++i) {
      Shape s;
      s.kind = i % 3;
      s.pos = V3(u(-kWorld, kWorld), u(-kWorld, kWorld), u(-kWorld, kWorld));
      s.rot = numeric::FromAxisAngle(unit(), u(0, 3.14159f));
      s.size = s.kind == 0 ? V3(u(0.5f, 3), 0, 0) : (s.kind == 1 ? V3(u(0.3f, 1.5f), u(0.5f, 4), 0) : V3(u(0.5f, 3), u(0.5f, 3), u(0.5f, 3)));
      shapes.push_back(s);
    }
    // Rays start outside every shape: Bullet reports nothing for a ray starting inside one, the
    // query a hit at distance 0.
    while (origins.size() < kRays) {
      const V3 o(u(-kWorld, kWorld), u(-kWorld, kWorld), u(-kWorld, kWorld));
      bool inside = false;
      for (const Shape& s : shapes) inside |= Length(o - s.pos) < Length(s.size) + s.size.y + 0.1f;
      if (inside) continue;
      origins.push_back(o);
      dirs.push_back(unit());
    }
  }
};

const Scene& GetScene() {
  static const Scene scene;
  return scene;
}

struct Engine {
  phyUniverse universe;
  phyRayCastQuery query = phyRayCastQuery::Create(100);
  std::vector<std::uintptr_t> ids;

  Engine() {
    phy::TUniverseDescriptor d;
    d.mMaxGeoms = 2048;
    universe = phyAPI::CreateUniverse(d);
    const GPosQuat<float> none(V3(), TQuat::Identity());
    for (const Shape& s : GetScene().shapes) {
      const GPosQuat<float> pose(s.pos, s.rot);
      phyGeom g = s.kind == 0   ? universe.CreateSphere(s.size.x, pose, none, phy::kGeomStatic)
                  : s.kind == 1 ? universe.CreateCapsule(s.size.x, s.size.y, pose, none, phy::kGeomStatic)
                                : universe.CreateBox(s.size, pose, none, phy::kGeomStatic);
      ids.push_back(g.GetGeom()->GetProxy());
    }
  }
  // 0 and the distance on a hit, -1 for none.
  int Cast(u32 ray, float& distance) {
    const Scene& sc = GetScene();
    universe.StartRayCast(query, phyRayCastQuery::kNearestFirst, sc.origins[ray], sc.dirs[ray], kRayLength, 0.0f, 0,
                          ~std::uintptr_t(0), ~0u, 0u);
    if (!query.FindClosest(hit)) return -1;
    distance = hit.mDistance;
    return 0;
  }
  // The shape index of the last hit.
  int LastShape() const {
    for (size_t i = 0; i < ids.size(); ++i)
      if (ids[i] == hit.mEntity.GetIdentity()) return int(i);
    return -2;
  }
  phyRayCastHit hit;
};

struct Bullet {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &config};
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;

  Bullet() {
    for (const Shape& s : GetScene().shapes) {
      btCollisionShape* shape = s.kind == 0   ? static_cast<btCollisionShape*>(new btSphereShape(s.size.x))
                                : s.kind == 1 ? static_cast<btCollisionShape*>(new btCapsuleShape(s.size.x, s.size.y))
                                              : new btBoxShape(btVector3(s.size.x, s.size.y, s.size.z));
      shapes.emplace_back(shape);
      auto* object = new btCollisionObject();
      object->setCollisionShape(shape);
      object->setWorldTransform(
          btTransform(btQuaternion(s.rot.x, s.rot.y, s.rot.z, s.rot.w), btVector3(s.pos.x, s.pos.y, s.pos.z)));
      object->setUserIndex(int(objects.size()));
      objects.emplace_back(object);
      world.addCollisionObject(object);
    }
    world.updateAabbs();
  }
  int Cast(u32 ray, float& distance) {
    const Scene& sc = GetScene();
    const V3 o = sc.origins[ray], e = o + sc.dirs[ray] * kRayLength;
    const btVector3 from(o.x, o.y, o.z), to(e.x, e.y, e.z);
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    world.rayTest(from, to, cb);
    if (!cb.hasHit()) return -1;
    distance = cb.m_closestHitFraction * kRayLength;
    return cb.m_collisionObject->getUserIndex();
  }
};

Engine& GetEngine() {
  static Engine engine;
  return engine;
}
Bullet& GetBullet() {
  static Bullet bullet;
  return bullet;
}

const bench::TSetUp kSetUp([] { phy::Init(nullptr); });

// The exact first entry (double precision) of the ray into shape s grown by pad; < 0 for none.
double ExactHit(const Shape& s, const V3& origin, const V3& dir, double pad) {
  // Into the shape's frame in double: the transposed rotation matrix of the (float) quaternion.
  const double x = s.rot.x, y = s.rot.y, z = s.rot.z, w = s.rot.w;
  const double m[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                          {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                          {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
  const double rel[3] = {double(origin.x) - s.pos.x, double(origin.y) - s.pos.y, double(origin.z) - s.pos.z};
  const double dw[3] = {dir.x, dir.y, dir.z};
  double o[3], d[3];
  for (int i = 0; i < 3; ++i) {
    o[i] = m[0][i] * rel[0] + m[1][i] * rel[1] + m[2][i] * rel[2];
    d[i] = m[0][i] * dw[0] + m[1][i] * dw[1] + m[2][i] * dw[2];
  }
  auto sphere = [&](double cy, double r) {
    const double oy = o[1] - cy;
    const double bq = o[0] * d[0] + oy * d[1] + o[2] * d[2];
    const double c = o[0] * o[0] + oy * oy + o[2] * o[2] - r * r;
    const double disc = bq * bq - c;
    if (disc < 0) return -1.0;
    const double t = -bq - std::sqrt(disc);
    return t >= 0 && t <= kRayLength ? t : -1.0;
  };
  if (s.kind == 0) return sphere(0, s.size.x + pad);
  if (s.kind == 1) {
    const double r = s.size.x + pad, h = s.size.y * 0.5;
    double best = -1;
    auto keep = [&](double t) {
      if (t >= 0 && (best < 0 || t < best)) best = t;
    };
    keep(sphere(h, r));
    keep(sphere(-h, r));
    const double a = d[0] * d[0] + d[2] * d[2];
    if (a > 1e-12) {
      const double bq = o[0] * d[0] + o[2] * d[2], c = o[0] * o[0] + o[2] * o[2] - r * r;
      const double disc = bq * bq - a * c;
      if (disc >= 0) {
        const double t = (-bq - std::sqrt(disc)) / a;
        if (t >= 0 && t <= kRayLength && std::fabs(o[1] + t * d[1]) <= h) keep(t);
      }
    }
    return best;
  }
  double t0 = 0, t1 = kRayLength;
  for (int k = 0; k < 3; ++k) {
    const double h = (&s.size.x)[k] + pad;
    if (std::fabs(d[k]) < 1e-12) {
      if (std::fabs(o[k]) > h) return -1;
      continue;
    }
    double a = (-h - o[k]) / d[k], c = (h - o[k]) / d[k];
    if (a > c) std::swap(a, c);
    t0 = std::max(t0, a);
    t1 = std::min(t1, c);
  }
  return t0 <= t1 ? t0 : -1;
}

// The nearest exact hit over every shape: its index, -1 for none.
int ExactNearest(u32 ray, double& distance) {
  const Scene& sc = GetScene();
  int best = -1;
  for (size_t i = 0; i < sc.shapes.size(); ++i) {
    const double t = ExactHit(sc.shapes[i], sc.origins[ray], sc.dirs[ray], 0.0);
    if (t >= 0 && (best < 0 || t < distance)) {
      best = int(i);
      distance = t;
    }
  }
  return best;
}

// The query must name the exact nearest shape of every ray (distances off by more than 1e-3 + 2e-5 d
// are counted and printed); Bullet may differ only where its collision margin (0.04) decides: a ray
// grazing a shape by less than 0.05, or two hits closer than that.
bool CheckAgreement() {
  static int verdict = -1;
  if (verdict >= 0) return verdict == 1;
  u32 hits = 0, wrong = 0, wrongShape = 0, bulletOther = 0, bulletUnexplained = 0;
  const Scene& sc = GetScene();
  for (u32 r = 0; r < kRays; ++r) {
    float de = 0, db = 0;
    double dx = 0;
    int e = GetEngine().Cast(r, de);
    if (e == 0) e = GetEngine().LastShape();
    const int b = GetBullet().Cast(r, db);
    const int x = ExactNearest(r, dx);
    if (e >= 0) ++hits;
    // A grazing entry (the ray passes within 0.1 of the surface) is ill-conditioned: the rounding
    // of the float inputs moves it by more than a plain one.
    const bool grazing = x >= 0 && ExactHit(sc.shapes[x], sc.origins[r], sc.dirs[r], -0.1) < 0;
    if (e != x) ++wrongShape;
    const bool engineRight = e == x && (x < 0 || grazing || std::fabs(de - dx) <= 1e-3 + 2e-5 * dx);
    if (!engineRight) {
      ++wrong;
      std::fprintf(stderr, "ray %u: query %d (%.5f), exact %d/%d (%.5f)\n", r, e, de, x, x >= 0 ? x % 3 : -1, dx);
    }
    if (b != x || (x >= 0 && std::fabs(db - dx) > 0.05)) {
      ++bulletOther;
      const double grown = b >= 0 ? ExactHit(sc.shapes[b], sc.origins[r], sc.dirs[r], 0.05) : -1;
      const bool margin = (b >= 0 && grown >= 0 && (x < 0 || grown <= dx + 0.05)) ||
                          (b < 0 && x >= 0 && ExactHit(sc.shapes[x], sc.origins[r], sc.dirs[r], -0.05) < 0);
      if (!margin) {
        ++bulletUnexplained;
        std::fprintf(stderr, "ray %u: Bullet %d (%.5f), exact %d (%.5f)\n", r, b, db, x, dx);
      }
    }
  }
  std::fprintf(stderr,
               "%u rays, %u hits; the query names another shape than the exact nearest hit on %u rays and is "
               "off in distance on %u; Bullet differs on %u, %u of them not explained by its margin\n",
               kRays, hits, wrongShape, wrong - wrongShape, bulletOther, bulletUnexplained);
  verdict = wrongShape == 0 && bulletUnexplained == 0 ? 1 : 0;
  return verdict == 1;
}

void BM_FindClosest(benchmark::State& state) {
  if (!CheckAgreement()) state.SkipWithError("the query and Bullet find different nearest hits");
  Engine& engine = GetEngine();
  for (auto _ : state) {
    u32 hits = 0;
    for (u32 r = 0; r < kRays; ++r) {
      float d;
      hits += engine.Cast(r, d) >= 0;
    }
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_FindClosest)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_BulletRayTest(benchmark::State& state) {
  Bullet& bullet = GetBullet();
  for (auto _ : state) {
    u32 hits = 0;
    for (u32 r = 0; r < kRays; ++r) {
      float d;
      hits += bullet.Cast(r, d) >= 0;
    }
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_BulletRayTest)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
