#pragma once
// qoz::phy::GPersistentUnorderedPairMap: a value per unordered pair of keys, kept across frames.
// The same index as the broad phases' pair table; the owner keeps the stamps and states itself.
#include "phy/GPairIndex.h"

namespace qoz::phy {

template <class K, class V>
struct GPairMapRecord {
  K GetKeyA() const { return mKeyA; }
  K GetKeyB() const { return mKeyB; }
  void SetKeys(K a, K b) {
    mKeyA = a;
    mKeyB = b;
  }

  V mData;
  K mKeyA;
  K mKeyB;
  u16 mStamp;
  u16 mState;
};

template <class K, class V, unsigned BucketBits, unsigned Shift, unsigned Spare, unsigned Unused>
class GPersistentUnorderedPairMap {
 public:
  using TRecord = GPairMapRecord<K, V>;
  using TIndex = GPairIndex<TRecord, K, BucketBits, Shift, Spare>;
  using TPool = typename TIndex::TPool;

  explicit GPersistentUnorderedPairMap(u16 initialCapacity) : mIndex(initialCapacity) {}

  // The record of the two keys, in either order. A new one (added set) has its keys, stamp 0 and
  // state 0, and its value is the caller's to construct. Null when the map is full or memory runs
  // out.
  TRecord* FindOrAdd(K a, K b, bool* added) {
    if (added) *added = false;
    if (TRecord* r = mIndex.Find(a, b)) return r;
    TRecord* r = mIndex.Insert(a, b);
    if (!r) return nullptr;
    r->mStamp = 0;
    r->mState = 0;
    if (added) *added = true;
    return r;
  }
  TRecord* Find(K a, K b) const { return mIndex.Find(a, b); }
  // The value must already be destroyed by the caller.
  void Remove(TRecord* r) { mIndex.Remove(r); }
  void Unindex(TRecord* r) { mIndex.Unindex(r); }
  void HT_Rebuild() { mIndex.HT_Rebuild(); }

  TPool& GetPairs() { return mIndex.GetPairs(); }
  const TIndex& GetIndex() const { return mIndex; }

 private:
  TIndex mIndex;
};

}  // namespace qoz::phy
