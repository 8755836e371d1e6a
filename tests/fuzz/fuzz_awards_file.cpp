// An awards file is data: whatever its descriptions hold, the manager makes detectors only of those
// that read, and the detectors then react to a scripted stretch of a match (damage, kills, exposure,
// pick-ups, award ticks, the end) without reading out of bounds.
#include <cstdint>

#include "App/AppMessages.h"
#include "Entities/CAwardManager.h"
#include "Entities/CEntity.h"
#include "Entities/ComponentMessages.h"
#include "FuzzGameDocument.h"
#include "Game/CChannel.h"
#include "Level/LevelMessages.h"
#include "Level/NetMessages.h"
#include "Level/PickUpMessages.h"
#include "res/CRes.h"

using namespace qoz;
using namespace qoz::game;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes resource;
  if (!fuzzres::ReadGameDocument(data, size, resource)) return 0;
  CChannel level("Level");
  CEntity owner;
  owner.mId = 0x10000000;
  owner.mLevelChannel = &level;
  CAwardManager manager;
  const resLock root(&resource);
  if (!manager.Init(&owner, root)) return 0;
  // The same list again, as the live events add awards at run time.
  owner.mChannel.SendMessage(TMsgAddAwardsConfig{root.DictFind("awards")});

  TMsgDamageDone hit;
  hit.mAttackerId = 0x10000000u;
  hit.mVictimId = 0x20000000;
  hit.mLife = 5.0f;
  hit.mDamage = 30.0f;
  level.SendMessage(hit);
  level.SendMessage(TMsgEntityExposed{2, 0x20000000u, 2500, 0x10000001u});
  level.SendMessage(TMsgResupplyResponse{0x30000000u, 0x10000000u});
  level.SendMessage(TMsgPickupItem{0x08000001, &owner, 7});
  for (int i = 0; i < 3; ++i) {
    hit.mLife = -10.0f;
    hit.mExtra = i - 1;
    hit.mAttackerId = i == 1 ? 0x30000000u : 0x10000002u;
    level.SendMessage(hit);
    owner.mChannel.SendMessage(TMsgUpdateAwards{});
    level.SendMessage(TMsgOnTick{});
  }
  level.SendMessage(TMsgPlayerDead{0x10000000});
  level.SendMessage(TMsgEndMatch{kEndMatchEnded, 0});
  for (int i = 0; i < 100; ++i) owner.mChannel.SendMessage(TMsgUpdateAwards{});
  return 0;
}
