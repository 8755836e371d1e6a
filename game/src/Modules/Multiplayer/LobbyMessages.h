#pragma once
// The lobby's friend questions, on "Application". No module of the game answers them yet: without a
// handler a player is no friend and a request goes nowhere.
#include "qot/strings/HashString.h"
#include "qot/types.h"

namespace qoz::game {

// Asks to add the user as a friend.
struct TMsgAddFriendRequest {
  qot::HashStringCS mUserId;
};

// 0 in mResult: a friend was added, and the lobby's lists refresh.
struct TMsgAddFriendResponse {
  s32 mResult = -1;
};

// A handler sets mAnswer when the user is the local player's friend.
struct TMsgQueryIsFriend {
  qot::HashStringCS mUserId;
  mutable u8 mAnswer = 0;
};

}  // namespace qoz::game
