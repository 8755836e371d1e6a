#pragma once
// qoz::phy::bp::GPersistentPairsHashTable: the overlapping pairs of a broad phase, kept across
// frames so each pair knows whether it is new, persisting or has just ended.
//
// Each frame: Update first, then the broad phase reports every overlapping pair through FindOrAdd.
// A pair goes 1 (new) in its first frame, 2 (persisting) while it is reported, 3 (ended) in the
// first frame it is not, and the next Update removes it.
#include "phy/GPairIndex.h"
#include "phy/col/bp/TPair.h"

namespace qoz::phy::bp {

// BucketBits: 256 buckets; Shift: the low key bits dropped before hashing; Spare: free slots per
// bucket after a rebuild; the last argument has no effect.
template <unsigned BucketBits, unsigned Shift, unsigned Spare, unsigned Unused>
class GPersistentPairsHashTable {
 public:
  using TIndex = GPairIndex<TPair, TPair::TKey, BucketBits, Shift, Spare>;
  using TPool = typename TIndex::TPool;

  explicit GPersistentPairsHashTable(u16 initialCapacity) : mIndex(initialCapacity) {}

  // The pair of the two proxies, in either order, stamped with this frame. Null only when the
  // table is full or memory runs out; the pair is then not recorded.
  TPair* FindOrAdd(TPair::TKey a, TPair::TKey b) {
    if (TPair* pair = mIndex.Find(a, b)) {
      pair->mStamp = mStamp;
      pair->mState = EPairState_Persisting;
      return pair;
    }
    return AddNew(a, b);
  }
  TPair* Find(TPair::TKey a, TPair::TKey b) const { return mIndex.Find(a, b); }
  // A new pair without looking for an old one (one-off queries whose pairs the caller drops).
  TPair* AddNew(TPair::TKey a, TPair::TKey b) {
    TPair* pair = mIndex.Insert(a, b);
    if (!pair) return nullptr;
    pair->mUser = 0;
    pair->mStamp = mStamp;
    pair->mState = EPairState_New;
    return pair;
  }

  // The end of a frame: pairs reported in it become ended, pairs already ended go away.
  void Update() {
    for (typename TPool::TWalk w(mIndex.GetPairs()); w;) {
      TPair* pair = w.Get();
      if (pair->mStamp == mStamp) {
        pair->mState = EPairState_Ended;
        w.Next();
        continue;
      }
      mIndex.Unindex(pair);
      w.DeleteCurrent();
    }
    ++mStamp;
  }

  // Deletes every pair with the key on either side (a proxy leaving its broad phase), calling
  // release(pair) first; answers how many went.
  template <class F>
  u32 DropPairsOf(TPair::TKey key, F release) {
    u32 dropped = 0;
    for (typename TPool::TWalk w(mIndex.GetPairs()); w;) {
      TPair* pair = w.Get();
      if (pair->mProxyA != key && pair->mProxyB != key) {
        w.Next();
        continue;
      }
      release(pair);
      mIndex.Unindex(pair);
      w.DeleteCurrent();
      ++dropped;
    }
    return dropped;
  }

  void HT_Rebuild() { mIndex.HT_Rebuild(); }
  // Every pair dropped without a word to its user, and the stamp back to 0 (one-off queries that
  // start each run from an empty table).
  void Clear() {
    mIndex.Clear();
    mStamp = 0;
  }

  u32 GetStamp() const { return mStamp; }
  TPool& GetPairs() { return mIndex.GetPairs(); }
  const TPool& GetPairs() const { return mIndex.GetPairs(); }
  const TIndex& GetIndex() const { return mIndex; }

 private:
  u32 mStamp = 0;
  TIndex mIndex;
};

using TPersistentPairsHashTable = GPersistentPairsHashTable<8, 2, 2, 10>;

}  // namespace qoz::phy::bp
