#include "gut/CAnimEventDispatcher.h"

namespace qoz {
namespace {

// The list's entry of the animation, appended when there is none yet.
template <class TList>
u32 FindOrAdd(dtl::vector<TList>& lists, const gut::TAnimHandle& animation) {
  u32 index = 0;
  while (index < lists.size() && lists[index].mAnimation != animation) ++index;
  if (index == lists.size()) {
    TList list;
    list.mAnimation = animation;
    lists.push_back(list);
  }
  return index;
}

}  // namespace

qot::HashStringNS CAnimEventDispatcher::GetName() { return qot::HashStringNS("AnimEventDispatcher"); }

s32 CAnimEventDispatcher::AddListener(const gut::TAnimHandle& animation, const TEventDelegate& callback, u32 event,
                                      s32 parameter, const dtl::any& userData) {
  if (!animation || !callback || !animation->HasEvent(event)) return 0;
  const u32 index = FindOrAdd(mListeners, animation);
  const s32 id = animation->RegisterEvent(event, parameter);
  if (id == 0) return 0;
  TEventInfo info;
  info.mEvent = event;
  info.mId = id;
  info.mDelegate = callback;
  info.mUserData = userData;
  mListeners[index].mEvents.push_back(info);
  return id;
}

s32 CAnimEventDispatcher::AddUpdateListener(const gut::TAnimHandle& animation, const TUpdateDelegate& callback,
                                            u32 event, const dtl::any& userData) {
  if (!animation || !callback || !animation->HasEvent(event)) return 0;
  const u32 index = FindOrAdd(mUpdateListeners, animation);
  TUpdateEventInfo info;
  info.mEvent = event;
  info.mDelegate = callback;
  info.mUserData = userData;
  mUpdateListeners[index].mEvents.push_back(info);
  return 0;
}

void CAnimEventDispatcher::Update(u32 ms) {
  // A call made during a pass (a shot ended by an event's action) would walk the lists under the
  // pass: the pass already on its way does that work.
  if (mUpdating) return;
  mUpdating = true;
  DispatchFired();
  Purge();
  RunUpdates(ms);
  DispatchSceneEvents();
  PurgeSceneAnims();
  RunSceneTicks(ms);
  mUpdating = false;
}

int CAnimEventDispatcher::Init() {
  gfx::TScnEventDispatch dispatch;
  dispatch.addTimeEvent = decltype(dispatch.addTimeEvent)(this, &CAnimEventDispatcher::AddTimeEvent);
  dispatch.addTickCallback = decltype(dispatch.addTickCallback)(this, &CAnimEventDispatcher::AddTickCallback);
  dispatch.update = decltype(dispatch.update)(this, &CAnimEventDispatcher::Update);
  gfx::SetScnEventDispatch(dispatch);
  return 1;
}

void CAnimEventDispatcher::End() {
  // Only this module's calls are taken back: another dispatcher may have been started since.
  if (gfx::GetScnEventDispatch().addTimeEvent ==
      decltype(gfx::TScnEventDispatch::addTimeEvent)(this, &CAnimEventDispatcher::AddTimeEvent))
    gfx::SetScnEventDispatch(gfx::TScnEventDispatch());
  mSceneAnims.clear();
}

CAnimEventDispatcher::~CAnimEventDispatcher() { End(); }

u32 CAnimEventDispatcher::FindOrAddScene(const gfxAnimation& animation) {
  u32 index = 0;
  while (index < mSceneAnims.size() && mSceneAnims[index].mAnimation.Get() != animation.Get()) ++index;
  if (index == mSceneAnims.size()) {
    TSceneAnim record;
    record.mAnimation = animation;
    if (!mSceneAnims.push_back(record)) return u32(-1);
  }
  return index;
}

s32 CAnimEventDispatcher::AddTimeEvent(const gfxAnimation& animation, s32 entry, s32 time, const TTimeCall& call,
                                       const dtl::any& payload) {
  if (!call || !animation.HasEntry(entry)) return 0;
  const s32 id = animation.AddEvent(time, entry);
  if (id == 0) return 0;
  const u32 index = FindOrAddScene(animation);
  if (index == u32(-1)) return 0;
  TSceneTime record;
  record.mEntry = entry;
  record.mEventId = id;
  record.mCall = call;
  record.mPayload = payload;
  return mSceneAnims[index].mTimes.push_back(record) ? id : 0;
}

bool CAnimEventDispatcher::AddTickCallback(const gfxAnimation& animation, const TTickCall& call,
                                           const dtl::any& payload) {
  if (!call || !animation) return false;
  const u32 index = FindOrAddScene(animation);
  if (index == u32(-1)) return false;
  TSceneTick record;
  record.mCall = call;
  record.mPayload = payload;
  return mSceneAnims[index].mTicks.push_back(record);
}

void CAnimEventDispatcher::DispatchSceneEvents() {
  // A call may register more (growing the lists): those wait for the next update. Each registration
  // fires at most once per update, even when a short loop passed its time twice.
  const u32 anims = mSceneAnims.size();
  for (u32 a = 0; a < anims && a < mSceneAnims.size(); ++a) {
    const gfxAnimation animation = mSceneAnims[a].mAnimation;
    u32 count = 0;
    const TAnimEvent* fired = animation.GetEvents(count);
    dtl::vector<s32> ids;
    for (u32 f = 0; f < count; ++f) ids.push_back(fired[f].eventId);
    if (count) animation.ClearEvents();
    const u32 times = mSceneAnims[a].mTimes.size();
    for (u32 t = 0; t < times && a < mSceneAnims.size() && t < mSceneAnims[a].mTimes.size(); ++t) {
      bool passed = false;
      for (s32 id : ids) passed = passed || id == mSceneAnims[a].mTimes[t].mEventId;
      if (!passed || !mSceneAnims[a].mTimes[t].mCall) continue;
      const TTimeCall call = mSceneAnims[a].mTimes[t].mCall;
      dtl::any payload = mSceneAnims[a].mTimes[t].mPayload;
      call(animation, mSceneAnims[a].mTimes[t].mEntry, &payload);
    }
  }
}

void CAnimEventDispatcher::PurgeSceneAnims() {
  for (u32 a = mSceneAnims.size(); a-- > 0;) {
    TSceneAnim& record = mSceneAnims[a];
    // A stopped entry never passes its time again.
    for (u32 t = record.mTimes.size(); t-- > 0;)
      if (!record.mAnimation.HasEntry(record.mTimes[t].mEntry)) record.mTimes.erase(record.mTimes.begin() + t);
    const bool alone = record.mAnimation.Get()->GetRefCount() <= 1;
    if (record.mTimes.empty() && (record.mTicks.empty() || alone)) mSceneAnims.erase(mSceneAnims.begin() + a);
  }
}

void CAnimEventDispatcher::RunSceneTicks(u32 ms) {
  const u32 anims = mSceneAnims.size();
  for (u32 a = 0; a < anims && a < mSceneAnims.size(); ++a) {
    const gfxAnimation animation = mSceneAnims[a].mAnimation;
    const u32 count = mSceneAnims[a].mTicks.size();
    u32 t = 0;
    for (u32 visited = 0; visited < count && a < mSceneAnims.size() && t < mSceneAnims[a].mTicks.size(); ++visited) {
      const TTickCall call = mSceneAnims[a].mTicks[t].mCall;
      dtl::any payload = mSceneAnims[a].mTicks[t].mPayload;
      const bool stay = call && call(animation, s32(ms > 0x7FFFFFFFu ? 0x7FFFFFFFu : ms), &payload);
      if (a >= mSceneAnims.size() || t >= mSceneAnims[a].mTicks.size()) break;
      if (stay) ++t;
      else mSceneAnims[a].mTicks.erase(mSceneAnims[a].mTicks.begin() + t);
    }
  }
  for (u32 a = mSceneAnims.size(); a-- > 0;)
    if (mSceneAnims[a].mTimes.empty() && mSceneAnims[a].mTicks.empty()) mSceneAnims.erase(mSceneAnims.begin() + a);
}

void CAnimEventDispatcher::DispatchFired() {
  // Callbacks may subscribe again (and so grow the lists): positions are re-read after every call,
  // and a listener added during the walk waits for the next step.
  const u32 listeners = mListeners.size();
  for (u32 l = 0; l < listeners && l < mListeners.size(); ++l) {
    const gut::TAnimHandle animation = mListeners[l].mAnimation;
    const gut::TAnimFiredEvent* fired = nullptr;
    const u32 count = animation->GetFiredEvents(fired);
    // The player's list may move when a callback touches the animation: copy it first.
    dtl::vector<gut::TAnimFiredEvent> records;
    for (u32 f = 0; f < count; ++f) records.push_back(fired[f]);
    for (u32 f = 0; f < records.size() && l < mListeners.size() && !mListeners[l].mEvents.empty(); ++f) {
      dtl::vector<TEventInfo>& events = mListeners[l].mEvents;
      for (u32 e = 0; e < events.size(); ++e) {
        if (events[e].mEvent != records[f].mEvent || events[e].mId != records[f].mSubscription) continue;
        // Fires at most once: the entry keeps no delegate from now on.
        const TEventDelegate callback = events[e].mDelegate;
        events[e].mDelegate.reset();
        dtl::any userData = events[e].mUserData;
        if (callback) callback(animation, records[f], &userData);
        break;
      }
    }
  }
}

void CAnimEventDispatcher::Purge() {
  for (u32 l = mListeners.size(); l-- > 0;) {
    TListener& listener = mListeners[l];
    // Only this list still holds the animation: nobody can make it fire any more.
    if (listener.mAnimation->GetRefCount() <= 1) {
      mListeners.erase(mListeners.begin() + l);
      continue;
    }
    for (u32 e = listener.mEvents.size(); e-- > 0;) {
      const TEventInfo& info = listener.mEvents[e];
      if (!info.mDelegate || !listener.mAnimation->HasEvent(info.mEvent))
        listener.mEvents.erase(listener.mEvents.begin() + e);
    }
    if (listener.mEvents.empty()) {
      mListeners.erase(mListeners.begin() + l);
      continue;
    }
    listener.mAnimation->AckFiredEvents();
  }
}

void CAnimEventDispatcher::RunUpdates(u32 ms) {
  const u32 listeners = mUpdateListeners.size();
  for (u32 l = 0; l < listeners && l < mUpdateListeners.size(); ++l) {
    const gut::TAnimHandle animation = mUpdateListeners[l].mAnimation;
    const u32 count = mUpdateListeners[l].mEvents.size();
    u32 e = 0;
    for (u32 visited = 0; visited < count && l < mUpdateListeners.size() && e < mUpdateListeners[l].mEvents.size();
         ++visited) {
      TUpdateEventInfo& info = mUpdateListeners[l].mEvents[e];
      if (!info.mDelegate) {
        mUpdateListeners[l].mEvents.erase(mUpdateListeners[l].mEvents.begin() + e);
        continue;
      }
      const TUpdateDelegate callback = info.mDelegate;
      dtl::any* userData = &info.mUserData;
      // The callback may add subscriptions to this list: find the entry again by its place.
      dtl::any data = *userData;
      const bool stay = callback(animation, ms, &data);
      if (l >= mUpdateListeners.size() || e >= mUpdateListeners[l].mEvents.size()) break;
      TUpdateEventInfo& after = mUpdateListeners[l].mEvents[e];
      after.mUserData = data;
      if (stay) ++e;
      else mUpdateListeners[l].mEvents.erase(mUpdateListeners[l].mEvents.begin() + e);
    }
  }
  // An update listener left without subscriptions would keep its animation alive for nothing.
  for (u32 l = mUpdateListeners.size(); l-- > 0;)
    if (mUpdateListeners[l].mEvents.empty()) mUpdateListeners.erase(mUpdateListeners.begin() + l);
}

}  // namespace qoz
