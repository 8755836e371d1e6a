#pragma once
// The messages of an entity's life: the request to create one (answered by the level's entity
// manager), its announcement, its destruction, and the query for an entity's channel.
#include "Entities/CPositionDesc.h"
#include "qot/net/qotNetInt64.h"
#include "qot/types.h"

namespace qoz::game {

class CChannel;
class CEntity;
class CTagList;

struct TMsgCreateEntity {
  static constexpr u32 kNameSize = 64;
  u32 mRequest = 0;  // from the shared counter (NextCreateRequest)
  char mEntityName[kNameSize] = {};
  char mDescName[kNameSize] = {};
  s32 mEntityId = -1;  // -1: the manager chooses
  CPositionDesc mPlacement;
  s32 mOwnerType = -1;
  s32 mOwnerGender = -1;
  s32 mOwnerId = -1;
  s32 mNetworkId = -1;
  const CTagList* mTags = nullptr;
  // With an id of -1, the id space (the top four bits) the new id is drawn from; all bits set draws
  // from space 15.
  u32 mIdSpace = 0xFFFFFFFFu;
  // The peer whose profile the entity (and what is built while it is built) receives.
  qotNetInt64 mOwnerNetId;
  bool mProfileFlag = false;
};
u32 NextCreateRequest();

struct TMsgEntityCreated {
  u32 mRequest = 0;
  CEntity* mEntity = nullptr;
  CPositionDesc mPlacement;
};

struct TMsgDestroyEntity {
  s32 mEntityId = -1;
  s32 mEntityType = -1;
};

struct TMsgQueryEntityChannel {
  s32 mEntityId = -1;
  CChannel* mChannel = nullptr;  // the sender sets it to null; the entity of that id fills it in
};

}  // namespace qoz::game
