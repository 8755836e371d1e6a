// The game flow's metrics script functions: a session started by the states, the games created, and
// the multiplayer lobby left.
#include "Modules/Metrics/CTarvockMetrics.h"
#include "Modules/Script/ScriptFunctionSupport.h"

namespace qoz::game::script {
namespace {

void SendStartMetric() { CTarvockMetrics::Get()->StartSession(); }
void NotifySPGameCreated() { CTarvockMetrics::Get()->NotifySPGameCreated(); }
void NotifyMPGameCreated() { CTarvockMetrics::Get()->NotifyMPGameCreated(); }
void SendLobbyAbandonedMetric() { CTarvockMetrics::Get()->SendLobbyAbandoned(); }

constexpr TScriptFunction kFunctions[] = {
    {"TARVOCK_SendStartMetric", &SendStartMetric, nullptr},
    {"TARVOCK_NotifySPGameCreated", &NotifySPGameCreated, nullptr},
    {"TARVOCK_NotifyMPGameCreated", &NotifyMPGameCreated, nullptr},
    {"TARVOCK_SendLobbyAbandonedMetric", &SendLobbyAbandonedMetric, nullptr},
};

}  // namespace

TScriptFunctionTable GetMetricsScriptFunctions() { return {kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0])}; }

}  // namespace qoz::game::script
