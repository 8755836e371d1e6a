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

bool gBotsReported = false;

}  // namespace

// ---- the bot manager ----

s32 CBotManager::Init(CChannel* level, u32 botCount, CRcNavMesh*) {
  if (!level) return 0;
  if (botCount > 0) ReportOnce(gBotsReported, "bot manager (bots)");
  mBotCount = 0;
  return 1;
}

}  // namespace qoz::game
