#include "App/GameModuleStandIns.h"

#include "qot/debug/assert.h"

namespace qoz::game {

int CGameModuleStandIn::Init() {
  ReportOnce("module");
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

