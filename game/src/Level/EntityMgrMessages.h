#pragma once
// The entity manager's messages on "Level" besides those of the entities' own life (EntityMessages.h)
// and searches (ComponentMessages.h): the level's own entity descriptions, single look-ups, the id
// counters the network keeps in step, tag queries and the profile hand-over of a new entity.
#include "Entities/CPositionDesc.h"
#include "qot/net/qotNetInt64.h"
#include "res/resLock.h"

namespace qoz::game {

class CEntity;
class CEntityDesc;
class CTagList;

struct TMsgCreateEntityDesc {
  static constexpr u32 kNameSize = 32;
  char mName[kNameSize] = {};
  char mBaseName[kNameSize] = {};
  resLock mDescription;  // empty: copy the base description under the new name
};

struct TMsgDestroyEntityDesc {
  static constexpr u32 kNameSize = 64;
  char mName[kNameSize] = {};
};

struct TMsgSetLevelEntityDescPosition {
  static constexpr u32 kNameSize = 64;
  CPositionDesc mPlacement;
  char mName[kNameSize] = {};
};

struct TMsgFindEntity {
  enum EMode : s32 { kFirstOfType = 0, kById = 1 };
  s32 mMode = kById;
  s32 mEntityId = -1;
  s32 mType = -1;
  CEntity* mResult = nullptr;  // out
};

struct TMsgFindEntityDesc {
  static constexpr u32 kNameSize = 64;
  s32 mRequest = -1;
  char mName[kNameSize] = {};
};
struct TMsgFindEntityDescResponse {
  s32 mRequest = -1;
  CEntityDesc* mDescription = nullptr;  // null when not found
};

// Sets the next number of the id space named by the top four bits of mId.
struct TMsgSyncEntitiesId {
  u32 mId = 0;
  s32 mNextNumber = 1;
};

struct TMsgQueryEntityHasTags {
  enum EMode : s32 { kAnyDescTag = 0, kAllInInventory = 1 };
  s32 mEntityId = -1;
  const CTagList* mTags = nullptr;
  s32 mMode = kAnyDescTag;
  bool mResult = false;  // out
};

// Sent while an entity is built, so the owner's player profile is applied to its description.
struct TMsgApplyProfile {
  qotNetInt64 mOwner;
  bool mFlag = false;
  CEntityDesc* mDescription = nullptr;
};

}  // namespace qoz::game
