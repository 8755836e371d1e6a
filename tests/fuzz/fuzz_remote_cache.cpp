// "remote_cache.bin" is downloaded: whatever its root holds, applying the player's campaign (or the
// "default" entry) to a small catalogue must stay within bounds and change nothing but prices. Slot,
// coin, level, hiding and bundles of every item are checked unchanged after each input.
#include <cstdint>
#include <cstring>

#include "Modules/Script/ScriptFunctionSupport.h"
#include "FuzzGameDocument.h"
#include "Shop/CShopInventory.h"

using namespace qoz;
using namespace qoz::game;

namespace {

const char kCatalogue[] =
    "{ .shop_items {"
    "  .a { .name \"rifle\" .level 1 .coin Grind .slot weapon .price 100 }"
    "  .b { .name \"hood\" .level 2 .coin Premium .slot head .price 20 .hidden true }"
    "  .c { .name \"pack\" .level 0 .coin Grind .slot bank .price 2000 .bundles [ \"rifle\" ] } } }";

struct TShape {
  s32 mSlot, mCoin, mHidden, mLifetime;
  u32 mLevel, mBundles;
};

TShape ShapeOf(const CShopDesc* item) {
  const CShopDesc::TBundleInfo* bundles = item->GetBundleInfo();
  return {item->GetSlot(), s32(item->GetCoin()), item->GetHidden(), item->GetLifetime(), item->GetLevel(),
          bundles ? u32(bundles->size()) : 0u};
}

bool LoadCatalogue() {
  res::CRes document;
  if (!fuzzres::ReadGameDocument(reinterpret_cast<const uint8_t*>(kCatalogue), sizeof kCatalogue - 1, document)) return false;
  CShopInventory* shop = CShopInventory::Get();
  shop->Clear();
  return shop->Load(resLock(&document)) && shop->GetItemCount() == 3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool sCatalogue = LoadCatalogue();
  if (!sCatalogue) __builtin_trap();
  res::CRes resource;
  if (!fuzzres::ReadGameDocument(data, size, resource)) return 0;
  const CShopInventory* shop = CShopInventory::Get();
  TShape before[3];
  for (u32 i = 0; i < 3; ++i) before[i] = ShapeOf(shop->GetItem(i));
  script::ApplyShopCampaign(resLock(&resource), qot::HashStringNS("spring"));
  script::ApplyShopCampaign(resLock(&resource), qot::HashStringNS());
  if (shop->GetItemCount() != 3) __builtin_trap();
  for (u32 i = 0; i < 3; ++i) {
    const TShape after = ShapeOf(shop->GetItem(i));
    if (std::memcmp(&after, &before[i], sizeof after) != 0) __builtin_trap();
  }
  return 0;
}
