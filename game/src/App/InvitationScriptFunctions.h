#pragma once
// The tokens, invitations and community start-up of the script functions: the states ask about the
// player's online identities; the lobby sends a match invitation by push notification; the
// application installs the two notification callbacks.
#include "App/TarvockScriptFunctions.h"
#include "qot/ptable/CPropTable.h"
#include "res/EditRes.h"

namespace qoz::game::script {

TScriptFunctionTable GetInvitationScriptFunctions();

}  // namespace qoz::game::script
