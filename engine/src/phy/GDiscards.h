#pragma once
// qoz::phy::GDiscards: a member's short list of mPartners it must never collide with. Lists come
// from the module's discards pool and hold at most N mPartners.
#include "qot/types.h"

namespace qoz::phy {

class IEntity;

template <int N>
struct GDiscards {
  static constexpr int kCapacity = N;

  bool Contains(const IEntity* entity) const {
    for (s32 i = 0; i < mCount; ++i)
      if (mPartners[i] == entity) return true;
    return false;
  }

  s32 mCount;
  IEntity* mPartners[N];
};

}  // namespace qoz::phy
