// Shop item records come from data files and, merged over items, from price campaigns and live
// events that may be downloaded: whatever a document holds, reading each of its "shop_items" records
// in full mode, merging "merge" records over the items read, writing and copying them must stay
// within bounds and leave every item readable.
#include <cstdint>

#include "FuzzGameDocument.h"
#include "Shop/CShopDesc.h"
#include "Shop/CShopInventory.h"
#include "res/CEditResRef.h"
#include "res/EType.h"
#include "res/EditRes.h"

using namespace qoz;
using namespace qoz::game;

namespace {

void Touch(const CShopDesc& desc) {
  desc.GetPrice();
  desc.GetEntityTemplate();
  desc.IsConsumable();
  desc.HasTag(CShopDesc::TName("tag"));
  for (u32 i = 0; i < desc.GetTemplateSlotCount(); ++i) {
    const CShopDesc::TName slot = desc.GetTemplateSlot(i);
    for (u32 k = 0; k < desc.GetTemplateCount(slot); ++k) desc.GetTemplate(slot, k);
  }
  desc.BundleContains(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes resource;
  if (!fuzzres::ReadGameDocument(data, size, resource)) return 0;
  const resLock root(&resource);
  CShopInventory* shop = CShopInventory::Get();
  shop->Clear();

  const resLock items = root.DictFind("shop_items");
  for (u32 i = 0; items.GetType() == res::TYPE_DICT && i < items.GetSize(); ++i) {
    shop->AddItem(items.DictVal(i), i % 2 ? "template" : nullptr);
    // The same record straight into a description, in both modes.
    CShopDesc desc;
    desc.Load(items.DictVal(i), nullptr, false);
    desc.Load(items.DictVal(i), nullptr, true);
    Touch(desc);
    res::EditRes tree;
    res::CEditResRef top = tree.GetRoot();
    desc.Save(top);
    CShopDesc copy;
    desc.CopyTo(&copy);
    Touch(copy);
  }
  u32 overrideId = 0;
  const resLock merge = root.DictFind("merge");
  shop->ApplyOverrides(merge, true, &overrideId);
  for (u32 i = 0; i < shop->GetItemCount(); ++i) Touch(*shop->GetItem(i));
  shop->RevertOverrides(overrideId, merge);
  shop->ApplyOverrides(merge, false, nullptr);
  for (u32 i = 0; i < shop->GetItemCount(); ++i) Touch(*shop->GetItem(i));
  shop->Clear();
  return 0;
}
