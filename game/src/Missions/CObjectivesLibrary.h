#pragma once
// The objective descriptions of one data document, by type: each description is filed under the
// type it declares, whatever document it came from. The achievements library adds nothing; the
// missions library (Missions/CMissionsLibrary.h) makes mission descriptions and adds its tiers and
// rewards. Both are singletons filled once at the second start-up stage.
#include "Game/CSingleton.h"
#include "Missions/CObjectiveInfo.h"
#include "qot/dtl/vector.h"
#include "res/resLock.h"

namespace qoz::game {

class CObjectivesLibrary {
 public:
  struct TData {
    // By EObjectiveType, each in load order.
    dtl::vector<CObjectiveInfo*> mByType[kObjectiveTypeCount];
  };

  CObjectivesLibrary();
  virtual ~CObjectivesLibrary();
  CObjectivesLibrary(const CObjectivesLibrary&) = delete;
  CObjectivesLibrary& operator=(const CObjectivesLibrary&) = delete;

  // A loaded description of the node; null for a node that is no dictionary or does not load.
  virtual CObjectiveInfo* CreateInfo(const char* name, const resLock& node);

  // Adds a description per pair of the dictionary (key: name, value: description); one that does not
  // load is dropped. False, with nothing added, for a node that is no dictionary.
  bool Load(const resLock& dictionary);
  // Every description goes.
  virtual void Clear();

  // The first description of the type, in load order, named so without regard to case; null when
  // none or for a type outside the table.
  const CObjectiveInfo* Find(s32 type, const char* name) const;
  // 0 for a type outside the table.
  u32 GetCount(s32 type) const;
  // Null past the end.
  const CObjectiveInfo* Get(s32 type, u32 index) const;

 protected:
  // A description made by CreateInfo that could not be filed, about to be destroyed.
  virtual void OnInfoDropped(const CObjectiveInfo*) {}

 private:
  TData* mData;
};

class CAchievementsLibrary final : public CObjectivesLibrary {
 public:
  // The singleton, created on first use.
  static CAchievementsLibrary* Get();
  using CObjectivesLibrary::Get;
};

// The data loader's step: the missions library from data-file entry 20 ("missions" and its
// "rewards"), then the achievements library from entry 21 (its "achievements"), whose mission-event
// conditions count the missions. False when either document cannot be read (what could be read
// stays).
bool LoadObjectiveLibraries();

}  // namespace qoz::game
