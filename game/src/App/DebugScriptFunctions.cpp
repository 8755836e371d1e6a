#include "App/DebugScriptFunctions.h"

#include "App/ScriptFunctionSupport.h"

namespace qoz::game::script {

TScriptFunctionTable GetDebugScriptFunctions() { return {}; }
TScriptFunctionTable GetDeveloperScriptFunctions() { return {}; }

}  // namespace qoz::game::script
