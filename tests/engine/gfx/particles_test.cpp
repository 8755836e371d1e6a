// Particles without a GPU: ranged values drawn from a seed, the pool's allocation, kill and sort
// orders, a seeded emitter stepped and compared exactly, and the quads built into plain arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>

#include "gfx/particles/CParticleSystem.h"
#include "qot/random.h"

namespace qoz::test {
namespace {

using gfx::CInterpolableProperty;
using gfx::CParticlePool;
using gfx::CParticleSystem;
using gfx::CRangedValue;
using C = GColor<float>;
using V3 = GVec3<float>;

const float kRanges[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// The draws of a seed, in order.
std::vector<float> Draws(u32 seed, u32 n) {
  qot::SeedRandom(seed);
  std::vector<float> r;
  for (u32 i = 0; i < n; ++i) r.push_back(qot::RandomFloat());
  return r;
}

TEST(RangedValue, KeysFollowTheEnabledRangesInTheirDrawingOrder) {
  const std::vector<float> r = Draws(77, 4);
  auto lerp = [](float a, float b, float t) { return a + t * (b - a); };
  CRangedValue<float> value;
  CInterpolableProperty<float> p;

  value.SetRanges(0, kRanges);  // no flags: four equal keys from range 0
  qot::SeedRandom(77);
  p.Init(value, -100.0f);
  EXPECT_EQ(p.k0, lerp(1, 2, r[0]));
  EXPECT_EQ(p.k1, p.k0);
  EXPECT_EQ(p.k3, p.k0);
  EXPECT_EQ(qot::RandomFloat(), r[1]) << "one number drawn";

  value.SetRanges(1, kRanges);  // a straight line from range 0 to range 1
  qot::SeedRandom(77);
  p.Init(value, -100.0f);
  EXPECT_EQ(p.k0, lerp(1, 2, r[0]));
  EXPECT_EQ(p.k3, lerp(3, 4, r[1]));
  EXPECT_EQ(p.k1, p.k0 + 0.33333334f * (p.k3 - p.k0));
  EXPECT_EQ(p.k2, p.k0 + 0.6666667f * (p.k3 - p.k0));

  value.SetRanges(2, kRanges);  // range 0, then range 2, then range 1
  qot::SeedRandom(77);
  p.Init(value, -100.0f);
  const float k0 = lerp(1, 2, r[0]), k3 = lerp(5, 6, r[1]), m = lerp(3, 4, r[2]);
  EXPECT_EQ(p.k0, k0);
  EXPECT_EQ(p.k3, k3);
  EXPECT_EQ(p.k1, k0 + 0.6f * (m - k0));
  EXPECT_EQ(p.k2, m + 0.4f * (k3 - m));

  value.SetRanges(3, kRanges);
  qot::SeedRandom(77);
  p.Init(value, -100.0f);
  EXPECT_EQ(p.k0, lerp(1, 2, r[0]));
  EXPECT_EQ(p.k1, lerp(3, 4, r[1]));
  EXPECT_EQ(p.k2, lerp(5, 6, r[2]));
  EXPECT_EQ(p.k3, lerp(7, 8, r[3]));
}

TEST(RangedValue, TheBoundRaisesOnlyTheFirstKey) {
  CRangedValue<float> value;
  const float ranges[8] = {5, 5, 5, 5, -3, -3, 5, 5};
  value.SetRanges(3, ranges);
  CInterpolableProperty<float> p;
  p.Init(value, 0.0f);
  EXPECT_EQ(p.k0, 0.0f) << "k2 below the bound raises k0 to it";
  EXPECT_EQ(p.k2, -3.0f);
  EXPECT_EQ(p.k3, 5.0f);

  CRangedValue<C> colour;
  const C cr[8] = {C(0.1f, 0.5f, 0.1f, 0.2f), C(0.1f, 0.5f, 0.1f, 0.2f), C(0, 0, 0, 0), C(0, 0, 0, 0),
                   C(0, 0, 0, 0), C(0, 0, 0, 0), C(0, 0, 0, 0), C(0, 0, 0, 0)};
  colour.SetRanges(3, cr);
  CInterpolableProperty<C> pc;
  pc.Init(colour, C(0.3f, 0.3f, 0.3f, 1.0f));
  EXPECT_EQ(pc.k0, C(0.3f, 0.5f, 0.3f, 0.2f)) << "rgb raised, alpha not";
  EXPECT_EQ(pc.k2, C(0.3f, 0.3f, 0.3f, 0.0f));
  EXPECT_EQ(pc.k3, C(0, 0, 0, 0)) << "the last key is left";
}

TEST(RangedValue, RangesLimitsInterpolationAndUnsignedLerp) {
  CRangedValue<float> value;
  value.SetRanges(3, kRanges);
  value.SetRangeLimits(2.0f, 5.5f);
  unsigned n = 9;
  float out[8];
  value.GetRanges(n, out);
  EXPECT_EQ(n, 3u);
  const float limited[8] = {2, 2, 3, 4, 5, 5.5f, 7, 8};
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(out[i], limited[i]) << i;
  EXPECT_EQ(value.GetMaxValue(), 8.0f);
  value.SetRanges(0, kRanges);
  value.GetRanges(n, out);
  EXPECT_EQ(n, 0u);

  CInterpolableProperty<float> p;
  p.k0 = 0, p.k1 = 3, p.k2 = 6, p.k3 = 9;
  EXPECT_EQ(p.Interpolate(0.5f), 3.0f + (0.5f - 0.3333f) * 3.0f * 3.0f);
  EXPECT_EQ(p.Interpolate(0.0f), 0.0f);
  EXPECT_EQ(p.Interpolate(1.0f), 6.0f + (1.0f - 0.6666f) * 3.0f * 3.0f);

  unsigned u = 0;
  CRangedValue<unsigned>::TypedLerp(2u, 5u, 0.5f, u);
  EXPECT_EQ(u, 3u);
}

// Ages of the live particles, in the pool's storage order.
std::vector<float> Ages(CParticlePool& pool, bool sorted) {
  std::vector<float> ages;
  CParticlePool::TIterator it;
  pool.Begin(0, pool.GetCount(), it, sorted);
  for (; it.Valid(); it.Next()) ages.push_back(it.Arrays().age[it.Index()]);
  return ages;
}

void Add(CParticlePool& pool, std::initializer_list<float> ages) {
  CParticlePool::TIterator it;
  pool.Allocate(u32(ages.size()), it);
  for (float a : ages) {
    ASSERT_TRUE(it.Valid());
    it.Arrays().age[it.Index()] = a;
    it.Next();
  }
}

TEST(ParticlePool, AllocationKillAndSortOrders) {
  CParticlePool pool;
  ASSERT_TRUE(pool.Resize(3));
  Add(pool, {0.5f, 2.0f, 1.0f});
  CParticlePool::TIterator it;
  pool.Allocate(4, it);
  EXPECT_FALSE(it.Valid()) << "full pool";
  EXPECT_EQ(pool.GetCount(), 3u);

  EXPECT_EQ(Ages(pool, true), (std::vector<float>{0.5f, 2.0f, 1.0f})) << "sort type 0: storage order";
  pool.SetSortType(CParticlePool::kSortOldestFirst);
  EXPECT_EQ(Ages(pool, true), (std::vector<float>{2.0f, 1.0f, 0.5f}));
  pool.SetSortType(CParticlePool::kSortYoungestFirst);
  EXPECT_EQ(Ages(pool, true), (std::vector<float>{0.5f, 1.0f, 2.0f}));
  EXPECT_EQ(Ages(pool, false), (std::vector<float>{0.5f, 2.0f, 1.0f}));

  pool.Kill(0);
  EXPECT_EQ(Ages(pool, false), (std::vector<float>{1.0f, 2.0f})) << "the last moved into the hole";
  EXPECT_EQ(Ages(pool, true), (std::vector<float>{1.0f, 2.0f})) << "sorting follows the kill";
  pool.Kill(1);
  pool.Kill(0);
  EXPECT_EQ(pool.GetCount(), 0u);
  pool.Kill(0);
  EXPECT_EQ(pool.GetCount(), 0u) << "killing in an empty pool changes nothing";

  // A large pool sorts every particle.
  ASSERT_TRUE(pool.Resize(CParticleSystem::kMaxParticles));
  pool.Allocate(CParticleSystem::kMaxParticles, it);
  for (u32 k = 0; it.Valid(); it.Next(), ++k) it.Arrays().age[it.Index()] = float((k * 7919u) % 10007u);
  pool.SetSortType(CParticlePool::kSortOldestFirst);
  const std::vector<float> sorted = Ages(pool, true);
  ASSERT_EQ(sorted.size(), CParticleSystem::kMaxParticles);
  for (u32 k = 1; k < sorted.size(); ++k) ASSERT_GE(sorted[k - 1], sorted[k]) << k;
}

// A small cubic emitter: 10 emissions a second of two particles, fixed curves.
void Configure(CParticleSystem& s) {
  s.SetMaxParticles(64);
  s.SetEmissionsPerSecond(10.0f);
  s.Settings().mParticlesPerEmission[0] = s.Settings().mParticlesPerEmission[1] = 2;
  s.SetLifetime(0.35f, 0.35f);
  s.SetStartSpeed(1.0f, 2.0f);
  const float size[8] = {0.5f, 1.0f, 0.2f, 0.3f, 0, 0, 0, 0};
  s.SetSizeX(1, size);
  s.SetSizeY(1, size);
  const C col[8] = {C(1, 0.5f, 0, 1), C(1, 1, 0, 1), C(0.2f, 0, 0, 1), C(0.4f, 0, 0, 1),
                    C(), C(), C(), C()};
  s.SetColor(1, col);
  const float alpha[8] = {1, 1, 0, 0, 0, 0, 0, 0};
  s.SetAlpha(1, alpha);
  const float zero[8] = {};
  s.SetAcceleration(0, zero);
  const float spin[8] = {10, 20, 10, 20, 0, 0, 0, 0};
  s.SetRotationSpeed(1, spin);
  s.SetDirRand(0, -10, 10);
  s.InitVariants();
  s.Restart();
}

GMat3x4<float> At(float x, float y, float z) {
  GMat3x4<float> m = GMat3x4<float>::Identity();
  m.SetTranslation(V3(x, y, z));
  return m;
}

TEST(ParticleSystem, EmitsOnTheFirstStepAndThenEveryPeriod) {
  CParticleSystem s;
  Configure(s);
  qot::SeedRandom(5);
  s.Step(0.0f, At(0, 0, 0));
  EXPECT_EQ(s.GetPool().GetCount(), 2u);
  s.Step(0.05f, At(0, 0, 0));
  EXPECT_EQ(s.GetPool().GetCount(), 2u);
  s.Step(0.051f, At(0, 0, 0));
  EXPECT_EQ(s.GetPool().GetCount(), 4u);
}

TEST(ParticleSystem, CountLimitLoopAndStartWait) {
  CParticleSystem s;
  Configure(s);
  s.SetLimitByCount(5, false);
  s.SetLoop(true, 1.0f);
  s.Restart();
  qot::SeedRandom(1);
  const GMat3x4<float> w = At(0, 0, 0);
  std::vector<u32> emitted;
  for (int i = 0; i < 4; ++i) {
    s.Step(i == 0 ? 0.0f : 0.1001f, w);
    emitted.push_back(s.GetEmitted());
  }
  EXPECT_EQ(emitted, (std::vector<u32>{2, 4, 5, 5}));
  // Step until the last particle dies, then 1 s more restarts.
  u32 guard = 0;
  while (s.GetPool().GetCount() > 0 && guard++ < 100) s.Step(0.1f, w);
  EXPECT_EQ(s.GetEmitted(), 5u);
  for (int i = 0; i < 9; ++i) s.Step(0.1f, w);
  EXPECT_EQ(s.GetEmitted(), 5u) << "still waiting the loop delay";
  s.Step(0.11f, w);
  EXPECT_EQ(s.GetEmitted(), 0u) << "restarted";
  s.Step(0.0f, w);
  EXPECT_EQ(s.GetEmitted(), 2u);

  CParticleSystem waiting;
  Configure(waiting);
  waiting.Settings().mStartWait = 0.5f;
  for (int i = 0; i < 5; ++i) waiting.Step(0.1f, w);
  EXPECT_EQ(waiting.GetPool().GetCount(), 0u);
  waiting.Step(0.1f, w);
  EXPECT_EQ(waiting.GetPool().GetCount(), 4u) << "the timer's first period and this step's";
}

TEST(ParticleSystem, PrewarmRunsThirtiethSteps) {
  CParticleSystem s;
  Configure(s);
  s.Settings().mStartTimeOffset = 0.1f;
  s.Step(0.0f, At(0, 0, 0));
  // The first prewarm step emits at once, the next ones after each 0.1 s (none in 0.1 s).
  EXPECT_TRUE(s.IsPrewarmed());
  EXPECT_EQ(s.GetPool().GetCount(), 4u) << "three 1/30 s steps reach the second period, then the real step";
}

TEST(ParticleSystem, HugeRatesAndOffsetsFromDataAreBounded) {
  CParticleSystem s;
  Configure(s);
  s.SetEmissionsPerSecond(3.0e38f);
  s.Settings().mStartTimeOffset = 1.0e30f;
  s.Step(0.01f, At(0, 0, 0));
  EXPECT_EQ(s.GetPool().GetCount(), 64u);
  s.SetMaxParticles(1u << 30);
  EXPECT_EQ(s.GetPool().GetCapacity(), CParticleSystem::kMaxParticles);
  s.SetNumSprites(0, 0);
  s.Settings().mRandomInitialSprite = true;
  s.Settings().mSpriteRepetitions = false;
  s.SetEmissionsPerSecond(10.0f);
  s.Settings().mStartTimeOffset = 0.0f;
  s.Restart();
  s.Step(0.0f, At(0, 0, 0));
  EXPECT_EQ(s.GetPool().GetCount(), 2u);
  EXPECT_EQ(s.GetPool().GetArrays().spriteFrame[1], 0u) << "no sprite columns is one frame, not a division by zero";
  // The longest prewarm data can ask: a one-particle pool, a slow emitter, a huge offset.
  CParticleSystem small;
  Configure(small);
  small.SetMaxParticles(1);
  small.SetEmissionsPerSecond(1.0f);
  small.Settings().mStartTimeOffset = 1.0e30f;
  small.Restart();
  small.Step(0.01f, At(0, 0, 0));
  EXPECT_LE(small.GetPool().GetCount(), 1u);
}

// The bound on prewarm must not cut a legitimate long offset: a slow, long-lived smoke prewarmed for
// 100 s holds particles as old as that, not only 60 s of them.
TEST(ParticleSystem, ALongPrewarmOfASmallEmitterRunsWhole) {
  CParticleSystem s;
  Configure(s);
  s.SetMaxParticles(400);
  s.SetLifetime(120.0f, 120.0f);
  s.Settings().mParticlesPerEmission[0] = s.Settings().mParticlesPerEmission[1] = 1;
  s.SetEmissionsPerSecond(2.0f);
  s.Settings().mStartTimeOffset = 100.0f;
  s.Restart();
  s.Step(0.0f, At(0, 0, 0));
  float oldest = 0.0f;
  const CParticlePool::TArrays& a = s.GetPool().GetArrays();
  for (u32 i = 0; i < s.GetPool().GetCount(); ++i) oldest = a.age[i] > oldest ? a.age[i] : oldest;
  EXPECT_GT(oldest, 99.0f);
  EXPECT_GE(s.GetPool().GetCount(), 200u);
}

// The bound on emission rounds must not cut a legitimate dense burst: a full pool's worth of
// one-particle emissions in a single long frame all land.
TEST(ParticleSystem, DenseBurstInOneLongFrameEmitsEveryRound) {
  CParticleSystem s;
  Configure(s);
  s.SetMaxParticles(CParticleSystem::kMaxParticles);
  s.SetLifetime(10.0f, 10.0f);
  s.Settings().mParticlesPerEmission[0] = s.Settings().mParticlesPerEmission[1] = 1;
  s.SetEmissionsPerSecond(40000.0f);
  s.Restart();
  s.Step(0.25f, At(0, 0, 0));
  // The timer starts at one period: 1 + 0.25 s x 40,000 rounds, within float rounding of the timer.
  EXPECT_GE(s.GetPool().GetCount(), 10000u);
  EXPECT_LE(s.GetPool().GetCount(), 10001u);
}

// Every attribute of the live particles, bit for bit.
std::vector<u32> Snapshot(CParticleSystem& s) {
  std::vector<u32> bits;
  CParticlePool::TIterator it;
  s.GetPool().Begin(0, s.GetPool().GetCount(), it, false);
  auto put = [&](float f) {
    u32 b;
    std::memcpy(&b, &f, 4);
    bits.push_back(b);
  };
  for (; it.Valid(); it.Next()) {
    const auto& a = it.Arrays();
    const u32 i = it.Index();
    put(a.age[i]), put(a.lifetime[i]), put(a.position[i].x), put(a.position[i].y), put(a.position[i].z);
    put(a.velocity[i].x), put(a.velocity[i].y), put(a.velocity[i].z), put(a.sizeX[i]), put(a.color[i].g);
    put(a.alpha[i]), put(a.rotationPhase[i]);
    bits.push_back(a.variant[i]);
  }
  return bits;
}

TEST(ParticleSystem, OneSeededEmitterStepsTheSameEveryRun) {
  std::vector<u32> runs[2];
  for (auto& run : runs) {
    CParticleSystem::SetVariantCounter(0);
    qot::SeedRandom(1234);
    CParticleSystem s;
    Configure(s);
    s.Settings().mGravity = -9.8f;
    for (int i = 0; i < 20; ++i) s.Step(1.0f / 60.0f, At(0.0f, 0.0f, float(i) * 0.01f));
    run = Snapshot(s);
  }
  ASSERT_FALSE(runs[0].empty());
  EXPECT_EQ(runs[0], runs[1]);

  // One particle checked by hand: emitted at the origin box corner range, velocity along its direction.
  CParticleSystem::SetVariantCounter(0);
  CParticleSystem s;
  Configure(s);
  qot::SeedRandom(99);
  s.Settings().mParticlesPerEmission[0] = s.Settings().mParticlesPerEmission[1] = 1;
  s.SetDirRand(0, 0, 0);
  s.Settings().mAreaMin = V3(0, 0, 0);
  s.Settings().mAreaMax = V3(0, 0, 0);
  s.Settings().mRelativeToParent = false;
  s.Step(0.0f, At(3, 4, 5));
  // Draws: the count, the lifetime, x, y and z, three angles, the speed.
  const std::vector<float> r = Draws(99, 9);
  const auto& a = s.GetPool().GetArrays();
  ASSERT_EQ(s.GetPool().GetCount(), 1u);
  EXPECT_EQ(a.lifetime[0], 0.35f);
  EXPECT_EQ(a.position[0], V3(3, 4, 5)) << "emitted where the emitter is";
  EXPECT_EQ(a.direction[0], V3(0, 0, 1));
  EXPECT_EQ(a.velocity[0], V3(0, 0, 1.0f + r[8] * (2.0f - 1.0f)));
  // The emitter moves; a particle not relative to it stays.
  s.Step(0.1f, At(10, 0, 0));
  EXPECT_EQ(a.position[0].x, 3.0f);
}

TEST(ParticleSystem, DeadParticlesLeaveTheBoundsAndRotationFollowsTheSign) {
  CParticleSystem s;
  Configure(s);
  s.SetEmissionsPerSecond(0.0f);
  s.Step(0.0f, At(0, 0, 0));
  EXPECT_EQ(s.GetBoxMin(), V3(1, 1, 1));
  EXPECT_EQ(s.GetBoxMax(), V3(-1, -1, -1));

  CParticleSystem spin;
  Configure(spin);
  const float plus[8] = {64, 64, 0, 0, 0, 0, 0, 0}, minus[8] = {-64, -64, 0, 0, 0, 0, 0, 0};
  float phase[2];
  for (int k = 0; k < 2; ++k) {
    spin.SetRotationSpeed(0, k == 0 ? plus : minus);
    spin.Restart();
    spin.Step(0.0f, At(0, 0, 0));
    spin.Step(0.125f, At(0, 0, 0));
    phase[k] = spin.GetPool().GetArrays().rotationPhase[0];
  }
  EXPECT_EQ(phase[0] + phase[1], 8388608.0f) << "opposite turns";
}

// Particles that stay in the world are bounded in the turned emitter's space: the box holds every
// particle, its sides never cross, whatever the turn.
TEST(ParticleSystem, BoundsOfWorldParticlesHoldThemUnderATurnedEmitter) {
  struct Turn {
    const char* name;
    int axis;  // 0 about x, 2 about z
    float radians;
  };
  const float pi = 3.14159265f;
  const Turn turns[] = {{"quarter about z", 2, pi / 2}, {"half about z", 2, pi}, {"eighth about z", 2, pi / 4},
                        {"quarter about x", 0, pi / 2}, {"eighth about x", 0, -pi / 4}};
  for (const Turn& turn : turns) {
    SCOPED_TRACE(turn.name);
    const float c = std::cos(turn.radians), sn = std::sin(turn.radians);
    GMat3x3<float> r = GMat3x3<float>::Identity();
    const int a = turn.axis == 2 ? 0 : 1, b = a + 1;
    r(a, a) = c, r(a, b) = -sn, r(b, a) = sn, r(b, b) = c;
    const GMat3x4<float> world = GMat3x4<float>::FromRotationTranslation(r, V3(5, -3, 2));
    CParticleSystem s;
    Configure(s);
    s.Settings().mRelativeToParent = false;
    s.Settings().mAreaMin = V3(-4, -1, -2);
    s.Settings().mAreaMax = V3(4, 1, 2);
    s.Step(0.0f, world);
    s.Step(0.1f, world);
    ASSERT_GT(s.GetPool().GetCount(), 0u);
    const V3 lo = s.GetBoxMin(), hi = s.GetBoxMax();
    EXPECT_LE(lo.x, hi.x);
    EXPECT_LE(lo.y, hi.y);
    EXPECT_LE(lo.z, hi.z);
    const auto& arrays = s.GetPool().GetArrays();
    for (u32 i = 0; i < s.GetPool().GetCount(); ++i) {
      const V3 d = arrays.position[i] - world.Translation();
      const V3 local(r(0, 0) * d.x + r(1, 0) * d.y + r(2, 0) * d.z, r(0, 1) * d.x + r(1, 1) * d.y + r(2, 1) * d.z,
                     r(0, 2) * d.x + r(1, 2) * d.y + r(2, 2) * d.z);
      const float e = 1e-4f;
      EXPECT_TRUE(local.x >= lo.x - e && local.x <= hi.x + e && local.y >= lo.y - e && local.y <= hi.y + e &&
                  local.z >= lo.z - e && local.z <= hi.z + e)
          << "particle " << i;
    }
  }
}

TEST(ParticleGeometry, QuadsColoursUvsAndWindingBitExact) {
  CParticleSystem s;
  s.SetMaxParticles(4);
  s.SetNumSprites(3, 2);
  CParticlePool::TIterator it;
  s.GetPool().Allocate(2, it);
  const auto a = s.GetPool().GetArrays();
  for (u32 i = 0; i < 2; ++i) {
    a.position[i] = V3(float(i), 0, 0);
    a.sizeX[i] = a.sizeY[i] = 0.5f;
    a.color[i] = C(1.0f, 0.5f, 0.0f, 1.0f);
    a.alpha[i] = 0.25f;
  }
  a.rotationPhase[1] = 65536.0f * 32.0f;  // a quarter turn
  a.spriteFrame[0] = 4u << 16;            // second row, second column
  float pos[8][3];
  u32 col[8];
  float uv[8][2];
  u16 idx[12];
  gfx::TParticleStreams out;
  out.position = reinterpret_cast<u8*>(pos);
  out.color = reinterpret_cast<u8*>(col);
  out.uv = reinterpret_cast<u8*>(uv);
  out.index = reinterpret_cast<u8*>(idx);
  out.baseVertex = 100;
  out.vertexCapacity = 8;
  out.indexCapacity = 12;
  const GMat3x4<float> view = GMat3x4<float>::Identity();
  ASSERT_TRUE(s.BuildVertices(out, view, 1));
  const float expect0[4][3] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}};
  EXPECT_EQ(std::memcmp(pos, expect0, sizeof(expect0)), 0);
  EXPECT_EQ(col[0], 0xFFu | (127u << 8) | (0u << 16) | (63u << 24));
  // Grid 4 wide: top = trunc(4 * 4 / 3) = 5, bottom = 9.
  const float g9[2] = {1.0f / 3.0f, 1.0f}, g5[2] = {1.0f / 3.0f, 0.5f};
  EXPECT_EQ(uv[0][0], g9[0]);
  EXPECT_EQ(uv[0][1], g9[1]);
  EXPECT_EQ(uv[2][1], g5[1]);
  const u16 ccw[6] = {100, 101, 102, 101, 103, 102};
  EXPECT_EQ(std::memcmp(idx, ccw, sizeof(ccw)), 0);
  // The quarter-turned particle has the same corners, each on another vertex.
  std::vector<std::vector<float>> turned, plain;
  for (u32 k = 0; k < 4; ++k) {
    turned.push_back({std::round((pos[4 + k][0] - 1.0f) * 1e5f), std::round(pos[4 + k][1] * 1e5f)});
    plain.push_back({std::round(pos[k][0] * 1e5f), std::round(pos[k][1] * 1e5f)});
  }
  EXPECT_NE(turned, plain);
  std::sort(turned.begin(), turned.end());
  std::sort(plain.begin(), plain.end());
  EXPECT_EQ(turned, plain);

  // Mirrored views reverse the billboards' winding; both flips turn the texture half a turn.
  s.SetFlip(true, true);
  ASSERT_TRUE(s.BuildVertices(out, view, 0));
  const u16 cw[6] = {102, 101, 100, 102, 103, 101};
  EXPECT_EQ(std::memcmp(idx, cw, sizeof(cw)), 0);
  EXPECT_EQ(uv[3][1], g9[1]) << "vertex 3 takes the bottom row";
  EXPECT_EQ(uv[0][1], g5[1]);

  // Streaks keep their winding; a negative length puts the tail first.
  s.SetSparks(true, -2.0f, true);
  a.direction[0] = V3(0, 1, 0);
  a.velocity[0] = V3(0, 1, 0);
  ASSERT_TRUE(s.BuildVertices(out, view, 0));
  EXPECT_EQ(std::memcmp(idx, ccw, sizeof(ccw)), 0);
  EXPECT_EQ(pos[0][1], -2.0f) << "tail corner first";
  EXPECT_EQ(pos[2][1], 0.0f);

  // A colour key above 1 does not spill into the next channel.
  a.color[0] = C(5.0f, 0.0f, 0.0f, 1.0f);
  ASSERT_TRUE(s.BuildVertices(out, view, 1));
  EXPECT_EQ(col[0] & 0xFFFFFFu, 0xFFu);
}

}  // namespace
}  // namespace qoz::test
