#pragma once
// The level presentation's messages on "Level" and on an entity's channel: the universes handed to a
// new entity, the entity-parent scene group, scene triggers raised by name, a description preloaded
// by name, and the level's cache record of scene groups. The ray and capsule queries are the
// entities' (Entities/ComponentMessages.h).
#include "Game/CComponentContainer.h"
#include "gfx/api/Handles.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"

namespace qoz {
class phyUniverse;
}

namespace qoz::game {

// On the new entity's own channel: the universe its volumes live in and the one its logic sensors use.
struct TMsgSetPhysics {
  phyUniverse* mPhysics = nullptr;
  phyUniverse* mLogic = nullptr;
};

struct TMsgGetEntitiesGroup {
  gfxScnGrp* mGroup = nullptr;  // out
};

struct TMsgRaiseLevelTrigger {
  qot::HashStringNS mTrigger;
};

struct TMsgPreloadEntity {
  static constexpr u32 kNameSize = 64;
  char mName[kNameSize] = {};
};

// On "Level": the level camera goes back to what the scene's "DefaultCamera" trigger makes of it.
struct TMsgSetDefaultCamera {
  u8 mUnused = 0;
};

// On "Level": every scene group shown or hidden, with fog and bloom; manage textures reloads a
// group's material textures before it is shown and unloads them once it is hidden.
struct TMsgSetLevelVisualsEnabled {
  u8 mEnabled = 1;
  u8 mManageTextures = 0;
};

// What the presentation keeps in the level cache: while it exists, these groups stay loaded.
struct TLevelCarpetCache {
  dtl::vector<gfxScnGrp> mGroups;
};

}  // namespace qoz::game
