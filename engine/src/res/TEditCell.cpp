#include "res/TEditCell.h"

#include <cstring>

#include "qot/mem/memory.h"

namespace qoz::res {
namespace {
constexpr u32 kMaxEntries = 0x3FFFFFFFu;  // entries whose bytes still fit in 32 bits
}

bool TEditCell::SetType(u32 type, u32 count, u32 width, u32 value) {
  if (mChildCount) return false;
  mType = type;
  mCount = count;
  mWidth = width;
  mValue = value;
  return true;
}

bool TEditCell::ReserveChildren(dtl::rawPool& pool, u32 n) {
  if (n <= mChildCapacity) return true;
  if (n > kMaxEntries) return false;
  if (mChildCapacity == 0 && n <= kPoolEntries) {
    if (void* block = pool.alloc()) {
      mChildren = static_cast<u32*>(block);
      mChildCapacity = kPoolEntries;
      mChildrenPooled = 1;
      return true;
    }
  }
  u64 capacity = n;
  if (mChildCapacity) {
    capacity = mChildCapacity;
    while (capacity < n) capacity *= kGrowFactor;
    if (capacity > kMaxEntries) capacity = n;
  }
  u32* block = static_cast<u32*>(qot::mem::Alloc(u32(capacity * sizeof(u32)), 0, nullptr));
  if (!block) return false;
  if (mChildCount) std::memcpy(block, mChildren, size_t(mChildCount) * sizeof(u32));
  if (mChildren) {
    if (mChildrenPooled) pool.free(mChildren);
    else qot::mem::Free(mChildren, nullptr);
  }
  mChildren = block;
  mChildCapacity = u32(capacity);
  mChildrenPooled = 0;
  return true;
}

void TEditCell::Reset(dtl::rawPool& pool) {
  if (mChildren) {
    if (mChildrenPooled) pool.free(mChildren);
    else qot::mem::Free(mChildren, nullptr);
  }
  mChildren = nullptr;
  mChildCount = 0;
  mChildCapacity = 0;
  mChildrenPooled = 0;
  mType = TYPE_NULL;
  mCount = 0;
  mWidth = 0;
  mValue = 0;
}

bool TEditCell::CopyFrom(dtl::rawPool& pool, const TEditCell& other) {
  if (this == &other) return true;
  if (!ReserveChildren(pool, other.mChildCount)) return false;
  if (other.mChildCount) std::memcpy(mChildren, other.mChildren, size_t(other.mChildCount) * sizeof(u32));
  mChildCount = other.mChildCount;
  mType = other.mType;
  mCount = other.mCount;
  mWidth = other.mWidth;
  mValue = other.mValue;
  return true;
}

bool TEditCell::ClearChildren() {
  if (!IsContainer()) return false;
  mChildCount = 0;
  mCount = 0;
  return true;
}

bool TEditCell::DictSetPair(dtl::rawPool& pool, u32 key, u32 value) {
  if (mType != TYPE_DICT) return false;
  for (u32 i = 0; i + 1 < mChildCount; i += 2) {
    if (mChildren[i] == key) {
      mChildren[i + 1] = value;
      return true;
    }
  }
  if (!ReserveChildren(pool, mChildCount + 2)) return false;
  mChildren[mChildCount++] = key;
  mChildren[mChildCount++] = value;
  ++mCount;
  return true;
}

bool TEditCell::DictErase(u32 key) {
  if (mType != TYPE_DICT) return false;
  for (u32 i = 0; i + 1 < mChildCount; i += 2) {
    if (mChildren[i] == key) {
      std::memmove(mChildren + i, mChildren + i + 2, size_t(mChildCount - i - 2) * sizeof(u32));
      mChildCount -= 2;
      --mCount;
      return true;
    }
  }
  return false;
}

bool TEditCell::AppendChild(dtl::rawPool& pool, u32 index) {
  if (!ReserveChildren(pool, mChildCount + 1)) return false;
  mChildren[mChildCount++] = index;
  ++mCount;
  return true;
}

u32 TEditCell::Child(u32 i) const {
  u32 limit;
  if (mType == TYPE_DICT) limit = mCount * 2;
  else if (mType == TYPE_FUNCTION || mType == TYPE_REF || (mType == TYPE_ARRAY && mWidth == 0)) limit = mCount;
  else return 0;
  return i < limit && i < mChildCount ? mChildren[i] : 0;
}

u32 TEditCell::DictKey(u32 i) const {
  if (mType != TYPE_DICT || i >= mCount || u64(i) * 2 >= mChildCount) return 0;
  return mChildren[i * 2];
}

s32 TEditCell::Item(u32 i) const {
  if (mType == TYPE_DICT) {
    if (i >= mCount || u64(i) * 2 + 1 >= mChildCount) return -1;
    return s32(mChildren[i * 2 + 1]);
  }
  if (mType == TYPE_FUNCTION || (mType == TYPE_ARRAY && mWidth == 0)) {
    if (i >= mCount || i >= mChildCount) return -1;
    return s32(mChildren[i]);
  }
  return -1;
}

}  // namespace qoz::res
