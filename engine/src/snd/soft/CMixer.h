#pragma once
// The software mixer: up to 32 channels read PCM data at their own rates through 48.16 positions
// and add into a 32-bit accumulation buffer, clamped after every addition; Render converts to the
// output format. Integer arithmetic only once a channel has been set up.
#include "qot/dtl/delegate.h"
#include "qot/types.h"
#include "sal/audio_out.h"
#include "snd/soft/CMixerData.h"

namespace qoz::snd {

class CMixer;

class CMixerChannel {
 public:
  using TEndDelegate = dtl::delegate<int()>;

  // volume 0..1 (after attenuation), pan -1..1, pitch (1 unchanged), offset in seconds.
  void Play(CMixerData* data, float volume, float offset, float pan, float pitch);
  void Update(float volume, float pan, float pitch);
  void Restart(float offset);
  void Reset();
  void SetEndDelegate(const TEndDelegate& d) { mEndDelegate = d; }
  u32 GetRemainingMs() const;
  u32 GetElapsedMs() const;
  void ComputeGains();
  // Frames mixed into the first n frames of accum (two i32 per frame).
  u32 Mix(s32* accum, u32 n, bool interpolate);

  CMixerData* mData = nullptr;
  u32 mVolume = 0;
  u32 mPan = 0;
  float mPitch = 1.0f;
  CMixer* mMixer = nullptr;
  u64 mPosition = 0;
  u32 mRate = 0;
  u32 mStep = 0;
  u32 mLeftGain = 0;
  u32 mRightGain = 0;
  u8 mPaused = 0;
  u8 mEnded = 0;
  TEndDelegate mEndDelegate;

 private:
  u32 MixStretch(s32* accum, u32 m, bool interpolate);
  void SetPosition(float offset);
  void SetLevels(float volume, float pan, float pitch);
};

struct TMixerCounters {
  u32 wholeFrames;    // frames of stretches that fitted the window whole
  u32 cutFrames;      // frames of stretches cut at the window end
  u32 singleFrames;   // stretches cut down to one frame
  u32 mixedStretches; // stretches mixed with a non-zero gain
  u32 silentStretches;
};
// Process-wide; the audio thread counts, the device statistics read and reset (approximate).
TMixerCounters& MixerCounters();

class CMixer : public sal::IAudioSource {
 public:
  using TFormat = sal::CAudioOut::TFormat;

  CMixer() = default;
  CMixer(const CMixer&) = delete;
  CMixer& operator=(const CMixer&) = delete;
  ~CMixer() override;

  bool Init(const TFormat& format, u32 channels, bool interpolate, u32 frames);
  void Render(void* out, u32 frames) override;
  void SetMasterVolume(u8 volume);
  void SetMuteThreshold(u8 threshold);
  CMixerChannel* GetChannel(u32 index) { return index < mChannelCount ? &mChannels[index] : nullptr; }
  u32 GetChannelCount() const { return mChannelCount; }
  const TFormat& GetFormat() const { return mFormat; }
  bool IsReady() const { return mNotReady == 0; }

  TFormat mFormat{0, 0, 0};
  u8 mInterpolate = 0;
  u8 mNotReady = 1;
  u8 mMasterVolume = 255;
  u8 mMuteThreshold = 0;

 private:
  void Convert(void* out, u32 n);
  void ReleaseAll();

  CMixerChannel* mChannels = nullptr;
  u32 mChannelCount = 0;
  s32* mAccum = nullptr;
  u32 mAccumFrames = 0;
};

}  // namespace qoz::snd
