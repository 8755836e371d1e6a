#pragma once
// qoz::phy::bp::TPair: one overlapping pair of broad-phase proxies, remembered from frame to frame.
#include <cstdint>

#include "qot/types.h"

namespace qoz::phy::bp {

enum EPairState : u32 {
  // First reported in the current frame.
  EPairState_New = 1,
  // Reported in this frame and in the previous one.
  EPairState_Persisting = 2,
  // Not reported since the last Update; gone after the next one.
  EPairState_Ended = 3,
};

struct TPair {
  using TKey = std::uintptr_t;

  TKey GetKeyA() const { return mProxyA; }
  TKey GetKeyB() const { return mProxyB; }
  void SetKeys(TKey a, TKey b) {
    mProxyA = a;
    mProxyB = b;
  }

  // The two proxies' addresses.
  TKey mProxyA;
  TKey mProxyB;
  // The table's user keeps its own word here (the universe: its chain of pair extensions); 0 when
  // the pair is created.
  std::uintptr_t mUser;
  // The table's stamp when the pair was last reported.
  u32 mStamp;
  u32 mState;
};

}  // namespace qoz::phy::bp
