#include "res/CResManager.h"

#include "CCachedRes.h"
#include "qot/io/CFileSystem.h"
#include "qot/hash/md5.h"
#include "res/ResDigest.h"
#include "res/ResFile.h"

namespace qoz::res {
namespace {

using THash = qot::THashValue<4>;

// What an entry is sought by.
struct TKey {
  s32 kind;
  const resFileId* id;  // kind 0 only
  THash hash;           // content hash (kind 0) or digest (kind 1)
};

// Interned parts compare by identity, never by text: cheap, and stable for the run.
int CompareIds(const qot::HashStringNS& a, const qot::HashStringNS& b) {
  const uintptr_t x = uintptr_t(a.GetItem()), y = uintptr_t(b.GetItem());
  return x < y ? -1 : x > y ? 1 : 0;
}

int CompareHashes(const THash& a, const THash& b) {
  for (u32 i = 0; i < 4; ++i)
    if (a.mWords[i] != b.mWords[i]) return a.mWords[i] < b.mWords[i] ? -1 : 1;
  return 0;
}

// The entry's key against the one sought: negative when the entry sorts first.
int Compare(const CCachedRes& entry, const TKey& key) {
  if (entry.GetKind() != key.kind) return entry.GetKind() < key.kind ? -1 : 1;
  if (key.kind == CCachedRes::kFromEditable) {
    const THash* digest = entry.GetEditKey();
    return digest ? CompareHashes(*digest, key.hash) : -1;
  }
  const CCachedRes::TFileKey* file = entry.GetFileKey();
  if (!file) return -1;
  if (int c = CompareIds(file->first.GetFolderId(), key.id->GetFolderId())) return c;
  if (int c = CompareIds(file->first.GetNameId(), key.id->GetNameId())) return c;
  if (int c = CompareIds(file->first.GetExtensionId(), key.id->GetExtensionId())) return c;
  return CompareHashes(file->second, key.hash);
}

const CCachedRes& EntryRes(const resRef& ref) { return *static_cast<const CCachedRes*>(ref.GetRes()); }

// The first entry not less than the key.
u32 LowerBound(const dtl::vector<resRef>& cache, const TKey& key) {
  u32 lo = 0, hi = cache.size();
  while (lo < hi) {
    const u32 mid = lo + (hi - lo) / 2;
    if (Compare(EntryRes(cache[mid]), key) < 0) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

bool IsZero(const THash& h) { return (h.mWords[0] | h.mWords[1] | h.mWords[2] | h.mWords[3]) == 0; }

}  // namespace

bool CResManager::Init() {
  if (mInitialized) Shutdown();
  mCache.reserve(kReserveEntries);
  mInitialized = true;
  return true;
}

void CResManager::Shutdown() {
  if (!mInitialized) return;
  mInitialized = false;
  if (!mCache.empty())
    while (ReleaseUnused(-1) != 0) {
    }
  // Out of the manager first: a resource destroyed on the way must find the cache already empty.
  dtl::vector<resRef> old;
  old.swap(mCache);
}

int CResManager::ReleaseUnused(int flag) {
  if (flag == 0 || mCache.empty()) return 0;
  int removed = 0;
  for (u32 i = 0; i < mCache.size();) {
    const CRes* res = mCache[i].GetRes();
    if (res && !(res->GetRefCount() == 1 && res->GetLockCount() == 0)) {
      ++i;
      continue;
    }
    // The last reference goes with the entry; the entries behind move up and keep their order.
    mCache[i].Reset();
    mCache.erase(mCache.begin() + i);
    ++removed;
  }
  return removed;
}

resRef CResManager::Load(const resFileId& id) {
  const THash hash = qot::io::GetFileHash(id);
  if (IsZero(hash)) return resRef();
  const TKey key{CCachedRes::kFromFile, &id, hash};
  const u32 at = LowerBound(mCache, key);
  if (at < mCache.size() && Compare(EntryRes(mCache[at]), key) == 0) return resRef(mCache[at].GetRes(), 0);

  CCachedRes* res = new CCachedRes();
  if (!res) return resRef();
  // The result holds the resource from here on: dropping it destroys a resource that failed.
  resRef result(res, 0);
  if (!LoadResFile(id, *res)) {
    qot::IInputStream* stream = qot::io::OpenRead(id);
    if (!stream) return resRef();
    const bool parsed = ParseTextToRes(stream, *res);
    qot::io::CloseRead(stream);
    if (!parsed) return resRef();
  }
  res->SetFileKey(id, hash);
  // Without room in the cache the caller still gets the resource, just unshared.
  mCache.insert(mCache.begin() + at, resRef(res, 0));
  return result;
}

resRef CResManager::LoadEdit(const CEditResRef& ref) {
  if (ref.IsEmpty()) return resRef();
  qot::MD5 md5;
  md5.Init();
  // A tree that cannot be digested cannot be flattened either; a partial digest must not be a key.
  if (!DigestEditRes(ref, md5)) return resRef();
  TKey key{CCachedRes::kFromEditable, nullptr, THash()};
  md5.Final(key.hash);
  const u32 at = LowerBound(mCache, key);

  // Different trees can share a digest (a reference cell adds nothing of its own, texts run
  // together), so an entry is shared only when the flattened content is the same.
  CCachedRes* res = new CCachedRes();
  if (!res) return resRef();
  resRef result(res, 0);
  res->SetEditKey(key.hash);
  if (!ref.ToRes(*res)) return resRef();
  for (u32 i = at; i < mCache.size() && Compare(EntryRes(mCache[i]), key) == 0; ++i)
    if (EntryRes(mCache[i]) == *res) return resRef(mCache[i].GetRes(), 0);
  mCache.insert(mCache.begin() + at, resRef(res, 0));
  return result;
}

}  // namespace qoz::res
