#pragma once
// The playable locations (maps), read from the locations document (entry 9 of the data-file table):
// name, description key, images, loading screens, level description and availability flags. The
// registry also answers the game states whether the locations data is present (the trigger
// "TARVOCK_CheckLocationsExist") and hands the document's tip screens to the loading-screen manager.
#include "Data/CLevelDesc.h"
#include "Data/CLoadingScreenManager.h"
#include "Game/CSingleton.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "res/resFileId.h"
#include "res/resLock.h"

namespace qoz {
class CPropTable;
}

namespace qoz::game {

class CLocationDesc {
 public:
  struct TData {
    CLevelDesc* mLevel = nullptr;
    resFileId mImage;
    dtl::vector<resFileId> mLoadingScreens;
    resFileId mSelectionImage;
    qot::HashStringNS mName;
    qot::HashStringNS mDesc;
    bool mLockVerticalAxis = false;
    bool mSelectable = true;
    bool mLocked = false;
    bool mDeveloperOnly = false;
  };

  CLocationDesc();
  ~CLocationDesc();
  CLocationDesc(const CLocationDesc&) = delete;
  CLocationDesc& operator=(const CLocationDesc&) = delete;

  bool Load(const resLock& lock);
  qot::HashStringNS GetName() const;
  qot::HashStringNS GetDesc() const;
  resFileId GetImage() const;
  resFileId GetSelectionImage() const;
  // One of the loading screens at random; an empty file id when there is none.
  resFileId GetRandomLoadingScreen() const;
  CLevelDesc* GetLevelDesc() const { return mData ? mData->mLevel : nullptr; }
  bool GetLockVerticalAxis() const { return mData && mData->mLockVerticalAxis; }
  bool IsLocked() const { return mData && mData->mLocked; }
  // Selectable, and not for developers only unless the game parameters are in developer mode.
  bool IsAvailable() const;
  const TData* GetData() const { return mData; }

 private:
  TData* mData = nullptr;
};

class CLocationsRegistry {
 public:
  struct TData {
    dtl::vector<CLocationDesc*> mLocations;
    static bool ParseLocations(const resLock& array, dtl::vector<CLocationDesc*>& out);
  };

  static CLocationsRegistry* Get();
  // The loading-screen batch that the document's tip screens are added as.
  static constexpr const char kTipScreensBatch[] = "locations";

  // Registers the trigger "TARVOCK_CheckLocationsExist" with the game states.
  CLocationsRegistry();
  ~CLocationsRegistry();
  CLocationsRegistry(const CLocationsRegistry&) = delete;
  CLocationsRegistry& operator=(const CLocationsRegistry&) = delete;

  bool Load();
  // Whether the last Load read the document's list. Its answer alone does not say: a reload answers
  // false also when it read the list and kept the tip screens of the first read (the loading-screen
  // manager takes one batch of a name).
  bool ReadTheListLastTime() const { return mListRead; }
  u32 GetNumAvailableLocations() const;
  CLocationDesc* GetAvailableLocation(u32 n) const;
  const char* GetAvailableLocationName(u32 n) const;
  CLocationDesc* FindLocation(const char* name) const;
  u32 GetLocationCount() const { return mData ? mData->mLocations.size() : 0; }
  // Every location in document order, available or not; null past the end.
  CLocationDesc* GetLocation(u32 index) const {
    return mData && index < mData->mLocations.size() ? mData->mLocations[index] : nullptr;
  }

  void OnCheckLocationsExist(const CPropTable& arguments);

 private:
  void DestroyLocations();

  TData* mData = nullptr;
  bool mTriggerRegistered = false;
  bool mListRead = false;
};

}  // namespace qoz::game
