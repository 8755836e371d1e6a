#include "Entities/ComponentStandIns.h"

#include "Entities/CEntity.h"
#include "Entities/EntityData.h"
#include "res/EType.h"

namespace qoz::game {

int CEntityCarpet::Init(const char*, const CEntityDesc* description, const GVec3<float>& position) {
  if (!description) return 0;
  mPlacement.mPosition = position;
  mInitialised = true;
  if (mEntity && mEntity->GetComponent<CMotor>()) {
    mEntity->mChannel.RegisterCallback<TMsgGetEntityZonePos>(this, &CEntityCarpet::OnGetEntityZonePos);
    if (mEntity->mLevelChannel)
      mEntity->mLevelChannel->RegisterCallback<TMsgGetEntityZonePos>(this, &CEntityCarpet::OnGetLevelZonePos);
  }
  return 1;
}

void CEntityCarpet::OnGetLevelZonePos(const TMsgGetEntityZonePos* message) {
  // On the level's channel "the receiving entity" names none of its entities: every moving one would
  // answer and the last would win.
  if (message->mEntityId != -1) OnGetEntityZonePos(message);
}

void CEntityCarpet::OnGetEntityZonePos(const TMsgGetEntityZonePos* message) {
  const CMotor* motor = mEntity ? mEntity->GetComponent<CMotor>() : nullptr;
  if (!motor || (message->mEntityId != -1 && message->mEntityId != mEntity->mId)) return;
  auto* msg = const_cast<TMsgGetEntityZonePos*>(message);
  const CPositionDesc& at = motor->GetPosition();
  switch (msg->mZone) {
    case ZONE_CAMERA_EYE:
    case ZONE_WEAPON_CANNON:
    case ZONE_AIM_REF:
      msg->mPosition = at.mPosition + GVec3<float>(0.0f, 0.0f, kStandInEyeHeight);
      msg->mOrientation = at.mOrientation;
      break;
    case ZONE_CAMERA_DIR: msg->mPosition = at.mDirection; break;
    case ZONE_ROOT: msg->mPosition = at.mPosition + GVec3<float>(0.0f, 0.0f, 0.5f); break;
    default: return;
  }
  msg->mFound = true;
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
