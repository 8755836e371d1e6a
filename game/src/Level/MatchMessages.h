#pragma once
// What the match controller answers and announces on "Level" besides the replicated kinds
// (NetMessages.h): the players' creation, their factions and ids, and the queries other components
// ask about the players of the match. Queries are answered during the send; a field marked out
// keeps the sender's neutral value when nobody answers.
#include "Entities/ComponentMessages.h"  // TMsgSetTicksToLive
#include "Level/LevelMessages.h"  // TMsgPlayerCreated
#include "qot/dtl/vector.h"
#include "qot/net/qotNetInt64.h"
#include "qot/types.h"

namespace qoz::game {

class CEntity;
class CTagList;
struct TMsgPlayerStatusOnMigration;
struct TMsgProjectileStatus;

// A match holds at most this many players: a player's slot lives in its entity id's top four bits,
// and 0 there is the level's own entities.
constexpr u32 kMaxMatchPlayers = 15;
constexpr u16 kUnknownFaction = 0xFFFF;

// Answered by the bot manager (bots) or the game module (people).
struct TMsgQueryPlayerFaction {
  qotNetInt64 mPlayerId;
  u16 mFaction = kUnknownFaction;  // out
};

// -2 asks for the local player's entity.
struct TMsgQueryEntityFaction {
  s32 mEntityId = -1;
  u16 mFaction = kUnknownFaction;  // out
};

struct TMsgQueryLocalPlayer {
  CEntity* mEntity = nullptr;  // out
  qotNetInt64 mPlayerId;       // out
};

// Only selector 0 (by entity id) is answered.
struct TMsgQueryPlayerId {
  s32 mSelector = 0;
  s32 mEntityId = -1;
  qotNetInt64 mPlayerId;  // out
};

// Every player's id, appended at mCount.
struct TMsgQueryMatchPlayers {
  qotNetInt64 mPlayers[kMaxMatchPlayers];
  u32 mCount = 0;  // in and out
};

// Tags given to the player's entity when it is next created; the list is copied.
struct TMsgRegisterPlayerTags {
  qotNetInt64 mPlayerId;
  const CTagList* mTags = nullptr;
};

// Whether the entity's player leads its faction's scores; answered by the scoreboard.
struct TMsgCheckIsBestPlayerInFaction {
  s32 mEntityId = -1;
  u8 mResult = 0;  // out
};

// What a supplier hands out (0 health); answered by the supplying entity's resupply action.
struct TMsgQuerySupplyType {
  u32 mEntityId = 0xFFFFFFFFu;
  s32 mSupplyType = -1;  // out
};

// The local player's profile is to be sent again with its next respawn request.
struct TMsgSendNetworkProfile {
  u8 mUnused = 0;
};

// On "Entities": the supplier's peer carries out a resupply the requester's peer answered.
struct TMsgExecuteResupply {
  u32 mSupplierId = 0xFFFFFFFFu;
  u32 mRequesterId = 0xFFFFFFFFu;
  s32 mValue = 0;
};

// Sent on "Level" by the game module when the host leaves: the match writes the player's place and
// life into the record and appends its projectiles' last statuses to the list (when given).
struct TMsgFillPlayerStatusOnMigration {
  bool mNewHost = false;  // not read by the match
  TMsgPlayerStatusOnMigration* mStatus = nullptr;
  dtl::vector<TMsgProjectileStatus>* mProjectiles = nullptr;
};

}  // namespace qoz::game
