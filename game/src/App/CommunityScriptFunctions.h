#pragma once
// The community and social script functions: inviting a friend to the current match, handing the
// community's friends, leaderboards and achievements to the menus' providers, filling the debug
// leaderboard and achievement screens, the community requests for ids and friends, the Game Center
// id for the profiles, the store, Game Center and ad-network screens, and emptying the game's caches.
#include "App/TarvockScriptFunctions.h"

namespace qoz::game::script {

TScriptFunctionTable GetCommunityScriptFunctions();

}  // namespace qoz::game::script
