#include "gut/IGameModule.h"

#include "gut/CGameApp.h"
#include "qot/modules/CRuntimeModule.h"

namespace qoz {
namespace {

// Once the runtime has been seen up, names can be made from then on.
bool gRuntimeSeen = false;

bool IsRuntimeUp() {
  // By pointer: asking the registry by name would ask this module for its name again.
  if (!gRuntimeSeen) gRuntimeSeen = qot::IsModuleLoaded(&qot::GetRuntimeModule());
  return gRuntimeSeen;
}

CGameModuleManager* GetAppManager() {
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetModuleManager() : nullptr;
}

}  // namespace

IGameModule::IGameModule() : mEntry(*this) {}

IGameModule::~IGameModule() = default;

const char* IGameModule::GetNameStr() {
  if (!IsRuntimeUp()) return "";
  mNameText = GetName();
  return mNameText.c_str();
}

int IGameModule::Enable() {
  CGameModuleManager* manager = GetAppManager();
  if (!manager) return 1;
  u32 index = manager->FindModule(this);
  if (index == CGameModuleManager::kNoModule) index = manager->AddModule(this);
  return manager->EnableModule(index) == 1 ? 0 : 1;
}

int IGameModule::Disable() {
  if (CGameModuleManager* manager = GetAppManager()) manager->DisableModule(manager->FindModule(this));
  return 0;
}

int IGameModule::OnKey(const qot::input::TInputEvent&) { return 0; }
int IGameModule::OnTouch(const qot::input::TInputEvent&) { return 0; }
int IGameModule::OnTouchAfterGui(const qot::input::TInputEvent&, bool consumed) { return consumed ? 1 : 0; }
int IGameModule::OnAccelerometer(const qot::input::TInputEvent&) { return 0; }
int IGameModule::OnStick(const qot::input::TInputEvent&) { return 0; }

}  // namespace qoz
