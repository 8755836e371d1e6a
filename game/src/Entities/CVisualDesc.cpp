#include "Entities/CVisualDesc.h"

#include "Entities/EntityData.h"
#include "qot/mem/CreateObjects.h"
#include "res/CEditResRef.h"
#include "res/EType.h"
#include "res/EditRes.h"

namespace qoz::game {

namespace {

using TTag = CTagList::TTag;

// Made at each use: an interned name kept in a static would outlive the string table.
TTag DefaultTag() { return TTag("default"); }

u32 CountContained(const CTagList& itemTags, const CTagList& given) {
  u32 n = 0;
  for (u32 i = 0; i < given.GetCount(); ++i)
    if (itemTags.Contains(given.GetTag(i))) ++n;
  return n;
}

u32 Distance(u32 a, u32 b) { return a > b ? a - b : b - a; }

}  // namespace

// ---- CVisualDesc ----

CVisualDesc::TData::TData() { mDefaultTags.Add(DefaultTag()); }

CVisualDesc::CVisualDesc() : mData(cfg::CreateObject<TData>(0)) {}

CVisualDesc::CVisualDesc(const CVisualDesc& other) : CVisualDesc() { Assign(other); }

CVisualDesc& CVisualDesc::operator=(const CVisualDesc& other) {
  Assign(other);
  return *this;
}

CVisualDesc::~CVisualDesc() { cfg::DestroyObject(0, mData); }

bool CVisualDesc::AddItem(const CTagList& tags, const resLock& file) {
  TVisualItemDesc item;
  if (!ReadDataFile(file, &item.mFile)) return false;
  item.mTags = tags;
  return mData->mItems.push_back(item) != nullptr;
}

bool CVisualDesc::LoadArray(const resLock& lock) {
  // Exactly one element carries "default", and it carries nothing else.
  const TTag defaultTag = DefaultTag();
  u32 defaults = 0;
  for (u32 i = 0; i < lock.GetSize(); ++i) {
    const resLock tags = lock.Item(i).DictFind("class");
    if (tags.GetType() != res::TYPE_ARRAY) continue;
    CTagList list;
    list.Load(tags);
    if (!list.Contains(defaultTag)) continue;
    if (list.GetCount() != 1 || ++defaults > 1) return false;
  }
  if (defaults != 1) return false;
  for (u32 i = 0; i < lock.GetSize(); ++i) {
    const resLock element = lock.Item(i);
    if (element.GetType() != res::TYPE_DICT) return false;
    CTagList tags;
    const resLock classes = element.DictFind("class");
    if (classes.GetType() == res::TYPE_ARRAY) tags.Load(classes);
    if (!AddItem(tags, element.DictFind("file"))) return false;
  }
  return true;
}

bool CVisualDesc::Load(const resLock& lock) {
  if (!mData || lock.IsEmpty()) return false;
  const u32 type = lock.GetType();
  if (type == res::TYPE_ARRAY) return LoadArray(lock);
  if (type != res::TYPE_DICT) return AddItem(mData->mDefaultTags, lock);
  for (u32 i = 0; i < lock.GetSize(); ++i) {
    const TTag key = lock.DictKey(i).AsId(TTag());
    const resLock value = lock.DictVal(i);
    if (value.GetType() != res::TYPE_DICT) {
      CTagList tags;
      tags.Add(key);
      tags.Add(DefaultTag());
      if (!AddItem(tags, value)) return false;
      continue;
    }
    for (u32 j = 0; j < value.GetSize(); ++j) {
      CTagList tags;
      tags.Add(key);
      tags.Add(value.DictKey(j).AsId(TTag()));
      if (!AddItem(tags, value.DictVal(j))) return false;
    }
  }
  return true;
}

bool CVisualDesc::Assign(const CVisualDesc& source) {
  if (!mData) return false;
  if (&source == this) return true;
  if (source.mData) mData->mItems = source.mData->mItems;
  else mData->mItems.clear();
  return true;
}

bool CVisualDesc::Find(const CTagList& tags, resFileId* out, bool repeated) const {
  if (!mData || mData->mItems.empty()) return false;
  const dtl::vector<TVisualItemDesc>& items = mData->mItems;
  if (items.size() == 1) {
    if (out) *out = items[0].mFile;
    return true;
  }
  u32 best = 0;
  for (const TVisualItemDesc& item : items) {
    const u32 n = CountContained(item.mTags, tags);
    if (n > best) best = n;
  }
  const TVisualItemDesc* answer = nullptr;
  u32 closest = 0;
  for (const TVisualItemDesc& item : items) {
    if (CountContained(item.mTags, tags) != best) continue;
    const u32 distance = Distance(item.mTags.GetCount(), tags.GetCount());
    if (!answer || distance < closest) {
      answer = &item;
      closest = distance;
    } else if (distance == closest) {
      // A tie asks the default tags once; a tie there too keeps the first of the tied candidates,
      // where asking again would never end.
      if (!repeated) return Find(mData->mDefaultTags, out, true);
      break;
    }
  }
  if (out) *out = answer->mFile;
  return true;
}

bool CVisualDesc::FindVisual(const CTagList& tags, resFileId* out) const { return Find(tags, out, false); }

bool CVisualDesc::FindDefaultVisual(resFileId* out) const { return mData && Find(mData->mDefaultTags, out, false); }

namespace {

// The array form reads items back only with one lone "default" item and no other carrying it.
bool FitsArrayForm(const dtl::vector<CVisualDesc::TVisualItemDesc>& items) {
  const TTag defaultTag = DefaultTag();
  u32 defaults = 0;
  for (const CVisualDesc::TVisualItemDesc& item : items) {
    if (!item.mTags.Contains(defaultTag)) continue;
    if (item.mTags.GetCount() != 1 || ++defaults > 1) return false;
  }
  return defaults == 1;
}

// A key already present would add nothing, and its item would be lost.
bool AddNewPair(res::CEditResRef& dictionary, const TTag& key, const resFileId& file) {
  const u32 before = dictionary.GetSize();
  return dictionary.AddPair(key, file).ok && dictionary.GetSize() == before + 1;
}

}  // namespace

bool CVisualDesc::SaveArray(res::CEditResRef& array) const {
  res::EditRes* tree = array.GetRes();
  for (const TVisualItemDesc& item : mData->mItems) {
    res::CEditResRef entry = tree->NewCell(res::TYPE_DICT);
    res::CEditResRef classes = tree->NewCell(res::TYPE_ARRAY);
    for (u32 i = 0; i < item.mTags.GetCount(); ++i)
      if (!classes.Add(item.mTags.GetTag(i)).ok) return false;
    if (!entry.AddPairCell(TTag("class"), classes).ok || !entry.AddPair(TTag("file"), item.mFile).ok ||
        !array.AddCell(entry))
      return false;
  }
  return true;
}

// Items read from a dictionary carry their key with "default" (a plain entry) or with a nested
// key, in the order the dictionary gave them: written back the same way they read the same.
bool CVisualDesc::SaveDictionary(res::CEditResRef& dictionary) const {
  res::EditRes* tree = dictionary.GetRes();
  const TTag defaultTag = DefaultTag();
  const dtl::vector<TVisualItemDesc>& items = mData->mItems;
  // The item's second tag: a lone tag k reads back from k { k file }, a lone "default" from a
  // plain "default".
  const auto innerOf = [](const CTagList& tags) { return tags.GetTag(tags.GetCount() == 2 ? 1 : 0); };
  for (u32 i = 0; i < items.size();) {
    const CTagList& tags = items[i].mTags;
    if (tags.GetCount() == 0 || tags.GetCount() > 2) return false;
    const TTag key = tags.GetTag(0);
    // The entries of one key follow each other: a key met again later is refused rather than
    // taken for the same group.
    u32 end = i + 1;
    while (end < items.size() && items[end].mTags.GetCount() != 0 && items[end].mTags.GetCount() <= 2 &&
           items[end].mTags.GetTag(0) == key)
      ++end;
    // A key's lone "default" entry is the plain form; with other entries beside it, it goes in the
    // key's dictionary as "default", which reads back alike.
    if (end == i + 1 && innerOf(tags) == defaultTag) {
      if (!AddNewPair(dictionary, key, items[i].mFile)) return false;
      i = end;
      continue;
    }
    res::CEditResRef nested = tree->NewCell(res::TYPE_DICT);
    for (; i < end; ++i)
      if (!AddNewPair(nested, innerOf(items[i].mTags), items[i].mFile)) return false;
    const u32 before = dictionary.GetSize();
    if (!dictionary.AddPairCell(key, nested).ok || dictionary.GetSize() != before + 1) return false;
  }
  return true;
}

bool CVisualDesc::Save(res::CEditResRef& cell) const {
  if (!cell.GetRes()) return false;
  if (!mData) return true;
  if (FitsArrayForm(mData->mItems)) return SaveArray(cell);
  // The array form would refuse these items: the cell becomes the dictionary they came from.
  if (cell.GetSize() != 0 || !cell.SetType(res::TYPE_DICT)) return false;
  return SaveDictionary(cell);
}

// ---- CAddVisualsDesc ----

namespace {

void ClearSection(CAddVisualsDesc::TVisualMap& section) {
  for (auto& entry : section) cfg::DestroyObject(0, entry.second);
  section.clear();
}

void CopySection(CAddVisualsDesc::TVisualMap& to, const CAddVisualsDesc::TVisualMap& from) {
  ClearSection(to);
  to.reserve(from.size());
  for (const auto& entry : from) {
    CVisualDesc* copy = cfg::CreateObject<CVisualDesc>(0, cfg::TMemoryMonitorInfo(), *entry.second);
    if (copy && !to.insert(entry.first, copy).second) cfg::DestroyObject(0, copy);
  }
}

}  // namespace

CAddVisualsDesc::TData::~TData() {
  ClearSection(mItems);
  ClearSection(mEquipment);
}

CAddVisualsDesc::CAddVisualsDesc() : mData(cfg::CreateObject<TData>(0)) {}

CAddVisualsDesc::CAddVisualsDesc(const CAddVisualsDesc& other) : CAddVisualsDesc() { Assign(other); }

CAddVisualsDesc::~CAddVisualsDesc() { cfg::DestroyObject(0, mData); }

bool CAddVisualsDesc::TData::LoadSection(TVisualMap& section, const resLock& lock) {
  if (lock.IsEmpty()) return true;
  if (lock.GetType() != res::TYPE_DICT) return false;
  for (u32 i = 0; i < lock.GetSize(); ++i) {
    const TName name = lock.DictKey(i).AsId(TName());
    CVisualDesc** slot = section.get(name);
    if (!slot) {
      CVisualDesc* made = cfg::CreateObject<CVisualDesc>(0);
      if (!made || !section.insert(name, made).second) {
        cfg::DestroyObject(0, made);
        return false;
      }
      slot = section.get(name);
    }
    if (!(*slot)->Load(lock.DictVal(i))) return false;
  }
  return true;
}

bool CAddVisualsDesc::Load(const resLock& lock) {
  if (!mData || lock.GetType() != res::TYPE_DICT) return false;
  return mData->LoadSection(mData->mItems, lock.DictFind("on_item")) &&
         mData->LoadSection(mData->mEquipment, lock.DictFind("on_equip"));
}

void CAddVisualsDesc::Assign(const CAddVisualsDesc& source) {
  if (!mData || !source.mData || &source == this) return;
  CopySection(mData->mItems, source.mData->mItems);
  CopySection(mData->mEquipment, source.mData->mEquipment);
  mData->mTags = source.mData->mTags;
}

void CAddVisualsDesc::AddTag(const CTagList::TTag& tag) {
  if (mData) mData->mTags.Add(tag);
}

const CAddVisualsDesc::TVisualMap* CAddVisualsDesc::Section(s32 kind) const {
  if (!mData || (kind != 0 && kind != 1)) return nullptr;
  return kind == 0 ? &mData->mItems : &mData->mEquipment;
}

u32 CAddVisualsDesc::GetCount(s32 kind) const {
  if (!mData) return 0;
  return kind == 0 ? mData->mItems.size() : mData->mEquipment.size();
}

const char* CAddVisualsDesc::GetName(s32 kind, u32 index) const {
  const TVisualMap* section = Section(kind);
  if (!section || index >= section->size()) return nullptr;
  return section->at_index(index).first.c_str();
}

const char* CAddVisualsDesc::GetVisualFile(s32 kind, u32 index) const {
  const TVisualMap* section = Section(kind);
  if (!section || index >= section->size()) return nullptr;
  const CVisualDesc& visual = *section->at_index(index).second;
  resFileId file;
  if (!visual.FindVisual(mData->mTags, &file) && !visual.FindDefaultVisual(&file)) return nullptr;
  return file.GetFullPath();
}

// ---- CShaderParamsDesc ----

CShaderParamsDesc::CShaderParamsDesc() : mData(cfg::CreateObject<TData>(0)) {}

CShaderParamsDesc::CShaderParamsDesc(const CShaderParamsDesc& other) : CShaderParamsDesc() { Merge(other); }

CShaderParamsDesc::~CShaderParamsDesc() { cfg::DestroyObject(0, mData); }

bool CShaderParamsDesc::Load(const resLock& lock) {
  if (!mData || lock.GetType() != res::TYPE_DICT) return false;
  for (u32 i = 0; i < lock.GetSize(); ++i) {
    const resLock value = lock.DictVal(i);
    if (value.GetType() != res::TYPE_FILEID) continue;
    resFileId file;
    if (!ReadDataFile(value, &file)) return false;
    mData->mParams.set(lock.DictKey(i).AsId(TName()), TName(file.GetFullPath()));
  }
  return true;
}

void CShaderParamsDesc::Merge(const CShaderParamsDesc& source) {
  if (!mData || !source.mData || &source == this) return;
  for (const auto& entry : source.mData->mParams) mData->mParams.set(entry.first, entry.second);
}

bool CShaderParamsDesc::Save(res::CEditResRef& dictionary) const {
  if (!mData || dictionary.IsEmpty()) return false;
  for (const auto& entry : mData->mParams)
    if (!dictionary.AddPair(entry.first, resFileId(entry.second.c_str())).ok) return false;
  return true;
}

CShaderParamsDesc::TName CShaderParamsDesc::GetValue(const TName& name) const {
  const TName* found = mData ? mData->mParams.get(name) : nullptr;
  return found ? *found : TName();
}

const char* CShaderParamsDesc::GetName(u32 index) const {
  if (!mData || index >= mData->mParams.size()) return nullptr;
  return mData->mParams.at_index(index).first.c_str();
}

}  // namespace qoz::game
