#include "App/ScriptFunctionSupport.h"

namespace qoz::game::script {
namespace {
constexpr TScriptFunction kFunctions[] = {
    {"TARVOCK_Placeholder_Leaderboard", nullptr, nullptr},
};
}  // namespace

TScriptFunctionTable GetLeaderboardScriptFunctions() { return {kFunctions, 0}; }

}  // namespace qoz::game::script
