#pragma once
// qoz::anm::THeaderNode: a cursor on one node of a skeleton header (the header owner, a lock on its
// "AnmHeader" array, the node's item position and the header file's hash). Position 0 also stands for
// the whole header when a table is built. An empty node answers neutral values.
#include "anm/CAnimRes.h"

namespace qoz::anm {

class THeaderNode {
 public:
  THeaderNode() = default;
  // The first node of the header of the animation's header owner; empty without a header record.
  explicit THeaderNode(const CAnimRes* animation);
  explicit THeaderNode(const CAnimResRef& animation) : THeaderNode(animation.Get()) {}

  bool IsValid() const { return mLock.IsValid() && mPosition < mLock.GetSize(); }
  u32 GetTreeSize() const;
  qot::HashStringNS GetName() const;
  int GetParent() const;
  // The next node in header order; empty past the end.
  THeaderNode GetNext() const;
  res::CResLock GetChannels() const;
  bool GetChannelIndex(const qot::HashStringNS& channel, u32& index) const;
  // The first node of that name within this node's subtree (itself included); empty when none.
  THeaderNode Find(const qot::HashStringNS& name) const;
  bool HasOtherChannels() const;

  CAnimRes* GetOwner() const { return mOwner; }
  const res::CResLock& GetLock() const { return mLock; }
  u32 GetPosition() const { return mPosition; }
  const qot::THashValue<4>& GetHash() const { return mHash; }

  // Both locks valid or both empty, equal positions and hashes; the owner is not compared.
  bool operator==(const THeaderNode& o) const {
    return mLock.IsValid() == o.mLock.IsValid() && mPosition == o.mPosition && mHash == o.mHash;
  }
  bool operator!=(const THeaderNode& o) const { return !(*this == o); }

 private:
  CAnimRes* mOwner = nullptr;
  res::CResLock mLock;
  u32 mPosition = 0;
  qot::THashValue<4> mHash;
};

}  // namespace qoz::anm
