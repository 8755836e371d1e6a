#pragma once
// The purchase request the shop game module handles on "Application".
#include "qot/types.h"

namespace qoz::game {

class CChannel;

// Flags: bit 0 equip after buying, bit 2 free, bit 5 unlock ahead of the level (the player profile
// asks for its free items with 12); the answer goes to the reply channel, or to the channel of the
// request when there is none.
struct TMsgBuyRequest {
  s32 mItem = -1;
  u32 mFlags = 0;
  s32 mQuantity = -1;
  CChannel* mReplyChannel = nullptr;
};

}  // namespace qoz::game
