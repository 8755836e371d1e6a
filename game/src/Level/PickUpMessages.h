#pragma once
// The pick-ups' messages on "Level" besides the replicated kinds (NetMessages.h: the drop request,
// the created record, the pick-up request and its answer), and the bot manager's two answers the
// drop selector asks for. Queries are answered during the send; a field marked out keeps the
// sender's neutral value when nobody answers.
#include "Level/NetMessages.h"
#include "qot/dtl/vector.h"
#include "qot/types.h"
#include "res/resLock.h"

namespace qoz::game {

class CEntity;

// The live pick-ups of one category, oldest first: the 96-byte records every peer was told to
// create. Also the pick-ups' record in the level cache (all categories, list by list).
struct TPickUpsList {
  dtl::vector<TMsgCreatePickUpResponse> mRecords;
};

// The kill awards' dog-tag count of a player, carried with that player's next kill report.
struct TMsgSetDogTagValue {
  u32 mPlayerEntityId = 0xFFFFFFFFu;
  s32 mValue = 0;
};

// Every live record is appended to the caller's vector, list by list (a joining peer's catch-up).
struct TMsgFillActivePickUps {
  dtl::vector<TMsgCreatePickUpResponse>* mRecords = nullptr;  // out
};

// A pick-ups configuration dictionary ("max_pickups_by_tag", "file") applied over the current one.
struct TMsgSetPickupsConfig {
  resLock mConfig;
};

// A granted pick-up taken: told on the channel the host's answer came on, for awards and objectives.
struct TMsgPickupItem {
  s32 mPickUpId = -1;
  CEntity* mTaker = nullptr;
  s32 mDropperId = -1;
};

// Answered by the bot manager.
struct TMsgQueryIsBossMatch {
  u8 mIsBoss = 0;        // out
  u16 mBossFaction = 0;  // out
};
struct TMsgQueryIsHumanFaction {
  u8 mIsHuman = 0;  // out
  u16 mFaction = 0xFFFF;
};

}  // namespace qoz::game
