#pragma once
// Components of an entity whose own behaviour comes later (presentation, animator, weapon
// presentation, award manager). Each attaches in its place with what its constructor and Init
// take, so entities build now; the presentation stands where the motor put the entity.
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

class CEntityCarpet : public CWeakRefTarget {
 public:
  // Where a moving entity's eye (and muzzle and aim reference) stands above its feet until its
  // model's locators say.
  static constexpr float kStandInEyeHeight = 1.6f;

  CEntityCarpet(CEntity* entity, const CPositionDesc& placement) : mEntity(entity), mPlacement(placement) {}
  // 0 for a null description, else 1.
  int Init(const char* name, const CEntityDesc* description, const GVec3<float>& position);
  // The zones a model is not needed for, from the motor's placement (on the entity's channel, and
  // on "Level" when asked by id): the eye, muzzle and aim reference at the eye height, the look
  // direction, and the root half a unit above the feet. Torso and head wait for the model.
  void OnGetEntityZonePos(const TMsgGetEntityZonePos* msg);
  void OnGetLevelZonePos(const TMsgGetEntityZonePos* msg);

  CEntity* mEntity;
  CPositionDesc mPlacement;
  bool mInitialised = false;
  // The scene node's transform, relative to its parent (the world until something attaches it).
  GVec3<float> mNodePosition;
  numeric::TQuaternion<float> mNodeRotation;
};

class CAnimator {
 public:
  // False without an entity.
  bool Init(CEntity* entity);
  CEntity* mEntity = nullptr;
};

class CWeaponCarpet {
 public:
  CWeaponCarpet(s32 entityId, CChannel* channel, CChannel* levelChannel, const CEntityDesc* description)
      : mEntityId(entityId), mChannel(channel), mLevelChannel(levelChannel), mDescription(description) {}
  s32 mEntityId;
  CChannel* mChannel;
  CChannel* mLevelChannel;
  const CEntityDesc* mDescription;
};

class CAwardManager {
 public:
  // False without an entity or when the awards file does not lock as a dictionary.
  bool Init(CEntity* entity, const char* awardsPath);
  CEntity* mEntity = nullptr;
  resLock mAwards;
};

}  // namespace qoz::game
