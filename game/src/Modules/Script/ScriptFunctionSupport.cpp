#include "Modules/Script/ScriptFunctionSupport.h"

#include "Modules/Match/CTarvockGameModule.h"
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

TMultiplayerView ReadMultiplayer() {
  if (gMultiplayerReader) return gMultiplayerReader();
  TMultiplayerView view;
  auto* module = FindPresent<gut::CMultiplayerGameModule>();
  if (!module) return view;
  view.mModule = module;
  view.mPresent = true;
  view.mActive = IsActive(dtl::TypeId<gut::CMultiplayerGameModule>::Id());
  view.mName = module->GetName();
  const comMultiplayer& backEnd = module->GetMultiplayer();
  view.mConnected = backEnd.IsValid();
  view.mSession = module->GetGameSession();
  if (view.mConnected) backEnd.GetParty(view.mParty);
  view.mRunState = module->GetRunState();
  // The module keeps its notification as category, type, code, extra, detail: the code is the
  // message shown, the detail the developer's text and the extra the title.
  const gut::TMultiplayerNotification& notification = module->GetNotification();
  view.mErrorCategory = NS(notification.mCategory.c_str());
  view.mErrorDescription = NS(notification.mCode.c_str());
  view.mErrorDeveloperText = NS(notification.mDetail.c_str());
  view.mErrorTitle = NS(notification.mExtra.c_str());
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
