#include "gut/CTranslate.h"

namespace qoz {

CTranslate::CTranslate(gui::CGameDataManager* manager) {
  if (!manager) return;
  manager->RegisterProvider(&mProvider);
  mRegistered = true;
}

CTranslate::~CTranslate() {
  if (gui::CGameDataManager* manager = GetGameDataManager()) manager->UnregisterProvider(&mProvider);
}

qot::HashStringNS CTranslate::GetName() { return qot::HashStringNS("CTranslate"); }

}  // namespace qoz
