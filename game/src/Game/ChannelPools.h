#pragma once
// The fixed-size pools behind channels: handler objects ("Channel callbacks pool") and the
// registry's list nodes ("ChannelRegistry channel pointers"). They outlive any registry, so a
// channel destroyed late still has somewhere to return its handlers.
#include "qot/dtl/rawPool.h"

namespace qoz::game {

dtl::rawPool& CallbackPool();
dtl::rawPool& NodePool();
// Sets up whichever pool is not set up.
void InitChannelPools();
// Frees the chunks of each pool that has nothing in use.
void ReleaseChannelPools();

}  // namespace qoz::game
