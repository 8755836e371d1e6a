// The game flow's metrics script functions: a session started by the states, and the games created.
#include "App/CTarvockMetrics.h"
#include "App/ScriptFunctionSupport.h"

namespace qoz::game::script {
namespace {

void SendStartMetric() { CTarvockMetrics::Get()->StartSession(); }
void NotifySPGameCreated() { CTarvockMetrics::Get()->NotifySPGameCreated(); }
void NotifyMPGameCreated() { CTarvockMetrics::Get()->NotifyMPGameCreated(); }

constexpr TScriptFunction kFunctions[] = {
    {"TARVOCK_SendStartMetric", &SendStartMetric, nullptr},
    {"TARVOCK_NotifySPGameCreated", &NotifySPGameCreated, nullptr},
    {"TARVOCK_NotifyMPGameCreated", &NotifyMPGameCreated, nullptr},
};

}  // namespace

TScriptFunctionTable GetMetricsScriptFunctions() { return {kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0])}; }

}  // namespace qoz::game::script
