#include "Game/ChannelPools.h"

#include <new>

#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"

namespace qoz::game {

namespace {
// Never destroyed: static channels may die after every other static of the program.
dtl::rawPool& Lasting(unsigned char* storage) { return *::new (storage) dtl::rawPool; }
}  // namespace

dtl::rawPool& CallbackPool() {
  alignas(dtl::rawPool) static unsigned char storage[sizeof(dtl::rawPool)];
  static dtl::rawPool& pool = Lasting(storage);
  return pool;
}

dtl::rawPool& NodePool() {
  alignas(dtl::rawPool) static unsigned char storage[sizeof(dtl::rawPool)];
  static dtl::rawPool& pool = Lasting(storage);
  return pool;
}

void InitChannelPools() {
  if (!CallbackPool().is_init()) CallbackPool().init(CChannel::kCallbackBlockSize, 0x4000, "Channel callbacks pool");
  if (!NodePool().is_init())
    NodePool().init(sizeof(CChannelRegistry::TChannelNode), 0x1000, "ChannelRegistry channel pointers");
}

void ReleaseChannelPools() {
  if (CallbackPool().count() == 0) CallbackPool().destroy();
  if (NodePool().count() == 0) NodePool().destroy();
}

}  // namespace qoz::game
