#include "Entities/CActionsDesc.h"

#include "Entities/EntityData.h"
#include "Entities/EntityTypes.h"
#include "qot/dtl/algorithm.h"
#include "qot/mem/CreateObjects.h"
#include "res/CEditResRef.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using TId = qot::HashStringNS;

bool IsFileCell(const resLock& lock) {
  const u32 t = lock.GetType();
  return t == res::TYPE_FILEID || t == res::TYPE_STRING || t == res::TYPE_ID;
}

// A type text of an action list: the twelve entity types and "default" (13); -1 otherwise.
s32 ListTypeFromText(const char* text) {
  if (text && sal::StrICmp(text, "default") == 0) return CActionsDesc::kDefaultType;
  return GetEntityTypeFromName(text);
}

bool IsListType(s32 type) { return (type >= 0 && type < ENTITY_TYPE_COUNT) || type == CActionsDesc::kDefaultType; }

bool ValidArguments(s32 bank, s64 event, s32 type) {
  return bank >= 0 && bank < CActionsDesc::kBankCount && event >= 0 && event < CActionsDesc::kEventCount &&
         IsListType(type);
}

TId KeyText(const resLock& dict, u32 i) { return dict.DictKey(i).AsId(TId()); }

}  // namespace

CActionsDesc::CActionsDesc(const CActionsDesc& other) {
  if (other.mMap) Assign(other);
}

CActionsDesc::~CActionsDesc() { cfg::DestroyObject(0, mMap); }

bool CActionsDesc::EnsureMap() {
  if (!mMap) mMap = cfg::CreateObject<TActionMap>(0);
  return mMap != nullptr;
}

const CActionsDesc::TFileList* CActionsDesc::FindList(s32 bank, s64 event, s32 type) const {
  if (!mMap || !ValidArguments(bank, event, type)) return nullptr;
  const TActionMap::TEvent& e = mMap->mEvents[event];
  if (bank == kBankSelf) return type == kDefaultType ? &e.mDefault : e.mSelf.get(type);
  return e.mParent.get(type);
}

CActionsDesc::TFileList* CActionsDesc::MakeList(s32 bank, s64 event, s32 type) {
  if (!ValidArguments(bank, event, type) || !EnsureMap()) return nullptr;
  TActionMap::TEvent& e = mMap->mEvents[event];
  if (bank == kBankSelf && type == kDefaultType) return &e.mDefault;
  TTypeLists& lists = bank == kBankSelf ? e.mSelf : e.mParent;
  if (TFileList* found = lists.get(type)) return found;
  return &lists[type];
}

bool CActionsDesc::AddFile(s32 bank, s64 event, s32 type, const resFileId& file) {
  if (file.IsEmpty()) return false;
  TFileList* list = MakeList(bank, event, type);
  if (!list || list->contains(file)) return false;
  return list->push_back(file) != nullptr;
}

bool CActionsDesc::AppendFile(s32 bank, s64 event, s32 type, const resFileId& file) {
  if (file.IsEmpty()) return false;
  TFileList* list = MakeList(bank, event, type);
  return list && list->push_back(file) != nullptr;
}

namespace {

// A file twice in the list: sorted once, so a long list costs n log n rather than n squared.
bool Repeats(const CActionsDesc::TFileList& list) {
  if (list.size() < 2) return false;
  CActionsDesc::TFileList sorted = list;
  dtl::heap_sort(sorted.begin(), sorted.end());
  for (u32 i = 1; i < sorted.size(); ++i)
    if (sorted[i] == sorted[i - 1]) return true;
  return false;
}

}  // namespace

bool CActionsDesc::HasRepeatedFile() const {
  if (!mMap) return false;
  for (const TActionMap::TEvent& e : mMap->mEvents) {
    if (Repeats(e.mDefault)) return true;
    for (const auto& entry : e.mSelf)
      if (Repeats(entry.second)) return true;
    for (const auto& entry : e.mParent)
      if (Repeats(entry.second)) return true;
  }
  return false;
}

bool CActionsDesc::AddFile(s32 bank, s64 event, s32 type, const char* path) {
  if (!path || !*path) return false;
  return AddFile(bank, event, type, resFileId(path));
}

bool CActionsDesc::LoadListValue(s32 bank, s64 event, s32 type, const resLock& value) {
  if (!IsListType(type)) return false;
  if (value.GetType() == res::TYPE_ARRAY) {
    for (u32 i = 0; i < value.GetSize(); ++i) {
      const resLock element = value.Item(i);
      resFileId file;
      if (!IsFileCell(element) || !ReadDataFile(element, &file) || !AppendFile(bank, event, type, file)) return false;
    }
    return true;
  }
  resFileId file;
  return IsFileCell(value) && ReadDataFile(value, &file) && AppendFile(bank, event, type, file);
}

bool CActionsDesc::LoadEventValue(s32 bank, s64 event, const resLock& value) {
  if (value.GetType() != res::TYPE_DICT) return false;
  for (u32 i = 0; i < value.GetSize(); ++i)
    if (!LoadListValue(bank, event, ListTypeFromText(KeyText(value, i).c_str()), value.DictVal(i))) return false;
  return true;
}

bool CActionsDesc::LoadBank(s32 bank, const resLock& value) {
  if (IsFileCell(value)) return LoadListValue(bank, 0, kDefaultType, value);
  if (value.GetType() != res::TYPE_DICT) return false;
  for (u32 i = 0; i < value.GetSize(); ++i) {
    const TId key = KeyText(value, i);
    const resLock pair = value.DictVal(i);
    const s32 type = ListTypeFromText(key.c_str());
    if (type != -1) {
      if (pair.GetType() != res::TYPE_ARRAY || !LoadListValue(bank, 0, type, pair)) return false;
      continue;
    }
    const s32 event = GetActionEventByName(key.c_str());
    if (event < 0 || !LoadEventValue(bank, event, pair)) return false;
  }
  return true;
}

bool CActionsDesc::Load(const char*, const resLock& lock) {
  if (!EnsureMap()) return false;
  if (IsFileCell(lock) || lock.GetType() == res::TYPE_ARRAY)
    return LoadListValue(kBankSelf, 0, kDefaultType, lock) && !HasRepeatedFile();
  if (lock.GetType() != res::TYPE_DICT) return false;
  for (u32 i = 0; i < lock.GetSize(); ++i) {
    const resLock value = lock.DictVal(i);
    const TId key = KeyText(lock, i);
    bool ok = false;
    if (sal::StrICmp(key.c_str(), "_self") == 0) ok = LoadBank(kBankSelf, value);
    else if (sal::StrICmp(key.c_str(), "_parent") == 0) ok = LoadBank(kBankParent, value);
    // A single file goes to the default creation list whatever its key says.
    else if (IsFileCell(value)) ok = LoadListValue(kBankSelf, 0, kDefaultType, value);
    else if (value.GetType() == res::TYPE_ARRAY) ok = LoadListValue(kBankSelf, 0, ListTypeFromText(key.c_str()), value);
    else if (value.GetType() == res::TYPE_DICT) {
      const s32 event = GetActionEventByName(key.c_str());
      ok = event >= 0 && LoadEventValue(kBankSelf, event, value);
    }
    if (!ok) return false;
  }
  return !HasRepeatedFile();
}

bool CActionsDesc::GetView(s32 bank, s64 event, s32 type, ActionsView* out) const {
  if (!out) return false;
  *out = ActionsView();
  if (!mMap) return false;
  out->mActions = this;
  out->mBank = bank;
  out->mEvent = event;
  out->mRequestedType = type;
  out->mUsedType = FindList(bank, event, type) ? type : kDefaultType;
  return true;
}

void CActionsDesc::Assign(const CActionsDesc& source) {
  if (&source == this || !EnsureMap()) return;
  if (source.mMap) *mMap = *source.mMap;
  else *mMap = TActionMap();
}

bool CActionsDesc::Save(res::CEditResRef& dictionary) const {
  if (!mMap) return true;
  res::EditRes* tree = dictionary.GetRes();
  if (!tree) return false;
  static constexpr const char* kBankKeys[kBankCount] = {"_self", "_parent"};
  for (s32 bank = 0; bank < kBankCount; ++bank) {
    res::CEditResRef events = tree->NewCell(res::TYPE_DICT);
    for (s64 event = 0; event < kEventCount; ++event) {
      res::CEditResRef types = tree->NewCell(res::TYPE_DICT);
      for (s32 type = 0; type < ENTITY_TYPE_COUNT; ++type) {
        res::CEditResRef files = tree->NewCell(res::TYPE_ARRAY);
        if (const TFileList* list = FindList(bank, event, type))
          for (const resFileId& file : *list)
            if (!files.Add(file).ok) return false;
        if (!types.AddPairCell(TId(GetEntityTypeName(type)), files).ok) return false;
      }
      if (!events.AddPairCell(TId(GetActionEventName(s32(event))), types).ok) return false;
    }
    if (!dictionary.AddPairCell(TId(kBankKeys[bank]), events).ok) return false;
  }
  return true;
}

u32 CActionsDesc::ActionsView::GetCount() const {
  const TFileList* list = mActions ? mActions->FindList(mBank, mEvent, mUsedType) : nullptr;
  return list ? list->size() : 0;
}

const char* CActionsDesc::ActionsView::GetFile(u32 index) const {
  const TFileList* list = mActions ? mActions->FindList(mBank, mEvent, mUsedType) : nullptr;
  if (!list || index >= list->size()) return resFileId().GetFullPath();
  return (*list)[index].GetFullPath();
}

}  // namespace qoz::game
