#pragma once
// Components of an entity whose own behaviour comes later (award manager).
// Each attaches in its place with what its constructor and Init take, so entities build now.
#include "Entities/CMotor.h"
#include "Entities/CPositionDesc.h"
#include "Entities/CWeaponCarpet.h"
#include "Entities/EntityTypes.h"
#include "Game/WeakPtr.h"
#include "qot/types.h"
#include "res/resLock.h"

namespace qoz::game {

class CChannel;
class CEntity;
class CEntityDesc;
class CStatsTable;

class CAwardManager {
 public:
  // False without an entity or when the awards file does not lock as a dictionary.
  bool Init(CEntity* entity, const char* awardsPath);
  CEntity* mEntity = nullptr;
  resLock mAwards;
};

}  // namespace qoz::game
