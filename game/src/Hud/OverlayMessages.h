#pragma once
// What the match asks of the HUD's overlays: letterbox bars, and the party's answer whether a player
// is in the local player's squad. Plain records; fields marked out are written by the handler.
#include "qot/net/qotNetInt64.h"
#include "qot/strings/HashString.h"

namespace qoz::game {

// Sent on the level channel.
struct TMsgBlackBars {
  bool mShow = false;
};

// Asked on "Application"; unanswered, the player is taken as outside the squad. Without a valid
// network id the party module looks the player up by his user id.
struct TMsgQueryPlayerInLocalSquad {
  qotNetInt64 mNetId;
  qot::HashStringCS mUserId;
  bool mInSquad = false;  // out
};

}  // namespace qoz::game
