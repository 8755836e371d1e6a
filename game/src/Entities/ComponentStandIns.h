#pragma once
// Components of an entity whose own behaviour comes later (weapon presentation).
// Each attaches in its place with what its constructor and Init take, so entities build now.
#include "Entities/CMotor.h"
#include "Entities/CPositionDesc.h"
#include "Entities/EntityTypes.h"
#include "Game/WeakPtr.h"
#include "qot/types.h"
#include "res/resLock.h"

namespace qoz::game {

class CChannel;
class CEntity;
class CEntityDesc;
class CStatsTable;

class CWeaponCarpet {
 public:
  CWeaponCarpet(s32 entityId, CChannel* channel, CChannel* levelChannel, const CEntityDesc* description)
      : mEntityId(entityId), mChannel(channel), mLevelChannel(levelChannel), mDescription(description) {}
  s32 mEntityId;
  CChannel* mChannel;
  CChannel* mLevelChannel;
  const CEntityDesc* mDescription;
};

}  // namespace qoz::game
