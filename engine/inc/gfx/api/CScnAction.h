#pragma once
// A named, parameterised operation on a scene that sequences and triggers run: play or stop an
// animation, load, unload or enable groups, change node flags, move or switch cameras, set up a
// physics character. An action holds its parameter table with every default and up to four bound
// functions; a description naming the action gives values for some parameters and inherits the
// rest. The resource manager makes the built-in actions and finds them by name.
#include "numeric/GVec.h"
#include "numeric/TQuaternion.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/any.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/vector.h"
#include "qot/ptable/CPropTable.h"
#include "qot/strings/HashString.h"
#include "qot/tasks/CTaskQueue.h"

namespace qoz {
class gfxAnimation;
class gfxScene;
class gfxScnCam;
}  // namespace qoz

namespace qoz::gfx {

class CScene;
class CScnAnimPlayer;

// The "Entity" value of scene actions: a group (kind 0) or a camera (kind 1) by name; any other kind
// addresses nothing.
struct CScnAnimEntity {
  static constexpr s32 kGroup = 0;
  static constexpr s32 kCamera = 1;
  qot::HashStringNS mName;
  s32 mKind = kGroup;

  bool operator==(const CScnAnimEntity& o) const { return mName == o.mName && mKind == o.mKind; }
};

class CScnAction : public dtl::CRefCount {
 public:
  using TConstRef = dtl::CRefPtrConst<CScnAction>;
  using TExecute = dtl::delegate<bool(gfxScene, const qot::HashStringNS&, const CPropTable&, dtl::any&)>;
  using TPrepare = dtl::delegate<bool(gfxScene, const qot::HashStringNS&, const CPropTable&, qotTaskQueue&)>;
  using TIsReady = dtl::delegate<bool(gfxScene, const qot::HashStringNS&, const CPropTable&)>;
  using TUndo = dtl::delegate<bool(gfxScene, const qot::HashStringNS&, const CPropTable&, const dtl::any&)>;
  using TUpdate = dtl::delegate<bool(gfxScene, const qot::HashStringNS&, const CPropTable&, int)>;
  using TEnd = dtl::delegate<void(gfxScene, const qot::HashStringNS&, const CPropTable&, dtl::any&)>;

  CScnAction(const qot::HashStringNS& name, const TExecute& execute, const TPrepare& prepare,
             const TIsReady& isReady, const TUndo& undo, const CPropTable& parameters,
             const TUpdate& update = TUpdate(), const TEnd& end = TEnd())
      : mName(name), mExecute(execute), mPrepare(prepare), mIsReady(isReady), mUndo(undo), mUpdate(update),
        mEnd(end), mParameters(parameters.Clone()) {}

  const qot::HashStringNS& GetName() const { return mName; }
  const TExecute& GetExecute() const { return mExecute; }
  const TPrepare& GetPrepare() const { return mPrepare; }
  const TIsReady& GetIsReady() const { return mIsReady; }
  const TUndo& GetUndo() const { return mUndo; }
  // Called while an instance stays pending in a playing shot, and when it is let go.
  const TUpdate& GetUpdate() const { return mUpdate; }
  const TEnd& GetEnd() const { return mEnd; }
  // The defaults; an instance read from a description works on a deep copy (CPropTable::Clone).
  const CPropTable& GetParameters() const { return mParameters; }

 private:
  qot::HashStringNS mName;
  TExecute mExecute;
  TPrepare mPrepare;
  TIsReady mIsReady;
  TUndo mUndo;
  TUpdate mUpdate;
  TEnd mEnd;
  CPropTable mParameters;
};

// One configured use of an action: the action (none when the description named a kind nobody
// registered), its whole parameter table and the state its operations keep between calls.
class CScnActionInstance : public dtl::CRefCount {
 public:
  using TRef = dtl::CRefPtr<CScnActionInstance>;
  CScnActionInstance() = default;
  ~CScnActionInstance() override;

  // The kind's name; empty without an action.
  qot::HashStringNS GetKindName() const { return mAction ? mAction->GetName() : qot::HashStringNS(); }
  bool Execute(CScene* scene);
  bool Undo(CScene* scene);
  void End(CScene* scene);
  // Same action and parameter tables of the same size whose values are equal key by key.
  bool operator==(const CScnActionInstance& o) const;

  CScnAction::TConstRef mAction;
  CPropTable mParams;
  dtl::any mState;
  bool mActive = true;
  bool mEndWithReference = true;
};

// An action instance fired when an animation reaches its time; the slot mask tells which of the
// two animations of what its "SetAnimation" starts it follows (bit 0 slot 1, bit 1 slot 2).
class CScnEvent : public CScnActionInstance {
 public:
  using TRef = dtl::CRefPtr<CScnEvent>;
  s32 mSlotMask = 3;
  s32 mTime = 0;
};
using TScnEvents = dtl::vector<CScnEvent::TRef>;

// The common base of triggers and shots: named actions run in order against the owning scene. The
// scene owns its lists; a list only points back at it and is told when the scene lets it go.
class CScnActionList : public dtl::CRefCount {
 public:
  CScnActionList(const qot::HashStringNS& name, CScene* scene);
  ~CScnActionList() override;

  virtual void AddAction(const CScnActionInstance::TRef& action);
  virtual void RemoveAction(u32 index);
  // Ends every active instance that ends with its reference and has an End operation.
  virtual void EndActions();

  CScnActionInstance::TRef GetAction(u32 index) const;
  u32 GetActionCount() const { return mActions.size(); }
  // Runs the preparation first when it was started and has not finished; stops executing at the
  // first failure (the rest are only marked active).
  bool ExecuteActions();
  // Every Undo runs, also after a failure.
  bool UndoActions();
  // One preparation queue at a time, named after the list.
  bool StartPreparation();
  // An instance without an action is never ready.
  bool AreActionsReady() const;

  const qot::HashStringNS& GetName() const { return mName; }
  CScene* GetScene() const { return mScene; }
  void ForgetScene() { mScene = nullptr; }
  const qotTaskQueue& GetPreparationQueue() const { return mPreparation; }

  // The preparation step as a task of the list's queue.
  void Prepare();

 protected:
  void DropPreparation();

  qot::HashStringNS mName;
  CScene* mScene;
  dtl::vector<CScnActionInstance::TRef> mActions;
  qotTaskQueue mPreparation;
};

class CScnTrigger : public CScnActionList {
 public:
  using CScnActionList::CScnActionList;
};

// One step of a sequence: an action list whose length is that of its reference animation, one of
// the animations its "SetAnimation" instances start. Events of those instances fire as the
// animations they follow pass their times.
class CScnShot : public CScnActionList {
 public:
  using TAnimRef = dtl::CRefPtr<CScnAnimPlayer>;

  CScnShot(const qot::HashStringNS& name, CScene* scene);
  ~CScnShot() override;

  void AddAction(const CScnActionInstance::TRef& action) override;
  void RemoveAction(u32 index) override;
  // Stops and lets go of every driven animation, then ends the actions.
  void EndActions() override;
  void End() { EndActions(); }

  void SetReference(const CScnAnimEntity& entity);
  const CScnAnimEntity& GetReference() const { return mReference; }
  // Finds the animations the "SetAnimation" instances drive and collects their events by time.
  void Rebuild();
  // Executes the actions and sets every driven animation to the start time; true when they all
  // succeeded and the shot has a reference animation.
  bool Start(float speed, s32 startTime);
  void SetSpeed(float speed);
  // Undoes the events already passed and the actions.
  bool Rewind();
  // Moves the shot to a time of its reference animation, firing the events on the way.
  void Seek(s32 time);
  // Fires the events whose animations went past their times since the last look.
  void FireEvents();

  bool IsDirty() const { return mDirty; }
  void MarkDirty() { mDirty = true; }
  bool IsSimple() const { return mSimple; }
  bool HasReference() const;
  // The reference animation's state; an empty getter without one.
  s32 GetReferenceTime() const;
  s32 GetReferenceLength() const;
  s32 GetReferenceTimeLeft(float direction) const;
  bool IsReferenceFinished() const;
  u32 GetDrivenCount() const { return mDriven.size(); }
  const TScnEvents& GetEvents() const { return mEvents; }

 private:
  struct TWatch {
    CScnEvent::TRef event;
    TAnimRef animation;
    s32 last = 0;
    bool fired = false;
  };
  void Watch(const CScnEvent::TRef& event, const TAnimRef& animation);

  CScnAnimEntity mReference;
  TAnimRef mReferenceAnim;
  dtl::vector<TAnimRef> mDriven;
  TScnEvents mEvents;
  dtl::vector<TWatch> mWatches;
  bool mDirty = true;
  bool mSimple = true;
};

// A scripted row of shots played one after another, forwards or backwards, once or in a loop.
class CScnSequence : public dtl::CRefCount {
 public:
  using TShotRef = dtl::CRefPtr<CScnShot>;
  CScnSequence(const qot::HashStringNS& name, CScene* scene);
  ~CScnSequence() override;

  CScnShot* AddShot(const qot::HashStringNS& name, const CScnAnimEntity& reference);
  void RemoveShot(u32 index);
  s32 FindShot(const qot::HashStringNS& name) const;
  CScnShot* GetShot(u32 index) const { return index < mShots.size() ? mShots[index].get() : nullptr; }
  u32 GetShotCount() const { return mShots.size(); }
  bool SetLoop(bool loop) {
    mLoop = loop;
    return true;
  }
  bool IsLooping() const { return mLoop; }
  void Invalidate();
  bool StartPreparation();
  // Plays from shot `start` at `offset` into it; the shots before it are run through to their ends.
  bool Play(float speed, s32 start, s32 offset);
  void Update(s32 elapsedMs);
  // When playing or forced: rewinds and ends the shots played, back to the first, not playing.
  bool Stop(bool force);

  bool IsPlaying() const { return mPlaying; }
  const qot::HashStringNS& GetName() const { return mName; }
  CScene* GetScene() const { return mScene; }
  void ForgetScene();
  u32 GetCurrent() const { return mCurrent; }
  float GetSpeed() const { return mSpeed; }
  u32 GetPendingCount(u32 shot) const { return shot < mPending.size() ? mPending[shot].size() : 0; }

 private:
  void Advance();
  bool Next(s32 leftover);
  bool StartShot(float speed, s32 startTime);
  void DropEndingPending(u32 shot);

  qot::HashStringNS mName;
  CScene* mScene;
  dtl::vector<TShotRef> mShots;
  dtl::vector<dtl::vector<CScnActionInstance::TRef>> mPending;
  u32 mCurrent = 0;
  bool mPlaying = false;
  bool mLoop = false;
  float mSpeed = 1.0f;
  float mRequestedSpeed = 1.0f;
  // The current shot's time left after the last update or start.
  s32 mLeft = 0;
};

// The built-in actions' functions. Every Undo does nothing: "InitPhyCharacter"'s answers true, the
// others false.
bool ExecuteSetAnimation(gfxScene, const qot::HashStringNS&, const CPropTable&, dtl::any&);
bool PrepareSetAnimation(gfxScene, const qot::HashStringNS&, const CPropTable&, qotTaskQueue&);
bool IsSetAnimationReady(gfxScene, const qot::HashStringNS&, const CPropTable&);
bool Undo_Set_Stop_Animation(gfxScene, const qot::HashStringNS&, const CPropTable&, const dtl::any&);
bool ExecuteLoadGroup(gfxScene, const qot::HashStringNS&, const CPropTable&, dtl::any&);
bool PrepareLoadGroup(gfxScene, const qot::HashStringNS&, const CPropTable&, qotTaskQueue&);
bool IsLoadGroupReady(gfxScene, const qot::HashStringNS&, const CPropTable&);
bool UndoLoadGroup(gfxScene, const qot::HashStringNS&, const CPropTable&, const dtl::any&);
bool ExecuteUnloadGroup(gfxScene, const qot::HashStringNS&, const CPropTable&, dtl::any&);
bool UndoUnloadGroup(gfxScene, const qot::HashStringNS&, const CPropTable&, const dtl::any&);
bool ExecuteStopAnimation(gfxScene, const qot::HashStringNS&, const CPropTable&, dtl::any&);
bool ExecuteSetAnimSpeed(gfxScene, const qot::HashStringNS&, const CPropTable&, dtl::any&);
bool UndoSetAnimSpeed(gfxScene, const qot::HashStringNS&, const CPropTable&, const dtl::any&);
bool ExecuteSetFlags(gfxScene, const qot::HashStringNS&, const CPropTable&, dtl::any&);
bool UndoSetFlags(gfxScene, const qot::HashStringNS&, const CPropTable&, const dtl::any&);
bool ExecuteEnableGroup(gfxScene, const qot::HashStringNS&, const CPropTable&, dtl::any&);
bool UndoEnableGroup(gfxScene, const qot::HashStringNS&, const CPropTable&, const dtl::any&);
bool ExecuteSetActiveCamera(gfxScene, const qot::HashStringNS&, const CPropTable&, dtl::any&);
bool UndoSetActiveCamera(gfxScene, const qot::HashStringNS&, const CPropTable&, const dtl::any&);
bool ExecuteSetTransform(gfxScene, const qot::HashStringNS&, const CPropTable&, dtl::any&);
bool UndoSetTransform(gfxScene, const qot::HashStringNS&, const CPropTable&, const dtl::any&);
bool ExecuteSetCameraProperties(gfxScene, const qot::HashStringNS&, const CPropTable&, dtl::any&);
bool UndoSetCameraProperties(gfxScene, const qot::HashStringNS&, const CPropTable&, const dtl::any&);
bool ExecuteInitPhyCharacter(gfxScene, const qot::HashStringNS&, const CPropTable&, dtl::any&);
bool UndoInitPhyCharacter(gfxScene, const qot::HashStringNS&, const CPropTable&, const dtl::any&);

// What the actions need of the application above the graphics module: its active camera and its
// current scene. The application installs it and clears it when it shuts down.
struct TScnActionHost {
  dtl::delegate<void(const gfxScnCam&)> setActiveCamera;
  dtl::delegate<gfxScene()> currentScene;
};
void SetScnActionHost(const TScnActionHost& host);
const TScnActionHost& GetScnActionHost();
// The application's current scene; empty without a host.
gfxScene CurrentScene();

// What the application's animation event dispatcher offers scene events: a call when a playing
// entry of an animation reaches a time, a call on every update, and its update itself (a shot that
// stops its animations lets the dispatcher see them stopped at once). The dispatcher installs it
// while it runs; without it the events of a "SetAnimation" run outside a sequence do not fire.
struct TScnEventDispatch {
  using TTimeCall = dtl::delegate<void(const gfxAnimation&, s32, dtl::any*)>;
  using TTickCall = dtl::delegate<bool(const gfxAnimation&, s32, dtl::any*)>;
  dtl::delegate<s32(const gfxAnimation&, s32, s32, const TTimeCall&, const dtl::any&)> addTimeEvent;
  dtl::delegate<bool(const gfxAnimation&, const TTickCall&, const dtl::any&)> addTickCallback;
  dtl::delegate<void(u32)> update;
};
void SetScnEventDispatch(const TScnEventDispatch& dispatch);
const TScnEventDispatch& GetScnEventDispatch();
// The dispatcher's calls for a scene event (payload: the event, CScnEvent::TRef): executed at its
// time, then, when its action has an Update, updated every tick while it answers true; End runs
// when the Update answers false, or when the animation's player is gone and the event ends with
// its reference.
void OnScnEventTime(const gfxAnimation& animation, s32 entry, dtl::any* payload);
bool OnScnEventTick(const gfxAnimation& animation, s32 elapsed, dtl::any* payload);
// While alive, the "SetAnimation" actions executed leave their events to the shot that runs them.
class CShotEventsScope {
 public:
  CShotEventsScope();
  ~CShotEventsScope();
  CShotEventsScope(const CShotEventsScope&) = delete;
  CShotEventsScope& operator=(const CShotEventsScope&) = delete;
};
// The slot 1 and slot 2 animations of what an entity (and, for a group, an object of it) addresses,
// made on first use; false when the named group or object is missing.
bool GetEntityAnimations(CScene* scene, const CScnAnimEntity& entity, const qot::HashStringNS& object,
                         CScnAnimPlayer* out[2]);

// Builds the eleven built-in actions, in their order, and hands each to store.
void MakeBuiltInActions(const dtl::delegate<void(const CScnAction::TConstRef&)>& store);
bool IsBuiltInAction(const qot::HashStringNS& name);
// A fresh built-in action of that name (empty for another name): descriptions read without a
// graphics manager (a headless level) still place every parameter of the built-in kinds.
CScnAction::TConstRef MakeBuiltInAction(const qot::HashStringNS& name);

}  // namespace qoz::gfx
