#include "anm/CFadeQueue.h"

#include "anm/CAPI.h"
#include "anm/CMemPoolManager.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::anm {
namespace {

int Min(int a, int b) { return a < b ? a : b; }

CMemPoolManager* Pools(u32 generation) {
  CAPI* api = GetAPI();
  return api && IsApiGeneration(generation) ? api->GetPoolManager() : nullptr;
}

TBinderKey KeyOf(const CAnimResRef& animation) {
  return TBinderKey{THeaderNode(animation), animation.IsValid() && animation->IsPose()};
}

s64 LayoutOf(const CBindList<TBindAnim>* binds) {
  return binds && binds->GetTable().HasBody() ? s64(binds->GetTable().GetValues()->GetChangeCounter()) : -1;
}

}  // namespace

// ---- the queue base ----

void CFadeQueueBase::RemoveTimeEvents(s32 playId) {
  for (u32 i = mTimeEvents.size(); i-- > 0;)
    if (mTimeEvents[i].playId == playId) mTimeEvents.erase(mTimeEvents.begin() + i);
}

void CFadeQueueBase::InsertEvent(const TAnimEvent& event) {
  u32 at = 0;
  while (at < mEvents.size() && mEvents[at].time <= event.time) ++at;
  mEvents.insert(mEvents.begin() + at, event);
}

// ---- fade players ----

CFadePlayer::CFadePlayer(s32 playId, const CAnimResRef& animation, const TPlayParams& params, const TFadeParams& fade,
                         CFadePlayer* previous)
    : mPrevious(previous), mBase(previous ? previous->mBase : nullptr), mPlayId(playId) {
  if (previous) {
    const float length = float(previous->mState.clock.GetLength());
    mRamp.Init(fade.startWeight, 0, ToInt(length * fade.fadeLength));
  }
  Init(animation, params);
}

CFadePlayer::CFadePlayer(s32 playId, const CAnimResRef& animation, const TPlayParams& params, CFadeQueueBase* base)
    : mBase(base), mPlayId(playId) {
  Init(animation, params);
}

void CFadePlayer::Init(const CAnimResRef& animation, const TPlayParams& params) {
  SetAnim(animation, params);
  mRoot.Set(animation, params);
  mLastMirror = params.mirror;
  // Whatever the caller asked, a fade player blends its root with the chain's.
  mRootBlend = 1;
  mKey = KeyOf(animation);
  if (mBase) mBase->mBinders.Request(mKey);
}

CFadePlayer::~CFadePlayer() {
  DropPrevious();
  if (mBase) {
    mBase->RemoveTimeEvents(mPlayId);
    mBase->mBinders.Release(mKey);
  }
  if (mSkeleton) mSkeleton->DropRef();
  mSkeleton = nullptr;
}

void CFadePlayer::OnRelease() {
  CAPI* api = GetAPI();
  if (api && api->GetPoolManager()) api->GetPoolManager()->Release(CMemPoolManager::kFadePlayers, this);
}

void CFadePlayer::DropPrevious() {
  CFadePlayer* previous = mPrevious;
  mPrevious = nullptr;
  mRamp = TFadeRamp();
  CAPI* api = GetAPI();
  if (previous && api && api->GetPoolManager())
    api->GetPoolManager()->Release(CMemPoolManager::kFadePlayers, previous);
}

CFadePlayer* CFadePlayer::FindPlay(s32 playId) {
  for (CFadePlayer* p = this; p; p = p->mPrevious)
    if (p->mPlayId == playId) return p;
  return nullptr;
}

void CFadePlayer::Advance(int ms) {
  if (mPrevious) {
    if (mRamp.GetPosition() < mRamp.GetEnd()) {
      mRamp.Advance(ms, mState.params.speed);
      mPrevious->Advance(ms);
    } else {
      DropPrevious();
    }
  }
  CPlayerBase::Advance(ms);
  mRoot.GetState()->params = mState.params;
  mRoot.Advance(ms);
}

int CFadePlayer::GetNextEventTime() {
  int t = kNoTimeLimit;
  if (mState.params.loop) t = Min(t, mState.clock.GetTimeLeft(mState.params.speed));
  if (mPrevious) {
    if (mRamp.GetWeight() < 1) {
      mRamp.SetSpeed(mState.params.speed);
      t = Min(t, ToInt(s64(mRamp.GetEnd()) - mRamp.GetPosition()));
    }
    t = Min(t, mPrevious->GetNextEventTime());
  }
  return t;
}

void CFadePlayer::CollectTimeEvents(int ms) {
  if (mPrevious) mPrevious->CollectTimeEvents(ms);
  if (!mBase) return;
  for (const CFadeQueueBase::TAnimTimeEvent& e : mBase->mTimeEvents) {
    if (e.playId != mPlayId) continue;
    bool watched = false;
    for (const TEventInfo& w : mWatched) watched = watched || w.eventId == e.eventId;
    if (!watched) mWatched.push_back(TEventInfo{e.eventId, e.time});
  }
  for (const TEventInfo& w : mWatched) {
    s64 d = mState.clock.GetTimeTo(w.time, mState.params.speed);
    if (d < 0) {
      if (!mState.params.loop) continue;
      d += mState.clock.GetLength();
    }
    if (d < 0 || d >= ms) continue;
    TAnimEvent event;
    event.eventId = w.eventId;
    event.playId = mPlayId;
    event.time = ToInt(s64(mBase->mTotalTime) + d);
    event.animTime = w.time;
    mBase->InsertEvent(event);
  }
}

bool CFadePlayer::RefreshBinding() {
  bool changed = mPrevious && mPrevious->RefreshBinding();
  if (!mBase) return changed;
  const CBinderManager::TBinding b = mBase->mBinders.GetBinding(mKey);
  const s64 layout = LayoutOf(b.binds);
  const s64 values = b.target.HasBody() ? s64(b.target.GetBody()->mValueCounter) : -1;
  const bool listChanged = !b.binds || !b.binds->GetTable().SharesBodyWith(mBindList.GetTable()) || layout != mLayoutSeen;
  changed = changed || listChanged || values != mValuesSeen;
  if (b.binds) mBindList = *b.binds;
  if (b.skeleton != mSkeleton) {
    if (b.skeleton) b.skeleton->AddRef();
    if (mSkeleton) mSkeleton->DropRef();
    mSkeleton = b.skeleton;
  }
  mDestination = b.target;
  if (listChanged && IsPose() && mSkeleton) {
    // The root's bind pose; a skeleton without elements has none to give.
    const CTransformUtil::TValueSet pose = mSkeleton->View();
    if (pose.positions[0].mCount > 0 && pose.rotations[0].mCount > 0)
      mRoot.SetPoseBase(pose.positions[0].mData[0], pose.rotations[0].mData[0]);
  }
  return changed;
}

bool CFadePlayer::IsSampled() const {
  for (const CFadePlayer* p = this; p; p = p->mPrevious)
    if (p->GetFrame() != p->mLastFrame || p->mState.params.mirror != p->mLastMirror) return false;
  return true;
}

void CFadePlayer::Sample() {
  if (mPrevious) {
    mPrevious->Sample();
    const float w = mRamp.GetWeight();
    if (w > 0) ApplyWeighted(w, mBindList, mDestination, mSkeleton);
  } else if (mDestination.HasBody()) {
    Apply(mDestination, mBindList, GetFrame(), mSkeleton);
  }
  mLayoutSeen = LayoutOf(&mBindList);
  mLastFrame = GetFrame();
  mLastMirror = mState.params.mirror;
}

void CFadePlayer::MarkSampled(s64 valueCounter) {
  for (CFadePlayer* p = this; p; p = p->mPrevious) p->mValuesSeen = valueCounter;
}

anmTransform CFadePlayer::GetRootTransform() {
  if (mPrevious && mRootBlend) return mRoot.BlendRootTransform(mPrevious->GetRootTransform(), mRamp.GetWeight());
  return mRoot.GetRootTransform();
}

void CFadePlayer::TakeRootMotion(anmTransform& out) {
  if (mPrevious && mRootBlend) {
    anmTransform chain;
    mPrevious->TakeRootMotion(chain);
    mRoot.TakeBlendedRootMotion(out, chain, mRamp.GetWeight());
    return;
  }
  mRoot.TakeRootMotion(out);
}

// ---- the queue ----

CFadeQueue::CFadeQueue() {
  CAPI* api = GetAPI();
  mGeneration = api ? api->GetGeneration() : 0;
  mBase.mBinders.SetDelegate(TTargetDelegate(this, &CFadeQueue::GetOutput));
}

CFadeQueue::~CFadeQueue() {
  ClearPending();
  DropChain();
}

void CFadeQueue::OnRelease() { cfg::DestroyObject(0, this); }

CFadeQueueRef CreateFadeQueue() { return CFadeQueueRef(cfg::CreateObject<CFadeQueue>(0)); }

CFadePlayer* CFadeQueue::GetCurrent() const {
  // Players belong to the pools of the API that made them; once it is gone they are too.
  return IsApiGeneration(mGeneration) ? mCurrent : nullptr;
}

void CFadeQueue::SetOutput(const CPropTable& table) {
  if (!table.SharesBodyWith(mBase.mOutput)) mBase.mOutput = table;
}

s32 CFadeQueue::NextId(s32& counter) {
  const s32 id = counter == 0 ? 1 : counter;
  counter = id == 2147483647 ? 1 : id + 1;
  return id;
}

s32 CFadeQueue::Play(const CAnimResRef& animation, const TPlayParams& params, const TFadeParams& fade) {
  const s32 id = NextId(mNextPlayId);
  if (!mTransitions.GetRequests().push_back(CTransQueue::TInfo{animation, params, fade, id})) return 0;
  if (!GetCurrent()) StartNext();
  return id;
}

s32 CFadeQueue::PlayDelayed(const CAnimResRef& animation, const TPlayParams& params, s32 delay) {
  const s32 id = NextId(mNextPlayId);
  return mDelayed.push_back(TDelayAnimInfo{animation, params, delay, id}) ? id : 0;
}

void CFadeQueue::ClearPending() {
  for (const CTransQueue::TInfo& r : mTransitions.GetRequests()) mBase.RemoveTimeEvents(r.playId);
  mTransitions.GetRequests().clear();
}

void CFadeQueue::DropChain() {
  CFadePlayer* current = GetCurrent();
  mCurrent = nullptr;
  if (CMemPoolManager* pools = current ? Pools(mGeneration) : nullptr)
    pools->Release(CMemPoolManager::kFadePlayers, current);
}

void CFadeQueue::StartNext() {
  dtl::svector<CTransQueue::TInfo>& requests = mTransitions.GetRequests();
  if (requests.empty()) return;
  CFadePlayer* current = GetCurrent();
  const CTransQueue::TInfo head = mTransitions.Adjust(requests[0], current ? current->GetState() : nullptr);
  requests.erase(requests.begin());
  CMemPoolManager* pools = Pools(mGeneration);
  if (!pools) return;
  CFadePlayer* player =
      current ? pools->Create<CFadePlayer>(CMemPoolManager::kFadePlayers, head.playId, head.animation, head.play,
                                           head.fade, current)
              : pools->Create<CFadePlayer>(CMemPoolManager::kFadePlayers, head.playId, head.animation, head.play, &mBase);
  if (!player) return;
  mCurrent = player;
  CFadePlayer* p = player;
  for (s32 i = 1; p && i < mBase.mMaxChain; ++i) p = p->GetPrevious();
  if (p) p->DropPrevious();
}

void CFadeQueue::AdvanceDelayed(int ms) {
  for (u32 i = 0; i < mDelayed.size(); ++i) {
    TDelayAnimInfo& d = mDelayed[i];
    if (d.delay > ms) {
      d.delay = ToInt(s64(d.delay) - ms);
      continue;
    }
    const CTransQueue::TInfo request{d.animation, d.params, TFadeParams(), d.playId};
    ClearPending();
    DropChain();
    mTransitions.GetRequests().push_back(request);
    mDelayed.erase(mDelayed.begin() + i);
    return;
  }
}

int CFadeQueue::NextBoundary() {
  CFadePlayer* current = GetCurrent();
  int t = mTransitions.GetTimeToHead(current ? current->GetState() : nullptr);
  if (current) t = Min(t, current->GetNextEventTime());
  for (const TDelayAnimInfo& d : mDelayed) t = Min(t, d.delay);
  return t;
}

int CFadeQueue::GetNextEventTime() { return NextBoundary(); }

void CFadeQueue::Update(int ms) {
  anmTransform discarded;
  Update(ms, discarded);
}

void CFadeQueue::Update(int ms, anmTransform& rootMotion) {
  if (mEventsConsumed) {
    mBase.mEvents.clear();
    mEventsConsumed = 0;
    mBase.mTotalTime = 0;
  }
  CFadePlayer* current = GetCurrent();
  anmTransform acc = anmTransform::Inverse(current ? current->GetRootTransform() : anmTransform::Identity());
  anmTransform step = anmTransform::Identity();
  int remaining = ms;
  // A boundary already passed (a transition point behind a clock that does not loop) is due now, not
  // a step back in time. Each zero-length step starts a waiting play or wraps a clock; a clock that
  // wraps onto its own end (an animation under a millisecond) would never move on, so such steps are
  // bounded by the plays that can start plus a few wraps.
  u32 zeroSteps = mTransitions.GetRequests().size() + mDelayed.size() + 8;
  int d = NextBoundary();
  if (d < 0) d = 0;
  while (remaining >= d) {
    if (d == 0 && zeroSteps-- == 0) break;
    if ((current = GetCurrent())) {
      current->CollectTimeEvents(d);
      current->Advance(d);
    }
    AdvanceDelayed(d);
    if ((current = GetCurrent())) {
      current->TakeRootMotion(step);
      anmTransform::Compose(acc, step);
    }
    StartNext();
    if ((current = GetCurrent())) anmTransform::Compose(acc, anmTransform::Inverse(current->GetRootTransform()));
    mBase.mTotalTime = ToInt(s64(mBase.mTotalTime) + d);
    remaining -= d;
    d = NextBoundary();
    if (d < 0) d = 0;
  }
  if ((current = GetCurrent())) {
    current->CollectTimeEvents(remaining);
    current->Advance(remaining);
  }
  AdvanceDelayed(remaining);
  if ((current = GetCurrent())) {
    current->TakeRootMotion(step);
    anmTransform::Compose(acc, step);
  }
  mBase.mTotalTime = ToInt(s64(mBase.mTotalTime) + remaining);
  rootMotion.position = acc.position;
  rootMotion.rotation = acc.rotation;
  rootMotion.scale = GetCurrent() ? step.scale : anmTransform::Identity().scale;
}

void CFadeQueue::Evaluate() {
  CFadePlayer* current = GetCurrent();
  if (!current) return;
  const bool changed = current->RefreshBinding();
  if (!changed && current->IsSampled()) return;
  current->Sample();
  const CPropTable& destination = current->GetDestination();
  current->MarkSampled(destination.HasBody() ? s64(destination.GetBody()->mValueCounter) : -1);
}

s32 CFadeQueue::AddTimeEvent(s32 playId, s32 time) {
  const s32 id = NextId(mNextEventId);
  return mBase.mTimeEvents.push_back(CFadeQueueBase::TAnimTimeEvent{id, playId, time}) ? id : 0;
}

bool CFadeQueue::IsPlaying(s32 playId) const {
  if (mTransitions.Find(playId) < mTransitions.GetRequests().size()) return true;
  for (const TDelayAnimInfo& d : mDelayed)
    if (d.playId == playId) return true;
  CFadePlayer* current = GetCurrent();
  return current && current->FindPlay(playId);
}

TPlayState* CFadeQueue::GetState() {
  CFadePlayer* current = GetCurrent();
  return current ? current->GetState() : nullptr;
}

void CFadeQueue::RequestBinding(const CAnimResRef& animation) { mBase.mBinders.Request(KeyOf(animation)); }
void CFadeQueue::ReleaseBinding(const CAnimResRef& animation) { mBase.mBinders.Release(KeyOf(animation)); }
void CFadeQueue::FinishBinding(const CAnimResRef& animation) { mBase.mBinders.Finish(KeyOf(animation)); }
bool CFadeQueue::IsBound(const CAnimResRef& animation) const { return mBase.mBinders.IsFinished(KeyOf(animation)); }
bool CFadeQueue::HasBinding(const CAnimResRef& animation) const { return mBase.mBinders.Has(KeyOf(animation)); }

}  // namespace qoz::anm
