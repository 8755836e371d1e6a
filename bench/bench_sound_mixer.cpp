// 32 voices of 44.1 kHz stereo mixed for 10 s of audio, against a plain loop that sums the same
// samples with the same clamping.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "snd/soft/CMixer.h"

namespace {

using namespace qoz;

constexpr u32 kRate = 44100;
constexpr u32 kFrames = kRate * 10;
constexpr u32 kVoices = 32;
constexpr u32 kBlock = 1024;

class CBenchData : public snd::CMixerData {
 public:
  explicit CBenchData(u32 seed) : mSamples(2 * kFrames) {
    for (u32 i = 0; i < mSamples.size(); ++i) mSamples[i] = static_cast<s16>((i * 2654435761u + seed) >> 17);
    mStereo = 1;
    mBits = 16;
    mSampleRate = kRate;
    mLength = mWindowFrames = kFrames;
    mMemorySize = mWindowCapacity = kFrames * 4;
    mWindow = mSamples.data();
  }
  int Refill(u64&) override { return 1; }
  std::vector<s16> mSamples;
};

struct TSources {
  std::vector<std::unique_ptr<CBenchData>> v;
  TSources() {
    for (u32 i = 0; i < kVoices; ++i) v.push_back(std::make_unique<CBenchData>(i * 7919));
  }
  CBenchData& operator[](u32 i) { return *v[i]; }
};
TSources& Sources() {
  static TSources sources;
  return sources;
}

// 10 s of audio at a pitch: 1.0 copies samples, anything else interpolates between them (a game's
// pitched sounds, 0.97 being a common detune). The sources are built before the clock starts.
void MixVoices(benchmark::State& state, float pitch) {
  TSources& sources = Sources();
  snd::CMixer mixer;
  mixer.Init(snd::CMixer::TFormat{1, 32, kRate}, kVoices, true, 4096);
  std::vector<s32> out(2 * kBlock);
  for (auto _ : state) {
    for (u32 i = 0; i < kVoices; ++i) mixer.GetChannel(i)->Play(&sources[i], 0.8f, 0.0f, (i % 5) * 0.3f - 0.6f, pitch);
    for (u32 f = 0; f < kFrames; f += kBlock) mixer.Render(out.data(), kBlock);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["x_realtime"] = benchmark::Counter(10.0 * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_Mixer32Voices10s(benchmark::State& state) { MixVoices(state, 1.0f); }
BENCHMARK(BM_Mixer32Voices10s)->Unit(benchmark::kMillisecond);

void BM_Mixer32Voices10sPitched(benchmark::State& state) { MixVoices(state, 0.97f); }
BENCHMARK(BM_Mixer32Voices10sPitched)->Unit(benchmark::kMillisecond);

void BM_PlainClampedSum(benchmark::State& state) {
  TSources& sources = Sources();
  std::vector<s32> acc(2 * kBlock);
  for (auto _ : state) {
    for (u32 f = 0; f < kFrames; f += kBlock) {
      for (u32 v = 0; v < kVoices; ++v) {
        const s16* w = sources[v].mSamples.data() + 2 * static_cast<size_t>(f);
        for (u32 j = 0; j < 2 * kBlock; ++j) {
          s64 sum = static_cast<s64>(acc[j]) + static_cast<s64>(w[j]) * 26000;
          acc[j] = static_cast<s32>(sum > (1 << 30) - 1 ? (1 << 30) - 1 : (sum < -(1 << 30) ? -(1 << 30) : sum));
        }
      }
      benchmark::DoNotOptimize(acc.data());
      for (auto& a : acc) a = 0;
    }
  }
  state.counters["x_realtime"] = benchmark::Counter(10.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainClampedSum)->Unit(benchmark::kMillisecond);

}  // namespace
