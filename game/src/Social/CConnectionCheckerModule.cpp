#include "Social/CConnectionCheckerModule.h"

#include <cstdio>

#include "Data/DataReaders.h"
#include "Social/CCommunityManagerModule.h"
#include "Social/CPriorityQueues.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "gut/CGameStates.h"
#include "gut/PopupApi.h"
#include "qot/io/CFileId.h"
#include "qot/network.h"
#include "qot/ptable/CPropTable.h"
#include "sal/crt.h"

namespace qoz::social::modules {

namespace {

using NS = qot::HashStringNS;

const qot::HashStringConst kModuleName("ConnectionCheckerModule");
CConnectionCheckerModule::TProbe gOfferWall = nullptr;
CConnectionCheckerModule::TProbe gNetwork = nullptr;

// Without the community manager the service is not up.
bool OfferWallUp() {
  if (gOfferWall) return gOfferWall();
  CGameApp* app = CGameApp::GetInstance();
  CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
  auto* manager = modules ? modules->FindModule<CCommunityManagerModule>() : nullptr;
  return manager && manager->GetQueue() && manager->GetQueue()->IsTapjoyAvailable();
}

bool NetworkAvailable() { return gNetwork ? gNetwork() : IsNetworkAvailable(); }

}  // namespace

TTypeKey CConnectionCheckerModule::GetTypeId() { return dtl::TypeId<CConnectionCheckerModule>::Id(); }

NS CConnectionCheckerModule::GetName() { return kModuleName.Get(); }

void CConnectionCheckerModule::SetProbes(TProbe offerWallUp, TProbe networkAvailable) {
  gOfferWall = offerWallUp;
  gNetwork = networkAvailable;
}

void CConnectionCheckerModule::Arm(const char* popupLayout, const NS& actionOnSuccess) {
  mPopupLayout = resFileId(popupLayout ? popupLayout : "");
  mActionOnSuccess = actionOnSuccess;
  mState = kChecking;
  std::printf("connection checker: armed (pop-up %s, action %s)\n", popupLayout ? popupLayout : "",
              actionOnSuccess.c_str() ? actionOnSuccess.c_str() : "");
  std::fflush(stdout);
}

s32 CConnectionCheckerModule::Check() {
  if (mState != kChecking) return mState;
  const qot::io::CFileId popup(mPopupLayout.GetFullPath());
  if (OfferWallUp()) {
    if (mPopupShown) gut::popups::ClosePopup(popup);
    if (CGameStates* states = game::GetGameStatesService()) states->RaiseAction(mActionOnSuccess);
    std::printf("connection checker: the offer wall is up: %s\n", mActionOnSuccess.c_str() ? mActionOnSuccess.c_str() : "");
    std::fflush(stdout);
    mState = kIdle;
    return kIdle;
  }
  if (NetworkAvailable()) {
    if (mPopupShown) return kChecking;
    gut::popups::OpenPopup(popup);
    mPopupShown = 1;
    std::printf("connection checker: waiting for the offer wall\n");
    std::fflush(stdout);
    return kChecking;
  }
  if (mPopupShown) gut::popups::ClosePopup(popup);
  std::printf("connection checker: no network: the check ends\n");
  std::fflush(stdout);
  mState = kIdle;
  return kIdle;
}

}  // namespace qoz::social::modules
