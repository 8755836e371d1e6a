#include "Missions/CObjectivesLibrary.h"

#include "Data/CTarvockFileRegistry.h"
#include "Data/DataReaders.h"
#include "Missions/CMissionsLibrary.h"
#include "Missions/ObjectiveReaders.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

constexpr u32 kMissionsEntry = 20;
constexpr u32 kAchievementsEntry = 21;

bool OpenEntry(u32 entry, resLock& document) {
  resFileId file;
  return CTarvockFileRegistry::Get()->GetFile(entry, &file) && OpenResLock(document, file);
}

}  // namespace

CObjectivesLibrary::CObjectivesLibrary() : mData(cfg::CreateObject<TData>(0)) {}

CObjectivesLibrary::~CObjectivesLibrary() {
  CObjectivesLibrary::Clear();
  cfg::DestroyObject(0, mData);
}

void CObjectivesLibrary::Clear() {
  if (!mData) return;
  for (auto& list : mData->mByType) {
    for (CObjectiveInfo* info : list) cfg::DestroyObject(0, info);
    list.clear();
  }
}

CObjectiveInfo* CObjectivesLibrary::CreateInfo(const char* name, const resLock& node) {
  if (node.GetType() != res::TYPE_DICT) return nullptr;
  CObjectiveInfo* info = cfg::CreateObject<CObjectiveInfo>(0);
  if (info && !info->Load(name, node, resLock())) {
    cfg::DestroyObject(0, info);
    return nullptr;
  }
  return info;
}

bool CObjectivesLibrary::Load(const resLock& dictionary) {
  if (dictionary.GetType() != res::TYPE_DICT || !mData) return false;
  for (u32 i = 0; i < dictionary.GetSize(); ++i) {
    CObjectiveInfo* info = CreateInfo(DictKeyName(dictionary, i), dictionary.DictVal(i));
    if (!info) continue;
    const s32 type = info->GetType();
    if (type >= 0 && u32(type) < kObjectiveTypeCount && mData->mByType[type].push_back(info)) continue;
    OnInfoDropped(info);
    cfg::DestroyObject(0, info);
  }
  return true;
}

const CObjectiveInfo* CObjectivesLibrary::Find(s32 type, const char* name) const {
  if (!mData || type < 0 || u32(type) >= kObjectiveTypeCount || !name) return nullptr;
  for (const CObjectiveInfo* info : mData->mByType[type])
    if (sal::StrICmp(info->GetName(), name) == 0) return info;
  return nullptr;
}

u32 CObjectivesLibrary::GetCount(s32 type) const {
  return mData && type >= 0 && u32(type) < kObjectiveTypeCount ? mData->mByType[type].size() : 0;
}

const CObjectiveInfo* CObjectivesLibrary::Get(s32 type, u32 index) const {
  return index < GetCount(type) ? mData->mByType[type][index] : nullptr;
}

CAchievementsLibrary* CAchievementsLibrary::Get() {
  CSingleton<CAchievementsLibrary>::Create();
  return CSingleton<CAchievementsLibrary>::Get();
}

bool LoadObjectiveLibraries() {
  CMissionsLibrary* missions = CMissionsLibrary::Get();
  CAchievementsLibrary* achievements = CAchievementsLibrary::Get();
  missions->Clear();
  achievements->Clear();
  resLock document;
  bool read = OpenEntry(kMissionsEntry, document) && missions->Load(document.DictFind("missions"));
  if (read) missions->LoadRewards(document.DictFind("rewards"));
  resLock achievementsDocument;
  return OpenEntry(kAchievementsEntry, achievementsDocument) &&
         achievements->Load(achievementsDocument.DictFind("achievements")) && read;
}

}  // namespace qoz::game
