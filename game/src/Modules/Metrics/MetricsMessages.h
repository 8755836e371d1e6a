#pragma once
// The analytics event every metric of the game leaves as, on "Application": the collector
// (CTarvockMetrics) builds it on the stack and sends it synchronously, so its pointers live only
// while it is delivered. A text event carries the flat name/value list, a record event the typed
// dictionary; never both.
#include "qot/dtl/string.h"
#include "qot/dtl/svector.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"

namespace qoz::res {
class EditRes;
}

namespace qoz::game {

struct TMsgSendMetric {
  u8 mTrackLocation = 0;
  u8 mTimed = 0;
  const char* mName = nullptr;
  // name, value, name, value ... as texts; null for a record event.
  const dtl::svector<dtl::string>* mParams = nullptr;
  // The root is a dictionary; null for a text event.
  res::EditRes* mDict = nullptr;
};

// The party's word on "Application" that the player invited someone to play, and from where.
// The friends screen sends one for each of the friend's push tokens; without a token the
// invitation goes to the user id's own push address.
struct TMsgSendInvitation {
  qot::HashStringCS mUserId;
  qot::HashStringNS mPlace;
  qot::HashStringCS mToken;
};

}  // namespace qoz::game
