#include "App/InvitationScriptFunctions.h"

#include "App/ScriptFunctionSupport.h"

namespace qoz::game::script {

TScriptFunctionTable GetInvitationScriptFunctions() { return {}; }

}  // namespace qoz::game::script
