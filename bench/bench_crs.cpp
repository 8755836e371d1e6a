// 1,000 boxes dropped in a 10 x 10 x 10 grid onto a plane and stepped until they settle, in one
// constrained rigid system with the volume-tree broad phase, against Bullet's
// btDiscreteDynamicsWorld (dynamic AABB tree, sequential-impulse solver) with the same scene, step
// length (1/60 s) and velocity iterations (10). Both sides do the same work: the boxes weigh 1 and
// have the solid box's inertia (m/12 times the sum of the other two squared widths, 1/6 here),
// neither side lets a body sleep, so every box is stepped in every one of the 600 steps, and both
// solve the same rows: each contact point once per iteration along its normal and two friction
// directions. The time is
// CPU time per step over the whole run (falling, settling, resting); each side prints the mean and
// lowest final height of its boxes to show both did the same work.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "phy/CConstrainedRigidSystem.h"
#include "phy/CUniverse.h"
#include "phy/PhyModule.h"
#include "phy/phyAPI.h"
#include "phy/phyReportCollector.h"
#include "phy/phyUniverse.h"

namespace {
using namespace qoz;
using V3 = GVec3<float>;
using TQuat = numeric::TQuaternion<float>;

constexpr int kSide = 10;
constexpr int kBoxes = kSide * kSide * kSide;
constexpr float kHalf = 0.5f;
constexpr float kSpacing = 1.2f;
constexpr float kDt = 1.0f / 60.0f;
constexpr int kSteps = 600;

V3 Start(int i) {
  const int x = i % kSide, y = (i / kSide) % kSide, z = i / (kSide * kSide);
  return V3((x - kSide / 2) * kSpacing, (y - kSide / 2) * kSpacing, kHalf + 0.1f + z * kSpacing);
}

const bench::TSetUp kSetUp([] { phy::Init(nullptr); });

void BM_CRS(benchmark::State& state) {
  double height = 0.0, lowest = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    phy::TUniverseDescriptor d;
    d.mMaxGeoms = 64;
    phyUniverse universe = phyAPI::CreateUniverse(d);
    universe.CreatePlane(V3(0, 0, 0), V3(0, 0, 1), 1);
    phy::TCRSSettings s;
    s.mMaxBodies = kBoxes;
    s.mFixedDt = kDt;
    s.mPairCapacity = 4 * kBoxes;
    // Each contact solved once per velocity iteration, as Bullet solves each of its points once:
    // the default 3 sub-iterations solve a contact of three or more points three times a pass.
    s.mVelSubIter = 1;
    phyCRS crs = universe.CreateCRS(s);
    std::vector<phyRigid> boxes;
    // No sleeping: a threshold of 0 is never undercut.
    crs.GetSystem()->SetFreezing(0.0f, 1.0f);
    for (int i = 0; i < kBoxes; ++i) {
      boxes.push_back(crs.CreateBoxRigid(V3(kHalf, kHalf, kHalf), GPosQuat<float>(Start(i), TQuat::Identity()),
                                         GPosQuat<float>(V3(), TQuat::Identity())));
      boxes.back().SetMass(1.0f, true);
    }
    state.ResumeTiming();
    // The universe hands the system the plane; a frame a little longer than the step keeps the
    // remainder rule from skipping one.
    for (int i = 0; i < kSteps; ++i) universe.Update(kDt * 1.0001f, phyReportCollector());
    state.PauseTiming();
    height = 0.0;
    lowest = 1e9;
    for (const phyRigid& b : boxes) {
      height += b.GetBody()->mPosition.z;
      lowest = std::min(lowest, double(b.GetBody()->mPosition.z));
    }
    height /= kBoxes;
    boxes.clear();
    crs = phyCRS();
    universe.Destroy();
    state.ResumeTiming();
  }
  // Steps per iteration, made a rate over the whole run and inverted: the time of one step.
  state.counters["step_ms"] =
      benchmark::Counter(double(kSteps), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["mean_height"] = height;
  state.counters["lowest"] = lowest;
  std::printf("qoz: mean final height %.4f, lowest %.4f\n", height, lowest);
}

void BM_Bullet(benchmark::State& state) {
  double height = 0.0, lowest = 0.0;
  // Bullet's world lives in one object, so that its teardown, like the system's, runs outside the
  // timed steps.
  struct TBulletWorld {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btStaticPlaneShape plane{btVector3(0, 0, 1), 0};
    btRigidBody ground{btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &plane)};
    btBoxShape box{btVector3(kHalf, kHalf, kHalf)};
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    ~TBulletWorld() {
      for (auto& b : bodies) world.removeRigidBody(b.get());
      world.removeRigidBody(&ground);
    }
  };
  for (auto _ : state) {
    state.PauseTiming();
    auto bullet = std::make_unique<TBulletWorld>();
    btDiscreteDynamicsWorld& world = bullet->world;
    btRigidBody& ground = bullet->ground;
    btBoxShape& box = bullet->box;
    auto& motions = bullet->motions;
    auto& bodies = bullet->bodies;
    world.setGravity(btVector3(0, 0, -9.8f));
    world.getSolverInfo().m_numIterations = 10;
    // Two friction directions per point, as the system solves (Bullet's default is one).
    world.getSolverInfo().m_solverMode |= SOLVER_USE_2_FRICTION_DIRECTIONS;
    world.addRigidBody(&ground);
    btVector3 inertia;
    box.calculateLocalInertia(1.0f, inertia);
    for (int i = 0; i < kBoxes; ++i) {
      const V3 p = Start(i);
      btTransform t;
      t.setIdentity();
      t.setOrigin(btVector3(p.x, p.y, p.z));
      motions.push_back(std::make_unique<btDefaultMotionState>(t));
      bodies.push_back(std::make_unique<btRigidBody>(
          btRigidBody::btRigidBodyConstructionInfo(1.0f, motions.back().get(), &box, inertia)));
      bodies.back()->setActivationState(DISABLE_DEACTIVATION);
      world.addRigidBody(bodies.back().get());
    }
    state.ResumeTiming();
    for (int i = 0; i < kSteps; ++i) world.stepSimulation(kDt, 0, kDt);
    state.PauseTiming();
    height = 0.0;
    lowest = 1e9;
    for (auto& b : bodies) {
      height += b->getCenterOfMassPosition().z();
      lowest = std::min(lowest, double(b->getCenterOfMassPosition().z()));
    }
    height /= kBoxes;
    bullet.reset();
    state.ResumeTiming();
  }
  // Steps per iteration, made a rate over the whole run and inverted: the time of one step.
  state.counters["step_ms"] =
      benchmark::Counter(double(kSteps), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["mean_height"] = height;
  state.counters["lowest"] = lowest;
  std::printf("bullet: mean final height %.4f, lowest %.4f\n", height, lowest);
}

}  // namespace

BENCHMARK(BM_CRS)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Bullet)->Unit(benchmark::kMillisecond)->Iterations(2);
