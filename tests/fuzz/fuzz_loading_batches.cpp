// Loading-screen batch descriptions come with live events (server data): whatever a document's entries
// hold, each is offered to the manager as a batch, then pictures are picked. A batch is refused or
// held within its bounds, and every pick stays inside its batch (or is empty).
#include <cstdint>
#include <cstdlib>

#include "Data/CLoadingScreenManager.h"
#include "Data/GameMath.h"
#include "FuzzGameDocument.h"
#include "Game/CSingletonRepository.h"
#include "res/CRes.h"

using namespace qoz;
using namespace qoz::game;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes resource;
  if (!fuzzres::ReadGameDocument(data, size, resource)) return 0;
  SeedRandom(u32(size));
  const resLock document(&resource);
  CLoadingScreenManager* manager = CLoadingScreenManager::Get();
  // The document itself, and each of its entries, stands for a batch description.
  manager->AddBatch(qot::HashStringNS("root"), document);
  const u32 count = document.GetType() == res::TYPE_DICT ? document.GetSize() : 0;
  for (u32 i = 0; i < count; ++i) manager->AddBatch(document.DictKey(i).AsId(qot::HashStringNS()), document.DictVal(i));
  if (manager->GetBatchCount() > CLoadingScreenManager::kMaxBatches) abort();
  u32 previous = 0xFFFFFFFFu;
  for (const CScreenBatchDesc* b = manager->GetFirst(); b; b = manager->GetNext(b)) {
    if (b->mScreens.size() > CScreenBatchDesc::kMaxScreens || !(b->mProbability >= 0.0f && b->mProbability <= 1.0f))
      abort();
    if (b->mPriority > previous) abort();
    previous = b->mPriority;
  }
  for (int i = 0; i < 16; ++i) manager->GetLoadingScreen();
  for (const CScreenBatchDesc* b = manager->GetFirst(); b; b = manager->GetNext(b))
    if (b->mLastShown >= s32(b->mScreens.size())) abort();
  CSingletonRepository::GetInstance().DestroyAll();
  return 0;
}
