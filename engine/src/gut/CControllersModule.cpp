#include "gut/CControllersModule.h"

namespace qoz {

void CControllersModule::End() {
  mActive.clear();
  mControllers.clear();
}

void CControllersModule::AddController(IController* controller) {
  if (controller) mControllers.push_back(TControllerRef(controller));
}

CControllersModule::TControllerRef CControllersModule::FindController(const qot::HashStringNS& name) const {
  for (u32 i = 0; i < mControllers.size(); ++i)
    if (mControllers[i]->GetName() == name) return mControllers[i];
  return TControllerRef();
}

CControllersModule::TControllerRef CControllersModule::FindControllerByType(TTypeKey type) const {
  for (u32 i = 0; i < mControllers.size(); ++i)
    if (mControllers[i]->GetTypeId() == type) return mControllers[i];
  return TControllerRef();
}

bool CControllersModule::ActivateController(const qot::HashStringNS& name) {
  // Held for the whole call: the activation may change the module's lists.
  const TControllerRef controller = FindController(name);
  if (!controller) return false;
  controller->Activate();
  const qot::HashStringNS& group = controller->GetGroup();
  for (u32 i = 0; i < mActive.size(); ++i) {
    if (mActive[i].first != group) continue;
    mActive[i].second = controller;
    return true;
  }
  mActive.push_back(dtl::pair<qot::HashStringNS, TControllerRef>(group, controller));
  return true;
}

bool CControllersModule::ActivateControllerFromType(TTypeKey type) {
  for (u32 i = 0; i < mControllers.size(); ++i)
    if (mControllers[i]->GetTypeId() == type) return ActivateController(mControllers[i]->GetName());
  return false;
}

CControllersModule::TControllerRef CControllersModule::GetActiveController(const qot::HashStringNS& group) const {
  for (u32 i = 0; i < mActive.size(); ++i)
    if (mActive[i].first == group) return mActive[i].second;
  return TControllerRef();
}

}  // namespace qoz
