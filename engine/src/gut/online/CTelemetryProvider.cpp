#include "gut/online/CTelemetryProvider.h"

#include <cstdio>

#include "gut/CSaveStore.h"
#include "gut/GuiServices.h"
#include "qot/io/CFileSystem.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "res/StrData.h"

namespace qoz {

namespace {

const char kQueuedEvents[] = "Queued Events";
const char kPendingFile[] = "pendingfiles.dat";

void ToParams(res::EditRes& copy, res::CRes& params, qot::HashStringCS& uid) {
  res::CEditResRef root = copy.GetRoot();
  uid = root.Find("uid").AsString("");
  root.ErasePair("uid");
  root.ToRes(params);
}

}  // namespace

TTelemetryEvent::TTelemetryEvent(const res::CEditResRef& tree) {
  res::EditRes copy(tree);
  ToParams(copy, mParams, mUid);
}

TTelemetryEvent::TTelemetryEvent(res::EditRes& tree) { ToParams(tree, mParams, mUid); }

TTelemetryEvent::TTelemetryEvent(res::EditRes& params, const qot::HashStringCS& uid) : mUid(uid) {
  params.GetRoot().ToRes(mParams);
}

TTelemetryEvent::TTelemetryEvent(const resLock& tree) {
  res::EditRes copy(tree);
  ToParams(copy, mParams, mUid);
}

TTelemetryEvent::TTelemetryEvent(const resLock& params, const qot::HashStringCS& uid) : mUid(uid) {
  res::EditRes copy(params);
  copy.GetRoot().ToRes(mParams);
}

CTelemetryProvider::CTelemetryProvider(bool debug) : mDebug(debug ? 1 : 0) {
  gui::CGameDataManager* manager = GetGameDataManager();
  if (!manager) return;
  res::CRes loaded;
  if (!manager->LoadFile(FileId(kPendingFile), 0, loaded)) return;
  ReadPendingList(resLock(&loaded), mPendingFiles);
}

void CTelemetryProvider::ReadPendingList(const resLock& root, dtl::vector<u32>& out) {
  const resLock files = root.DictFind("files");
  dtl::vector<u8> seen;
  for (u32 i = 0; i < files.GetSize() && out.size() < kMaxPendingFiles; ++i) {
    const s32 n = files.Item(i).AsInt(0);
    // A number the provider could not have written (negative, or past any list it keeps), or one
    // listed twice, names no file of its own.
    if (n < 0 || u32(n) >= kMaxPendingFiles * 2) continue;
    if (seen.size() <= u32(n)) seen.resize(u32(n) + 1, 0);
    if (seen[u32(n)]) continue;
    seen[u32(n)] = 1;
    out.push_back(u32(n));
  }
}

CTelemetryProvider::~CTelemetryProvider() {
  for (auto& e : mEvents) cfg::DestroyObject(0, e.second);
  mEvents = dtl::map<u32, TTelemetryEvent*>();
  mQueued = 0;
}

qot::io::CFileId CTelemetryProvider::FileId(const char* fileName) const {
  return qot::io::MakeInstanceFileId(qot::io::CFileId(GetFolder(), fileName));
}

void CTelemetryProvider::Store(TTelemetryEvent* event) {
  const u32 id = mNextId++;
  event->mSent = 0;
  mEvents.insert(id, event);
  if (!event->mUid.IsEmpty()) ++mQueued;
}

u32 CTelemetryProvider::AddEvent(const res::CEditResRef& tree) {
  const u32 id = mNextId;
  TTelemetryEvent* event = cfg::CreateObject<TTelemetryEvent>(0, cfg::TMemoryMonitorInfo(), tree);
  if (event) Store(event);
  else ++mNextId;
  return id;
}

u32 CTelemetryProvider::AddEvent(res::EditRes& tree) {
  return StoreNew(cfg::CreateObject<TTelemetryEvent>(0, cfg::TMemoryMonitorInfo(), tree));
}

u32 CTelemetryProvider::AddEvent(res::EditRes& tree, const qot::HashStringCS& uid) {
  return StoreNew(cfg::CreateObject<TTelemetryEvent>(0, cfg::TMemoryMonitorInfo(), tree, uid));
}

u32 CTelemetryProvider::StoreNew(TTelemetryEvent* event) {
  const u32 id = mNextId;
  if (event) Store(event);
  else ++mNextId;
  return id;
}

TTelemetryEvent* CTelemetryProvider::Find(u32 id) {
  TTelemetryEvent** e = mEvents.get(id);
  return e ? *e : nullptr;
}

bool CTelemetryProvider::Remove(u32 id) {
  auto it = mEvents.find(id);
  if (it == mEvents.end()) return false;
  TTelemetryEvent* event = it->second;
  if (!event->mSent && !event->mUid.IsEmpty() && mQueued) --mQueued;
  mEvents.erase(it);
  cfg::DestroyObject(0, event);
  return true;
}

void CTelemetryProvider::UpdateTelemetryUID(const char* uid) {
  mUid = uid ? uid : "";
  if (mUid.IsEmpty()) return;
  for (auto& e : mEvents)
    if (e.second->mUid.IsEmpty()) {
      e.second->mUid = mUid;
      if (!e.second->mSent) ++mQueued;
    }
}

void CTelemetryProvider::ClearSentMarks() {
  for (auto& e : mEvents)
    if (e.second->mSent) {
      e.second->mSent = 0;
      if (!e.second->mUid.IsEmpty()) ++mQueued;
    }
}

int CTelemetryProvider::GetQueuedEvents(res::CEditResRef& tree, u32 n) {
  if (mQueued < n) TryToLoadEventsFromFiles();
  if (mQueued == 0) return 0;
  tree.ErasePair(kQueuedEvents);
  const auto added = tree.AddPair(qot::HashStringNS(kQueuedEvents), res::TYPE_ARRAY);
  if (!added.ok) return 0;
  res::CEditResRef batch = added.value;
  u32 taken = 0;
  for (auto& e : mEvents) {
    if (taken >= n) break;
    TTelemetryEvent* event = e.second;
    if (event->mSent || event->mUid.IsEmpty()) continue;
    res::EditRes element(event->mParams);
    res::CEditResRef root = element.GetRoot();
    root.ErasePair("tid");
    root.AddPair(qot::HashStringNS("tid"), e.first);
    root.AddPair(qot::HashStringNS("uid"), res::StrData(event->mUid.c_str()));
    batch.Add(root);
    event->mSent = 1;
    --mQueued;
    ++taken;
  }
  return 1;
}

void CTelemetryProvider::SerializeEvent(res::CEditResRef& array, const TTelemetryEvent& event) {
  const auto added = array.Add(res::TYPE_DICT);
  if (!added.ok) return;
  res::CEditResRef element = added.element;
  element.AddPair(qot::HashStringNS("uid"), res::StrData(event.mUid.c_str()));
  res::EditRes params(const_cast<res::CRes&>(event.mParams));
  element.AddPair(qot::HashStringNS("params"), params.GetRoot());
}

u32 CTelemetryProvider::SerializeFirst(res::CEditResRef& tree, bool all, u32 limit) {
  tree.ErasePair(kQueuedEvents);
  const auto added = tree.AddPair(qot::HashStringNS(kQueuedEvents), res::TYPE_ARRAY);
  if (!added.ok) return 0;
  res::CEditResRef array = added.value;
  u32 written = 0;
  for (auto& e : mEvents) {
    if (written == limit) break;
    if (!all && e.second->mSent) continue;
    SerializeEvent(array, *e.second);
    ++written;
  }
  return written;
}

void CTelemetryProvider::RemoveFirst(bool all, u32 count) {
  // One pass that keeps the others in order: removing them one by one would move the map's tail
  // once per event.
  dtl::map<u32, TTelemetryEvent*> kept;
  kept.reserve(mEvents.size() - count);
  u32 removed = 0;
  for (auto& e : mEvents) {
    TTelemetryEvent* event = e.second;
    if (removed == count || (!all && event->mSent)) {
      kept.insert(e.first, event);
      continue;
    }
    if (!event->mSent && !event->mUid.IsEmpty() && mQueued) --mQueued;
    cfg::DestroyObject(0, event);
    ++removed;
  }
  mEvents = kept;
}

bool CTelemetryProvider::Serialize(res::CEditResRef& tree, bool all, bool remove) {
  const u32 written = SerializeFirst(tree, all, ~0u);
  if (remove) RemoveFirst(all, written);
  return written != 0;
}

bool CTelemetryProvider::SaveFile(const res::CEditResRef& tree, const char* fileName) {
  gui::CGameDataManager* manager = GetGameDataManager();
  res::CRes record;
  return manager && tree.ToRes(record) && manager->WriteRecord(FileId(fileName), record);
}

void CTelemetryProvider::UpdatePendingFilesList() {
  res::EditRes doc;
  res::CEditResRef root = doc.GetRoot();
  const auto added = root.AddPair(qot::HashStringNS("files"), res::TYPE_ARRAY);
  if (!added.ok) return;
  res::CEditResRef files = added.value;
  for (u32 n : mPendingFiles) files.Add(n);
  SaveFile(root, kPendingFile);
}

void CTelemetryProvider::SaveToDisk(bool all) {
  // A reload takes at most kMaxEventsPerFile events from one file: more go into further files.
  while (ParkFirst(all)) {
  }
}

bool CTelemetryProvider::ParkFirst(bool all) {
  res::EditRes doc;
  res::CEditResRef root = doc.GetRoot();
  if (mPendingFiles.size() >= kMaxPendingFiles) return false;
  const u32 written = SerializeFirst(root, all, kMaxEventsPerFile);
  if (!written) return false;
  // The smallest number not in use: one pass marking the numbers below the count.
  dtl::vector<u8> used(mPendingFiles.size() + 1, 0);
  for (u32 n : mPendingFiles)
    if (n < used.size()) used[n] = 1;
  u32 number = 0;
  while (used[number]) ++number;
  char name[48];
  std::snprintf(name, sizeof name, "telemetry-%u.dat", number);
  // Events leave memory only once their file is written: a failed write keeps them queued.
  if (!SaveFile(root, name)) return false;
  RemoveFirst(all, written);
  mPendingFiles.push_back(number);
  UpdatePendingFilesList();
  return written == kMaxEventsPerFile;
}

void CTelemetryProvider::UnSerialize(const resLock& tree) {
  const resLock events = tree.DictFind(kQueuedEvents);
  const u32 count = events.GetSize() < kMaxEventsPerFile ? events.GetSize() : kMaxEventsPerFile;
  for (u32 i = 0; i < count; ++i) {
    const resLock element = events.Item(i);
    if (element.GetType() != res::TYPE_DICT) continue;
    const resLock params = element.DictFind("params");
    TTelemetryEvent* event;
    if (params.IsValid()) {
      qot::HashStringCS uid(element.DictFind("uid").AsString(""));
      if (uid.IsEmpty() && !mUid.IsEmpty()) uid = mUid;
      event = cfg::CreateObject<TTelemetryEvent>(0, cfg::TMemoryMonitorInfo(), params, uid);
    } else {
      event = cfg::CreateObject<TTelemetryEvent>(0, cfg::TMemoryMonitorInfo(), element);
    }
    if (event) Store(event);
  }
}

void CTelemetryProvider::TryToLoadEventsFromFiles() {
  if (mPendingFiles.empty()) return;
  char name[48];
  std::snprintf(name, sizeof name, "telemetry-%u.dat", mPendingFiles[0]);
  const qot::io::CFileId file = FileId(name);
  gui::CGameDataManager* manager = GetGameDataManager();
  res::CRes loaded;
  if (manager && manager->LoadFile(file, 0, loaded)) {
    const resLock root(&loaded);
    if (root.GetSize() > 0) {
      UnSerialize(root);
      qot::io::DeleteFile(file);
      qot::io::DeleteFile(gut::CSaveStore::BackupOf(file));
    }
  }
  mPendingFiles.erase(mPendingFiles.begin());
  UpdatePendingFilesList();
}

}  // namespace qoz
