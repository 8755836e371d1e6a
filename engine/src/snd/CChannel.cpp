#include <cmath>

#include "qot/mem/CreateObjects.h"
#include "snd/SoundObjects.h"

namespace qoz::snd {

// --- queue lists -------------------------------------------------------------------------------

void CChannelBase::Append(TSoundEntry*& list, TSoundEntry* e) {
  if (!list) {
    e->next = e->prev = e;
    list = e;
    return;
  }
  e->prev = list->prev;
  e->next = list;
  list->prev->next = e;
  list->prev = e;
}

void CChannelBase::Unlink(TSoundEntry*& list, TSoundEntry* e) {
  if (e->next == e) {
    list = nullptr;
  } else {
    e->prev->next = e->next;
    e->next->prev = e->prev;
    if (list == e) list = e->next;
  }
  e->next = e->prev = nullptr;
}

void CChannelBase::FreeEntry(TSoundEntry* e) {
  if (e->playback && e->playback->mVoice) e->playback->mVoice = nullptr;
  cfg::DestroyObject(0, e);
}

void CChannelBase::FreeReleaseList() {
  while (mRelease) {
    TSoundEntry* e = mRelease;
    Unlink(mRelease, e);
    FreeEntry(e);
  }
}

CChannelBase::~CChannelBase() {
  FreeReleaseList();
  while (mQueue) {
    TSoundEntry* e = mQueue;
    Unlink(mQueue, e);
    e->playback->mState = 2;
    FreeEntry(e);
  }
}

// --- base operations (unlocked) ----------------------------------------------------------------

CPlayback* CChannelBase::Play(CSound* sound, float offset, int mode) {
  if (mode == ePlay_IfIdle && mPlaying) return nullptr;
  if (mode == ePlay_Replace) CChannelBase::StopAll();
  CPlayback* p = cfg::CreateObject<CPlayback>(0);
  auto* e = cfg::CreateObject<TSoundEntry>(0);
  if (!p || !e) {
    cfg::DestroyObject(0, p);
    cfg::DestroyObject(0, e);
    return nullptr;
  }
  p->mVoice = this;
  p->mSound = sound;
  p->mState = 0;
  p->mPitch = sound->mDefaultPitch;
  p->mVolume = sound->mDefaultVolume;
  p->mStartOffset = offset;
  e->playback = p;
  Append(mQueue, e);
  ++mCount;
  mDirty = 0;
  FreeReleaseList();
  return p;
}

void CChannelBase::StopAll() {
  mPlaying = 0;
  ResetMixerChannel();
  FreeReleaseList();
  while (mQueue) {
    TSoundEntry* e = mQueue;
    Unlink(mQueue, e);
    e->playback->mState = 2;
    FreeEntry(e);
  }
  mCount = 0;
  mDirty = 0;
}

void CChannelBase::Stop(CPlayback* playback) {
  FreeReleaseList();
  if (!mQueue || !playback) return;
  if (playback->mState == 1 && mQueue->playback == playback) {
    ResetMixerChannel();
    TSoundEntry* e = mQueue;
    Unlink(mQueue, e);
    playback->mState = 2;
    FreeEntry(e);
    --mCount;
    mPlaying = 0;
    return;
  }
  TSoundEntry* e = mQueue;
  for (s32 i = 0; i < mCount && e; ++i, e = e->next) {
    if (e->playback == playback) {
      Unlink(mQueue, e);
      playback->mState = 2;
      FreeEntry(e);
      --mCount;
      return;
    }
    if (e->next == mQueue) break;
  }
}

void CChannelBase::SetRange(float minDistance, float maxDistance) {
  if (0.0f < minDistance && minDistance < maxDistance) {
    mMinDistance = minDistance;
    mMaxDistance = maxDistance;
  }
}

double CChannelBase::FullTime(const CPlayback& p) const {
  if (p.mPitch == 0.0f || !p.mSound) return 0.0;
  double t = p.mSound->mDuration / p.mPitch;
  if (p.mLoop) t *= p.mPasses == 0 ? 1000.0 : p.mPasses;
  return t;
}

float CChannelBase::ComputeAttenuation(const GVec3<float>& position) const {
  const GVec3<float> l = mDevice ? mDevice->mListenerPosition : GVec3<float>{0.0f, 0.0f, 0.0f};
  const GVec3<float> d = position - l;
  float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (!(dist > mMinDistance)) dist = mMinDistance;
  if (dist > mMaxDistance) dist = mMaxDistance;
  return dist > 0.0f ? mMinDistance / dist : 1.0f;
}

float CChannelBase::ComputePan(const GVec3<float>& position, const GVec3<float>& listener,
                               const GVec3<float>& direction) {
  if (position.x == 0.0f && position.y == 0.0f && position.z == 0.0f) return 0.0f;
  const float dx = position.x - listener.x, dy = position.y - listener.y;
  const float h = std::sqrt(dx * dx + dy * dy);
  // Straight above or below the listener: centred rather than a division by zero.
  if (!(h > 0.0f)) return 0.0f;
  const GVec3<float>& D = direction;
  const float cx = dy * D.z, cy = -dx * D.z, cz = dx * D.y - dy * D.x;
  const float m = std::sqrt(cx * cx + cy * cy + cz * cz) / h;
  float c = -D.y;
  c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
  float a = std::acos(c);
  if (D.x < 0.0f) a = -a;
  const float s = dx * std::cos(a) + dy * std::sin(a);
  float p = s > 0.0f ? -m : m;
  // A direction that is not a unit vector gives |p| above 1: keep it a pan.
  if (!(p == p)) return 0.0f;
  return p < -1.0f ? -1.0f : (p > 1.0f ? 1.0f : p);
}

// --- the software voice ------------------------------------------------------------------------

bool CChannel::Bind(CDevice* device, CMixerChannel* mixerChannel) {
  mDevice = device;
  mMixerChannel = mixerChannel;
  if (!mixerChannel) {
    mValid = 0;
    return false;
  }
  TOutputLock lock(device);
  mixerChannel->SetEndDelegate(CMixerChannel::TEndDelegate(this, &CChannel::OnMixerChannelEnd));
  return true;
}

CChannel::~CChannel() { Detach(); }

void CChannel::Detach() {
  if (!mMixerChannel) return;
  TOutputLock lock(mDevice);
  CChannelBase::StopAll();
  mMixerChannel->SetEndDelegate({});
  mMixerChannel = nullptr;
  mDevice = nullptr;
}

void CChannel::ResetMixerChannel() {
  if (mMixerChannel) mMixerChannel->Reset();
}

CPlayback* CChannel::Play(CSound* sound, float offset, int mode) {
  TOutputLock lock(mDevice);
  return CChannelBase::Play(sound, offset, mode);
}

void CChannel::StopAll() {
  TOutputLock lock(mDevice);
  CChannelBase::StopAll();
}

void CChannel::Stop(CPlayback* playback) {
  TOutputLock lock(mDevice);
  CChannelBase::Stop(playback);
}

void CChannel::Pause() {
  TOutputLock lock(mDevice);
  mPaused = 1;
  if (mMixerChannel) mMixerChannel->mPaused = 1;
}

void CChannel::Resume() {
  TOutputLock lock(mDevice);
  mPaused = 0;
  if (mMixerChannel) mMixerChannel->mPaused = 0;
}

double CChannel::GetRemainingTime() {
  TOutputLock lock(mDevice);
  double t = 0.0;
  TSoundEntry* e = mQueue;
  for (s32 i = 0; e && i < mCount; ++i, e = e->next) {
    if (i == 0 && mPlaying && mMixerChannel) t += mMixerChannel->GetRemainingMs() / 1000.0;
    else t += FullTime(*e->playback);
    if (e->next == mQueue) break;
  }
  return t;
}

double CChannel::GetCurrentRemaining() {
  TOutputLock lock(mDevice);
  return mPlaying && mQueue && mMixerChannel ? mMixerChannel->GetRemainingMs() / 1000.0 : 0.0;
}

double CChannel::GetCurrentElapsed() {
  TOutputLock lock(mDevice);
  return mPlaying && mQueue && mMixerChannel ? mMixerChannel->GetElapsedMs() / 1000.0 : 0.0;
}

void CChannel::Levels(const CPlayback& p, float& volume, float& pan) const {
  float g = 1.0f;
  pan = 0.0f;
  if (!mNonPositional && mDevice) {
    g = ComputeAttenuation(p.mPosition);
    pan = ComputePan(p.mPosition, mDevice->mListenerPosition, mDevice->mListenerDirection);
  }
  volume = g * p.mVolume * mVolume;
}

void CChannel::StartFirst() {
  if (!mQueue || !mMixerChannel) return;
  CPlayback& p = *mQueue->playback;
  float v, pan;
  Levels(p, v, pan);
  mMixerChannel->Play(p.mSound ? p.mSound->mData : nullptr, v, p.mStartOffset, pan, p.mPitch == 0.0f ? 1.0f : p.mPitch);
  p.mState = 1;
  mDirty = 0;
  mPlaying = 1;
}

void CChannel::ApplyChanges() {
  if (!mDirty || !mMixerChannel || !mQueue) return;
  CPlayback& p = *mQueue->playback;
  float v, pan;
  Levels(p, v, pan);
  mMixerChannel->Update(v, pan, p.mPitch == 0.0f ? 1.0f : p.mPitch);
  mDirty = 0;
}

int CChannel::OnMixerChannelEnd() {
  if (!mMixerChannel) return 0;
  u32 rem = mMixerChannel->GetRemainingMs();
  if (mQueue && rem == 0) {
    CPlayback& p = *mQueue->playback;
    if (p.mState != 1) {
      StartFirst();
      return mCount != 0;
    }
    if (!p.mLoop || p.mPasses == 1) {
      mMixerChannel->Reset();
      TSoundEntry* e = mQueue;
      Unlink(mQueue, e);
      --mCount;
      p.mState = 2;
      // Freed by the main thread's next Play, Stop or StopAll.
      Append(mRelease, e);
      mPlaying = 0;
      StartFirst();
      return mCount != 0;
    }
    if (p.mPasses > 1) {
      --p.mPasses;
      mDirty = 1;
    }
    mMixerChannel->Restart(p.mStartOffset);
    rem = mMixerChannel->GetRemainingMs();
  }
  if (rem != 0) ApplyChanges();
  else StartFirst();
  return mCount != 0;
}

// --- groups ------------------------------------------------------------------------------------

CPlayback* CChannelGroup::Play(CSound* sound, bool force, float offset) {
  if (!sound || !sound->mLoaded || mPaused || mVoices.size() == 0) return nullptr;
  CChannel* best = nullptr;
  double bestTime = 0.0;
  for (u32 i = 0; i < mVoices.size(); ++i) {
    const double t = mVoices[i]->GetRemainingTime();
    if (!best || t < bestTime) {
      best = mVoices[i].get();
      bestTime = t;
    }
  }
  if (mQueueTime >= 0.0 && bestTime <= mQueueTime) return best->Play(sound, offset, CChannelBase::ePlay_Append);
  if (force) {
    ++mStolen;
    return best->Play(sound, offset, CChannelBase::ePlay_Replace);
  }
  ++mDropped;
  return nullptr;
}

}  // namespace qoz::snd
