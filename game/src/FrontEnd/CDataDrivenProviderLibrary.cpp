#include "FrontEnd/CDataDrivenProviderLibrary.h"

#include <algorithm>

#include "Data/DataReaders.h"
#include "gut/CGameStates.h"
#include "qot/io/CFileSystem.h"
#include "qot/mem/CreateObjects.h"
#include "qot/ptable/CPropTable.h"
#include "res/EType.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

const qot::HashStringConst kFile("file");
const qot::HashStringConst kName("name");
const qot::HashStringConst kProviders("providers");
const qot::HashStringConst kInformationDisplay("information_display");
const qot::HashStringConst kDataProvider("data_provider");
const qot::HashStringConst kLoadTrigger("TARVOCK_LoadDataDrivenProviders");
const qot::HashStringConst kReloadTrigger("TARVOCK_ReloadDataDrivenProviders");
const qot::HashStringConst kReloaded("TARVOCK_DataDrivenProvidersReloaded");
const qot::HashStringConst kSourceChanged("TARVOCK_DataDrivenProvidersSourceChanged");

gui::CGameDataManager* gQueryManager = nullptr;

void Raise(const qot::HashStringNS& action) {
  if (CGameStates* states = GetGameStatesService()) states->RaiseAction(action);
}

}  // namespace

// ---- one entry ----

struct CDataDrivenProvider::TData {
  qot::HashStringNS mName;
  bool mRegistered = false;
  TDataDrivenInformationProvider* mInformation = nullptr;
  TDataDrivenGameProvider* mGame = nullptr;
  resLock mDescription;
  resFileId mFile;
};

CDataDrivenProvider::CDataDrivenProvider() { mData = cfg::CreateObject<TData>(0); }

CDataDrivenProvider::~CDataDrivenProvider() {
  if (!mData) return;
  if (mData->mRegistered) {
    if (mData->mInformation) gui::IInformationProvider::Unregister(mData->mInformation);
    // The GUI may have stopped first: then there is no registry left to leave.
    if (gui::CGameDataManager* manager = GetGameDataManager(); manager && mData->mGame)
      manager->UnregisterProvider(mData->mGame);
    mData->mRegistered = false;
  }
  cfg::DestroyObject(0, mData->mInformation);
  cfg::DestroyObject(0, mData->mGame);
  cfg::DestroyObject(0, mData);
}

int CDataDrivenProvider::Load(const resLock& entry) {
  if (!mData || !entry.IsValid()) return 0;
  const resFileId file = entry.DictFind(kFile.Get()).AsFileId(resFileId());
  resLock description = entry;
  if (!file.IsEmpty()) {
    description = resLock();
    OpenResLock(description, file);
    mData->mFile = file;
  }
  if (!description.IsValid()) return 0;
  mData->mDescription = description;
  mData->mName = description.DictFind(kName.Get()).AsId(qot::HashStringNS());
  const resLock information = entry.DictFind(kInformationDisplay.Get());
  const resLock game = entry.DictFind(kDataProvider.Get());
  if (information.IsValid())
    mData->mInformation = cfg::CreateObject<TDataDrivenInformationProvider>(0, cfg::TMemoryMonitorInfo(), mData->mName, information);
  if (game.IsValid()) mData->mGame = cfg::CreateObject<TDataDrivenGameProvider>(0, cfg::TMemoryMonitorInfo(), mData->mName, game);
  return mData->mInformation || mData->mGame ? 1 : 0;
}

void CDataDrivenProvider::Register() {
  if (!mData || mData->mRegistered) return;
  if (mData->mInformation) gui::IInformationProvider::Register(mData->mName, mData->mInformation);
  if (gui::CGameDataManager* manager = GetGameDataManager(); manager && mData->mGame)
    manager->RegisterProvider(mData->mGame);
  mData->mRegistered = true;
}

qot::HashStringNS CDataDrivenProvider::GetName() const { return mData ? mData->mName : qot::HashStringNS(); }
bool CDataDrivenProvider::IsRegistered() const { return mData && mData->mRegistered; }
TDataDrivenInformationProvider* CDataDrivenProvider::GetInformationProvider() const {
  return mData ? mData->mInformation : nullptr;
}
TDataDrivenGameProvider* CDataDrivenProvider::GetGameProvider() const { return mData ? mData->mGame : nullptr; }
resFileId CDataDrivenProvider::GetFile() const { return mData ? mData->mFile : resFileId(); }

// ---- the library ----

struct CDataDrivenProviderLibrary::TData {
  struct TEntry {
    resFileId mFile;
    dtl::vector<CDataDrivenProvider*> mProviders;
  };
  // Sorted by the file ids' identities.
  dtl::vector<TEntry> mFiles;

  static void DestroyProviders(TEntry& entry) {
    // Taken out first: a provider's unregistration may reach back into the library.
    dtl::vector<CDataDrivenProvider*> providers = entry.mProviders;
    entry.mProviders.clear();
    for (u32 i = 0; i < providers.size(); ++i) cfg::DestroyObject(0, providers[i]);
  }
  u32 LowerBound(const resFileId& file) const {
    const TEntry* first = mFiles.begin();
    return u32(std::lower_bound(first, first + mFiles.size(), file,
                                [](const TEntry& e, const resFileId& f) { return e.mFile < f; }) -
               first);
  }
  const TEntry* Find(const resFileId& file) const {
    const u32 at = LowerBound(file);
    return at < mFiles.size() && mFiles[at].mFile == file ? &mFiles[at] : nullptr;
  }
};

CDataDrivenProviderLibrary::CDataDrivenProviderLibrary() {
  mData = cfg::CreateObject<TData>(0);
  if (CGameStates* states = GetGameStatesService()) {
    states->RegisterTrigger(kLoadTrigger.Get(), gut::TTriggerCallback(gut::TTriggerCallback::TWithTable(
                                                    this, &CDataDrivenProviderLibrary::OnLoadTrigger)));
    states->RegisterTrigger(kReloadTrigger.Get(), gut::TTriggerCallback(gut::TTriggerCallback::TWithTable(
                                                      this, &CDataDrivenProviderLibrary::OnReloadTrigger)));
    mTriggers = true;
  }
  qot::io::AddFileListener(qot::io::TFileListener(this, &CDataDrivenProviderLibrary::OnFilesChanged));
  mListening = true;
}

CDataDrivenProviderLibrary::~CDataDrivenProviderLibrary() {
  Clear();
  // The file system may be gone already at the program's exit: asking for it would make a new one.
  if (mListening && qot::io::CFileSystem::Peek())
    qot::io::RemoveFileListener(qot::io::TFileListener(this, &CDataDrivenProviderLibrary::OnFilesChanged));
  mListening = false;
  if (mTriggers) {
    if (CGameStates* states = GetGameStatesService()) {
      states->UnregisterTrigger(kLoadTrigger.Get());
      states->UnregisterTrigger(kReloadTrigger.Get());
    }
    mTriggers = false;
  }
  cfg::DestroyObject(0, mData);
  mData = nullptr;
}

void CDataDrivenProviderLibrary::SetQueryDataManager(gui::CGameDataManager* manager) { gQueryManager = manager; }
gui::CGameDataManager* CDataDrivenProviderLibrary::GetQueryDataManager() { return gQueryManager; }

int CDataDrivenProviderLibrary::LoadFile(const resFileId& file) {
  if (!mData || file.IsEmpty()) return 0;
  u32 at = mData->LowerBound(file);
  if (at == mData->mFiles.size() || mData->mFiles[at].mFile != file) {
    TData::TEntry entry;
    entry.mFile = file;
    if (!mData->mFiles.insert(mData->mFiles.begin() + at, entry)) return 0;
  }
  TData::DestroyProviders(mData->mFiles[at]);
  resLock root;
  if (!OpenResLock(root, file)) return 0;
  const resLock providers = root.DictFind(kProviders.Get());
  const u32 count = providers.GetElemSize() == 0 ? std::min(providers.GetSize(), kMaxProvidersPerFile) : 0;
  dtl::vector<CDataDrivenProvider*> loaded;
  for (u32 i = 0; i < count; ++i) {
    CDataDrivenProvider* provider = cfg::CreateObject<CDataDrivenProvider>(0);
    if (!provider) continue;
    if (!provider->Load(providers.Item(i)) || !loaded.push_back(provider)) {
      cfg::DestroyObject(0, provider);
      continue;
    }
    provider->Register();
  }
  // Found again: nothing above changes the map, but the entry is looked up by id, not held.
  at = mData->LowerBound(file);
  if (at < mData->mFiles.size() && mData->mFiles[at].mFile == file) mData->mFiles[at].mProviders = loaded;
  else
    for (u32 i = 0; i < loaded.size(); ++i) cfg::DestroyObject(0, loaded[i]);
  return 1;
}

void CDataDrivenProviderLibrary::ReloadAll() {
  if (!mData) return;
  // The ids are taken first: a reload never adds a file, but the walk must not depend on it.
  dtl::vector<resFileId> files;
  for (u32 i = 0; i < mData->mFiles.size(); ++i) files.push_back(mData->mFiles[i].mFile);
  for (u32 i = 0; i < files.size(); ++i) LoadFile(files[i]);
}

void CDataDrivenProviderLibrary::Clear() {
  if (!mData) return;
  for (u32 i = 0; i < mData->mFiles.size(); ++i) TData::DestroyProviders(mData->mFiles[i]);
  mData->mFiles.clear();
}

u32 CDataDrivenProviderLibrary::GetFileCount() const { return mData ? mData->mFiles.size() : 0; }

u32 CDataDrivenProviderLibrary::GetProviderCount(const resFileId& file) const {
  const TData::TEntry* entry = mData ? mData->Find(file) : nullptr;
  return entry ? entry->mProviders.size() : 0;
}

CDataDrivenProvider* CDataDrivenProviderLibrary::FindProvider(const qot::HashStringNS& name) const {
  if (!mData) return nullptr;
  for (u32 i = 0; i < mData->mFiles.size(); ++i)
    for (u32 j = 0; j < mData->mFiles[i].mProviders.size(); ++j)
      if (mData->mFiles[i].mProviders[j]->GetName() == name) return mData->mFiles[i].mProviders[j];
  return nullptr;
}

void CDataDrivenProviderLibrary::OnFilesChanged(const qot::io::TFileChange* first, const qot::io::TFileChange* last) {
  if (!mData) return;
  for (const qot::io::TFileChange* change = first; change != last; ++change) {
    if (change->mType != sal_enums::FILE_UPDATE_CHANGED) continue;
    const char* name = change->mId.GetName().c_str();
    for (u32 i = 0; i < mData->mFiles.size(); ++i) {
      // Only the name part counts: the folder and extension a file system reports may differ from
      // the id the file was loaded by (a package's folder, a text file for its binary form).
      if (sal::StrICmp(name, mData->mFiles[i].mFile.GetNameId().c_str()) != 0) continue;
      Raise(kSourceChanged.Get());
      return;
    }
  }
}

void CDataDrivenProviderLibrary::OnLoadTrigger(const CPropTable& arguments) {
  const resFileId file = GetPropFileId(kFile.Get(), arguments, resFileId());
  if (!file.IsEmpty()) LoadFile(file);
}

void CDataDrivenProviderLibrary::OnReloadTrigger(const CPropTable& arguments) {
  (void)arguments;
  ReloadAll();
  Raise(kReloaded.Get());
}

}  // namespace qoz::game
