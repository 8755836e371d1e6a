#include "App/GameModuleStandIns.h"

#include "Data/DataReaders.h"
#include "gut/CGameStates.h"
#include "qot/debug/assert.h"

namespace qoz::game {

int CGameModuleStandIn::Init() {
  ReportOnce("module");
  // Until the content download exists there is nothing to download: the start-up goes on at once.
  if (GetTypeId() == dtl::TypeId<gut::app::CDownloadNewContentModule>::Id())
    if (CGameStates* states = GetGameStatesService()) states->QueueAction(qot::HashStringNS("TARVOCK_InitAfterDownloadData"), 0);
  return 1;
}

EStandInAnswer CGameModuleStandIn::Ask(const char* operation) {
  ReportOnce(operation ? operation : "module");
  return kNotAvailableYet;
}

void CGameModuleStandIn::ReportOnce(const char* what) {
  if (mReported && *mReported) return;
  if (mReported) *mReported = true;
  QOZ_ASSERT_MSG(false, "%s (%s): not available yet", mName, what);
}

}  // namespace qoz::game

namespace qoz::social {

CCommunityManagerModule::CCommunityManagerModule(TPushNotificationCallback push, TLocalNotificationCallback local)
    : CGameModuleStandIn(kName, &sReported), mPush(push), mLocal(local) {}

CCommunityManagerModule::~CCommunityManagerModule() {
  if (mManager && GetGameDataManager() == mManager) mManager->UnregisterProvider(this);
}

}  // namespace qoz::social

namespace qoz {
namespace {
qot::io::CFileId Layout(const char* path) { return path && path[0] ? qot::io::CFileId(path) : qot::io::CFileId(); }
}  // namespace

void CExitFlowModule::SetAllExitFlowLayouts(const qot::HashStringNS& category, const char* preInitPopup,
                                            const char* initLayout, const char* initPopup,
                                            const char* continueLayout) {
  SetExitFlowLayouts(category, qot::HashStringNS(), preInitPopup, initLayout, initPopup, continueLayout);
}

void CExitFlowModule::SetExitFlowLayouts(const qot::HashStringNS& category, const qot::HashStringNS& flow,
                                         const char* preInitPopup, const char* initLayout, const char* initPopup,
                                         const char* continueLayout) {
  TFlowLayouts entry;
  entry.mCategory = category;
  entry.mFlow = flow;
  entry.mLayouts[0] = Layout(preInitPopup);
  entry.mLayouts[1] = Layout(initLayout);
  entry.mLayouts[2] = Layout(initPopup);
  entry.mLayouts[3] = Layout(continueLayout);
  for (u32 i = 0; i < mFlowLayouts.size(); ++i) {
    if (mFlowLayouts[i].mCategory != category || mFlowLayouts[i].mFlow != flow) continue;
    mFlowLayouts[i] = entry;
    return;
  }
  mFlowLayouts.push_back(entry);
}

}  // namespace qoz
