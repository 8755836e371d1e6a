#include "com/CQueryOffLine.h"

#include "com/comNames.h"
#include "com/comSystem.h"
#include "qot/debug/assert.h"
#include "qot/io/CFileSystem.h"
#include "qot/mem/CreateObjects.h"
#include "qot/tasks/CQueueManager.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "res/ResFile.h"
#include "res/StrData.h"
#include "sal/crt.h"

namespace qoz::com {

bool CarriesPassword(const qot::HashStringNS& queryName) {
  return queryName == names::kLogin.Get() || queryName == names::kCreateAccount.Get() ||
         queryName == names::kChangeAccountInfo.Get();
}

void CreateIdleTask(const qot::HashStringNS& name, qotTaskQueue& queue, qotTask& task,
                    const qot::TTaskDelegate& update) {
  qot::CQueueManager::CreateQueue(queue, qot::GetQueueManager(), name, qot::ETaskQueueKind_RoundRobin,
                                  qot::ETaskPriority_Normal);
  if (queue.IsValid()) qot::CTaskQueue::AddTask(task, queue, update, dtl::any_ptr(), name);
}

void RemoveIdleTask(qotTaskQueue& queue, qotTask& task) {
  if (queue.IsValid()) {
    if (task.IsValid()) qot::CTaskQueue::RemoveTask(queue, task);
    qot::RemoveQueue(qot::GetQueueManager(), queue);
  }
  task.Reset();
  queue.Reset();
}

namespace {

bool IsText(const resLock& cell) { return cell.GetType() == res::TYPE_STRING || cell.GetType() == res::TYPE_ID; }

sal::TDateTime DateFromText(const char* text) {
  const s64 seconds = text ? sal::AtoI64(text) : 0;
  sal::TDateTime date;
  date.FromSeconds(seconds > 0 ? u64(seconds) : 0);
  return date;
}

void DestroyEntries(dtl::vector<CQueryOffLine::TDataOffLine*>& entries) {
  for (CQueryOffLine::TDataOffLine* entry : entries) cfg::DestroyObject(0, entry);
  entries.clear();
}

// One player of the file, or null when its dictionary is damaged.
CQueryOffLine::TDataOffLinePlayer* ReadPlayer(const resLock& item) {
  if (item.GetType() != res::TYPE_DICT) return nullptr;
  const resLock id = item.DictFind(names::kPlayerId.Get());
  const resLock list = item.DictFind(names::kDataOffLine.Get());
  if ((id.IsValid() && !IsText(id)) || (list.IsValid() && list.GetType() != res::TYPE_ARRAY) ||
      list.GetSize() > CQueryOffLine::kMaxEntriesPerPlayer)
    return nullptr;
  CQueryOffLine::TDataOffLinePlayer* player = cfg::CreateObject<CQueryOffLine::TDataOffLinePlayer>(0);
  if (!player) return nullptr;
  player->mPlayerId = id.AsId(qot::HashStringNS());
  for (u32 i = 0; i < list.GetSize(); ++i) {
    const resLock cell = list.Item(i);
    const resLock type = cell.DictFind(names::kType.Get());
    const resLock date = cell.DictFind(names::kDateTime.Get());
    CQueryOffLine::TDataOffLine* entry = nullptr;
    if (cell.GetType() == res::TYPE_DICT && (!type.IsValid() || IsText(type)) && (!date.IsValid() || IsText(date)))
      entry = cfg::CreateObject<CQueryOffLine::TDataOffLine>(0);
    if (!entry || !player->mEntries.push_back(entry)) {
      if (entry) cfg::DestroyObject(0, entry);
      cfg::DestroyObject(0, player);
      return nullptr;
    }
    entry->mType = type.AsId(qot::HashStringNS());
    const resLock params = cell.DictFind(names::kParam.Get());
    const resLock result = cell.DictFind(names::kResult.Get());
    if (params.IsValid()) entry->mParams = res::CRes(params);
    if (result.IsValid()) entry->mResult = res::CRes(result);
    entry->mDateTime = DateFromText(date.AsString(nullptr));
  }
  return player;
}

bool AddTree(res::CEditResRef dict, const qot::HashStringNS& key, const res::CRes& tree) {
  if (tree.GetCellCount() == 0) return true;
  return dict.AddPair(key, resLock(const_cast<res::CRes*>(&tree))).ok;
}

}  // namespace

CQueryOffLine::TDataOffLinePlayer::~TDataOffLinePlayer() { DestroyEntries(mEntries); }

CQueryOffLine::~CQueryOffLine() {
  CQueryOffLine::End();
  DropPlayers();
}

void CQueryOffLine::DropPlayers() {
  for (TDataOffLinePlayer* player : mPlayers) cfg::DestroyObject(0, player);
  mPlayers.clear();
}

void CQueryOffLine::End() {
  if (!mActive) return;
  DropPlayers();
  RemoveIdleTask(mQueue, mTask);
  mActive = false;
}

int CQueryOffLine::RunTask(int, qotTask, dtl::any_ptr&) { return qot::ETaskState_Running; }

bool CQueryOffLine::Init(const qot::HashStringNS& communityName, s32 instance) {
  End();
  mActive = true;
  mCommunityName = communityName;
  mInstance = instance;
  mDefaultPlayerId = qot::HashStringNS();
  CreateIdleTask(qot::HashStringNS("CQueryOffLine"), mQueue, mTask, qot::TTaskDelegate(this, &CQueryOffLine::RunTask));
  Load();
  return true;
}

bool CQueryOffLine::GetFile(char* path, u32 capacity) const {
  return MakeCommunityFile(path, capacity, "QueryOffLine_%s_%d.cfg", mCommunityName.c_str(), mInstance);
}

bool CQueryOffLine::Load() {
  char path[1024];
  if (!GetFile(path, sizeof path)) return false;
  const qot::io::CFileId id(path);
  if (!qot::io::CFileSystem::Instance()->Exists(id)) return false;
  res::CRes loaded;
  const bool read = res::LoadResFile(resFileId(id), loaded);
  if (read && loaded.GetCellCount() == 0) return false;
  // Read whole before anything is taken: a damaged file leaves the cache as it was.
  dtl::vector<TDataOffLinePlayer*> players;
  const resLock root(&loaded);
  const resLock defaultId = root.DictFind(names::kDefaultPlayerId.Get());
  const resLock list = root.DictFind(names::kPlayers.Get());
  bool sound = read && root.GetType() == res::TYPE_DICT && (!defaultId.IsValid() || IsText(defaultId)) &&
               (!list.IsValid() || list.GetType() == res::TYPE_ARRAY) && list.GetSize() <= kMaxPlayers;
  for (u32 i = 0; sound && i < list.GetSize(); ++i) {
    TDataOffLinePlayer* player = ReadPlayer(list.Item(i));
    sound = player && players.push_back(player);
    if (!sound && player) cfg::DestroyObject(0, player);
  }
  if (!sound) {
    for (TDataOffLinePlayer* player : players) cfg::DestroyObject(0, player);
    QOZ_ASSERT_MSG(false, "CQueryOffLine: \"%s\" is damaged; the cache starts without it", path);
    return false;
  }
  mDefaultPlayerId = defaultId.AsId(qot::HashStringNS());
  for (TDataOffLinePlayer* player : players) {
    if (!mPlayers.push_back(player)) cfg::DestroyObject(0, player);
  }
  return true;
}

bool CQueryOffLine::Save() {
  char path[1024];
  if (!GetFile(path, sizeof path)) return false;
  res::EditRes edit;
  res::CEditResRef root = edit.GetRoot();
  bool built = root.AddPair(names::kDefaultPlayerId.Get(), mDefaultPlayerId).ok;
  auto players = root.AddPair(names::kPlayers.Get(), res::TYPE_ARRAY);
  built = built && players.ok;
  for (u32 p = 0; built && p < mPlayers.size(); ++p) {
    const TDataOffLinePlayer& player = *mPlayers[p];
    auto added = players.value.Add(res::TYPE_DICT);
    built = added.ok && added.element.AddPair(names::kPlayerId.Get(), res::StrData(player.mPlayerId.c_str())).ok;
    auto entries = built ? added.element.AddPair(names::kDataOffLine.Get(), res::TYPE_ARRAY)
                               : res::EditResRef::CAddPairResult();
    built = built && entries.ok;
    for (u32 e = 0; built && e < player.mEntries.size(); ++e) {
      const TDataOffLine& entry = *player.mEntries[e];
      auto cell = entries.value.Add(res::TYPE_DICT);
      char seconds[64];
      sal::SPrintf(seconds, s32(sizeof seconds), "%lld", static_cast<long long>(entry.mDateTime.ToSeconds()));
      built = cell.ok && cell.element.AddPair(names::kType.Get(), res::StrData(entry.mType.c_str())).ok &&
              AddTree(cell.element, names::kParam.Get(), entry.mParams) &&
              AddTree(cell.element, names::kResult.Get(), entry.mResult) &&
              cell.element.AddPair(names::kDateTime.Get(), res::StrData(seconds)).ok;
    }
  }
  res::CRes flat;
  if (!built || !res::EditRes::ToRes(edit, flat)) return false;
  return res::SaveResFile(resFileId(qot::io::CFileId(path)), flat, res::ECompressionType::NONE);
}

void CQueryOffLine::SetDefaultPlayer(const comUser& user) {
  if (!user.IsValid()) return;
  mDefaultPlayerId = user.GetId();
  Save();
}

CQueryOffLine::TDataOffLinePlayer* CQueryOffLine::FindPlayer(const qot::HashStringNS& id) const {
  for (TDataOffLinePlayer* player : mPlayers)
    if (player->mPlayerId == id) return player;
  return nullptr;
}

CQueryOffLine::TDataOffLine* CQueryOffLine::FindEntry(const TDataOffLinePlayer& player, const qot::HashStringNS& name,
                                                      const res::CRes* params) {
  const bool noParams = !params || params->GetCellCount() == 0;
  for (TDataOffLine* entry : player.mEntries) {
    if (entry->mType != name) continue;
    const bool entryEmpty = entry->mParams.GetCellCount() == 0;
    if (noParams ? entryEmpty : (!entryEmpty && entry->mParams == *params)) return entry;
  }
  return nullptr;
}

bool CQueryOffLine::Store(const comQuery& query) {
  if (mDefaultPlayerId.IsEmpty() || !query.IsValid() || CarriesPassword(query.GetName())) return false;
  TDataOffLinePlayer* player = FindPlayer(mDefaultPlayerId);
  if (!player) {
    if (mPlayers.size() >= kMaxPlayers) return false;
    player = cfg::CreateObject<TDataOffLinePlayer>(0);
    if (!player) return false;
    if (!mPlayers.push_back(player)) {
      cfg::DestroyObject(0, player);
      return false;
    }
    player->mPlayerId = mDefaultPlayerId;
  }
  TDataOffLine* entry = FindEntry(*player, query.GetName(), query.GetParams());
  if (!entry) {
    if (player->mEntries.size() >= kMaxEntriesPerPlayer) return false;
    entry = cfg::CreateObject<TDataOffLine>(0);
    if (!entry) return false;
    if (!player->mEntries.push_back(entry)) {
      cfg::DestroyObject(0, entry);
      return false;
    }
    entry->mType = query.GetName();
    entry->mParams = *query.GetParams();
  }
  entry->mResult = *query.GetResult();
  entry->mDateTime = query.GetDateTime();
  return Save();
}

const res::CRes* CQueryOffLine::Find(const qot::HashStringNS& name, const res::CRes* params,
                                     sal::TDateTime* dateTime) const {
  if (mDefaultPlayerId.IsEmpty()) return nullptr;
  const TDataOffLinePlayer* player = FindPlayer(mDefaultPlayerId);
  const TDataOffLine* entry = player ? FindEntry(*player, name, params) : nullptr;
  if (!entry) return nullptr;
  if (dateTime) *dateTime = entry->mDateTime;
  return &entry->mResult;
}

}  // namespace qoz::com
