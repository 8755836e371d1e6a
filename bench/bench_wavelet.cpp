// Wavelet decoding against the raw codec on the same values: a 100-bone, 300-frame animation
// (positions and rotations of every bone) from the test-side encoder, decoded frame after frame and at
// random times. Counters: frames decoded per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "anm/codecs/CRawCodec.h"
#include "anm/codecs/CWaveletCodec.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/CResLock.h"
#include "res/ResFile.h"
#include "support/WaveletEncoder.h"

using namespace qoz;

namespace {

constexpr uint32_t kBones = 100, kFrames = 300;

std::string Hex(uint32_t width, const std::vector<uint8_t>& b) {
  std::string s = "[! " + std::to_string(width);
  char buf[4];
  for (size_t i = 0; i < b.size(); ++i) {
    if (i % width == 0) s += " ";
    std::snprintf(buf, sizeof(buf), "%02x", b[i]);
    s += buf;
  }
  return s + " ]";
}
template <class T>
std::vector<uint8_t> Bytes(const std::vector<T>& v) {
  std::vector<uint8_t> b(v.size() * sizeof(T));
  std::memcpy(b.data(), v.data(), b.size());
  return b;
}
std::string Offsets() {
  std::vector<int16_t> o(kBones);
  for (uint32_t i = 0; i < kBones; ++i) o[i] = int16_t(i);
  return Hex(2, Bytes(o));
}

struct TAnimation {
  res::CRes wavelet[2], raw[2];  // [positions, rotations]
  TAnimation() {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> step(-0.05f, 0.05f);
    std::vector<std::vector<float>> pos(3 * kBones, std::vector<float>(kFrames)), rot(4 * kBones, std::vector<float>(kFrames));
    for (uint32_t b = 0; b < kBones; ++b) {
      float x[7] = {};
      for (uint32_t f = 0; f < kFrames; ++f) {
        for (float& v : x) v += step(rng);
        for (uint32_t k = 0; k < 3; ++k) pos[3 * b + k][f] = 10 * x[k];
        const float n = std::sqrt(x[3] * x[3] + x[4] * x[4] + x[5] * x[5] + (1 + x[6]) * (1 + x[6]));
        rot[4 * b][f] = x[3] / n;
        rot[4 * b + 1][f] = x[4] / n;
        rot[4 * b + 2][f] = x[5] / n;
        rot[4 * b + 3][f] = (1 + x[6]) / n;
      }
    }
    for (int r = 0; r < 2; ++r) {
      const auto& in = r ? rot : pos;
      const wavelettest::TEncoded e = wavelettest::CWaveletEncoder(r ? 14 : 12, 1, r == 1).Encode(in);
      Parse("{ .Type WaveletSample .Data " + Hex(4, Bytes(e.words)) + " .Offset " + Offsets() +
                " .Properties { .CompressChannels " + std::to_string(e.channels) + " .NumAproximations 1 .HuffSize " +
                Hex(16, e.table) + " .HuffCode " + Hex(r ? 2 : 4, e.symbols) + " .QuantizedRadix " +
                std::to_string(e.radix) + " } }",
            wavelet[r]);
      // The raw group holds the values the wavelet decodes to, frame-major.
      std::vector<float> samples;
      const uint32_t per = r ? 4 : 3;
      for (uint32_t f = 0; f < kFrames; ++f)
        for (uint32_t c = 0; c < per * kBones; ++c) samples.push_back(e.decoded[c][f]);
      Parse("{ .Type RawFloatSample .Data " + Hex(4, Bytes(samples)) + " .Offset " + Offsets() + " }", raw[r]);
    }
  }
  static void Parse(const std::string& text, res::CRes& out) {
    qot::CMemInputStream in(text.data(), uint32_t(text.size()));
    res::ParseTextToRes(&in, out);
  }
};

TAnimation& Animation() {
  static TAnimation a;
  return a;
}

template <class T>
void Run(benchmark::State& state, anm::ICodec* codecs[2], res::CRes* groups, bool random) {
  std::vector<GVec3<float>> pos(kBones);
  std::vector<numeric::TQuaternion<float>> rot(kBones);
  const anm::TArray<void> outs[2] = {anm::TArray<void>(pos.data(), kBones), anm::TArray<void>(rot.data(), kBones)};
  const res::CResLock locks[2] = {res::CResLock(&groups[0]), res::CResLock(&groups[1])};
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> any(0, float(kFrames - 1));
  float t = 0;
  for (auto _ : state) {
    t = random ? any(rng) : t + 1.0f > float(kFrames - 1) ? 0 : t + 1.0f;
    for (int r = 0; r < 2; ++r) codecs[r]->Decode(outs[r], locks[r], t);
    benchmark::DoNotOptimize(pos.data());
    benchmark::DoNotOptimize(rot.data());
  }
  state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Wavelet(benchmark::State& state) {
  TAnimation& a = Animation();
  anm::CWaveletPosCodec* p = anm::CWaveletPosCodec::Create(res::CResLock(&a.wavelet[0]), kFrames);
  anm::CWaveletRotCodec* q = anm::CWaveletRotCodec::Create(res::CResLock(&a.wavelet[1]), kFrames);
  if (!p || !q) {
    state.SkipWithError("the encoded animation was refused");
    return;
  }
  anm::ICodec* codecs[2] = {p, q};
  Run<float>(state, codecs, a.wavelet, state.range(0) != 0);
  p->Destroy();
  q->Destroy();
}

void BM_Raw(benchmark::State& state) {
  TAnimation& a = Animation();
  anm::ICodec* codecs[2] = {anm::CRawCodec<GVec3<float>, GVec3<float>>::Create(),
                            anm::CRawCodec<numeric::TQuaternion<float>, numeric::TQuaternion<float>>::Create()};
  Run<float>(state, codecs, a.raw, state.range(0) != 0);
}

BENCHMARK(BM_Wavelet)->Arg(0)->Arg(1)->ArgNames({"random"});
BENCHMARK(BM_Raw)->Arg(0)->Arg(1)->ArgNames({"random"});

}  // namespace
