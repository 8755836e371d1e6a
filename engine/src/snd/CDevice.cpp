#include "qot/mem/CreateObjects.h"
#include "qot/modules/IModule.h"
#include "sal/audio_out.h"
#include "snd/SoundObjects.h"
#include "snd/soft/formats/SoundFormats.h"

namespace qoz::snd {

// --- system ------------------------------------------------------------------------------------

CSoundSystem::~CSoundSystem() {
  if (mCache) mCache->mOwner = nullptr;
  if (mDevice) mDevice->mOwner = nullptr;
}

bool CSoundSystem::CreateDevice(u32 kind) {
  if (kind != 0) return false;
  CDevice* d = cfg::CreateObject<CDevice>(0);
  if (!d) return false;
  dtl::CRefPtr<CDevice> hold(d);
  d->mOwner = this;
  if (!d->Init()) return false;
  mDevice = hold;
  return true;
}

bool CSoundSystem::CreateCache() {
  CSoundCache* c = cfg::CreateObject<CSoundCache>(0);
  if (!c) return false;
  c->mOwner = this;
  mCache = c;
  return true;
}

// --- device ------------------------------------------------------------------------------------

void CDeviceBase::PauseAll() {
  for (u32 i = 0; i < mVoices.size(); ++i) mVoices[i]->Pause();
}

void CDeviceBase::ResumeAll() {
  for (u32 i = 0; i < mVoices.size(); ++i) mVoices[i]->Resume();
}

bool CDevice::Init() {
  mVoiceLimit = 32;
  mMixer = cfg::CreateObject<CMixer>(0);
  mOutput = sal::CreateAudioOut();
  if (!mMixer || !mOutput) return false;
  if (!mMixer->Init(*mOutput->GetFormat(), 32, true, 4096)) return false;
  if (mOutput->Open(mMixer->mFormat, mMixer) != 0) return false;
  mOutput->Start();
  return true;
}

CDevice::~CDevice() {
  ReleaseVoices();
  if (mOutput) sal::DestroyAudioOut(mOutput);
  mOutput = nullptr;
  cfg::DestroyObject(0, mMixer);
  mMixer = nullptr;
}

void CDevice::ReleaseVoices() {
  // Channels the game still holds keep their voices, which must no longer reach this device.
  for (u32 i = 0; i < mVoices.size(); ++i) static_cast<CChannel*>(mVoices[i].get())->Detach();
  mVoices.clear();
}

void CDevice::MarkVoicesDirty() {
  for (u32 i = 0; i < mVoices.size(); ++i) mVoices[i]->mDirty = 1;
}

void CDevice::SetVolume(float v) {
  if (v >= 0.0f && v <= 1.0f) mVolume = v;
  if (mMixer) mMixer->SetMasterVolume(static_cast<u8>(static_cast<int>(mVolume * 255)));
}

void CDevice::SetMuteThreshold(float t) {
  if (t >= 0.0f && t <= 1.0f) mMuteThreshold = t;
  if (mMixer) mMixer->SetMuteThreshold(static_cast<u8>(static_cast<int>(mMuteThreshold * 255)));
}

void CDevice::SetListenerDirection(const GVec3<float>& d) {
  if (d == mListenerDirection) return;
  mListenerDirection = d;
  MarkVoicesDirty();
}

void CDevice::SetListenerPosition(const GVec3<float>& p) {
  if (p == mListenerPosition) return;
  mListenerPosition = p;
  MarkVoicesDirty();
}

void CDevice::GetStats(TDeviceStats& stats) {
  stats.renderTime = mOutput ? mOutput->GetRenderTime() : 0.0f;
  TMixerCounters& c = MixerCounters();
  stats.wholeFrames = c.wholeFrames;
  stats.cutFrames = c.cutFrames;
  stats.singleFrames = c.singleFrames;
  stats.mixedStretches = c.mixedStretches;
  stats.silentStretches = c.silentStretches;
  c = TMixerCounters{};
}

// --- sounds and the cache ----------------------------------------------------------------------

CSound::~CSound() { cfg::DestroyObject(0, mData); }

CSound* CSound::Create(CSoundCache* owner, const qot::io::CFileId& id) {
  CMixerData* data = LoadSoundData(id);
  if (!data) return nullptr;
  CSound* s = cfg::CreateObject<CSound>(0);
  if (!s) {
    cfg::DestroyObject(0, data);
    return nullptr;
  }
  s->mOwner = owner;
  s->mData = data;
  s->mDuration = data->mSampleRate ? static_cast<float>(data->mLength) / static_cast<float>(data->mSampleRate) : 0.0f;
  s->mId.SetFileId(id);
  s->mLoaded = 1;
  return s;
}

CSound* CSoundCache::GetSound(const qot::io::CFileId& id) {
  if (mEntries.size() >= kMaxEntries) return nullptr;
  const resFileId key(id);
  auto it = mEntries.find(key);
  if (it == mEntries.end()) it = mEntries.insert(key, dtl::CRefPtr<CSound>()).first;
  if (!it->second) {
    CSound* s = CSound::Create(this, id);
    // The map may not be touched by the load, but look the entry up again rather than trust it.
    it = mEntries.find(key);
    if (s && it != mEntries.end()) it->second = s;
    else if (s) cfg::DestroyObject(0, s);
  }
  return it != mEntries.end() ? it->second.get() : nullptr;
}

void CSoundCache::RemoveSound(const CSound* sound) {
  for (auto it = mEntries.begin(); it != mEntries.end(); ++it) {
    if (it->second.get() == sound) {
      mEntries.erase(it);
      return;
    }
  }
}

// --- module ------------------------------------------------------------------------------------

namespace {

dtl::CRefPtr<CSoundSystem> gSystem;
dtl::CRefPtr<CDevice> gDevice;
dtl::CRefPtr<CSoundCache> gCache;

class CSndModule : public qot::IModule {
 public:
  const char* GetName() override { return "snd"; }
  const char* GetDependencies() override { return ""; }
  int Init() override {
    CSoundSystem* s = cfg::CreateObject<CSoundSystem>(0);
    if (!s) return -1;
    dtl::CRefPtr<CSoundSystem> hold(s);
    if (!s->CreateDevice(0) || !s->CreateCache()) return -1;
    gSystem = hold;
    gDevice = s->mDevice;
    gCache = s->mCache;
    return 0;
  }
  int Shutdown() override {
    gDevice = nullptr;
    gCache = nullptr;
    gSystem = nullptr;
    return 0;
  }
};

}  // namespace
}  // namespace qoz::snd

namespace qoz {

qot::IModule* snd::GetModule() {
  static snd::CSndModule module;
  return &module;
}
sndSystem snd::GetSystem() { return sndSystem(snd::gSystem.get()); }
sndDevice snd::GetDevice() { return sndDevice(snd::gDevice.get()); }
sndSoundCache snd::GetSoundCache() { return sndSoundCache(snd::gCache.get()); }

// --- handles -----------------------------------------------------------------------------------

#define QOZ_SND_HANDLE(H, C)                                  \
  H::H() = default;                                          \
  H::H(snd::C* p) : mPtr(p) {}                               \
  H::H(const H& o) = default;                                \
  H& H::operator=(const H& o) = default;                     \
  H::~H() = default;
QOZ_SND_HANDLE(sndSystem, CSoundSystem)
QOZ_SND_HANDLE(sndSoundData, CSound)
QOZ_SND_HANDLE(sndSound, CPlayback)
QOZ_SND_HANDLE(sndChannel, CChannelGroup)
QOZ_SND_HANDLE(sndDevice, CDevice)
QOZ_SND_HANDLE(sndSoundCache, CSoundCache)
#undef QOZ_SND_HANDLE

bool sndSoundData::IsValid() const { return mPtr && mPtr->mLoaded; }
float sndSoundData::GetDuration() const { return mPtr ? mPtr->mDuration : 1.0f; }
resFileId sndSoundData::GetFileId() const { return mPtr ? mPtr->mId : resFileId(); }

u32 sndSound::GetState() const { return mPtr ? mPtr->mState : 2; }
void sndSound::SetVolume(float volume) {
  if (!mPtr || volume > 1.0f) return;
  mPtr->mVolume = volume;
  if (mPtr->mState == 1 && mPtr->mVoice) mPtr->mVoice->mDirty = 1;
}
void sndSound::SetPosition(const GVec3<float>& position) {
  if (!mPtr) return;
  mPtr->mPosition = position;
  if (mPtr->mState == 1 && mPtr->mVoice) mPtr->mVoice->mDirty = 1;
}
void sndSound::SetLoop(bool loop, s32 passes) {
  if (!mPtr) return;
  mPtr->mLoop = loop ? 1 : 0;
  mPtr->mPasses = passes;
  if (mPtr->mState == 1 && mPtr->mVoice) mPtr->mVoice->mDirty = 1;
}
void sndSound::Stop() {
  if (mPtr && mPtr->mState < 2 && mPtr->mVoice) mPtr->mVoice->Stop(mPtr.get());
}
bool sndSound::IsValid() const {
  return mPtr && mPtr->mSound && mPtr->mSound->mLoaded && mPtr->mVoice && mPtr->mVoice->mValid;
}

sndSound sndChannel::Play(const sndSoundData& data, bool force, float offset) {
  if (!mPtr || !data.IsValid()) return sndSound();
  return sndSound(mPtr->Play(data.mPtr.get(), force, offset));
}
void sndChannel::SetVolume(float volume) {
  if (!mPtr || !(volume >= 0.0f && volume <= 1.0f)) return;
  for (u32 i = 0; i < mPtr->mVoices.size(); ++i) {
    mPtr->mVoices[i]->mVolume = volume;
    mPtr->mVoices[i]->mDirty = 1;
  }
}
void sndChannel::SetRange(float minDistance, float maxDistance) {
  if (!mPtr) return;
  for (u32 i = 0; i < mPtr->mVoices.size(); ++i) mPtr->mVoices[i]->SetRange(minDistance, maxDistance);
}
void sndChannel::SetNonPositional() {
  if (!mPtr) return;
  for (u32 i = 0; i < mPtr->mVoices.size(); ++i) mPtr->mVoices[i]->SetNonPositional();
}
void sndChannel::Pause() {
  if (!mPtr) return;
  for (u32 i = 0; i < mPtr->mVoices.size(); ++i) mPtr->mVoices[i]->Pause();
  mPtr->mPaused = 1;
}
void sndChannel::Resume() {
  if (!mPtr) return;
  for (u32 i = 0; i < mPtr->mVoices.size(); ++i) mPtr->mVoices[i]->Resume();
  mPtr->mPaused = 0;
}
bool sndChannel::IsValid() const { return mPtr && mPtr->mValid; }
bool sndChannel::IsBoundTo(const sndDevice& device) const {
  if (!IsValid() || !device.mPtr || mPtr->mVoices.empty()) return false;
  // A voice forgets its device when the device detaches it, so a voice that still names the device
  // names a live one: no address of a freed device is ever compared.
  for (u32 i = 0; i < mPtr->mVoices.size(); ++i) {
    const snd::CChannel* v = mPtr->mVoices[i].get();
    if (!v->mMixerChannel || v->mDevice != device.mPtr.get()) return false;
  }
  return true;
}
u32 sndChannel::GetDroppedCount() const { return mPtr ? mPtr->mDropped : 0; }
u32 sndChannel::GetStolenCount() const { return mPtr ? mPtr->mStolen : 0; }

sndChannel sndDevice::CreateChannel(u32 voices, float queueTime) {
  if (!mPtr) return sndChannel();
  snd::CDevice* d = mPtr.get();
  if (static_cast<u64>(d->mVoices.size()) + voices > d->mVoiceLimit) return sndChannel();
  snd::CChannelGroup* g = cfg::CreateObject<snd::CChannelGroup>(0);
  if (!g) return sndChannel();
  sndChannel handle(g);
  for (u32 i = 0; i < voices; ++i) {
    snd::CChannel* v = cfg::CreateObject<snd::CChannel>(0);
    if (!v) {
      g->mValid = 0;
      break;
    }
    dtl::CRefPtr<snd::CChannel> hold(v);
    v->Bind(d, d->mMixer ? d->mMixer->GetChannel(d->mVoices.size()) : nullptr);
    d->mVoices.push_back(dtl::CRefPtr<snd::CChannelBase>(v));
    g->mVoices.push_back(hold);
    g->mValid = g->mValid && v->mValid;
  }
  g->mQueueTime = queueTime;
  return g->mValid ? handle : sndChannel();
}
u32 sndDevice::GetMaxVoices() const { return mPtr ? mPtr->mVoiceLimit : 0; }
void sndDevice::SetListenerPosition(const GVec3<float>& p) {
  if (mPtr) mPtr->SetListenerPosition(p);
}
void sndDevice::SetListenerDirection(const GVec3<float>& d) {
  if (mPtr) mPtr->SetListenerDirection(d);
}
void sndDevice::SetVolume(float v) {
  if (mPtr) mPtr->SetVolume(v);
}
void sndDevice::SetMuteThreshold(float t) {
  if (mPtr) mPtr->SetMuteThreshold(t);
}
void sndDevice::PauseAll() {
  if (mPtr) mPtr->PauseAll();
}
void sndDevice::ResumeAll() {
  if (mPtr) mPtr->ResumeAll();
}
bool sndDevice::GetStats(snd::TDeviceStats& stats) {
  if (!mPtr) return false;
  mPtr->GetStats(stats);
  return true;
}
void sndDevice::ReleaseVoices() {
  if (mPtr) mPtr->ReleaseVoices();
}
bool sndDevice::IsValid() const { return mPtr && mPtr->mValid; }
sal::CAudioOut* sndDevice::GetOutput() const { return mPtr ? mPtr->mOutput : nullptr; }

sndSoundData sndSoundCache::GetSound(const qot::io::CFileId& id) {
  return mPtr ? sndSoundData(mPtr->GetSound(id)) : sndSoundData();
}
void sndSoundCache::RemoveSound(const sndSoundData& sound) {
  if (mPtr && sound.IsValid()) mPtr->RemoveSound(sound.mPtr.get());
}

}  // namespace qoz
