#pragma once
// What a live event reports. Apart from the event itself so that the objectives' conditions, which the
// events are built on, can hear the results the events game module passes on to "Application".
#include "qot/types.h"

namespace qoz::game {

enum EEventResult : u32 {
  TierStarted = 0,
  TierCompleted = 1,
  EventLaunched = 2,
  EventCompleted = 3,
  TierProgress = 4,
  EventExpired = 5,
  EventOutOfSynch = 6,
  MatchPlayed = 7,
};

class CEvent;

// What an event reports, on its result channel (the events game module passes it on to
// "Application").
struct TMsgEventResult {
  CEvent* mEvent = nullptr;
  u32 mResult = TierStarted;  // EEventResult
  u32 mTier = 0;
  u32 mTime = 0;
};

}  // namespace qoz::game
