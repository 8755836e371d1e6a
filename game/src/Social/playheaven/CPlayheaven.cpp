#include "Social/playheaven/CPlayheaven.h"

#include "Data/DataReaders.h"
#include "gut/CGameStates.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::social::playheaven {

namespace {

CPlayheaven* gInstance = nullptr;

}  // namespace

CPlayheaven* CPlayheaven::GetInstance() {
  if (!gInstance) gInstance = cfg::CreateObject<CPlayheaven>(0);
  return gInstance;
}

bool CPlayheaven::Exists() { return gInstance != nullptr; }

void CPlayheaven::DestroyInstance() {
  CPlayheaven* instance = gInstance;
  gInstance = nullptr;
  if (instance) cfg::DestroyObject(0, instance);
}

int CPlayheaven::ShowContent() {
  CGameStates* states = game::GetGameStatesService();
  return states ? states->RaiseAction(qot::HashStringNS(kDismissedAction)) : 0;
}

int CPlayheaven::ShowContent(const char* placement) {
  (void)placement;
  return ShowContent();
}

int ShowPlayhavenContent(const char* placement) {
  CPlayheaven* facade = CPlayheaven::GetInstance();
  return facade ? facade->ShowContent(placement) : 0;
}

}  // namespace qoz::social::playheaven
