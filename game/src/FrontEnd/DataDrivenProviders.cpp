#include "FrontEnd/DataDrivenProviders.h"

#include <algorithm>

#include "Data/GameMath.h"
#include "gut/CGameDataQuery.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"

namespace qoz::game {

namespace {

const qot::HashStringConst kElements("elements");
const qot::HashStringConst kElementsMax("elements_max");
const qot::HashStringConst kWeighted("weighted");

bool IsNumber(u32 type) { return type == res::TYPE_UINT || type == res::TYPE_INT || type == res::TYPE_FLOAT; }
bool IsText(u32 type) { return type == res::TYPE_STRING || type == res::TYPE_ID || type == res::TYPE_FILEID; }

// A whole array of numbers is stored as one binary cell, which also reads as a number (its first
// element): only a plain scalar counts as a number here.
bool IsScalarNumber(const resLock& value) { return IsNumber(value.GetType()) && value.GetElemSize() == 0; }

// The lender a borrowed value names, with the key to ask it; null when the cell is no two-item array
// of names or nobody of that name is registered.
gui::IGameDataProvider* FindLender(const resLock& value, qot::HashStringNS& key) {
  if (value.GetType() != res::TYPE_ARRAY || value.GetElemSize() != 0 || value.GetSize() != 2) return nullptr;
  const resLock name = value.Item(0u);
  const resLock field = value.Item(1u);
  if (!IsText(name.GetType()) || !IsText(field.GetType())) return nullptr;
  gui::CGameDataManager* manager = GetGameDataManager();
  if (!manager) return nullptr;
  key = field.AsId(qot::HashStringNS());
  return manager->FindProvider(name.AsId(qot::HashStringNS()));
}

// The query a borrowed value asks through: the key at index 0, without parameters; handed back to the
// lender when it goes.
struct TBorrowQuery {
  TBorrowQuery(gui::IGameDataProvider* lender, const qot::HashStringNS& key) {
    query.mProvider = lender;
    query.mKey = key;
    query.mKind = 0;
  }
  gui::CGameDataQuery query;
};

}  // namespace

bool ReadBorrowedFloat(const resLock& value, float& out) {
  qot::HashStringNS key;
  gui::IGameDataProvider* lender = FindLender(value, key);
  if (!lender) return false;
  TBorrowQuery borrow(lender, key);
  out = borrow.query.GetFloat();
  return true;
}

bool ReadBorrowedText(const resLock& value, dtl::string& out) {
  qot::HashStringNS key;
  gui::IGameDataProvider* lender = FindLender(value, key);
  if (!lender) return false;
  TBorrowQuery borrow(lender, key);
  const char* text = borrow.query.GetString();
  out.clear();
  out.append(text ? text : "");
  return true;
}

// ---- the information provider ----

TDataDrivenInformationProvider::TDataDrivenInformationProvider(const qot::HashStringNS& name, const resLock& data)
    : mName(name), mData(data) {}

s32 TDataDrivenInformationProvider::GetCount() {
  const resLock elements = mData.DictFind(kElements.Get());
  if (elements.GetType() != res::TYPE_ARRAY || elements.GetElemSize() != 0) return 0;
  return s32(elements.GetSize());
}

void TDataDrivenInformationProvider::SetCurrentItem(s32 index) {
  if (mData.IsValid()) mCurrent = index;
}

resLock TDataDrivenInformationProvider::GetField(const qot::HashStringNS& field) const {
  if (mCurrent < 0) return resLock();
  return mData.DictFind(kElements.Get()).Item(u32(mCurrent)).DictFind(field);
}

float TDataDrivenInformationProvider::GetValue(const qot::HashStringNS& field) {
  const resLock value = GetField(field);
  if (IsScalarNumber(value)) return value.AsFloat(0.0f);
  float borrowed = 0.0f;
  return ReadBorrowedFloat(value, borrowed) ? borrowed : 0.0f;
}

float TDataDrivenInformationProvider::GetMaxValue(const qot::HashStringNS& field) {
  const resLock maxima = mData.DictFind(kElementsMax.Get());
  if (mCurrent < 0 || u32(mCurrent) >= maxima.GetSize()) return 0.0f;
  const resLock value = maxima.Item(u32(mCurrent)).DictFind(field);
  return IsScalarNumber(value) ? value.AsFloat(0.0f) : 0.0f;
}

const char* TDataDrivenInformationProvider::GetText(const qot::HashStringNS& field) {
  const resLock value = GetField(field);
  if (IsText(value.GetType())) {
    const char* text = value.AsString(nullptr);
    return text ? text : kUndefined;
  }
  return ReadBorrowedText(value, mBorrowed) ? mBorrowed.c_str() : kUndefined;
}

// ---- the game-data provider ----

struct TDataDrivenGameProvider::TData {
  struct TKeyed {
    qot::HashStringNS mKey;
    u32 mSelector = 0;
    bool operator<(const TKeyed& o) const { return mKey < o.mKey; }
  };
  qot::HashStringNS mName;
  resLock mData;
  dtl::vector<TWeightedSelector> mSelectors;
  // Sorted by the key's identity once per load, so a big dictionary costs n log n, not n squared.
  dtl::vector<TKeyed> mIndex;

  TWeightedSelector* Find(const qot::HashStringNS& key) {
    TKeyed probe;
    probe.mKey = key;
    TKeyed* end = mIndex.begin() + mIndex.size();
    TKeyed* found = std::lower_bound(mIndex.begin(), end, probe);
    return found != end && found->mKey == key ? &mSelectors[found->mSelector] : nullptr;
  }
};

TDataDrivenGameProvider::TDataDrivenGameProvider(const qot::HashStringNS& name, const resLock& data) {
  mData = cfg::CreateObject<TData>(0);
  if (mData) mData->mName = name;
  LoadData(data);
}

TDataDrivenGameProvider::~TDataDrivenGameProvider() { cfg::DestroyObject(0, mData); }

void TDataDrivenGameProvider::LoadData(const resLock& data) {
  if (!mData) return;
  mData->mData = data;
  mData->mSelectors.clear();
  mData->mIndex.clear();
  const u32 pairs = data.GetType() == res::TYPE_DICT ? data.GetSize() : 0;
  for (u32 i = 0; i < pairs; ++i) {
    const resLock value = data.DictVal(i);
    if (value.GetType() != res::TYPE_DICT) continue;
    const resLock set = value.DictFind(kWeighted.Get());
    if (!set.IsValid()) continue;
    // A set that is no array of cells, or too long to walk at every pick, has no alternatives: the
    // key answers its dictionary, as an empty set does.
    TWeightedSelector selector;
    if (set.GetType() == res::TYPE_ARRAY && set.GetElemSize() == 0 && set.GetSize() <= kMaxWeightedEntries)
      for (u32 j = 0; j < set.GetSize(); ++j) selector.mEntries.push_back(dtl::pair<resLock, u32>(set.Item(j), 0u));
    TData::TKeyed keyed;
    keyed.mKey = data.DictKey(i).AsId(qot::HashStringNS());
    keyed.mSelector = mData->mSelectors.size();
    if (!mData->mSelectors.push_back(selector)) continue;
    if (!mData->mIndex.push_back(keyed)) mData->mSelectors.pop_back();
  }
  std::stable_sort(mData->mIndex.begin(), mData->mIndex.begin() + mData->mIndex.size());
  // A key given twice keeps its first set, the pair a lookup by key finds first.
  u32 kept = 0;
  for (u32 i = 0; i < mData->mIndex.size(); ++i)
    if (kept == 0 || mData->mIndex[kept - 1].mKey != mData->mIndex[i].mKey) mData->mIndex[kept++] = mData->mIndex[i];
  mData->mIndex.resize(kept);
  Touch();
}

const TDataDrivenGameProvider::TWeightedSelector* TDataDrivenGameProvider::FindSelector(
    const qot::HashStringNS& key) const {
  return mData ? mData->Find(key) : nullptr;
}

resLock TDataDrivenGameProvider::GetEntry(const qot::HashStringNS& key) {
  if (!mData || !mData->mData.IsValid() || key.IsEmpty()) return resLock();
  TWeightedSelector* selector = mData->Find(key);
  if (!selector) return mData->mData.DictFind(key);
  const u32 n = selector->mEntries.size();
  if (n == 0) return mData->mData.DictFind(key);
  if (n == 1) return selector->mEntries[0].first;
  u64 sum = 0;
  for (u32 j = 0; j < n; ++j) sum += selector->mEntries[j].second;
  s32 pick = -1;
  if (sum == 0) {
    pick = RandomInt(0, s32(n) - 1);
  } else {
    // Each alternative but the previous pick weighs what it lags behind the total; the ranges follow
    // one another in entry order.
    float total = 0.0f;
    s32 lastCandidate = -1;
    for (u32 j = 0; j < n; ++j) {
      if (s32(j) == selector->mLast || selector->mEntries[j].second >= sum) continue;
      total += float(sum - selector->mEntries[j].second);
      lastCandidate = s32(j);
    }
    if (lastCandidate >= 0) {
      const float r = RandomUnit() * total;
      float lower = 0.0f;
      pick = lastCandidate;
      for (u32 j = 0; j < u32(lastCandidate); ++j) {
        if (s32(j) == selector->mLast || selector->mEntries[j].second >= sum) continue;
        const float upper = lower + float(sum - selector->mEntries[j].second);
        if (r >= lower && r < upper) {
          pick = s32(j);
          break;
        }
        lower = upper;
      }
    }
  }
  if (pick < 0 || u32(pick) >= n) return mData->mData.DictFind(key);
  selector->mLast = pick;
  ++selector->mEntries[u32(pick)].second;
  return selector->mEntries[u32(pick)].first;
}

qot::HashStringNS TDataDrivenGameProvider::GetName() { return mData ? mData->mName : qot::HashStringNS(); }

void TDataDrivenGameProvider::BindQuery(gui::CGameDataQuery* query, const resLock& description) {
  if (!query) return;
  query->mKey = description.Item(1u).AsId(qot::HashStringNS());
  query->mKind = description.GetSize() >= 3 ? description.Item(2u).AsInt(0) : 0;
}

bool TDataDrivenGameProvider::GetBool(const gui::CGameDataQuery& query) {
  return mData ? mData->mData.DictFind(query.mKey).AsBool(false) : false;
}

float TDataDrivenGameProvider::GetFloat(const gui::CGameDataQuery& query) {
  if (!mData) return 0.0f;
  const resLock value = mData->mData.DictFind(query.mKey);
  return IsScalarNumber(value) ? value.AsFloat(0.0f) : 0.0f;
}

const char* TDataDrivenGameProvider::GetString(const gui::CGameDataQuery& query) {
  const resLock entry = GetEntry(query.mKey);
  if (!IsText(entry.GetType())) return "";
  const char* text = entry.AsString(nullptr);
  return text ? text : "";
}

GColor<float> TDataDrivenGameProvider::GetColor(const gui::CGameDataQuery& query) {
  const GColor<float> white(1.0f, 1.0f, 1.0f, 1.0f);
  return mData ? mData->mData.DictFind(query.mKey).AsColor(white) : white;
}

}  // namespace qoz::game
