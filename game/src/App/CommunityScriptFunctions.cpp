#include "App/CommunityScriptFunctions.h"

#include "App/ScriptFunctionSupport.h"

namespace qoz::game::script {

TScriptFunctionTable GetCommunityScriptFunctions() { return {}; }

}  // namespace qoz::game::script
