#include "App/PostingScriptFunctions.h"

#include "App/ScriptFunctionSupport.h"

namespace qoz::game::script {

TScriptFunctionTable GetPostingScriptFunctions() { return {}; }

}  // namespace qoz::game::script
