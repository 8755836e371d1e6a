#include "Entities/CEntityDescLibrary.h"

#include "Entities/EntityData.h"
#include "Entities/EntityTypes.h"
#include "Game/CSingleton.h"
#include "Shop/CShopProvider.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using TName = CEntityDescLibrary::TName;

constexpr const char* kPolicies[] = {"match_source", "match_target", "match_all"};

// Names sort ignoring case; they are unique that way, so the order is total.
bool NameLess(const CEntityDesc* a, const CEntityDesc* b) {
  return sal::StrICmp(a->mName ? a->mName : "", b->mName ? b->mName : "") < 0;
}

}  // namespace

// The files of one top-level read: those being read now (a file reached again among them would
// include itself) and how many were opened, which bounds a read whose includes fan out.
struct CEntityDescLibrary::TRead {
  dtl::vector<resFileId> mOpen;
  u32 mFiles = 0;

  bool Enter(const resFileId& file, u32 depth) {
    if (depth >= kMaxIncludeDepth) {
      QOZ_ASSERT_MSG(false, "entity descriptions: includes nested deeper than %u files", kMaxIncludeDepth);
      return false;
    }
    if (mOpen.contains(file)) {
      QOZ_ASSERT_MSG(false, "entity descriptions: \"%s\" includes itself", file.GetFullPath());
      return false;
    }
    if (++mFiles > kMaxFilesPerRead) {
      QOZ_ASSERT_MSG(false, "entity descriptions: one read opens at most %u files", kMaxFilesPerRead);
      return false;
    }
    return mOpen.push_back(file) != nullptr;
  }
  void Leave() { mOpen.pop_back(); }
};

// ---- aliases ----

bool TAlias::Load(const char*, const resLock& lock) {
  if (lock.IsEmpty()) return false;
  if (!mTags.Load(lock.DictFind("tags"))) return false;
  const TName policy = lock.DictFind("policy").AsId(TName("match_all"));
  s32 index = -1;
  for (s32 i = 0; i < 3; ++i)
    if (policy == TName(kPolicies[i])) index = i;
  if (index >= 0) mPolicy = index;
  else if (mPolicy < 0) return false;
  const resLock templ = lock.DictFind("template");
  if (templ.IsEmpty()) return mHasTemplate;
  const u32 type = templ.GetType();
  const char* text = type == res::TYPE_FILEID ? templ.GetFileId().GetFullPath() : templ.AsString(nullptr);
  if (!text) return mHasTemplate;
  mTemplate = qot::HashStringCS(text);
  mHasTemplate = true;
  return true;
}

// ---- the library ----

CEntityDescLibrary* CEntityDescLibrary::Get() {
  CSingleton<CEntityDescLibrary>::Create();
  return CSingleton<CEntityDescLibrary>::Get();
}

namespace {
// The shop's providers show an item's stats from the description it equips.
const CStatsTable* StatsOfDescription(const char* name) {
  const CEntityDescLibrary* library = CSingleton<CEntityDescLibrary>::Get();
  const CEntityDesc* desc = library ? library->FindDesc(name, nullptr) : nullptr;
  return desc ? &desc->GetStats() : nullptr;
}
}  // namespace

CEntityDescLibrary::CEntityDescLibrary()
    : mList(cfg::CreateObject<TEntityDescList>(0)), mAliases(cfg::CreateObject<TAliasesMap>(0)) {
  SetEntityStatsLookup(&StatsOfDescription);
}

CEntityDescLibrary::~CEntityDescLibrary() {
  SetEntityStatsLookup(nullptr);
  cfg::DestroyObject(0, mAliases);
  cfg::DestroyObject(0, mList);
}

CEntityDescLibrary::TEntityDescList::~TEntityDescList() {
  // Resolved descriptions point into the read ones through their templates: they go first.
  for (CEntityDesc* desc : mResolved) cfg::DestroyObject(0, desc);
  for (auto& file : mFiles)
    for (auto& entry : file.second) cfg::DestroyObject(0, entry.second);
}

void CEntityDescLibrary::Clear() {
  cfg::DestroyObject(0, mList);
  mList = cfg::CreateObject<TEntityDescList>(0);
}

bool CEntityDescLibrary::Contains(const TName& name) const {
  if (!mList) return false;
  for (const auto& file : mList->mFiles)
    if (file.second.contains(name)) return true;
  return false;
}

bool CEntityDescLibrary::AddDesc(const resFileId& file, const TName& name, const resLock& lock) {
  if (!mList || name.IsEmpty() || Contains(name)) return false;
  CEntityDesc* desc = cfg::CreateObject<CEntityDesc>(0);
  if (!desc) return false;
  if (!desc->Load(name.c_str(), lock) || !mList->mFiles[file].insert(name, desc).second) {
    cfg::DestroyObject(0, desc);
    return false;
  }
  return true;
}

bool CEntityDescLibrary::ReadFile(const resFileId& file, TRead& read, u32 depth) {
  if (!read.Enter(file, depth)) return false;
  bool ok = false;
  const resLock root = LockDataFile(file);
  if (root.GetType() == res::TYPE_DICT) {
    ok = true;
    const resLock include = root.DictFind("include");
    for (u32 i = 0; ok && include.GetType() == res::TYPE_ARRAY && i < include.GetSize(); ++i) {
      resFileId included;
      ok = ReadDataFile(include.Item(i), &included) && !included.IsEmpty() && ReadFile(included, read, depth + 1);
    }
    const resLock entities = root.DictFind("entities");
    if (ok && entities.GetType() != res::TYPE_DICT) ok = false;
    for (u32 i = 0; ok && i < entities.GetSize(); ++i)
      ok = AddDesc(file, entities.DictKey(i).AsId(TName()), entities.DictVal(i));
  }
  read.Leave();
  return ok;
}

bool CEntityDescLibrary::LoadFile(const resFileId& file, int nested) {
  TRead read;
  if (!ReadFile(file, read, 0)) return false;
  if (nested != 0) return true;
  Resolve();
  TRead aliases;
  return LoadAliases(file, aliases, 0);
}

bool CEntityDescLibrary::LoadAliases(const resFileId& file, TRead& read, u32 depth) {
  if (!mAliases || !read.Enter(file, depth)) return false;
  bool ok = false;
  const resLock root = LockDataFile(file);
  if (root.GetType() == res::TYPE_DICT) {
    ok = true;
    const resLock include = root.DictFind("include");
    for (u32 i = 0; ok && include.GetType() == res::TYPE_ARRAY && i < include.GetSize(); ++i) {
      resFileId included;
      ok = ReadDataFile(include.Item(i), &included) && !included.IsEmpty() && LoadAliases(included, read, depth + 1);
    }
    const resLock aliases = root.DictFind("entities_aliases");
    for (u32 i = 0; ok && aliases.GetType() == res::TYPE_DICT && i < aliases.GetSize(); ++i) {
      const TName name = aliases.DictKey(i).AsId(TName());
      const resLock entries = aliases.DictVal(i);
      dtl::vector<TAlias>& list = (*mAliases)[name];
      const u32 count = entries.GetType() == res::TYPE_ARRAY ? entries.GetSize() : 0;
      list.reserve(list.size() + count);
      for (u32 k = 0; k < count; ++k) {
        TAlias* alias = list.push_back(TAlias());
        if (alias) alias->Load(name.c_str(), entries.Item(k));
      }
    }
  }
  read.Leave();
  return ok;
}

void CEntityDescLibrary::Resolve() {
  if (!mList) return;
  for (const auto& file : mList->mFiles) {
    for (const auto& entry : file.second) {
      CEntityDesc* resolved = cfg::CreateObject<CEntityDesc>(0);
      if (!resolved) continue;
      CEntityDesc::Resolve(entry.second, resolved, -1, -1, 0);
      if (!mList->mResolved.push_back(resolved)) cfg::DestroyObject(0, resolved);
    }
  }
  dtl::vector<CEntityDesc*>& list = mList->mResolved;
  // Insertion sort: the list is sorted once per start-up and stays short.
  for (u32 i = 1; i < list.size(); ++i) {
    CEntityDesc* item = list[i];
    u32 j = i;
    for (; j > 0 && NameLess(item, list[j - 1]); --j) list[j] = list[j - 1];
    list[j] = item;
  }
}

const char* CEntityDescLibrary::ResolveAlias(const char* name, const CTagList* tags) const {
  if (!tags || !name || !mAliases) return name;
  const dtl::vector<TAlias>* list = mAliases->get(TName(name));
  if (!list) return name;
  for (const TAlias& alias : *list) {
    if (!alias.mHasTemplate) continue;
    bool match = false;
    switch (alias.mPolicy) {
      case 0: match = alias.mTags.ContainsAll(tags); break;
      case 1: match = tags->ContainsAll(&alias.mTags); break;
      case 2: match = alias.mTags == *tags; break;
      default: break;
    }
    if (match) return alias.mTemplate.c_str();
  }
  return name;
}

CEntityDesc* CEntityDescLibrary::GetDesc(s32 index) const {
  if (!mList || index < 0 || u32(index) >= mList->mResolved.size()) return nullptr;
  return mList->mResolved[u32(index)];
}

s32 CEntityDescLibrary::GetDescIndex(const char* name, const CTagList* tags) const {
  if (!mList || !name) return -1;
  const char* resolved = ResolveAlias(name, tags);
  // The list is sorted ignoring case: a binary search.
  u32 low = 0, high = mList->mResolved.size();
  while (low < high) {
    const u32 mid = (low + high) / 2;
    const CEntityDesc* desc = mList->mResolved[mid];
    const int order = sal::StrICmp(desc->mName ? desc->mName : "", resolved);
    if (order == 0) return s32(mid);
    if (order < 0) low = mid + 1;
    else high = mid;
  }
  return -1;
}

CEntityDesc* CEntityDescLibrary::FindDesc(const char* name, const CTagList* tags) const {
  return GetDesc(GetDescIndex(name, tags));
}

CEntityDesc* CEntityDescLibrary::FindRawDesc(const char* name, const CTagList* tags) const {
  if (!mList || !name || mList->mFiles.empty()) return nullptr;
  const TName key(ResolveAlias(name, tags));
  for (const auto& file : mList->mFiles)
    if (CEntityDesc* const* found = file.second.get(key)) return *found;
  return nullptr;
}

CEntityDesc* CEntityDescLibrary::LoadStandaloneDesc(const char* name, const resLock& lock) const {
  CEntityDesc* desc = cfg::CreateObject<CEntityDesc>(0);
  if (desc && !desc->Load(name, lock)) {
    cfg::DestroyObject(0, desc);
    return nullptr;
  }
  return desc;
}

CEntityDesc* CEntityDescLibrary::CloneDesc(const char* name, const CEntityDesc& description) const {
  CEntityDesc* copy = cfg::CreateObject<CEntityDesc>(0, cfg::TMemoryMonitorInfo(), description);
  if (copy) copy->SetName(name);
  return copy;
}

void CEntityDescLibrary::CollectRawDescs(dtl::vector<CEntityDesc*>* out) const {
  if (!out || !mList) return;
  for (const auto& file : mList->mFiles)
    for (const auto& entry : file.second) out->push_back(entry.second);
}

void CEntityDescLibrary::FindDescsByTags(const dtl::vector<TName>& tags, dtl::vector<CEntityDesc*>* out,
                                         u32 typeMask) const {
  if (!out || tags.empty() || !mList) return;
  for (CEntityDesc* desc : mList->mResolved) {
    const s32 type = desc->mType;
    if (type < 0 || type >= ENTITY_TYPE_COUNT || !((typeMask >> type) & 1u)) continue;
    for (const TName& tag : tags) {
      if (desc->HasTag(tag)) {
        out->push_back(desc);
        break;
      }
    }
  }
}

void CEntityDescLibrary::FindDescsByTags(const CTagList& tags, dtl::vector<CEntityDesc*>* out, u32 typeMask) const {
  dtl::vector<TName> list;
  for (u32 i = 0; i < tags.GetCount(); ++i) list.push_back(tags.GetTag(i));
  FindDescsByTags(list, out, typeMask);
}

}  // namespace qoz::game
