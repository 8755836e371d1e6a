#pragma once
// The scene's lists of named entries (groups, animations, triggers, sequences): kept in the order
// they were added and found by name through a hashed index. A removal leaves a hole; holes are closed
// together the next time positions are looked at, so that loading or unloading n entries of a scene
// file costs work in proportion to n, never n times the list.
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz::gfx {

template <class T>
class TNamedList {
 public:
  static constexpr u32 kNone = 0xFFFFFFFFu;

  // Positions after the holes are closed.
  u32 Size() {
    Compact();
    return mItems.size();
  }
  T& At(u32 i) {
    Compact();
    return mItems[i];
  }
  u32 Find(const qot::HashStringNS& name) {
    Compact();
    return RawFind(name);
  }
  // The live entry of that name without closing holes; null when none.
  T* Get(const qot::HashStringNS& name) {
    const u32 i = RawFind(name);
    return i == kNone ? nullptr : &mItems[i];
  }
  // False (nothing added) when memory is short.
  bool Append(const qot::HashStringNS& name, const T& item) {
    if (mItems.size() >= 0x7FFFFFFFu) return false;
    if ((mUsed + 1) * 2 > mSlots.size() && !Rebuild((mItems.size() + 1) * 4)) return false;
    if (!mItems.push_back(item)) return false;
    if (!mNames.push_back(name) || !mLive.push_back(1)) {
      if (mNames.size() > mLive.size()) mNames.pop_back();
      mItems.pop_back();
      return false;
    }
    Place(mItems.size() - 1);
    return true;
  }
  // Makes a hole of the live entry of that name; false when there is none.
  bool Remove(const qot::HashStringNS& name) {
    const u32 i = RawFind(name);
    if (i == kNone) return false;
    mItems[i] = T();
    mLive[i] = 0;
    ++mHoles;
    return true;
  }
  // Takes the last entry off (after the holes are closed); false when the list is empty.
  bool PopLast(T& out) {
    Compact();
    if (mItems.empty()) return false;
    out = mItems.back();
    // Its slot stays taken until the next rebuild; a later entry at the same position is found
    // through it or through its own slot alike.
    mItems.pop_back();
    mNames.pop_back();
    mLive.pop_back();
    return true;
  }
  bool Empty() { return Size() == 0; }
  // Every live entry in order, holes skipped; f may not add or remove entries.
  template <class F>
  void ForEach(F&& f) {
    for (u32 i = 0; i < mItems.size(); ++i)
      if (mLive[i]) f(mItems[i]);
  }
  void Clear() {
    mItems.clear();
    mNames.clear();
    mLive.clear();
    mSlots.clear();
    mHoles = 0;
    mUsed = 0;
  }
  void FreeMem() {
    mItems.free_mem();
    mNames.free_mem();
    mLive.free_mem();
    mSlots.free_mem();
    mHoles = 0;
    mUsed = 0;
  }

 private:
  u32 RawFind(const qot::HashStringNS& name) const {
    if (mSlots.empty()) return kNone;
    const u32 mask = mSlots.size() - 1;
    for (u32 s = name.GetHash() & mask;; s = (s + 1) & mask) {
      const u32 i = mSlots[s];
      if (i == kNone) return kNone;
      if (i < mItems.size() && mLive[i] && mNames[i] == name) return i;
    }
  }
  // A hole's slot stays taken until the next rebuild; the growth rule counts every taken slot, so the
  // table is never more than half full.
  void Place(u32 i) {
    const u32 mask = mSlots.size() - 1;
    u32 s = mNames[i].GetHash() & mask;
    while (mSlots[s] != kNone) s = (s + 1) & mask;
    mSlots[s] = i;
    ++mUsed;
  }
  // Closes the holes and indexes the entries again in a table of at least want slots.
  bool Rebuild(u32 want) {
    u32 size = 16;
    while (size < want && size < 0x80000000u) size <<= 1;
    dtl::vector<u32> slots;
    if (!slots.resize(size, kNone)) return false;
    CloseHoles();
    mSlots.swap(slots);
    mUsed = 0;
    for (u32 i = 0; i < mItems.size(); ++i) Place(i);
    return true;
  }
  void CloseHoles() {
    if (mHoles == 0) return;
    u32 to = 0;
    for (u32 i = 0; i < mItems.size(); ++i) {
      if (!mLive[i]) continue;
      if (to != i) {
        mItems[to] = mItems[i];
        mNames[to] = mNames[i];
        mLive[to] = 1;
      }
      ++to;
    }
    while (mItems.size() > to) {
      mItems.pop_back();
      mNames.pop_back();
      mLive.pop_back();
    }
    mHoles = 0;
  }
  void Compact() {
    if (mHoles) Rebuild(mSlots.size());
  }

  dtl::vector<T> mItems;
  dtl::vector<qot::HashStringNS> mNames;
  dtl::vector<u8> mLive;
  dtl::vector<u32> mSlots;
  u32 mHoles = 0;
  u32 mUsed = 0;
};

}  // namespace qoz::gfx
