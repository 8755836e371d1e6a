#pragma once
// qoz::anm::CHeadManager: one shared record per skeleton-header owner (the animation resource that
// holds an "AnmHeader" node array), counted by the animations that use it. Freed record indices are
// reused last-in first-out.
#include "anm/CTransformUtil.h"
#include "qot/dtl/svector.h"
#include "qot/hash/THashValue.h"
#include "qot/strings/HashString.h"

namespace qoz::anm {

class CAnimRes;

class CHeadManager {
 public:
  using TValueStore = CTransformUtil::TValueStore;

  struct THeaderInfo {
    CAnimRes* owner = nullptr;  // not counted here
    qot::THashValue<4> hash;    // of the owner's file; zero when the file system cannot give one
    CTransformUtil::TNodes hierarchy;
    TValueStore scratch[2];     // 0: converted pose frames, 1: mirrored frames
    TValueStore mirror;
    TValueStore bindPose;
    u32 kindCounts[2] = {};
    u8 dirty = 0;
    u8 hasBindPose = 0;
    s32 refCount = 0;
  };

  // A channel index at or above this names no decoded element ("Offset" entries are 16-bit).
  static constexpr u32 kMaxChannelIndex = 32768;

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
  // Derived data, built on first use after registration; null for an index without a live record.
  const CTransformUtil::TNodes* GetHierarchy(int index);
  CTransformUtil::TValueSet GetScratch(int index, u32 set);
  CTransformUtil::TValueSet GetMirror(int index);
  CTransformUtil::TValueSet GetBindPose(int index);
  const THeaderInfo* GetInfo(int index) const { return IsLive(index) ? &mRecords[u32(index)] : nullptr; }
  u32 GetRecordCount() const { return mRecords.size(); }

 private:
  void Build(THeaderInfo& info);
  void BuildBindPose(THeaderInfo& info);
  bool IsLive(int index) const { return index >= 0 && u32(index) < mRecords.size() && mRecords[u32(index)].refCount > 0; }

  dtl::svector<THeaderInfo> mRecords;
  dtl::svector<int> mFree;
};

// A left/right counterpart's name: "l" or "L" then a space or underscore becomes "r" and the rest, "r" or
// "R" likewise becomes "l"; any other name comes back unchanged.
qot::HashStringNS MirrorName(const qot::HashStringNS& name);

}  // namespace qoz::anm
