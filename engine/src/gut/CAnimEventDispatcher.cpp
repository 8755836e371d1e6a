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
  DispatchFired();
  Purge();
  RunUpdates(ms);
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
