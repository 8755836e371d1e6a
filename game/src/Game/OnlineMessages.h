#pragma once
// The records of the game's online modules on "Application": the reference time, the server time
// the shop asks for, and the online game services' documents (announcements, the active live event,
// extra content). Each request carries an id from NextRequestId(); its response carries it back.
#include "qot/dtl/svector.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"
#include "res/resLock.h"

namespace qoz::res {
class CRes;
}

namespace qoz::game {

// The game-wide request counter: 1 first, then one more for every request of any module.
u32 NextRequestId();

// Filled by the remote time module. Senders set mAnswered false: a record that stays unanswered
// means there is no module to ask.
struct TMsgQueryRefTime {
  bool mAnswered = false;
  u32 mTime = 0;
  bool mFromServer = false;
};

// The reference time moved to another whole second (or was set again).
struct TMsgRefTimeUpdated {
  bool mFromServer = false;
  u32 mTime = 0;
};

struct TMsgGetOnlineServerTimeRequest {
  s32 mRequestId = 0;
};

struct TMsgGetOnlineServerTimeResponse {
  s32 mRequestId = 0;
  bool mFailed = false;
  u32 mTime = 0;
};

struct TMsgGetOnlineExtraContentRequest {
  s32 mRequestId = 0;
};

struct TMsgGetOnlineNotificationsConfigRequest {
  s32 mRequestId = 0;
};

struct TMsgGetActiveEventsRequest {
  s32 mRequestId = 0;
};

// The content lives while the response is delivered; a handler that needs it later copies it.
struct TMsgGetOnlineExtraContentResponse {
  s32 mResult = 1;
  s32 mRequestId = 0;
  res::CRes* mContent = nullptr;
};

struct TMsgGetOnlineNotificationsConfigResponse {
  s32 mRequestId = 0;
  s32 mResult = 1;
  resLock mConfig;
};

struct TMsgGetActiveEventsResponse {
  s32 mResult = 1;
  s32 mRequestId = 0;
  qot::HashStringNS mEventId;
  u32 mStartTime = 0;
  u32 mEndTime = 0;
};

}  // namespace qoz::game
