#include "App/ScriptFunctionSupport.h"

#include "App/CTarvockGameModule.h"
#include "App/GameModuleStandIns.h"
#include "Game/CChannelRegistry.h"
#include "gut/CExitFlowModule.h"
#include "gut/CGameStates.h"

namespace qoz::game::script {

CGameApp* App() { return CGameApp::GetInstance(); }

CGameModuleManager* Modules() {
  CGameApp* app = App();
  return app ? app->GetModuleManager() : nullptr;
}

CGameStates* States() {
  CGameApp* app = App();
  return app ? app->GetService<CGameStates>() : nullptr;
}

CChannel* Channel(const char* name) {
  CChannelRegistry* registry = CChannelRegistry::Get();
  return registry ? registry->FindChannel(name) : nullptr;
}

void Raise(const NS& action) {
  if (CGameStates* states = States()) states->RaiseAction(action);
}

void Raise(const char* action) { Raise(NS(action)); }

namespace {
u32 FindIndex(TTypeKey type) {
  CGameModuleManager* modules = Modules();
  if (!modules) return CGameModuleManager::kNoModule;
  const u32 index = modules->FindModuleByType(type);
  if (index >= modules->GetModuleCount() || modules->GetDesc(index).mState == CGameModuleManager::kRemoved)
    return CGameModuleManager::kNoModule;
  return index;
}
}  // namespace

IGameModule* FindPresent(TTypeKey type) {
  const u32 index = FindIndex(type);
  return index == CGameModuleManager::kNoModule ? nullptr : Modules()->GetModule(index);
}

bool IsActive(TTypeKey type) {
  const u32 index = FindIndex(type);
  return index != CGameModuleManager::kNoModule && Modules()->GetDesc(index).mState == CGameModuleManager::kActive;
}

CExitFlowModule* ExitFlows() { return FindPresent<CExitFlowModule>(); }

CTarvockGameModule* MatchModule() { return FindPresent<CTarvockGameModule>(); }

namespace {
TMultiplayerReader gMultiplayerReader = nullptr;
}  // namespace

void SetMultiplayerReader(TMultiplayerReader reader) { gMultiplayerReader = reader; }

TMultiplayerView ReadMultiplayer(const char* need) {
  if (gMultiplayerReader) return gMultiplayerReader(need);
  TMultiplayerView view;
  auto* module = FindPresent<gut::CMultiplayerGameModule>();
  if (!module) return view;
  view.mPresent = true;
  view.mActive = IsActive(dtl::TypeId<gut::CMultiplayerGameModule>::Id());
  view.mName = module->GetName();
  // The module's connection, session, party, run state and error are not read here yet.
  (void)need;
  return view;
}

const char* ErrorFlowFor(const NS& category, const NS& description, const char** partyMetric) {
  *partyMetric = nullptr;
  if (category == NS("MultiplayerNotificationCategory_ErrorClassA")) {
    struct TPartyMetric {
      const char* mDescription;
      const char* mValue;
    };
    static constexpr TPartyMetric kMetrics[] = {
        {"PARTY_FULL_Desc", "squad_full"},
        {"PARTY_NOT_FOUND_Desc", "squad_disbanded"},
        {"PARTY_LOCKED_Desc", "squad_ingame"},
    };
    for (const TPartyMetric& metric : kMetrics)
      if (description == NS(metric.mDescription)) *partyMetric = metric.mValue;
    return "MULTIPLAYER_FATAL_ERROR";
  }
  if (category == NS("MultiplayerNotificationCategory_ErrorClassB")) return "MULTIPLAYER_SESSION_ERROR";
  if (category == NS("MultiplayerNotificationCategory_ErrorClassC")) return "MULTIPLAYER_PROCESS_ERROR";
  if (category == NS("MultiplayerNotificationCategory_Informativo")) return "MULTIPLAYER_INFORMATIVE";
  return "MULTIPLAYER_SUPERFATAL_ERROR";
}

}  // namespace qoz::game::script
