#pragma once
// qoz::anm::CManager: the loader of animation resources, one per API object. It keeps no cache of
// its own; the resource manager's cache shares the resource trees.
#include "anm/CAnimRes.h"

namespace qoz::res {
class CResManager;
}

namespace qoz::anm {

class CManager {
 public:
  explicit CManager(res::CResManager* resManager) : mResManager(resManager) {}
  virtual ~CManager() = default;
  CManager(const CManager&) = delete;
  CManager& operator=(const CManager&) = delete;

  CAnimResRef Load(const resFileId& id);
  // A header file named by another animation's "AnmHeader": its own header must be the node array.
  CAnimResRef LoadHeader(const resFileId& id);
  res::CResManager* GetResManager() const { return mResManager; }

 private:
  CAnimResRef LoadAs(const resFileId& id, bool asHeaderOwner);

  // Kept in the record's layout; the manager lives as long as the module, so nothing counts it.
  [[maybe_unused]] s32 mRefCount = 0;
  res::CResManager* mResManager;
};

}  // namespace qoz::anm
