#pragma once
// The property holder: gives every (name, value-type descriptor) pair a 16-bit definition index.
// Definitions are never removed, so an index stays valid until the holder is destroyed; index 0 is
// the pair (empty name, no descriptor) and means no property.
#include "qot/strings/HashString.h"
#include "qot/dtl/svector.h"
#include "qot/ptable/CPropType.h"

namespace qoz {

class CPropHolder {
 public:
  static constexpr u32 kBucketCount = 512;
  static constexpr u32 kReservedDefinitions = 1024;
  static constexpr u32 kMaxDefinitions = 0x10000;

  struct TPropInfo {
    qot::HashStringNS mName;
    const CPropType* mType = nullptr;
  };

  CPropHolder();
  ~CPropHolder();
  CPropHolder(const CPropHolder&) = delete;
  CPropHolder& operator=(const CPropHolder&) = delete;

  // Appends a definition; 0 when the 16-bit index space is used up or memory runs out.
  u16 AddPropInfo(const qot::HashStringNS& name, const CPropType* type);
  // The index of that exact pair; 0 when absent.
  u16 FindPropInfo(const qot::HashStringNS& name, const CPropType* type) const;

  u32 GetCount() const { return mInfos.size(); }
  // Index 0 and indices out of range give the empty definition.
  const TPropInfo& GetInfo(u16 index) const { return index < mInfos.size() ? mInfos[index] : mInfos[0]; }
  const CPropType* GetType(u16 index) const { return index < mInfos.size() ? mInfos[index].mType : nullptr; }
  const qot::HashStringNS& GetName(u16 index) const { return GetInfo(index).mName; }

  static u32 BucketOf(const qot::HashStringNS& name) { return (name.GetHash() + name.GetLength()) & (kBucketCount - 1); }
  // The definition indices of one bucket, in the order they were added.
  const dtl::svector<u16>& GetBucket(u32 bucket) const { return mBuckets[bucket & (kBucketCount - 1)]; }

  // The process-wide holder; null before the runtime's start-up and after its shut-down.
  static CPropHolder* Get() { return sHolder; }

 private:
  friend bool CreatePropHolder();
  friend void DestroyPropHolder();

  dtl::svector<u16> mBuckets[kBucketCount];
  dtl::svector<TPropInfo> mInfos;

  static CPropHolder* sHolder;
};

// Creates and publishes the holder (the runtime module's start-up); true when it exists afterwards.
bool CreatePropHolder();
// Destroys the holder and clears the global (the runtime module's shut-down).
void DestroyPropHolder();

}  // namespace qoz
