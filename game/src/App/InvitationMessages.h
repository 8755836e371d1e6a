#pragma once
// A push notification's custom data reaching the game, on "Application": the party module reads
// the invitation from it. The tree lives while the message is handled.
#include "qot/types.h"

namespace qoz::res {
class EditRes;
}

namespace qoz::game {

struct TMsgInvitationReceived {
  const res::EditRes* mPayload = nullptr;
  // The notification came through the system while the game was not in front.
  bool mFromSystem = false;
};

}  // namespace qoz::game
