#pragma once
// Fade queues: a sequence of animations played on one output table, each new one fading in over the
// ones before it, with delayed plays, time events and the root motion of the animated character. Each
// animation in play is a fade player from the fade-player pool; the players form a chain from the newest
// (the queue's current player) to the oldest, at most three long.
#include "anm/CAnimPlayer.h"
#include "anm/CRootPlayer.h"
#include "anm/CTransQueue.h"
#include "anm/anmTransform.h"

namespace qoz {

// One reported event of a fade queue.
struct TAnimEvent {
  enum : s32 { kTimeEvent = 2 };
  s32 type = kTimeEvent;
  s32 eventId = 0;
  s32 playId = 0;
  s32 time = 0;      // milliseconds since the events were last cleared
  s32 animTime = 0;  // the event's time in the animation
};

}  // namespace qoz

namespace qoz::anm {

class CFadePlayer;

// What the fade players see of their queue.
class CFadeQueueBase {
 public:
  struct TAnimTimeEvent {
    s32 eventId = 0;
    s32 playId = 0;
    s32 time = 0;
  };

  CPropTable mOutput;
  s32 mMaxChain = 3;
  dtl::svector<TAnimTimeEvent> mTimeEvents;
  dtl::svector<TAnimEvent> mEvents;  // sorted by time
  s32 mTotalTime = 0;
  CBinderManager mBinders;

  void RemoveTimeEvents(s32 playId);
  // Before the first event with a later time: equal times keep their order of insertion.
  void InsertEvent(const TAnimEvent& event);
};

class CFadePlayer : public CPlayerBase {
 public:
  struct TEventInfo {
    s32 eventId = 0;
    s32 time = 0;
  };

  // Fades in over the previous player, which it then owns.
  CFadePlayer(s32 playId, const CAnimResRef& animation, const TPlayParams& params, const TFadeParams& fade,
              CFadePlayer* previous);
  CFadePlayer(s32 playId, const CAnimResRef& animation, const TPlayParams& params, CFadeQueueBase* base);
  ~CFadePlayer() override;

  void Advance(int ms);
  void CollectTimeEvents(int ms);
  // Milliseconds to the next loop end or fade end in the chain; kNoTimeLimit when none.
  int GetNextEventTime();
  // Refreshes the bindings of the chain, the oldest first; true when any of them changed.
  bool RefreshBinding();
  // True when every player of the chain stands at the frame and mirror flag it sampled last.
  bool IsSampled() const;
  void Sample();
  // Every player of the chain takes the destination's value counter after a whole pass.
  void MarkSampled(s64 valueCounter);
  anmTransform GetRootTransform();
  void TakeRootMotion(anmTransform& out);
  void DropPrevious();
  // Forgets the previous chain without releasing it (the pools are going down and free every player).
  void DetachPrevious() { mPrevious = nullptr; }
  CFadePlayer* FindPlay(s32 playId);

  CFadePlayer* GetPrevious() const { return mPrevious; }
  s32 GetPlayId() const { return mPlayId; }
  const TFadeRamp& GetRamp() const { return mRamp; }
  CRootPlayer& GetRootPlayer() { return mRoot; }
  const CPropTable& GetDestination() const { return mDestination; }

 protected:
  void OnRelease() override;

 private:
  void Init(const CAnimResRef& animation, const TPlayParams& params);

  CFadePlayer* mPrevious = nullptr;  // owned
  TFadeRamp mRamp;
  CFadeQueueBase* mBase = nullptr;
  dtl::svector<TEventInfo> mWatched;
  s32 mPlayId = 0;
  CRootPlayer mRoot;
  CBindList<TBindAnim> mBindList;
  CSkeletonData* mSkeleton = nullptr;  // counted
  CPropTable mDestination;
  s64 mLayoutSeen = -1;
  s64 mValuesSeen = -1;
  float mLastFrame = -1.0f;
  u8 mLastMirror = 0;
  u8 mRootBlend = 1;
  TBinderKey mKey;
};

class CFadeQueue {
 public:
  struct TDelayAnimInfo {
    CAnimResRef animation;
    TPlayParams params;
    s32 delay = 0;
    s32 playId = 0;
  };

  CFadeQueue();
  virtual ~CFadeQueue();
  CFadeQueue(const CFadeQueue&) = delete;
  CFadeQueue& operator=(const CFadeQueue&) = delete;

  void AddRef() { ++mRefCount; }
  void DropRef() {
    if (--mRefCount <= 0) OnRelease();
  }
  s32 GetRefCount() const { return mRefCount; }

  void SetOutput(const CPropTable& table);
  CPropTable GetOutput() { return mBase.mOutput; }
  void SetTargetDelegate(const TTargetDelegate& target) { mBase.mBinders.SetDelegate(target); }

  s32 Play(const CAnimResRef& animation, const TPlayParams& params, const TFadeParams& fade);
  s32 PlayDelayed(const CAnimResRef& animation, const TPlayParams& params, s32 delay);
  void Stop() {
    ClearPending();
    DropChain();
  }
  void ClearPending();
  void DropChain();
  void Update(int ms);
  void Update(int ms, anmTransform& rootMotion);
  void Evaluate();
  int GetNextEventTime();
  s32 AddTimeEvent(s32 playId, s32 time);
  bool IsPlaying(s32 playId) const;

  void RequestBinding(const CAnimResRef& animation);
  void ReleaseBinding(const CAnimResRef& animation);
  void FinishBinding(const CAnimResRef& animation);
  bool IsBound(const CAnimResRef& animation) const;
  bool HasBinding(const CAnimResRef& animation) const;

  // The state of the newest player; null when idle.
  TPlayState* GetState();

  // The events of the updates since they were last consumed; SetEventsConsumed lets the next update
  // start a new list.
  const TAnimEvent* GetEvents() const { return mBase.mEvents.data(); }
  u32 GetEventCount() const { return mBase.mEvents.size(); }
  void SetEventsConsumed() { mEventsConsumed = 1; }

  CFadePlayer* GetCurrent() const;
  CTransQueue& GetTransQueue() { return mTransitions; }
  const dtl::svector<TDelayAnimInfo>& GetDelayed() const { return mDelayed; }
  CFadeQueueBase& GetBase() { return mBase; }

 protected:
  // Destroys the queue and gives its memory back.
  virtual void OnRelease();

 private:
  s32 NextId(s32& counter);
  void StartNext();
  void AdvanceDelayed(int ms);
  int NextBoundary();

  s32 mRefCount = 0;
  CFadeQueueBase mBase;
  CTransQueue mTransitions;
  CFadePlayer* mCurrent = nullptr;  // owned; belongs to the pools of mGeneration
  u8 mEventsConsumed = 1;
  s32 mNextPlayId = 0;
  s32 mNextEventId = 0;
  dtl::svector<TDelayAnimInfo> mDelayed;
  u32 mGeneration = 0;
};

// A counted handle to a fade queue.
class CFadeQueueRef {
 public:
  CFadeQueueRef() = default;
  explicit CFadeQueueRef(CFadeQueue* queue) : mQueue(queue) {
    if (mQueue) mQueue->AddRef();
  }
  CFadeQueueRef(const CFadeQueueRef& o) : CFadeQueueRef(o.mQueue) {}
  ~CFadeQueueRef() { Release(); }
  CFadeQueueRef& operator=(const CFadeQueueRef& o) {
    if (o.mQueue) o.mQueue->AddRef();
    Release();
    mQueue = o.mQueue;
    return *this;
  }
  void Release() {
    CFadeQueue* q = mQueue;
    mQueue = nullptr;
    if (q) q->DropRef();
  }
  CFadeQueue* Get() const { return mQueue; }
  CFadeQueue* operator->() const { return mQueue; }
  bool IsValid() const { return mQueue != nullptr; }

 private:
  CFadeQueue* mQueue = nullptr;
};

// A new fade queue held by the handle (empty when memory ran out).
CFadeQueueRef CreateFadeQueue();

}  // namespace qoz::anm
