#include "Modules/Metrics/CUsageSharingModule.h"

#include "gut/CGameApp.h"
#include "gut/CGameStates.h"
#include "gut/CSettings.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;

CSettings* Settings() {
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetService<CSettings>() : nullptr;
}

CGameStates* States() {
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetService<CGameStates>() : nullptr;
}

}  // namespace

CUsageSharingModule::CUsageSharingModule() {
  if (CSettings* settings = Settings()) settings->SetFloatIfMissing(NS("usage_sharing"), 1.0f);
}

int CUsageSharingModule::Init() {
  mLastValue = -1.0f;
  return 1;
}

void CUsageSharingModule::Update(u32 ms) {
  (void)ms;
  CSettings* settings = Settings();
  CGameStates* states = States();
  if (!settings || !states) return;
  const float value = settings->GetFloat(NS("usage_sharing"));
  if (value == 1.0f && value != mLastValue) states->RaiseAction(NS("SHARING_ENABLED"));
  else if (value == 0.0f && value != mLastValue) states->RaiseAction(NS("SHARING_DISABLED"));
  mLastValue = value;
}

}  // namespace qoz::game
