#include "App/ScriptFunctionSupport.h"

namespace qoz::game::script {
namespace {
constexpr TScriptFunction kFunctions[] = {
    {"TARVOCK_Placeholder_Account", nullptr, nullptr},
};
}  // namespace

TScriptFunctionTable GetAccountScriptFunctions() { return {kFunctions, 0}; }

}  // namespace qoz::game::script
