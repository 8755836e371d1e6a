#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "engine/snd/SndTestData.h"
#include "qot/mem/CreateObjects.h"
#include "qot/modules/IModule.h"
#include "sal/audio_out.h"
#include "snd/SoundObjects.h"
#include "snd/snd.h"
#include "snd/soft/CMixer.h"
#include "snd/soft/formats/SoundFormats.h"

namespace qoz::snd {
namespace {

using namespace test;

// The module on the silent output; tests pull what was mixed.
class SoundDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sal::SetSilentAudioOut(true);
    ASSERT_EQ(GetModule()->Init(), 0);
    device = GetDevice();
    ASSERT_TRUE(device.IsValid());
    out = dynamic_cast<sal::CAudioOutSilent*>(device.GetOutput());
    ASSERT_NE(out, nullptr);
  }
  void TearDown() override {
    device.ReleaseVoices();
    device = sndDevice();
    GetModule()->Shutdown();
    sal::SetSilentAudioOut(false);
  }
  // A constant mono sound at 44,100 Hz.
  sndSoundData MakeSound(u32 frames, int16_t value) {
    std::string file = WaveHeader({.rate = 44100}) + Chunk("data", std::string(frames * 2, '\0'));
    for (u32 i = 0; i < frames; ++i) {
      file[44 + 2 * i] = static_cast<char>(value & 0xFF);
      file[45 + 2 * i] = static_cast<char>((value >> 8) & 0xFF);
    }
    CSound* s = cfg::CreateObject<CSound>(0);
    s->mData = LoadSoundDataFromMemory(file.data(), static_cast<u32>(file.size()), "wav");
    s->mDuration = frames / 44100.0f;
    s->mLoaded = 1;
    return sndSoundData(s);
  }
  std::vector<s16> Pull(u32 frames) {
    std::vector<s16> buf(frames * 2);
    out->Pull(buf.data(), frames);
    return buf;
  }
  static u32 CountNonZeroFrames(const std::vector<s16>& b) {
    u32 n = 0;
    for (size_t i = 0; i < b.size(); i += 2) n += b[i] != 0 || b[i + 1] != 0;
    return n;
  }

  sndDevice device;
  sal::CAudioOutSilent* out = nullptr;
};

TEST_F(SoundDeviceTest, ModuleDeviceAndEmptyHandles) {
  EXPECT_STREQ(out->GetKindName(), "silent");
  EXPECT_EQ(out->GetOpenFormat().stereo, 1);
  EXPECT_EQ(out->GetOpenFormat().bits, 16u);
  EXPECT_EQ(out->GetOpenFormat().rate, 44100u);
  EXPECT_TRUE(out->IsStarted());
  EXPECT_EQ(device.GetMaxVoices(), 32u);
  EXPECT_TRUE(GetSystem().IsValid());
  // A second device while the output exists cannot be made.
  CSoundSystem* other = cfg::CreateObject<CSoundSystem>(0);
  dtl::CRefPtr<CSoundSystem> hold(other);
  EXPECT_FALSE(other->CreateDevice(0));
  EXPECT_FALSE(other->CreateDevice(1));

  EXPECT_EQ(sndDevice().GetMaxVoices(), 0u);
  EXPECT_FLOAT_EQ(sndSoundData().GetDuration(), 1.0f);
  EXPECT_EQ(sndSound().GetState(), 2u);
  EXPECT_FALSE(sndChannel().Play(MakeSound(10, 1), true, 0.0f).IsValid());
  EXPECT_FALSE(device.CreateChannel(33, 0.0f).IsValid());
}

TEST_F(SoundDeviceTest, APlaybackIsMixedIntoTheSinkAndFinishes) {
  sndChannel ch = device.CreateChannel(1, 0.0f);
  ASSERT_TRUE(ch.IsValid());
  sndSound s = ch.Play(MakeSound(1500, 16384), false, 0.0f);
  ASSERT_TRUE(s.IsValid());
  EXPECT_EQ(s.GetState(), 0u);
  std::vector<s16> b = Pull(1024);
  EXPECT_EQ(s.GetState(), 1u);
  EXPECT_EQ(b[0], static_cast<s16>((16384LL * 32258) >> 15));
  EXPECT_EQ(b[1], static_cast<s16>((16384LL * 32512) >> 15));
  b = Pull(1024);
  EXPECT_EQ(CountNonZeroFrames(b), 1500u - 1024u);
  EXPECT_EQ(s.GetState(), 2u);

  // Stopped output: silence, the source is not asked.
  ch.Play(MakeSound(1500, 16384), false, 0.0f);
  out->Stop();
  EXPECT_EQ(CountNonZeroFrames(Pull(256)), 0u);
  out->Start();
  EXPECT_EQ(CountNonZeroFrames(Pull(256)), 256u);
  snd::TDeviceStats stats;
  ASSERT_TRUE(device.GetStats(stats));
  EXPECT_GT(stats.mixedStretches, 0u);
  ASSERT_TRUE(device.GetStats(stats));
  EXPECT_EQ(stats.mixedStretches, 0u);

  device.SetVolume(1.5f);  // ignored
  EXPECT_NE(CountNonZeroFrames(Pull(16)), 0u);
  device.SetVolume(0.0f);
  EXPECT_EQ(CountNonZeroFrames(Pull(16)), 0u);
}

TEST_F(SoundDeviceTest, QueueDropAndSteal) {
  sndChannel ch = device.CreateChannel(1, 0.5f);
  sndSoundData two = MakeSound(88200, 1000);  // 2 s
  sndSound first = ch.Play(two, false, 0.0f);
  Pull(64);
  EXPECT_FALSE(ch.Play(two, false, 0.0f).IsValid());
  EXPECT_EQ(ch.GetDroppedCount(), 1u);
  sndSound forced = ch.Play(two, true, 0.0f);
  ASSERT_TRUE(forced.IsValid());
  EXPECT_EQ(ch.GetStolenCount(), 1u);
  EXPECT_EQ(first.GetState(), 2u);
  Pull(70560);  // 1.6 s
  sndSound queued = ch.Play(MakeSound(100, 2000), false, 0.0f);
  ASSERT_TRUE(queued.IsValid());
  EXPECT_EQ(queued.GetState(), 0u);
  Pull(88200 - 70560);
  EXPECT_EQ(forced.GetState(), 2u);
  EXPECT_EQ(queued.GetState(), 1u);

  ch.Pause();
  EXPECT_FALSE(ch.Play(two, true, 0.0f).IsValid());
  EXPECT_EQ(ch.GetDroppedCount(), 1u);
  ch.Resume();

  // Equal remaining times: the first voice of the group takes the sound.
  sndChannel pair = device.CreateChannel(2, 0.0f);
  sndSound p = pair.Play(MakeSound(10, 1), false, 0.0f);
  EXPECT_EQ(p.mPtr->mVoice, pair.mPtr->mVoices[0].get());
}

TEST_F(SoundDeviceTest, LoopPassesAndStopOfAQueuedPlayback) {
  sndChannel ch = device.CreateChannel(1, 10.0f);
  sndSound s = ch.Play(MakeSound(441, 3000), false, 0.0f);
  s.SetLoop(true, 3);
  sndSound later = ch.Play(MakeSound(441, 3000), false, 0.0f);
  sndSound last = ch.Play(MakeSound(100, 3000), false, 0.0f);
  later.Stop();  // queued, not playing: removed without touching the playing one
  EXPECT_EQ(later.GetState(), 2u);
  std::vector<s16> b = Pull(4096);
  EXPECT_EQ(CountNonZeroFrames(b), 3u * 441 + 100);
  EXPECT_EQ(s.GetState(), 2u);
  EXPECT_EQ(last.GetState(), 2u);

  sndSound endless = ch.Play(MakeSound(50, 3000), false, 0.0f);
  endless.SetLoop(true, 0);
  EXPECT_EQ(CountNonZeroFrames(Pull(4096)), 4096u);
  EXPECT_EQ(endless.GetState(), 1u);
  endless.Stop();
  EXPECT_EQ(endless.GetState(), 2u);
  EXPECT_EQ(CountNonZeroFrames(Pull(64)), 0u);
}

TEST_F(SoundDeviceTest, PanAndAttenuation) {
  const GVec3<float> o{0, 0, 0}, facing{0, -1, 0};
  struct {
    GVec3<float> pos, listener, dir;
    float pan;
  } pans[] = {
      {{10, 0, 0}, o, facing, -1.0f},
      {{-10, 0, 0}, o, facing, 1.0f},
      {{0, -10, 0}, o, facing, 0.0f},   // in front
      {{0, 0, 0}, {5, 5, 0}, facing, 0.0f},  // at the origin: centred
      {{3, 4, 7}, {3, 4, 0}, facing, 0.0f},  // straight above: centred, no division by zero
      {{10, 0, 0}, o, {0, -5, 0}, -1.0f},    // a long direction still gives a pan in [-1, 1]
  };
  for (const auto& c : pans) EXPECT_NEAR(CChannelBase::ComputePan(c.pos, c.listener, c.dir), c.pan, 1e-5f);

  sndChannel ch = device.CreateChannel(1, 0.0f);
  CChannel* v = ch.mPtr->mVoices[0].get();
  EXPECT_FLOAT_EQ(v->ComputeAttenuation({20, 0, 0}), 1.0f);
  ch.SetRange(1.0f, 10.0f);
  EXPECT_FLOAT_EQ(v->ComputeAttenuation({20, 0, 0}), 0.1f);
  EXPECT_FLOAT_EQ(v->ComputeAttenuation({0.5f, 0, 0}), 1.0f);
  ch.SetRange(5.0f, 2.0f);  // ignored
  EXPECT_FLOAT_EQ(v->mMaxDistance, 10.0f);

  // A sound to the left of a listener facing -y is heard on the left only... after the listener moves
  // the voice is re-levelled at its next callback.
  sndSound s = ch.Play(MakeSound(20000, 10000), false, 0.0f);
  s.SetPosition({10, 0, 0});
  Pull(16);
  EXPECT_EQ(s.GetState(), 1u);
  std::vector<s16> b = Pull(16);
  EXPECT_GT(b[0], 0);
  v->mDirty = 0;
  device.SetListenerPosition({0, 0, 0});
  EXPECT_EQ(v->mDirty, 0);  // unchanged: nobody marked
  device.SetListenerPosition({20, 0, 0});
  EXPECT_EQ(v->mDirty, 1);
  b = Pull(16);
  EXPECT_EQ(v->mMixerChannel->mPan, 255u);  // now to the listener's right
}

TEST_F(SoundDeviceTest, APlaybackOutlivingItsVoiceIsNoLongerValid) {
  sndSound s;
  {
    sndChannel ch = device.CreateChannel(1, 0.0f);
    s = ch.Play(MakeSound(441, 1), false, 0.0f);
    EXPECT_TRUE(s.IsValid());
    device.ReleaseVoices();
  }
  EXPECT_FALSE(s.IsValid());
  EXPECT_EQ(s.GetState(), 2u);
  s.SetVolume(0.5f);
  s.Stop();
}

// A device in storage the test owns: when its last reference goes it is destroyed in place, so the
// next one can be built at the very same address.
class CInPlaceDevice : public CDevice {
 public:
  void Destroy() override { this->~CInPlaceDevice(); }
};

TEST_F(SoundDeviceTest, AChannelKnowsWhetherItsVoicesStillPlayOnADevice) {
  sndChannel ch = device.CreateChannel(2, 0.0f);
  ASSERT_TRUE(ch.IsValid());
  EXPECT_TRUE(ch.IsBoundTo(device));
  EXPECT_FALSE(sndChannel().IsBoundTo(device));
  EXPECT_FALSE(ch.IsBoundTo(sndDevice()));
  // Same device, voices released: the channel plays nowhere though the address has not changed.
  device.ReleaseVoices();
  EXPECT_TRUE(ch.IsValid());
  EXPECT_FALSE(ch.IsBoundTo(device));

  // A device that goes and a new one at the same address.
  alignas(16) unsigned char storage[sizeof(CInPlaceDevice)];
  auto make = [&storage] {
    CInPlaceDevice* d = ::new (static_cast<void*>(storage)) CInPlaceDevice();
    d->mMixer = cfg::CreateObject<CMixer>(0);
    EXPECT_TRUE(d->mMixer->Init(CMixer::TFormat{1, 16, 44100}, 4, true, 64));
    return sndDevice(d);
  };
  sndDevice first = make();
  sndChannel old = first.CreateChannel(1, 0.0f);
  ASSERT_TRUE(old.IsValid());
  EXPECT_TRUE(old.IsBoundTo(first));
  EXPECT_FALSE(old.IsBoundTo(device));
  first = sndDevice();
  sndDevice second = make();
  ASSERT_EQ(static_cast<void*>(second.mPtr.get()), static_cast<void*>(storage));
  EXPECT_FALSE(old.IsBoundTo(second));
  EXPECT_TRUE(second.CreateChannel(1, 0.0f).IsBoundTo(second));
  second = sndDevice();
}

TEST_F(SoundDeviceTest, CacheLoadsOncePerFileAndStopsAtItsLimit) {
  sndSoundCache cache = GetSoundCache();
  const qot::io::CFileId ogg(QOZ_TEST_DATA "/snd/tone_mono.ogg");
  sndSoundData a = cache.GetSound(ogg);
  ASSERT_TRUE(a.IsValid());
  EXPECT_NEAR(a.GetDuration(), 0.25f, 0.001f);
  EXPECT_EQ(cache.GetSound(ogg).mPtr, a.mPtr);
  EXPECT_FALSE(cache.GetSound(qot::io::CFileId(QOZ_TEST_DATA "/snd/README.md")).IsValid());
  cache.RemoveSound(a);
  EXPECT_NE(cache.GetSound(ogg).mPtr, a.mPtr);
  sndChannel ch = device.CreateChannel(1, 0.0f);
  EXPECT_TRUE(ch.Play(a, false, 0.0f).IsValid());  // removed, still playable

  for (int i = 0; cache.mPtr->mEntries.size() < CSoundCache::kMaxEntries; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "/nonexistent/s%d.wav", i);
    EXPECT_FALSE(cache.GetSound(qot::io::CFileId(name)).IsValid());
  }
  EXPECT_FALSE(cache.GetSound(ogg).IsValid());
}

}  // namespace
}  // namespace qoz::snd
