#pragma once
// A set of text keys for building one dictionary: says whether a key was already taken, at a cost
// that stays the same however many keys came before, so that a dictionary of n keys is built in
// O(n) and can be appended to without the dictionary's own search. The texts are not copied: they
// must stay where they are while the set is used.
#include "qot/dtl/vector.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"
#include "res/StrData.h"
#include "sal/crt.h"

namespace qoz::game {

class CTextKeySet {
 public:
  enum EInsert : u8 { kNew, kTaken, kNoRoom };

  // Empties the set, with room for n keys before it grows. The slots are kept: a slot of an older
  // generation reads as empty, so emptying costs nothing per slot.
  void Reset(u32 n) {
    mCount = 0;
    mLost = false;
    u32 size = mSlots.size() ? mSlots.size() : 16;
    while (size < 2 * u64(n) && size < kMaxSlots) size *= 2;
    if (size != mSlots.size()) {
      mGeneration = 1;
      if (!Fill(mSlots, size)) mSlots.clear();
      return;
    }
    if (++mGeneration == 0) {
      mGeneration = 1;
      for (TSlot& slot : mSlots) slot.mGeneration = 0;
    }
  }

  // kNew when the key was not in the set (it is now), kTaken for a key taken already, kNoRoom when
  // the set could not grow: the caller then searches as it would without the set, for this key and
  // every later one (the set no longer knows them all).
  EInsert Insert(const char* text, u32 length) {
    if (mLost || (2 * (u64(mCount) + 1) > mSlots.size() && !Grow())) {
      mLost = true;
      return kNoRoom;
    }
    if (!text) text = "";
    const u32 hash = Hash(text, length);
    const u32 mask = mSlots.size() - 1;
    for (u32 i = hash & mask;; i = (i + 1) & mask) {
      TSlot& slot = mSlots[i];
      if (slot.mGeneration != mGeneration) {
        slot = TSlot{text, length, hash, mGeneration};
        ++mCount;
        return kNew;
      }
      if (slot.mHash == hash && slot.mLength == length && (length == 0 || sal::MemCmp(slot.mText, text, length) == 0))
        return kTaken;
    }
  }

 private:
  static constexpr u32 kMaxSlots = 0x40000000u;

  struct TSlot {
    const char* mText = nullptr;
    u32 mLength = 0;
    u32 mHash = 0;
    u32 mGeneration = 0;
  };

  static u32 Hash(const char* text, u32 length) {
    u32 h = 2166136261u;
    for (u32 i = 0; i < length; ++i) h = (h ^ u8(text[i])) * 16777619u;
    return h;
  }

  static bool Fill(dtl::vector<TSlot>& slots, u32 size) {
    slots.clear();
    return slots.resize(size, TSlot());
  }

  bool Grow() {
    const u32 size = mSlots.size() ? mSlots.size() * 2 : 16;
    if (size > kMaxSlots) return false;
    dtl::vector<TSlot> old;
    old.swap(mSlots);
    if (!Fill(mSlots, size)) {
      mSlots.swap(old);
      return false;
    }
    const u32 mask = size - 1;
    for (const TSlot& slot : old) {
      if (slot.mGeneration != mGeneration) continue;
      u32 i = slot.mHash & mask;
      while (mSlots[i].mGeneration == mGeneration) i = (i + 1) & mask;
      mSlots[i] = slot;
    }
    return true;
  }

  dtl::vector<TSlot> mSlots;
  u32 mCount = 0;
  u32 mGeneration = 1;
  bool mLost = false;
};

// A pair whose key the dictionary is known not to hold, linked by index without searching for it.
template <class K, class V>
void AddNewPair(res::CEditResRef& dict, const K& key, const V& value) {
  const res::CEditResRef k = dict.res->Create(key);
  const res::CEditResRef v = dict.res->Create(value);
  if (!k.IsEmpty() && !v.IsEmpty()) dict.res->AddPair(dict.index, k.index, v.index);
}

// Adds the pair as the set answered for its key: a new key without the dictionary's search, a taken
// one not at all (the first value stays), and with the search when the set could not tell.
template <class V>
void AddPairAsSeen(res::CEditResRef& dict, const res::StrData& key, const V& value, CTextKeySet::EInsert seen) {
  if (seen == CTextKeySet::kNew) AddNewPair(dict, key, value);
  else if (seen == CTextKeySet::kNoRoom) dict.AddPair(key, value);
}

}  // namespace qoz::game
