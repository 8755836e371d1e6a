#pragma once
// The sound module "snd": one device playing through the software mixer and the audio output, and
// a cache of loaded sounds. Game code works with these counted value handles; an empty handle does
// nothing and answers a neutral value.
#include "numeric/GVec.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/io/CFileId.h"
#include "qot/types.h"
#include "res/resFileId.h"

namespace qoz::qot {
class IModule;
}
namespace qoz::sal {
class CAudioOut;
}

namespace qoz::snd {
class CSoundSystem;
class CDevice;
class CSoundCache;
class CSound;
class CChannelGroup;
class CPlayback;

struct TDeviceStats {
  float renderTime = 0.0f;  // ms in the output's render callback since the previous query
  u32 wholeFrames = 0;
  u32 cutFrames = 0;
  u32 singleFrames = 0;
  u32 mixedStretches = 0;
  u32 silentStretches = 0;
};
}  // namespace qoz::snd

namespace qoz {

class sndSystem {
 public:
  // Out of line: the object's class is the module's own.
  sndSystem();
  explicit sndSystem(snd::CSoundSystem* p);
  sndSystem(const sndSystem& o);
  sndSystem& operator=(const sndSystem& o);
  ~sndSystem();
  bool IsValid() const { return mPtr.get() != nullptr; }
  dtl::CRefPtr<snd::CSoundSystem> mPtr;
};

class sndSoundData {
 public:
  sndSoundData();
  explicit sndSoundData(snd::CSound* p);
  sndSoundData(const sndSoundData& o);
  sndSoundData& operator=(const sndSoundData& o);
  ~sndSoundData();
  // The data is loaded.
  bool IsValid() const;
  // Seconds; 1.0 for an empty handle.
  float GetDuration() const;
  resFileId GetFileId() const;
  dtl::CRefPtr<snd::CSound> mPtr;
};

class sndSound {
 public:
  sndSound();
  explicit sndSound(snd::CPlayback* p);
  sndSound(const sndSound& o);
  sndSound& operator=(const sndSound& o);
  ~sndSound();
  // 0 queued, 1 playing, 2 stopped (also for an empty handle).
  u32 GetState() const;
  // Above 1.0 is ignored; a negative volume mutes.
  void SetVolume(float volume);
  void SetPosition(const GVec3<float>& position);
  // passes: total plays with loop set, 0 for endless.
  void SetLoop(bool loop, s32 passes);
  void Stop();
  bool IsValid() const;
  dtl::CRefPtr<snd::CPlayback> mPtr;
};

class sndDevice;

class sndChannel {
 public:
  sndChannel();
  explicit sndChannel(snd::CChannelGroup* p);
  sndChannel(const sndChannel& o);
  sndChannel& operator=(const sndChannel& o);
  ~sndChannel();
  // Empty when the data is not valid, the channel is paused, or no voice was free soon enough.
  sndSound Play(const sndSoundData& data, bool force, float offset);
  void SetVolume(float volume);
  void SetRange(float minDistance, float maxDistance);
  void SetNonPositional();
  void Pause();
  void Resume();
  bool IsValid() const;
  // The channel's voices play on this device: false once the device released them or went away,
  // even when a later device sits at the same address.
  bool IsBoundTo(const sndDevice& device) const;
  // Play requests refused and requests that replaced a playing sound.
  u32 GetDroppedCount() const;
  u32 GetStolenCount() const;
  dtl::CRefPtr<snd::CChannelGroup> mPtr;
};

class sndDevice {
 public:
  sndDevice();
  explicit sndDevice(snd::CDevice* p);
  sndDevice(const sndDevice& o);
  sndDevice& operator=(const sndDevice& o);
  ~sndDevice();
  sndChannel CreateChannel(u32 voices, float queueTime);
  u32 GetMaxVoices() const;
  void SetListenerPosition(const GVec3<float>& position);
  void SetListenerDirection(const GVec3<float>& direction);
  void SetVolume(float volume);
  void SetMuteThreshold(float threshold);
  void PauseAll();
  void ResumeAll();
  bool GetStats(snd::TDeviceStats& stats);
  void ReleaseVoices();
  bool IsValid() const;
  // The output the device plays through (null for an empty handle).
  sal::CAudioOut* GetOutput() const;
  dtl::CRefPtr<snd::CDevice> mPtr;
};

class sndSoundCache {
 public:
  sndSoundCache();
  explicit sndSoundCache(snd::CSoundCache* p);
  sndSoundCache(const sndSoundCache& o);
  sndSoundCache& operator=(const sndSoundCache& o);
  ~sndSoundCache();
  sndSoundData GetSound(const qot::io::CFileId& id);
  void RemoveSound(const sndSoundData& sound);
  dtl::CRefPtr<snd::CSoundCache> mPtr;
};

// The sounds by file id, as the engine hands them out: the module's cache under the bank's names.
class sndBank {
 public:
  sndBank() = default;
  explicit sndBank(const sndSoundCache& cache) : mCache(cache) {}
  bool IsValid() const { return mCache.mPtr.get() != nullptr; }
  // Loads the file on first request and answers the same data afterwards until released.
  sndSoundData GetSound(const qot::io::CFileId& id) { return mCache.GetSound(id); }
  // Drops the bank's own entry for the sound; whoever holds it keeps it.
  void Release(const sndSoundData& sound) { mCache.RemoveSound(sound); }
  sndSoundCache mCache;
};

namespace snd {
// Empty before the module's Init and after its Shutdown.
sndSystem GetSystem();
sndDevice GetDevice();
sndSoundCache GetSoundCache();
qot::IModule* GetModule();
}  // namespace snd

}  // namespace qoz
