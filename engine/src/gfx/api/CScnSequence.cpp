// Shots and sequences: a shot runs its actions when it starts and lasts as long as its reference
// animation; a sequence plays its shots one after another and carries left-over time into the next.
#include <algorithm>
#include <climits>
#include <cmath>

#include "anm/PlayClock.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnAction.h"
#include "gfx/api/CScnAnimPlayer.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::gfx {

namespace {

using HS = qot::HashStringNS;

bool IsBuiltInSimple(const CScnActionInstance& a) {
  static const char* const kKinds[] = {"SetAnimation", "LoadGroup",      "UnloadGroup",     "StopAnimation",
                                       "SetAnimSpeed", "SetFlags",       "EnableGroup",     "SetActiveCamera",
                                       "SetTransform", "SetCameraProperties"};
  if (!a.mAction) return false;
  for (const char* k : kKinds)
    if (a.mAction->GetName() == HS(k)) return true;
  return false;
}

anm::TStateGetter Info(const CScnShot::TAnimRef& a) { return a ? gfxAnimation(a.get()).GetInfo() : anm::TStateGetter(); }

}  // namespace

// ---- shots ----

CScnShot::CScnShot(const qot::HashStringNS& name, CScene* scene) : CScnActionList(name, scene) {}

CScnShot::~CScnShot() {
  mDriven.free_mem();
  mEvents.free_mem();
  mWatches.free_mem();
}

void CScnShot::AddAction(const CScnActionInstance::TRef& action) {
  CScnActionList::AddAction(action);
  mDirty = true;
}

void CScnShot::RemoveAction(u32 index) {
  CScnActionList::RemoveAction(index);
  mDirty = true;
}

void CScnShot::SetReference(const CScnAnimEntity& entity) {
  if (mReference == entity) return;
  mReference = entity;
  mDirty = true;
}

void CScnShot::Watch(const CScnEvent::TRef& event, const TAnimRef& animation) {
  TWatch w;
  w.event = event;
  w.animation = animation;
  mWatches.push_back(w);
}

void CScnShot::Rebuild() {
  mDriven.clear();
  mEvents.clear();
  mWatches.clear();
  mReferenceAnim.reset();
  mSimple = true;
  for (const CScnActionInstance::TRef& a : mActions) {
    mSimple = mSimple && IsBuiltInSimple(*a);
    if (!a->mAction || a->mAction->GetName() != HS("SetAnimation")) continue;
    const CScnAnimEntity* entity = a->mParams.FindValue<CScnAnimEntity>(HS("Entity"));
    if (!entity) continue;
    const HS* object = a->mParams.FindValue<HS>(HS("Object"));
    CScnAnimPlayer* anims[2] = {nullptr, nullptr};
    if (entity->mKind == CScnAnimEntity::kGroup) {
      CScnGrp* group = mScene ? mScene->FindGroup(entity->mName) : nullptr;
      if (!group) continue;
      // A named object that is missing stops the rebuild: the shot stays dirty.
      if (object && !object->IsEmpty() && !group->FindObject(*object, 0)) return;
    }
    if (!GetEntityAnimations(mScene, *entity, object ? *object : HS(), anims)) continue;
    u32 added = 0;
    for (CScnAnimPlayer* p : anims)
      if (p && mDriven.push_back(TAnimRef(p))) ++added;
    if (*entity == mReference) mReferenceAnim = TAnimRef(anims[0] ? anims[0] : anims[1]);
    if (!added) continue;
    if (const TScnEvents* events = a->mParams.FindValue<TScnEvents>(HS("Events"))) {
      for (const CScnEvent::TRef& e : *events) {
        if (!e || !mEvents.push_back(e)) continue;
        if ((e->mSlotMask & 1) && anims[0]) Watch(e, TAnimRef(anims[0]));
        if ((e->mSlotMask & 2) && anims[1]) Watch(e, TAnimRef(anims[1]));
      }
    }
  }
  std::stable_sort(mEvents.begin(), mEvents.end(),
                   [](const CScnEvent::TRef& x, const CScnEvent::TRef& y) { return x->mTime < y->mTime; });
  std::stable_sort(mWatches.begin(), mWatches.end(),
                   [](const TWatch& x, const TWatch& y) { return x.event->mTime < y.event->mTime; });
  mSimple = mSimple && mEvents.empty();
  mDirty = false;
}

bool CScnShot::HasReference() const { return bool(mReferenceAnim); }

s32 CScnShot::GetReferenceTime() const {
  const anm::TStateGetter info = Info(mReferenceAnim);
  return info.IsEmpty() ? 0 : anm::ToInt(info.GetTime());
}

s32 CScnShot::GetReferenceLength() const {
  const anm::TStateGetter info = Info(mReferenceAnim);
  return info.IsEmpty() ? -1 : s32(info.GetLength());
}

s32 CScnShot::GetReferenceTimeLeft(float) const {
  const anm::TStateGetter info = Info(mReferenceAnim);
  if (info.IsEmpty()) return 0;
  if (info.GetSpeed() == 0.0f) return INT_MAX;
  return info.GetTimeLeft();
}

bool CScnShot::IsReferenceFinished() const {
  const anm::TStateGetter info = Info(mReferenceAnim);
  return info.IsEmpty() || info.IsFinished();
}

bool CScnShot::Start(float speed, s32 startTime) {
  dtl::CRefPtr<CScnActionList> hold(this);
  if (mDirty) Rebuild();
  bool ok = false;
  {
    // This shot fires the events of the animations it starts.
    const CShotEventsScope watched;
    ok = ExecuteActions();
  }
  for (const TAnimRef& a : mDriven) {
    anm::TStateGetter info = Info(a);
    if (info.IsEmpty()) continue;
    info.SetTime(startTime);
    if (std::fabs(speed - 1.0f) > 1e-6f) info.SetSpeed(speed);
  }
  for (TWatch& w : mWatches) {
    w.last = startTime;
    w.fired = false;
  }
  return ok && HasReference();
}

void CScnShot::SetSpeed(float speed) {
  for (const TAnimRef& a : mDriven) {
    anm::TStateGetter info = Info(a);
    if (!info.IsEmpty()) info.SetSpeed(speed);
  }
}

void CScnShot::FireEvents() {
  dtl::CRefPtr<CScnActionList> hold(this);
  // Walked by index: an event's action may end the shot (and clear the watches).
  for (u32 i = 0; i < mWatches.size(); ++i) {
    TWatch& w = mWatches[i];
    const anm::TStateGetter info = Info(w.animation);
    if (w.fired || info.IsEmpty()) continue;
    const s32 now = anm::ToInt(info.GetTime());
    const s32 at = w.event->mTime;
    const bool passed = info.GetSpeed() >= 0.0f ? (w.last <= at && at <= now && now != w.last)
                                                : (now <= at && at <= w.last && now != w.last);
    w.last = now;
    if (!passed) continue;
    w.fired = true;
    const CScnEvent::TRef event = w.event;
    event->Execute(mScene);
  }
}

void CScnShot::EndActions() {
  dtl::CRefPtr<CScnActionList> hold(this);
  const dtl::vector<TAnimRef> driven = mDriven;
  for (const TAnimRef& a : driven) {
    gfxAnimation animation(a.get());
    animation.ResetEvents();
    a->StopPlayback();
  }
  // Taken as a copy: the dispatcher may be stopped (and its calls taken back) by what it runs.
  const TScnEventDispatch dispatch = GetScnEventDispatch();
  if (dispatch.update) dispatch.update(0);
  for (TWatch& w : mWatches) {
    if (w.fired && w.event->mEndWithReference && w.event->mAction && w.event->mAction->GetEnd()) w.event->End(mScene);
    w.fired = false;
  }
  CScnActionList::EndActions();
}

bool CScnShot::Rewind() {
  const s32 at = GetReferenceTime();
  bool ok = true;
  for (const CScnEvent::TRef& e : mEvents) {
    if (e->mTime >= at) break;
    if (e->mAction && e->mAction->GetUndo() && !e->Undo(mScene)) ok = false;
  }
  return UndoActions() && ok;
}

void CScnShot::Seek(s32 time) {
  if (!HasReference()) return;
  const auto setTime = [this](s32 t) {
    for (const TAnimRef& a : mDriven) {
      anm::TStateGetter info = Info(a);
      if (!info.IsEmpty()) info.SetTime(t);
    }
  };
  if (mSimple) {
    setTime(time);
    return;
  }
  s32 from = GetReferenceTime();
  if (time < from) {
    const bool rewound = Rewind();
    End();
    bool executed = false;
    {
      const CShotEventsScope watched;
      executed = ExecuteActions();
    }
    if (!rewound || !executed) return;
    from = 0;
    setTime(0);
    for (TWatch& w : mWatches) {
      w.last = 0;
      w.fired = false;
    }
  }
  // Through every event time on the way, so that each fires at its own time.
  dtl::vector<s32> stops;
  for (const CScnEvent::TRef& e : mEvents)
    if (e->mTime > from && e->mTime < time && (stops.empty() || stops.back() != e->mTime)) stops.push_back(e->mTime);
  stops.push_back(time);
  for (s32 s : stops) {
    setTime(s);
    FireEvents();
  }
}

// ---- sequences ----

CScnSequence::CScnSequence(const qot::HashStringNS& name, CScene* scene) : mName(name), mScene(scene) {}

CScnSequence::~CScnSequence() {
  mShots.free_mem();
  mPending.free_mem();
}

void CScnSequence::ForgetScene() {
  mScene = nullptr;
  for (const TShotRef& s : mShots) s->ForgetScene();
}

CScnShot* CScnSequence::AddShot(const qot::HashStringNS& name, const CScnAnimEntity& reference) {
  TShotRef shot(cfg::CreateObject<CScnShot>(0, cfg::TMemoryMonitorInfo(), name, mScene));
  if (!shot) return nullptr;
  shot->SetReference(reference);
  if (!mShots.push_back(shot)) return nullptr;
  if (!mPending.push_back(dtl::vector<CScnActionInstance::TRef>())) {
    mShots.pop_back();
    return nullptr;
  }
  return shot.get();
}

void CScnSequence::RemoveShot(u32 index) {
  if (index >= mShots.size()) return;
  mShots.erase(mShots.begin() + index);
  if (index < mPending.size()) mPending.erase(mPending.begin() + index);
  if (mCurrent >= index && mCurrent != 0) --mCurrent;
}

s32 CScnSequence::FindShot(const qot::HashStringNS& name) const {
  for (u32 i = 0; i < mShots.size(); ++i)
    if (mShots[i]->GetName() == name) return s32(i);
  return -1;
}

void CScnSequence::Invalidate() {
  for (const TShotRef& s : mShots) s->MarkDirty();
}

bool CScnSequence::StartPreparation() {
  for (const TShotRef& s : mShots) s->StartPreparation();
  return true;
}

void CScnSequence::DropEndingPending(u32 shot) {
  if (shot >= mPending.size()) return;
  dtl::vector<CScnActionInstance::TRef>& pending = mPending[shot];
  for (u32 i = pending.size(); i-- > 0;)
    if (pending[i]->mEndWithReference) pending.erase(pending.begin() + i);
}

bool CScnSequence::Play(float speed, s32 start, s32 offset) {
  // A speed that is no number has no direction to play in: the sequence is left as it is.
  if (!std::isfinite(speed)) return false;
  dtl::CRefPtr<CScnSequence> hold(this);
  const u32 count = mShots.size();
  const u32 k = start < 0 ? 0u : u32(start);
  if (speed != mRequestedSpeed) {
    mSpeed = mRequestedSpeed = speed;
    if (mPlaying && mCurrent < count)
      for (const TShotRef& s : mShots) s->SetSpeed(speed);
  }
  if (mPlaying && mCurrent < count) {
    const TShotRef shot = mShots[mCurrent];
    if (shot->HasReference() && shot->GetReferenceLength() >= 0) shot->Seek(shot->GetReferenceLength());
    DropEndingPending(mCurrent);
    shot->End();
  }
  while (mCurrent > k && mCurrent < count) {
    const TShotRef shot = mShots[mCurrent];
    shot->Rewind();
    DropEndingPending(mCurrent);
    shot->End();
    --mCurrent;
  }
  // Past the last shot (a list that shrank) nothing is rewound; the index is brought back in range.
  if (mCurrent > k) mCurrent = k;
  // Each step moves current on by one at least: the loop ends within the shot count.
  for (u32 steps = 0; mCurrent < k && k < count && steps <= count; ++steps) Advance();
  if (count == 0) return Next(offset);
  if (mSpeed >= 0.0f) mCurrent = (k == 0 || k >= count ? count : k) - 1;
  else mCurrent = k < count - 1 ? k + 1 : 0;
  return Next(offset);
}

void CScnSequence::Advance() {
  if (mPlaying && mCurrent < mShots.size()) {
    const TShotRef shot = mShots[mCurrent];
    if (shot->HasReference() && shot->GetReferenceLength() != -1) shot->Seek(shot->GetReferenceLength());
  }
  Next(0);
}

bool CScnSequence::Next(s32 leftover) {
  const u32 count = mShots.size();
  if (mCurrent < count) {
    DropEndingPending(mCurrent);
    mShots[mCurrent]->End();
  }
  const bool forward = mSpeed >= 0.0f;
  const u32 p = forward ? mCurrent : count - 1 - mCurrent;
  const bool atEnd = count == 0 || p + 1 >= count || (!forward && mCurrent == count - 1);
  if (atEnd && mPlaying && !mLoop) {
    if (count == 0) return Stop(false);
    const CScnShot* last = mShots[count - 1].get();
    if (!last->HasReference() || last->IsReferenceFinished()) Stop(false);
    return true;
  }
  if (count == 0) return true;
  u32 position = 0;
  if (!mPlaying) mPlaying = true;
  else position = (p + 1) % count;
  mCurrent = forward ? position : count - 1 - position;
  s32 startTime = leftover;
  if (!forward) {
    const TShotRef shot = mShots[mCurrent];
    if (shot->IsDirty()) shot->Rebuild();
    const s32 length = shot->GetReferenceLength();
    startTime = (length < 0 ? 0 : length) - leftover;
  }
  return StartShot(mSpeed, startTime);
}

bool CScnSequence::StartShot(float speed, s32 startTime) {
  if (mCurrent >= mShots.size()) return false;
  const TShotRef shot = mShots[mCurrent];
  const bool started = shot->Start(speed, startTime);
  mLeft = shot->GetReferenceTimeLeft(speed);
  if (started && mCurrent < mPending.size()) {
    for (u32 i = 0; i < shot->GetActionCount(); ++i) {
      const CScnActionInstance::TRef a = shot->GetAction(i);
      if (a->mAction && a->mAction->GetUpdate()) mPending[mCurrent].push_back(a);
    }
  }
  return started;
}

void CScnSequence::Update(s32 elapsedMs) {
  if (!mPlaying) return;
  dtl::CRefPtr<CScnSequence> hold(this);
  // Its shots were taken away while it played: the current one has no time left, so the order
  // moves on (and a sequence left without shots stops).
  if (mCurrent >= mShots.size()) {
    Next(elapsedMs > 0 ? elapsedMs : 0);
    return;
  }
  const TShotRef shot = mShots[mCurrent];
  shot->FireEvents();
  if (mCurrent < mPending.size()) {
    const dtl::vector<CScnActionInstance::TRef> pending = mPending[mCurrent];
    for (const CScnActionInstance::TRef& a : pending) {
      if (!a->mActive) continue;
      const CScnAction::TUpdate& update = a->mAction->GetUpdate();
      a->mActive = update(gfxScene(mScene), a->mAction->GetName(), a->mParams, elapsedMs);
      if (!a->mActive) a->End(mScene);
    }
  }
  if (!mPlaying || mCurrent >= mShots.size() || mShots[mCurrent] != shot) return;
  // The time left as this tick began: the scene advanced the animation before the sequences.
  const s32 left = mLeft;
  if (elapsedMs >= left) Next(elapsedMs - left);
  else mLeft = shot->GetReferenceTimeLeft(mSpeed);
}

bool CScnSequence::Stop(bool force) {
  dtl::CRefPtr<CScnSequence> hold(this);
  const u32 count = mShots.size();
  if ((mPlaying || force) && mCurrent < count) {
    // Playing stops first: an action run by a rewind may not start the sequence again.
    mPlaying = false;
    if (mSpeed >= 0.0f) {
      for (u32 i = mCurrent + 1; i-- > 0;) {
        mShots[i]->Rewind();
        DropEndingPending(i);
        mShots[i]->End();
      }
    } else {
      for (u32 i = 0; i <= mCurrent && i < mShots.size(); ++i) {
        mShots[i]->Rewind();
        DropEndingPending(i);
        mShots[i]->End();
      }
    }
  }
  mCurrent = 0;
  mPlaying = false;
  return true;
}

}  // namespace qoz::gfx
