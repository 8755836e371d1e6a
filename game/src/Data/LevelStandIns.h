#pragma once
// Until the level system and the front end's loading screens are built, the locations keep what they
// hand to them: a level description keeps its dictionary and reads it as sound, and the loading-screen
// manager keeps its named batches. Both are replaced by the real classes when those land.
#include "Game/CSingleton.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "res/CRes.h"
#include "res/resLock.h"

namespace qoz::game {

class CLocationDesc;

class CLevelDesc {
 public:
  explicit CLevelDesc(CLocationDesc* owner) : mOwner(owner) {}
  // Keeps a copy of the dictionary; false only for a lock that holds none.
  bool Load(const resLock& lock, int flags);
  CLocationDesc* GetOwner() const { return mOwner; }
  resLock GetDocument() { return resLock(&mDocument); }

 private:
  CLocationDesc* mOwner;
  res::CRes mDocument;
};

class CLoadingScreenManager {
 public:
  static CLoadingScreenManager* Get();
  // False for an empty lock or name, or a batch of that name already registered.
  bool AddScreenBatch(const qot::HashStringNS& name, const resLock& description);
  void RemoveScreenBatch(const qot::HashStringNS& name);
  bool HasBatch(const qot::HashStringNS& name) const;

 private:
  dtl::vector<qot::HashStringNS> mBatches;
};

}  // namespace qoz::game
