// Constrained particle systems: the fixed step and its numbers, relaxation, a chain hanging under
// gravity, collisions against the universe's geometries, ray casts and intersection queries,
// bones and vertices, and descriptors refused with nothing built.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CPSDoc.h"
#include "phy/CConstrainedParticleSystem.h"
#include "phy/CGeom.h"
#include "phy/CMaterialManager.h"
#include "phy/CUniverse.h"
#include "phy/PhyGlobals.h"
#include "phy/PhyModule.h"
#include "phy/phyAPI.h"
#include "phy/phyCPS.h"
#include "phy/phyIntersectionQuery.h"
#include "phy/phyIntersectionReport.h"
#include "phy/phyRayCastQuery.h"
#include "phy/phyReportCollector.h"
#include "phy/phyUniverse.h"
#include "support/AssertCapture.h"
#include "support/PhyUniverseTest.h"

namespace qoz::phy {
namespace {

using namespace cpstest;
using V3 = GVec3<float>;
using TQuat = numeric::TQuaternion<float>;
using TPose = GPosQuat<float>;

constexpr float kDt = 1.0f / 32.0f;

TPose At(float x, float y, float z) { return TPose(V3(x, y, z), TQuat::Identity()); }

class PhyCPS : public test::PhyUniverseTest {
 protected:
  // The system of a document; the resource outlives it (kept by the fixture and the lock).
  CConstrainedParticleSystem* Make(const TCPSDoc& doc) {
    mFiles.push_back(std::make_unique<meshtest::TLoaded>(doc.Build()));
    return AsCPS(U().CreateCPS(mFiles.back()->Root()));
  }
  phyCPS Handle(CConstrainedParticleSystem* s) { return phyCPS(s->GetProxyObject()); }

  std::vector<std::unique_ptr<meshtest::TLoaded>> mFiles;
};

// One free particle (and a key one) with no constraints.
TCPSDoc Free(float airDrag = 0.0f) {
  TCPSDoc d;
  d.particles = {{0, 0, 0}, {0, 0, 0}};
  d.airDrag = airDrag;
  return d;
}

TEST_F(PhyCPS, UpdateRunsWholeStepsAndKeepsTheRemainder) {
  CConstrainedParticleSystem* s = Make(Free());
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(s->Update(0.1f), 3 * kDt);
  EXPECT_NEAR(s->GetRemainder(), 0.00625f, 1e-6f);
  EXPECT_FLOAT_EQ(s->GetSimulatedTime(), 3 * kDt);

  CConstrainedParticleSystem* t = Make(Free());
  EXPECT_EQ(t->Update(0.02f), 0.0f);
  EXPECT_FLOAT_EQ(t->GetRemainder(), 0.02f);
  CConstrainedParticleSystem* u = Make(Free());
  // Strictly greater: one whole step's time waits for the next call.
  EXPECT_EQ(u->Update(kDt), 0.0f);
  EXPECT_FLOAT_EQ(u->Update(0.001f), kDt);
  // Times that cannot be stepped change nothing.
  EXPECT_EQ(u->Update(-1.0f), 0.0f);
  EXPECT_EQ(u->Update(std::nanf("")), 0.0f);
  EXPECT_NEAR(u->GetRemainder(), 0.001f, 1e-6f);

  // Steps are counted whole: a long update runs exactly its steps, and one past 2^20 steps (past
  // 2^19 s a float sum of step lengths stops growing) is refused instead of running without end.
  CConstrainedParticleSystem* v = Make(Free());
  EXPECT_FLOAT_EQ(v->Update(3000.0f), 95999 * kDt);
  EXPECT_FLOAT_EQ(v->GetRemainder(), kDt);
  test::AssertCapture reports;
  EXPECT_EQ(v->Update(1e6f), 0.0f);
  EXPECT_EQ(reports.Reports().size(), 1u);
  EXPECT_FLOAT_EQ(v->GetRemainder(), kDt);
}

TEST_F(PhyCPS, DampingGravityTermAndVerletSteps) {
  struct {
    float drag, damping;
  } cases[] = {{0.0f, 1.0f}, {0.5f, 1.0f - kDt * 9.2103405f * 0.5f}, {4.0f, 0.0f}, {10.0f, 0.0f}};
  for (const auto& c : cases) {
    CConstrainedParticleSystem* s = Make(Free(c.drag));
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->GetDamping(), c.damping) << c.drag;
  }
  CConstrainedParticleSystem* s = Make(Free(0.5f));
  const float g = -9.8f * kDt * kDt;
  EXPECT_FLOAT_EQ(s->GetGravityStep().z, g);
  const float k = s->GetDamping();
  // From rest: the first step falls by g; the smoothing keeps three quarters of that velocity.
  s->StepOnce();
  EXPECT_FLOAT_EQ(s->GetPositions()[1].z, g);
  EXPECT_FLOAT_EQ(s->GetPositions()[1].z - s->GetPreviousPositions()[1].z, 0.75f * g);
  s->StepOnce();
  const float z2 = g + 0.75f * g * k + g;
  EXPECT_NEAR(s->GetPositions()[1].z, z2, 1e-7f);
  // The key particle stays put.
  EXPECT_EQ(s->GetPositions()[0], V3(0, 0, 0));

  // A new gravity from the universe gives a new term.
  {
    // A gravity whose product with a body's mass could overflow is refused; the last one stays.
    test::AssertCapture reports;
    mUniverse.SetGravity(V3(0, 0, -1));
    for (const V3& g : {V3(0, 0, NAN), V3(INFINITY, 0, 0), V3(0, -1e20f, 0)}) mUniverse.SetGravity(g);
    EXPECT_EQ(reports.Reports().size(), 3u);
    EXPECT_EQ(U().GetGravity(), V3(0, 0, -1));
  }
  EXPECT_FLOAT_EQ(s->GetGravityStep().z, -kDt * kDt);
}

TEST_F(PhyCPS, WindPushesByWeight) {
  TCPSDoc d;
  d.particles = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0, 2.0f}};
  CConstrainedParticleSystem* s = Make(d);
  ASSERT_NE(s, nullptr);
  mUniverse.SetGravity(V3(0, 0, 0));
  s->mWind.mEnabled = 1;
  s->StepOnce();  // at time 0 the wind is 0
  EXPECT_EQ(s->GetPositions()[1].x, 0.0f);
  s->StepOnce();
  const float x = 0.5f * kDt;
  const float amount = std::fabs(0.05f * std::sin(x) * std::sin(x * std::cos(x * std::sin(x))));
  EXPECT_NEAR(s->GetPositions()[1].x, amount, 1e-9f);
  EXPECT_NEAR(s->GetPositions()[2].x, 2 * amount, 1e-9f);
}

TEST_F(PhyCPS, RelaxationWithoutSquareRoots) {
  mUniverse.SetGravity(V3(0, 0, 0));
  struct {
    int type;
    float intensity, rest, expected;
  } cases[] = {
      // k = (4 - 1) / (4 + 1): each end moves 0.3 of the offset.
      {0, 1.0f, 1.0f, 0.8f},
      {0, 0.5f, 1.0f, 1.4f},
      // Intensity 0: the set is skipped.
      {0, 0.0f, 1.0f, 2.0f},
      // One-sided: longer than rest does nothing, shorter pushes apart.
      {1, 1.0f, 1.0f, 2.0f},
      {1, 1.0f, 4.0f, 2.0f + 2 * 2.0f * 0.5f * (16.0f - 4.0f) / 20.0f},
  };
  for (const auto& c : cases) {
    TCPSDoc d;
    d.numKP = 0;
    d.crIter = 1;
    d.particles = {{0, 0, 0}, {2, 0, 0}};
    d.sets = {TSet{c.type, c.intensity, {{0, 1, c.rest, 0.5f}}}};
    CConstrainedParticleSystem* s = Make(d);
    ASSERT_NE(s, nullptr);
    s->StepOnce();
    EXPECT_NEAR(s->GetPositions()[1].x - s->GetPositions()[0].x, c.expected, 1e-5f) << c.type << " " << c.rest;
  }
}

TEST_F(PhyCPS, CoincidentParticlesUnderZeroRestLengthStayFinite) {
  mUniverse.SetGravity(V3(0, 0, 0));
  TCPSDoc d;
  d.numKP = 0;
  d.particles = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
  d.sets = {TSet{0, 1.0f, {{0, 1, 0.0f, 0.5f}, {1, 2, 0.0f, 0.5f}}}};
  d.layers = {{1, TLayerRec{2, {0, 1, 1, 2}}}};
  d.cgt = 1;
  CConstrainedParticleSystem* s = Make(d);
  ASSERT_NE(s, nullptr);
  U().CreateSphere(2.0f, At(1, 1, 1), At(0, 0, 0), 0);
  mUniverse.Update(0.1f, phyReportCollector());
  s->MovePivot(At(5, 0, 0));
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(std::isfinite(s->GetPositions()[i].x) && std::isfinite(s->GetPositions()[i].z)) << i;
  }
}

TEST_F(PhyCPS, ChainHangsUnderGravity) {
  TCPSDoc d = TCPSDoc::Chain(6, 0.2f);
  d.airDrag = 0.5f;
  d.crIter = 8;
  d.cdMethod = 0;
  CConstrainedParticleSystem* s = Make(d);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(U().GetSystems(CUniverse::kEnabledCPS).size(), 1u);
  for (int frame = 0; frame < 600; ++frame) mUniverse.Update(1.0f / 60.0f, phyReportCollector());
  const V3* p = s->GetPositions();
  EXPECT_EQ(p[0], V3(0, 0, 0));
  for (int i = 1; i < 6; ++i) {
    SCOPED_TRACE(i);
    // Straight down below the anchor, each link near its length.
    EXPECT_NEAR(p[i].x, 0.0f, 0.02f);
    EXPECT_NEAR(p[i].y, 0.0f, 1e-6f);
    EXPECT_LT(p[i].z, p[i - 1].z);
    EXPECT_NEAR(Length(p[i] - p[i - 1]), 0.2f, 0.01f);
  }
  EXPECT_NEAR(p[5].z, -1.0f, 0.03f);
  // The universe keeps the system's volume around its particles.
  V3 lo, hi;
  s->GetBounds(lo, hi);
  EXPECT_NEAR(lo.z, p[5].z - 0.1f, 1e-5f);
  EXPECT_NEAR(hi.z, 0.1f, 1e-5f);
}

TEST_F(PhyCPS, OneParticleBoundsAreItsRadius) {
  TCPSDoc d;
  d.numKP = 0;
  d.particles = {{1, 2, 3}};
  d.radius = 0.25f;
  CConstrainedParticleSystem* s = Make(d);
  ASSERT_NE(s, nullptr);
  V3 lo, hi;
  Handle(s).GetBounds(lo, hi);
  EXPECT_EQ(lo, V3(0.75f, 1.75f, 2.75f));
  EXPECT_EQ(hi, V3(1.25f, 2.25f, 3.25f));
  // No sets: freeze scale 1.
  EXPECT_EQ(s->GetFreezeScale(), 1.0f);
}

// A particle dropped onto a box resting on the floor.
class PhyCPSCollide : public PhyCPS {
 protected:
  CConstrainedParticleSystem* Drop(int method, int cgt, std::vector<TParticle> particles,
                                   std::vector<std::pair<u32, TLayerRec>> layers = {}) {
    U().CreateBox(V3(2, 2, 0.5f), At(0, 0, -0.5f), At(0, 0, 0), 0);
    TCPSDoc d;
    d.numKP = 0;
    d.cdMethod = method;
    d.cgt = cgt;
    d.particles = std::move(particles);
    d.layers = std::move(layers);
    return Make(d);
  }
  void Run(float seconds) {
    for (float t = 0; t < seconds; t += 1.0f / 60.0f) mUniverse.Update(1.0f / 60.0f, phyReportCollector());
  }
};

TEST_F(PhyCPSCollide, DiscretePointsRestOnTheBox) {
  CConstrainedParticleSystem* s = Drop(1, 0, {{0, 0, 0.5f}});
  ASSERT_NE(s, nullptr);
  Run(2.0f);
  EXPECT_EQ(s->GetCollisionCount(), 1u);
  EXPECT_NEAR(s->GetPositions()[0].z, 0.1f, 0.02f);
}

TEST_F(PhyCPSCollide, NoneAndContinuousFallThrough) {
  for (int method : {0, 2}) {
    CConstrainedParticleSystem* s = Drop(method, 0, {{0, 0, 0.5f}});
    ASSERT_NE(s, nullptr);
    Run(1.0f);
    EXPECT_LT(s->GetPositions()[0].z, -1.0f) << method;
    if (method == 2) {
      ASSERT_NE(s->GetRayData(), nullptr);
      EXPECT_EQ(s->GetRayData()[0].mHitCount, 0u);
    }
    phyCPS(s->GetProxyObject()).Destroy();
  }
}

TEST_F(PhyCPSCollide, SegmentsRestOnTheBoxUnlessAnEndIsKey) {
  CConstrainedParticleSystem* s = Drop(1, 1, {{-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}}, {{1, TLayerRec{2, {0, 1}}}});
  ASSERT_NE(s, nullptr);
  Run(2.0f);
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(s->GetPositions()[i].z, 0.1f, 0.03f) << i;

  // With a key particle at one end the segment is not collided; the free end falls through.
  TCPSDoc d;
  d.numKP = 1;
  d.cdMethod = 1;
  d.cgt = 1;
  d.particles = {{-0.5f, 1, 0.5f}, {0.5f, 1, 0.5f}};
  d.layers = {{1, TLayerRec{2, {0, 1}}}};
  CConstrainedParticleSystem* k = Make(d);
  ASSERT_NE(k, nullptr);
  Run(1.0f);
  EXPECT_LT(k->GetPositions()[1].z, -1.0f);
}

TEST_F(PhyCPS, RayHitsTheNearestParticleWithinItsRadius) {
  TCPSDoc d;
  d.numKP = 0;
  d.particles = {{5, 0.1f, 0}, {3, 0, 0.099f}, {4, 0, 0}, {2, 0, 0.11f}};
  CConstrainedParticleSystem* s = Make(d);
  ASSERT_NE(s, nullptr);
  s->GetCollisionInfo().mMaterial = 0;
  phyRayCastQuery query = phyRayCastQuery::Create(100);
  ASSERT_EQ(mUniverse.StartRayCast(query, 3, V3(0, 0, 0), V3(1, 0, 0), 10, 0, 0, ~std::uintptr_t(0), ~0u, 0), 1u);
  phyRayCastHit hit;
  ASSERT_TRUE(query.FindClosest(hit));
  EXPECT_EQ(hit.mEntity.GetKind(), EEntityKind_CPS);
  EXPECT_EQ(GetEntityObject(hit.mEntity), static_cast<IEntity*>(static_cast<ISystemEntity*>(s)));
  EXPECT_EQ(hit.mElement, 1);
  EXPECT_FLOAT_EQ(hit.mDistance, 3.0f);
  EXPECT_EQ(hit.mNormal, V3(0, 0, 1));
  EXPECT_EQ(hit.mHit, 1);

  // Thick classes widen the particles by the ray's radius.
  ASSERT_EQ(mUniverse.StartRayCast(query, 3, V3(0, 0, 0), V3(1, 0, 0), 10, 0.05f, 0, ~std::uintptr_t(0), ~0u, ~0u), 1u);
  ASSERT_TRUE(query.FindClosest(hit));
  EXPECT_EQ(hit.mElement, 3);
  // A ray that passes every particle by more than 0.1 hits nothing.
  ASSERT_EQ(mUniverse.StartRayCast(query, 3, V3(0, 0, 0.3f), V3(1, 0, 0), 10, 0, 0, ~std::uintptr_t(0), ~0u, 0), 1u);
  EXPECT_FALSE(query.FindClosest(hit));
}

TEST_F(PhyCPS, IntersectionQueryReportsTheSystemFirst) {
  TCPSDoc d = TCPSDoc::Chain(3, 0.5f);
  CConstrainedParticleSystem* s = Make(d);
  ASSERT_NE(s, nullptr);
  phyIntersectionQuery query = phyIntersectionQuery::Create(10);
  ASSERT_EQ(mUniverse.QueryCapsuleIntersections(query, nullptr, At(0.5f, 0, 0), 0.3f, 1.0f, ~std::uintptr_t(0), ~0u,
                                                ~0u, ~0u),
            1);
  phyIntersectionReport r;
  ASSERT_TRUE(query.First(r));
  EXPECT_EQ(r.mEntityA.GetKind(), EEntityKind_CPS);
  EXPECT_EQ(r.mEntityB.GetKind(), EEntityKind_Geom);
  EXPECT_FALSE(query.Next(r));
  EXPECT_EQ(mUniverse.QueryCapsuleIntersections(query, nullptr, At(0.5f, 5, 0), 0.3f, 1.0f, ~std::uintptr_t(0), ~0u,
                                                ~0u, ~0u),
            0);
}

TEST_F(PhyCPS, PivotJumpCarriesTheChainSmallMoveOnlyTheKeys) {
  mUniverse.SetGravity(V3(0, 0, 0));
  TCPSDoc d = TCPSDoc::Chain(4, 0.5f);
  d.particles[1].weight = d.particles[2].weight = d.particles[3].weight = 0.0f;
  CConstrainedParticleSystem* s = Make(d);
  ASSERT_NE(s, nullptr);
  // Give the free particles a velocity to keep.
  for (int i = 1; i < 4; ++i) s->SetParticlePosition(i, s->GetPositions()[i]);
  const V3 before = s->GetPositions()[2];
  s->MovePivot(At(0.1f, 0, 0));
  EXPECT_EQ(s->GetPositions()[0], V3(0.1f, 0, 0));
  EXPECT_EQ(s->GetPositions()[2], before);

  s->MovePivot(At(10.1f, 0, 0));
  for (int i = 1; i < 4; ++i) {
    EXPECT_NEAR(s->GetPositions()[i].x, 10.1f + 0.5f * float(i), 0.3f) << i;
    // Carried with their velocities: at rest they stay at rest.
    EXPECT_EQ(s->GetPositions()[i], s->GetPreviousPositions()[i]) << i;
  }
  EXPECT_EQ(s->GetPivot().mPosition, V3(10.1f, 0, 0));
}

TEST_F(PhyCPS, FreezesWhenStillAndWakesOnContact) {
  mUniverse.SetGravity(V3(0, 0, 0));
  TCPSDoc d;
  d.numKP = 0;
  d.particles = {{0, 0, 3}};
  CConstrainedParticleSystem* s = Make(d);
  ASSERT_NE(s, nullptr);
  s->mFreezing.mEnabled = 1;
  for (int i = 0; i < 64; ++i) s->StepOnce();  // 2 s: still time reaches the delay
  EXPECT_FALSE(s->IsFrozen());
  s->StepOnce();
  EXPECT_TRUE(s->IsFrozen());
  // A box moving into the particle pushes it: the system wakes, then freezes after five still steps.
  CGeom* box = U().CreateBox(V3(1, 1, 1), At(0, 0, 1.5f), At(0, 0, 0), 0);
  box->MoveTo(At(0, 0, 2.2f), 0.05f);
  // The system steps before the box moves: the push comes with the second step.
  mUniverse.Update(kDt + 0.001f, phyReportCollector());
  EXPECT_TRUE(s->IsFrozen());
  mUniverse.Update(kDt, phyReportCollector());
  EXPECT_FALSE(s->IsFrozen());
  EXPECT_GT(s->GetPositions()[0].z, 3.0f);
  // The box stops at 3.2; five still steps later the particle is frozen again.
  int steps = 0;
  while (!s->IsFrozen() && steps < 40) {
    mUniverse.Update(kDt, phyReportCollector());
    ++steps;
  }
  EXPECT_TRUE(s->IsFrozen());
  EXPECT_LE(steps, 8);
  EXPECT_NEAR(s->GetPositions()[0].z, 3.3f, 0.01f);
}

TEST_F(PhyCPS, BoneFramesFollowTheChain) {
  mUniverse.SetGravity(V3(0, 0, 0));
  TCPSDoc d = TCPSDoc::Chain(3, 1.0f, V3(0, 1, 0));
  d.Curve(3);
  CConstrainedParticleSystem* s = Make(d);
  ASSERT_NE(s, nullptr);
  phyCPS h = Handle(s);
  EXPECT_TRUE(h.IsCurve());
  EXPECT_FALSE(h.IsSurface());
  EXPECT_TRUE(h.AsCurve().IsValid());
  EXPECT_FALSE(h.AsSurface().IsValid());
  EXPECT_EQ(h.GetNumBones(), 3);
  EXPECT_EQ(h.GetBoneId(2), qot::HashStringNS("bone2"));
  EXPECT_TRUE(h.GetBoneId(3).IsEmpty());
  EXPECT_TRUE(h.GetBoneId(-1).IsEmpty());
  TPose frames[3];
  EXPECT_FALSE(h.GetBoneFrames(frames, 2));
  ASSERT_TRUE(h.GetBoneFrames(frames, 3));
  // The x axis turned onto +y: a quarter turn about z.
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(frames[i].mPosition.y, float(i), 1e-6f);
    const V3 x = numeric::Rotate(frames[i].mOrientation, V3(1, 0, 0));
    EXPECT_NEAR(x.y, 1.0f, 1e-4f) << i;
    EXPECT_NEAR(std::fabs(frames[i].mOrientation.z), std::sqrt(0.5f), 1e-4f) << i;
  }
}

TEST_F(PhyCPS, VerticesAndNormalsOfASurface) {
  mUniverse.SetGravity(V3(0, 0, 0));
  TCPSDoc d;
  d.numKP = 3;
  d.particles = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}};
  d.layers = {{2, TLayerRec{3, {0, 1, 2, 1, 2, 3}}}};
  d.Surface(3, {0, 1, 2});
  CConstrainedParticleSystem* s = Make(d);
  ASSERT_NE(s, nullptr);
  phyCPS h = Handle(s);
  ASSERT_TRUE(h.IsSurface());
  EXPECT_EQ(h.GetNumVertices(), 3);
  ASSERT_NE(h.GetVertexMap(), nullptr);
  EXPECT_EQ(h.GetVertexMap()[2], 2);
  GMat3x4<float> m = numeric::ToMat3x4(TQuat::Identity(), V3(0, 0, 1));
  V3 positions[3], normals[3];
  EXPECT_FALSE(h.GetVertices(m, positions, normals, 2));
  ASSERT_TRUE(h.GetVertices(m, positions, normals, 3));
  EXPECT_EQ(positions[1], V3(1, 0, 1));
  // The second triangle names particle 3, which is not drawn: only the first adds.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(normals[i], V3(0, 0, 1)) << i;
}

TEST_F(PhyCPS, HandleChecksIndicesAndDestroys) {
  CConstrainedParticleSystem* s = Make(TCPSDoc::Chain(3, 0.5f));
  ASSERT_NE(s, nullptr);
  phyCPS h = Handle(s);
  EXPECT_EQ(h.GetNumParticles(), 3);
  EXPECT_EQ(h.GetNumKeyParticles(), 1);
  EXPECT_FALSE(h.SetParticlePosition(3, V3()));
  EXPECT_FALSE(h.SetParticlePosition(-1, V3()));
  EXPECT_TRUE(h.SetParticlePosition(2, V3(7, 0, 0)));
  EXPECT_EQ(s->GetPositions()[2], V3(7, 0, 0));
  // Many at once: one index outside refuses the lot.
  const s32 some[2] = {1, 3}, both[2] = {1, 2};
  const V3 at[2] = {V3(5, 0, 0), V3(6, 0, 0)};
  EXPECT_FALSE(h.SetParticlePositions(some, at, 2));
  EXPECT_EQ(s->GetPositions()[1], V3(0.5f, 0, 0));
  EXPECT_TRUE(h.SetParticlePositions(both, at, 2));
  EXPECT_EQ(s->GetPositions()[1], V3(5, 0, 0));
  EXPECT_EQ(s->GetPositions()[2], V3(6, 0, 0));
  const V3 keys[1] = {V3(0, 0, 1)};
  EXPECT_FALSE(h.SetKeyParticles(keys, 2));
  EXPECT_TRUE(h.SetKeyParticles(keys, 1));
  EXPECT_EQ(s->GetPositions()[0], V3(0, 0, 1));
  phyCPS other = h;
  EXPECT_FALSE(other.Destroy());  // h still refers to it
  EXPECT_FALSE(h.IsValid());
  EXPECT_EQ(h.GetNumParticles(), 0);
  EXPECT_EQ(U().GetSystems(CUniverse::kEnabledCPS).size(), 0u);
}

TEST_F(PhyCPS, HandleKeptPastItsUniverseSeesTheSystemGone) {
  phyCPS h = Handle(Make(TCPSDoc::Chain(3, 0.5f)));
  ASSERT_TRUE(h.IsValid());
  mUniverse.Destroy();
  EXPECT_FALSE(h.IsValid());
  EXPECT_EQ(h.GetSystem(), nullptr);
  EXPECT_EQ(h.Update(1.0f), 0.0f);
  EXPECT_FALSE(h.SetParticlePosition(0, V3()));
  EXPECT_FALSE(h.AsCurve().IsValid());
  EXPECT_FALSE(h.Destroy());
}

TEST_F(PhyCPS, DisabledSystemsLeaveTheBroadPhase) {
  CConstrainedParticleSystem* s = Make(TCPSDoc::Chain(3, 0.5f));
  ASSERT_NE(s, nullptr);
  U().CreateSphere(1.0f, At(0.5f, 0, 0), At(0, 0, 0), 0);
  mUniverse.Update(kDt, phyReportCollector());
  EXPECT_EQ(s->GetCollisionCount(), 1u);
  Handle(s).SetEnabled(false);
  EXPECT_EQ(s->GetCollisionCount(), 0u);
  EXPECT_EQ(U().GetSystems(CUniverse::kDisabledCPS).size(), 1u);
  mUniverse.Update(0.1f, phyReportCollector());
  EXPECT_EQ(s->GetSimulatedTime(), 0.0f);
  Handle(s).SetEnabled(true);
  EXPECT_EQ(U().GetSystems(CUniverse::kEnabledCPS).size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Descriptors

TEST_F(PhyCPS, DescriptorReadsItsKeys) {
  TCPSDoc d = TCPSDoc::Chain(4, 0.5f);
  d.material = "mtl_cloth";
  d.pivot = {1, 2, 3, 0, 0, 0, 1};
  d.sets.push_back(TSet{1, 0.25f, {{1, 3, 1.0f, 0.5f}}});
  d.layers = {{1, TLayerRec{2, {1, 2, 2, 3}}}, {3, TLayerRec{4, {0, 1, 2, 3}, false}}};
  meshtest::TLoaded file(d.Build());
  CCPS_Descriptor desc;
  ASSERT_TRUE(desc.Load(file.Root()));
  EXPECT_EQ(desc.mNumParticles, 4);
  EXPECT_EQ(desc.mNumKP, 1);
  EXPECT_EQ(desc.mNumDP, 3);
  EXPECT_EQ(desc.mNumericProfile, 3);
  EXPECT_EQ(desc.mSetCount, 2);
  EXPECT_EQ(desc.mSets[1].mType, 1);
  EXPECT_EQ(desc.mSets[1].mCount, 1);
  EXPECT_EQ(desc.GetConstraint(desc.mSets[1], 0).mB, 3);
  EXPECT_EQ(desc.mAvailableLayers, 0xA);
  EXPECT_EQ(desc.mLayers[1].mNumPrimitives, 2u);
  // A layer without its indices keeps its count and no data.
  EXPECT_EQ(desc.mLayers[3].mNumPrimitives, 1u);
  EXPECT_EQ(desc.mLayers[3].mIndices, nullptr);
  EXPECT_EQ(desc.GetPivot().mPosition, V3(1, 2, 3));
  EXPECT_EQ(desc.GetRecordPosition(3), V3(1.5f, 0, 0));
  EXPECT_EQ(desc.mTopologyType, 0);
  EXPECT_EQ(desc.mNumBones, 0);
  const CMaterialManager* m = GetMaterialManagerObject();
  ASSERT_GT(desc.mMaterialIndex, 0);
  EXPECT_EQ(m->mEntries[desc.mMaterialIndex].mName, qot::HashStringNS("mtl_cloth"));

  // "GD_Descriptor" replaces the top-level topology.
  d.Curve(2);
  meshtest::TLoaded curve(d.Build());
  CCPS_Descriptor c;
  ASSERT_TRUE(c.Load(curve.Root()));
  EXPECT_EQ(c.mTopologyType, 1);
  EXPECT_EQ(c.mNumBones, 2);
}

struct TBadCase {
  const char* name;
  void (*edit)(TCPSDoc&);
};

void Drop(TCPSDoc& d, const char* key) { d.dropped.push_back(key); }
void Put(TCPSDoc& d, const char* key, Node value) { d.replaced.emplace_back(key, std::move(value)); }

TEST_F(PhyCPS, MalformedDescriptorsBuildNothing) {
  static const char* const kRequired[] = {"version",        "num_particles", "num_kp",     "num_dp",
                                          "total_mass",     "air_drag_coeff", "rigidity",  "particle_radius",
                                          "name",           "mtl_name",       "pivot_pq",  "collision_geometry",
                                          "topology_type",  "cr_iter",        "cd_iter",   "cd_method",
                                          "default_cgt",    "max_attachment_distance",     "vec_particle_data"};
  std::vector<std::pair<std::string, TCPSDoc>> bad;
  for (const char* key : kRequired) {
    TCPSDoc d = TCPSDoc::Chain(3, 0.5f);
    Drop(d, key);
    bad.emplace_back(std::string("missing ") + key, d);
  }
  const TBadCase edits[] = {
      {"numeric profile 0", [](TCPSDoc& d) { Put(d, "numeric_profile", I(0)); }},
      {"numeric profile float", [](TCPSDoc& d) { Put(d, "numeric_profile", F(3)); }},
      {"name as string", [](TCPSDoc& d) { Put(d, "name", S("rope")); }},
      {"num_particles float", [](TCPSDoc& d) { Put(d, "num_particles", F(3)); }},
      {"pivot of 6 floats", [](TCPSDoc& d) { d.pivot.pop_back(); }},
      {"pivot of 8 floats", [](TCPSDoc& d) { d.pivot.push_back(0); }},
      {"particle data one record short", [](TCPSDoc& d) { Put(d, "vec_particle_data", Bin(44, TCPSDoc::ParticleBytes({{0, 0, 0}, {0, 0, 0}}))); }},
      {"particle data with a stray byte", [](TCPSDoc& d) {
         std::vector<u8> b = TCPSDoc::ParticleBytes(d.particles);
         b.push_back(0);
         Put(d, "vec_particle_data", Bin(1, b));
       }},
      {"more key particles than particles", [](TCPSDoc& d) { d.numKP = 4; }},
      {"num_dp not the rest", [](TCPSDoc& d) { Put(d, "num_dp", I(5)); }},
      {"negative num_kp", [](TCPSDoc& d) { Put(d, "num_kp", I(-1)); }},
      {"no particles", [](TCPSDoc& d) {
         d.particles.clear();
         d.numKP = 0;
         d.sets.clear();
       }},
      {"past 32768 particles", [](TCPSDoc& d) { Put(d, "num_particles", I(40000)); }},
      {"total mass 0", [](TCPSDoc& d) { Put(d, "total_mass", F(0)); }},
      {"negative radius", [](TCPSDoc& d) { d.radius = -1; }},
      {"constraint index past the particles", [](TCPSDoc& d) { d.sets[0].constraints[0].b = 3; }},
      {"negative constraint index", [](TCPSDoc& d) { d.sets[0].constraints[1].a = -2; }},
      {"constraints of 4-byte elements", [](TCPSDoc& d) { d.sets[0].width = 4; }},
      {"set without intensity", [](TCPSDoc& d) { Put(d, "vec_dcs", Arr({Dict({Id("type"), I(0)})})); }},
      {"sets not an array", [](TCPSDoc& d) { Put(d, "vec_dcs", I(1)); }},
      {"layer index past the particles", [](TCPSDoc& d) { d.layers = {{1, TLayerRec{2, {0, 3}}}}; }},
      {"layer with short indices", [](TCPSDoc& d) {
         d.layers = {{1, TLayerRec{2, {0, 1}}}};
         Put(d, "collision_geometry",
             Dict({Id("available_layers"), I(2), Id("vec_layers"),
                   Arr({Dict({}), Dict({Id("num_primitives"), restest::U(2), Id("primitive_size"), restest::U(2), Id("vec_indices"),
                                        Bin(2, TCPSDoc::Indices({0, 1}))})})}));
       }},
      {"segments of one index", [](TCPSDoc& d) { d.layers = {{1, TLayerRec{1, {0, 1}}}}; }},
      {"layer bit without its entry", [](TCPSDoc& d) {
         Put(d, "collision_geometry", Dict({Id("available_layers"), I(4), Id("vec_layers"), Arr({Dict({})})}));
       }},
      {"NaN particle weight", [](TCPSDoc& d) { d.particles[1].weight = std::nanf(""); }},
      {"NaN particle position", [](TCPSDoc& d) { d.particles[2].y = std::nanf(""); }},
      {"infinite particle position", [](TCPSDoc& d) { d.particles[0].x = INFINITY; }},
      {"particle position past 1e18", [](TCPSDoc& d) { d.particles[1].z = 1e20f; }},
      {"NaN rest length", [](TCPSDoc& d) { d.sets[0].constraints[0].rest = std::nanf(""); }},
      // Its square, which the relaxation compares against, would overflow.
      {"rest length 1e20", [](TCPSDoc& d) { d.sets[0].constraints[0].rest = 1e20f; }},
      {"too many relaxation iterations", [](TCPSDoc& d) { d.crIter = 1 << 30; }},
      {"more bones than particles", [](TCPSDoc& d) { d.Curve(4); }},
      {"bone ids short of the bones", [](TCPSDoc& d) {
         d.Curve(2);
         d.gd.Set("array_bone_id", Arr({Id("b0")}));
       }},
      {"vertex map index past the particles", [](TCPSDoc& d) { d.Surface(2, {0, 3}); }},
      {"vertex map short", [](TCPSDoc& d) { d.Surface(2, {0}); }},
      {"more vertices than particles", [](TCPSDoc& d) { d.Surface(4, {0, 1, 2, 2}); }},
      {"GD without topology", [](TCPSDoc& d) {
         d.withGD = true;
         d.gd = TKeys();
       }},
  };
  for (const TBadCase& e : edits) {
    TCPSDoc d = TCPSDoc::Chain(3, 0.5f);
    e.edit(d);
    bad.emplace_back(e.name, d);
  }
  const s32 materials = GetMaterialManagerObject()->mCount;
  for (auto& [name, doc] : bad) {
    SCOPED_TRACE(name);
    doc.material = "mtl_never_added";
    meshtest::TLoaded file(doc.Build());
    CCPS_Descriptor desc;
    EXPECT_FALSE(desc.Load(file.Root()));
    EXPECT_EQ(desc.mValid, 0);
    EXPECT_EQ(desc.mSets, nullptr);
    EXPECT_EQ(U().CreateCPS(file.Root()), nullptr);
  }
  EXPECT_EQ(U().GetSystems(CUniverse::kEnabledCPS).size(), 0u);
  EXPECT_EQ(U().GetSystems(CUniverse::kDisabledCPS).size(), 0u);
  EXPECT_EQ(GetMaterialManagerObject()->mCount, materials);

  // Beside them, the largest legitimate system loads: 32,768 particles.
  TCPSDoc big;
  big.numKP = 0;
  big.particles.assign(32768, TParticle{0, 0, 0});
  big.sets = {TSet{0, 1.0f, {{0, 32767, 1.0f, 0.5f}}}};
  meshtest::TLoaded file(big.Build());
  CCPS_Descriptor desc;
  EXPECT_TRUE(desc.Load(file.Root()));
  EXPECT_EQ(desc.mNumDP, 32768);
}

TEST_F(PhyCPS, InvalidLockLoadsNothing) {
  CCPS_Descriptor desc;
  EXPECT_FALSE(desc.Load(resLock()));
  EXPECT_EQ(U().CreateCPS(resLock()), nullptr);
  meshtest::TLoaded file(I(3));
  EXPECT_FALSE(desc.Load(file.Root()));
}

// The fuzzer's seeds are descriptors of this suite; the named ones load.
TEST_F(PhyCPS, FuzzSeedsLoad) {
  std::string dir = QOZ_TEST_DATA;
  dir = dir.substr(0, dir.rfind('/')) + "/fuzz/corpus/cps_descriptor/";
  struct {
    const char* name;
    bool loads;
  } seeds[] = {{"chain.qzb", true}, {"surface.qzb", true}, {"curve_segments.qzb", true}, {"bad_index.qzb", false}};
  for (const auto& seed : seeds) {
    SCOPED_TRACE(seed.name);
    res::CRes res;
    ASSERT_TRUE(restest::LoadFile(dir + seed.name, res));
    CCPS_Descriptor desc;
    EXPECT_EQ(desc.Load(resLock(&res)), seed.loads);
  }
}

}  // namespace
}  // namespace qoz::phy
