#include "com/comSystem.h"

#include "com/comNames.h"
#include "qot/debug/assert.h"
#include "qot/io/CFileSystem.h"
#include "qot/io/CPath.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"
#include "res/ResFile.h"
#include "sal/crt.h"
#include "sal/paths.h"

namespace qoz {

namespace com {
// The built-in back ends register from static initialisers of their own files; naming their flags
// here links those files wherever the registry is linked.
extern const bool kGameCenterEntryRegistered;
}  // namespace com

namespace {
com::CSystemEntry* gRegistry = nullptr;

void LinkBuiltInEntries() { static_cast<void>(*static_cast<const volatile bool*>(&com::kGameCenterEntryRegistered)); }

// A name that would take the file out of the data folder, or into another folder of it.
bool IsPlainName(const char* name) {
  if (!name) return false;
  for (const char* c = name; *c; ++c)
    if (*c == '/' || *c == '\\') return false;
  return sal::StrCmp(name, "..") != 0 && sal::StrCmp(name, ".") != 0;
}
}  // namespace

// ---- comSystem ----

bool comSystem::IsConnected() const { return mObject && mObject->IsConnected(); }
bool comSystem::IsLoggedIn() const { return mObject && mObject->IsLoggedIn(); }
comQuery comSystem::SendQuery(const qot::HashStringNS& name, const res::CRes* params,
                              const comQuery::TResultDelegate& delegate) const {
  return mObject ? mObject->SendQuery(name, params, delegate) : comQuery();
}
comSession comSystem::GetSession() const { return comSession(mObject ? mObject->GetSession() : nullptr); }
comFriends comSystem::GetFriends() const { return comFriends(mObject ? mObject->GetFriends() : nullptr); }
comLeaderboardMgr comSystem::GetLeaderboardMgr() const {
  return comLeaderboardMgr(mObject ? mObject->GetLeaderboardMgr() : nullptr);
}
comAchievementMgr comSystem::GetAchievementMgr() const {
  return comAchievementMgr(mObject ? mObject->GetAchievementMgr() : nullptr);
}
comUser* comSystem::FindUser(const qot::HashStringNS& id) const { return mObject ? mObject->FindUser(id) : nullptr; }
const dtl::vector<comPushNotification>* comSystem::GetMyPushNotifications() const {
  return mObject ? &mObject->GetMyPushNotifications() : nullptr;
}
com::CReportOffLine* comSystem::GetReportOffLine() const { return mObject ? mObject->GetReportOffLine() : nullptr; }
void comSystem::SetReportOffLine(com::CReportOffLine* queue) const {
  if (mObject) mObject->SetReportOffLine(queue);
}
void comSystem::LoadPushNotifications() const {
  if (mObject) mObject->LoadPushNotifications();
}

bool comSystem::Register(com::CSystemEntry* entry) {
  if (!entry) return false;
  // Registering one entry twice would make its list a ring.
  for (const com::CSystemEntry* e = gRegistry; e; e = e->mNext)
    if (e == entry) return true;
  entry->mNext = gRegistry;
  gRegistry = entry;
  return true;
}

bool comSystem::IsTypeAvailable(const qot::HashStringNS& type) {
  LinkBuiltInEntries();
  for (const com::CSystemEntry* e = gRegistry; e; e = e->mNext)
    if (e->GetName() == type && e->IsAvailable()) return true;
  return false;
}

bool comSystem::Supports(const qot::HashStringNS& type, s32 kind, const qot::HashStringNS& queryName) {
  LinkBuiltInEntries();
  for (const com::CSystemEntry* e = gRegistry; e; e = e->mNext)
    if (e->GetName() == type) return e->Supports(kind, queryName);
  return false;
}

bool comSystem::Create(comSystem& out, const qot::HashStringNS& type, s32 index, const resLock& options,
                       const TResultDelegate& delegate) {
  LinkBuiltInEntries();
  out.Reset();
  for (const com::CSystemEntry* e = gRegistry; e; e = e->mNext) {
    if (e->GetName() != type) continue;
    if (com::CSystem* made = e->Create(type, index, options, delegate)) {
      out = comSystem(made);
      break;
    }
  }
  return out.IsValid();
}

namespace com {

CSystemEntry* GetSystemRegistry() {
  LinkBuiltInEntries();
  return gRegistry;
}

bool MakeCommunityFile(char* path, u32 capacity, const char* pattern, const char* name, s32 instance) {
  if (!IsPlainName(name)) return false;
  char file[512];
  const int length = sal::SPrintf(file, s32(sizeof file), pattern, name, instance);
  if (length < 0 || u32(length) >= sizeof file) return false;
  const char* save = sal::GetSavePath();
  if (!save) save = "";
  // The folder ends in "/" already.
  const u32 saveLength = sal::StrLen(save);
  const char* separator = saveLength && save[saveLength - 1] == '/' ? "" : "/";
  const int full = sal::SPrintf(path, s32(capacity), "%s%s%s", save, separator, file);
  return full >= 0 && u32(full) < capacity;
}

// ---- CSystem ----

CSystem::~CSystem() { CSystem::End(); }

bool CSystem::Init(const qot::HashStringNS& type, s32 index, const comSystem::TResultDelegate& delegate) {
  End();
  mNextPushNotificationId = 1;
  mActive = true;
  mType = type;
  mIndex = index;
  if (!delegate.is_null()) {
    mResultDelegates.push_back(delegate);
    mOwnDelegate = delegate;
  }
  return true;
}

void CSystem::End() {
  if (!mActive) return;
  if (!mOwnDelegate.is_null()) RemoveResultDelegate(mOwnDelegate);
  mOwnDelegate.reset();
  mResultDelegates.clear();
  mActive = false;
}

comQuery CSystem::SendQuery(const qot::HashStringNS&, const res::CRes*, const comQuery::TResultDelegate&) {
  return comQuery();
}

bool CSystem::AddResultDelegate(const comSystem::TResultDelegate& delegate) {
  if (delegate.is_null()) return false;
  return mResultDelegates.push_back(delegate) != nullptr;
}

void CSystem::RemoveResultDelegate(const comSystem::TResultDelegate& delegate) {
  u32 kept = 0;
  for (u32 i = 0; i < mResultDelegates.size(); ++i)
    if (!(mResultDelegates[i] == delegate)) mResultDelegates[kept++] = mResultDelegates[i];
  mResultDelegates.resize(kept);
}

bool CSystem::GetPushNotificationFile(char* path, u32 capacity) const {
  return MakeCommunityFile(path, capacity, "PushNotification_%s_%d.cfg", mType.c_str(), mIndex);
}

namespace {
// The file read whole into the two lists, or false with neither touched: a damaged file is never
// half applied.
bool ReadPushStore(const resLock& root, const comUser& me, s32* nextId, dtl::vector<comPushNotification>& all,
                   dtl::vector<comPushNotification>& mine) {
  if (root.GetType() != res::TYPE_DICT) return false;
  const resLock next = root.DictFind(names::kNextPushNotificationID.Get());
  if (next.IsValid() && next.GetType() != res::TYPE_INT && next.GetType() != res::TYPE_UINT) return false;
  const resLock list = root.DictFind(names::kPushNotification.Get());
  if (list.IsValid() && list.GetType() != res::TYPE_ARRAY) return false;
  const qot::HashStringNS myId = me.GetId();
  for (u32 i = 0; i < list.GetSize(); ++i) {
    const resLock item = list.Item(i);
    if (item.GetType() != res::TYPE_DICT) return false;
    const resLock idCell = item.DictFind(names::kID.Get());
    if (idCell.IsValid() && idCell.GetType() != res::TYPE_INT && idCell.GetType() != res::TYPE_UINT) return false;
    CPushNotification* object = cfg::CreateObject<CPushNotification>(0);
    if (!object) return false;
    const comPushNotification handle(object);
    object->Init(item.DictFind(names::kPlayerId.Get()).AsId(qot::HashStringNS()));
    object->mId = idCell.AsInt(-1);
    object->mSenderPlayerId = item.DictFind(names::kPlayerIdRemitente.Get()).AsId(qot::HashStringNS());
    const char* nick = item.DictFind(names::kNickRemitente.Get()).AsString(nullptr);
    object->mSenderNick = nick ? qot::HashStringCS(nick) : qot::HashStringCS();
    object->SetData(item.DictFind(names::kData.Get()));
    if (!all.push_back(handle)) return false;
    if (me.IsValid() && myId == object->mPlayerId && !mine.push_back(handle)) return false;
  }
  if (next.IsValid()) *nextId = next.AsInt(*nextId);
  return true;
}
}  // namespace

void CSystem::LoadPushNotifications() {
  mPushNotifications.clear();
  mMyPushNotifications.clear();
  char path[1024];
  if (!GetPushNotificationFile(path, sizeof path)) {
    QOZ_ASSERT_MSG(false, "%s: the push-notification store of community %d has no usable file name", mType.c_str(),
                   mIndex);
    return;
  }
  const qot::io::CFileId id(path);
  if (!qot::io::CFileSystem::Instance()->Exists(id)) return;
  res::CRes loaded;
  const bool read = res::LoadResFile(resFileId(id), loaded);
  if (read && loaded.GetCellCount() == 0) return;
  const comUser me = comSession(GetSession()).GetLocalUser();
  s32 next = mNextPushNotificationId;
  dtl::vector<comPushNotification> all, mine;
  if (!read || !ReadPushStore(resLock(&loaded), me, &next, all, mine)) {
    QOZ_ASSERT_MSG(false, "%s: push-notification store \"%s\" is damaged; no notification was read", mType.c_str(),
                   path);
    return;
  }
  mNextPushNotificationId = next;
  mPushNotifications.swap(all);
  mMyPushNotifications.swap(mine);
}

}  // namespace com
}  // namespace qoz
