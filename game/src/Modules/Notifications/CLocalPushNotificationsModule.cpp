#include "Modules/Notifications/CLocalPushNotificationsModule.h"

#include <climits>

#include "Data/DataReaders.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Game/OnlineMessages.h"
#include "gut/CGameStates.h"
#include "res/CEditResRef.h"
#include "sal/clock.h"
#include "sal/crt.h"
#include "sal/local_notifications.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;

const char* TextOf(const resLock& lock) {
  const char* text = lock.IsValid() && lock.GetType() == res::TYPE_STRING ? lock.GetString() : nullptr;
  return text ? text : "";
}

}  // namespace

// ---- records ----

void TLocalPushNotification::Serialize(res::CEditResRef& dictionary) const {
  dictionary.AddPair(NS("id"), mId);
  dictionary.AddPair(NS("text"), res::StrData(mText.c_str()));
  dictionary.AddPair(NS("title"), res::StrData(mTitle.c_str()));
  dictionary.AddPair(NS("date"), mDate);
}

bool TLocalPushNotification::UnSerialize(const resLock& dictionary) {
  const resLock id = dictionary.DictFind("id");
  mId = id.IsValid() && id.GetType() == res::TYPE_ID ? id.GetId() : NS(TextOf(id));
  mText = qot::HashStringCS(TextOf(dictionary.DictFind("text")));
  mTitle = qot::HashStringCS(TextOf(dictionary.DictFind("title")));
  mDate = dictionary.DictFind("date").AsUInt(0);
  return true;
}

TMsgAddLocalPushNotification::TMsgAddLocalPushNotification(u32 date, const char* text, const char* title,
                                                           const qot::HashStringNS& tag) {
  mText = qot::HashStringCS(text ? text : "");
  mTitle = qot::HashStringCS(title ? title : "");
  mDate = date;
  dtl::string id = text ? text : "";
  char digits[16];
  sal::SPrintf(digits, s32(sizeof digits), "%u", date);
  id += digits;
  mId = NS(id.c_str());
  mTags.Add(tag);
}

// ---- the provider ----

s32 CLocalPushNotificationsProvider::Find(const qot::HashStringNS& id) const {
  for (u32 i = 0; i < mList.size(); ++i)
    if (mList[i].mId == id) return s32(i);
  return -1;
}

void CLocalPushNotificationsProvider::Append(const TLocalPushNotification& entry) {
  mList.push_back(entry);
  Touch();
}

void CLocalPushNotificationsProvider::RemoveAt(u32 index) {
  if (index >= mList.size()) return;
  mList.erase(mList.begin() + index);
  Touch();
}

bool CLocalPushNotificationsProvider::UpdateLocalPushNotification(const TMsgUpdateLocalPushNotification* msg) {
  const s32 index = msg ? Find(msg->mId) : -1;
  if (index < 0) return false;
  TLocalPushNotification& entry = mList[u32(index)];
  entry.mText = msg->mText;
  entry.mTitle = msg->mTitle;
  entry.mDate = msg->mDate;
  Touch();
  return true;
}

bool CLocalPushNotificationsProvider::DeleteLocalPushNotification(const CTagList& tags) {
  // One pass per tag in the tags' order, keeping the order of what stays: linear in the list.
  bool removed = false;
  for (u32 t = 0; t < tags.GetCount(); ++t) {
    const CTagList::TTag tag = tags.GetTag(t);
    u32 kept = 0;
    for (u32 i = 0; i < mList.size(); ++i) {
      if (mList[i].mTags.Contains(tag)) continue;
      if (kept != i) mList[kept] = mList[i];
      ++kept;
    }
    if (kept != mList.size()) {
      removed = true;
      mList.erase(mList.begin() + kept, mList.end());
    }
  }
  if (removed) Touch();
  return removed;
}

bool CLocalPushNotificationsProvider::Load(const resLock& dictionary) {
  const resLock list = dictionary.DictFind(kSaveKey);
  if (!list.IsValid() || list.GetType() != res::TYPE_ARRAY) return false;
  const u32 count = list.GetSize() < kMaxEntries ? list.GetSize() : kMaxEntries;
  for (u32 i = 0; i < count && mList.size() < kMaxEntries; ++i) {
    const resLock item = list.Item(i);
    if (item.GetType() != res::TYPE_DICT) continue;
    TLocalPushNotification entry;
    entry.UnSerialize(item);
    if (Find(entry.mId) < 0) Append(entry);
  }
  return true;
}

void CLocalPushNotificationsProvider::Save(res::CEditResRef& dictionary) {
  const auto list = dictionary.AddPair(NS(kSaveKey), res::TYPE_ARRAY);
  if (!list.ok) return;
  res::CEditResRef array = list.value;
  for (const TLocalPushNotification& entry : mList) {
    const auto item = array.Add(res::TYPE_DICT);
    if (!item.ok) return;
    res::CEditResRef element = item.element;
    entry.Serialize(element);
  }
}

// ---- the module ----

CLocalPushNotificationsModule::CLocalPushNotificationsModule() : mProvider(new CLocalPushNotificationsProvider) {
  if (gui::CGameDataManager* manager = GetGameDataManager()) manager->RegisterProvider(mProvider);
}

CLocalPushNotificationsModule::~CLocalPushNotificationsModule() {
  if (mRegistered || mTrigger) End();
  if (gui::CGameDataManager* manager = GetGameDataManager()) manager->UnregisterProvider(mProvider);
  delete mProvider;
}

int CLocalPushNotificationsModule::Init() {
  if (CChannel* application = ApplicationChannel()) {
    application->RegisterCallback<TMsgAddLocalPushNotification>(this, &CLocalPushNotificationsModule::OnAdd);
    application->RegisterCallback<TMsgUpdateLocalPushNotification>(this, &CLocalPushNotificationsModule::OnUpdate);
    application->RegisterCallback<TMsgDeleteLocalPushNotificationById>(this, &CLocalPushNotificationsModule::OnDeleteById);
    application->RegisterCallback<TMsgDeleteLocalPushNotificationByTags>(this,
                                                                          &CLocalPushNotificationsModule::OnDeleteByTags);
    mRegistered = true;
  }
  if (CGameStates* states = GetGameStatesService()) {
    states->RegisterTrigger(NS(kReloadTrigger), gut::TTriggerCallback(gut::TTriggerCallback::TPlain(
                                                    this, &CLocalPushNotificationsModule::OnReload)));
    mTrigger = true;
  }
  return 1;
}

void CLocalPushNotificationsModule::End() {
  if (mRegistered)
    if (CChannel* application = ApplicationChannel()) application->RemoveAllCallbacks(this);
  if (mTrigger)
    if (CGameStates* states = GetGameStatesService()) states->UnregisterTrigger(NS(kReloadTrigger));
  mRegistered = mTrigger = false;
}

void CLocalPushNotificationsModule::Update(u32) {
  if (!mReload) return;
  mReload = false;
  // All withdrawn first, then scheduled again in the list's order: each badge counts those before it
  // as when they were first scheduled, not the copies about to be replaced.
  for (const TLocalPushNotification& entry : mProvider->GetList())
    if (DelayUntil(entry.mDate) >= 1) Cancel(entry.mId);
  for (const TLocalPushNotification& entry : mProvider->GetList()) Schedule(entry);
}

s64 CLocalPushNotificationsModule::DelayUntil(u32 date) {
  TMsgQueryRefTime query;
  if (CChannel* application = ApplicationChannel()) application->SendMessage(query);
  const s64 base = query.mAnswered && query.mTime != 0 ? s64(query.mTime) : sal::GetUnixTime();
  return s64(date) - base;
}

void CLocalPushNotificationsModule::Cancel(const qot::HashStringNS& id) {
  sal::CancelLocalNotificationsWhere(kIdKey, id.c_str());
}

bool CLocalPushNotificationsModule::Schedule(const TLocalPushNotification& entry) {
  const s64 delay = DelayUntil(entry.mDate);
  // One already due stays in the platform's store: it is delivered, not withdrawn.
  if (delay < 1) return false;
  Cancel(entry.mId);
  const char* keys[] = {sal::kLocalNotificationOwnerKey, kIdKey};
  const char* values[] = {sal::kLocalNotificationOwner, entry.mId.c_str()};
  const s32 sum = sal::GetScheduledLocalNotificationsBadgeSum();
  sal::TLocalNotification note;
  note.mFireDate = sal::GetUnixTime() + delay;
  note.mBadge = sum == INT_MAX ? INT_MAX : sum + 1;
  note.mAction = entry.mTitle.c_str();
  note.mBody = entry.mText.c_str();
  note.mSound = "default";
  note.mUserInfoCount = 2;
  note.mUserInfoKeys = keys;
  note.mUserInfoValues = values;
  return sal::ScheduleLocalNotificationEntry(note) > 0;
}

void CLocalPushNotificationsModule::OnAdd(const TMsgAddLocalPushNotification* msg) {
  if (mProvider->Find(msg->mId) >= 0) return;
  mProvider->Append(*msg);
  if (DelayUntil(msg->mDate) >= 1) {
    Schedule(*msg);
    return;
  }
  // A date that has passed is neither scheduled nor remembered.
  const s32 index = mProvider->Find(msg->mId);
  if (index >= 0) mProvider->RemoveAt(u32(index));
}

void CLocalPushNotificationsModule::OnUpdate(const TMsgUpdateLocalPushNotification* msg) {
  mProvider->UpdateLocalPushNotification(msg);
  mReload = true;
}

void CLocalPushNotificationsModule::OnDeleteById(const TMsgDeleteLocalPushNotificationById* msg) {
  const s32 index = mProvider->Find(msg->mId);
  if (index >= 0) {
    mProvider->RemoveAt(u32(index));
    // Left scheduled, a deleted notification would still fire.
    Cancel(msg->mId);
  }
  mReload = true;
}

void CLocalPushNotificationsModule::OnDeleteByTags(const TMsgDeleteLocalPushNotificationByTags* msg) {
  // The ids that go, found before the provider removes their entries.
  dtl::svector<qot::HashStringNS> gone;
  for (const TLocalPushNotification& entry : mProvider->GetList())
    for (u32 t = 0; t < msg->mTags.GetCount(); ++t)
      if (entry.mTags.Contains(msg->mTags.GetTag(t))) {
        gone.push_back(entry.mId);
        break;
      }
  if (mProvider->DeleteLocalPushNotification(msg->mTags))
    for (const qot::HashStringNS& id : gone) Cancel(id);
  mReload = true;
}

}  // namespace qoz::game
