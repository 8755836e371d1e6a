#include "FrontEnd/FrontEndSupport.h"

#include "Data/DataReaders.h"
#include "Social/CCommunityManagerModule.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "gut/CGameStates.h"
#include "gut/CTranslate.h"
#include "qot/debug/assert.h"
#include "qot/network.h"

namespace qoz::game::frontend {

const char* Translate(const char* key) {
  if (!key) return "";
  CGameApp* app = CGameApp::GetInstance();
  CTranslate* translate = app ? app->GetService<CTranslate>() : nullptr;
  return translate ? translate->GetProvider().Translate(key) : key;
}

void QueueStateAction(const qot::HashStringNS& action) {
  if (CGameStates* states = GetGameStatesService()) states->QueueAction(action, 0);
}

void RaiseStateAction(const qot::HashStringNS& action) {
  if (CGameStates* states = GetGameStatesService()) states->RaiseAction(action);
}

social::CCommunityManagerModule* CommunityManager() {
  CGameApp* app = CGameApp::GetInstance();
  CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
  return modules ? modules->FindModule<social::CCommunityManagerModule>() : nullptr;
}

bool IsGameCenterReady() {
  const social::CCommunityManagerModule* manager = CommunityManager();
  return manager && IsNetworkAvailable() && manager->IsSetupDone() && manager->IsGameCenterLoggedIn();
}

bool IsFacebookLoggedIn() {
  const social::CCommunityManagerModule* manager = CommunityManager();
  return manager && manager->IsFacebookLoggedIn();
}

}  // namespace qoz::game::frontend
