#include "Entities/ComponentStandIns.h"

#include "Entities/CEntity.h"
#include "Entities/EntityData.h"
#include "res/EType.h"

namespace qoz::game {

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
