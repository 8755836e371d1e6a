#pragma once
// The Premium price of an item bought before the active player reaches its level: a rate per level
// still to climb, by tier, from the game parameters' table of the item's slot type, plus the item's
// own price in Premium.
#include "qot/types.h"

namespace qoz::game {

class CPlayerProfile;

// -1 for an item the catalogue does not know, or without a player. An item whose level the player
// has reached costs only its own part.
s32 GetEarlyUnlockPrice(u32 itemId, const CPlayerProfile* player);
// The same for the device's active player.
s32 GetEarlyUnlockPrice(u32 itemId);

}  // namespace qoz::game
