#include "phy/TCollisionInfo.h"

#include "phy/IEntity.h"
#include "phy/PhyGlobals.h"
#include "phy/TStaticGlobalData.h"

namespace qoz::phy {

TCollisionInfo::TDiscards* TCollisionInfo::GetDiscards() const {
  return mDiscards && mDiscardsGeneration == GetModuleGeneration() ? mDiscards : nullptr;
}

bool TCollisionInfo::IsDiscarded(const IEntity* entity) const {
  const TDiscards* list = GetDiscards();
  return list && list->Contains(entity);
}

bool TCollisionInfo::AddDiscard(IEntity* entity) {
  if (!GetDiscards()) {
    mDiscards = nullptr;
    TStaticGlobalData* data = GetStaticGlobalData();
    if (!data) return false;
    mDiscards = data->mDiscards.New();
    if (!mDiscards) return false;
    mDiscards->mCount = 0;
    mDiscardsGeneration = GetModuleGeneration();
  }
  if (mDiscards->Contains(entity)) return true;
  if (mDiscards->mCount >= TDiscards::kCapacity) return false;
  mDiscards->mPartners[mDiscards->mCount++] = entity;
  return true;
}

void TCollisionInfo::RemoveDiscard(IEntity* entity) {
  if (!GetDiscards()) {
    mDiscards = nullptr;
    return;
  }
  for (s32 i = 0; i < mDiscards->mCount; ++i) {
    if (mDiscards->mPartners[i] != entity) continue;
    mDiscards->mPartners[i] = mDiscards->mPartners[--mDiscards->mCount];
    break;
  }
  if (mDiscards->mCount == 0) ReleaseDiscards();
}

void TCollisionInfo::ReleaseDiscards() {
  if (GetDiscards()) GetStaticGlobalData()->mDiscards.Delete(mDiscards);
  mDiscards = nullptr;
}

bool CollisionFilter(IMemberEntity* a, IMemberEntity* b) {
  const TCollisionInfo& p = a->GetCollisionInfo();
  const TCollisionInfo& q = b->GetCollisionInfo();
  if (p.mOwner == q.mOwner) return false;
  if (((p.mCollisionClass & q.mCollisionFilter) | (p.mCollisionFilter & q.mCollisionClass)) == 0) return false;
  return !p.IsDiscarded(b) && !q.IsDiscarded(a);
}

bool IntersectionFilter(IMemberEntity* a, IMemberEntity* b) {
  const TCollisionInfo& p = a->GetCollisionInfo();
  const TCollisionInfo& q = b->GetCollisionInfo();
  if (p.mIntersectionOwner == q.mIntersectionOwner) return false;
  return ((p.mIntersectionClass & q.mIntersectionFilter) | (p.mIntersectionFilter & q.mIntersectionClass)) != 0;
}

}  // namespace qoz::phy
