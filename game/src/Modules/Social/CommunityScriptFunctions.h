#pragma once
// The community and social script functions: inviting a friend to the current match, handing the
// community's friends, leaderboards and achievements to the menus' providers, filling the debug
// leaderboard and achievement screens, the community requests for ids and friends, the Game Center
// id for the profiles, the store, Game Center and placement screens, and emptying the game's caches.
//
// The Facebook requests ("TARVOCK_Fb_Connect", "TARVOCK_Fb_UserID", "TARVOCK_AskForFbID",
// "TARVOCK_Fb_Friends") are the social core's table's; the offer wall's three are the community
// manager's own while it runs; the functions that have nothing to do are the list's first table.
#include "Modules/Script/TarvockScriptFunctions.h"
#include "qot/dtl/string.h"

namespace qoz::res {
class CEditResRef;
}

namespace qoz::game::script {

TScriptFunctionTable GetCommunityScriptFunctions();

// The 1-based friends row the settings option selects: its whole part, when that is a row of a list
// of that many friends; 0 (no row) for an option below 1, past the count, or not a number.
u32 SelectedFriendRow(float option, u32 friendCount);
// The tree in the resources' text notation, whole however long it is; false (out empty) for an
// empty tree or when the memory ran out.
bool DumpResourceText(const res::CEditResRef& root, dtl::string& out);

}  // namespace qoz::game::script
