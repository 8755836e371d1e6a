// The level entities file is data: whatever it holds (a binary resource or its text form), reading
// its placed objects, building their entities and answering searches over them must stay within
// bounds, skipping what does not build.
#include <cstdint>

#include "Data/CLevelDesc.h"
#include "Data/StatIds.h"
#include "Entities/ComponentMessages.h"
#include "Game/CSingletonRepository.h"
#include "Level/CEntityMgr.h"
#include "Level/CLevel.h"
#include "qot/mem/memory.h"
#include "qot/ptable/CPropHolder.h"
#include "res/CRes.h"
#include "FuzzGameDocument.h"
#include "FuzzLevel.h"

using namespace qoz;
using namespace qoz::game;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes resource;
  if (!fuzzres::ReadGameDocument(data, size, resource)) return 0;
  CLevelDesc* desc = fuzzres::EmptyLevelDesc();
  if (!desc) return 0;
  {
    CLevel level;
    if (!level.Init(qotNetInt64(1LL), desc, nullptr)) return 0;
    CEntityMgr* mgr = level.GetEntityMgr();
    mgr->CreateLevelEntities(resLock(&resource));
    TMsgFindEntities all;
    all.mKind = TMsgFindEntities::kAll;
    all.mTypeMask = 0xFFFFFFFFu;
    all.mReply = level.GetLevelChannel();
    level.GetLevelChannel()->SendMessage(all);
    for (CEntity* e = mgr->GetFirstEntity(); e; e = mgr->GetNextEntity()) {
    }
  }
  return 0;
}
