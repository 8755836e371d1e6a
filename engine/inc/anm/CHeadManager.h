#pragma once
// qoz::anm::CHeadManager: one shared record per skeleton-header owner (the animation resource that
// holds an "AnmHeader" node array), counted by the animations that use it. Freed record indices are
// reused last-in first-out.
#include "qot/dtl/svector.h"
#include "qot/hash/THashValue.h"

namespace qoz::anm {

class CAnimRes;

class CHeadManager {
 public:
  struct THeaderInfo {
    CAnimRes* owner = nullptr;  // not counted here
    qot::THashValue<4> hash;    // of the owner's file; zero when the file system cannot give one
    u8 dirty = 0;
    s32 refCount = 0;
  };

  CHeadManager() = default;
  CHeadManager(const CHeadManager&) = delete;
  CHeadManager& operator=(const CHeadManager&) = delete;

  // The record index of the owner, counted once more; -1 for a null owner or when no record can be had.
  int Register(CAnimRes* owner);
  // Drops one count; at zero the record is emptied and its index freed. Unknown indices are ignored.
  void Unregister(int index);
  // Null and zero for an index without a live record.
  CAnimRes* GetOwner(int index) const;
  qot::THashValue<4> GetHash(int index) const;
  s32 GetRefCount(int index) const;
  u32 GetRecordCount() const { return mRecords.size(); }

 private:
  bool IsLive(int index) const { return index >= 0 && u32(index) < mRecords.size() && mRecords[u32(index)].refCount > 0; }

  dtl::svector<THeaderInfo> mRecords;
  dtl::svector<int> mFree;
};

}  // namespace qoz::anm
