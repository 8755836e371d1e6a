#pragma once
// qoz::res::CResManager: the process-wide cache of loaded resources. A data file is read once per
// content version and shared: every request for the same file id with unchanged content gets the
// same resource. Editable trees turned into resources are shared the same way, keyed by a digest
// of their content. The "res" engine module owns the manager; others reach it through
// qoz::qot::GetResManager.
//
// The cache holds one reference on each resource. A resource stays cached after its last outside
// reference and lock are gone, until ReleaseUnused or Shutdown removes it. Not for concurrent use.
#include "qot/dtl/vector.h"
#include "res/CEditResRef.h"
#include "res/resFileId.h"
#include "res/resRef.h"

namespace qoz::res {

class CResManager {
 public:
  static constexpr u32 kReserveEntries = 2048;

  CResManager() = default;
  ~CResManager() = default;
  CResManager(const CResManager&) = delete;
  CResManager& operator=(const CResManager&) = delete;

  // A second Init shuts the cache down first.
  bool Init();
  // Removes what is unused, then lets go of the rest: resources still referenced or locked
  // elsewhere live on until their holders release them.
  void Shutdown();
  bool IsInitialized() const { return mInitialized; }

  // Removes every entry that only the cache refers to; the number removed. 0 at once for a flag
  // of 0. Callers pass -1 and repeat until it answers 0.
  int ReleaseUnused(int flag);

  // The resource of a file, from the cache or freshly read (binary, or else text); empty when the
  // file is missing, has no content hash, or cannot be read.
  resRef Load(const resFileId& id);
  // The resource equal to the editable subtree, from the cache or freshly flattened; empty when
  // it cannot be flattened.
  resRef LoadEdit(const CEditResRef& ref);

  u32 GetCachedCount() const { return mCache.size(); }

 private:
  bool mInitialized = false;
  // Sorted by key (kind, then file id and content hash, or digest), each to a root cell.
  dtl::vector<resRef> mCache;
};

}  // namespace qoz::res
