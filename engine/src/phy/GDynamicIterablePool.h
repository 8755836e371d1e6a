#pragma once
// qoz::phy::GDynamicIterablePool: the physics module's record store. Items live in buckets of
// 2^SlotBits that never move, are named by 16-bit handles (bucket << SlotBits | slot) and sit in one
// of two circular rings, used or free, so the used ones can be walked in insertion order while
// items come and go. Records are raw storage: New hands out the bytes (zero the first time, the
// last user's bytes after a Delete) and the owner constructs whatever it keeps there.
#include <new>

#include "qot/debug/assert.h"
#include "qot/dtl/vector.h"
#include "qot/mem/memory.h"
#include "qot/types.h"
#include "sal/crt.h"

namespace qoz::phy {

// Ends every chain and is never handed out.
inline constexpr u16 kNoHandle = 0xFFFF;

template <class T, unsigned SlotBits = 5>
class GDynamicIterablePool {
 public:
  static constexpr u32 kPerBucket = 1u << SlotBits;
  static constexpr u32 kSlotMask = kPerBucket - 1;
  static constexpr u32 kMaxBuckets = 0x10000u >> SlotBits;
  // Every handle but kNoHandle.
  static constexpr u32 kMaxItems = 0xFFFFu;

  struct TItem {
    alignas(T) unsigned char record[sizeof(T)];
    u16 self;
    u16 prev;
    u16 next;
  };
  struct TBucket {
    TItem items[kPerBucket];
  };

  explicit GDynamicIterablePool(u16 capacityHint) : mCapacityHint(capacityHint) { AppendFirstBucket(); }
  ~GDynamicIterablePool() { FreeBuckets(); }
  GDynamicIterablePool(const GDynamicIterablePool&) = delete;
  GDynamicIterablePool& operator=(const GDynamicIterablePool&) = delete;

  // Back to one bucket of free items; records still in use are dropped without a word to their
  // owner.
  void Reset() {
    FreeBuckets();
    AppendFirstBucket();
  }

  // A free record linked at the end of the used ring; null when all 65,535 handles are in use or
  // the bucket that must follow cannot be allocated.
  T* New() {
    const u16 a = mFirstFree;
    if (a == kNoHandle) {
      QOZ_ASSERT_MSG(a != kNoHandle, "GDynamicIterablePool: all %u handles are in use", kMaxItems);
      return nullptr;
    }
    TItem& item = Item(a);
    if (item.next == a) {
      // The free ring never runs dry while a bucket can still be added: the last free item is
      // handed out only together with a fresh bucket, unless the handle space is exhausted.
      if (mBuckets.size() < kMaxBuckets) {
        if (!AppendBucket()) return nullptr;
      } else {
        mFirstFree = kNoHandle;
      }
    } else {
      mFirstFree = item.next;
      Unlink(item);
    }
    LinkAtEnd(mFirstUsed, a);
    ++mCount;
    return reinterpret_cast<T*>(item.record);
  }

  // Returns a record to the free ring; the used ring's head moves to its successor. The record is
  // not destroyed: that is the owner's business.
  void Delete(T* record) {
    if (!record) return;
    TItem& item = ItemOf(record);
    const u16 h = item.self;
    if (item.next == h) {
      mFirstUsed = kNoHandle;
    } else {
      mFirstUsed = item.next;
      Unlink(item);
    }
    LinkAtEnd(mFirstFree, h);
    --mCount;
  }

  // The record behind a handle; null for kNoHandle or a bucket that does not exist.
  T* Get(u16 handle) const {
    if (handle == kNoHandle || (handle >> SlotBits) >= mBuckets.size()) return nullptr;
    return reinterpret_cast<T*>(Item(handle).record);
  }
  static u16 GetHandle(const T* record) { return ItemOf(const_cast<T*>(record)).self; }
  // Ring neighbours of a used record (the ring wraps: the last one's next is the first).
  static u16 GetNext(const T* record) { return ItemOf(const_cast<T*>(record)).next; }
  static u16 GetPrev(const T* record) { return ItemOf(const_cast<T*>(record)).prev; }

  // Moves a used record to just before another used one, and makes a used record the ring's head:
  // owners that keep their records in an order of their own (a sorted list) rearrange the ring.
  void MoveBefore(T* record, T* before) {
    TItem& item = ItemOf(record);
    TItem& next = ItemOf(before);
    if (&item == &next || item.next == next.self) return;
    Unlink(item);
    item.prev = next.prev;
    item.next = next.self;
    Item(next.prev).next = item.self;
    next.prev = item.self;
  }
  void SetFirstUsed(u16 handle) { mFirstUsed = handle; }
  // The address is a record of one of this pool's buckets (used or free): a caller given an outside
  // pointer checks it here before reading the record.
  bool Holds(const T* record) const {
    const auto* p = reinterpret_cast<const unsigned char*>(record);
    for (const TBucket* bucket : mBuckets) {
      const auto* first = reinterpret_cast<const unsigned char*>(bucket->items);
      if (p < first || p >= first + sizeof(TBucket)) continue;
      return (p - first) % sizeof(TItem) == 0;
    }
    return false;
  }

  u16 GetFirstUsed() const { return mFirstUsed; }
  u16 GetFirstFree() const { return mFirstFree; }
  T* GetFirst() const { return Get(mFirstUsed); }
  u16 GetCount() const { return mCount; }
  u16 GetCapacityHint() const { return mCapacityHint; }
  u32 GetBucketCount() const { return mBuckets.size(); }

  // A walk over the used records, first to last. The current record may be deleted through the
  // walk (DeleteCurrent), which then continues with its successor; every record present at the
  // start and not deleted meanwhile is visited exactly once. Records added during the walk may or
  // may not be visited. Deleting any other record while a walk is under way is not supported.
  class TWalk {
   public:
    explicit TWalk(GDynamicIterablePool& pool) : mPool(pool), mHead(pool.mFirstUsed), mCurrent(pool.mFirstUsed) {}
    T* Get() const { return mPool.Get(mCurrent); }
    explicit operator bool() const { return mCurrent != kNoHandle; }
    void Next() {
      const u16 next = mPool.Item(mCurrent).next;
      mCurrent = next == mHead ? kNoHandle : next;
    }
    void DeleteCurrent() {
      TItem& item = mPool.Item(mCurrent);
      const u16 next = item.next;
      const bool last = next == mCurrent;
      mPool.Delete(reinterpret_cast<T*>(item.record));
      if (last) {
        mCurrent = kNoHandle;
      } else if (mCurrent == mHead) {
        // The walk's own start went away: its successor is the new end mark and still unvisited.
        mHead = next;
        mCurrent = next;
      } else {
        mCurrent = next == mHead ? kNoHandle : next;
      }
    }

   private:
    GDynamicIterablePool& mPool;
    u16 mHead;
    u16 mCurrent;
  };

 private:
  static TItem& ItemOf(T* record) { return *reinterpret_cast<TItem*>(reinterpret_cast<unsigned char*>(record)); }
  TItem& Item(u16 handle) const { return mBuckets[handle >> SlotBits]->items[handle & kSlotMask]; }

  void Unlink(TItem& item) {
    Item(item.prev).next = item.next;
    Item(item.next).prev = item.prev;
  }
  void LinkAtEnd(u16& head, u16 h) {
    TItem& item = Item(h);
    if (head == kNoHandle) {
      head = h;
      item.prev = item.next = h;
      return;
    }
    TItem& first = Item(head);
    const u16 last = first.prev;
    item.prev = last;
    item.next = head;
    Item(last).next = h;
    first.prev = h;
  }

  // A zeroed bucket whose items form the new free ring in slot order. The handle kNoHandle (the
  // last slot of the last possible bucket) is left out of the ring.
  bool AppendBucket() {
    const u32 b = mBuckets.size();
    TBucket* bucket = static_cast<TBucket*>(qot::mem::Alloc(sizeof(TBucket), 0, nullptr));
    if (!bucket) return false;
    sal::MemSet(bucket, 0, sizeof(TBucket));
    mBuckets.push_back(bucket);
    const u32 base = b << SlotBits;
    const u32 count = base + kPerBucket > kMaxItems ? kMaxItems - base : kPerBucket;
    for (u32 s = 0; s < count; ++s) {
      TItem& item = bucket->items[s];
      item.self = static_cast<u16>(base + s);
      item.prev = static_cast<u16>(base + (s + count - 1) % count);
      item.next = static_cast<u16>(base + (s + 1) % count);
    }
    bucket->items[kSlotMask].self = static_cast<u16>(base + kSlotMask);
    mFirstFree = static_cast<u16>(base);
    return true;
  }
  void AppendFirstBucket() {
    mCount = 0;
    mFirstUsed = kNoHandle;
    mFirstFree = kNoHandle;
    AppendBucket();
  }
  void FreeBuckets() {
    for (TBucket* bucket : mBuckets) qot::mem::Free(bucket, nullptr);
    mBuckets.clear();
  }

  dtl::vector<TBucket*> mBuckets;
  u16 mCapacityHint;
  u16 mCount = 0;
  u16 mFirstUsed = kNoHandle;
  u16 mFirstFree = kNoHandle;
};

}  // namespace qoz::phy
