// The deal timer table is read from the user profile's saved data: whatever the stored table holds,
// reading it against a small catalogue, saving what was read and reading that again must stay within
// bounds and give back every entry with its times.
#include <cstdint>
#include <cstring>

#include "FuzzGameDocument.h"
#include "Shop/CItemMetadataDict.h"
#include "Shop/CShopInventory.h"
#include "res/CEditResRef.h"

using namespace qoz;
using namespace qoz::game;

namespace {

const char kCatalogue[] =
    "{ .shop_items {"
    "  .a { .name \"deal_a\" .level 1 .coin Premium .slot deals .price 10 .lifetime_secs 3600 }"
    "  .b { .name \"deal_b\" .level 1 .coin Grind .slot deals .price 20 }"
    "  .c { .name \"rifle\" .level 1 .coin Grind .slot weapon .price 100 } } }";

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
  CItemMetadataDict table;
  table.Load(resLock(&resource));
  if (table.GetCount() > CShopInventory::Get()->GetItemCount()) __builtin_trap();
  for (u32 i = 0; i < table.GetCount(); ++i)
    if (!table.Find(u32(table.GetItemIdAt(i)))) __builtin_trap();

  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  if (!table.Save(root)) __builtin_trap();  // every entry's item is in the catalogue
  res::CRes saved;
  if (!res::EditRes::ToRes(tree, saved)) return 0;
  CItemMetadataDict again;
  if (!again.Load(resLock(&saved))) __builtin_trap();
  if (again.GetCount() != table.GetCount()) __builtin_trap();
  for (u32 i = 0; i < table.GetCount(); ++i) {
    const u32 id = u32(table.GetItemIdAt(i));
    const CItemMetadata* a = table.Find(id);
    const CItemMetadata* b = again.Find(id);
    if (!b || a->mExpiry != b->mExpiry || a->mPushTime != b->mPushTime) __builtin_trap();
  }
  return 0;
}
