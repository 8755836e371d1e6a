#pragma once
// Menus whose content is plain data need no code of their own: a provider file ("providers": an
// array of entries) names providers, each described by a data section, and the library turns every
// entry into a registered information provider ("information_display"), a registered GUI
// game-data provider ("data_provider"), or both, under the entry's "name" (docs/front-end.md).
//
// The game states load a file with "TARVOCK_LoadDataDrivenProviders" { .file @"..." } and reload
// every loaded file with "TARVOCK_ReloadDataDrivenProviders" (then "TARVOCK_DataDrivenProvidersReloaded"
// is raised); when the file system reports that a loaded file changed, the library raises
// "TARVOCK_DataDrivenProvidersSourceChanged" so the states can reload.
#include "FrontEnd/DataDrivenProviders.h"
#include "Game/CSingleton.h"
#include "qot/io/IFileSystem.h"
#include "res/resFileId.h"

namespace qoz {
class CPropTable;
}

namespace qoz::game {

class CDataDrivenProvider {
 public:
  CDataDrivenProvider();
  // Unregisters (when registered) and destroys both providers.
  ~CDataDrivenProvider();
  CDataDrivenProvider(const CDataDrivenProvider&) = delete;
  CDataDrivenProvider& operator=(const CDataDrivenProvider&) = delete;

  // 1 when the entry gave at least one provider.
  int Load(const resLock& entry);
  // Registers the providers, once.
  void Register();

  qot::HashStringNS GetName() const;
  bool IsRegistered() const;
  TDataDrivenInformationProvider* GetInformationProvider() const;
  TDataDrivenGameProvider* GetGameProvider() const;
  resFileId GetFile() const;

 private:
  struct TData;
  TData* mData = nullptr;
};

class CDataDrivenProviderLibrary {
 public:
  // A provider file with more entries than this loads only this many: a file can arrive by content
  // download, and each entry registers providers by name.
  static constexpr u32 kMaxProvidersPerFile = 4096;

  // Registers the two triggers when the game states exist, and the file-change listener.
  CDataDrivenProviderLibrary();
  ~CDataDrivenProviderLibrary();
  CDataDrivenProviderLibrary(const CDataDrivenProviderLibrary&) = delete;
  CDataDrivenProviderLibrary& operator=(const CDataDrivenProviderLibrary&) = delete;

  static CDataDrivenProviderLibrary* Get() {
    CSingleton<CDataDrivenProviderLibrary>::Create();
    return CSingleton<CDataDrivenProviderLibrary>::Get();
  }
  // The game-data manager the game-data query registry was handed (the application's first stage).
  static void SetQueryDataManager(gui::CGameDataManager* manager);
  static gui::CGameDataManager* GetQueryDataManager();

  // 1 when the file's root was found. The file's providers from before are destroyed first; an
  // empty id does nothing (0).
  int LoadFile(const resFileId& file);
  // Every loaded file again, in the map's order.
  void ReloadAll();
  void Clear();

  u32 GetFileCount() const;
  // The providers loaded from the file (0 for a file never loaded).
  u32 GetProviderCount(const resFileId& file) const;
  // Null when no loaded provider has that name.
  CDataDrivenProvider* FindProvider(const qot::HashStringNS& name) const;

  void OnFilesChanged(const qot::io::TFileChange* first, const qot::io::TFileChange* last);

 private:
  struct TData;
  void OnLoadTrigger(const CPropTable& arguments);
  void OnReloadTrigger(const CPropTable& arguments);

  TData* mData = nullptr;
  bool mTriggers = false;
  bool mListening = false;
};

}  // namespace qoz::game
