#include "Entities/ComponentStandIns.h"

#include "Entities/EntityData.h"
#include "res/EType.h"

namespace qoz::game {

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
