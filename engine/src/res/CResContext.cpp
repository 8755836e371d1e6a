#include "res/CResContext.h"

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
  mIds.clear();
  mFileIds.clear();
  mFns.clear();
}

void CResContext::FreeMemory() {
  mIds.free_mem();
  mFileIds.free_mem();
  mFns.free_mem();
}

s32 CResContext::AddId(const TId& id) {
  for (u32 i = 0; i < mIds.size(); ++i)
    if (mIds[i] == id) return s32(i);
  return mIds.push_back(id) ? s32(mIds.size() - 1) : -1;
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
