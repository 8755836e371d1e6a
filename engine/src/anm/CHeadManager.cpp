#include "anm/CHeadManager.h"

#include "anm/AnmKeys.h"
#include "anm/CAnimRes.h"
#include "anm/HeaderReaders.h"
#include "qot/io/CFileSystem.h"

namespace qoz::anm {

int CHeadManager::Register(CAnimRes* owner) {
  if (!owner) return -1;
  for (u32 i = 0; i < mRecords.size(); ++i) {
    if (mRecords[i].refCount > 0 && mRecords[i].owner == owner) {
      ++mRecords[i].refCount;
      return int(i);
    }
  }
  // A header the readers cannot walk safely refuses the animations that use it.
  if (!HeaderIsValid(res::CResLock(owner->GetRef()).DictFind(keys::kAnmHeader.Get()))) return -1;
  THeaderInfo info;
  info.owner = owner;
  if (!owner->GetFileId().IsEmpty()) info.hash = qot::io::GetFileHash(owner->GetFileId());
  info.dirty = 1;
  info.refCount = 1;
  if (!mFree.empty()) {
    const int index = mFree[mFree.size() - 1];
    mFree.pop_back();
    mRecords[u32(index)] = info;
    return index;
  }
  if (!mRecords.push_back(info)) return -1;
  return int(mRecords.size() - 1);
}

void CHeadManager::Unregister(int index) {
  if (!IsLive(index)) return;
  THeaderInfo& info = mRecords[u32(index)];
  if (--info.refCount > 0) return;
  info = THeaderInfo();
  mFree.push_back(index);
}

CAnimRes* CHeadManager::GetOwner(int index) const { return IsLive(index) ? mRecords[u32(index)].owner : nullptr; }

qot::THashValue<4> CHeadManager::GetHash(int index) const {
  return IsLive(index) ? mRecords[u32(index)].hash : qot::THashValue<4>();
}

s32 CHeadManager::GetRefCount(int index) const { return IsLive(index) ? mRecords[u32(index)].refCount : 0; }

}  // namespace qoz::anm
