#include "FrontEnd/FrontEndSupport.h"

#include "Data/DataReaders.h"
#include "gut/CGameApp.h"
#include "gut/CGameStates.h"
#include "gut/CTranslate.h"
#include "qot/debug/assert.h"

namespace qoz::game::frontend {

namespace {
bool gCommunityManagerReported = false;
}

void NotAvailableYet(bool& reported, const char* what) {
  if (reported) return;
  reported = true;
  QOZ_ASSERT_MSG(false, "%s: not available yet", what);
}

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

bool IsGameCenterReady() {
  NotAvailableYet(gCommunityManagerReported, "main menu: the community manager module (leaderboards, Facebook)");
  return false;
}

bool IsFacebookLoggedIn() {
  NotAvailableYet(gCommunityManagerReported, "main menu: the community manager module (leaderboards, Facebook)");
  return false;
}

}  // namespace qoz::game::frontend
