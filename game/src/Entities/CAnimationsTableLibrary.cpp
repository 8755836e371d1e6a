#include "Entities/CAnimationsTableLibrary.h"

#include <cmath>

#include "Entities/CAnimation.h"
#include "Entities/EntityData.h"
#include "Game/CSingleton.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using TName = CAnimationsTableLibrary::TName;

bool IsText(const resLock& lock, const char* text) {
  const u32 t = lock.GetType();
  if (t != res::TYPE_ID && t != res::TYPE_STRING) return false;
  return sal::StrICmp(lock.AsId(TName()).c_str(), text) == 0;
}

// A variant file of the sets document; a file outside the data folders is left out and reported.
void AddVariantFile(CAnimationsTableLibrary::TMode& mode, const resLock& cell) {
  resFileId file;
  if (!ReadDataFile(cell, &file)) {
    QOZ_ASSERT_MSG(false, "animation sets: a file outside the data folders is left out");
    return;
  }
  mode.files.push_back(file);
}

void AddAnimationValue(CAnimationsTableLibrary::TMode& mode, const resLock& value) {
  const u32 type = value.GetType();
  if (type == res::TYPE_FILEID) {
    AddVariantFile(mode, value);
    return;
  }
  if (type == res::TYPE_ARRAY) {
    for (u32 i = 0; i < value.GetSize(); ++i) {
      const resLock element = value.Item(i);
      if (element.GetType() == res::TYPE_FILEID) AddVariantFile(mode, element);
      else if (IsText(element, "blend")) mode.flags |= CAnimationData::kFlagBlend;
      else if (IsText(element, "seq")) mode.flags |= CAnimationData::kFlagSeq;
    }
    return;
  }
  const TName id = value.AsId(TName());
  if (sal::StrICmp(id.c_str(), "none") == 0) {
    mode.files.push_back(resFileId());
  } else if (sal::StrICmp(id.c_str(), "keep") == 0) {
    mode.files.push_back(resFileId());
    mode.flags |= CAnimationData::kFlagKeep;
  }
}

void AddEffects(CAnimationsTableLibrary::TMode& mode, const resLock& list) {
  if (list.GetType() != res::TYPE_ARRAY || list.GetSize() < 2) return;
  // Pairs of time and name; a lone last element is ignored.
  for (u32 i = 0; i + 1 < list.GetSize(); i += 2) {
    const float time = list.Item(i).AsFloat(-1.0f);
    const TName name = list.Item(i + 1).AsId(TName());
    if (!(time >= 0.0f) || !std::isfinite(time) || name.IsEmpty()) continue;
    CAnimationsTableLibrary::TEffect effect;
    effect.time = time;
    effect.name = name;
    mode.effects.push_back(effect);
  }
}

}  // namespace

CAnimationsTableLibrary::TData::~TData() {
  for (CAnimationsTable* table : tables) cfg::DestroyObject(0, table);
  tables.clear();
  for (auto& set : sets) {
    for (auto& anim : *set.second) cfg::DestroyObject(0, anim.second);
    cfg::DestroyObject(0, set.second);
  }
  sets.clear();
}

CAnimationsTableLibrary::TMode* CAnimationsTableLibrary::TData::MakeMode(const TName& setName, const TName& anim,
                                                                         const TName& mode) {
  TSet** set = sets.get(setName);
  if (!set) {
    TSet* made = cfg::CreateObject<TSet>(0);
    if (!made || !sets.insert(setName, made).second) {
      cfg::DestroyObject(0, made);
      return nullptr;
    }
    set = sets.get(setName);
  }
  TAnim** entry = (*set)->get(anim);
  if (!entry) {
    TAnim* made = cfg::CreateObject<TAnim>(0);
    if (!made || !(*set)->insert(anim, made).second) {
      cfg::DestroyObject(0, made);
      return nullptr;
    }
    entry = (*set)->get(anim);
  }
  if (TMode* found = (*entry)->get(mode)) return found;
  return &(**entry)[mode];
}

const CAnimationsTableLibrary::TMode* CAnimationsTableLibrary::TData::FindMode(const TName& setName,
                                                                               const TName& anim,
                                                                               const TName& mode) const {
  TSet* const* set = sets.get(setName);
  TAnim* const* entry = set ? (*set)->get(anim) : nullptr;
  return entry ? (*entry)->get(mode) : nullptr;
}

bool CAnimationsTableLibrary::TData::LoadAnimSet(const TName& setName, const resLock& set) {
  if (set.GetType() != res::TYPE_DICT) return false;
  for (u32 m = 0; m < set.GetSize(); ++m) {
    const TName mode = set.DictKey(m).AsId(TName());
    const resLock animations = set.DictVal(m);
    if (animations.GetType() != res::TYPE_DICT) continue;
    for (u32 a = 0; a < animations.GetSize(); ++a) {
      const TName anim = animations.DictKey(a).AsId(TName());
      if (sal::StrICmp(anim.c_str(), "effects") == 0) continue;
      if (TMode* entry = MakeMode(setName, anim, mode)) AddAnimationValue(*entry, animations.DictVal(a));
    }
    resLock effects = animations.DictFind("effects");
    if (effects.GetType() == res::TYPE_FILEID) {
      resFileId file;
      const bool inside = ReadDataFile(effects, &file);
      const resFileId named = inside ? file : effects.AsFileId(resFileId());
      effects = inside ? LockDataFile(file) : resLock();
      QOZ_ASSERT_MSG(effects.GetType() == res::TYPE_DICT,
                     "animation sets: the effects file \"%s\" of mode \"%s\" is %s; its effects are left out",
                     named.GetFullPath(), mode.c_str(), inside ? "no readable dictionary" : "outside the data folders");
    }
    if (effects.GetType() != res::TYPE_DICT) continue;
    for (u32 e = 0; e < effects.GetSize(); ++e) {
      const resLock list = effects.DictVal(e);
      if (list.GetType() != res::TYPE_ARRAY || list.GetSize() < 2) continue;
      if (TMode* entry = MakeMode(setName, effects.DictKey(e).AsId(TName()), mode)) AddEffects(*entry, list);
    }
  }
  return true;
}

CAnimationsTableLibrary* CAnimationsTableLibrary::Get() {
  CSingleton<CAnimationsTableLibrary>::Create();
  return CSingleton<CAnimationsTableLibrary>::Get();
}

CAnimationsTableLibrary::CAnimationsTableLibrary() : mData(cfg::CreateObject<TData>(0)) {}

CAnimationsTableLibrary::~CAnimationsTableLibrary() { cfg::DestroyObject(0, mData); }

void CAnimationsTableLibrary::Clear() {
  cfg::DestroyObject(0, mData);
  mData = cfg::CreateObject<TData>(0);
}

bool CAnimationsTableLibrary::LoadAnimSets(const resLock& root) {
  if (!mData || root.GetType() != res::TYPE_DICT) return false;
  for (u32 i = 0; i < root.GetSize(); ++i) mData->LoadAnimSet(root.DictKey(i).AsId(TName()), root.DictVal(i));
  return true;
}

bool CAnimationsTableLibrary::LoadAnimSets(const resFileId& file) { return LoadAnimSets(LockDataFile(file)); }

CAnimationsTable* CAnimationsTableLibrary::GetTable(const char* name, const resFileId& file) {
  if (!mData || !name || !*name || file.IsEmpty()) return nullptr;
  for (CAnimationsTable* table : mData->tables)
    if (sal::StrICmp(table->GetName(), name) == 0 && table->GetFileId() == file) return table;
  CAnimationsTable* table = cfg::CreateObject<CAnimationsTable>(0);
  if (!table) return nullptr;
  const bool loaded = table->Load(name, file);
  if (!loaded || !mData->tables.push_back(table)) {
    QOZ_ASSERT_MSG(!loaded, "animation table \"%s\": no room to keep it", name);
    QOZ_ASSERT_MSG(loaded, "animation table \"%s\": \"%s\" cannot be read as a table file", name,
                   file.GetFullPath());
    cfg::DestroyObject(0, table);
    return nullptr;
  }
  return table;
}

bool CAnimationsTableLibrary::GetModes(const TName& set, const TName& anim, dtl::svector<TName>* out) const {
  TSet* const* found = (mData && out) ? mData->sets.get(set) : nullptr;
  TAnim* const* entry = found ? (*found)->get(anim) : nullptr;
  if (!entry) return false;
  for (const auto& mode : **entry) out->push_back(mode.first);
  return true;
}

bool CAnimationsTableLibrary::GetFileIds(const TName& set, const TName& anim, const TName& mode,
                                         dtl::svector<resFileId>* out, u32* flags) const {
  const TMode* entry = mData ? mData->FindMode(set, anim, mode) : nullptr;
  if (!entry || !out) return false;
  for (const resFileId& file : entry->files) out->push_back(file);
  if (flags) *flags |= entry->flags;
  return true;
}

bool CAnimationsTableLibrary::GetEffects(const TName& set, const TName& anim, const TName& mode,
                                         CAnimationsTable::TEffects* out) const {
  const TMode* entry = mData ? mData->FindMode(set, anim, mode) : nullptr;
  if (!entry || !out) return false;
  for (const TEffect& effect : entry->effects) {
    CAnimationsTable::TAnimEffect copy;
    copy.time = effect.time;
    copy.name = effect.name.c_str();
    out->push_back(copy);
  }
  return true;
}

}  // namespace qoz::game
