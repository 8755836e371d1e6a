#pragma once
// What the main menu's providers ask of the game around them.
#include "qot/strings/HashString.h"

namespace qoz::social {
class CCommunityManagerModule;
}

namespace qoz::game::frontend {

// The key's translation; without one, the key as given: an interned key would answer the spelling
// its id was first made with ("KILLS" for the label "Kills" once the action exists).
const char* Translate(const char* key);
// Queued on the game states with delay 0; nothing without them.
void QueueStateAction(const qot::HashStringNS& action);
void RaiseStateAction(const qot::HashStringNS& action);
// The community manager module, found by its type in the application's module manager; null when the
// application runs without it.
social::CCommunityManagerModule* CommunityManager();
// The network is there, the community manager module has finished its set-up and Game Center is
// logged in; false without the module.
bool IsGameCenterReady();
// The community manager's Facebook service is switched on and logged in; false without the module.
bool IsFacebookLoggedIn();

}  // namespace qoz::game::frontend
