#include "anm/THeaderNode.h"

#include "anm/HeaderReaders.h"

namespace qoz::anm {

THeaderNode::THeaderNode(const CAnimRes* animation) {
  if (!animation) return;
  mOwner = animation->GetHeaderOwner();
  if (!mOwner) return;
  mLock = animation->GetHeaderLock();
  mHash = animation->GetHeaderHash();
}

u32 THeaderNode::GetTreeSize() const { return IsValid() ? HeaderGetTreeSize(mLock, mPosition) : 0; }
qot::HashStringNS THeaderNode::GetName() const {
  return IsValid() ? HeaderGetNodeName(mLock, mPosition) : qot::HashStringNS();
}
int THeaderNode::GetParent() const { return IsValid() ? HeaderGetParent(mLock, mPosition) : 0; }

THeaderNode THeaderNode::GetNext() const {
  THeaderNode next = *this;
  next.mPosition = mPosition + 2;
  if (!next.IsValid()) return THeaderNode();
  return next;
}

res::CResLock THeaderNode::GetChannels() const {
  return IsValid() ? HeaderGetChannels(mLock, mPosition) : res::CResLock();
}

bool THeaderNode::GetChannelIndex(const qot::HashStringNS& channel, u32& index) const {
  return IsValid() && HeaderFindChannel(mLock, mPosition, channel, index) != 0;
}

THeaderNode THeaderNode::Find(const qot::HashStringNS& name) const {
  if (!IsValid()) return THeaderNode();
  const u32 at = HeaderFindNode(mLock, mPosition, name);
  if (at >= mLock.GetSize()) return THeaderNode();
  THeaderNode found = *this;
  found.mPosition = at;
  return found;
}

bool THeaderNode::HasOtherChannels() const { return IsValid() && HeaderHasPropertyChannels(mLock, mPosition) != 0; }

}  // namespace qoz::anm
