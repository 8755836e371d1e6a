#pragma once
// The debug and maintenance script functions. The maintenance ones (metrics at chosen points,
// reloading the locations, the language and the word filter, freeing graphics caches, the new-data
// flag) are everyone's; the progress cheats and the community tests with fixed data are the
// developers' alone and join the states only in developer mode.
#include "Modules/Script/TarvockScriptFunctions.h"

namespace qoz::game {
class CUserProfile;
}

namespace qoz::game::script {

TScriptFunctionTable GetDebugScriptFunctions();
// The progress cheats (god mode, experience, level, matchmaking skill) and the community tests.
TScriptFunctionTable GetDeveloperScriptFunctions();

// The "zintar" user stat for the partner flag: 0.0 for a partner's build, 1.0 otherwise, written only
// when it differs (a write brings the next autosave forward). Whether it was written.
bool SyncZintarStat(CUserProfile& user, bool partner);

}  // namespace qoz::game::script
