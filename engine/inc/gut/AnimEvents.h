#pragma once
// What the animation event dispatcher needs of a scene animation: the animation object is counted,
// and its player answers whether it has an event, registers subscriptions and lists the events fired
// since the last acknowledgement. The scene graph's animations implement it; until they land, tests
// use their own.
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/types.h"

namespace qoz::gut {

// One fired event: the player's own word, the subscription id and the event key.
struct TAnimFiredEvent {
  u32 mWord = 0;
  s32 mSubscription = 0;
  u32 mEvent = 0;
};

class IAnimation : public dtl::CRefCount {
 public:
  // Whether the animation's event tables hold the key; false without a player.
  virtual bool HasEvent(u32 event) = 0;
  // A new subscription id (never 0), or 0 when the animation has no player.
  virtual s32 RegisterEvent(u32 event, s32 parameter) = 0;
  // The events fired since the last acknowledgement; valid until the next call on the animation.
  virtual u32 GetFiredEvents(const TAnimFiredEvent*& out) = 0;
  // The player may drop the list.
  virtual void AckFiredEvents() = 0;
};

// A counted handle on a scene animation.
using TAnimHandle = dtl::CRefPtr<IAnimation>;

}  // namespace qoz::gut
