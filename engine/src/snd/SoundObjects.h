#pragma once
// The sound module's objects behind the handles of snd/snd.h. Every object is counted and made
// through the engine allocator; the voices run their mixer callback on the audio thread inside the
// output's lock and never free memory there.
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/map.h"
#include "qot/dtl/vector.h"
#include "snd/snd.h"
#include "snd/soft/CMixer.h"

namespace qoz::snd {

class CChannelBase;
class CDevice;

class CSoundSystem : public dtl::CRefCount {
 public:
  ~CSoundSystem() override;
  // Kind 0, the software device, is the only kind.
  bool CreateDevice(u32 kind);
  bool CreateCache();
  dtl::CRefPtr<CDevice> mDevice;
  dtl::CRefPtr<CSoundCache> mCache;
};

class CDeviceBase : public dtl::CRefCount {
 public:
  virtual void SetVolume(float v) = 0;
  virtual void SetMuteThreshold(float t) = 0;
  virtual void SetListenerDirection(const GVec3<float>&) {}
  virtual void SetListenerPosition(const GVec3<float>&) {}
  GVec3<float> GetListenerDirection() const { return mListenerDirection; }
  GVec3<float> GetListenerPosition() const { return mListenerPosition; }
  void PauseAll();
  void ResumeAll();
  virtual void GetStats(TDeviceStats& stats) = 0;

  CSoundSystem* mOwner = nullptr;
  u8 mValid = 1;
  GVec3<float> mListenerPosition{0.0f, 0.0f, 0.0f};
  GVec3<float> mListenerDirection{0.0f, -1.0f, 0.0f};
  float mVolume = 1.0f;
  float mMuteThreshold = 0.0f;
  u32 mVoiceLimit = 20;
  dtl::vector<dtl::CRefPtr<CChannelBase>> mVoices;
};

class CDevice : public CDeviceBase {
 public:
  ~CDevice() override;
  bool Init();
  void SetVolume(float v) override;
  void SetMuteThreshold(float t) override;
  void SetListenerDirection(const GVec3<float>& d) override;
  void SetListenerPosition(const GVec3<float>& p) override;
  void GetStats(TDeviceStats& stats) override;
  void ReleaseVoices();
  void MarkVoicesDirty();

  CMixer* mMixer = nullptr;
  sal::CAudioOut* mOutput = nullptr;
};

// Holds the output's lock for a scope; nothing is locked without an output.
class TOutputLock {
 public:
  explicit TOutputLock(CDevice* d) : mOut(d ? d->mOutput : nullptr) { mLocked = mOut && mOut->Lock() == 1; }
  ~TOutputLock() {
    if (mLocked) mOut->Unlock();
  }
  TOutputLock(const TOutputLock&) = delete;
  TOutputLock& operator=(const TOutputLock&) = delete;

 private:
  sal::CAudioOut* mOut;
  bool mLocked;
};

class CSoundBase : public dtl::CRefCount {
 public:
  resFileId mId;
};

class CSound : public CSoundBase {
 public:
  ~CSound() override;
  // Null when the file did not load.
  static CSound* Create(CSoundCache* owner, const qot::io::CFileId& id);

  CSoundCache* mOwner = nullptr;
  float mDuration = 0.0f;
  float mDefaultPitch = 1.0f;
  float mDefaultVolume = 1.0f;
  u8 mLoaded = 0;
  CMixerData* mData = nullptr;
};

class CSoundCache : public dtl::CRefCount {
 public:
  static constexpr u32 kMaxEntries = 1024;
  CSound* GetSound(const qot::io::CFileId& id);
  void RemoveSound(const CSound* sound);

  CSoundSystem* mOwner = nullptr;
  dtl::map<resFileId, dtl::CRefPtr<CSound>> mEntries;
};

class CPlayback : public dtl::CRefCount {
 public:
  CChannelBase* mVoice = nullptr;  // not counted; cleared when the voice drops the playback
  dtl::CRefPtr<CSound> mSound;
  u32 mState = 2;
  GVec3<float> mPosition{0.0f, 0.0f, 0.0f};
  float mPitch = 1.0f;
  float mVolume = 1.0f;
  u8 mLoop = 0;
  s32 mPasses = 0;
  float mStartOffset = 0.0f;
};

class CChannelBase : public dtl::CRefCount {
 public:
  struct TSoundEntry {
    TSoundEntry* next = nullptr;
    TSoundEntry* prev = nullptr;
    dtl::CRefPtr<CPlayback> playback;
  };
  enum EPlayMode { ePlay_Append = 0, ePlay_Replace = 1, ePlay_IfIdle = 2 };

  ~CChannelBase() override;
  virtual void ResetMixerChannel() = 0;
  virtual CPlayback* Play(CSound* sound, float offset, int mode);
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual void StopAll();
  virtual void Stop(CPlayback* playback);
  void SetRange(float minDistance, float maxDistance);
  void SetNonPositional() { mNonPositional = 1; }
  virtual double GetRemainingTime() = 0;
  virtual double GetCurrentRemaining() = 0;
  virtual double GetCurrentElapsed() = 0;

  float ComputeAttenuation(const GVec3<float>& position) const;
  static float ComputePan(const GVec3<float>& position, const GVec3<float>& listener, const GVec3<float>& direction);

  CDevice* mDevice = nullptr;  // not counted; cleared when the device goes
  TSoundEntry* mQueue = nullptr;    // circular; the first entry plays
  TSoundEntry* mRelease = nullptr;  // circular; finished on the audio thread
  s32 mCount = 0;
  u8 mValid = 1;
  u8 mPlaying = 0;
  u8 mPaused = 0;
  volatile u8 mDirty = 0;
  u8 mNonPositional = 0;
  float mVolume = 1.0f;
  float mMinDistance = 1.0f;
  float mMaxDistance = 1.0f;

 protected:
  static void Append(TSoundEntry*& list, TSoundEntry* e);
  static void Unlink(TSoundEntry*& list, TSoundEntry* e);
  void FreeReleaseList();
  // Drops an entry's playback on the main thread.
  static void FreeEntry(TSoundEntry* e);
  double FullTime(const CPlayback& p) const;
};

class CChannel : public CChannelBase {
 public:
  ~CChannel() override;
  bool Bind(CDevice* device, CMixerChannel* mixerChannel);
  void ResetMixerChannel() override;
  CPlayback* Play(CSound* sound, float offset, int mode) override;
  void Pause() override;
  void Resume() override;
  void StopAll() override;
  void Stop(CPlayback* playback) override;
  double GetRemainingTime() override;
  double GetCurrentRemaining() override;
  double GetCurrentElapsed() override;
  // The device is going: stop everything and let go of the mixer channel.
  void Detach();
  // Audio thread, inside the output's lock: 1 when the mixer should go on filling the block.
  int OnMixerChannelEnd();

  CMixerChannel* mMixerChannel = nullptr;

 private:
  void StartFirst();
  void ApplyChanges();
  void Levels(const CPlayback& p, float& volume, float& pan) const;
};

class CChannelGroup : public dtl::CRefCount {
 public:
  CPlayback* Play(CSound* sound, bool force, float offset);

  u8 mValid = 1;
  u8 mPaused = 0;
  double mQueueTime = 0.0;
  dtl::vector<dtl::CRefPtr<CChannel>> mVoices;
  u32 mDropped = 0;
  u32 mStolen = 0;
};

}  // namespace qoz::snd
