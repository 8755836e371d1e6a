#include "Modules/Multiplayer/CMatchBrowserModule.h"

#include "Multiplayer/MultiplayerProviders.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

CMatchBrowserModule::~CMatchBrowserModule() {
  if (mMatchesProvider) cfg::DestroyObject(0, mMatchesProvider);
  mMatchesProvider = nullptr;
}

int CMatchBrowserModule::Init() {
  CGameApp* app = CGameApp::GetInstance();
  CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
  auto* multiplayer = modules ? modules->FindModule<gut::CMultiplayerGameModule>() : nullptr;
  if (!multiplayer) return 1;
  if (mMatchesProvider) mMatchesProvider->SetMultiplayerModule(multiplayer);
  else mMatchesProvider = cfg::CreateObject<gut::CMatchesProvider>(0, cfg::TMemoryMonitorInfo(), multiplayer);
  return 1;
}

void CMatchBrowserModule::End() {
  if (mMatchesProvider) mMatchesProvider->SetMultiplayerModule(nullptr);
}

}  // namespace qoz::game
