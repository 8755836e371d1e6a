#pragma once
// Until the front end's loading screens are built, the loading-screen manager keeps the named batches
// the locations hand to it. It is replaced by the real class when that lands.
#include "Game/CSingleton.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "res/resLock.h"

namespace qoz::game {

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
