#pragma once
// qoz::phy::GPairIndex: the hashed index shared by the persistent pair tables. Pair records live in
// a record pool; an array of record pointers keeps each hash bucket's pairs in contiguous slots with
// a few spare slots per bucket, so adding a pair seldom rebuilds and a look-up scans one bucket.
//
// A record type gives its two keys through GetKeyA/GetKeyB and takes them through SetKeys. A pair
// matches its keys in either order, and the bucket does not depend on the order either.
#include "phy/GDynamicIterablePool.h"
#include "qot/debug/assert.h"
#include "qot/mem/memory.h"
#include "qot/types.h"
#include "sal/crt.h"

namespace qoz::phy {

template <class TRecord, class TKey, unsigned BucketBits, unsigned Shift, unsigned Spare>
class GPairIndex {
 public:
  using TPool = GDynamicIterablePool<TRecord, 5>;
  static constexpr u32 kBuckets = 1u << BucketBits;
  static constexpr u32 kSpareSlots = Spare * kBuckets;
  // The pointer array never grows past this many entries. A rebuild needs one slot per pair plus
  // every bucket's spare slots, so this also bounds the number of pairs.
  static constexpr u32 kMaxPointers = 0x10000;
  static constexpr u32 kMaxPairs = kMaxPointers - kSpareSlots;
  static constexpr u32 kGrowLimit = 0x7F00;

  // Per bucket: its first slot in the pointer array, its pairs and its reserved slots. The counts
  // are 16-bit (not 8-bit) so one bucket can hold any number of the table's pairs.
  struct TIndexEntry {
    u32 start;
    u16 count;
    u16 capacity;
  };

  static u32 Bucket(TKey a, TKey b) {
    return static_cast<u32>(((a >> Shift) ^ (b >> Shift)) & static_cast<TKey>(kBuckets - 1));
  }

  explicit GPairIndex(u16 initialCapacity) : mPairs(initialCapacity) {
    const u32 entries = static_cast<u32>(initialCapacity) + kSpareSlots;
    mPointers = static_cast<TRecord**>(qot::mem::Alloc(entries * sizeof(TRecord*), 0, nullptr));
    mPointerCapacity = mPointers ? entries : 0;
    HT_Rebuild();
  }
  ~GPairIndex() { qot::mem::Free(mPointers, nullptr); }
  GPairIndex(const GPairIndex&) = delete;
  GPairIndex& operator=(const GPairIndex&) = delete;

  TRecord* Find(TKey a, TKey b) const {
    const TIndexEntry& e = mIndex[Bucket(a, b)];
    for (u32 i = 0; i < e.count; ++i) {
      TRecord* p = mPointers[e.start + i];
      const TKey pa = p->GetKeyA();
      const TKey pb = p->GetKeyB();
      if ((pa == a && pb == b) || (pa == b && pb == a)) return p;
    }
    return nullptr;
  }

  // A new record holding the keys, indexed; the rest of the record is the caller's to fill. Null,
  // with nothing changed, when the table is full (kMaxPairs) or memory runs out.
  TRecord* Insert(TKey a, TKey b) {
    if (mPairs.GetCount() >= kMaxPairs) {
      QOZ_ASSERT_MSG(mPairs.GetCount() < kMaxPairs, "pair table full: %u pairs", kMaxPairs);
      return nullptr;
    }
    TRecord* pair = mPairs.New();
    if (!pair) return nullptr;
    pair->SetKeys(a, b);
    const u32 count = mPairs.GetCount();
    if (mPointerCapacity >= kSpareSlots && count < mPointerCapacity - kSpareSlots) {
      TIndexEntry& e = mIndex[Bucket(a, b)];
      if (e.count < e.capacity) {
        mPointers[e.start + e.count++] = pair;
      } else {
        HT_Rebuild();
      }
      return pair;
    }
    const u32 capacity = count < kGrowLimit ? 2 * count + kSpareSlots : kMaxPointers;
    void* grown = qot::mem::Realloc(mPointers, capacity * static_cast<u32>(sizeof(TRecord*)), 0, nullptr);
    if (!grown) {
      mPairs.Delete(pair);
      return nullptr;
    }
    mPointers = static_cast<TRecord**>(grown);
    mPointerCapacity = capacity;
    HT_Rebuild();
    return pair;
  }

  // Takes the record out of its bucket (the bucket's last pointer fills the gap) and returns it to
  // the pool. The record must not be the current one of a walk: use Unindex and the walk's
  // DeleteCurrent there.
  void Remove(TRecord* pair) {
    Unindex(pair);
    mPairs.Delete(pair);
  }

  // No pairs: the pool back to one fresh bucket, every bucket of the index empty with its spare
  // slots. The pointer array keeps its size.
  void Clear() {
    mPairs.Reset();
    HT_Rebuild();
  }

  // Lays the pointer array out again from the pool: every bucket gets its pairs plus the spare
  // slots.
  void HT_Rebuild() {
    sal::MemSet(mIndex, 0, sizeof(mIndex));
    for (typename TPool::TWalk w(mPairs); w; w.Next()) {
      TRecord* p = w.Get();
      ++mIndex[Bucket(p->GetKeyA(), p->GetKeyB())].count;
    }
    u32 start = 0;
    for (TIndexEntry& e : mIndex) {
      e.start = start;
      e.capacity = static_cast<u16>(e.count + Spare);
      e.count = 0;
      start += e.capacity;
    }
    if (!mPointers) return;
    for (typename TPool::TWalk w(mPairs); w; w.Next()) {
      TRecord* p = w.Get();
      TIndexEntry& e = mIndex[Bucket(p->GetKeyA(), p->GetKeyB())];
      mPointers[e.start + e.count++] = p;
    }
  }

  TPool& GetPairs() { return mPairs; }
  const TPool& GetPairs() const { return mPairs; }
  u32 GetPairCount() const { return mPairs.GetCount(); }
  u32 GetPointerCapacity() const { return mPointerCapacity; }
  const TIndexEntry& GetIndexEntry(u32 bucket) const { return mIndex[bucket]; }

  // Takes the record out of its bucket and leaves it in the pool (for walks that delete it).
  void Unindex(TRecord* pair) {
    TIndexEntry& e = mIndex[Bucket(pair->GetKeyA(), pair->GetKeyB())];
    for (u32 i = 0; i < e.count; ++i) {
      if (mPointers[e.start + i] != pair) continue;
      mPointers[e.start + i] = mPointers[e.start + e.count - 1];
      --e.count;
      return;
    }
  }

 private:
  TPool mPairs;
  TRecord** mPointers = nullptr;
  u32 mPointerCapacity = 0;
  TIndexEntry mIndex[kBuckets];
};

}  // namespace qoz::phy
