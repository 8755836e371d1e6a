#include "App/ScriptFunctionSupport.h"

namespace qoz::game::script {
namespace {
constexpr TScriptFunction kFunctions[] = {
    {"TARVOCK_Placeholder_Ad", nullptr, nullptr},
};
}  // namespace

TScriptFunctionTable GetAdScriptFunctions() { return {kFunctions, 0}; }

}  // namespace qoz::game::script
