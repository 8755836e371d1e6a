#include "Actions/CActionInfoMap.h"

#include "Actions/CActionInfo.h"
#include "qot/dtl/algorithm.h"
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

// Descriptions in address order, for lookups that stay linear-logarithmic in the lists' sizes.
using TAddress = unsigned long long;
TAddress AddressOf(const CActionInfo* info) { return TAddress(reinterpret_cast<__UINTPTR_TYPE__>(info)); }

dtl::vector<TAddress> SortedAddresses(const CActionInfoMap::TInfoList& infos) {
  dtl::vector<TAddress> out;
  out.reserve(infos.size());
  for (const CActionInfo* info : infos) out.push_back(AddressOf(info));
  if (!out.empty()) dtl::heap_sort(out.begin(), out.end());
  return out;
}

// The index of the address in the sorted list, or -1.
s64 IndexOf(const dtl::vector<TAddress>& sorted, TAddress address) {
  const TAddress* at = dtl::lower_bound(sorted.begin(), sorted.end(), address);
  return at != sorted.end() && *at == address ? s64(at - sorted.begin()) : -1;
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
  const u32 before = mData->mInfos.size();
  // Per entry: its name and the description it gave (null when skipped).
  dtl::vector<CActionInfo::TName> names;
  dtl::vector<CActionInfo*> made;
  if (!names.reserve(count) || !made.reserve(count)) return false;
  for (u32 i = 0; i < count; ++i) {
    names.push_back(actions.DictKey(i).AsId(CActionInfo::TName()));
    CActionInfo* info = CreateActionInfo(this, names[i].c_str(), actions.DictVal(i));
    if (info && !mData->mInfos.push_back(info)) {
      DestroyActionInfo(info);
      info = nullptr;
    }
    made.push_back(info);
  }
  // Links name other descriptions of the file, so they are read once every description exists.
  // Each entry's links go to the last description of its name (ignoring case), as FindByName
  // answers; the entries are grouped by name through one sort, since searching the whole list once
  // per entry makes a file of many entries cost the square of its size.
  dtl::vector<u32> order;
  dtl::vector<CActionInfo*> linked;
  if (!order.resize(count, 0u) || !linked.resize(count, nullptr)) return false;
  for (u32 i = 0; i < count; ++i) order[i] = i;
  auto byName = [&names](u32 a, u32 b) {
    const int c = sal::StrICmp(names[a].c_str(), names[b].c_str());
    return c < 0 || (c == 0 && a < b);
  };
  dtl::heap_sort(order.begin(), order.end(), byName);
  for (u32 first = 0; first < count;) {
    u32 end = first + 1;
    while (end < count && sal::StrICmp(names[order[first]].c_str(), names[order[end]].c_str()) == 0) ++end;
    // The group runs in entry order, so its last description is the one listed last.
    CActionInfo* last = nullptr;
    for (u32 k = first; k < end; ++k) last = made[order[k]] ? made[order[k]] : last;
    // Only a map loaded twice holds earlier descriptions the name may still find.
    if (!last && before > 0) last = const_cast<CActionInfo*>(FindByName(names[order[first]].c_str()));
    for (u32 k = first; k < end; ++k) linked[order[k]] = last;
    first = end;
  }
  for (u32 i = 0; i < count; ++i)
    if (linked[i]) linked[i]->LoadLinks(actions.DictVal(i));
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

void CActionInfoMap::AppendMissing(const CActionInfoMap& source, TInfoList* added) {
  if (!mData || !source.mData || &source == this) return;
  mData->mOwner = false;
  const dtl::vector<TAddress> held = SortedAddresses(mData->mInfos);
  const dtl::vector<TAddress> incoming = SortedAddresses(source.mData->mInfos);
  // One source listing a description twice adds it once.
  dtl::vector<bool> taken;
  if (!taken.resize(incoming.size(), false)) return;
  for (const CActionInfo* info : source.mData->mInfos) {
    const s64 in = IndexOf(incoming, AddressOf(info));
    if (IndexOf(held, AddressOf(info)) >= 0 || in < 0 || taken[u32(in)]) continue;
    taken[u32(in)] = true;
    if (!mData->mInfos.push_back(info)) return;
    if (added) added->push_back(info);
  }
}

void CActionInfoMap::RemoveInfos(const TInfoList& infos, TInfoList* out) {
  if (!mData || infos.empty()) return;
  const dtl::vector<TAddress> wanted = SortedAddresses(infos);
  TInfoList& list = mData->mInfos;
  dtl::vector<bool> done, drop;
  if (!done.resize(wanted.size(), false) || !drop.resize(list.size(), false)) return;
  for (u32 i = list.size(); i-- > 0;) {
    const s64 w = IndexOf(wanted, AddressOf(list[i]));
    if (w < 0 || done[u32(w)]) continue;
    done[u32(w)] = true;
    drop[i] = true;
  }
  u32 kept = 0;
  for (u32 i = 0; i < list.size(); ++i) {
    if (drop[i]) {
      if (out) out->push_back(list[i]);
      continue;
    }
    list[kept++] = list[i];
  }
  list.resize(kept);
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
