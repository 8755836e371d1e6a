#include "Level/LevelComponents.h"

#include "Data/CLevelDesc.h"
#include "Data/DataReaders.h"
#include "Game/CChannelRegistry.h"
#include "Level/CLevel.h"
#include "qot/debug/assert.h"
#include "res/EType.h"

namespace qoz::game {

namespace {

void ReportOnce(bool& reported, const char* what) {
  if (reported) return;
  reported = true;
  QOZ_ASSERT_MSG(false, "%s: not available yet", what);
}

bool gEffectsReported = false;

}  // namespace

// ---- the effects manager ----

CFXManager::CFXManager(CLevel* level) : mLevel(level) { ReportOnce(gEffectsReported, "effects manager"); }

void CFXManager::AddEffectsFile(const resFileId&) { ++mFiles; }

void CFXManager::FinishLoading() { mFinished = true; }

}  // namespace qoz::game
