// The shop catalogue and the store's product document are data files: whatever a document holds,
// reading it as a catalogue (its includes name files, which are not there) and as a product table,
// then every lookup and listing of what was read, must stay within bounds.
#include <cstdint>

#include "FuzzGameDocument.h"
#include "Shop/CShopInventory.h"

using namespace qoz;
using namespace qoz::game;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes resource;
  if (!fuzzres::ReadGameDocument(data, size, resource)) return 0;
  const resLock root(&resource);
  CShopInventory* shop = CShopInventory::Get();
  shop->Clear();
  shop->Load(root);
  shop->ReadIAPInfo(root);

  CShopInventory::TIdList ids;
  CShopInventory::TItemList rentals;
  CTagList tags;
  tags.Add(CTagList::TTag("starter"));
  for (s32 slot = -1; slot <= 18; ++slot) {
    shop->GetItemsOfSlot(-1, slot, &ids, true, -1, -1, false, true, nullptr);
    shop->GetItemsOfSlot(0, slot, &ids, false, 1, 5, true, false, &tags);
    shop->GetEmptyItemOfSlot(slot);
  }
  for (u32 i = 0; i < shop->GetItemCount() && i < 64; ++i) {
    const CShopDesc* item = shop->GetItem(i);
    shop->FindItemByName(item->GetName());
    shop->FindItemById(item->GetId());
    shop->GetIAPInfo(item->GetName());
    shop->GetRentalOptions(item->GetId(), &rentals);
    shop->GetSkinsForItem(item->GetId(), &ids);
    shop->FindBundleContaining(0x3FFFF, item->GetId());
    if (item->GetEntityTemplate()) shop->FindItemByEntityTemplate(item->GetEntityTemplate());
  }
  shop->GetFreeItems(&ids);
  shop->GetItemIdsByCoin(COIN_TYPE_PREMIUM, &ids, true);
  shop->Clear();
  return 0;
}
