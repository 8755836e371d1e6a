#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "engine/snd/SndTestData.h"
#include "snd/soft/CMixer.h"

namespace qoz::snd {
namespace {

using test::CVectorData;
using TFormat = CMixer::TFormat;

class MixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mixer.Init(TFormat{1, 16, 44100}, 32, true, 4096));
    MixerCounters() = TMixerCounters{};
  }
  CMixer mixer;
};

TEST_F(MixerTest, InitRefusesOutOfRangeFormatsAndRendersSilenceWhenNotReady) {
  struct {
    TFormat format;
    u32 channels;
  } refused[] = {{{1, 16, 44100}, 33}, {{1, 16, 44100}, 0}, {{1, 16, 5000}, 8}, {{1, 24, 44100}, 8}, {{1, 16, 48001}, 8}};
  for (const auto& r : refused) {
    CMixer m;
    EXPECT_FALSE(m.Init(r.format, r.channels, true, 4096));
    EXPECT_FALSE(m.IsReady());
  }
  // A refused Init after a good one keeps the accepted format for the silence it writes.
  CMixer m;
  ASSERT_TRUE(m.Init(TFormat{0, 8, 22050}, 4, true, 64));
  EXPECT_FALSE(m.Init(TFormat{1, 32, 44100}, 40, true, 64));
  std::vector<u8> out(64, 0xAB);
  m.Render(out.data(), 10);  // mono 8-bit: 10 bytes
  for (u32 i = 0; i < 10; ++i) EXPECT_EQ(out[i], 0) << i;
  EXPECT_EQ(out[10], 0xAB);
  EXPECT_EQ(m.GetChannel(4), nullptr);
}

TEST_F(MixerTest, GainsFollowVolumeMasterPanAndThreshold) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct {
    float volume, pan;
    u8 master, threshold;
    u32 left, right;
  } cases[] = {
      {1.0f, 0.0f, 255, 0, 32258, 32512},   // e = 65025, pan 128
      {1.0f, -1.0f, 255, 0, 64516, 254},    // pan 1
      {1.0f, 1.0f, 255, 0, 0, 64770},       // pan 255
      {0.5f, 0.0f, 255, 0, 16065, 16192},   // volume 127
      {1.0f, 0.0f, 0, 0, 0, 0},             // master 0
      {1.0f, 0.0f, 255, 255, 0, 0},         // e >> 8 = 254 is below the threshold
      {-0.5f, 0.0f, 255, 0, 0, 0},          // a negative volume is silence, not a wrapped cast
      {2.0f, 0.0f, 255, 0, 32258, 32512},   // above 1 is full volume
      {1.0f, 5.0f, 255, 0, 0, 64770},       // pan beyond the right edge stays at 255
      {1.0f, -7.0f, 255, 0, 64516, 254},
      {1.0f, nan, 255, 0, 32258, 32512},    // NaN pan is the centre
      {nan, 0.0f, 255, 0, 0, 0},
  };
  CVectorData data(std::vector<int16_t>(16, 0), false, 44100);
  for (const auto& c : cases) {
    mixer.SetMasterVolume(c.master);
    mixer.SetMuteThreshold(c.threshold);
    CMixerChannel* ch = mixer.GetChannel(0);
    ch->Play(&data, c.volume, 0.0f, c.pan, 1.0f);
    EXPECT_EQ(ch->mLeftGain, c.left) << c.volume << " " << c.pan;
    EXPECT_EQ(ch->mRightGain, c.right) << c.volume << " " << c.pan;
  }
}

TEST_F(MixerTest, StepIsTheExactSixteenSixteenQuotientInSixtyFourBits) {
  struct {
    u32 rate;
    float pitch;
    u32 step;
  } cases[] = {
      {22050, 1.0f, 32768}, {44100, 1.0f, 65536}, {44100, 2.0f, 131072}, {48000, 1.0f, 71331},
      {70000, 1.0f, 104025},  // rate x 65536 does not fit 32 bits
      {44100, -1.0f, 0},      {44100, 0.0f, 0},
  };
  for (const auto& c : cases) {
    CVectorData data(std::vector<int16_t>(16, 0), false, c.rate);
    CMixerChannel* ch = mixer.GetChannel(1);
    ch->Play(&data, 1.0f, 0.0f, 0.0f, c.pitch);
    EXPECT_EQ(ch->mStep, c.step) << c.rate << " x " << c.pitch;
  }
}

TEST_F(MixerTest, RemainingAndElapsedMillisecondsOfLongSounds) {
  // 5,000,000 frames (113 s): (length - index) x 1000 overflows 32 bits.
  CVectorData data(std::vector<int16_t>(5000000, 0), false, 44100);
  CMixerChannel* ch = mixer.GetChannel(0);
  ch->Play(&data, 1.0f, 0.0f, 0.0f, 1.0f);
  EXPECT_EQ(ch->GetRemainingMs(), 113378u);
  EXPECT_EQ(ch->GetElapsedMs(), 0u);
  ch->Restart(100.0f);
  EXPECT_EQ(ch->GetElapsedMs(), 100000u);
  EXPECT_EQ(ch->GetRemainingMs(), 13378u);
  ch->Restart(1000.0f);  // past the end: from the start
  EXPECT_EQ(ch->mPosition, 0u);
}

TEST_F(MixerTest, WorkedExampleThroughEachOutputConversion) {
  CVectorData data(std::vector<int16_t>(64, 32767), false, 44100);
  const s64 l = 32767LL * 32258, r = 32767LL * 32512;  // accumulated values, both below 2^30
  struct {
    TFormat format;
    std::vector<s64> expected;  // per frame, then read as the format's sample type
  } cases[] = {
      {{1, 16, 44100}, {32257, 32511}},
      {{1, 8, 44100}, {(l >> 23) + 128, (r >> 23) + 128}},
      {{1, 32, 44100}, {l, r}},
      {{0, 16, 44100}, {(l >> 16) + (r >> 16)}},
      {{0, 8, 44100}, {(l >> 24) + (r >> 24) + 128}},
      {{0, 32, 44100}, {l + r}},
  };
  for (const auto& c : cases) {
    CMixer m;
    ASSERT_TRUE(m.Init(c.format, 2, true, 4096));
    m.GetChannel(0)->Play(&data, 1.0f, 0.0f, 0.0f, 1.0f);
    std::vector<u8> out(64);
    m.Render(out.data(), 2);
    for (size_t i = 0; i < c.expected.size(); ++i) {
      s64 got = 0;
      if (c.format.bits == 16) got = reinterpret_cast<const s16*>(out.data())[i];
      else if (c.format.bits == 8) got = out[i];
      else got = reinterpret_cast<const s32*>(out.data())[i];
      EXPECT_EQ(got, static_cast<s64>(c.format.bits == 8 ? static_cast<u8>(c.expected[i])
                                      : c.format.bits == 16 ? static_cast<s16>(c.expected[i])
                                                           : static_cast<s32>(c.expected[i])))
          << int(c.format.stereo) << "/" << c.format.bits << " value " << i;
    }
  }
}

TEST_F(MixerTest, FullScaleChannelsSaturateInsteadOfWrapping) {
  CMixer m;
  ASSERT_TRUE(m.Init(TFormat{1, 32, 44100}, 4, true, 64));
  CVectorData up(std::vector<int16_t>(32, 32767), false, 44100);
  CVectorData down(std::vector<int16_t>(32, -32768), false, 44100);
  m.GetChannel(0)->Play(&up, 1.0f, 0.0f, 1.0f, 1.0f);
  m.GetChannel(1)->Play(&up, 1.0f, 0.0f, 1.0f, 1.0f);
  m.GetChannel(2)->Play(&down, 1.0f, 0.0f, -1.0f, 1.0f);
  m.GetChannel(3)->Play(&down, 1.0f, 0.0f, -1.0f, 1.0f);
  s32 out[8];
  m.Render(out, 4);
  // Clamped after every addition: the two up channels saturate the right side, and the down
  // channels' small right gain (254) then takes its share off the clamped value.
  for (int f = 0; f < 4; ++f) {
    EXPECT_EQ(out[2 * f], -(1 << 30)) << f;
    EXPECT_EQ(out[2 * f + 1], (1 << 30) - 1 - 2 * 254 * 32768) << f;
  }
}

// Reference of the documented formulas, one output frame at a time.
struct TRefVoice {
  const std::vector<int16_t>* samples;
  bool stereo;
  u32 rate;
  float volume, pan;
};

TEST_F(MixerTest, TwoVoicesAtDifferentRatesAndPansMatchTheFormulasSampleBySample) {
  std::vector<int16_t> mono(300), stereo(600);
  for (int i = 0; i < 300; ++i) mono[i] = static_cast<int16_t>((i * 977) % 20000 - 10000);
  for (int i = 0; i < 600; ++i) stereo[i] = static_cast<int16_t>((i * 1237) % 30000 - 15000);
  CVectorData a(mono, false, 22050), b(stereo, true, 44100);
  TRefVoice voices[] = {{&mono, false, 22050, 0.8f, -0.5f}, {&stereo, true, 44100, 0.6f, 0.25f}};
  mixer.GetChannel(0)->Play(&a, voices[0].volume, 0.0f, voices[0].pan, 1.0f);
  mixer.GetChannel(1)->Play(&b, voices[1].volume, 0.0f, voices[1].pan, 1.0f);
  const u32 frames = 200;
  std::vector<s16> out(frames * 2);
  mixer.Render(out.data(), frames);

  for (u32 j = 0; j < frames; ++j) {
    s64 acc[2] = {0, 0};
    for (const TRefVoice& v : voices) {
      const u64 e = static_cast<u64>(v.volume * 255) * 255;
      const u64 pan = static_cast<u64>(v.pan * 127 + 128);
      const s64 g[2] = {static_cast<s64>(e * (255 - pan) >> 8), static_cast<s64>(e * pan >> 8)};
      const u64 step = (static_cast<u64>(v.rate) << 16) / 44100;
      const u64 pos = j * step;
      const u64 i = pos >> 16;
      const s64 f = static_cast<s64>(pos & 0xFFFF);
      const bool interp = (step & 0xFFFF) != 0;  // starts integral: only the step's fraction counts
      for (int c = 0; c < 2; ++c) {
        const u32 stride = v.stereo ? 2 : 1;
        const u32 off = v.stereo ? c : 0;
        s64 s = (*v.samples)[i * stride + off];
        if (interp) s += (((*v.samples)[(i + 1) * stride + off] - s) * f) >> 16;
        acc[c] += s * g[c];
        acc[c] = std::min<s64>(std::max<s64>(acc[c], -(1 << 30)), (1 << 30) - 1);
      }
    }
    EXPECT_EQ(out[2 * j], static_cast<s16>(acc[0] >> 15)) << "frame " << j;
    EXPECT_EQ(out[2 * j + 1], static_cast<s16>(acc[1] >> 15)) << "frame " << j;
  }
  EXPECT_EQ(mixer.GetChannel(0)->mPosition, static_cast<u64>(frames) * 32768);
  EXPECT_EQ(mixer.GetChannel(1)->mPosition, static_cast<u64>(frames) << 16);
}

TEST_F(MixerTest, StereoVoicesAtFullScaleAndSeveralPitchesMatchTheFormulasSampleBySample) {
  // Full-range samples (both extremes included), gains above 32767 and enough voices to saturate:
  // the interpolated value, its gained product and each clamped addition are checked exactly, over
  // frame counts that are no multiple of four and a second render starting between two samples.
  const u32 kData = 1000;
  std::vector<int16_t> samples[6];
  u32 seed = 12345;
  for (auto& v : samples) {
    v.resize(2 * kData);
    for (u32 i = 0; i < v.size(); ++i) {
      seed = seed * 1664525u + 1013904223u;
      v[i] = (i % 37 < 3) ? ((i & 1) ? 32767 : -32768) : static_cast<int16_t>(seed >> 16);
    }
  }
  struct {
    float volume, pan, pitch;
  } voices[] = {{1.0f, -1.0f, 0.97f}, {1.0f, 1.0f, 0.5f}, {0.9f, 0.3f, 1.37f}, {1.0f, -0.7f, 2.9f},
                {1.0f, 0.9f, 1.0f}, {0.7f, -0.2f, 2.0f}};  // the last two read samples as they stand
  constexpr u32 kVoices = sizeof(voices) / sizeof(voices[0]);
  CMixer m;
  ASSERT_TRUE(m.Init(TFormat{1, 32, 44100}, kVoices, true, 4096));
  std::vector<std::unique_ptr<CVectorData>> data;
  for (u32 v = 0; v < kVoices; ++v) {
    data.push_back(std::make_unique<CVectorData>(samples[v], true, 44100));
    m.GetChannel(v)->Play(data[v].get(), voices[v].volume, 0.0f, voices[v].pan, voices[v].pitch);
  }
  const u32 first = 101, frames = 203;
  std::vector<s32> out(2 * frames);
  m.Render(out.data(), first);
  m.Render(out.data() + 2 * first, frames - first);

  bool saturated = false;
  for (u32 j = 0; j < frames; ++j) {
    s64 acc[2] = {0, 0};
    for (u32 v = 0; v < kVoices; ++v) {
      const CMixerChannel* ch = m.GetChannel(v);
      ASSERT_EQ((ch->mStep & 0xFFFF) != 0, v < 4) << v;  // the pitched ones interpolate
      const u64 pos = static_cast<u64>(j) * ch->mStep;
      const u64 i = pos >> 16;
      const s64 f = static_cast<s64>(pos & 0xFFFF);
      const s64 g[2] = {ch->mLeftGain, ch->mRightGain};
      for (int c = 0; c < 2; ++c) {
        const s64 a = samples[v][2 * i + c], b = samples[v][2 * i + 2 + c];
        acc[c] += (a + (((b - a) * f) >> 16)) * g[c];  // f is 0 for whole steps
        if (acc[c] > (1 << 30) - 1 || acc[c] < -(1 << 30)) saturated = true;
        acc[c] = std::min<s64>(std::max<s64>(acc[c], -(1 << 30)), (1 << 30) - 1);
      }
    }
    ASSERT_EQ(out[2 * j], acc[0]) << "frame " << j;
    ASSERT_EQ(out[2 * j + 1], acc[1]) << "frame " << j;
  }
  EXPECT_TRUE(saturated);
  EXPECT_GT(m.GetChannel(0)->mLeftGain, 32767u);
}

TEST_F(MixerTest, CountersAndTheLastFrameOfAWindow) {
  // 5 frames at half rate: interpolating, the stretch stops one frame short of the window end.
  CVectorData data(std::vector<int16_t>{0, 100, 200, 300, 400}, false, 22050);
  CMixerChannel* ch = mixer.GetChannel(0);
  ch->Play(&data, 1.0f, 0.0f, 0.0f, 1.0f);
  std::vector<s16> out(64);
  mixer.Render(out.data(), 16);
  EXPECT_EQ(MixerCounters().cutFrames, 8u);
  EXPECT_EQ(MixerCounters().mixedStretches, 1u);
  mixer.Render(out.data(), 16);  // the last frame, alone and read as it stands
  EXPECT_EQ(MixerCounters().singleFrames, 1u);
  EXPECT_EQ(out[0], static_cast<s16>((400LL * 32258) >> 15));
  mixer.Render(out.data(), 16);  // frame 4.5: still frame 4, alone
  EXPECT_EQ(MixerCounters().singleFrames, 2u);
  EXPECT_EQ(ch->mEnded, 0);
  mixer.Render(out.data(), 16);  // past the end: ended
  EXPECT_EQ(ch->mEnded, 1);
  EXPECT_EQ(ch->GetRemainingMs(), 0u);

  MixerCounters() = TMixerCounters{};
  CVectorData whole(std::vector<int16_t>(4096, 1), false, 44100);
  ch->Play(&whole, 1.0f, 0.0f, 0.0f, 1.0f);
  mixer.Render(out.data(), 16);
  EXPECT_EQ(MixerCounters().wholeFrames, 16u);
  mixer.SetMasterVolume(0);
  mixer.Render(out.data(), 16);
  EXPECT_EQ(MixerCounters().silentStretches, 1u);
  EXPECT_EQ(ch->mPosition, 32ull << 16);  // silent channels still advance
  mixer.Render(nullptr, 100);
  EXPECT_EQ(ch->mPosition, 132ull << 16);
}

TEST_F(MixerTest, AStepSpanningThePastEndIsNeverRead) {
  // Pitch 3 on 5 frames: frames 0 and 3 are read, then the position (6) lies past the data, which
  // answers every refill with success; the channel must end instead of reading frame 6.
  CVectorData data(std::vector<int16_t>{1, 2, 3, 4, 5}, false, 44100);
  CMixerChannel* ch = mixer.GetChannel(0);
  ch->Play(&data, 1.0f, 0.0f, 0.0f, 3.0f);
  std::vector<s16> out(64);
  for (int i = 0; i < 4; ++i) mixer.Render(out.data(), 8);
  EXPECT_EQ(ch->mEnded, 1);
}

TEST_F(MixerTest, AnEndCallbackThatNeverLetsGoCannotHoldTheAudioThread) {
  // Pitch so small that the step is 0: nothing can be mixed, yet the delegate keeps asking for more.
  CVectorData data(std::vector<int16_t>(64, 1), false, 44100);
  CMixerChannel* ch = mixer.GetChannel(0);
  ch->Play(&data, 1.0f, 0.0f, 0.0f, 1e-6f);
  ASSERT_EQ(ch->mStep, 0u);
  struct TLooper {
    int calls = 0;
    int OnEnd() { return ++calls < 100000 ? 1 : 0; }
  } looper;
  ch->SetEndDelegate(CMixerChannel::TEndDelegate(&looper, &TLooper::OnEnd));
  std::vector<s16> out(64);
  mixer.Render(out.data(), 16);
  EXPECT_LE(looper.calls, 8);
  ch->SetEndDelegate({});
}

TEST_F(MixerTest, PausedChannelsKeepTheirPosition) {
  CVectorData data(std::vector<int16_t>(256, 1), false, 44100);
  CMixerChannel* ch = mixer.GetChannel(0);
  ch->Play(&data, 1.0f, 0.0f, 0.0f, 1.0f);
  ch->mPaused = 1;
  mixer.Render(nullptr, 32);
  EXPECT_EQ(ch->mPosition, 0u);
  ch->mPaused = 0;
  mixer.Render(nullptr, 32);
  EXPECT_EQ(ch->mPosition, 32ull << 16);
}

}  // namespace
}  // namespace qoz::snd
