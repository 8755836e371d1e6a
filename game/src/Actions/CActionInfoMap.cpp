#include "Actions/CActionInfoMap.h"

#include "Actions/CActionInfo.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

const CActionInfoMap::TInfoList& EmptyList() {
  static const CActionInfoMap::TInfoList kEmpty;
  return kEmpty;
}

bool SameName(const CActionInfo* info, const char* name) { return sal::StrICmp(info->GetName(), name) == 0; }

bool FromFile(const CActionInfo* info, const resFileId& file) {
  const CActionInfoMap* source = info->GetSourceMap();
  const resFileId* own = source ? source->GetSourceFile() : nullptr;
  return own && *own == file;
}

}  // namespace

CActionInfoMap::CActionInfoMap() : mData(cfg::CreateObject<TData>(0)) {}

CActionInfoMap::~CActionInfoMap() {
  DestroyOwned();
  cfg::DestroyObject(0, mData);
  mData = nullptr;
}

void CActionInfoMap::DestroyOwned() {
  if (!mData || !mData->mOwner) return;
  for (const CActionInfo* info : mData->mInfos) DestroyActionInfo(const_cast<CActionInfo*>(info));
  mData->mInfos.clear();
}

bool CActionInfoMap::Load(const resLock& value, const resFileId& file) {
  if (!mData || value.GetType() != res::TYPE_DICT) return false;
  mData->mSource = file;
  const char* path = file.IsEmpty() ? "" : file.GetFullPath();
  mData->mSourceName = path ? path : "";
  mData->mOwner = true;
  const resLock actions = value.DictFind("actions");
  if (actions.GetType() != res::TYPE_DICT) return false;
  const u32 count = actions.GetSize();
  for (u32 i = 0; i < count; ++i) {
    const CActionInfo::TName name = actions.DictKey(i).AsId(CActionInfo::TName());
    CActionInfo* info = CreateActionInfo(this, name.c_str(), actions.DictVal(i));
    if (info && !mData->mInfos.push_back(info)) DestroyActionInfo(info);
  }
  // Links name other descriptions of the file, so they are read once every description exists.
  for (u32 i = 0; i < count; ++i) {
    const CActionInfo::TName name = actions.DictKey(i).AsId(CActionInfo::TName());
    if (const CActionInfo* info = FindByName(name.c_str())) const_cast<CActionInfo*>(info)->LoadLinks(actions.DictVal(i));
  }
  return true;
}

const CActionInfo* CActionInfoMap::FindByName(const char* name) const {
  if (!mData || !name) return nullptr;
  const TInfoList& infos = mData->mInfos;
  for (u32 i = infos.size(); i-- > 0;)
    if (SameName(infos[i], name)) return infos[i];
  return nullptr;
}

bool CActionInfoMap::GetActivatedBy(s32 event, TInfoList* out) const {
  if (!out) return false;
  if (mData)
    for (const CActionInfo* info : mData->mInfos)
      if (info->IsActivatedBy(event)) out->push_back(info);
  return !out->empty();
}

void CActionInfoMap::CopyTo(CActionInfoMap* other) const {
  if (!other || other == this || !other->mData) return;
  other->mData->mOwner = false;
  if (!mData) return;
  for (const CActionInfo* info : mData->mInfos) other->mData->mInfos.push_back(info);
}

void CActionInfoMap::RemoveByFile(const char* fileName, TInfoList* out) {
  if (!mData || !fileName) return;
  const resFileId file(fileName);
  TInfoList& infos = mData->mInfos;
  u32 kept = 0;
  for (u32 i = 0; i < infos.size(); ++i) {
    if (FromFile(infos[i], file)) {
      if (out) out->push_back(infos[i]);
      continue;
    }
    infos[kept++] = infos[i];
  }
  infos.resize(kept);
}

void CActionInfoMap::CollectByFile(const char* fileName, TInfoList* out) const {
  if (!mData || !fileName || !out) return;
  const resFileId file(fileName);
  for (const CActionInfo* info : mData->mInfos)
    if (FromFile(info, file)) out->push_back(info);
}

void CActionInfoMap::RemoveByNames(const TInfoList& names) {
  if (!mData || names.empty()) return;
  TInfoList& infos = mData->mInfos;
  u32 kept = 0;
  for (u32 i = 0; i < infos.size(); ++i) {
    bool named = false;
    for (const CActionInfo* n : names) named = named || SameName(infos[i], n->GetName());
    if (!named) infos[kept++] = infos[i];
  }
  infos.resize(kept);
}

bool CActionInfoMap::Append(const CActionInfo* info) { return info && mData && mData->mInfos.push_back(info); }

const CActionInfoMap::TInfoList& CActionInfoMap::GetInfos() const { return mData ? mData->mInfos : EmptyList(); }
u32 CActionInfoMap::GetCount() const { return mData ? mData->mInfos.size() : 0; }
bool CActionInfoMap::IsOwner() const { return mData && mData->mOwner; }

const resFileId* CActionInfoMap::GetSourceFile() const { return mData ? &mData->mSource : nullptr; }

const char* CActionInfoMap::GetSourceName() const { return mData ? mData->mSourceName.c_str() : ""; }

}  // namespace qoz::game
