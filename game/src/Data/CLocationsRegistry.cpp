#include "Data/CLocationsRegistry.h"

#include "Data/CGameParams.h"
#include "Data/CTarvockFileRegistry.h"
#include "Data/DataReaders.h"
#include "Data/GameMath.h"
#include "gut/CGameStates.h"
#include "qot/io/CFileSystem.h"
#include "qot/mem/CreateObjects.h"
#include "qot/ptable/CPropTable.h"
#include "res/EType.h"

namespace qoz::game {

namespace {

const qot::HashStringConst kTriggerName("TARVOCK_CheckLocationsExist");
const qot::HashStringConst kBatchName(CLocationsRegistry::kTipScreensBatch);
constexpr u32 kLocationsEntry = 9;

}  // namespace

// ---- one location ----

CLocationDesc::CLocationDesc() : mData(cfg::CreateObject<TData>(0)) {}

CLocationDesc::~CLocationDesc() {
  if (mData) cfg::DestroyObject(0, mData->mLevel);
  cfg::DestroyObject(0, mData);
}

bool CLocationDesc::Load(const resLock& lock) {
  if (!mData || lock.GetType() != res::TYPE_DICT) return false;
  TData& d = *mData;
  d.mName = ResReadHashString(lock.DictFind("name"), qot::HashStringNS());
  d.mDesc = ResReadHashString(lock.DictFind("desc"), qot::HashStringNS());
  d.mImage = ResReadFileId(lock.DictFind("image"), resFileId());
  const resLock screens = lock.DictFind("loading_screen");
  if (screens.IsValid() && screens.cell->IsCellArray()) {
    for (u32 i = 0; i < screens.GetSize(); ++i) d.mLoadingScreens.push_back(ResReadFileId(screens.Item(i), resFileId()));
  } else {
    d.mLoadingScreens.push_back(ResReadFileId(screens, resFileId()));
  }
  d.mSelectionImage = ResReadFileId(lock.DictFind("selection_image"), resFileId());
  d.mLockVerticalAxis = ResReadBool(lock.DictFind("lock_vertical_axis"), false);
  d.mDeveloperOnly = ResReadBool(lock.DictFind("developer_mode"), d.mDeveloperOnly);
  const resLock level = lock.DictFind("level");
  if (level.GetType() == res::TYPE_DICT) {
    cfg::DestroyObject(0, d.mLevel);
    d.mLevel = cfg::CreateObject<CLevelDesc>(0, cfg::TMemoryMonitorInfo(), this);
    if (!d.mLevel || !d.mLevel->Load(level, 0)) {
      cfg::DestroyObject(0, d.mLevel);
      d.mLevel = nullptr;
      return false;
    }
  }
  d.mSelectable = ResReadBool(lock.DictFind("selectable"), d.mSelectable);
  d.mLocked = ResReadBool(lock.DictFind("locked"), d.mLocked);
  return true;
}

qot::HashStringNS CLocationDesc::GetName() const { return mData ? mData->mName : qot::HashStringNS(); }
qot::HashStringNS CLocationDesc::GetDesc() const { return mData ? mData->mDesc : qot::HashStringNS(); }
resFileId CLocationDesc::GetImage() const { return mData ? mData->mImage : resFileId(); }
resFileId CLocationDesc::GetSelectionImage() const { return mData ? mData->mSelectionImage : resFileId(); }

resFileId CLocationDesc::GetRandomLoadingScreen() const {
  // An empty "loading_screen" array leaves nothing to draw from.
  if (!mData || mData->mLoadingScreens.empty()) return resFileId();
  const int last = int(mData->mLoadingScreens.size()) - 1;
  return mData->mLoadingScreens[u32(RandomInt(0, last))];
}

bool CLocationDesc::IsAvailable() const {
  if (!mData || !mData->mSelectable) return false;
  if (!mData->mDeveloperOnly) return true;
  const CGameParams* params = CSingleton<CGameParams>::Get();
  return params && params->IsDeveloperMode();
}

// ---- the registry ----

bool CLocationsRegistry::TData::ParseLocations(const resLock& array, dtl::vector<CLocationDesc*>& out) {
  if (!array.IsValid() || !array.cell->IsCellArray()) return false;
  for (u32 i = 0; i < array.GetSize(); ++i) {
    CLocationDesc* location = cfg::CreateObject<CLocationDesc>(0);
    if (location && location->Load(array.Item(i)) && out.push_back(location)) continue;
    cfg::DestroyObject(0, location);
  }
  return true;
}

CLocationsRegistry* CLocationsRegistry::Get() {
  CSingleton<CLocationsRegistry>::Create();
  return CSingleton<CLocationsRegistry>::Get();
}

CLocationsRegistry::CLocationsRegistry() : mData(cfg::CreateObject<TData>(0)) {
  if (CGameStates* states = GetGameStatesService()) {
    states->RegisterTrigger(kTriggerName.Get(), gut::TTriggerCallback(gut::TTriggerCallback::TWithTable(
                                                    this, &CLocationsRegistry::OnCheckLocationsExist)));
    mTriggerRegistered = true;
  }
}

CLocationsRegistry::~CLocationsRegistry() {
  if (mTriggerRegistered)
    if (CGameStates* states = GetGameStatesService()) states->UnregisterTrigger(kTriggerName.Get());
  if (CLoadingScreenManager* screens = CSingleton<CLoadingScreenManager>::Get()) screens->RemoveBatch(kBatchName.Get());
  DestroyLocations();
  cfg::DestroyObject(0, mData);
}

void CLocationsRegistry::DestroyLocations() {
  if (!mData) return;
  for (CLocationDesc* location : mData->mLocations) cfg::DestroyObject(0, location);
  mData->mLocations.clear();
}

bool CLocationsRegistry::Load() {
  mListRead = false;
  resFileId file;
  if (!mData || !CTarvockFileRegistry::Get()->GetFile(kLocationsEntry, &file)) return false;
  resLock document;
  if (!OpenResLock(document, file)) return false;
  DestroyLocations();
  if (!TData::ParseLocations(document.DictFind("locations"), mData->mLocations)) return false;
  mListRead = true;
  const resLock tips = document.DictFind("tip_screens");
  if (tips.IsValid()) return CLoadingScreenManager::Get()->AddBatch(kBatchName.Get(), tips) != 0;
  return true;
}

u32 CLocationsRegistry::GetNumAvailableLocations() const {
  u32 n = 0;
  if (mData)
    for (const CLocationDesc* location : mData->mLocations)
      if (location->IsAvailable()) ++n;
  return n;
}

CLocationDesc* CLocationsRegistry::GetAvailableLocation(u32 n) const {
  if (!mData) return nullptr;
  for (CLocationDesc* location : mData->mLocations)
    if (location->IsAvailable() && n-- == 0) return location;
  return nullptr;
}

const char* CLocationsRegistry::GetAvailableLocationName(u32 n) const {
  const CLocationDesc* location = GetAvailableLocation(n);
  return location ? location->GetData()->mName.c_str() : "";
}

CLocationDesc* CLocationsRegistry::FindLocation(const char* name) const {
  if (!mData) return nullptr;
  const qot::HashStringNS wanted(name ? name : "");
  for (CLocationDesc* location : mData->mLocations)
    if (location->GetName() == wanted) return location;
  return nullptr;
}

void CLocationsRegistry::OnCheckLocationsExist(const CPropTable&) {
  CGameStates* states = GetGameStatesService();
  if (!states) return;
  const CGameParams* params = CSingleton<CGameParams>::Get();
  if (!params || !params->IsDeveloperMode()) {
    states->RaiseAction("VERIFY_DOWNLOAD_NEEDED");
    return;
  }
  resFileId file;
  const bool exists =
      CTarvockFileRegistry::Get()->GetFile(kLocationsEntry, &file) && qot::io::FileExists(file.GetFileId());
  states->RaiseAction(exists ? "MOUNT_OK" : "VERIFY_ERROR");
}

}  // namespace qoz::game
