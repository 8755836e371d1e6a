// 10,000 live particles stepped and built into quads once a frame, as a busy fight keeps them: the
// particle system (simulation, then vertices for one camera), against a plain loop doing the same
// arithmetic over structure-of-arrays data of its own (same curves, same quad layout). Both report
// the time per particle.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "gfx/particles/CParticleSystem.h"
#include "qot/random.h"

namespace {
using namespace qoz;
using V3 = GVec3<float>;
using C = GColor<float>;

constexpr u32 kParticles = 10000;
constexpr float kDt = 1.0f / 60.0f;

struct TOut {
  std::vector<float> position = std::vector<float>(kParticles * 4 * 3);
  std::vector<u32> color = std::vector<u32>(kParticles * 4);
  std::vector<float> uv = std::vector<float>(kParticles * 4 * 2);
  std::vector<u16> index = std::vector<u16>(kParticles * 6);
};

void Configure(gfx::CParticleSystem& s) {
  s.SetMaxParticles(gfx::CParticleSystem::kMaxParticles);
  s.SetEmissionsPerSecond(1.0f);
  s.Settings().mParticlesPerEmission[0] = s.Settings().mParticlesPerEmission[1] = kParticles;
  s.SetLifetime(1.0e6f, 1.0e6f);
  s.SetStartSpeed(0.5f, 2.0f);
  s.SetDirRand(0, -30, 30);
  s.Settings().mGravity = -1.0f;
  const float size[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0, 0, 0, 0};
  s.SetSizeX(1, size);
  s.SetSizeY(1, size);
  const C col[8] = {C(1, 0.5f, 0, 1), C(1, 1, 0, 1), C(0.2f, 0, 0, 1), C(0.4f, 0, 0, 1), C(), C(), C(), C()};
  s.SetColor(1, col);
  const float alpha[8] = {1, 1, 0, 0, 0, 0, 0, 0};
  s.SetAlpha(1, alpha);
  const float accel[8] = {0.5f, 1.0f, 0, 0, 0, 0, 0, 0};
  s.SetAcceleration(0, accel);
  const float zero[8] = {};
  s.SetRotationSpeed(0, zero);
  s.InitVariants();
  s.Restart();
}

gfx::TParticleStreams Streams(TOut& o) {
  gfx::TParticleStreams s;
  s.position = reinterpret_cast<u8*>(o.position.data());
  s.color = reinterpret_cast<u8*>(o.color.data());
  s.uv = reinterpret_cast<u8*>(o.uv.data());
  s.index = reinterpret_cast<u8*>(o.index.data());
  s.vertexCapacity = kParticles * 4;
  s.indexCapacity = kParticles * 6;
  return s;
}

void BM_ParticleSystem(benchmark::State& state) {
  qot::SeedRandom(7);
  gfx::CParticleSystem s;
  Configure(s);
  const GMat3x4<float> world = GMat3x4<float>::Identity();
  s.Step(0.0f, world);
  s.SetEmitting(false);
  TOut out;
  const gfx::TParticleStreams streams = Streams(out);
  const GMat3x4<float> view = GMat3x4<float>::Identity();
  if (s.GetPool().GetCount() != kParticles) state.SkipWithError("not all particles emitted");
  for (auto _ : state) {
    s.Step(kDt, world);
    s.BuildVertices(streams, view, 1);
    benchmark::DoNotOptimize(out.position.data());
  }
  state.SetItemsProcessed(state.iterations() * kParticles);
  state.counters["ns_per_particle"] =
      benchmark::Counter(double(state.iterations()) * kParticles, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParticleSystem)->Unit(benchmark::kMicrosecond);

// The same work written plainly: its own arrays, its own curves (four keys, 16 variants).
struct TPlain {
  std::vector<float> age, life, size, sizeY, alpha, accel, spin, phase, gravity;
  std::vector<u32> frame;
  std::vector<V3> pos, dir, vel;
  std::vector<C> color;
  std::vector<u8> variant;
  float sizeKeys[16][4], sizeYKeys[16][4], alphaKeys[16][4], accelKeys[16][4], spinKeys[16][4];
  C colorKeys[16][4];
};

float Interp(const float (&k)[4], float t) {
  if (t < 0.3333f) return k[0] + t * 3.0f * (k[1] - k[0]);
  if (t < 0.6666f) return k[1] + (t - 0.3333f) * 3.0f * (k[2] - k[1]);
  return k[2] + (t - 0.6666f) * 3.0f * (k[3] - k[2]);
}
C InterpC(const C (&k)[4], float t) {
  u32 s = t < 0.3333f ? 0 : (t < 0.6666f ? 1 : 2);
  const float f = (t - float(s) * 0.3333f) * 3.0f;
  return k[s] + (k[s + 1] - k[s]) * f;
}
u32 Ch(float v) { return v <= 0.0f ? 0u : (v >= 1.0f ? 255u : u32(v * 255.0f)); }

void BM_PlainLoop(benchmark::State& state) {
  TPlain p;
  p.age.assign(kParticles, 0.0f);
  p.life.assign(kParticles, 1.0e6f);
  p.size.assign(kParticles, 0.0f);
  p.alpha.assign(kParticles, 0.0f);
  p.accel.assign(kParticles, 0.0f);
  p.sizeY.assign(kParticles, 0.0f);
  p.spin.assign(kParticles, 0.0f);
  p.phase.assign(kParticles, 0.0f);
  p.frame.assign(kParticles, 0u);
  p.gravity.assign(kParticles, 0.0f);
  p.pos.assign(kParticles, V3());
  p.dir.assign(kParticles, V3(0, 0, 1));
  p.vel.assign(kParticles, V3(0, 0, 1));
  p.color.assign(kParticles, C());
  p.variant.resize(kParticles);
  for (u32 i = 0; i < kParticles; ++i) p.variant[i] = u8(i & 15);
  for (u32 v = 0; v < 16; ++v)
    for (u32 k = 0; k < 4; ++k) {
      p.sizeKeys[v][k] = 0.1f * float(k + 1);
      p.alphaKeys[v][k] = 1.0f - 0.25f * float(k);
      p.accelKeys[v][k] = 0.5f;
      p.sizeYKeys[v][k] = 0.1f * float(k + 1);
      p.spinKeys[v][k] = 0.0f;
      p.colorKeys[v][k] = C(1, 0.5f, 0, 1);
    }
  TOut out;
  const V3 u(1, 0, 0), w(0, 1, 0);
  for (auto _ : state) {
    V3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
    const float g = -1.0f * kDt;
    for (u32 i = 0; i < kParticles; ++i) {
      p.age[i] += kDt;
      const float t = p.age[i] / p.life[i];
      const u32 v = p.variant[i];
      const float sz = Interp(p.sizeKeys[v], t);
      p.size[i] = sz;
      p.color[i] = InterpC(p.colorKeys[v], t);
      p.alpha[i] = Interp(p.alphaKeys[v], t);
      p.accel[i] = Interp(p.accelKeys[v], t);
      p.sizeY[i] = Interp(p.sizeYKeys[v], t);
      p.spin[i] = Interp(p.spinKeys[v], t);
      p.gravity[i] += g;
      p.vel[i] += p.dir[i] * (p.accel[i] * kDt);
      p.vel[i].z += p.gravity[i] * kDt;
      p.pos[i] += p.vel[i] * kDt;
      p.phase[i] = float((s32(p.phase[i]) + s32(p.spin[i] * kDt * -65536.0f)) & 0x7FFFFF);
      u32 f = p.frame[i] + u32(s32(0.0f * kDt * 65536.0f));
      if ((f >> 16) >= 1) f &= 0xFFFF;
      p.frame[i] = f;
      const V3& q = p.pos[i];
      lo = V3(std::fmin(lo.x, q.x), std::fmin(lo.y, q.y), std::fmin(lo.z, q.z));
      hi = V3(std::fmax(hi.x, q.x), std::fmax(hi.y, q.y), std::fmax(hi.z, q.z));
    }
    for (u32 i = 0; i < kParticles; ++i) {
      const V3 a = u * p.size[i], b = w * p.sizeY[i], q = p.pos[i];
      const V3 c[4] = {q - a - b, q + a - b, q - a + b, q + a + b};
      std::memcpy(&out.position[i * 12], c, sizeof(c));
      const u32 rgba = Ch(p.color[i].r) | Ch(p.color[i].g) << 8 | Ch(p.color[i].b) << 16 | Ch(p.alpha[i]) << 24;
      const float uv[8] = {0, 1, 1, 1, 0, 0, 1, 0};
      std::memcpy(&out.uv[i * 8], uv, sizeof(uv));
      for (u32 k = 0; k < 4; ++k) out.color[i * 4 + k] = rgba;
      const u16 b0 = u16(i * 4);
      const u16 idx[6] = {b0, u16(b0 + 1), u16(b0 + 2), u16(b0 + 1), u16(b0 + 3), u16(b0 + 2)};
      std::memcpy(&out.index[i * 6], idx, sizeof(idx));
    }
    benchmark::DoNotOptimize(out.position.data());
    benchmark::DoNotOptimize(lo);
    benchmark::DoNotOptimize(hi);
  }
  state.SetItemsProcessed(state.iterations() * kParticles);
  state.counters["ns_per_particle"] =
      benchmark::Counter(double(state.iterations()) * kParticles, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

