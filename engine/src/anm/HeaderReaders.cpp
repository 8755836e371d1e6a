#include "anm/HeaderReaders.h"

#include "anm/AnmKeys.h"
#include "qot/dtl/svector.h"

namespace qoz::anm {
namespace {

constexpr u32 kParentPair = 2;
constexpr u32 kTreeSizePair = 3;
constexpr u32 kChannelsPair = 4;

res::CResLock Record(const res::CResLock& header, u32 n) {
  if (!header.IsValid() || !header.IsArray()) return res::CResLock();
  const res::CResLock record = header.Item(n + 1);
  return record.IsValid() && record.IsDict() ? record : res::CResLock();
}

bool IsBuiltInChannel(const qot::HashStringNS& name) {
  return name == keys::kPositions || name == keys::kRotations || name == keys::kScales || name == keys::kBonePos ||
         name == keys::kBoneRot;
}

}  // namespace

bool HeaderIsValid(const res::CResLock& header) {
  if (!header.IsValid() || !header.IsArray() || header.HasElemSize() || header.GetSize() % 2 != 0) return false;
  const u32 nodes = header.GetSize() / 2;
  // Ends (node indices) of the subtrees that enclose the current node.
  dtl::svector<u32> open;
  for (u32 i = 0; i < nodes; ++i) {
    const res::CResLock name = header.Item(2 * i);
    const res::CResLock record = Record(header, 2 * i);
    if (!name.CheckType<qot::HashStringNS>() || !record.IsValid()) return false;
    const res::CResLock parent = record.DictVal(kParentPair);
    const res::CResLock size = record.DictVal(kTreeSizePair);
    const res::CResLock channels = record.DictVal(kChannelsPair);
    if (!parent.IsValid() || parent.GetType() != res::TYPE_INT || !size.IsValid() ||
        size.GetType() != res::TYPE_UINT || !channels.IsValid() || !channels.IsDict())
      return false;
    const u32 treeSize = size.GetUInt();
    if (treeSize == 0 || treeSize > nodes - i) return false;
    while (!open.empty() && open[open.size() - 1] <= i) open.pop_back();
    if (!open.empty() && i + treeSize > open[open.size() - 1]) return false;
    open.push_back(i + treeSize);
    const int parentNode = parent.GetInt() / 2;
    if (i == 0 ? parentNode > 0 : parentNode >= int(i)) return false;
  }
  return true;
}

qot::HashStringNS HeaderGetNodeName(const res::CResLock& header, u32 n) {
  if (!header.IsValid() || !header.IsArray()) return qot::HashStringNS();
  const res::CResLock name = header.Item(n);
  return name.CheckType<qot::HashStringNS>() ? name.GetId() : qot::HashStringNS();
}

int HeaderGetParent(const res::CResLock& header, u32 n) {
  const res::CResLock v = Record(header, n).DictVal(kParentPair);
  return v.IsValid() && (v.GetType() == res::TYPE_INT || v.GetType() == res::TYPE_UINT) ? v.GetInt() : 0;
}

u32 HeaderGetTreeSize(const res::CResLock& header, u32 n) {
  const res::CResLock v = Record(header, n).DictVal(kTreeSizePair);
  return v.IsValid() && (v.GetType() == res::TYPE_INT || v.GetType() == res::TYPE_UINT) ? v.GetUInt() : 0;
}

res::CResLock HeaderGetChannels(const res::CResLock& header, u32 n) {
  const res::CResLock v = Record(header, n).DictVal(kChannelsPair);
  return v.IsValid() && v.IsDict() ? v : res::CResLock();
}

int HeaderFindChannel(const res::CResLock& header, u32 n, const qot::HashStringNS& group, u32& index) {
  const res::CResLock channels = HeaderGetChannels(header, n);
  for (u32 i = 0; i < channels.GetSize(); ++i) {
    const res::CResLock key = channels.DictKey(i);
    if (!key.CheckType<qot::HashStringNS>() || key.GetId() != group) continue;
    const res::CResLock v = channels.DictVal(i);
    if (!v.IsValid() || (v.GetType() != res::TYPE_UINT && v.GetType() != res::TYPE_INT)) return 0;
    index = v.GetUInt();
    return 1;
  }
  return 0;
}

int HeaderHasPropertyChannels(const res::CResLock& header, u32 n) {
  const res::CResLock channels = HeaderGetChannels(header, n);
  for (u32 i = 0; i < channels.GetSize(); ++i) {
    const res::CResLock key = channels.DictKey(i);
    if (!key.CheckType<qot::HashStringNS>() || !IsBuiltInChannel(key.GetId())) return 1;
  }
  return 0;
}

u32 HeaderFirstChild(const res::CResLock& header, u32 n) { return n < header.GetSize() ? n + 2 : n; }

u32 HeaderNextSibling(const res::CResLock& header, u32 n) {
  const u32 count = header.GetSize();
  const u32 size = HeaderGetTreeSize(header, n);
  // A subtree of no nodes would name the node itself: there is no next sibling to walk to.
  if (size == 0) return count;
  const u64 m = u64(n) + 2 * u64(size);
  if (m < count && HeaderGetParent(header, u32(m)) == HeaderGetParent(header, n)) return u32(m);
  return count;
}

u32 HeaderFindNode(const res::CResLock& header, u32 first, const qot::HashStringNS& name) {
  const u32 count = header.GetSize();
  const u64 end = u64(first) + 2 * u64(HeaderGetTreeSize(header, first));
  for (u64 n = first; n < end && n < count; n += 2)
    if (HeaderGetNodeName(header, u32(n)) == name) return u32(n);
  return count;
}

}  // namespace qoz::anm
