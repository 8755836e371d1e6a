#include "Entities/CAnimator.h"

#include <climits>
#include <cmath>

#include "Entities/AnimatorMessages.h"
#include "Entities/CAnimDesc.h"
#include "Entities/CAnimation.h"
#include "Entities/CAnimationDetector.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityMessages.h"
#include "Game/CChannel.h"
#include "Level/LevelMessages.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

namespace {

template <class T>
void Destroy(T* object) {
  if (object) cfg::DestroyObject(0, object);
}

// A rate that would stop an animation or divide effect times by nothing plays at natural speed.
float SaneRate(float rate) { return (std::isfinite(rate) && rate > 0.0f) ? rate : 1.0f; }

// The play rate that carries an animation's root over the entity's speed (units per tick).
float RateForSpeed(const CAnimation* animation, float speed) {
  const s32 frames = CAnimationResolver::FrameCount(animation);
  // An animation without resource or shorter than a tick has no distance per frame.
  const float d = frames > 0 ? animation->rootDistance / float(frames) : 0.0f;
  return d > 0.0f ? SaneRate(speed / d) : 1.0f;
}

// Truncated to a tick count; one past any count a tick counter reaches when it does not fit (a rate
// near nothing stretches an effect's time or a loop that far).
s32 Ticks(float ticks) {
  if (!(ticks < 2147483648.0f)) return INT_MAX;
  return ticks > -2147483648.0f ? s32(ticks) : INT_MIN;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CAnimationResolver

void CAnimationResolver::TData::SetMode(const TName& name, bool on, bool sticky) {
  if (on) {
    if (sticky) mStickyMode = name;
    if (!mModes.contains(name)) {
      mModes.insert(mModes.begin(), name);
      mModesChanged = true;
    }
  } else {
    if (mStickyMode == name) mStickyMode = TName();
    for (u32 i = 0; i < mModes.size(); ++i) {
      if (mModes[i] != name) continue;
      mModes.erase(mModes.begin() + i);
      mModesChanged = true;
      break;
    }
  }
  if (!mStickyMode.IsEmpty() && (mModes.empty() || mModes[0] != mStickyMode)) {
    for (u32 i = mModes.size(); i-- > 0;)
      if (mModes[i] == mStickyMode) mModes.erase(mModes.begin() + i);
    mModes.insert(mModes.begin(), mStickyMode);
  }
}

CAnimationResolver::CAnimationResolver(s32 entityId, s32 layer, CChannel* channel)
    : mLayer(layer),
      mChannel(channel),
      mEffectInstances(cfg::CreateObject<TEffectsInstances>(0)),
      mModes(cfg::CreateObject<TData>(0)) {
  mModes->mEntityId = entityId;
  mModes->mModes.push_back(TName("default"));
}

CAnimationResolver::~CAnimationResolver() {
  CancelEffects();
  Destroy(mEffectInstances);
  Destroy(mModes);
}

s32 CAnimationResolver::FrameCount(const CAnimation* animation) {
  if (!animation) return 0;
  const float frames = float(animation->GetLength()) / 1000.0f * float(kTicksPerSecond);
  return s32(frames);
}

CAnimationsTable::TName CAnimationResolver::CurrentName() const {
  return mCurrent && mCurrent->GetName() ? TName(mCurrent->GetName()) : TName();
}

CAnimation* CAnimationResolver::Find(const TName& name) const {
  if (!mTable || name.IsEmpty()) return nullptr;
  return mTable->FindAnimation(name.c_str(), mModes->mModes.data(), mModes->mModes.size());
}

const CAnimationsTable::TEffects* CAnimationResolver::Effects(const TName& name) const {
  if (!mTable || name.IsEmpty()) return nullptr;
  return mTable->GetEffects(name.c_str(), mModes->mModes.data(), mModes->mModes.size());
}

void CAnimationResolver::SetTable(CAnimationsTable* table) {
  if (table != mTable) {
    mTable = table;
    mCurrentEvent = -1;
    mCurrent = nullptr;
    mFramesLeft = -1;
    mPlayId = -1;
    mRate = 1.0f;
    mFrameCounter = 0;
    mCurrentEffects = nullptr;
    mEffectInstances->clear();
  }
  if (!mTable) return;
  const TName idle(mTable->GetIdleName() ? mTable->GetIdleName() : "");
  CAnimation* animation = Find(idle);
  if (!animation) return;
  WeakPtr<CAnimationResolver> self(this);
  CancelEffects();
  if (!self.Get()) return;
  mFramesLeft = animation->IsLooping() ? -1 : FrameCount(animation);
  mPlayId = mPlayCounter++;
  mCurrentEvent = ANIM_EVENT_IDLE;
  mCurrent = animation;
  mSpeed = -1.0f;
  mEndless = animation->IsLooping();
  mRate = 1.0f;
  mFrameCounter = 0;
  mCurrentEffects = Effects(idle);
  TMsgSetAnimation msg;
  msg.mEvent = ANIM_EVENT_IDLE;
  msg.mAnimation = animation;
  msg.mLayer = mLayer;
  msg.mSpeed = 1.0f;
  msg.mLoop = animation->IsLooping();
  mChannel->SendMessage(msg);
}

void CAnimationResolver::SetMode(const char* name, bool on, bool sticky) {
  mModes->SetMode(TName(name ? name : ""), on, sticky);
}

void CAnimationResolver::ComputePlayRate(const CAnimation* animation, s32 frames, float speed, float* rate,
                                         s32* count) const {
  *rate = 1.0f;
  if (speed > 0.0f) {
    *rate = RateForSpeed(animation, speed);
    *count = animation->IsLooping() ? -1 : FrameCount(animation);
  } else if (frames >= 1) {
    // 64-bit: a frame count from a message may be as large as it likes.
    const s64 ms = s64(frames) * 1000 / kTicksPerSecond;
    *rate = SaneRate(float(animation->GetLength()) / float(ms));
    *count = frames;
  } else {
    *count = animation->IsLooping() ? -1 : FrameCount(animation);
  }
}

void CAnimationResolver::ChangeSpeed(float speed) {
  TMsgSetAnimSpeed msg;
  msg.mAnimation = mCurrent;
  msg.mLayer = mLayer;
  msg.mSpeed = RateForSpeed(mCurrent, speed);
  mChannel->SendMessage(msg);
}

void CAnimationResolver::Start(s32 event, CAnimation* next, s32 frames, float speed, float blend) {
  float rate = 1.0f;
  s32 n = -1;
  ComputePlayRate(next, frames, speed, &rate, &n);
  if (next->IsBlend()) blend = float(n) / float(kTicksPerSecond);
  const TName nextName(next->GetName() ? next->GetName() : "");
  const CAnimationsTable::TEffects* effects = Effects(nextName);
  TMsgSetAnimation msg;
  msg.mEvent = event;
  msg.mAnimation = next;
  msg.mLayer = mLayer;
  msg.mSpeed = rate;
  msg.mLoop = next->IsLooping();
  msg.mBlendTime = blend;
  msg.mFrames = n;
  // Whoever hears the start may end the entity, and this resolver with it.
  WeakPtr<CAnimationResolver> self(this);
  mChannel->SendMessage(msg);
  if (!self.Get()) return;
  CancelEffects();
  if (!self.Get()) return;
  mPlayId = mPlayCounter++;
  mCurrentEvent = event;
  mCurrent = next;
  mFramesLeft = n;
  mSpeed = speed;
  mEndless = next->IsLooping() && n == -1;
  mRate = rate;
  mFrameCounter = 0;
  mCurrentEffects = effects;
}

void CAnimationResolver::PlayEvent(s32 event, s32 frames, float speed) {
  if (!mTable || !mCurrent) return;
  const TName current = CurrentName();
  CAnimation* next = nullptr;
  float blend = 0.0f;
  bool linked = true;
  if (event == mCurrentEvent) {
    if (!mModes->mModesChanged) {
      if (speed != mSpeed) return ChangeSpeed(speed);
      if (speed > 0.0f) return;
    } else {
      CAnimation* same = Find(current);
      if (!same) {
        if (speed != mSpeed) ChangeSpeed(speed);
        return;
      }
      if (same == mCurrent) {
        if (speed != mSpeed) return ChangeSpeed(speed);
        next = Find(mTable->FindLink(current, event, nullptr).target);
        if (!next) return;
      } else {
        next = same;
      }
      linked = false;
    }
  }
  if (linked) {
    const CAnimationsTable::TLinkNode link = mTable->FindLink(current, event, &blend);
    next = Find(link.target);
    if (!next) return;
  } else {
    blend = mTable->GetBlendTime(current, TName(next->GetName() ? next->GetName() : ""));
  }
  Start(event, next, frames, speed, blend);
}

void CAnimationResolver::Update() {
  if (!mTable) return;
  WeakPtr<CAnimationResolver> self(this);
  if (!mCurrent || (!mEndless && mFramesLeft < 0)) {
    PlayEvent(ANIM_EVENT_FINISHED, -1, -1.0f);
    if (!self.Get() || !mCurrent) return;
  }
  if (mFramesLeft >= 0) --mFramesLeft;
  // Whoever hears a launch may end the entity, or give this layer another table.
  for (u32 i = 0; mCurrentEffects && i < mCurrentEffects->size(); ++i) {
    const CAnimationsTable::TAnimEffect& effect = (*mCurrentEffects)[i];
    if (mFrameCounter != Ticks(effect.time / mRate * float(kTicksPerSecond))) continue;
    const char* name = effect.name;
    TMsgGetEntityZonePos zone;
    zone.mEntityId = -1;
    zone.mZone = ZONE_TORSO;
    mChannel->SendMessage(zone);
    if (!self.Get()) return;
    TMsgLaunchEffect launch;
    launch.mName = name;
    launch.mPosition = zone.mFound ? zone.mPosition : GVec3<float>();
    launch.mEntityId = mModes->mEntityId;
    mChannel->SendMessage(launch);
    if (!self.Get()) return;
    if (launch.mInstance != -1) mEffectInstances->push_back(u32(launch.mInstance));
  }
  if (!mCurrent) return;
  ++mFrameCounter;
  if (mEndless && mFrameCounter >= Ticks(float(mCurrent->GetLength()) / mRate / 1000.0f * float(kTicksPerSecond)))
    mFrameCounter = 0;
}

void CAnimationResolver::CancelEffects() {
  // Each instance leaves the list before it is cancelled: a receiver may cancel the rest itself
  // (hiding the entity) or end the entity, whose resolvers then cancel what is left as they go.
  WeakPtr<CAnimationResolver> self(this);
  while (!mEffectInstances->empty()) {
    TMsgCancelEffect msg;
    msg.mInstance = s32((*mEffectInstances)[0]);
    mEffectInstances->erase(mEffectInstances->begin());
    mChannel->SendMessage(msg);
    if (!self.Get()) return;
  }
}

// ---------------------------------------------------------------------------------------------
// CAnimator

CAnimator::CAnimator() : mDetectors(cfg::CreateObject<TDetectorsList>(0)) {}

CAnimator::~CAnimator() {
  for (CAnimationResolver*& resolver : mResolvers) {
    Destroy(resolver);
    resolver = nullptr;
  }
  for (u32 i = 0; i < mDetectors->size(); ++i) CAnimationDetector::Destroy((*mDetectors)[i]);
  Destroy(mDetectors);
}

bool CAnimator::Init(CEntity* entity) {
  mEntity = entity;
  if (!entity) return false;
  CChannel& channel = entity->mChannel;
  channel.RegisterCallback<TMsgUpdateAnimator>(this, &CAnimator::OnMsgUpdateAnimator);
  channel.RegisterCallback<TMsgSetAnimTable>(this, &CAnimator::OnMsgSetAnimTable);
  channel.RegisterCallback<TMsgSetAnimMode>(this, &CAnimator::OnMsgSetAnimMode);
  channel.RegisterCallback<TMsgEnableAnimator>(this, &CAnimator::OnMsgEnableAnimator);
  channel.RegisterCallback<TMsgSetVisible>(this, &CAnimator::OnMsgSetVisible);
  channel.RegisterCallback<TMsgAddAnimationDetectors>(this, &CAnimator::OnMsgAddAnimationDetectors);
  channel.RegisterCallback<TMsgRemoveAnimationDetectors>(this, &CAnimator::OnMsgRemoveAnimationDetectors);

  const CAnimDesc* desc = entity->mDescription ? entity->mDescription->GetAnimDesc(entity->GetType()) : nullptr;
  if (!desc) return true;
  if (desc->GetDetectors()) {
    TMsgAddAnimationDetectors add;
    add.mAnim = desc;
    OnMsgAddAnimationDetectors(&add);
  }
  for (s32 layer = 0; layer < 2; ++layer) {
    resFileId file;
    desc->GetLayerFile(layer, &file);
    CreateResolver(entity->mId, layer, &channel, file);
  }
  TMsgSetAnimTable table;
  table.mAnim = desc;
  channel.SendMessage(table);
  return true;
}

void CAnimator::CreateResolver(s32 entityId, s32 layer, CChannel* channel, const resFileId& layerFile) {
  if (layer != 0 && layer != 1) return;
  Destroy(mResolvers[layer]);
  mResolvers[layer] = cfg::CreateObject<CAnimationResolver>(0, cfg::TMemoryMonitorInfo(), entityId, layer, channel);
  if (!layerFile.IsEmpty() && channel) {
    TMsgCreateAnimLayer msg;
    msg.mLayer = layer;
    msg.mFile = layerFile;
    channel->SendMessage(msg);
  }
}

void CAnimator::OnMsgUpdateAnimator(const TMsgUpdateAnimator*) {
  if (!mEnabled) return;
  // What the resolvers send may end the entity, and this animator with it: the tick ends there.
  WeakPtr<CAnimator> self(this);
  for (s32 layer = 0; layer < 2; ++layer) {
    if (mResolvers[layer]) mResolvers[layer]->Update();
    if (!self.Get()) return;
  }
  // Detectors removed by what the events start wait for the walk's end (see the removal).
  ++mWalks;
  for (u32 i = 0; i < mDetectors->size(); ++i) {
    CAnimationDetector* detector = (*mDetectors)[i];
    if (detector->mKind == -1) continue;
    detector->Update();
    if (detector->mEvent == -1) continue;
    const s32 event = detector->mEvent, frames = detector->mFrames;
    const float speed = detector->mSpeed;
    detector->mEvent = -1;
    for (s32 layer = 0; layer < 2; ++layer) {
      if (mResolvers[layer]) mResolvers[layer]->PlayEvent(event, frames, speed);
      if (!self.Get()) return;
    }
  }
  if (--mWalks == 0) {
    for (u32 i = mDetectors->size(); i-- > 0;) {
      if ((*mDetectors)[i]->mKind != -1) continue;
      CAnimationDetector* detector = (*mDetectors)[i];
      mDetectors->erase(mDetectors->begin() + i);
      CAnimationDetector::Destroy(detector);
    }
  }
  for (CAnimationResolver* resolver : mResolvers)
    if (resolver) resolver->ClearModesChanged();
}

void CAnimator::OnMsgSetAnimTable(const TMsgSetAnimTable* msg) {
  if (!msg->mAnim) return;
  WeakPtr<CAnimator> self(this);
  for (s32 layer = 0; layer < 2 && self.Get(); ++layer) {
    CAnimationsTable* table = msg->mAnim->GetAnimationsTable(layer);
    if (table && mResolvers[layer] && table != mResolvers[layer]->GetTable()) mResolvers[layer]->SetTable(table);
  }
}

void CAnimator::OnMsgSetAnimMode(const TMsgSetAnimMode* msg) {
  if (msg->mMode && !*msg->mMode) return;
  for (CAnimationResolver* resolver : mResolvers)
    if (resolver) resolver->SetMode(msg->mMode, msg->mEnter, msg->mFlag);
}

void CAnimator::OnMsgEnableAnimator(const TMsgEnableAnimator* msg) { mEnabled = msg->mEnabled; }

void CAnimator::OnMsgSetVisible(const TMsgSetVisible* msg) {
  if (msg->mVisible) return;
  WeakPtr<CAnimator> self(this);
  for (s32 layer = 0; layer < 2 && self.Get(); ++layer)
    if (mResolvers[layer]) mResolvers[layer]->CancelEffects();
}

void CAnimator::OnMsgAddAnimationDetectors(const TMsgAddAnimationDetectors* msg) {
  const CAnimDesc::TDetectors* names = msg->mAnim ? msg->mAnim->GetDetectors() : nullptr;
  if (!names || !mEntity) return;
  for (u32 i = 0; i < names->size(); ++i) {
    const s32 kind = CAnimationDetector::GetKindByName((*names)[i].c_str());
    if (kind < 0) continue;
    if (CAnimationDetector* detector = CAnimationDetector::Create(mEntity, kind)) mDetectors->push_back(detector);
  }
}

void CAnimator::OnMsgRemoveAnimationDetectors(const TMsgRemoveAnimationDetectors* msg) {
  const CAnimDesc::TDetectors* names = msg->mAnim ? msg->mAnim->GetDetectors() : nullptr;
  if (!names) return;
  for (u32 i = 0; i < names->size(); ++i) {
    const s32 kind = CAnimationDetector::GetKindByName((*names)[i].c_str());
    if (kind < 0) continue;
    for (u32 j = 0; j < mDetectors->size(); ++j) {
      if ((*mDetectors)[j]->mKind != kind) continue;
      CAnimationDetector* detector = (*mDetectors)[j];
      if (mWalks > 0) {
        // During the tick's walk: no kind any more, so neither asked again nor found again; the
        // walk's end destroys it, and the others keep their places meanwhile.
        detector->mKind = -1;
        break;
      }
      mDetectors->erase(mDetectors->begin() + j);
      CAnimationDetector::Destroy(detector);
      break;
    }
  }
}

}  // namespace qoz::game
