#include "res/CResContext.h"

#include "HashMix.h"

namespace qoz::res {

CResContext::CResContext(const CResContext& other) : dtl::CRefCount() { Append(other); }

CResContext::~CResContext() { FreeMemory(); }

CResContext& CResContext::operator=(const CResContext& other) {
  if (this != &other) {
    Clear();
    Append(other);
  }
  return *this;
}

bool CResContext::Append(const CResContext& other) {
  if (this == &other) {
    const CResContext copy(other);
    return Append(copy);
  }
  bool ok = mIds.reserve(mIds.size() + other.mIds.size()) && mFileIds.reserve(mFileIds.size() + other.mFileIds.size()) &&
            mFns.reserve(mFns.size() + other.mFns.size());
  if (!ok) return false;
  for (const TId& id : other.mIds) mIds.push_back(id);
  for (const resFileId& f : other.mFileIds) mFileIds.push_back(f);
  for (const FnHnd& fn : other.mFns) mFns.push_back(fn);
  return true;
}

void CResContext::Clear() {
  DropIdIndex();
  mIds.clear();
  mFileIds.clear();
  mFns.clear();
}

void CResContext::FreeMemory() {
  DropIdIndex();
  mIdSlots.free_mem();
  mIds.free_mem();
  mFileIds.free_mem();
  mFns.free_mem();
}

void CResContext::DropIdIndex() {
  mIdIndexed = 0;
  mIdLast = TId();
  for (u32& slot : mIdSlots) slot = 0;
}

bool CResContext::IndexIds() {
  const u32 n = mIds.size();
  if (mIdIndexed > n || (mIdIndexed && !(mIds[mIdIndexed - 1] == mIdLast))) DropIdIndex();
  if (mIdIndexed == n) return !mIdSlots.empty();
  // Half full at most, so that probes stay short.
  if (u64(n) * 2 > mIdSlots.size()) {
    u64 capacity = mIdSlots.empty() ? 64 : mIdSlots.size();
    while (capacity < u64(n) * 2) capacity *= 2;
    if (capacity > 0x40000000u) return false;
    dtl::vector<u32> grown;
    if (!grown.resize(u32(capacity), 0)) return false;
    mIdSlots.swap(grown);
    mIdIndexed = 0;
  }
  const u32 mask = mIdSlots.size() - 1;
  for (u32 i = mIdIndexed; i < n; ++i) {
    u32 slot = detail::Mix(mIds[i].GetHash()) & mask;
    bool seen = false;
    for (; mIdSlots[slot]; slot = (slot + 1) & mask) {
      if (mIds[mIdSlots[slot] - 1] == mIds[i]) {
        seen = true;  // equal ids listed twice: the first one answers, as a scan would
        break;
      }
    }
    if (!seen) mIdSlots[slot] = i + 1;
  }
  mIdIndexed = n;
  mIdLast = n ? mIds[n - 1] : TId();
  return true;
}

s32 CResContext::AddId(const TId& id) {
  if (mIds.size() < kScanIds || !IndexIds()) {
    for (u32 i = 0; i < mIds.size(); ++i)
      if (mIds[i] == id) return s32(i);
    return mIds.push_back(id) ? s32(mIds.size() - 1) : -1;
  }
  const u32 mask = mIdSlots.size() - 1;
  u32 slot = detail::Mix(id.GetHash()) & mask;
  for (; mIdSlots[slot]; slot = (slot + 1) & mask)
    if (mIds[mIdSlots[slot] - 1] == id) return s32(mIdSlots[slot] - 1);
  if (!mIds.push_back(id)) return -1;
  const u32 added = mIds.size() - 1;
  // Indexed at once while the index still has room; otherwise the next call grows it.
  if (u64(mIds.size()) * 2 <= mIdSlots.size()) {
    mIdSlots[slot] = added + 1;
    mIdIndexed = mIds.size();
    mIdLast = id;
  }
  return s32(added);
}

s32 CResContext::AddFileId(const resFileId& fileId) {
  for (u32 i = 0; i < mFileIds.size(); ++i)
    if (mFileIds[i] == fileId) return s32(i);
  return mFileIds.push_back(fileId) ? s32(mFileIds.size() - 1) : -1;
}

s32 CResContext::AddFn(const FnHnd& fn) {
  for (u32 i = 0; i < mFns.size(); ++i)
    if (mFns[i] == fn) return s32(i);
  return mFns.push_back(fn) ? s32(mFns.size() - 1) : -1;
}

bool CResContext::operator==(const CResContext& other) const {
  return mIds == other.mIds && mFileIds == other.mFileIds && mFns == other.mFns;
}

}  // namespace qoz::res
