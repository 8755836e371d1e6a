#pragma once
// A push notification's custom data reaching the game, on "Application": the party module reads
// the invitation from it. The tree lives while the message is handled.
#include "qot/strings/HashString.h"
#include "qot/types.h"

namespace qoz::res {
class EditRes;
}

namespace qoz::game {

struct TMsgInvitationReceived {
  const res::EditRes* mPayload = nullptr;
  // The notification came through the system while the game was not in front.
  bool mFromSystem = false;
  // It came by a path that vouches for its sender: the push gateway's link (TLS, the gateway's
  // certificate checked) or, in developer builds, a development host's local network. The party
  // module takes no invitation without it.
  bool mAuthenticated = false;
};

// A friend was invited to the local party (the friends screen); the party members provider shows
// that the party waits for his answer.
struct TMsgNotifyFriendInvited {
  qot::HashStringCS mUserId;
};

}  // namespace qoz::game
