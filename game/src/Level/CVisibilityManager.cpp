#include "Level/CVisibilityManager.h"

#include "Entities/CEntity.h"
#include "Entities/ComponentMessages.h"
#include "Game/CChannel.h"
#include "Level/BotMessages.h"
#include "Level/LevelMessages.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

CVisibilityManager::~CVisibilityManager() {
  if (mData) cfg::DestroyObject(0, mData);
}

s32 CVisibilityManager::Init(CChannel* levelChannel) {
  mLevelChannel = levelChannel;
  if (levelChannel) {
    levelChannel->RegisterCallback<TMsgVisibilityQuery>(this, &CVisibilityManager::OnQuery);
    levelChannel->RegisterCallback<TMsgOnTick>(this, &CVisibilityManager::OnTick);
  }
  if (!mData) mData = cfg::CreateObject<Data>(0);
  return 1;
}

void CVisibilityManager::OnQuery(const TMsgVisibilityQuery* msg) {
  auto* query = const_cast<TMsgVisibilityQuery*>(msg);
  if (!mData || !query->mObserver || !query->mTarget) return;
  const u64 key = Data::Key(u32(query->mObserver->mId), u32(query->mTarget->mId));
  const u32* at = mData->mIndex.get(key);
  u32 index = at ? *at : mData->mQueries.size();
  // Asked from inside a tick's visibility test, the index may be behind the moves of that tick.
  if (at && (index >= mData->mQueries.size() || Data::Key(mData->mQueries[index].mObserverId,
                                                          mData->mQueries[index].mTargetId) != key)) {
    for (index = 0; index < mData->mQueries.size(); ++index)
      if (Data::Key(mData->mQueries[index].mObserverId, mData->mQueries[index].mTargetId) == key) break;
  }
  if (index >= mData->mQueries.size()) {
    Data::TQueryData pair;
    pair.mObserverId = u32(query->mObserver->mId);
    pair.mTargetId = u32(query->mTarget->mId);
    pair.mObserver = query->mObserver;
    pair.mTarget = query->mTarget;
    pair.mObserverPart = query->mObserverPart;
    pair.mTargetPart = query->mTargetPart;
    index = mData->mQueries.size();
    if (!mData->mQueries.push_back(pair)) return;
    mData->mIndex.set(key, index);
  }
  Data::TQueryData& pair = mData->mQueries[index];
  if (pair.mTicksSinceRefresh != 0 && !pair.mPending) {
    pair.mPending = 1;
    pair.mTicksSinceRefresh = 0;
  }
  query->mVisible = pair.mVisible;
}

void CVisibilityManager::OnTick(const TMsgOnTick*) {
  if (!mData) return;
  dtl::vector<Data::TQueryData>& queries = mData->mQueries;
  u32 refreshed = 0;
  // A refreshed pair moves to the back, where the walk meets it again as a pair not pending (its
  // tick is counted there); after a removal or a move the same position is looked at again.
  for (u32 k = 0; k < queries.size();) {
    Data::TQueryData& pair = queries[k];
    if (!pair.mObserver.Get() || !pair.mTarget.Get()) {
      queries.erase(queries.begin() + k);
      continue;
    }
    if (!pair.mPending || refreshed == kRefreshesPerTick) {
      if (!pair.mPending) ++pair.mTicksSinceRefresh;
      ++k;
      continue;
    }
    TMsgCheckVisibility check;
    check.mObserverId = s32(pair.mObserverId);
    check.mObserverZone = s32(pair.mObserverPart);
    check.mTargetId = s32(pair.mTargetId);
    check.mTargetZone = s32(pair.mTargetPart);
    if (mLevelChannel) mLevelChannel->SendMessage(check);
    // The test may have ended entities, but it cannot reach this vector: the pair is still here.
    Data::TQueryData done = queries[k];
    done.mVisible = check.mVisible;
    done.mPending = 0;
    done.mTicksSinceRefresh = 0;
    queries.erase(queries.begin() + k);
    queries.push_back(done);
    ++refreshed;
  }
  mData->mIndex.clear();
  for (u32 k = 0; k < queries.size(); ++k) mData->mIndex.set(Data::Key(queries[k].mObserverId, queries[k].mTargetId), k);
}

}  // namespace qoz::game
