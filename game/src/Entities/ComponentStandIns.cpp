#include "Entities/ComponentStandIns.h"

#include "Entities/EntityData.h"
#include "Entities/IEntityLevel.h"
#include "res/EType.h"

namespace qoz::game {

CMotor::CMotor(s32 entityId, IEntityNavMesh* navMesh, const CPositionDesc& placement, CStatsTable* stats,
               CChannel* channel, s32 type)
    : mEntityId(entityId), mNavMesh(navMesh), mStats(stats), mChannel(channel), mType(type),
      mPoly(IEntityNavMesh::kNoPoly), mPlacement(placement) {
  if (!navMesh) return;
  GVec3<float> point = mPlacement.mPosition;
  u32 poly = navMesh->FindNearestPoly(mPlacement.mPosition, 4.0f, &point);
  if (poly == IEntityNavMesh::kNoPoly) poly = navMesh->FindNearestPoly(mPlacement.mPosition, 1000.0f, &point);
  if (poly == IEntityNavMesh::kNoPoly) return;
  mPoly = poly;
  mPlacement.mPosition = point;
}

int CEntityCarpet::Init(const char*, const CEntityDesc* description, const GVec3<float>& position) {
  if (!description) return 0;
  mPlacement.mPosition = position;
  mInitialised = true;
  return 1;
}

bool CAnimator::Init(CEntity* entity) {
  mEntity = entity;
  return entity != nullptr;
}

bool CAwardManager::Init(CEntity* entity, const char* awardsPath) {
  if (!entity || !awardsPath || !*awardsPath) return false;
  const resFileId file(awardsPath);
  if (!IsConfinedDataFile(file)) return false;
  resLock root = LockDataFile(file);
  if (root.GetType() != res::TYPE_DICT) return false;
  mEntity = entity;
  mAwards = root;
  return true;
}

}  // namespace qoz::game
