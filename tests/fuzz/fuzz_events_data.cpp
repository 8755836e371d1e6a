// The live events' data in user-profile slot 2 may come from another device through the online
// profile: whatever the tree holds, the events module reads at most its bounds of completed events
// and claimable prizes, keeps only prizes of items the catalogue knows, and leaves the prizes sorted
// latest expiration first.
#include <cstdint>
#include <cstdlib>

#include "Modules/Events/CEventsGameModule.h"
#include "FuzzGameDocument.h"
#include "FuzzProfileShop.h"
#include "res/CRes.h"

using namespace qoz;
using namespace qoz::game;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes tree;
  if (!fuzzres::ReadGameDocument(data, size, tree)) return 0;
  fuzzres::UseProfileShop();
  CEventsGameModule::TData events;
  CEventsGameModule::ReadEventsData(resLock(&tree), events);
  if (events.mClaimable.size() > CEventsGameModule::kMaxSavedPrizes ||
      events.mCompletedEvents.size() > CEventsGameModule::kMaxSavedCompleted)
    std::abort();
  for (u32 i = 1; i < events.mClaimable.size(); ++i)
    if (events.mClaimable[i - 1].mExpiration < events.mClaimable[i].mExpiration) std::abort();
  for (const TClaimableItem& claim : events.mClaimable)
    if (!CShopInventory::Get()->FindItemById(claim.mItem) || claim.mNew) std::abort();
  return 0;
}
