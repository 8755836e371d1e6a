#include "Data/CLoadingScreenManager.h"

#include <cmath>

#include "Data/CLocationsRegistry.h"
#include "Data/CWeightedProbability.h"
#include "Data/DataReaders.h"
#include "Data/GameMath.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"

namespace qoz::game {
namespace {

CLoadingScreenManager::TSelectedLocationSource gSelectedLocation = nullptr;

constexpr u32 kNoIndex = 0xFFFFFFFFu;

}  // namespace

// ---- one batch ----

CScreenBatchDesc::CScreenBatchDesc() { mScreens.reserve(8); }

int CScreenBatchDesc::Load(const qot::HashStringNS& name, const resLock& description) {
  if (!description.IsValid()) return 0;
  const resLock screens = description.DictFind("screens");
  if (screens.GetType() != res::TYPE_ARRAY || screens.GetSize() > kMaxScreens) return 0;
  mName = name;
  mPriority = ResReadUInt(description.DictFind("priority"), 0);
  mWeighted = ResReadBool(description.DictFind("weighted"), false);
  const float probability = ResReadFloat(description.DictFind("probability"), 0.0f);
  if (!std::isfinite(probability)) return 0;
  mProbability = probability < 0.0f ? 0.0f : probability > 1.0f ? 1.0f : probability;
  if (!mScreens.reserve(screens.GetSize())) return 0;
  for (u32 i = 0; i < screens.GetSize(); ++i) mScreens.push_back(TScreen(ResReadFileId(screens.Item(i), resFileId()), 0u));
  return mName.IsEmpty() ? 0 : 1;
}

resFileId CScreenBatchDesc::GetScreen(u32 index) const {
  return index < mScreens.size() ? mScreens[index].first : resFileId();
}

resFileId CScreenBatchDesc::PickScreen() {
  const u32 n = mScreens.size();
  if (n == 0) return resFileId();
  if (!mWeighted || n < 2) return GetScreen(u32(RandomInt(0, s32(n) - 1)));
  // Counts may each reach 2^32 - 1 over a long session: their sum is kept in 64 bits.
  u64 shown = 0;
  for (const TScreen& screen : mScreens) shown += screen.second;
  u32 chosen = kNoIndex;
  if (shown == 0) {
    chosen = u32(RandomInt(0, s32(n) - 1));
  } else {
    // Each picture but the last one shown weighs what the others were shown together, so the one
    // shown least is favoured and none comes twice in a row.
    CWeightedProbability<u32> table(kNoIndex);
    for (u32 i = 0; i < n; ++i) {
      if (s32(i) == mLastShown) continue;
      const float weight = float(shown - mScreens[i].second);
      if (weight <= 0.0f) continue;
      table.AddWeightedValue(i, weight);
    }
    if (!table.IsEmpty()) chosen = table.Pick(RandomUnit() * table.GetTotalWeight());
  }
  if (chosen == kNoIndex) return resFileId();
  if (mScreens[chosen].second != 0xFFFFFFFFu) ++mScreens[chosen].second;
  mLastShown = s32(chosen);
  return mScreens[chosen].first;
}

// ---- the manager ----

void CLoadingScreenManager::SetSelectedLocationSource(TSelectedLocationSource source) { gSelectedLocation = source; }

CLoadingScreenManager* CLoadingScreenManager::Get() {
  CSingleton<CLoadingScreenManager>::Create();
  return CSingleton<CLoadingScreenManager>::Get();
}

CLoadingScreenManager::CLoadingScreenManager() : mData(cfg::CreateObject<TData>(0)) {
  if (mData) mData->mNext = mData->mPrevious = mData;
}

CLoadingScreenManager::~CLoadingScreenManager() {
  if (!mData) return;
  while (mData->mNext != mData) {
    CScreenBatchDesc* batch = static_cast<CScreenBatchDesc*>(mData->mNext);
    Unlink(batch);
    cfg::DestroyObject(0, batch);
  }
  cfg::DestroyObject(0, mData);
  mData = nullptr;
}

void CLoadingScreenManager::Unlink(CScreenBatchDesc* batch) {
  batch->mPrevious->mNext = batch->mNext;
  batch->mNext->mPrevious = batch->mPrevious;
  batch->mNext = batch->mPrevious = nullptr;
  --mData->mCount;
}

const CScreenBatchDesc* CLoadingScreenManager::GetFirst() const {
  return mData && mData->mNext != mData ? static_cast<const CScreenBatchDesc*>(mData->mNext) : nullptr;
}

const CScreenBatchDesc* CLoadingScreenManager::GetNext(const CScreenBatchDesc* batch) const {
  return batch && batch->mNext != mData ? static_cast<const CScreenBatchDesc*>(batch->mNext) : nullptr;
}

const CScreenBatchDesc* CLoadingScreenManager::Find(const qot::HashStringNS& name) const {
  for (const CScreenBatchDesc* batch = GetFirst(); batch; batch = GetNext(batch))
    if (batch->mName == name) return batch;
  return nullptr;
}

CScreenBatchDesc* CLoadingScreenManager::FindBatch(const qot::HashStringNS& name) {
  return const_cast<CScreenBatchDesc*>(static_cast<const CLoadingScreenManager*>(this)->Find(name));
}

int CLoadingScreenManager::AddBatch(const qot::HashStringNS& name, const resLock& description) {
  if (!mData || description.IsEmpty() || name.IsEmpty() || Find(name) || mData->mCount >= kMaxBatches) return 0;
  CScreenBatchDesc* batch = cfg::CreateObject<CScreenBatchDesc>(0);
  if (!batch) return 0;
  if (!batch->Load(name, description)) {
    cfg::DestroyObject(0, batch);
    return 0;
  }
  // Before the first batch of a lower priority: equal priorities keep the order they came in.
  TScreenBatchLink* before = mData->mNext;
  while (before != mData && static_cast<CScreenBatchDesc*>(before)->mPriority >= batch->mPriority) before = before->mNext;
  batch->mNext = before;
  batch->mPrevious = before->mPrevious;
  before->mPrevious->mNext = batch;
  before->mPrevious = batch;
  ++mData->mCount;
  return 1;
}

void CLoadingScreenManager::RemoveBatch(const qot::HashStringNS& name) {
  CScreenBatchDesc* batch = FindBatch(name);
  if (!batch) return;
  Unlink(batch);
  cfg::DestroyObject(0, batch);
}

resFileId CLoadingScreenManager::GetLoadingScreen() {
  resFileId result;
  if (mData) {
    CScreenBatchDesc* taken = nullptr;
    for (TScreenBatchLink* link = mData->mNext; link != mData; link = link->mNext) {
      CScreenBatchDesc* batch = static_cast<CScreenBatchDesc*>(link);
      if (batch->mProbability >= RandomUnit()) {
        taken = batch;
        break;
      }
    }
    if (taken) result = taken->PickScreen();
  }
  if (!result.IsEmpty()) return result;
  const s32 location = gSelectedLocation ? gSelectedLocation() : -1;
  CLocationsRegistry* locations = CSingleton<CLocationsRegistry>::Get();
  if (location < 0 || !locations || u32(location) >= locations->GetNumAvailableLocations()) return result;
  const CLocationDesc* desc = locations->GetAvailableLocation(u32(location));
  return desc ? desc->GetRandomLoadingScreen() : result;
}

}  // namespace qoz::game
