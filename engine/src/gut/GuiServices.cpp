#include "gut/GuiServices.h"

#include "gut/CGameDataQuery.h"
#include "gut/CSaveStore.h"
#include "qot/dtl/algorithm.h"

#include "res/CEditResRef.h"
#include "res/EditRes.h"
#include "res/ResFile.h"
#include "sal/clock.h"
#include "sal/crt.h"

namespace qoz::gui {

void IGameDataProvider::Touch() {
  const u32 now = u32(sal::GetTimeMs());
  mStamp = now > mStamp ? now : mStamp + 1;
}

void CGameDataManager::RegisterProvider(IGameDataProvider* provider) {
  if (!provider) return;
  const qot::HashStringNS name = provider->GetName();
  bool placed = false;
  for (u32 i = 0; i < mProviders.size() && !placed; ++i) {
    if (mProviders[i]->GetName() != name) continue;
    if (mProviders[i] != provider) UnbindQueries(mProviders[i]);
    mProviders[i] = provider;
    placed = true;
  }
  if (!placed) mProviders.push_back(provider);
  provider->OnRegister(this);
}

void CGameDataManager::UnregisterProvider(IGameDataProvider* provider) {
  for (u32 i = 0; i < mProviders.size(); ++i) {
    if (mProviders[i] != provider) continue;
    UnbindQueries(provider);
    mProviders.erase(mProviders.begin() + i);
    return;
  }
}

namespace {
void Wipe(dtl::string& text) {
  volatile char* p = text.data();
  for (u32 i = 0; p && i < text.size(); ++i) p[i] = 0;
  text.clear();
}
}  // namespace

CGameDataManager::~CGameDataManager() {
  // Queries that outlive the manager keep no pointer into it, nor to providers it can no longer track.
  for (u32 i = 0; i < mQueries.size(); ++i) {
    mQueries[i]->mManager = nullptr;
    mQueries[i]->mProvider = nullptr;
  }
  mQueries.clear();
  Wipe(mHeaderKey);
  Wipe(mBodyKey);
}

bool CGameDataManager::SetCryptKeys(const char* headerKey, const char* bodyKey) {
  const u32 headerLength = headerKey ? sal::StrLen(headerKey) : 0;
  const u32 bodyLength = bodyKey ? sal::StrLen(bodyKey) : 0;
  if (headerLength != kHeaderKeyLength || bodyLength < kMinBodyKeyLength) return false;
  // The body key is kept combined with the header key, byte i with header byte i mod 8. A body byte
  // equal to the header byte it meets comes out 0: the cipher streams copy their keys as texts, so
  // the key they use ends there, as it does for every file written with such a pair. The pair is
  // still taken (about three pairs in ten of printable keys hold such a byte): refusing it would
  // leave the saves without a cipher and unable to read the files those keys wrote.
  dtl::string header(headerKey), body(bodyKey);
  char* combined = body.data();
  for (u32 i = 0; i < bodyLength; ++i) combined[i] = char(combined[i] ^ header[i % kHeaderKeyLength]);
  Wipe(mHeaderKey);
  Wipe(mBodyKey);
  mHeaderKey = header;
  mBodyKey = body;
  Wipe(header);
  Wipe(body);
  return true;
}

namespace {
qot::HashStringNS Key(const char* text) { return qot::HashStringNS(text); }
}  // namespace

bool CGameDataManager::Save(const qot::io::CFileId& file) {
  if (file.GetFileName().IsEmpty()) return false;
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  if (root.IsEmpty()) return false;
  // As the load pass: a provider may leave while it saves, and the one after it must still be written.
  const dtl::vector<IGameDataProvider*> providers = mProviders;
  for (u32 i = 0; i < providers.size(); ++i) {
    IGameDataProvider* provider = providers[i];
    if (!IsRegistered(provider) || !provider->IsPersistent()) continue;
    const qot::HashStringNS name = provider->GetName();
    res::CEditResRef dictionary = tree.NewCell(res::TYPE_DICT);
    if (dictionary.IsEmpty()) return false;
    provider->Save(dictionary);
    if (dictionary.GetSize() == 0) continue;
    if (!root.AddPairCell(name, dictionary).ok) return false;
  }
  if (!root.AddPair(Key("version"), mSaveVersion).ok) return false;
  dtl::string id;
  if (GetDeviceId(id)) {
    res::CEditResRef device = tree.NewCell(res::TYPE_DICT);
    if (device.IsEmpty() || !device.AddPair(Key("uniqueid"), res::StrData(id.c_str())).ok) return false;
    if (!root.AddPairCell(Key("device_id"), device).ok) return false;
  }
  res::CRes flat;
  if (!res::EditRes::ToRes(tree, flat)) return false;
  return WriteRecord(file, flat);
}

bool CGameDataManager::WriteRecord(const qot::io::CFileId& file, const res::CRes& record) {
  if (file.GetFileName().IsEmpty()) return false;
  return gut::CSaveStore::WriteFile(resFileId(file), record, mBodyKey.c_str(), mHeaderKey.c_str());
}

bool CGameDataManager::IsRegistered(const IGameDataProvider* provider) const {
  for (u32 i = 0; i < mProviders.size(); ++i)
    if (mProviders[i] == provider) return true;
  return false;
}

bool CGameDataManager::LoadFile(const qot::io::CFileId& file, u32 flag, res::CRes& out) {
  out.Clear();
  if (file.GetFileName().IsEmpty()) return false;
  const qot::io::CFileId copies[2] = {file, gut::CSaveStore::BackupOf(file)};
  for (const qot::io::CFileId& copy : copies) {
    if (!gut::CSaveStore::ReadOne(copy, out, mBodyKey.c_str(), mHeaderKey.c_str())) continue;
    const resLock root(&out);
    if (root.GetType() == res::TYPE_DICT) {
      const resLock stored = root.DictFind(Key("device_id"));
      // Files of older builds carry no identity: they are still read unless the caller asks for one.
      if (stored.IsValid() ? IsThisDevice(stored) : flag != 1) return true;
    }
    out.Clear();
  }
  return false;
}

bool CGameDataManager::Load(const qot::io::CFileId& file, u32 flags) {
  res::CRes loaded;
  if (!LoadFile(file, flags, loaded)) return false;
  const resLock root(&loaded);
  bool all = true;
  // A provider may register or leave while it loads: the pass walks a copy.
  const dtl::vector<IGameDataProvider*> providers = mProviders;
  for (u32 i = 0; i < providers.size(); ++i) {
    // One that left during the pass may be gone already: it is looked for, not asked.
    if (!IsRegistered(providers[i])) continue;
    const resLock dictionary = root.DictFind(providers[i]->GetName());
    if (!dictionary.IsValid()) continue;
    // Each on its own: stopping at a refusal would leave the later providers at their defaults, and
    // the next automatic save would write those over their saved data.
    if (!providers[i]->Load(dictionary)) all = false;
  }
  return all;
}

u32 CGameDataManager::GetLatestChangeTime() const {
  u32 latest = 0;
  for (u32 i = 0; i < mProviders.size(); ++i) {
    if (!mProviders[i]->IsPersistent()) continue;
    const u32 stamp = mProviders[i]->GetChangeStamp();
    if (stamp > latest) latest = stamp;
  }
  return latest;
}

IGameDataProvider* CGameDataManager::FindProvider(const qot::HashStringNS& name) const {
  for (u32 i = 0; i < mProviders.size(); ++i)
    if (mProviders[i]->GetName() == name) return mProviders[i];
  return nullptr;
}

CKeyValueProvider::CKeyValueProvider(const qot::HashStringNS& name, bool persistent)
    : mName(name), mPersistent(persistent) {}

CKeyValueProvider::~CKeyValueProvider() = default;

CKeyValueProvider::TValue* CKeyValueProvider::Find(const qot::HashStringNS& key) {
  for (u32 i = 0; i < mValues.size(); ++i)
    if (mValues[i].mKey == key) return &mValues[i];
  return nullptr;
}

const CKeyValueProvider::TValue* CKeyValueProvider::Find(const qot::HashStringNS& key) const {
  return const_cast<CKeyValueProvider*>(this)->Find(key);
}

CKeyValueProvider::TValue& CKeyValueProvider::Slot(const qot::HashStringNS& key, bool& added) {
  added = false;
  if (TValue* value = Find(key)) return *value;
  TValue value;
  value.mKey = key;
  mValues.push_back(value);
  added = true;
  return mValues.back();
}

void CKeyValueProvider::SetInt(const qot::HashStringNS& key, s32 value) {
  bool added;
  TValue& slot = Slot(key, added);
  if (!added && slot.mKind == kInt && slot.mInt == value) return;
  slot.mKind = kInt;
  slot.mInt = value;
  Touch();
}

void CKeyValueProvider::SetFloat(const qot::HashStringNS& key, float value) {
  bool added;
  TValue& slot = Slot(key, added);
  if (!added && slot.mKind == kFloat && slot.mFloat == value) return;
  slot.mKind = kFloat;
  slot.mFloat = value;
  Touch();
}

void CKeyValueProvider::SetString(const qot::HashStringNS& key, const char* text) {
  const qot::HashStringCS value(text ? text : "");
  bool added;
  TValue& slot = Slot(key, added);
  if (!added && slot.mKind == kText && slot.mText == value) return;
  slot.mKind = kText;
  slot.mText = value;
  Touch();
}

void CKeyValueProvider::SetFloatIfMissing(const qot::HashStringNS& key, float value) {
  if (!Find(key)) SetFloat(key, value);
}

void CKeyValueProvider::SetStringIfMissing(const qot::HashStringNS& key, const char* text) {
  if (!Find(key)) SetString(key, text);
}

s32 CKeyValueProvider::GetInt(const qot::HashStringNS& key) const {
  const TValue* value = Find(key);
  if (!value) return 0;
  if (value->mKind == kInt) return value->mInt;
  if (value->mKind != kFloat || !(value->mFloat == value->mFloat)) return 0;
  // Saved data may hold any float: it saturates at the integer range.
  if (value->mFloat >= 2147483647.0f) return 2147483647;
  if (value->mFloat <= -2147483648.0f) return -2147483647 - 1;
  return s32(value->mFloat);
}

float CKeyValueProvider::GetFloat(const qot::HashStringNS& key) const {
  const TValue* value = Find(key);
  if (!value) return 0.0f;
  return value->mKind == kFloat ? value->mFloat : value->mKind == kInt ? float(value->mInt) : 0.0f;
}

const char* CKeyValueProvider::GetString(const qot::HashStringNS& key) const {
  const TValue* value = Find(key);
  if (value && value->mKind == kId) return value->mId.c_str();
  return value && value->mKind == kText ? value->mText.c_str() : "";
}

void CKeyValueProvider::SetIdIfMissing(const qot::HashStringNS& key, const char* text) {
  if (Find(key)) return;
  bool added;
  TValue& slot = Slot(key, added);
  slot.mKind = kId;
  slot.mId = text && text[0] ? qot::HashStringNS(text) : qot::HashStringNS();
  Touch();
}

void CKeyValueProvider::SetColor(const qot::HashStringNS& key, float r, float g, float b, float a) {
  const float c[4] = {r, g, b, a};
  TValue* value = Find(key);
  if (value && value->mKind != kColor) return;
  bool added = false;
  TValue& slot = value ? *value : Slot(key, added);
  if (!added && slot.mColor[0] == r && slot.mColor[1] == g && slot.mColor[2] == b && slot.mColor[3] == a) return;
  slot.mKind = kColor;
  for (u32 i = 0; i < 4; ++i) slot.mColor[i] = c[i];
  Touch();
}

GColor<float> CKeyValueProvider::GetColor(const qot::HashStringNS& key) const {
  const TValue* value = Find(key);
  if (!value || value->mKind != kColor) return GColor<float>(0, 0, 0, 0);
  return GColor<float>(value->mColor[0], value->mColor[1], value->mColor[2], value->mColor[3]);
}

bool CKeyValueProvider::ReadValue(const resLock& cell, TValue& out) {
  switch (cell.GetType()) {
    case res::TYPE_INT:
    case res::TYPE_UINT:
      out.mKind = kInt;
      out.mInt = cell.AsInt(0);
      return true;
    case res::TYPE_FLOAT:
      out.mKind = kFloat;
      out.mFloat = cell.AsFloat(0.0f);
      return out.mFloat - out.mFloat == 0.0f;  // non-finite values are refused
    case res::TYPE_STRING:
      out.mKind = kText;
      out.mText = qot::HashStringCS(cell.AsString(""));
      return true;
    case res::TYPE_ID:
      out.mKind = kId;
      out.mId = cell.AsId(qot::HashStringNS());
      return true;
    case res::TYPE_ARRAY: {
      if (cell.GetSize() < 4) return false;
      out.mKind = kColor;
      for (u32 i = 0; i < 4; ++i) {
        const resLock item = cell.Item(i);
        if (item.GetType() != res::TYPE_FLOAT && item.GetType() != res::TYPE_INT && item.GetType() != res::TYPE_UINT)
          return false;
        out.mColor[i] = item.AsFloat(0.0f);
        if (out.mColor[i] - out.mColor[i] != 0.0f) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

bool CKeyValueProvider::Merge(const resLock& dictionary) {
  if (dictionary.GetType() != res::TYPE_DICT) return true;
  bool clean = true;
  for (u32 i = 0; i < dictionary.GetSize(); ++i) {
    const qot::HashStringNS key = dictionary.DictKey(i).AsId(qot::HashStringNS());
    TValue value;
    value.mKey = key;
    if (key.IsEmpty() || !ReadValue(dictionary.DictVal(i), value)) continue;
    TValue* stored = Find(key);
    const bool sameKind = stored && (stored->mKind == value.mKind ||
                                     ((stored->mKind == kInt) && (value.mKind == kInt)));
    if (stored && !sameKind) {
      clean = false;
      continue;
    }
    // A replaced pair moves to the end, as a new one is added there.
    if (stored) mValues.erase(mValues.begin() + u32(stored - mValues.begin()));
    mValues.push_back(value);
  }
  return clean;
}

bool CKeyValueProvider::HasKey(const qot::HashStringNS& key) const { return Find(key) != nullptr; }

void CKeyValueProvider::SetTransient(const qot::HashStringNS& key) {
  if (!mTransient.contains(key)) mTransient.push_back(key);
}

bool CKeyValueProvider::Load(const resLock& saved) {
  Touch();
  if (saved.GetType() != res::TYPE_DICT) return true;
  const resLock data = saved.DictFind(Key("data"));
  // The saved values replace the current ones; saves of older builds held them flat, without the
  // "data" level, and are laid over the current ones.
  if (data.GetType() == res::TYPE_DICT) mValues.clear();
  const resLock& dictionary = data.GetType() == res::TYPE_DICT ? data : saved;
  // A save file can hold any number of pairs, and a damaged one the same key twice: looking each
  // up among all before it would cost the square of their count. They are sorted once instead; of
  // equal keys the last value is kept, in the place of the first.
  struct TRead {
    TValue mValue;
    u32 mOrder;
  };
  dtl::vector<TRead> read;
  for (u32 i = 0; i < dictionary.GetSize(); ++i) {
    TRead entry{TValue(), i};
    entry.mValue.mKey = dictionary.DictKey(i).AsId(qot::HashStringNS());
    if (entry.mValue.mKey.IsEmpty() || !ReadValue(dictionary.DictVal(i), entry.mValue)) continue;
    if (!read.push_back(entry)) break;
  }
  if (read.empty()) return true;
  auto byKey = [](const TRead& a, const TRead& b) {
    return a.mValue.mKey.c_str() != b.mValue.mKey.c_str() ? a.mValue.mKey.c_str() < b.mValue.mKey.c_str()
                                                          : a.mOrder < b.mOrder;
  };
  dtl::heap_sort(read.begin(), read.end(), byKey);
  u32 kept = 0;
  for (u32 i = 0; i < read.size(); ++i) {
    if (kept && read[kept - 1].mValue.mKey == read[i].mValue.mKey) {
      read[kept - 1].mValue = read[i].mValue;
      continue;
    }
    read[kept++] = read[i];
  }
  read.resize(kept);
  // Values already held (the older flat form is laid over them) are replaced where they stand.
  constexpr u32 kTaken = ~0u;
  for (u32 v = 0; v < mValues.size(); ++v) {
    const char* wanted = mValues[v].mKey.c_str();
    u32 low = 0, high = read.size();
    while (low < high) {
      const u32 mid = low + (high - low) / 2;
      const char* at = read[mid].mValue.mKey.c_str();
      if (at == wanted) {
        mValues[v] = read[mid].mValue;
        read[mid].mOrder = kTaken;
        break;
      }
      if (at < wanted) low = mid + 1;
      else high = mid;
    }
  }
  // The new ones follow in the order the file holds them.
  dtl::heap_sort(read.begin(), read.end(), [](const TRead& a, const TRead& b) { return a.mOrder < b.mOrder; });
  for (u32 i = 0; i < read.size() && read[i].mOrder != kTaken; ++i)
    if (!mValues.push_back(read[i].mValue)) break;
  return true;
}

void CKeyValueProvider::Save(res::CEditResRef& saved) {
  if (mValues.empty() || !saved.GetRes()) return;
  res::CEditResRef dictionary = saved.GetRes()->NewCell(res::TYPE_DICT);
  if (dictionary.IsEmpty()) return;
  for (u32 i = 0; i < mValues.size(); ++i) {
    const TValue& value = mValues[i];
    if (mTransient.contains(value.mKey)) continue;
    switch (value.mKind) {
      case kInt:
        dictionary.AddPair(value.mKey, value.mInt);
        break;
      case kFloat:
        dictionary.AddPair(value.mKey, value.mFloat);
        break;
      case kId:
        dictionary.AddPair(value.mKey, value.mId);
        break;
      case kColor: {
        res::CEditResRef colour = saved.GetRes()->NewCell(res::TYPE_ARRAY);
        if (colour.IsEmpty()) break;
        for (u32 c = 0; c < 4; ++c) colour.Add(value.mColor[c]);
        dictionary.AddPairCell(value.mKey, colour);
        break;
      }
      default:
        dictionary.AddPair(value.mKey, res::StrData(value.mText.c_str()));
        break;
    }
  }
  saved.AddPairCell(Key("data"), dictionary);
}

}  // namespace qoz::gui

namespace qoz::gut {
namespace {
IGuiSystem* gGui = nullptr;
}  // namespace

void SetGuiSystem(IGuiSystem* gui) { gGui = gui; }
IGuiSystem* GetGuiSystem() { return gGui; }

}  // namespace qoz::gut

namespace qoz {
gui::CGameDataManager* GetGameDataManager() {
  gut::IGuiSystem* gui = gut::GetGuiSystem();
  return gui ? gui->GetGameDataManager() : nullptr;
}
}  // namespace qoz
